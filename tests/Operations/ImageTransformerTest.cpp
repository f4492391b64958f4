#include "Operations/QMEbayImageTransformer.h"

#include "DWKit/gui/NSImage+DWTurnedFiles.h"
#include "Operations/QMEbayImageTransformerTesting.h"
#include "Operations/QMGenericAddImageOperation.h"
#include "Operations/QMPictureDigests.h"
#include "model/QMEbayImage.h"
#include "platform/archive/ArchiveSource.h"
#include "platform/core/Paths.h"
#include "platform/core/UserDefaults.h"
#include "tests/support/CameraPicture.h"
#include "tests/support/TemporaryXdg.h"
#include "tests/support/pictures/PictureFixtures.h"

#include <QBuffer>
#include <QColorSpace>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <atomic>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

QString writePicture(const QString& path, int width, int height, const char* format = "JPEG")
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(40, 120, 200));
    for (int y = 0; y < height; y += 50)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(250, 250, 20));
    EXPECT_TRUE(image.save(path, format)) << path.toStdString();
    return path;
}

// Four coloured quadrants with a thin diagonal, saved as a JPEG that carries an EXIF orientation
// tag as cameras write it (1: upright as stored).
QString writeTurnedPicture(const QString& path, QSize size, quint16 orientation)
{
    QImage image = dw::test::quadrantPicture(size);
    QPainter painter(&image);
    painter.setPen(QPen(Qt::black, 24));
    painter.drawLine(0, 0, size.width(), size.height());
    painter.end();
    const QByteArray jpeg = dw::test::jpegWithOrientation(image, orientation);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(jpeg);
    return path;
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

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class ImageTransformerTest : public ::testing::Test
{
protected:
    dw::test::TemporaryXdg m_xdg;
    QMEbayImageTransformer m_transformer;
};

} // namespace

