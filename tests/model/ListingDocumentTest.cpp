#include "LegacyArchive.h"

#include "DWKit/NSFileManager+DWExtensionsForTesting.h"
#include "model/QMBJEBayItem.h"
#include "model/QMEbayImage.h"
#include "model/QMEbayItem.h"
#include "model/QMEbayItemContainer.h"
#include "model/QMEbayItemContainerForTesting.h"
#include "model/QMItemShippingOptions.h"
#include "model/QMListingUUIDStore.h"

#include "DWKit/NSFileManager+DWExtensions.h"

#include "platform/archive/KeyedArchiver.h"
#include "platform/archive/PropertyList.h"
#include "platform/text/RtfCodec.h"
#include "tests/support/CameraPicture.h"
#include "tests/support/RewrittenDocument.h"
#include "tests/support/TemporaryXdg.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QUuid>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>

namespace {

QByteArray sha256OfFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
}

class ListingDocument : public ::testing::Test
{
protected:
    void SetUp() override { dw::resetTemporaryDirectory(); }
    void TearDown() override { dw::resetTemporaryDirectory(); }

    QString picture(const char* name, const char* format, QColor color)
    {
        QString path = m_xdg.path(QString::fromLatin1(name));
        QImage image(24, 16, QImage::Format_RGB32);
        image.fill(color);
        EXPECT_TRUE(image.save(path, format));
        return path;
    }

    dw::test::TemporaryXdg m_xdg;
};

} // namespace

TEST_F(ListingDocument, PicturesSurviveSavingAndOpeningByteForByte)
{
    const QString first = picture("lamp.png", "PNG", Qt::red);
    const QString second = picture("shade.jpg", "JPEG", Qt::blue);
    auto item = std::make_shared<QMEbayItem>();
    item->setUniqueID(QStringLiteral("A1B2C3D4-0000-4000-8000-000000000001"));
    item->setTitle(QStringLiteral("Oak lamp"));
    item->setItemDescriptionString(dw::StyledText(QStringLiteral("Solid oak, 1950s.")));
    const auto web = QMEbayImage::imageWithURL(QStringLiteral("https://i.example/lamp-on.jpg"));
    item->setImages(
        {std::make_shared<QMEbayImage>(first, QString()), web, std::make_shared<QMEbayImage>(second, QString())});

    const QByteArray file = QMEbayItemContainer::documentDataWithItem(item);
    QString error;
    const auto containers = QMEbayItemContainer::containersFromDocumentData(file, &error);
    ASSERT_TRUE(containers) << error.toStdString();
    ASSERT_EQ(containers->size(), 1);
    const auto& container = containers->first();
    EXPECT_EQ(container->encodingFormat(), QStringLiteral("2"));
    ASSERT_EQ(container->importedImageFileDatas().size(), 2) << "the address-only picture takes no entry";
    ASSERT_TRUE(container->importAndSaveImages(&error)) << error.toStdString();

    const auto& opened = *container->item();
    EXPECT_EQ(opened.title(), QStringLiteral("Oak lamp"));
    EXPECT_EQ(opened.itemDescriptionAsString(), QStringLiteral("Solid oak, 1950s."));
    ASSERT_EQ(opened.images().size(), 3);
    const QString firstCopy = opened.images().at(0)->imageFilePath();
    const QString secondCopy = opened.images().at(2)->imageFilePath();
    EXPECT_NE(firstCopy, first);
    EXPECT_EQ(sha256OfFile(firstCopy), sha256OfFile(first));
    EXPECT_EQ(sha256OfFile(secondCopy), sha256OfFile(second));
    EXPECT_FALSE(opened.images().at(0)->image().isNull());
    const auto& address = *opened.images().at(1);
    EXPECT_TRUE(address.isURLBased());
    EXPECT_EQ(address.imageURL(), QStringLiteral("https://i.example/lamp-on.jpg"));
    EXPECT_TRUE(address.imageFilePath().isEmpty());
}

// Past the pictures a save keeps open, the rest are opened again one at a time as they are copied
// (so that a save's memory does not grow with the listing): every one still arrives whole and in
// its place, and the file is the one the document in memory is.
TEST_F(ListingDocument, ManyPicturesAreSavedWholeAndInOrder)
{
    auto item = std::make_shared<QMEbayItem>();
    QList<std::shared_ptr<QMEbayImage>> pictures;
    QStringList files;
    for (int i = 0; i < 70; ++i) {
        files << picture(qPrintable(QStringLiteral("p%1.png").arg(i)), "PNG", QColor(i * 3, 255 - i * 3, i));
        pictures << std::make_shared<QMEbayImage>(files.last(), QString());
    }
    item->setImages(pictures);
    const QString document = m_xdg.path(QStringLiteral("many.qvlisting"));
    QString error;
    ASSERT_TRUE(QMEbayItemContainer::writeDocumentWithItem(item, document, QStringLiteral("2"), &error))
        << error.toStdString();
    QFile written(document);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QMEbayItemContainer::documentDataWithItem(item));

    const auto containers =
        QMEbayItemContainer::containersFromDocumentFile(document, QMEbayItemContainer::kMaximumDocumentBytes, &error);
    ASSERT_TRUE(containers) << error.toStdString();
    const QList<QByteArray> datas = containers->first()->importedImageFileDatas();
    ASSERT_EQ(datas.size(), files.size());
    for (qsizetype i = 0; i < files.size(); ++i) {
        QFile file(files.at(i));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(datas.at(i), file.readAll()) << "picture " << i;
    }
}

