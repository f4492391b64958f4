/*
 * Checks the kit's QImage helpers on pictures whose four quadrants are red, green, blue and
 * yellow, so that reading the four corner pixels shows how an operation moved, scaled or turned
 * the content. The cases cover reduction to an upload size, quarter-turn rotation, applying a
 * JPEG's camera orientation on import, and decoding JPEGs pixel for pixel as Qt's reader does at
 * every reduction. They also cover centred drawing, thumbnails, and JPEG writing with its failure
 * paths. The helpers in the anonymous namespace build the pictures and sample the corners, and no
 * test depends on another.
 */
#include "DWKit/gui/NSImage+DWExtensions.h"
#include "platform/core/AtomicFile.h"
#include "platform/core/AtomicFileForTesting.h"
#include "platform/core/ConsoleOutput.h"
#include "tests/support/CameraPicture.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

// A picture whose four quadrants have four colours, to see where each corner went.
QImage quadrants(int width, int height)
{
    // Converted to ARGB32 so the reduction test can check that this format comes back unchanged.
    return dw::test::quadrantPicture({width, height}).convertToFormat(QImage::Format_ARGB32);
}

QString colourAt(const QImage& image, int x, int y)
{
    return dw::test::quadrantColourAt(image, {x, y});
}

QStringList corners(const QImage& image)
{
    // Corners are sampled at the last pixel in each direction (width - 1, height - 1), in the
    // order top-left, top-right, bottom-left, bottom-right; every expected list below uses that
    // order.
    const int r = image.width() - 1;
    const int b = image.height() - 1;
    return {colourAt(image, 0, 0), colourAt(image, r, 0), colourAt(image, 0, b), colourAt(image, r, b)};
}

using dw::test::jpegWithOrientation;

} // namespace

TEST(ImageExtensions, ReduceAndResampleToTheUploadSize)
{
    // Each row fits a picture within 1600 x 1600 and keeps its shape: 3000 x 2000 scales by
    // 1600/3000, so its height is 2000 x 0.533 = 1066.7, expected as 1066; 1200 x 3000 scales the
    // same way to a width of 640; 800 x 600 already fits and keeps its size.
    struct Row
    {
        QSize picture;
        QSize expected;
    } rows[] = {
        {{3000, 2000}, {1600, 1066}},
        {{1200, 3000}, {640, 1600}},
        {{800, 600}, {800, 600}},
    };
    for (const Row& row : rows) {
        // The widths differ from row to row, so the width alone tells which row failed.
        SCOPED_TRACE(row.picture.width());
        const QImage reduced = dw::reducedAndResampledImageOfMaximumSize(
            quadrants(row.picture.width(), row.picture.height()), QSizeF(1600, 1600));
        EXPECT_EQ(reduced.size(), row.expected);
        EXPECT_EQ(reduced.format(), QImage::Format_ARGB32);
        // The corner colours match the input's, so reducing scales without turning or flipping.
        EXPECT_EQ(corners(reduced), (QStringList{QStringLiteral("red"), QStringLiteral("green"), QStringLiteral("blue"),
                                                 QStringLiteral("yellow")}));
    }
    // A null image reduces to a null image, and its largest bitmap size is 0 x 0.
    EXPECT_TRUE(dw::reducedAndResampledImageOfMaximumSize(QImage(), QSizeF(1600, 1600)).isNull());
    EXPECT_EQ(dw::largestBitmapImageRepSize(QImage()), QSize(0, 0));

    // Unlike the resampling above, this reduction is expected to change only the size the image is
    // shown at: 200 x 100 bounded by 100 x 100 shows as 100 x 50, while its pixels stay 200 x 100.
    const QImage reduced = dw::reducedImageOfSize(quadrants(200, 100), QSizeF(100, 100));
    EXPECT_EQ(reduced.deviceIndependentSize(), QSizeF(100, 50));
    EXPECT_EQ(dw::largestBitmapImageRepSize(reduced), QSize(200, 100)) << "the pixels stay";
}

