#include "DWKit/gui/PictureMemoryReservation.h"
#include "DWKit/gui/PictureMemoryReservationForTesting.h"
#include "DWKit/gui/QMDraggingUtils.h"
#include "DWKit/gui/QMUndoManager.h"
#include "Operations/QMEbayImageTransformer.h"
#include "Operations/QMEbayImageTransformerTesting.h"
#include "model/QMApplicationDefaults.h"
#include "model/QMEbayImage.h"
#include "model/QMEbayImageTransformerHooks.h"
#include "model/QMEbayItem.h"
#include "model/QMEbayItemContainer.h"
#include "platform/core/AtomicFile.h"
#include "platform/core/AtomicFileForTesting.h"
#include "platform/core/Paths.h"
#include "platform/core/UserDefaults.h"
#include "shell/QMBDocument.h"
#include "shell/QMBDocumentController.h"
#include "shell/QMBDocumentPicturesForTesting.h"
#include "shell/QMBFileChooser.h"
#include "shell/QMBFileChooserForTesting.h"
#include "shell/QMBSettingsPane.h"
#include "shell/QMBSettingsPaneController.h"
#include "support/CameraPictures.h"
#include "tests/support/CameraPicture.h"
#include "tests/support/EventGuard.h"
#include "tests/support/ScriptedAlertPresenter.h"
#include "tests/support/TemporaryXdg.h"
#include "tests/support/pictures/PictureFixtures.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QUrl>
#include <condition_variable>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>

namespace {

class DocumentPictures : public ::testing::Test
{
protected:
    DocumentPictures()
    {
        EXPECT_TRUE(registerApplicationDefaults(dw::UserDefaults::standard()));
        m_document = QMBDocumentController::sharedDocumentController().openUntitledDocumentAndDisplay(false);
    }
    ~DocumentPictures() override { delete m_document; }

    QString picture(const char* name, QSize size, QColor color)
    {
        QString path = m_xdg.path(QString::fromLatin1(name));
        QImage image(size, QImage::Format_RGB32);
        image.fill(color);
        EXPECT_TRUE(image.save(path));
        return path;
    }

    // Files added join the listing once a worker has copied them.
    void waitForAddedPictures()
    {
        while (QMBDocumentPicturesForTesting::isAddingPictures(m_document->pictures()))
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }

    // Pictures turned change once a worker has turned them.
    void turn(int tag)
    {
        m_document->perform(QMBDocumentCommand::rotateImages, QMBDocumentCommandSender::tagged(tag));
        waitForTurnedPictures();
    }
    void waitForTurnedPictures()
    {
        while (QMBDocumentPicturesForTesting::isTurningPictures(m_document->pictures()))
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }

    void waitForThumbnails()
    {
        // The pictures' files, then their thumbnails, each arrive as a posted event.
        while (m_document->settingsPaneController()->makingThumbnails())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }

    // Two pictures of the listing, of files "first.png" and "second.png".
    std::pair<std::shared_ptr<QMEbayImage>, std::shared_ptr<QMEbayImage>> twoPictures()
    {
        const auto a = std::make_shared<QMEbayImage>(picture("first.png", QSize(8, 8), Qt::red), QString());
        const auto b = std::make_shared<QMEbayImage>(picture("second.png", QSize(8, 8), Qt::blue), QString());
        m_document->item()->setImages({a, b});
        return {a, b};
    }

