#include "DWKit/gui/NSImage+DWTurnedFiles.h"

#include "DWKit/gui/NSImage+DWExtensions.h"
#include "platform/core/AtomicFile.h"
#include "platform/core/AtomicFileForTesting.h"
#include "tests/support/CameraPicture.h"
#include "tests/support/TemporaryXdg.h"
#include "tests/support/pictures/PictureFixtures.h"

#include <QColorSpace>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QTransform>
#include <array>
#include <cstring>
#include <gtest/gtest.h>
#include <malloc.h>
#include <optional>

namespace {

using Problem = dw::TurnedPictureFile::Problem;
using Sampling = dw::test::CameraJpeg::Sampling;

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The picture as a viewer shows it (the camera's tag applied, ink by the plain formula of a viewer
// without a profile), turned as asked.
QImage seenTurned(const QString& path, int clockwiseQuarterTurns)
{
    return dw::test::shownPictureFile(path)
        .pixels.transformed(QTransform().rotate(90.0 * clockwiseQuarterTurns))
        .convertToFormat(QImage::Format_RGB32);
}

// The mean difference of two pictures of one size, per colour channel (0 to 255).
double meanDifference(const QImage& a, const QImage& b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        for (int column = 0; column < x.width(); ++column) {
            const QRgb p = x.pixel(column, row);
            const QRgb q = y.pixel(column, row);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    }
    return sum / (3.0 * x.width() * x.height());
}

// The peak of the process's resident memory since the last reset, in bytes, and the reset.
qint64 residentPeak(const char* field = "VmHWM:")
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return -1;
}

bool resetResidentPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

} // namespace

// Every way a camera stores a JPEG (its chroma at a quarter, half or full resolution, grey,
// progressive, of sizes that end inside a block) under each of the eight orientation tags, turned
// each way: the file written shows the seller's picture turned as asked, stored upright without a
// tag, as close to the picture as a decode of the original is.
TEST(TurnedPictureFiles, EveryKindOfCameraJpegIsTurnedAsTheSellerSeesIt)
{
    dw::test::TemporaryXdg xdg;
    struct Kind
    {
        const char* name;
        Sampling sampling;
        bool progressive;
        bool adobe = true;
    };
    const Kind kinds[] = {
        {"4:2:0", Sampling::YCbCr420, false},
        {"4:2:2", Sampling::YCbCr422, false},
        {"4:4:4", Sampling::YCbCr444, false},
        {"grey", Sampling::Gray, false},
        {"progressive 4:2:0", Sampling::YCbCr420, true},
        {"progressive 4:4:4", Sampling::YCbCr444, true},
        {"CMYK, inverted as Adobe's writers store it", Sampling::Cmyk, false},
        {"CMYK without Adobe's marker", Sampling::Cmyk, false, false},
        {"YCCK", Sampling::Ycck, false},
        {"progressive YCCK", Sampling::Ycck, true},
    };
    const QString target = xdg.path(QStringLiteral("turned.jpg"));
    for (const Kind& kind : kinds) {
        for (quint16 orientation = 1; orientation <= 8; ++orientation) {
            dw::test::CameraJpeg camera;
            camera.shown = {70, 46};
            camera.orientation = orientation;
            camera.sampling = kind.sampling;
            camera.progressive = kind.progressive;
            camera.adobe = kind.adobe;
            const QString source = xdg.path(QStringLiteral("camera.jpg"));
            ASSERT_TRUE(dw::test::writeCameraJpeg(source, camera));
            for (const int turns : {1, -1, 0, 2}) {
                SCOPED_TRACE(QStringLiteral("%1, orientation %2, %3 quarter turns")
                                 .arg(QString::fromLatin1(kind.name))
                                 .arg(orientation)
                                 .arg(turns)
                                 .toStdString());
                QFile::remove(target);
                const dw::TurnedPictureFile turned = dw::writeTurnedPictureFile(source, turns, target);
                ASSERT_TRUE(turned) << turned.reason.toStdString();
                EXPECT_EQ(turned.size, camera.shown);
                QImageReader reader(target);
                reader.setAutoTransform(true);
                EXPECT_EQ(reader.format(), "jpeg");
                EXPECT_EQ(reader.transformation().toInt(), 0) << "stored upright";
                const QImage written = dw::test::shownPictureFile(target).pixels;
                const QImage expected = seenTurned(source, turns);
                ASSERT_EQ(written.size(), expected.size());
                EXPECT_LT(meanDifference(written, expected), 1.5);
                if (kind.sampling != Sampling::Gray) {
                    const QImage seen =
                        dw::test::quadrantPicture(camera.shown).transformed(QTransform().rotate(90.0 * turns));
                    EXPECT_EQ(dw::test::quadrantColours(written), dw::test::quadrantColours(seen));
                }
            }
        }
    }
}