TEST(ImageExtensions, RotationByQuarterTurns)
{
    const QImage picture = quadrants(400, 300);
    // At 90 the top-right green reaches the top-left and width and height swap, so a positive
    // angle turns the picture counter-clockwise; -90 turns it clockwise, and 180 swaps diagonally
    // opposite corners.
    struct Row
    {
        double angle;
        QSize size;
        QStringList corners; // top-left, top-right, bottom-left, bottom-right
    } rows[] = {
        {0,
         {400, 300},
         {QStringLiteral("red"), QStringLiteral("green"), QStringLiteral("blue"), QStringLiteral("yellow")}},
        {90,
         {300, 400},
         {QStringLiteral("green"), QStringLiteral("yellow"), QStringLiteral("red"), QStringLiteral("blue")}},
        {-90,
         {300, 400},
         {QStringLiteral("blue"), QStringLiteral("red"), QStringLiteral("yellow"), QStringLiteral("green")}},
        {180,
         {400, 300},
         {QStringLiteral("yellow"), QStringLiteral("blue"), QStringLiteral("green"), QStringLiteral("red")}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.angle);
        const QImage rotated = dw::rotateByAngle(picture, row.angle);
        EXPECT_EQ(rotated.size(), row.size);
        EXPECT_EQ(corners(rotated), row.corners);
    }
    // An angle that is not a quarter turn is expected to leave the size as it was.
    EXPECT_EQ(dw::rotateByAngle(picture, 45).size(), QSize(400, 300));
}

TEST(ImageExtensions, CameraOrientationIsAppliedOnImport)
{
    // Orientation 6: the camera was turned clockwise; the picture is shown turned back.
    const QImage decoded = dw::imageWithData(jpegWithOrientation(quadrants(80, 40), 6));
    ASSERT_FALSE(decoded.isNull());
    // 80 x 40 with orientation 6 decodes as 40 x 80, and the bottom-left blue reaching the
    // top-left shows a clockwise quarter turn.
    EXPECT_EQ(decoded.size(), QSize(40, 80));
    EXPECT_EQ(corners(decoded), (QStringList{QStringLiteral("blue"), QStringLiteral("red"), QStringLiteral("yellow"),
                                             QStringLiteral("green")}));

    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("camera.jpg")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(jpegWithOrientation(quadrants(80, 40), 6));
    file.close();
    // The same bytes read through a file are expected to have the orientation applied as well.
    EXPECT_EQ(dw::imageWithContentsOfFile(file.fileName()).size(), QSize(40, 80));
    // Bytes that are not a picture give a null image.
    EXPECT_TRUE(dw::imageWithData(QByteArray("not a picture")).isNull());
}