TEST_F(ImageTransformerTest, UploadCopiesAreReducedIntoTheirSizeAndFittingJPEGsCopiedUnchanged)
{
    struct Row
    {
        const char* name;
        QSize source;
        const char* format;
        QSizeF requested; // empty: the size for eBay's picture service
        QSize expected;
    };
    const std::vector<Row> rows{
        {"a wide picture for eBay", {3000, 2000}, "JPEG", {}, {1000, 666}},
        {"a high picture for eBay is fitted into a square", {1200, 3000}, "JPEG", {}, {160, 400}},
        {"a high picture at 1600 x 1200 is fitted into 1600 x 1600", {2000, 3000}, "JPEG", {1600, 1200}, {1066, 1600}},
        {"a fitting PNG is re-encoded at its own size", {640, 480}, "PNG", {}, {640, 480}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString source = writePicture(m_xdg.path(QStringLiteral("source.") + QString::fromLatin1(row.format)),
                                            row.source.width(), row.source.height(), row.format);
        const QString copy =
            row.requested.isEmpty()
                ? m_transformer.pathToEPSImageFromImageAtPath(source, QStringLiteral("Blue Bike"))
                : m_transformer.pathToImageWithSize(row.requested, QStringLiteral("Blue Bike"), source);
        ASSERT_FALSE(copy.isNull());
        QImageReader reader(copy);
        EXPECT_EQ(reader.format(), "jpeg");
        const QSize size = reader.size();
        EXPECT_NEAR(size.width(), row.expected.width(), 1);
        EXPECT_NEAR(size.height(), row.expected.height(), 1);
    }

    const QString fitting = writePicture(m_xdg.path(QStringLiteral("fits.jpg")), 800, 600);
    const QString copy = m_transformer.pathToEPSImageFromImageAtPath(fitting, QStringLiteral("Lamp"));
    EXPECT_EQ(contents(copy), contents(fitting));

    EXPECT_TRUE(
        m_transformer.pathToEPSImageFromImageAtPath(m_xdg.path(QStringLiteral("missing.jpg")), QStringLiteral("x"))
            .isNull());
}

// Copies are decoded at their reduced size; they must still be the picture as the seller sees it:
// turned upright, its sides the right way round, as if decoded whole and then reduced.
TEST_F(ImageTransformerTest, ReducedCopiesAreThePictureUprightAsIfDecodedWhole)
{
    struct Row
    {
        quint16 orientation;
        QSize upload;
        QSize thumbnail;
    };
    // The thumbnail is decoded at an eighth and the upload copy at a quarter, then reduced the rest
    // of the way: both are turned alike, mirrored ones too.
    for (const Row& row : {Row{1, {1000, 666}, {148, 98}}, Row{6, {444, 666}, {98, 148}}, Row{8, {444, 666}, {98, 148}},
                           Row{3, {1000, 666}, {148, 98}}, Row{2, {1000, 666}, {148, 98}},
                           Row{5, {444, 666}, {98, 148}}, Row{7, {444, 666}, {98, 148}}}) {
        SCOPED_TRACE(row.orientation);
        const QString source = writeTurnedPicture(m_xdg.path(QStringLiteral("turned%1.jpg").arg(row.orientation)),
                                                  {2400, 1600}, row.orientation);
        QImageReader whole(source);
        whole.setAutoTransform(true);
        const QImage upright = whole.read();
        ASSERT_FALSE(upright.isNull());

        const QImage upload(m_transformer.pathToEPSImageFromImageAtPath(source, QStringLiteral("Lamp")));
        EXPECT_NEAR(upload.width(), row.upload.width(), 1);
        EXPECT_NEAR(upload.height(), row.upload.height(), 1);
        EXPECT_LT(
            meanDifference(upload, upright.scaled(upload.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)),
            4.0);
        const QImage thumbnail(m_transformer.generateAndBackupThumbnailFromFullSizeImageAtPath(source));
        ASSERT_EQ(thumbnail.size(), row.thumbnail);
        EXPECT_LT(
            meanDifference(thumbnail, upright.scaled(row.thumbnail, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)),
            6.0);
    }
}

// A camera's picture that fits is copied for upload and for the preview as the seller sees it,
// whatever orientation the camera wrote, and written upright: a viewer that ignores the tag (as a
// picture service may) shows the same. A picture stored upright keeps its bytes. A preview copy
// that an earlier run kept with the camera's tag still gives an upright thumbnail.
TEST_F(ImageTransformerTest, CameraPicturesAreCopiedUprightWhateverTheirOrientation)
{
    const QImage seen = dw::test::quadrantPicture({320, 240});
    const QStringList asSeen = dw::test::quadrantColours(seen);
    const auto writeCamera = [this](const QString& name, const QImage& shown, quint16 orientation) {
        QString path = m_xdg.path(name);
        EXPECT_TRUE(dw::test::writeCameraPicture(path, shown, orientation));
        return path;
    };
    for (quint16 orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        const QString source = writeCamera(QStringLiteral("camera%1.jpg").arg(orientation), seen, orientation);
        const QString upload = m_transformer.pathToEPSImageFromImageAtPath(source, QStringLiteral("Lamp"));
        const auto preview =
            m_transformer.previewCopyAndThumbnail(source, QSizeF(500, 500), QStringLiteral("Lamp"), QString());
        for (const QString& copy : {upload, preview.copyPath}) {
            ASSERT_FALSE(copy.isEmpty());
            QImageReader reader(copy);
            reader.setAutoTransform(true);
            EXPECT_EQ(reader.transformation().toInt(), 0) << "stored upright";
            reader.setAutoTransform(false);
            const QImage stored = reader.read();
            EXPECT_EQ(stored.size(), QSize(320, 240));
            EXPECT_EQ(dw::test::quadrantColours(stored), asSeen);
        }
        if (orientation == 1) {
            EXPECT_EQ(contents(upload), contents(source)) << "a picture stored upright is copied as it is";
        }
        EXPECT_EQ(preview.thumbnail.size(), QSize(148, 111));
        EXPECT_EQ(dw::test::quadrantColours(preview.thumbnail), asSeen);
    }

    // A preview copy kept with the camera's bytes, tag and all, found in the cache.
    const QImage other = dw::test::quadrantPicture({300, 200});
    const QString source = writeCamera(QStringLiteral("kept.jpg"), other, 6);
    const QByteArray bytes = contents(source);
    const QString folder = dw::paths::cachesFolder() + QStringLiteral("previews/");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString name = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex()) +
                         QStringLiteral("-500x500-srgb");
    QFile kept(folder + name + QStringLiteral(".jpg"));
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.write(bytes);
    kept.close();
    QFile sum(folder + name + QStringLiteral(".sum"));
    ASSERT_TRUE(sum.open(QIODevice::WriteOnly));
    sum.write(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex());
    sum.close();
    const auto fromCache =
        m_transformer.previewCopyAndThumbnail(source, QSizeF(500, 500), QStringLiteral("Lamp"), QString());
    ASSERT_EQ(fromCache.copyPath, kept.fileName()) << "taken from the cache";
    EXPECT_EQ(fromCache.thumbnail.size(), QSize(148, 98));
    EXPECT_EQ(dw::test::quadrantColours(fromCache.thumbnail), dw::test::quadrantColours(other));
}