    static QByteArray contentsOf(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    dw::test::TemporaryXdg m_xdg;
    dw::test::ScriptedAlertPresenter m_alerts;
    QMBDocument* m_document = nullptr;
};

} // namespace

// A picture that cannot be turned is left as it is, and the window says so.
TEST_F(DocumentPictures, RotatingLeavesWhatCannotBeDecodedUntouched)
{
    const QString wide = picture("wide.png", QSize(40, 20), Qt::red);
    // A picture's header over a body that decodes as nothing.
    const QString broken = m_xdg.path(QStringLiteral("broken.jpg"));
    const QByteArray brokenBytes = QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(200, 'Z');
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(brokenBytes);
    file.close();
    const auto address = QMEbayImage::imageWithURL(QStringLiteral("https://i.example/lamp.jpg"));
    const auto& item = m_document->item();
    item->setImages(
        {std::make_shared<QMEbayImage>(broken, QString()), address, std::make_shared<QMEbayImage>(wide, QString())});
    m_document->settingsPaneController()->setSelectedImages(item->images());

    const QByteArray wideBytes = contentsOf(wide);
    turn(0);
    EXPECT_EQ(contentsOf(broken), brokenBytes);
    EXPECT_EQ(item->images().at(0)->imageFilePath(), broken);
    EXPECT_EQ(address->imageURL(), QStringLiteral("https://i.example/lamp.jpg"));
    const QString turned = item->images().at(2)->imageFilePath();
    EXPECT_NE(turned, wide) << "the turned picture has a file of its own";
    EXPECT_EQ(contentsOf(wide), wideBytes) << "the file turned from stays as it was, for undo";
    QImageReader rotated(turned);
    EXPECT_EQ(rotated.format(), "jpeg") << "written as JPEG";
    EXPECT_EQ(rotated.size(), QSize(20, 40));
    EXPECT_EQ(m_alerts.titles(), QStringList{QStringLiteral("The picture “broken.jpg” could not be turned.")});
}

// Whatever keeps a picture from being turned (it is no picture that can be read, it has more
// pixels than can be turned, its turned file cannot be written) is said in the window, naming the
// picture by the file the seller added, never by the program's copy of it; the listing is left
// as it was, and pictures turned in the same step are turned.
TEST_F(DocumentPictures, APictureThatCannotBeTurnedIsNamedAsTheSellerKnowsIt)
{
    // A picture as the window adds it: named after the seller's file, held in a copy of ours.
    const auto added = [this](const char* original, const char* copy, const QByteArray& bytes) {
        const QString path = m_xdg.path(QString::fromLatin1(copy));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        auto picture = std::make_shared<QMEbayImage>(m_xdg.path(QString::fromLatin1(original)), QString());
        picture->setImageFilePath(path);
        return picture;
    };
    const QByteArray smallJpeg = contentsOf(picture("small.jpg", QSize(40, 20), Qt::red));
    struct Row
    {
        const char* name;
        QByteArray bytes;
        QString informative;
        bool fullDisk = false;
        const char* original = "IMG_0042.JPG";
    };
    const Row rows[] = {
        {"no picture", QByteArray("IMG_0042 was never a picture"),
         QStringLiteral("The file is no picture that can be read.")},
        {"beyond what the reader decodes", dw::test::pngClaiming({9000, 8000}),
         QStringLiteral(
             "At 9000 × 8000 pixels it is larger than a picture that can be turned (at most 33 megapixels).")},
        {"a JPEG beyond what is turned", dw::test::jpegClaiming({60000, 60000}),
         QStringLiteral(
             "At 60000 × 60000 pixels it is larger than a picture that can be turned (at most 715 megapixels).")},
        {"a full disk", smallJpeg, QStringLiteral("Its turned copy could not be written."), true},
        {"a phone's HEIC picture",
         QByteArray("\0\0\0\x18"
                    "ftypheic",
                    12) +
             QByteArray(300, '\x5A'),
         QStringLiteral("The file is no picture that can be read."), false, "IMG_0042.HEIC"},
    };
    const auto& item = m_document->item();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto failing = added(row.original, "4f1c0e0e-copy.jpg", row.bytes);
        const QString told =
            QStringLiteral("The picture “%1” could not be turned.").arg(QString::fromLatin1(row.original));
        const auto fine = added("IMG_0043.JPG", "9a2b7d1c-copy.jpg", smallJpeg);
        item->setImages({failing, fine});
        m_document->setItemWasChanged(false);
        m_document->undoManager()->clear();
        m_document->settingsPaneController()->setSelectedImages({failing});
        m_alerts.clear();
        {
            std::optional<dw::ScopedWriteFailure> full;
            if (row.fullDisk)
                full.emplace();
            turn(0);
        }
        ASSERT_EQ(m_alerts.alerts().size(), 1);
        EXPECT_EQ(m_alerts.alerts().first().messageText, told);
        EXPECT_EQ(m_alerts.alerts().first().informativeText, row.informative);
        EXPECT_EQ(m_alerts.alerts().first().parentWindow, m_document);
        EXPECT_EQ(contentsOf(failing->imageFilePath()), row.bytes);
        EXPECT_TRUE(failing->imageFilePath().endsWith(QStringLiteral("4f1c0e0e-copy.jpg")));
        EXPECT_FALSE(m_document->isDocumentEdited()) << "nothing was turned";
        EXPECT_FALSE(m_document->undoManager()->canUndo());

        // Turned beside a picture that turns: that one turns, the other is told.
        m_document->settingsPaneController()->setSelectedImages({failing, fine});
        m_alerts.clear();
        {
            std::optional<dw::ScopedWriteFailure> full;
            if (row.fullDisk)
                full.emplace();
            turn(1);
        }
        ASSERT_EQ(m_alerts.alerts().size(), 1);
        if (row.fullDisk) {
            EXPECT_EQ(m_alerts.alerts().first().messageText, QStringLiteral("2 pictures could not be turned."));
            EXPECT_EQ(
                m_alerts.alerts().first().informativeText,
                QStringLiteral("“%1”: %2\n“IMG_0043.JPG”: %2").arg(QString::fromLatin1(row.original), row.informative));
            continue;
        }
        EXPECT_EQ(m_alerts.alerts().first().messageText, told);
        EXPECT_EQ(QImageReader(fine->imageFilePath()).size(), QSize(20, 40)) << "the other picture is turned";
        EXPECT_EQ(m_document->undoManager()->undoActionName(), QStringLiteral("Rotate Pictures"));
    }
}