// A phone's Display P3 and a raw converter's ProPhoto picture, turned: a JPEG keeps its profile
// (its colours as they were, none lost to sRGB's smaller range), a picture of another kind is
// written in sRGB; either way a colour-managed viewer shows the seller's colours.
TEST(TurnedPictureFiles, TurnedPicturesShowTheColoursTheSellerSaw)
{
    dw::test::TemporaryXdg xdg;
    dw::test::Quadrants colours;
    colours.topLeft = QColor(200, 60, 49);
    colours.topRight = QColor(40, 160, 90);
    colours.bottomLeft = QColor(60, 80, 190);
    colours.bottomRight = QColor(230, 200, 70);
    struct Row
    {
        const char* name;
        QByteArray profile;
        const char* format;
    };
    const Row rows[] = {
        {"Display P3 JPEG", dw::test::displayP3Profile(), "jpeg"},
        {"ProPhoto JPEG", dw::test::proPhotoProfile(), "jpeg"},
        {"Display P3 PNG", dw::test::displayP3Profile(), "png"},
        {"ProPhoto PNG", dw::test::proPhotoProfile(), "png"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_FALSE(row.profile.isEmpty());
        dw::test::CameraJpeg camera;
        camera.shown = {96, 64};
        camera.orientation = 6;
        camera.profile = row.profile;
        camera.quadrants = colours;
        const QString source = xdg.path(QStringLiteral("picture.") + QString::fromLatin1(row.format));
        if (QByteArray(row.format) == "jpeg") {
            ASSERT_TRUE(dw::test::writeCameraJpeg(source, camera));
        } else {
            camera.orientation = 1;
            QImage stored = QImage::fromData(dw::test::cameraJpegBytes(camera)).convertToFormat(QImage::Format_RGB32);
            stored.setColorSpace(QColorSpace::fromIccProfile(row.profile));
            ASSERT_TRUE(stored.colorSpace().isValid());
            ASSERT_TRUE(stored.save(source, "png"));
        }
        const QString target = xdg.path(QStringLiteral("turned.jpg"));
        QFile::remove(target);
        ASSERT_TRUE(dw::writeTurnedPictureFile(source, 1, target));

        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray written = file.readAll();
        EXPECT_EQ(dw::test::profileOfJpeg(written), QByteArray(row.format) == "jpeg" ? row.profile : QByteArray());
        const dw::test::ShownPicture shown = dw::test::shownPicture(written);
        ASSERT_EQ(shown.size, QSize(64, 96));
        // Turned clockwise: the bottom left comes to the top left, and so on.
        const std::pair<QPointF, QColor> expected[] = {{{0.25, 0.25}, colours.bottomLeft},
                                                       {{0.75, 0.25}, colours.topLeft},
                                                       {{0.25, 0.75}, colours.bottomRight},
                                                       {{0.75, 0.75}, colours.topRight}};
        for (const auto& [at, colour] : expected) {
            const QColor seen = shown.shownAt(at);
            // Within what 8-bit samples in a wide space and JPEG's rounding leave.
            EXPECT_LE(dw::test::colourDistance(seen, colour), 6)
                << seen.name().toStdString() << " for " << colour.name().toStdString();
        }
    }
}

// What cannot be turned says why, and leaves nothing where the turned picture was to go.
TEST(TurnedPictureFiles, WhatCannotBeTurnedSaysWhyAndLeavesNoFile)
{
    dw::test::TemporaryXdg xdg;
    const QString target = xdg.path(QStringLiteral("turned.jpg"));
    struct Row
    {
        const char* name;
        QByteArray bytes;
        Problem problem;
        QSize size;
        bool failingWrites = false;
    };
    dw::test::CameraJpeg small;
    small.shown = {40, 30};
    const Row rows[] = {
        {"no picture", QByteArray("shopping list"), Problem::Unreadable, {}},
        {"a JPEG claiming 60000 x 60000", dw::test::jpegClaiming({60000, 60000}), Problem::TooLarge, {60000, 60000}},
        {"a PNG beyond the reader's limit", dw::test::pngClaiming({9000, 8000}), Problem::TooLarge, {9000, 8000}},
        {"a full disk", dw::test::cameraJpegBytes(small), Problem::NotWritten, {40, 30}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString source = xdg.path(QStringLiteral("source"));
        ASSERT_TRUE(writeBytes(source, row.bytes));
        std::optional<dw::ScopedWriteFailure> full;
        if (row.failingWrites)
            full.emplace();
        const dw::TurnedPictureFile turned = dw::writeTurnedPictureFile(source, 1, target);
        EXPECT_EQ(turned.problem, row.problem);
        EXPECT_EQ(turned.size, row.size);
        if (row.problem == Problem::TooLarge) {
            EXPECT_GT(turned.largest, qint64(30000000)) << "what can be turned is told";
            EXPECT_LT(turned.largest, qint64(row.size.width()) * row.size.height());
        }
        EXPECT_FALSE(QFileInfo::exists(target));
    }
}

// A picture stored in a printer's inks (CMYK or Adobe's YCCK, inverted or not) with a press
// profile is shown in the colours a colour-managed viewer gives it, whole and reduced; turned, it
// keeps its inks and profile, and its copy in sRGB (what leaves the program) shows those colours to
// a reader that ignores profiles. Without a profile, the plain formula such a viewer falls back to.
TEST(TurnedPictureFiles, InkPicturesShowTheColoursTheirProfileGives)
{
    dw::test::TemporaryXdg xdg;
    const QByteArray press = dw::test::inkProfile();
    ASSERT_FALSE(press.isEmpty());
    struct Row
    {
        const char* name;
        Sampling sampling;
        bool adobe;
        bool progressive;
        QByteArray profile;
    };
    const Row rows[] = {
        {"CMYK as Adobe's writers store it", Sampling::Cmyk, true, false, press},
        {"CMYK without Adobe's marker", Sampling::Cmyk, false, false, press},
        {"YCCK", Sampling::Ycck, true, false, press},
        {"progressive CMYK", Sampling::Cmyk, true, true, press},
        {"CMYK without a profile", Sampling::Cmyk, true, false, {}},
    };
    const dw::test::CameraJpeg inks;
    // Where each quarter is seen, and its ink, in the picture and turned a quarter clockwise.
    const std::array<QPointF, 4> quarters = {QPointF(0.25, 0.25), {0.75, 0.25}, {0.25, 0.75}, {0.75, 0.75}};
    const std::array<QPointF, 4> turnedQuarters = {QPointF(0.75, 0.25), {0.75, 0.75}, {0.25, 0.25}, {0.25, 0.75}};
    const auto colourAt = [](const QImage& image, QPointF at) {
        return image.pixelColor(int(at.x() * image.width()), int(at.y() * image.height()));
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        dw::test::CameraJpeg camera;
        camera.shown = {240, 160};
        camera.sampling = row.sampling;
        camera.adobe = row.adobe;
        camera.progressive = row.progressive;
        camera.profile = row.profile;
        const QString source = xdg.path(QStringLiteral("press.jpg"));
        ASSERT_TRUE(dw::test::writeCameraJpeg(source, camera));
        std::array<QColor, 4> seen{};
        for (std::size_t q = 0; q < 4; ++q)
            seen[q] = dw::test::shownFromInk(row.profile, inks.inks[q]);
        if (!row.profile.isEmpty()) {
            int farthest = 0;
            for (std::size_t q = 0; q < 4; ++q)
                farthest =
                    std::max(farthest, dw::test::colourDistance(seen[q], dw::test::shownFromInk({}, inks.inks[q])));
            ASSERT_GT(farthest, 30) << "the profile gives other colours than the plain formula";
        }
        const QImage whole = dw::imageWithContentsOfFile(source);
        const QImage reduced = dw::reducedImageWithContentsOfFile(source, QSizeF(60, 60));
        ASSERT_EQ(whole.size(), camera.shown);
        ASSERT_EQ(reduced.size(), QSize(60, 40));
        const QString turned = xdg.path(QStringLiteral("turned.jpg"));
        QFile::remove(turned);
        ASSERT_TRUE(dw::writeTurnedPictureFile(source, 1, turned));
        QFile kept(turned);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        const QByteArray turnedBytes = kept.readAll();
        EXPECT_EQ(dw::test::profileOfJpeg(turnedBytes), row.profile) << "the inks keep their profile";
        const dw::test::ShownPicture turnedShown = dw::test::shownPicture(turnedBytes);
        EXPECT_EQ(turnedShown.size, QSize(160, 240));
        const QString copy = xdg.path(QStringLiteral("copy.jpg"));
        QFile::remove(copy);
        dw::TurnOptions inSRGB;
        inSRGB.inkInSRGB = true;
        ASSERT_TRUE(dw::writeTurnedPictureFile(source, 0, copy, inSRGB));
        QFile copied(copy);
        ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
        EXPECT_TRUE(dw::test::profileOfJpeg(copied.readAll()).isEmpty());
        QImageReader plain(copy); // as a reader that ignores profiles reads it
        const QImage copyShown = plain.read();
        ASSERT_EQ(copyShown.size(), camera.shown);
        for (std::size_t q = 0; q < 4; ++q) {
            SCOPED_TRACE(q);
            const auto near = [&seen, q](const QColor& shown) { return dw::test::colourDistance(shown, seen[q]) <= 4; };
            EXPECT_PRED1(near, colourAt(whole, quarters[q]));
            EXPECT_PRED1(near, colourAt(reduced, quarters[q]));
            EXPECT_PRED1(near, turnedShown.shownAt(turnedQuarters[q]));
            EXPECT_PRED1(near, colourAt(copyShown, quarters[q]));
        }
    }
}

namespace {

// The process's resident memory now, less what its allocator holds free: picture buffers of a
// turn before are given back, so that what the next needs is counted whole.
qint64 residentWithoutFreeMemory()
{
    ::malloc_trim(0);
    return residentPeak("VmRSS:");
}

} // namespace

// A phone's picture of 48 megapixels held upright is turned within the memory of its samples held
// once: about one and a half bytes a pixel, where the picture decoded would take four and its turned
// copy four more. A progressive one is first rewritten in one scan from its coefficients, which
// libjpeg holds whole, two bytes a sample, and then turned as the other: the larger of the two,
// never both. Ink (CMYK) takes its four samples a pixel, also beyond the 33 megapixels that Qt's
// reader decodes. Its reduced copy decodes a progressive picture at an eighth from marks of its
// coefficients where a block gives one pixel, ten bytes a block of 64 samples in place of 128 (the
// luminance; a 4:2:0 picture's chroma, decoded larger, is kept whole).
TEST(TurnedPictureFiles, APhonesPictureIsTurnedInTheMemoryOfItsSamples)
{
    dw::test::TemporaryXdg xdg;
    struct Row
    {
        const char* name;
        Sampling sampling;
        bool progressive;
        double turnBytesAPixel;
        double copyBytesAPixel;
    };
    const Row rows[] = {
        {"baseline 4:2:0", Sampling::YCbCr420, false, 1.5, 0.05},
        {"progressive 4:2:0", Sampling::YCbCr420, true, 3, 1.25},
        {"CMYK", Sampling::Cmyk, false, 4, 0.05},
    };
    ASSERT_TRUE(resetResidentPeak()) << "the kernel keeps no resettable peak of resident memory";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        dw::test::CameraJpeg phone;
        phone.shown = {6048, 8064};
        phone.orientation = 6;
        phone.sampling = row.sampling;
        phone.progressive = row.progressive;
        const QString source = xdg.path(QStringLiteral("phone.jpg"));
        ASSERT_TRUE(dw::test::writeCameraJpeg(source, phone));
        const qint64 pixels = qint64(phone.shown.width()) * phone.shown.height();
        const QString target = xdg.path(QStringLiteral("turned.jpg"));
        QFile::remove(target);

        qint64 before = residentWithoutFreeMemory();
        ASSERT_TRUE(resetResidentPeak());
        ASSERT_TRUE(dw::writeTurnedPictureFile(source, -1, target));
        qint64 grown = residentPeak() - before;
        EXPECT_LT(grown, qint64(double(pixels) * row.turnBytesAPixel) + (qint64(24) << 20))
            << "turned: " << grown / (1 << 20) << " MB";
        const dw::test::ShownPicture shown = dw::test::shownPictureFile(target);
        EXPECT_EQ(shown.size, QSize(8064, 6048));
        EXPECT_EQ(shown.quadrantNames(), dw::test::quadrantColoursTurned(false));

        before = residentWithoutFreeMemory();
        ASSERT_TRUE(resetResidentPeak());
        const QImage copy = dw::reducedImageWithContentsOfFile(source, QSizeF(1000, 1000));
        grown = residentPeak() - before;
        EXPECT_EQ(copy.size(), QSize(750, 1000));
        EXPECT_EQ(dw::test::quadrantColours(copy), dw::test::quadrantColours(dw::test::quadrantPicture({60, 80})));
        EXPECT_LT(grown, qint64(double(pixels) * row.copyBytesAPixel) + (qint64(24) << 20))
            << "reduced: " << grown / (1 << 20) << " MB";
    }
}