// A phone's Display P3 picture and a raw converter's ProPhoto one reach eBay and the preview in
// the colours the seller saw: the copies made from their pixels are in sRGB (eBay and a page that
// ignore a profile show them right), a JPEG copied or turned in its samples keeps its profile.
TEST_F(ImageTransformerTest, CopiesShowTheColoursTheSellerSaw)
{
    dw::test::Quadrants colours;
    colours.topLeft = QColor(200, 60, 49);
    colours.topRight = QColor(40, 160, 90);
    colours.bottomLeft = QColor(60, 80, 190);
    colours.bottomRight = QColor(230, 200, 70);
    enum class Copy { Upload, Preview, Unscaled };
    using Sampling = dw::test::CameraJpeg::Sampling;
    struct Row
    {
        const char* name;
        QByteArray profile;
        QSize shown;
        quint16 orientation;
        const char* format;
        Copy copy;
        bool keepsProfile;
        Sampling sampling = Sampling::YCbCr420;
    };
    const QByteArray p3 = dw::test::displayP3Profile();
    const QByteArray proPhoto = dw::test::proPhotoProfile();
    // A printer's inks reach eBay and the page in sRGB, also where a JPEG would be sent as it is:
    // most browsers and the picture service show ink in other colours.
    const QByteArray press = dw::test::inkProfile();
    const Row rows[] = {
        {"a CMYK print reduced for eBay", press, {2400, 1800}, 1, "jpeg", Copy::Upload, false, Sampling::Cmyk},
        {"a CMYK print that fits", press, {640, 480}, 1, "jpeg", Copy::Upload, false, Sampling::Cmyk},
        {"a YCCK print that fits, stored turned", press, {480, 640}, 6, "jpeg", Copy::Upload, false, Sampling::Ycck},
        {"a CMYK print reduced for the preview", press, {2400, 1800}, 1, "jpeg", Copy::Preview, false, Sampling::Cmyk},
        {"a CMYK print sent unscaled", press, {2400, 1800}, 1, "jpeg", Copy::Unscaled, false, Sampling::Cmyk},
        {"a Display P3 photo reduced for eBay", p3, {2400, 1800}, 1, "jpeg", Copy::Upload, false},
        {"a ProPhoto photo held upright, reduced for eBay", proPhoto, {1800, 2400}, 6, "jpeg", Copy::Upload, false},
        {"a Display P3 photo reduced for the preview", p3, {2400, 1800}, 8, "jpeg", Copy::Preview, false},
        {"a ProPhoto PNG that fits, re-encoded", proPhoto, {640, 480}, 1, "png", Copy::Upload, false},
        {"a Display P3 photo that fits, copied as it is", p3, {640, 480}, 1, "jpeg", Copy::Upload, true},
        {"a Display P3 photo that fits, stored turned", p3, {640, 480}, 6, "jpeg", Copy::Upload, true},
        {"a ProPhoto photo sent unscaled, stored turned", proPhoto, {2400, 1800}, 3, "jpeg", Copy::Unscaled, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        dw::test::CameraJpeg camera;
        camera.shown = row.shown;
        camera.orientation = row.orientation;
        camera.profile = row.profile;
        camera.quadrants = colours;
        camera.sampling = row.sampling;
        const QString source = m_xdg.path(QStringLiteral("photo.") + QString::fromLatin1(row.format));
        dw::test::Quadrants seen = colours;
        if (row.sampling == Sampling::Cmyk || row.sampling == Sampling::Ycck) {
            seen.topLeft = dw::test::shownFromInk(row.profile, camera.inks[0]);
            seen.topRight = dw::test::shownFromInk(row.profile, camera.inks[1]);
            seen.bottomLeft = dw::test::shownFromInk(row.profile, camera.inks[2]);
            seen.bottomRight = dw::test::shownFromInk(row.profile, camera.inks[3]);
        }
        if (QByteArray(row.format) == "jpeg") {
            ASSERT_TRUE(dw::test::writeCameraJpeg(source, camera));
        } else {
            QImage stored = QImage::fromData(dw::test::cameraJpegBytes(camera)).convertToFormat(QImage::Format_RGB32);
            stored.setColorSpace(QColorSpace::fromIccProfile(row.profile));
            ASSERT_TRUE(stored.save(source, "png"));
        }
        QString copy;
        switch (row.copy) {
        case Copy::Upload:
            copy = m_transformer.pathToEPSImageFromImageAtPath(source, QStringLiteral("Lamp"));
            break;
        case Copy::Preview:
            copy = m_transformer.previewCopyAndThumbnail(source, QSizeF(500, 500), QStringLiteral("Lamp"), QString())
                       .copyPath;
            break;
        case Copy::Unscaled:
            copy = m_transformer.pathToImageWithSize(QSizeF(0, 0), QStringLiteral("Lamp"), source);
            break;
        }
        ASSERT_FALSE(copy.isEmpty());
        const QByteArray bytes = contents(copy);
        EXPECT_EQ(dw::test::profileOfJpeg(bytes), row.keepsProfile ? row.profile : QByteArray());
        const dw::test::ShownPicture shown = dw::test::shownPicture(bytes);
        QImageReader stored(copy);
        stored.setAutoTransform(false);
        EXPECT_EQ(stored.size(), shown.size) << "stored upright";
        const std::pair<QPointF, QColor> expected[] = {{{0.25, 0.25}, seen.topLeft},
                                                       {{0.75, 0.25}, seen.topRight},
                                                       {{0.25, 0.75}, seen.bottomLeft},
                                                       {{0.75, 0.75}, seen.bottomRight}};
        for (const auto& [at, colour] : expected) {
            const QColor received = shown.shownAt(at);
            // Within what 8-bit samples in a wide space and JPEG's rounding leave.
            EXPECT_LE(dw::test::colourDistance(received, colour), 6)
                << received.name().toStdString() << " for " << colour.name().toStdString();
        }
    }
}

// A phone's largest pictures (48 and 200 megapixels, held upright: stored turned) are copied for
// eBay and for a picture server that takes them unscaled, and reduced as they are imported when
// the seller asks for it, each upright; none is decoded whole, which the image reader refuses.
TEST_F(ImageTransformerTest, APhonesLargestPicturesAreCopiedAndImportedUpright)
{
    const QStringList asSeen = dw::test::quadrantColours(dw::test::quadrantPicture({64, 48}));
    for (const QSize shown : {QSize(6048, 8064), QSize(12240, 16320)}) {
        SCOPED_TRACE(testing::Message() << shown.width() << " x " << shown.height());
        dw::test::CameraJpeg phone;
        phone.shown = shown;
        phone.orientation = 6;
        const QString source = m_xdg.path(QStringLiteral("phone.jpg"));
        ASSERT_TRUE(dw::test::writeCameraJpeg(source, phone));

        const auto upload = dw::test::shownPictureFile(m_transformer.pathToEPSImageFromImageAtPath(source, {}));
        EXPECT_EQ(upload.size, QSize(562, 750)) << "fitted into a square, as every picture higher than wide";
        EXPECT_EQ(upload.quadrantNames(), asSeen);
        const QString unscaled = m_transformer.pathToImageWithSize(QSizeF(0, 0), QStringLiteral("Lamp"), source);
        ASSERT_FALSE(unscaled.isEmpty());
        QImageReader stored(unscaled);
        stored.setAutoTransform(false);
        EXPECT_EQ(stored.size(), shown) << "stored upright";
        EXPECT_EQ(dw::test::shownPictureFile(unscaled).quadrantNames(), asSeen);
        QFile::remove(unscaled);

        dw::UserDefaults::standard().setBool(true, QStringLiteral("reduceImageSizeOnImport"));
        QMEbayImage imported(source, QString());
        EXPECT_TRUE(m_transformer.backupImportedImage(imported));
        dw::UserDefaults::standard().setBool(false, QStringLiteral("reduceImageSizeOnImport"));
        ASSERT_FALSE(imported.imageFilePath().isEmpty()) << "the picture is kept";
        const auto reduced = dw::test::shownPictureFile(imported.imageFilePath());
        EXPECT_EQ(reduced.size, QSize(768, 1024));
        EXPECT_EQ(reduced.quadrantNames(), asSeen);
    }
}

// A picture of another kind than JPEG beyond what Qt's image reader decodes whole (an RGB PNG of
// 40 megapixels: 160 MB of pixels beside its 128) goes to eBay's picture service reduced, decoded
// straight at that size, as the window shows it; sent whole (to a picture server that takes
// pictures unscaled) it is refused as too large, and it is too large to be turned.
TEST_F(ImageTransformerTest, APictureBeyondTheReadersLimitIsSentReducedButNeverWhole)
{
    const QString png = m_xdg.path(QStringLiteral("scan.png"));
    ASSERT_TRUE(dw::test::writeQuadrantPng(png, {7300, 5480}));
    const auto sent = dw::test::shownPictureFile(m_transformer.pathToEPSImageFromImageAtPath(png, {}));
    EXPECT_EQ(sent.size, QSize(1000, 750));
    EXPECT_EQ(sent.quadrantNames(), dw::test::quadrantColours(dw::test::quadrantPicture({64, 48})));

    EXPECT_TRUE(m_transformer.pathToImageWithSize(QSizeF(0, 0), QStringLiteral("Lamp"), png).isEmpty());
    EXPECT_EQ(QMGenericAddImageOperation::unpreparablePictureMessage(QStringLiteral("scan"), png),
              QStringLiteral("The picture “scan” is too large to be sent: at 7300 × 5480 pixels it is larger than a "
                             "picture of its kind the program reads (at most 33 megapixels)."));
    const dw::TurnedPictureFile turned = dw::writeTurnedPictureFile(png, 1, m_xdg.path(QStringLiteral("turned.jpg")));
    EXPECT_EQ(turned.problem, dw::TurnedPictureFile::Problem::TooLarge);
}

TEST_F(ImageTransformerTest, APictureCutShortIsLeftToTheDecoderForItsThumbnail)
{
    // The decoder draws what is there, as for any file.
    const QString source = writeTurnedPicture(m_xdg.path(QStringLiteral("cut.jpg")), {2400, 1600}, 1);
    const QByteArray whole = contents(source);
    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(whole.left(whole.size() * 3 / 5)), whole.size() * 3 / 5);
    file.close();
    const QImage thumbnail(m_transformer.generateAndBackupThumbnailFromFullSizeImageAtPath(source));
    EXPECT_EQ(thumbnail.size(), QSize(148, 98));
}