// The kit decodes JPEGs with libjpeg itself (for ink, and to keep a progressive picture's
// coefficients small at an eighth): whole and at every reduction it gives the pixels Qt's reader
// gives, for every way a JPEG is stored, a progressive one at an eighth included.
TEST(ImageExtensions, JpegsAreDecodedAsQtsReaderDecodesThem)
{
    QTemporaryDir dir;
    // Grain on gradients: every coefficient of every block counts.
    QImage picture(403, 301, QImage::Format_RGB32);
    // A fixed-seed xorshift generator, so the grain, and with it every encoded file, is the same
    // on every run; each channel gets up to 63 levels of noise on top of its gradient.
    quint32 state = 2463534242u;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            picture.setPixel(x, y,
                             qRgb((x + int(state & 63)) % 256, (y * 2 + int((state >> 8) & 63)) % 256,
                                  (x + y + int((state >> 16) & 63)) % 256));
        }
    }
    struct Kind
    {
        const char* name;
        bool progressive;
        bool grey;
        const char* subsampling;
    };
    const Kind kinds[] = {
        {"baseline 4:2:0", false, false, "4:2:0"},   {"baseline 4:4:4", false, false, "4:4:4"},
        {"baseline grey", false, true, "4:4:4"},     {"progressive 4:2:0", true, false, "4:2:0"},
        {"progressive 4:4:4", true, false, "4:4:4"}, {"progressive grey", true, true, "4:4:4"},
    };
    // The bounds run from the full size down to 33 x 33, which lies below an eighth of 403 x 301
    // (about 50 x 38).
    const QSize bounds[] = {{403, 301}, {200, 200}, {100, 100}, {50, 50}, {33, 33}};
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        // Every kind is written to the same path, replacing the previous file, and is then read
        // back at every bound.
        const QString path = dir.filePath(QStringLiteral("grain.jpg"));
        QImageWriter writer(path, "jpeg");
        writer.setQuality(85);
        writer.setProgressiveScanWrite(kind.progressive);
        writer.setSubType(kind.subsampling);
        ASSERT_TRUE(writer.write(kind.grey ? picture.convertToFormat(QImage::Format_Grayscale8) : picture));
        for (const QSize& bound : bounds) {
            SCOPED_TRACE(bound.width());
            const QImage ours = dw::reducedImageWithContentsOfFile(path, QSizeF(bound));
            QImageReader reader(path);
            // Qt's reader is asked for the size the kit computes, and only when it differs from
            // the full size, so both decoders aim at identical dimensions.
            const QSize size = dw::reducedPictureSize(reader.size(), QSizeF(bound));
            if (size != reader.size())
                reader.setScaledSize(size);
            const QImage theirs = reader.read();
            ASSERT_EQ(ours.size(), theirs.size());
            ASSERT_EQ(ours.format(), theirs.format());
            // Holds the greatest difference in any colour channel over all pixels; the kit must
            // match Qt exactly, so this has to stay 0.
            int largest = 0;
            for (int y = 0; y < ours.height(); ++y) {
                for (int x = 0; x < ours.width(); ++x) {
                    const QRgb a = ours.pixel(x, y);
                    const QRgb b = theirs.pixel(x, y);
                    largest = std::max({largest, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                        std::abs(qBlue(a) - qBlue(b))});
                }
            }
            EXPECT_EQ(largest, 0);
        }
    }
}

TEST(ImageExtensions, CentredDrawing)
{
    // 100 x 50 fitted into 40 x 40 scales by 0.4 to 40 x 20 and is centred (40 - 20) / 2 = 10 from
    // the top; the expected origin also sits half a unit further in on each axis.
    EXPECT_EQ(dw::centeredDrawingRect(QSizeF(100, 50), QRectF(0, 0, 40, 40)), QRectF(0.5, 10.5, 40, 20));
    // A smaller picture is scaled up: 10 x 10 in 100 x 50 becomes 50 x 50, placed 25 from the
    // left.
    EXPECT_EQ(dw::centeredDrawingRect(QSizeF(10, 10), QRectF(0, 0, 100, 50)), QRectF(25.5, 0.5, 50, 50));
    // 1000 x 1 in 10 x 10 scales by 0.01 to a height of 0.01, and such a sliver, like a zero size,
    // is expected to come out empty.
    EXPECT_TRUE(dw::centeredDrawingRect(QSizeF(1000, 1), QRectF(0, 0, 10, 10)).isEmpty());
    EXPECT_TRUE(dw::centeredDrawingRect(QSizeF(0, 0), QRectF(0, 0, 10, 10)).isEmpty());

    QImage red(100, 50, QImage::Format_ARGB32);
    red.fill(Qt::red);
    // The thumbnail fills the whole 40 x 40 with the 40 x 20 picture centred in it; the bands
    // above and below stay transparent, which is what (20, 5) samples.
    const QImage thumbnail = dw::thumbnailOfSize(red, QSizeF(40, 40));
    EXPECT_EQ(thumbnail.size(), QSize(40, 40));
    EXPECT_EQ(colourAt(thumbnail, 20, 20), QStringLiteral("red"));
    EXPECT_EQ(colourAt(thumbnail, 20, 5), QStringLiteral("transparent"));
    // The layout is the same as the thumbnail's, but the bands are filled with the given blue.
    const QImage canvas = dw::imageWithCanvasSize(red, QSizeF(40, 40), Qt::blue);
    EXPECT_EQ(colourAt(canvas, 20, 20), QStringLiteral("red"));
    EXPECT_EQ(colourAt(canvas, 20, 5), QStringLiteral("blue"));
    EXPECT_EQ(dw::scaledImageWithSize(red, QSizeF(30, 30)).size(), QSize(30, 30));

    // Captures console output for the rest of the test, so the warning for a too-small thumbnail
    // size can be compared as text.
    dw::ScopedConsoleCapture console;
    // A width of 0.5 is too small: the result is a null thumbnail and exactly one warning naming
    // the size.
    EXPECT_TRUE(dw::thumbnailOfSize(red, QSizeF(0.5, 10)).isNull());
    EXPECT_EQ(console.lines(), QStringList{QStringLiteral(
                                   "-[NSImage (DWExtensions_Private) thumbnailOfSize:]warning: image size too small: "
                                   "{0.5, 10}")});
}