TEST_F(DocumentPictures, RotatingShowsTheTurnedPictureInItsThumbnail)
{
    // A thumbnail file of our own beside the picture, and one elsewhere that is not ours.
    const QString wide = picture("wide.png", QSize(40, 20), Qt::red);
    const QString beside = picture("wide_thumb.jpg", QSize(20, 10), Qt::red);
    const QString other = picture("other.png", QSize(60, 20), Qt::blue);
    const QString foreign = picture("foreign-thumbnail.png", QSize(30, 10), Qt::blue);
    const auto& item = m_document->item();
    const auto ours = std::make_shared<QMEbayImage>(wide, beside);
    const auto theirs = std::make_shared<QMEbayImage>(other, foreign);
    item->setImages({ours, theirs});
    ASSERT_EQ(ours->thumbImage().size(), QSize(20, 10));
    ASSERT_EQ(theirs->thumbImage().size(), QSize(30, 10));
    m_document->settingsPaneController()->setSelectedImages(item->images());

    turn(0);
    waitForThumbnails();
    for (const auto& turned : {ours, theirs}) {
        SCOPED_TRACE(turned->imageFilePath().toStdString());
        const QImage thumbnail = turned->thumbImage();
        ASSERT_FALSE(thumbnail.isNull());
        EXPECT_GT(thumbnail.height(), thumbnail.width()) << "the thumbnail shows the turned picture";
    }
    const QImage rewritten(ours->thumbFilePath());
    EXPECT_TRUE(rewritten.isNull() || rewritten.height() > rewritten.width())
        << "a thumbnail file beside the picture is made again or gone, never stale";
    EXPECT_EQ(QImage(foreign).size(), QSize(30, 10)) << "a thumbnail that is not ours is left alone";
}

// A camera's picture is worked on as the seller sees it, whatever orientation the camera wrote:
// the pane's thumbnail shows it so, a quarter turn either way shows the seller's picture turned as
// asked (to a viewer that applies a camera's tag and to one that ignores it: the turn is written
// upright), undo brings back the camera's file untouched and redo the turn, and a camera's file
// dropped on it in its place shows as that file is seen.
TEST_F(DocumentPictures, CameraPicturesAreTurnedAndReplacedAsTheSellerSeesThem)
{
    const QImage seen = dw::test::quadrantPicture({64, 48});
    const QStringList asSeen = dw::test::quadrantColours(seen);
    const QStringList clockwise = dw::test::quadrantColoursTurned(true);
    const QStringList counterClockwise = dw::test::quadrantColoursTurned(false);
    const auto& item = m_document->item();
    QMUndoManager* history = m_document->undoManager();
    const auto writeCamera = [this](const QString& name, const QImage& shown, quint16 orientation) {
        QString path = m_xdg.path(name);
        EXPECT_TRUE(dw::test::writeCameraPicture(path, shown, orientation));
        return path;
    };
    const auto shownBy = [](const QString& path, bool applyingTheTag) {
        QImageReader reader(path);
        reader.setAutoTransform(applyingTheTag);
        return reader.read();
    };
    for (quint16 orientation = 1; orientation <= 8; ++orientation) {
        const QString camera = writeCamera(QStringLiteral("camera%1.jpg").arg(orientation), seen, orientation);
        const QByteArray cameraBytes = contentsOf(camera);
        for (const int tag : {0, 1}) {
            SCOPED_TRACE(
                QStringLiteral("orientation %1, %2").arg(orientation).arg(tag == 0 ? u"↻" : u"↺").toStdString());
            item->setImages({std::make_shared<QMEbayImage>(camera, QString())});
            m_document->settingsPaneController()->updatePicturesList();
            waitForThumbnails();
            EXPECT_EQ(dw::test::quadrantColours(item->images().at(0)->thumbImage()), asSeen) << "the pane's thumbnail";
            m_document->settingsPaneController()->setSelectedImages(item->images());
            history->clear();

            turn(tag);
            const QString turned = item->images().at(0)->imageFilePath();
            ASSERT_NE(turned, camera);
            for (const bool applyingTheTag : {true, false}) {
                const QImage shown = shownBy(turned, applyingTheTag);
                EXPECT_EQ(shown.size(), QSize(48, 64)) << applyingTheTag;
                EXPECT_EQ(dw::test::quadrantColours(shown), tag == 0 ? clockwise : counterClockwise) << applyingTheTag;
            }
            waitForThumbnails();
            EXPECT_EQ(dw::test::quadrantColours(item->images().at(0)->thumbImage()),
                      tag == 0 ? clockwise : counterClockwise);
            history->undo();
            EXPECT_EQ(item->images().at(0)->imageFilePath(), camera);
            EXPECT_EQ(contentsOf(camera), cameraBytes) << "the camera's file is never rewritten";
            history->redo();
            EXPECT_EQ(item->images().at(0)->imageFilePath(), turned);
        }

        // Another camera's picture, held the other way, dropped on it in its place.
        const QImage other = seen.mirrored(true, true);
        const QString dropped =
            writeCamera(QStringLiteral("dropped%1.jpg").arg(orientation), other, quint16(9 - orientation));
        m_alerts.answer(0); // "Replace"
        m_document->pictures().addAndBackupImageImageURL(
            QUrl::fromLocalFile(dropped).toString(),
            QUrl::fromLocalFile(item->images().at(0)->imageFilePath()).toString());
        waitForAddedPictures();
        ASSERT_EQ(item->images().size(), 1);
        EXPECT_EQ(dw::test::quadrantColours(item->images().at(0)->image()), dw::test::quadrantColours(other))
            << "replaced by the dropped picture as it is seen";
    }
}