TEST_F(ImageTransformerTest, CopiesAreNamedAfterTheTitleInsideThePrivateTemporaryFolder)
{
    dw::UserDefaults::standard().setInteger(99999, QStringLiteral("ImageCounter"));
    struct Row
    {
        const char* title;
        const char* prefix;
        const char* counter;
    };
    const std::vector<Row> rows{
        {"Blue Bike 2", "bluebike-", "0"}, // the counter wraps after 99999
        {"Abcdefghi", "abcdefghi-", "1"},  // nine letters whole
        {"Abcdefghij", "abcdefghi-", "2"}, // ten cut to nine
        {"12 € 34", "-", "3"},             // no ASCII letters at all
    };
    const QString folder = QDir(dw::paths::temporaryFolder()).filePath(QStringLiteral("QuillmartTemporaryImages/"));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.title);
        const QString path = m_transformer.imageFilePathForAuctionTitle(QString::fromUtf8(row.title));
        ASSERT_TRUE(path.startsWith(folder)) << path.toStdString();
        const QString name = path.mid(folder.size());
        EXPECT_TRUE(name.startsWith(QLatin1String(row.prefix))) << name.toStdString();
        EXPECT_TRUE(name.endsWith(u'-' + QLatin1String(row.counter) + QStringLiteral(".jpg"))) << name.toStdString();
    }
    struct stat status
    {};
    ASSERT_EQ(::stat(QFile::encodeName(dw::paths::temporaryFolder()).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
}

TEST_F(ImageTransformerTest, OnlyAFileBeginningWithTheJPEGMarkerAndLongEnoughIsAJPEG)
{
    const auto file = [&](const char* name, const QByteArray& bytes) {
        QFile out(m_xdg.path(QLatin1String(name)));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return out.fileName();
    };
    EXPECT_TRUE(QMEbayImageTransformer::imageAtPathIsJPEGFile(file("four", QByteArray("\xFF\xD8\xFF\xE0", 4))));
    EXPECT_FALSE(QMEbayImageTransformer::imageAtPathIsJPEGFile(file("three", QByteArray("\xFF\xD8\xFF", 3))));
    EXPECT_FALSE(QMEbayImageTransformer::imageAtPathIsJPEGFile(file("png", QByteArray("\x89PNG\r\n", 6))));
}

TEST_F(ImageTransformerTest, ImportsAreReducedOnlyWhenAskedAndBeyondTheLimits)
{
    dw::UserDefaults::standard().setBool(true, QStringLiteral("reduceImageSizeOnImport"));
    struct Row
    {
        QSize size;
        bool reduced;
    };
    for (const Row& row : {Row{{1200, 800}, true}, Row{{1000, 800}, true}, Row{{1000, 700}, false},
                           Row{{700, 1000}, false}, Row{{700, 1100}, true}}) {
        SCOPED_TRACE(testing::Message() << row.size.width() << "x" << row.size.height());
        EXPECT_EQ(QMEbayImageTransformer::needToScaleDownImage(QImage(row.size, QImage::Format_RGB32)), row.reduced);
    }
    dw::UserDefaults::standard().setBool(false, QStringLiteral("reduceImageSizeOnImport"));
    EXPECT_FALSE(QMEbayImageTransformer::needToScaleDownImage(QImage(3000, 2000, QImage::Format_RGB32)));
}

namespace {

// Bytes this process has read from files so far (the kernel's count of read and pread).
qint64 bytesReadSoFar()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : io.readAll().split('\n')) {
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    }
    return -1;
}

} // namespace