TEST_F(ListingDocument, PictureFilesAreEmbeddedWhole)
{
    const QString real = picture("real.png", "PNG", Qt::green);
    // A picture as large as a photograph's bytes go: past the size a save copies file to file.
    const QString large = m_xdg.path(QStringLiteral("large.png"));
    QImage noise(200, 200, QImage::Format_RGB32);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, (x * y) % 256, (x ^ y) % 256));
    ASSERT_TRUE(noise.save(large, "PNG"));
    ASSERT_GT(QFileInfo(large).size(), 16 * 1024);
    // What a picture that a document lacked already became when it was opened: nothing to lose.
    const QString empty = m_xdg.path(QStringLiteral("empty.jpg"));
    ASSERT_TRUE(QFile(empty).open(QIODevice::WriteOnly));

    auto item = std::make_shared<QMEbayItem>();
    item->setImages({std::make_shared<QMEbayImage>(real, QString()), std::make_shared<QMEbayImage>(large, QString()),
                     std::make_shared<QMEbayImage>(empty, QString())});
    QString error;
    const QByteArray document = QMEbayItemContainer::documentDataWithItem(item, QStringLiteral("2"), &error);
    ASSERT_FALSE(document.isEmpty()) << error.toStdString();
    const auto containers = QMEbayItemContainer::containersFromDocumentData(document);
    ASSERT_TRUE(containers);
    const QList<QByteArray>& datas = containers->first()->importedImageFileDatas();
    ASSERT_EQ(datas.size(), 3);
    EXPECT_EQ(sha256OfFile(real), QCryptographicHash::hash(datas.at(0), QCryptographicHash::Sha256).toHex());
    EXPECT_EQ(sha256OfFile(large), QCryptographicHash::hash(datas.at(1), QCryptographicHash::Sha256).toHex());
    EXPECT_TRUE(datas.at(2).isEmpty());

    // A save copies the pictures from their files: the same document, byte for byte.
    const QString saved = m_xdg.path(QStringLiteral("saved.qvlisting"));
    ASSERT_TRUE(QMEbayItemContainer::writeDocumentWithItem(item, saved, QStringLiteral("2"), &error))
        << error.toStdString();
    QFile savedFile(saved);
    ASSERT_TRUE(savedFile.open(QIODevice::ReadOnly));
    EXPECT_TRUE(savedFile.readAll() == document);
}

// A save stores every picture whole or fails, the picture named and the old document untouched:
// a picture that is gone, no picture at all (a document may point a picture anywhere, and nothing
// that is no picture enters the next save), a pipe that would hold the save for good, or one that
// another program truncates or rewrites while the save reads it.
TEST_F(ListingDocument, APictureThatCannotBeStoredWholeFailsTheSave)
{
    QString secret = m_xdg.path(QStringLiteral("id_rsa"));
    QFile key(secret);
    ASSERT_TRUE(key.open(QIODevice::WriteOnly));
    key.write("-----BEGIN OPENSSH PRIVATE KEY-----\n" + QByteArray(40000, 'k')); // large enough to be copied
    key.close();
    QString pipe = m_xdg.path(QStringLiteral("pipe.jpg"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString first = picture("first.png", "PNG", Qt::red);
    const auto rewrite = [](const QString& path, const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    };
    const auto photograph = [&](const char* name) {
        // Large enough to be copied file to file rather than read when it is encoded.
        QString path = m_xdg.path(QString::fromLatin1(name));
        QImage noise(300, 300, QImage::Format_RGB32);
        for (int y = 0; y < noise.height(); ++y)
            for (int x = 0; x < noise.width(); ++x)
                noise.setPixel(x, y, qRgb((x * 13 + y * 7) % 256, (x * y) % 256, (x + y) % 256));
        EXPECT_TRUE(noise.save(path, "PNG"));
        return path;
    };
    const struct
    {
        const char* name;
        std::function<QString()> picture; // the file the listing's second picture is
        std::function<void(const QString&)> whileSaving;
        const char* says;
    } rows[] = {
        {"gone before the save", [&] { return m_xdg.path(QStringLiteral("gone.jpg")); }, nullptr, "No such file"},
        {"no picture", [&] { return secret; }, nullptr, "It is not a picture."},
        {"a pipe", [&] { return pipe; }, nullptr, "not an ordinary file"},
        {"truncated while the save reads it", [&] { return photograph("truncated.png"); },
         [&](const QString& path) { rewrite(path, QByteArray()); }, "changed by another program"},
        {"rewritten while the save reads it", [&] { return photograph("rewritten.png"); },
         [&](const QString& path) { rewrite(path, QByteArray("\x89PNG\r\n\x1A\n", 8) + QByteArray(500, 'x')); },
         "changed by another program"},
    };
    const QString document = m_xdg.path(QStringLiteral("lamp.qvlisting"));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        rewrite(document, "the document as it was");
        const QString path = row.picture();
        auto item = std::make_shared<QMEbayItem>();
        auto second = std::make_shared<QMEbayImage>(path, QString());
        second->setName(QStringLiteral("Lamp from above"));
        item->setImages({std::make_shared<QMEbayImage>(first, QString()), second});
        QMEbayItemContainerForTesting::setPicturesOpenedHook(row.whileSaving ? [&] { row.whileSaving(path); }
                                                                             : std::function<void()>());
        QString error;
        EXPECT_FALSE(QMEbayItemContainer::writeDocumentWithItem(item, document, QStringLiteral("2"), &error));
        QMEbayItemContainerForTesting::setPicturesOpenedHook(nullptr);
        EXPECT_TRUE(error.contains(QStringLiteral("The picture “Lamp from above” could not be stored")))
            << error.toStdString();
        EXPECT_TRUE(error.contains(QLatin1String(row.says))) << error.toStdString();
        EXPECT_EQ(sha256OfFile(document),
                  QCryptographicHash::hash("the document as it was", QCryptographicHash::Sha256).toHex());
        EXPECT_EQ(QDir(m_xdg.root()).entryList(QDir::Hidden | QDir::Files).filter(QStringLiteral(".saving")).size(), 0)
            << "no temporary file is left";
        if (!row.whileSaving) {
            // A document made in memory is refused the same way.
            error.clear();
            EXPECT_TRUE(QMEbayItemContainer::documentDataWithItem(item, QStringLiteral("2"), &error).isEmpty());
            EXPECT_TRUE(error.contains(QLatin1String(row.says))) << error.toStdString();
        }
    }
}

// A document its readers would refuse (past kMaximumDocumentBytes) is never written: the save
// fails before writing, naming the limit, whether one picture or the pictures together pass it.
// The pictures are files with holes, so that the test writes no gigabytes.
TEST_F(ListingDocument, ADocumentPastTheReadersLimitIsNotWritten)
{
    // Each begins differently: equal pictures would be stored once.
    const auto sparsePicture = [&](const QString& name, qint64 size) {
        QString path = m_xdg.path(name);
        QFile file(path);
        const QByteArray header = QByteArray("\xFF\xD8\xFF\xE0", 4) + name.toUtf8();
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(header) == header.size() &&
                    file.resize(size));
        return path;
    };
    constexpr qint64 kLimit = QMEbayItemContainer::kMaximumDocumentBytes;
    const struct
    {
        const char* name;
        QList<qint64> sizes;
    } rows[] = {
        {"one picture as large as the limit", {kLimit}},
        {"two pictures past it together", {kLimit / 2 + (qint64(20) << 20), kLimit / 2 + (qint64(20) << 20)}},
    };
    const QString document = m_xdg.path(QStringLiteral("big.qvlisting"));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        {
            QFile old(document);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
            old.write("the document as it was");
        }
        auto item = std::make_shared<QMEbayItem>();
        QList<std::shared_ptr<QMEbayImage>> pictures;
        for (qsizetype i = 0; i < row.sizes.size(); ++i)
            pictures << std::make_shared<QMEbayImage>(
                sparsePicture(QStringLiteral("big%1.jpg").arg(i), row.sizes.at(i)), QString());
        item->setImages(pictures);
        QString error;
        EXPECT_FALSE(QMEbayItemContainer::writeDocumentWithItem(item, document, QStringLiteral("2"), &error));
        EXPECT_TRUE(error.contains(QLatin1String("more than the 1024 MB that can be opened again")))
            << error.toStdString();
        EXPECT_EQ(sha256OfFile(document),
                  QCryptographicHash::hash("the document as it was", QCryptographicHash::Sha256).toHex());
        EXPECT_EQ(QDir(m_xdg.root()).entryList(QDir::Hidden | QDir::Files).filter(QStringLiteral(".saving")).size(), 0);
    }
}