TEST_F(DocumentPictures, DroppingOnAPictureSwapsOrAsksToReplace)
{
    const auto [a, b] = twoPictures();
    const QString first = a->imageFilePath();
    const QString second = b->imageFilePath();
    const QString dropped = picture("dropped.png", QSize(8, 8), Qt::green);
    const auto& item = m_document->item();
    b->setIsGalleryImage(true);
    const auto url = [](const QString& path) { return QUrl::fromLocalFile(path).toString(); };

    // One of the listing's pictures dropped on another: the two change places, nothing is asked.
    m_document->pictures().addAndBackupImageImageURL(url(second), url(first));
    EXPECT_EQ(item->images(), (QList<std::shared_ptr<QMEbayImage>>{b, a}));
    EXPECT_TRUE(m_alerts.alerts().isEmpty());

    // A new file dropped on a picture: Cancel keeps everything, Replace takes the place and the
    // gallery mark.
    m_alerts.answer(2);
    m_document->pictures().addAndBackupImageImageURL(url(dropped), url(second));
    EXPECT_FALSE(QMBDocumentPicturesForTesting::isAddingPictures(m_document->pictures()));
    EXPECT_EQ(item->images().size(), 2);
    m_document->pictures().addAndBackupImageImageURL(url(dropped), url(second));
    waitForAddedPictures();
    ASSERT_EQ(item->images().size(), 2);
    EXPECT_EQ(m_alerts.titles(), (QStringList{QStringLiteral("Replace Image?"), QStringLiteral("Replace Image?")}));
    const auto replacement = item->images().at(0);
    EXPECT_EQ(item->images().at(1), a);
    EXPECT_TRUE(replacement->isGalleryImage());
    EXPECT_NE(replacement->imageFilePath(), dropped) << "the listing keeps a copy of its own";
    EXPECT_FALSE(QImage(replacement->imageFilePath()).isNull());

    // Anything that is no file is ignored.
    m_document->pictures().addAndBackupImageImageURL(QStringLiteral("https://example.com/x.jpg"));
    EXPECT_EQ(item->images().size(), 2);

    // Two files dropped together on a picture, Replace: the first takes its place and gallery
    // mark; the second finds it gone, is appended without a question, and both are one step.
    const QString other = picture("other.png", QSize(8, 8), Qt::yellow);
    m_alerts.answer(0);
    m_document->pictures().addDroppedFiles({url(dropped), url(other)}, url(replacement->imageFilePath()));
    waitForAddedPictures();
    EXPECT_EQ(m_alerts.titles().size(), 3);
    ASSERT_EQ(item->images().size(), 3);
    EXPECT_EQ(contentsOf(item->images().at(0)->imageFilePath()), contentsOf(dropped));
    EXPECT_EQ(item->images().at(1), a);
    EXPECT_EQ(contentsOf(item->images().at(2)->imageFilePath()), contentsOf(other));
    EXPECT_TRUE(item->images().at(0)->isGalleryImage());
    EXPECT_EQ(m_document->undoManager()->undoActionName(), QStringLiteral("Replace Picture"));
    m_document->undoManager()->undo();
    ASSERT_EQ(item->images().size(), 2);
    EXPECT_EQ(item->images().at(0)->imageFilePath(), replacement->imageFilePath());
    EXPECT_EQ(item->images().at(1)->imageFilePath(), a->imageFilePath());
}

namespace {

// What a saved document holds of the pictures: each one's gallery mark and the bytes of its file.
QList<std::pair<bool, QByteArray>> savedFormOf(const QList<std::shared_ptr<QMEbayImage>>& pictures)
{
    QList<std::pair<bool, QByteArray>> form;
    for (const auto& picture : pictures) {
        QFile file(picture->imageFilePath());
        form.append({picture->isGalleryImage(), file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray()});
    }
    return form;
}

} // namespace