// A preview copy is kept in the cache folder under its picture's digest and size, so that the next
// run (whose temporary folder was cleared) shows it without decoding; a copy cut short there is
// known by the digest beside it and made anew, and a picture changed in place gets a copy of its
// own.
TEST_F(ImageTransformerTest, PreviewCopiesAreKeptInTheCacheAndNeverShownDamagedOrStale)
{
    const QString picture = writePicture(m_xdg.path(QStringLiteral("lamp.jpg")), 1600, 1200);
    const QSizeF size(500, 375);
    const auto made = m_transformer.previewCopyAndThumbnail(picture, size, QStringLiteral("Lamp"), QString());
    ASSERT_FALSE(made.copyPath.isEmpty());
    EXPECT_TRUE(made.copyPath.startsWith(dw::paths::cachesFolder() + QStringLiteral("previews/")))
        << made.copyPath.toStdString();
    const QString digest =
        QString::fromLatin1(QCryptographicHash::hash(contents(picture), QCryptographicHash::Sha1).toHex());
    EXPECT_TRUE(QFileInfo(made.copyPath).fileName().startsWith(digest));
    const QByteArray copyBytes = contents(made.copyPath);
    EXPECT_EQ(QImage::fromData(copyBytes).size(), QSize(500, 375));

    m_transformer.removeAllTemporaryImages();
    const QString sameBytes = m_xdg.path(QStringLiteral("elsewhere.jpg"));
    ASSERT_TRUE(QFile::copy(picture, sameBytes));
    const int decodesBefore = QMEbayImageTransformerTesting::picturesDecodedOnMainThread();
    const auto again = m_transformer.previewCopyAndThumbnail(sameBytes, size, QStringLiteral("Lamp"), QString());
    EXPECT_EQ(again.copyPath, made.copyPath) << "the same bytes under another name";
    EXPECT_EQ(contents(again.copyPath), copyBytes);
    EXPECT_FALSE(again.thumbnail.isNull());
    EXPECT_EQ(again.thumbnail.width(), 148);
    EXPECT_EQ(QMEbayImageTransformerTesting::picturesDecodedOnMainThread(), decodesBefore + 1)
        << "only the small copy is decoded, for the thumbnail";

    ASSERT_TRUE(QFile::resize(made.copyPath, copyBytes.size() / 2));
    const auto remade = m_transformer.previewCopyAndThumbnail(picture, size, QStringLiteral("Lamp"), QString());
    EXPECT_EQ(contents(remade.copyPath), copyBytes) << "a copy cut short is made anew";

    writePicture(picture, 800, 1200);
    const auto changed = m_transformer.previewCopyAndThumbnail(picture, size, QStringLiteral("Lamp"), QString());
    EXPECT_NE(changed.copyPath, made.copyPath);
    EXPECT_EQ(QImage(changed.copyPath).size(), QSize(333, 500)) << "the picture as it is now";
}