TEST(ImageExtensions, WritingJPEG)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("picture.jpg"));
    QImage picture = quadrants(64, 32);
    picture.setPixelColor(0, 0, Qt::transparent);
    {
        QPainter painter(&picture);
        // Source composition replaces the pixels with transparent ones; the default blending of
        // transparent over them would change nothing.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(0, 0, 16, 16, Qt::transparent);
    }
    ASSERT_TRUE(dw::writeAsJPEGToPath(picture, path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Every JPEG starts with the FF D8 start marker, followed by the FF of the next marker.
    EXPECT_TRUE(bytes.startsWith("\xFF\xD8\xFF"));
    const QImage read = dw::imageWithData(bytes);
    EXPECT_EQ(read.size(), QSize(64, 32));
    // Transparent pixels come out white, not black, in the written file.
    EXPECT_EQ(colourAt(read, 4, 4), QStringLiteral("white")) << "transparency is laid on white";
    EXPECT_EQ(corners(read), (QStringList{QStringLiteral("white"), QStringLiteral("green"), QStringLiteral("blue"),
                                          QStringLiteral("yellow")}));

    // An opaque picture is encoded as it is, yet its texts (a camera's or an editor's comments) stay
    // out of the copy; so does a format the encoder would read pixel by pixel.
    for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_RGB888}) {
        // Each opaque format gets a text entry that must not reach the written bytes, while its
        // pixels must.
        QImage opaque = quadrants(64, 32).convertToFormat(format);
        opaque.setText(QStringLiteral("Description"), QStringLiteral("private note"));
        const QString copy = dir.filePath(QStringLiteral("copy.jpg"));
        ASSERT_TRUE(dw::writeAsJPEGCopyToPath(opaque, copy));
        QFile written(copy);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        const QByteArray copyBytes = written.readAll();
        EXPECT_FALSE(copyBytes.contains("private note"));
        EXPECT_EQ(corners(dw::imageWithData(copyBytes)),
                  (QStringList{QStringLiteral("red"), QStringLiteral("green"), QStringLiteral("blue"),
                               QStringLiteral("yellow")}));
    }

    // A null image, a path whose folder does not exist, and a failing write all report false.
    EXPECT_FALSE(dw::writeAsJPEGToPath(QImage(), dir.filePath(QStringLiteral("null.jpg"))));
    EXPECT_FALSE(dw::writeAsJPEGToPath(picture, dir.filePath(QStringLiteral("missing/picture.jpg"))));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("missing")))) << "no folder is made";
    // While diskFull is in scope, writes are expected to fail, and no partial full.jpg may be left
    // behind.
    dw::ScopedWriteFailure diskFull;
    EXPECT_FALSE(dw::writeAsJPEGToPath(picture, dir.filePath(QStringLiteral("full.jpg"))));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("full.jpg"))));
    // The copy writer is expected to fail the same way.
    EXPECT_FALSE(dw::writeAsJPEGCopyToPath(picture, dir.filePath(QStringLiteral("full.jpg"))));
}