// Every change of the pictures is a named step of the document's history, also those made to a
// picture in place (the gallery mark, the turned file): after a title typed before, undo puts back
// the pictures as they were (their order, gallery marks and bytes) and leaves the title, and redo
// brings the change again.
TEST_F(DocumentPictures, EveryChangeOfThePicturesIsAStepOfItsOwn)
{
    twoPictures();
    const QString added = picture("added.png", QSize(8, 8), Qt::green);
    const QString dropped = picture("dropped.png", QSize(6, 8), Qt::yellow);
    const auto& item = m_document->item();
    QMUndoManager* history = m_document->undoManager();
    history->clear();
    m_document->changeListingAsStep(QStringLiteral("Title"), [&] { item->setTitle(QStringLiteral("Desk lamp")); });
    const auto initial = savedFormOf(item->images());
    const auto url = [](const QString& path) { return QUrl::fromLocalFile(path).toString(); };
    const auto select = [this](qsizetype index) {
        m_document->settingsPaneController()->setSelectedImages({m_document->item()->images().at(index)});
    };
    const struct Row
    {
        const char* name;
        const char* step;
        std::function<void()> change;
    } rows[] = {
        {"gallery", "Gallery Picture",
         [&] {
             select(1);
             m_document->perform(QMBDocumentCommand::makeGalleryImage);
         }},
        {"rotate clockwise", "Rotate Picture",
         [&] {
             select(0);
             turn(0);
         }},
        {"rotate counter-clockwise", "Rotate Picture",
         [&] {
             select(1);
             turn(1);
         }},
        {"add", "Add Picture", [&] { m_document->pictures().addAndBackupImageImageURL(url(added)); }},
        {"replace", "Replace Picture",
         [&] {
             m_alerts.answer(0); // "Replace"
             m_document->pictures().addAndBackupImageImageURL(url(dropped), url(item->images().at(1)->imageFilePath()));
         }},
        {"move", "Move Picture",
         [&] {
             m_document->pictures().addAndBackupImageImageURL(url(item->images().at(1)->imageFilePath()),
                                                              url(item->images().at(0)->imageFilePath()));
         }},
        {"remove", "Remove Picture", [&] { m_document->pictures().removeeBayImages({item->images().at(0)}, false); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto before = savedFormOf(item->images());
        row.change();
        waitForAddedPictures();
        const auto after = savedFormOf(item->images());
        ASSERT_NE(after, before);
        EXPECT_EQ(history->undoActionName(), QLatin1String(row.step));
        history->undo();
        EXPECT_EQ(savedFormOf(item->images()), before);
        EXPECT_EQ(item->title(), QStringLiteral("Desk lamp")) << "undo takes back the pictures' step only";
        history->redo();
        EXPECT_EQ(savedFormOf(item->images()), after);
    }
    EXPECT_EQ(history->count(), static_cast<int>(std::size(rows)) + 1);
    // Every step undone in turn: the pictures as they began, then the title.
    while (history->count() > 0 && history->canUndo() && history->undoText() != QStringLiteral("Title"))
        history->undo();
    EXPECT_EQ(item->images().size(), 2);
    EXPECT_EQ(savedFormOf(item->images()), initial);
    history->undo();
    EXPECT_NE(item->title(), QStringLiteral("Desk lamp"));
}

namespace {

// The hooks installed before, except that a worker asking for a copy's name waits at the gate
// until the test opens it; asked on the main thread, the gate notes it and lets it pass.
class CopyGate : public QMEbayImageTransformerHooks
{
public:
    explicit CopyGate(std::shared_ptr<QMEbayImageTransformerHooks> hooks) : m_hooks(std::move(hooks)) {}

    QString uniqueTemporaryJPEGImageFileName() override
    {
        std::unique_lock lock(m_mutex);
        if (QThread::currentThread() == qApp->thread()) {
            m_askedOnMainThread = true;
        } else {
            ++m_waiting;
            m_changed.notify_all();
            m_changed.wait(lock, [this] { return m_open; });
        }
        lock.unlock();
        return m_hooks->uniqueTemporaryJPEGImageFileName();
    }
    QString generateAndBackupThumbnailFromFullSizeImageAtPath(const QString& path) override
    {
        return m_hooks->generateAndBackupThumbnailFromFullSizeImageAtPath(path);
    }
    bool backupImportedImage(QMEbayImage& picture) override { return m_hooks->backupImportedImage(picture); }
    QString storeImportedPictureData(const QByteArray& bytes, QString* error) override
    {
        return m_hooks->storeImportedPictureData(bytes, error);
    }
    QString storeImportedPictureFile(const dw::ArchiveBytes& file, QString* error) override
    {
        return m_hooks->storeImportedPictureFile(file, error);
    }
    void removeUnreferencedPictureCopies(const QSet<QString>& paths) override
    {
        m_hooks->removeUnreferencedPictureCopies(paths);
    }

    // True once a worker waits at the gate; false at once when the main thread asked instead.
    bool waitForAWorker()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_waiting > 0 || m_askedOnMainThread; });
        return m_waiting > 0;
    }
    void open()
    {
        const std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }

private:
    const std::shared_ptr<QMEbayImageTransformerHooks> m_hooks;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_waiting = 0;
    bool m_askedOnMainThread = false;
    bool m_open = false;
};

// A gate in place of the hooks while it lives; at its end it opens, so that no worker stays held,
// and the hooks installed before come back.
class InstalledCopyGate
{
public:
    InstalledCopyGate()
        : m_before(QMEbayImageTransformerHooks::installed()), m_gate(std::make_shared<CopyGate>(m_before))
    {
        QMEbayImageTransformerHooks::install(m_gate);
    }
    ~InstalledCopyGate()
    {
        m_gate->open();
        QMEbayImageTransformerHooks::install(m_before);
    }
    InstalledCopyGate(const InstalledCopyGate&) = delete;
    InstalledCopyGate& operator=(const InstalledCopyGate&) = delete;
    CopyGate* operator->() const { return m_gate.get(); }

private:
    const std::shared_ptr<QMEbayImageTransformerHooks> m_before;
    const std::shared_ptr<CopyGate> m_gate;
};