// A picture taken out of a document is hashed once; opening the unchanged document again takes
// the copy it gave without reading the picture, while a copy changed since is written anew from
// the document, and a damaged table of digests is read past.
TEST_F(ImageTransformerTest, APictureOfAnUnchangedDocumentIsNotReadAgain)
{
    QImage image(1200, 900, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb((x * 7 + y) % 256, (x * y) % 256, (y * 3) % 256));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(image.save(&buffer, "PNG"));
    const QByteArray picture = buffer.data();
    ASSERT_GT(picture.size(), 100000);
    const QString document = m_xdg.path(QStringLiteral("lamp.qvlisting"));
    {
        QFile file(document);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("header") + picture + QByteArray("trailer"));
    }
    const auto block = [&] {
        const auto source = dw::ArchiveSource::openFile(document, qint64(1) << 30);
        EXPECT_TRUE(source);
        return dw::ArchiveBytes(*source, 6, picture.size());
    };
    QString error;
    const QString first = m_transformer.storeImportedPictureFile(block(), &error);
    ASSERT_FALSE(first.isNull()) << error.toStdString();
    EXPECT_EQ(contents(first), picture);

    const qint64 before = bytesReadSoFar();
    EXPECT_EQ(m_transformer.storeImportedPictureFile(block(), &error), first);
    EXPECT_LT(bytesReadSoFar() - before, picture.size() / 10) << "the picture was read again";

    {
        QFile copy(first);
        ASSERT_TRUE(copy.open(QIODevice::Append));
        copy.write("changed");
    }
    const QString beside = m_transformer.storeImportedPictureFile(block(), &error);
    EXPECT_NE(beside, first) << "a copy changed since is not taken, nor replaced";
    EXPECT_EQ(contents(beside), picture);

    ASSERT_TRUE(QFile::remove(first));
    QFile table(dw::paths::cachesFolder() + QStringLiteral("picture-digests"));
    ASSERT_TRUE(table.open(QIODevice::ReadOnly));
    QByteArray lines = table.readAll();
    table.close();
    lines.replace(lines.indexOf('\t') + 1, 3, "fff");
    QMPictureDigests::shared().clear();
    ASSERT_TRUE(table.open(QIODevice::WriteOnly));
    table.write(lines + "garbage\tline\n");
    table.close();
    const QString rewritten = m_transformer.storeImportedPictureFile(block(), &error);
    EXPECT_EQ(rewritten, first);
    EXPECT_EQ(contents(rewritten), picture);
}