TEST_F(ListingDocument, PicturesThatQtCannotDecodeAreEmbeddedAsTheyAre)
{
    // Headers of real formats over bodies that decode as nothing, as a camera's raw file does here.
    const QByteArray bodies = QByteArray(300, '\x5A');
    const struct
    {
        const char* name;
        QByteArray bytes;
    } files[] = {
        {"canon.cr2", QByteArray("II*\0\x10\0\0\0CR\x02\0", 12) + bodies},
        {"canon.cr3", QByteArray("\0\0\0\x18"
                                 "ftypcrx ",
                                 12) +
                          bodies},
        {"phone.heic", QByteArray("\0\0\0\x18"
                                  "ftypheic",
                                  12) +
                           bodies},
        {"fuji.raf", QByteArray("FUJIFILMCCD-RAW 0201") + bodies},
        {"broken.jpg", QByteArray("\xFF\xD8\xFF\xE0") + bodies},
    };
    QList<std::shared_ptr<QMEbayImage>> pictures;
    for (const auto& row : files) {
        const QString path = m_xdg.path(QString::fromLatin1(row.name));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(row.bytes);
        file.close();
        pictures << std::make_shared<QMEbayImage>(path, QString());
    }
    auto item = std::make_shared<QMEbayItem>();
    item->setImages(pictures);
    const auto containers =
        QMEbayItemContainer::containersFromDocumentData(QMEbayItemContainer::documentDataWithItem(item));
    ASSERT_TRUE(containers);
    const QList<QByteArray>& datas = containers->first()->importedImageFileDatas();
    ASSERT_EQ(datas.size(), qsizetype(std::size(files)));
    for (qsizetype i = 0; i < datas.size(); ++i) {
        SCOPED_TRACE(files[i].name);
        EXPECT_EQ(datas.at(i), files[i].bytes);
    }
}

TEST_F(ListingDocument, DocumentsThatCannotBeOpenedAreRefused)
{
    auto item = std::make_shared<QMEbayItem>();
    const QByteArray good = QMEbayItemContainer::documentDataWithItem(item);
    const auto unreadableListing = legacyObject(
        QStringLiteral("QMEbayItem"), {{QStringLiteral("itemDescriptionString"),
                                        ref(dw::archiveValue(legacyObject(QStringLiteral("NSAttributedString"),
                                                                          {{QStringLiteral("NSString"), ref(42)}})))}});
    const auto containerOf = [](const dw::ArchivedObjectPtr& listing) {
        return dw::archiveValue(legacyObject(QStringLiteral("QMEbayItemContainer"),
                                             {{QStringLiteral("item"), ref(dw::archiveValue(listing))},
                                              {QStringLiteral("encodingFormat"), ref(QStringLiteral("2"))}}));
    };
    struct Case
    {
        const char* name;
        QByteArray data;
        const char* error;
    };
    const Case cases[] = {
        {"a truncated file", good.left(good.size() / 2), "The file is damaged or is not a listing document."},
        {"no archive at all", QByteArray("<html>not a document</html>"),
         "The file is damaged or is not a listing document."},
        {"a root that is a dictionary",
         dw::KeyedArchiver::archivedDataWithRootObject(QVariantMap{{QStringLiteral("item"), QStringLiteral("x")}}),
         "The file is not a listing document."},
        {"an empty root array", dw::KeyedArchiver::archivedDataWithRootObject(QVariantList{}),
         "The document holds no listing."},
        {"an array of texts", dw::KeyedArchiver::archivedDataWithRootObject(QVariantList{QStringLiteral("x")}),
         "The document holds no listing."},
        {"a listing that cannot be read",
         dw::KeyedArchiver::archivedDataWithRootObject(QVariantList{containerOf(unreadableListing)}),
         "The listing of the document cannot be read."},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        QString error;
        EXPECT_FALSE(QMEbayItemContainer::containersFromDocumentData(row.data, &error));
        EXPECT_EQ(error, QLatin1String(row.error));
    }
}