// Returns once the event loop has run a call posted to it now: the window answers.
void waitUntilTheEventLoopServesACall()
{
    bool served = false;
    QMetaObject::invokeMethod(
        qApp, [&served] { served = true; }, Qt::QueuedConnection);
    while (!served)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

} // namespace

// Turning a phone's 48-megapixel picture held the window for seconds (longer on a busy machine):
// the turn ran on the main thread. A worker turns it: while the worker waits for the memory the
// turn needs (held here by the test, as other pictures' work would hold it), the window serves its
// events, shows how far the turn is, and takes the seller's typing; the picture changes when the
// turn is done, as a step of its own after the typing. A picture that leaves the listing while it
// is turned is not changed, and its turned file does not stay behind.
TEST_F(DocumentPictures, APhonesLargestPictureTurnsWhileTheWindowAnswers)
{
    dw::test::CameraJpeg phone;
    phone.shown = {6048, 8064};
    phone.orientation = 6;
    const QString file = m_xdg.path(QStringLiteral("IMG_4032.jpg"));
    ASSERT_TRUE(dw::test::writeCameraJpeg(file, phone));
    const auto& item = m_document->item();
    auto picture = std::make_shared<QMEbayImage>(file, QString());
    item->setImages({picture});
    m_document->settingsPaneController()->setSelectedImages({picture});
    const QDir copies(QFileInfo(QMEbayImageTransformerHooks::installed()->uniqueTemporaryJPEGImageFileName()).path());
    const auto filesOfCopies = [&copies] { return copies.entryList(QDir::Files).size(); };
    const qsizetype copiesBefore = filesOfCopies();
    QMBSettingsPane* pane = m_document->settingsPaneController()->pane();
    m_document->undoManager()->clear();

    std::optional<dw::PictureMemoryReservation> otherWork;
    otherWork.emplace(dw::PictureMemoryReservation::kBudgetBytes);
    m_document->perform(QMBDocumentCommand::rotateImages, QMBDocumentCommandSender::tagged(0));
    ASSERT_TRUE(QTest::qWaitFor([] { return dw::PictureMemoryReservationForTesting::waiting() == 1; },
                                dw::test::kEventGuardMilliseconds))
        << "the turn waits on a worker";
    waitUntilTheEventLoopServesACall();
    EXPECT_TRUE(QMBDocumentPicturesForTesting::isTurningPictures(m_document->pictures()));
    EXPECT_FALSE(pane->pictureTurnProgressBar->isHidden());
    EXPECT_EQ(pane->pictureTurnProgressBar->toolTip(), QStringLiteral("Turning “IMG_4032.jpg”…"));
    QTest::keyClick(pane->titleLineEdit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(pane->titleLineEdit, QStringLiteral("Lamp"));
    QTest::keyClick(pane->titleLineEdit, Qt::Key_Tab);
    EXPECT_EQ(item->title(), QStringLiteral("Lamp")) << "the seller's typing is taken meanwhile";
    EXPECT_EQ(picture->imageFilePath(), file);
    otherWork.reset();
    waitForTurnedPictures();
    EXPECT_TRUE(pane->pictureTurnProgressBar->isHidden());
    ASSERT_NE(picture->imageFilePath(), file);
    EXPECT_EQ(QImageReader(picture->imageFilePath()).size(), QSize(8064, 6048));
    EXPECT_EQ(m_document->undoManager()->undoActionName(), QStringLiteral("Rotate Picture"));
    m_document->undoManager()->undo();
    EXPECT_EQ(item->images().first()->imageFilePath(), file);
    EXPECT_EQ(item->title(), QStringLiteral("Lamp")) << "the turn is a step of its own";
    EXPECT_TRUE(m_alerts.alerts().isEmpty());

    // Removed while it is turned.
    const qsizetype copiesTurned = filesOfCopies();
    otherWork.emplace(dw::PictureMemoryReservation::kBudgetBytes);
    m_document->settingsPaneController()->setSelectedImages(item->images());
    m_document->perform(QMBDocumentCommand::rotateImages, QMBDocumentCommandSender::tagged(1));
    ASSERT_TRUE(QTest::qWaitFor([] { return dw::PictureMemoryReservationForTesting::waiting() == 1; },
                                dw::test::kEventGuardMilliseconds));
    ASSERT_TRUE(m_document->pictures().removeeBayImages(item->images(), false));
    otherWork.reset();
    waitForTurnedPictures();
    EXPECT_TRUE(item->images().isEmpty());
    EXPECT_EQ(m_document->undoManager()->undoActionName(), QStringLiteral("Remove Picture"));
    EXPECT_EQ(filesOfCopies(), copiesTurned) << "the turned file of a picture gone goes too";
    EXPECT_GT(copiesTurned, copiesBefore);
    EXPECT_TRUE(m_alerts.alerts().isEmpty());
}

// However a picture came into the listing (chosen with "Add Pictures…" or the media browser, a
// file dropped, picture data a viewer dragged in, a document opened, an older document's picture
// held in memory), its turn goes to a worker: the command returns with the listing as it was, and
// the picture changes, turned, once the worker is done.
TEST_F(DocumentPictures, EveryPictureIsTurnedByAWorkerHoweverItCame)
{
    const auto& item = m_document->item();
    const QString wide = picture("wide.png", QSize(40, 20), Qt::red);
    const auto url = [](const QString& path) { return QUrl::fromLocalFile(path).toString(); };
    const struct Row
    {
        const char* name;
        std::function<void()> add;
    } rows[] = {
        {"chosen with Add Pictures… or the media browser", [&] { m_document->pictures().addPictureFiles({wide}); }},
        {"a file dropped", [&] { m_document->pictures().addDroppedFiles({url(wide)}); }},
        {"picture data a viewer dragged in",
         [&] {
             QMimeData dragged;
             QByteArray png;
             QBuffer buffer(&png);
             ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && QImage(wide).save(&buffer, "PNG"));
             dragged.setData(QStringLiteral("image/png"), png);
             const QString written = QMDraggingUtils::pathToDraggedPasteboardImage(&dragged);
             ASSERT_FALSE(written.isEmpty());
             m_document->pictures().addDroppedFiles({url(written)});
         }},
        {"a document's picture, the document opened",
         [&] {
             const QString saved = m_xdg.path(QStringLiteral("lamp.qvlisting"));
             item->setImages({std::make_shared<QMEbayImage>(wide, QString())});
             QString error;
             ASSERT_TRUE(m_document->file().writeToFile(saved, &error)) << error.toStdString();
             item->setImages({});
             const auto containers = QMEbayItemContainer::containersFromDocumentFile(saved, 1 << 24, &error);
             ASSERT_TRUE(containers && !containers->isEmpty()) << error.toStdString();
             ASSERT_EQ(containers->first()->item()->images().size(), 1);
             item->setImages(containers->first()->item()->images());
         }},
        {"an older document's picture held in memory",
         [&] {
             auto held = std::make_shared<QMEbayImage>();
             held->setImage(QImage(wide));
             item->setImages({held});
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        item->setImages({});
        row.add();
        waitForAddedPictures();
        ASSERT_EQ(item->images().size(), 1);
        const auto added = item->images().first();
        ASSERT_EQ(added->image().size(), QSize(40, 20));
        m_document->settingsPaneController()->setSelectedImages({added});
        const QString before = added->imageFilePath();
        m_document->undoManager()->clear();
        m_document->perform(QMBDocumentCommand::rotateImages, QMBDocumentCommandSender::tagged(0));
        EXPECT_TRUE(QMBDocumentPicturesForTesting::isTurningPictures(m_document->pictures()));
        EXPECT_EQ(added->imageFilePath(), before) << "nothing is turned on the main thread";
        waitForTurnedPictures();
        ASSERT_FALSE(added->imageFilePath().isEmpty());
        EXPECT_NE(added->imageFilePath(), before);
        EXPECT_EQ(QImageReader(added->imageFilePath()).size(), QSize(20, 40));
        EXPECT_EQ(m_document->undoManager()->undoActionName(), QStringLiteral("Rotate Picture"));
    }
    EXPECT_TRUE(m_alerts.alerts().isEmpty());
}

// "Add Pictures…" decoded each camera picture whole and wrote it again as JPEG on the main thread:
// seconds of a window that did not answer, and the camera's bytes lost; then the copies of the
// files' bytes alone still held it for a quarter of a second. A worker copies the files: while it
// is held amid the copies, the window serves its events; then the pictures come in their order,
// as one step, with the camera's own bytes, and their thumbnails are made by workers.
TEST_F(DocumentPictures, AddedCameraPicturesKeepTheirBytesWhileTheWindowAnswers)
{
    const QStringList chosen = dw::bench::writeCameraPictures(dw::bench::keptCameraPictureFolder(), 12);
    ASSERT_EQ(chosen.size(), 12);
    QMBFileChooser::setOpenChooser([&](QWidget*, const QString&, const QString&, bool) { return QStringList(chosen); });
    const struct ChooserReset
    {
        ~ChooserReset() { QMBFileChooser::setOpenChooser({}); }
    } chooserReset;
    const InstalledCopyGate gate;
    const int decodedHere = QMEbayImageTransformerTesting::picturesDecodedOnMainThread();
    const auto& item = m_document->item();

    m_document->perform(QMBDocumentCommand::addImage);
    ASSERT_TRUE(gate->waitForAWorker()) << "the files are copied by a worker";
    // The event loop is served while the copies are under way.
    waitUntilTheEventLoopServesACall();
    EXPECT_TRUE(item->images().isEmpty());
    EXPECT_TRUE(QMBDocumentPicturesForTesting::isAddingPictures(m_document->pictures()));
    gate->open();
    waitForAddedPictures();
    waitForThumbnails();

    ASSERT_EQ(item->images().size(), chosen.size());
    for (qsizetype index = 0; index < chosen.size(); ++index) {
        SCOPED_TRACE(chosen.at(index).toStdString());
        const auto& picture = item->images().at(index);
        EXPECT_NE(picture->imageFilePath(), chosen.at(index)) << "the listing keeps a copy of its own";
        EXPECT_EQ(contentsOf(picture->imageFilePath()), contentsOf(chosen.at(index))) << "the camera's own bytes";
        EXPECT_FALSE(picture->loadedImage()) << "no decoded picture held in memory";
        ASSERT_TRUE(picture->loadedThumbImage());
        EXPECT_EQ(picture->loadedThumbImage()->size(), QSize(148, 111));
    }
    EXPECT_EQ(QMEbayImageTransformerTesting::picturesDecodedOnMainThread(), decodedHere);
    EXPECT_EQ(m_document->undoManager()->undoActionName(), QStringLiteral("Add Pictures"));
    m_document->undoManager()->undo();
    EXPECT_TRUE(item->images().isEmpty()) << "the pictures added together are one step";
    EXPECT_TRUE(m_alerts.alerts().isEmpty());
}

// Files dropped on the window were copied one by one on the main thread, as a drop may hand over
// files that are removed as soon as it returns: a drop of camera pictures held the window. The
// files are opened before the drop returns and a worker copies them: while it is held amid the
// copies the window serves its events, a file removed meanwhile still gives its bytes, and the
// pictures join in their order as one step.
TEST_F(DocumentPictures, DroppedFilesJoinInOrderWhileTheWindowAnswers)
{
    const struct Row
    {
        const char* name;
        QString folder;
        int count;
        bool removedOnceDropped;
    } rows[] = {
        {"camera pictures from the seller's folder", dw::bench::keptCameraPictureFolder(), 12, false},
        {"pictures a drop wrote for dragged data, removed once it returns", dw::paths::temporaryFolder(), 3, true},
    };
    const auto& item = m_document->item();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        item->setImages({});
        const QStringList dropped = dw::bench::writeCameraPictures(row.folder, row.count);
        ASSERT_EQ(dropped.size(), row.count);
        QStringList urls;
        QList<QByteArray> bytes;
        for (const QString& path : dropped) {
            urls << QUrl::fromLocalFile(path).toString();
            bytes << contentsOf(path);
        }
        const InstalledCopyGate gate;

        // Where every drop on the window is handed over, the page's and its bridge's alike.
        m_document->pictures().addDroppedFiles(urls);
        ASSERT_TRUE(gate->waitForAWorker()) << "the files are copied by a worker";
        // Removed while the copies are under way, as a drop's own files go once it returns.
        if (row.removedOnceDropped) {
            for (const QString& path : dropped)
                ASSERT_TRUE(QFile::remove(path));
        }
        waitUntilTheEventLoopServesACall();
        EXPECT_TRUE(item->images().isEmpty());
        gate->open();
        waitForAddedPictures();

        ASSERT_EQ(item->images().size(), row.count);
        for (qsizetype index = 0; index < row.count; ++index) {
            SCOPED_TRACE(index);
            EXPECT_EQ(contentsOf(item->images().at(index)->imageFilePath()), bytes.at(index))
                << "the dropped file's own bytes, in the order dropped";
        }
        EXPECT_EQ(m_document->undoManager()->undoActionName(), QStringLiteral("Add Pictures"));
        m_document->undoManager()->undo();
        EXPECT_TRUE(item->images().isEmpty()) << "the pictures of one drop are one step";
        EXPECT_TRUE(m_alerts.alerts().isEmpty()) << m_alerts.titles().join(u',').toStdString();
    }
}

// What is no picture is refused with the reason, judged by its header; the pictures chosen with it
// come in their order, as one step.
TEST_F(DocumentPictures, AFileThatIsNoPictureIsRefusedWithItsReason)
{
    const QString notes = m_xdg.path(QStringLiteral("notes.jpg"));
    QFile file(notes);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("shopping list") > 0);
    file.close();
    const QString wide = picture("wide.png", QSize(40, 20), Qt::red);
    const QString tall = picture("tall.png", QSize(20, 40), Qt::blue);
    m_document->pictures().addAndBackupImageImageURL(QUrl::fromLocalFile(notes).toString());
    waitForAddedPictures();
    EXPECT_TRUE(m_document->item()->images().isEmpty());
    ASSERT_EQ(m_alerts.titles(), QStringList{QStringLiteral("The picture “notes.jpg” could not be added.")});
    EXPECT_EQ(m_alerts.alerts().at(0).informativeText, QStringLiteral("The file is no picture that can be read."));

    m_document->pictures().addPictureFiles({tall, notes, wide});
    waitForAddedPictures();
    const auto& pictures = m_document->item()->images();
    ASSERT_EQ(pictures.size(), 2);
    EXPECT_EQ(contentsOf(pictures.at(0)->imageFilePath()), contentsOf(tall));
    EXPECT_EQ(contentsOf(pictures.at(1)->imageFilePath()), contentsOf(wide));
    EXPECT_EQ(m_alerts.titles().size(), 2);
    EXPECT_EQ(m_document->undoManager()->undoActionName(), QStringLiteral("Add Pictures"));
}