// Pictures of the same bytes share one copy, however it was handed out (from memory, from a
// document's file, from a place of it known already): a tool that is done with one listing's
// pictures leaves the copy, and its thumbnail, to the others still to be sent, and the last one
// done takes it. A picture stored after that gets it anew.
TEST_F(ImageTransformerTest, ACopySharedByPicturesOfTheSameBytesGoesWithTheLastOfThem)
{
    const QByteArray picture = contents(writePicture(m_xdg.path(QStringLiteral("lamp.jpg")), 40, 30));
    ASSERT_FALSE(picture.isEmpty());
    const QString document = m_xdg.path(QStringLiteral("lamp.qvlisting"));
    {
        QFile file(document);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("header") + picture + QByteArray("trailer"));
    }
    const auto block = [&] {
        const auto source = dw::ArchiveSource::openFile(document, qint64(1) << 30);
        EXPECT_TRUE(source);
        return dw::ArchiveBytes(*source, 6, picture.size());
    };
    QString error;
    const QStringList handedOut{m_transformer.storeImportedPictureData(picture, &error),
                                m_transformer.storeImportedPictureFile(block(), &error),
                                m_transformer.storeImportedPictureFile(block(), &error),
                                m_transformer.storeImportedPictureData(picture, &error)};
    const QString& copy = handedOut.first();
    ASSERT_FALSE(copy.isNull()) << error.toStdString();
    for (const QString& path : handedOut)
        EXPECT_EQ(path, copy);
    const QString thumbnail = m_transformer.generateAndBackupThumbnailFromFullSizeImageAtPath(copy);
    ASSERT_TRUE(QFileInfo::exists(thumbnail));
    const QString sent = m_transformer.pathToEPSImageFromImageAtPath(copy, QStringLiteral("Lamp"));
    ASSERT_FALSE(sent.isNull());

    // The first listing done, as a tool releases its files: the picture's copy and thumbnail, and
    // the upload copy that nothing shares.
    m_transformer.releasePictureFiles({copy, thumbnail, sent});
    EXPECT_FALSE(QFileInfo::exists(sent)) << "a file that nothing shares goes at once";
    for (qsizetype holder = 1; holder < handedOut.size(); ++holder) {
        SCOPED_TRACE("picture " + std::to_string(holder));
        EXPECT_EQ(contents(copy), picture) << "taken from a picture still to be sent";
        EXPECT_TRUE(QFileInfo::exists(thumbnail));
        m_transformer.releasePictureFiles({copy, thumbnail});
    }
    EXPECT_FALSE(QFileInfo::exists(copy)) << "the last picture done takes the copy";
    EXPECT_FALSE(QFileInfo::exists(thumbnail));

    EXPECT_EQ(m_transformer.storeImportedPictureFile(block(), &error), copy) << error.toStdString();
    EXPECT_EQ(contents(copy), picture) << "a known place of a document gets the copy anew";
    m_transformer.releasePictureFiles({copy});
    EXPECT_EQ(m_transformer.storeImportedPictureData(picture, &error), copy) << error.toStdString();
    EXPECT_EQ(contents(copy), picture);
    m_transformer.releasePictureFiles({copy});
}