TEST_F(ListingDocument, PictureSharedByAnOlderDocumentIsDecodedOnce)
{
    QImage image(5, 4, QImage::Format_RGB32);
    image.fill(QColor(10, 200, 30));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // A representation that is no picture comes first; the next one is used.
    const auto rep = [](const QByteArray& bytes) {
        return dw::archiveValue(std::make_shared<dw::OpaqueArchivedObject>(
            QStringList{QStringLiteral("NSBitmapImageRep"), QStringLiteral("NSImageRep"), QStringLiteral("NSObject")},
            QVariantMap{{QStringLiteral("NSTIFFRepresentation"), ref(bytes)}}));
    };
    const auto nsImage = dw::archiveValue(legacyObject(
        QStringLiteral("NSImage"), {{QStringLiteral("NSReps"), ref(QVariantList{QVariantList{0, rep("no picture")},
                                                                                QVariantList{0, rep(png)}})}}));
    const auto container =
        legacyObject(QStringLiteral("QMEbayItemContainer"),
                     {{QStringLiteral("item"), ref(dw::archiveValue(std::make_shared<QMEbayItem>()))},
                      {QStringLiteral("images"), ref(QVariantList{nsImage, nsImage, nsImage})},
                      {QStringLiteral("encodingFormat"), ref(QStringLiteral("1"))}});
    QString error;
    const auto containers = QMEbayItemContainer::containersFromDocumentData(
        dw::KeyedArchiver::archivedDataWithRootObject(QVariantList{dw::archiveValue(container)}), &error);
    ASSERT_TRUE(containers) << error.toStdString();
    const QList<QImage> images = containers->first()->importedImages();
    ASSERT_EQ(images.size(), 3);
    EXPECT_EQ(images[0].size(), QSize(5, 4));
    EXPECT_EQ(images[0].pixelColor(4, 3), QColor(10, 200, 30));
    EXPECT_EQ(images[1].cacheKey(), images[0].cacheKey()) << "decoded once";
    EXPECT_EQ(images[2].cacheKey(), images[0].cacheKey()) << "decoded once";
}

TEST_F(ListingDocument, OlderDocumentsOpen)
{
    // Format "1": the pictures themselves, listing of an earlier class name, a site no table knows.
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::yellow);
    QByteArray tiff;
    QBuffer buffer(&tiff);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "TIFF");
    const auto rep = std::make_shared<dw::OpaqueArchivedObject>(
        QStringList{QStringLiteral("NSBitmapImageRep"), QStringLiteral("NSImageRep"), QStringLiteral("NSObject")},
        QVariantMap{{QStringLiteral("NSTIFFRepresentation"), ref(tiff)}});
    const auto nsImage =
        legacyObject(QStringLiteral("NSImage"),
                     {{QStringLiteral("NSReps"), ref(QVariantList{QVariantList{0, dw::archiveValue(rep)}})}});
    const auto picture =
        legacyObject(QStringLiteral("QMEbayImage"),
                     {{QStringLiteral("imageFilePath"), ref(QStringLiteral("/Users/ann/lamp.tiff"))},
                      {QStringLiteral("thumbFilePath"), ref(QStringLiteral("/Users/ann/lamp_t.jpg"))}});
    const auto listing = legacyObject(QStringLiteral("QMBJEBayItem"),
                                      {{QStringLiteral("title"), ref(QStringLiteral("Old lamp"))},
                                       {QStringLiteral("siteID"), 999},
                                       {QStringLiteral("images"), ref(QVariantList{dw::archiveValue(picture)})}});
    const auto container = legacyObject(QStringLiteral("QMEbayItemContainer"),
                                        {{QStringLiteral("item"), ref(dw::archiveValue(listing))},
                                         {QStringLiteral("images"), ref(QVariantList{dw::archiveValue(nsImage)})},
                                         {QStringLiteral("encodingFormat"), ref(QStringLiteral("1"))}});
    QString error;
    const auto containers = QMEbayItemContainer::containersFromDocumentData(
        dw::KeyedArchiver::archivedDataWithRootObject(QVariantList{dw::archiveValue(container)}), &error);
    ASSERT_TRUE(containers) << error.toStdString();
    const auto& opened = containers->first();
    EXPECT_EQ(opened->item()->title(), QStringLiteral("Old lamp"));
    EXPECT_EQ(opened->item()->siteID(), 999);
    ASSERT_EQ(opened->importedImages().size(), 1);
    ASSERT_TRUE(opened->importAndSaveImages(&error)) << error.toStdString();
    const QImage written(opened->item()->images().first()->imageFilePath(), "JPEG");
    EXPECT_EQ(written.size(), QSize(8, 6));
}

TEST_F(ListingDocument, APictureOfAnUnknownClassIsKeptThroughOpenAndSave)
{
    const QString first = picture("first.png", "PNG", Qt::red);
    const QString second = picture("second.png", "PNG", Qt::blue);
    const auto unknown =
        legacyObject(QStringLiteral("QMEbayVideoStill"),
                     {{QStringLiteral("frame"), 42}, {QStringLiteral("source"), ref(QStringLiteral("clip.mov"))}});
    const auto pictureAt = [](const QString& path) {
        return dw::archiveValue(
            legacyObject(QStringLiteral("QMEbayImage"), {{QStringLiteral("imageFilePath"), ref(path)}}));
    };
    const auto bytesOf = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const auto listing =
        legacyObject(QStringLiteral("QMEbayItem"),
                     {{QStringLiteral("images"),
                       ref(QVariantList{pictureAt(first), dw::archiveValue(unknown), pictureAt(second)})}});
    const auto container =
        legacyObject(QStringLiteral("QMEbayItemContainer"),
                     {{QStringLiteral("item"), ref(dw::archiveValue(listing))},
                      {QStringLiteral("imageFileDatas"), ref(QVariantList{bytesOf(first), bytesOf(second)})},
                      {QStringLiteral("encodingFormat"), ref(QStringLiteral("2"))}});

    QByteArray document = dw::KeyedArchiver::archivedDataWithRootObject(QVariantList{dw::archiveValue(container)});
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "opened" : "saved here and opened again");
        QString error;
        const auto containers = QMEbayItemContainer::containersFromDocumentData(document, &error);
        ASSERT_TRUE(containers) << error.toStdString();
        const auto& opened = containers->first();
        ASSERT_TRUE(opened->importAndSaveImages(&error)) << error.toStdString();
        const auto& pictures = opened->item()->images();
        ASSERT_EQ(pictures.size(), 3);
        const auto kept = std::dynamic_pointer_cast<dw::OpaqueArchivedObject>(pictures.at(1)->unknownObject());
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->archiveClassName(), QStringLiteral("QMEbayVideoStill"));
        EXPECT_EQ(kept->value(QStringLiteral("frame")), QVariant(42));
        EXPECT_EQ(kept->value(QStringLiteral("source")), QVariant(QStringLiteral("clip.mov")));
        EXPECT_EQ(bytesOf(pictures.at(0)->imageFilePath()), bytesOf(first));
        EXPECT_EQ(bytesOf(pictures.at(2)->imageFilePath()), bytesOf(second))
            << "the pictures after it keep their files";
        document = QMEbayItemContainer::documentDataWithItem(opened->item());
    }
}

// A shared listing stays one: opened, copied, saved and opened again, and in the saved archive.
TEST_F(ListingDocument, ASharedListingKeepsItsClassThroughOpenAndSave)
{
    const auto listing =
        legacyObject(QStringLiteral("QMBJEBayItem"), {{QStringLiteral("title"), ref(QStringLiteral("Lamp"))}});
    const auto container = legacyObject(QStringLiteral("QMEbayItemContainer"),
                                        {{QStringLiteral("item"), ref(dw::archiveValue(listing))},
                                         {QStringLiteral("imageFileDatas"), ref(QVariantList{})},
                                         {QStringLiteral("encodingFormat"), ref(QStringLiteral("2"))}});
    QByteArray document = dw::KeyedArchiver::archivedDataWithRootObject(QVariantList{dw::archiveValue(container)});
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "opened" : "saved here and opened again");
        QString error;
        const auto containers = QMEbayItemContainer::containersFromDocumentData(document, &error);
        ASSERT_TRUE(containers) << error.toStdString();
        const auto item = containers->first()->item();
        EXPECT_TRUE(QMBJEBayItem::isSharedListing(item.get()));
        EXPECT_EQ(item->title(), QStringLiteral("Lamp"));
        EXPECT_TRUE(QMBJEBayItem::isSharedListing(item->copy().get()));
        document = QMEbayItemContainer::documentDataWithItem(item);
        const auto saved = dw::plist::read(document, &error);
        ASSERT_TRUE(saved) << error.toStdString();
        QStringList classes;
        for (const QVariant& object : saved->toMap().value(QStringLiteral("$objects")).toList())
            classes << object.toMap().value(QStringLiteral("$classname")).toString();
        EXPECT_TRUE(classes.contains(QStringLiteral("QMBJEBayItem"))) << classes.join(u' ').toStdString();
    }
    EXPECT_FALSE(QMBJEBayItem::isSharedListing(std::make_shared<QMEbayItem>().get()));
}

TEST_F(ListingDocument, FormatOneIsWrittenAsItsReaderExpects)
{
    const QString first = picture("lamp.png", "PNG", Qt::red);
    const QString second = picture("shade.jpg", "JPEG", Qt::blue);
    auto item = std::make_shared<QMEbayItem>();
    item->setTitle(QStringLiteral("Oak lamp"));
    const QString gone = m_xdg.path(QStringLiteral("gone.jpg"));
    item->setImages({std::make_shared<QMEbayImage>(first, QString()),
                     QMEbayImage::imageWithURL(QStringLiteral("https://i.example/lamp-on.jpg")),
                     std::make_shared<QMEbayImage>(gone, QString()), std::make_shared<QMEbayImage>(second, QString())});

    QString error;
    const auto containers = QMEbayItemContainer::containersFromDocumentData(
        QMEbayItemContainer::documentDataWithItem(item, QStringLiteral("1")), &error);
    ASSERT_TRUE(containers) << error.toStdString();
    const auto& opened = containers->first();
    EXPECT_EQ(opened->encodingFormat(), QStringLiteral("1"));
    EXPECT_EQ(opened->item()->title(), QStringLiteral("Oak lamp"));
    ASSERT_EQ(opened->importedImages().size(), 3) << "one per local picture, the missing one too";
    EXPECT_EQ(opened->importedImages().at(0).pixelColor(3, 3), QColor(Qt::red)) << "TIFF is lossless";
    EXPECT_TRUE(opened->importedImages().at(1).isNull());
    EXPECT_EQ(opened->importedImages().at(2).size(), QSize(24, 16));

    ASSERT_TRUE(opened->importAndSaveImages(&error)) << error.toStdString();
    const auto& pictures = opened->item()->images();
    ASSERT_EQ(pictures.size(), 4);
    EXPECT_EQ(QImage(pictures.at(0)->imageFilePath(), "JPEG").size(), QSize(24, 16));
    EXPECT_EQ(pictures.at(2)->imageFilePath(), gone) << "what was not stored stays where it pointed";
    EXPECT_NE(pictures.at(3)->imageFilePath(), second);
    EXPECT_EQ(QImage(pictures.at(3)->imageFilePath(), "JPEG").size(), QSize(24, 16));
}