// Documents opened and done with at once on many threads, all of one picture: whichever releases
// the copy, each picture finds it whole from its store to its release.
TEST_F(ImageTransformerTest, PicturesOfTheSameBytesStoredAndReleasedAtOnceNeverLoseTheirCopy)
{
    const QByteArray picture = contents(writePicture(m_xdg.path(QStringLiteral("lamp.jpg")), 40, 30));
    ASSERT_FALSE(picture.isEmpty());
    constexpr int kThreads = 8;
    constexpr int kDocuments = 200;
    std::atomic<int> lost{0};
    std::vector<std::thread> threads;
    threads.reserve(kThreads);
    for (int thread = 0; thread < kThreads; ++thread) {
        threads.emplace_back([&] {
            for (int document = 0; document < kDocuments; ++document) {
                const QString copy = m_transformer.storeImportedPictureData(picture);
                if (copy.isNull() || contents(copy) != picture)
                    ++lost;
                m_transformer.releasePictureFiles({copy});
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(lost.load(), 0);
}

// Stored pictures are named by the SHA-1 of their bytes and the digests are kept between runs:
// whatever computes them must give the same hexadecimal digest for bytes of any length, from
// memory, from a file or from a block of a document read in parts.
TEST(PictureDigests, AreTheSHA1OfTheBytesInMemoryAndInFiles)
{
    dw::test::TemporaryXdg xdg;
    for (const qsizetype size : {qsizetype(0), qsizetype(1), qsizetype(64), qsizetype(1) << 20,
                                 (qsizetype(1) << 20) + 1, qsizetype(3700000)}) {
        QByteArray bytes(size, Qt::Uninitialized);
        for (qsizetype i = 0; i < size; ++i)
            bytes[i] = char((i * 2654435761U) >> 24);
        const QString expected = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex());
        EXPECT_EQ(QMPictureDigests::digestOfBytes(bytes), expected) << size << " bytes";
        EXPECT_EQ(QMPictureDigests::digestOfBlock(dw::ArchiveBytes(bytes)), expected) << size << " bytes";
        const QString path = xdg.path(QStringLiteral("bytes-%1").arg(size));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), size);
        file.close();
        EXPECT_EQ(QMPictureDigests::shared().digestOfFile(path), expected) << size << " bytes in a file";

        const QString document = xdg.path(QStringLiteral("document-%1").arg(size));
        QFile holder(document);
        ASSERT_TRUE(holder.open(QIODevice::WriteOnly));
        holder.write(QByteArray("header") + bytes + QByteArray("trailer"));
        holder.close();
        const auto source = dw::ArchiveSource::openFile(document, qint64(1) << 30);
        ASSERT_TRUE(source);
        QString error;
        EXPECT_EQ(QMPictureDigests::digestOfBlock(dw::ArchiveBytes(*source, 6, size), &error), expected)
            << size << " bytes in a document: " << error.toStdString();
    }
    QMPictureDigests::shared().clear();
}