// A camera's picture is the picture the seller sees, whatever orientation the camera wrote: as the
// listing's picture holds it, and as a document of format "1" embeds it (its pixels, which keep no
// tag of their own).
TEST_F(ListingDocument, CameraPicturesAreHeldAndEmbeddedAsTheSellerSeesThem)
{
    const QImage seen = dw::test::quadrantPicture({64, 48});
    for (quint16 orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        const QString path = m_xdg.path(QStringLiteral("camera%1.jpg").arg(orientation));
        ASSERT_TRUE(dw::test::writeCameraPicture(path, seen, orientation));
        auto item = std::make_shared<QMEbayItem>();
        item->setImages({std::make_shared<QMEbayImage>(path, QString())});
        const QImage held = item->images().at(0)->image();
        EXPECT_EQ(held.size(), QSize(64, 48));
        EXPECT_EQ(dw::test::quadrantColours(held), dw::test::quadrantColours(seen));

        QString error;
        const auto containers = QMEbayItemContainer::containersFromDocumentData(
            QMEbayItemContainer::documentDataWithItem(item, QStringLiteral("1")), &error);
        ASSERT_TRUE(containers) << error.toStdString();
        ASSERT_EQ(containers->first()->importedImages().size(), 1);
        const QImage embedded = containers->first()->importedImages().at(0);
        EXPECT_EQ(embedded.size(), QSize(64, 48));
        EXPECT_EQ(dw::test::quadrantColours(embedded), dw::test::quadrantColours(seen));
    }
}

// A document that holds no identity (an older release's or a script's: neither "listingIdentity"
// nor "uniqueID", or empty ones) takes one from what it holds, the same at every read of the same
// file, through its data or from disk, and one of its own for each listing it holds; a document
// that holds one keeps it, and a save keeps the one taken.
TEST_F(ListingDocument, ADocumentWithoutAnIdentityTakesTheSameOneAtEveryRead)
{
    const auto document = [](const QVariantMap& identityKeys, const QStringList& titles) {
        QVariantList containers;
        for (const QString& title : titles) {
            QVariantMap fields = identityKeys;
            fields.insert(QStringLiteral("title"), ref(title));
            const auto listing = legacyObject(QStringLiteral("QMEbayItem"), fields);
            containers << dw::archiveValue(legacyObject(
                QStringLiteral("QMEbayItemContainer"), {{QStringLiteral("item"), ref(dw::archiveValue(listing))},
                                                        {QStringLiteral("encodingFormat"), ref(QStringLiteral("2"))}}));
        }
        return dw::KeyedArchiver::archivedDataWithRootObject(containers);
    };
    const auto identities = [](const QByteArray& data) {
        QStringList all;
        QString error;
        const auto containers = QMEbayItemContainer::containersFromDocumentData(data, &error);
        EXPECT_TRUE(containers) << error.toStdString();
        for (const auto& container : containers.value_or(QList<std::shared_ptr<QMEbayItemContainer>>()))
            all << container->item()->listingIdentity();
        return all;
    };
    const struct
    {
        const char* name;
        QVariantMap keys;
        const char* stored; // the identity the document holds; null: none
    } rows[] = {
        {"neither key", {}, nullptr},
        {"an empty unique ID", {{QStringLiteral("uniqueID"), ref(QStringLiteral(""))}}, nullptr},
        {"an empty identity",
         {{QStringLiteral("listingIdentity"), ref(QStringLiteral(""))},
          {QStringLiteral("uniqueID"), ref(QStringLiteral(""))}},
         nullptr},
        {"the unique ID it was saved with", {{QStringLiteral("uniqueID"), ref(QStringLiteral("OLD-1"))}}, "OLD-1"},
        {"its identity",
         {{QStringLiteral("listingIdentity"), ref(QStringLiteral("KEPT-2"))},
          {QStringLiteral("uniqueID"), ref(QStringLiteral("OLD-1"))}},
         "KEPT-2"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QByteArray data = document(row.keys, {QStringLiteral("Lamp")});
        const QStringList first = identities(data);
        ASSERT_EQ(first.size(), 1);
        EXPECT_FALSE(first.first().isEmpty());
        if (row.stored) {
            EXPECT_EQ(first.first(), QLatin1String(row.stored));
            continue;
        }
        EXPECT_EQ(identities(data), first) << "read again";
        const QString path = m_xdg.path(QStringLiteral("older.qvlisting"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(data), data.size());
        file.close();
        const auto fromFile = QMEbayItemContainer::containersFromDocumentFile(path, 1 << 20);
        ASSERT_TRUE(fromFile);
        EXPECT_EQ(fromFile->first()->item()->listingIdentity(), first.first()) << "read from its file";
        EXPECT_NE(identities(document(row.keys, {QStringLiteral("Vase")})), first) << "another document";
        const QStringList two = identities(document(row.keys, {QStringLiteral("Lamp"), QStringLiteral("Lamp")}));
        ASSERT_EQ(two.size(), 2);
        EXPECT_NE(two.first(), two.last()) << "two listings of one document";

        // Saved, the document holds the identity it took.
        QString error;
        const QString saved = m_xdg.path(QStringLiteral("saved.qvlisting"));
        ASSERT_TRUE(
            QMEbayItemContainer::writeDocumentWithItem(fromFile->first()->item(), saved, QStringLiteral("2"), &error))
            << error.toStdString();
        const auto reopened = QMEbayItemContainer::containersFromDocumentFile(saved, 1 << 20);
        ASSERT_TRUE(reopened);
        EXPECT_TRUE(reopened->first()->item()->listingIdentityWasStored());
        EXPECT_EQ(reopened->first()->item()->listingIdentity(), first.first());
    }
}

// The identity of a document without one is what its listing holds as the seller set it, not how
// its bytes are laid out: the same document rewritten by another program's property-list writer
// (as XML, or binary with its keys and objects in other orders), or holding other values of what a
// listing run or the preferences write into a listing, takes the same one; a listing that differs
// in anything the seller set takes another.
TEST_F(ListingDocument, ADocumentWithoutAnIdentityKeepsItHoweverItsBytesAreLaidOut)
{
    const QString lamp = picture("lamp.jpg", "JPEG", Qt::red);
    const QString shade = picture("shade.jpg", "JPEG", Qt::blue);
    const auto listing = [&] {
        auto item = std::make_shared<QMEbayItem>();
        item->setTitle(QStringLiteral("Oak lamp"));
        item->setItemDescriptionString(dw::StyledText(QStringLiteral("Solid oak, 1950s.")));
        item->setBuyItNow(true);
        item->setBuyItNowPrice(QStringLiteral("49.00"));
        item->setCustomItemSpecifics({{QStringLiteral("Colour"), QStringList{QStringLiteral("Red")}},
                                      {QStringLiteral("Brand"), QStringList{QStringLiteral("Acme")}}});
        auto shipping = std::make_shared<QMItemShippingOptions>();
        shipping->addDomesticShippingServiceWithID(QStringLiteral("301"), QStringLiteral("4.90"), false,
                                                   QStringLiteral("0.00"));
        item->setShippingOptions(shipping);
        item->setImages({std::make_shared<QMEbayImage>(lamp, QString()),
                         QMEbayImage::imageWithURL(QStringLiteral("https://i.example/lamp-on.jpg"))});
        return item;
    };
    // Written as a script writes one: no identity, no unique ID.
    const auto write = [&](const std::shared_ptr<QMEbayItem>& item, const QString& name) {
        item->setUniqueID(QString());
        item->setListingIdentity(QString());
        QString path = m_xdg.path(name);
        QString error;
        EXPECT_TRUE(QMEbayItemContainer::writeDocumentWithItem(item, path, QStringLiteral("2"), &error))
            << error.toStdString();
        return path;
    };
    const auto identityOf = [](const QString& path) {
        QString error;
        const auto containers = QMEbayItemContainer::containersFromDocumentFile(path, 1 << 24, &error);
        EXPECT_TRUE(containers) << error.toStdString();
        return containers ? containers->first()->item()->listingIdentity() : QString();
    };
    const QString original = identityOf(write(listing(), QStringLiteral("original.qvlisting")));
    ASSERT_FALSE(original.isEmpty());

    using Change = std::function<void(QMEbayItem&)>;
    const auto unchanged = [](QMEbayItem&) {};
    const struct
    {
        const char* name;
        Change change;
        std::optional<dw::test::RewrittenAs> rewritten;
        bool same;
    } rows[] = {
        {"rewritten as XML, keys and objects in other orders", unchanged, dw::test::RewrittenAs::Xml, true},
        {"rewritten as binary, keys and objects in other orders", unchanged, dw::test::RewrittenAs::Binary, true},
        {"the state and results a listing run writes",
         [](QMEbayItem& item) {
             item.setState(QStringLiteral("auctionItem"));
             item.setItemID(QStringLiteral("110089122715"));
             item.setStartedAuctionItemIDs({QStringLiteral("110089122715")});
             item.setStartTime(QStringLiteral("2026-05-01 10:00:00"));
             item.setListingFee(QStringLiteral("0.35"));
             item.setStartedAccountID(QStringLiteral("seller"));
             item.setCachedCategoryName(QStringLiteral("Lamps"));
         },
         dw::test::RewrittenAs::Xml, true},
        {"what a run copies in from the account and the preferences",
         [](QMEbayItem& item) {
             item.setPayPalAddress(QStringLiteral("ann@example.com"));
             item.setLocation(QStringLiteral("Hamburg"));
             item.setCountryID(QStringLiteral("77"));
             item.setZipPostalCode(QStringLiteral("20095"));
         },
         std::nullopt, true},
        {"the address an upload gave the file picture",
         [](QMEbayItem& item) {
             item.images().first()->setImageURL(QStringLiteral("https://i.ebayimg.example/1.JPG"));
         },
         std::nullopt, true},
        {"another title", [](QMEbayItem& item) { item.setTitle(QStringLiteral("Oak lamp, pair")); }, std::nullopt,
         false},
        {"another price", [](QMEbayItem& item) { item.setBuyItNowPrice(QStringLiteral("59.00")); },
         dw::test::RewrittenAs::Xml, false},
        {"the description's text in other styles and line ends",
         [](QMEbayItem& item) {
             dw::TextAttributes bold;
             bold.font = dw::TextFont{QStringLiteral("Helvetica"), 12, true, false};
             dw::StyledText text(QStringLiteral("Solid oak, "), bold);
             text.append(QStringLiteral("1950s.\r\n"), {});
             item.setItemDescriptionString(text);
         },
         dw::test::RewrittenAs::Binary, true},
        {"another description",
         [](QMEbayItem& item) { item.setItemDescriptionString(dw::StyledText(QStringLiteral("Solid oak, 1960s."))); },
         std::nullopt, false},
        {"another specific's value",
         [](QMEbayItem& item) {
             item.setCustomItemSpecifics({{QStringLiteral("Colour"), QStringList{QStringLiteral("Blue")}},
                                          {QStringLiteral("Brand"), QStringList{QStringLiteral("Acme")}}});
         },
         std::nullopt, false},
        {"another shipping cost",
         [](QMEbayItem& item) {
             auto shipping = std::make_shared<QMItemShippingOptions>();
             shipping->addDomesticShippingServiceWithID(QStringLiteral("301"), QStringLiteral("5.90"), false,
                                                        QStringLiteral("0.00"));
             item.setShippingOptions(shipping);
         },
         std::nullopt, false},
        {"a reserve price asked for", [](QMEbayItem& item) { item.setUseReservePrice(true); }, std::nullopt, false},
        {"another picture file", [&](QMEbayItem& item) { item.images().first()->setImageFilePath(shade); },
         std::nullopt, false},
        {"another picture address",
         [](QMEbayItem& item) { item.images().last()->setImageURL(QStringLiteral("https://i.example/lamp-off.jpg")); },
         std::nullopt, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto item = listing();
        row.change(*item);
        const QString path = write(item, QStringLiteral("%1.qvlisting").arg(QLatin1String(row.name)));
        if (row.rewritten) {
            ASSERT_TRUE(dw::test::rewriteInOtherBytes(path, *row.rewritten));
        }
        const QString identity = identityOf(path);
        EXPECT_EQ(identity == original, row.same) << identity.toStdString() << " " << original.toStdString();
        EXPECT_EQ(identityOf(path), identity) << "read again";
    }
}

// An attempt that an earlier version kept under the identity it made from the document's bytes is
// still found: the listing takes that identity while the record is there, and the one made from
// what it holds otherwise (also when both are kept: the newer one is this version's own).
TEST_F(ListingDocument, ARecordAnEarlierVersionKeptUnderTheDocumentsBytesIsStillFound)
{
    auto item = std::make_shared<QMEbayItem>();
    item->setTitle(QStringLiteral("Oak lamp"));
    const QString path = m_xdg.path(QStringLiteral("older.qvlisting"));
    QString error;
    item->setUniqueID(QString());
    item->setListingIdentity(QString());
    ASSERT_TRUE(QMEbayItemContainer::writeDocumentWithItem(item, path, QStringLiteral("2"), &error))
        << error.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // What earlier versions made of the document's bytes and the listing's place in it.
    const QString ofBytes =
        QUuid::createUuidV5(
            QUuid(QStringLiteral("{3b8f5d2c-9e41-4a77-b1c6-0d5e2f8a9c13}")),
            QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Blake2b_256).toHex()) +
                QStringLiteral("\n0"))
            .toString(QUuid::WithoutBraces)
            .toUpper();
    file.close();
    const auto identityOf = [&] {
        const auto containers = QMEbayItemContainer::containersFromDocumentFile(path, 1 << 24, &error);
        EXPECT_TRUE(containers) << error.toStdString();
        return containers ? containers->first()->item()->listingIdentity() : QString();
    };
    const QString ofContent = identityOf();
    ASSERT_NE(ofContent, ofBytes);

    const auto keep = [&](const QString& identity) {
        const auto kept = QMListingUUIDStore::keepUUIDForListing(
            identity, QUuid::createUuid().toString(QUuid::Id128).toUpper(), QFileInfo(path).canonicalFilePath());
        ASSERT_FALSE(kept.uuid.isNull()) << kept.problem.toStdString();
    };
    ASSERT_NO_FATAL_FAILURE(keep(ofBytes));
    EXPECT_EQ(identityOf(), ofBytes) << "the earlier version's record";
    ASSERT_NO_FATAL_FAILURE(keep(ofContent));
    EXPECT_EQ(identityOf(), ofContent) << "this version's own record";
}

// An older release saves a document without an identity with the unique ID it gave the listing at
// its read and the description in its own RTF. A listing so saved after an attempt whose answer
// never came still finds that attempt, kept under the identity made from what it holds; one whose
// unique ID has a record of its own (an earlier version sent it under that) keeps it, as does one
// no attempt is kept of.
TEST_F(ListingDocument, ADocumentAnOlderReleaseSavedFindsTheAttemptKeptOfWhatItHolds)
{
    const QString description = QStringLiteral("Solid oak, 1950s.\nA chip at the foot.");
    const auto write = [&](const QString& name) {
        auto item = std::make_shared<QMEbayItem>();
        item->setTitle(QStringLiteral("Oak lamp"));
        item->setItemDescriptionString(dw::StyledText(description));
        item->setUniqueID(QString());
        item->setListingIdentity(QString());
        QString path = m_xdg.path(name);
        QString error;
        EXPECT_TRUE(QMEbayItemContainer::writeDocumentWithItem(item, path, QStringLiteral("2"), &error))
            << error.toStdString();
        return path;
    };
    const auto read = [](const QString& path) {
        QString error;
        const auto containers = QMEbayItemContainer::containersFromDocumentFile(path, 1 << 24, &error);
        EXPECT_TRUE(containers) << error.toStdString();
        return containers ? containers->first()->item() : nullptr;
    };
    const auto keep = [](const QString& identity, const QString& path) {
        const auto kept = QMListingUUIDStore::keepUUIDForListing(
            identity, QUuid::createUuid().toString(QUuid::Id128).toUpper(), QFileInfo(path).canonicalFilePath());
        ASSERT_FALSE(kept.uuid.isNull()) << kept.problem.toStdString();
    };

    // No attempt is kept at all: the unique ID the older release gave it.
    const QString unsent = write(QStringLiteral("unsent.qvlisting"));
    ASSERT_TRUE(dw::test::saveAsAnOlderRelease(unsent, description));
    const auto unsentItem = read(unsent);
    ASSERT_TRUE(unsentItem);
    EXPECT_EQ(unsentItem->listingIdentity().toStdString(), unsentItem->uniqueID().toStdString());

    const QString sent = write(QStringLiteral("sent.qvlisting"));
    const auto before = read(sent);
    ASSERT_TRUE(before);
    const QString ofContent = before->listingIdentity();
    ASSERT_NO_FATAL_FAILURE(keep(ofContent, sent));
    ASSERT_TRUE(dw::test::saveAsAnOlderRelease(sent, description));
    const auto saved = read(sent);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->itemDescriptionAsString(), description) << "the older release's RTF is read";
    EXPECT_EQ(saved->listingIdentity().toStdString(), ofContent.toStdString());
    EXPECT_TRUE(QMListingUUIDStore::keptRecordForListing(saved->listingIdentity()));

    // Another listing, saved by the older release alike, is not taken for it.
    const QString other = write(QStringLiteral("other.qvlisting"));
    ASSERT_TRUE(dw::test::saveAsAnOlderRelease(other, QStringLiteral("Solid oak, 1960s.")));
    const auto otherItem = read(other);
    ASSERT_TRUE(otherItem);
    EXPECT_EQ(otherItem->listingIdentity().toStdString(), otherItem->uniqueID().toStdString());

    // A record under the unique ID it holds is its own.
    const QString ofUniqueID = saved->uniqueID();
    ASSERT_NO_FATAL_FAILURE(keep(ofUniqueID, sent));
    const auto again = read(sent);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->listingIdentity().toStdString(), ofUniqueID.toStdString());
}
