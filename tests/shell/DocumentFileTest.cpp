#include "DWKit/gui/QMUndoManager.h"
#include "Operations/QMEbayImageTransformer.h"
#include "Operations/QMEbayImageTransformerTesting.h"
#include "description/QMDescriptionHTMLSanitizer.h"
#include "description/QMDescriptionHTMLSanitizerForTesting.h"
#include "model/QMApplicationDefaults.h"
#include "model/QMEbayImage.h"
#include "model/QMEbayImageTransformerHooks.h"
#include "model/QMEbayItem.h"
#include "model/QMEbayItemContainer.h"
#include "model/QMEbayItemContainerForTesting.h"
#include "model/QMItemShippingOptions.h"
#include "model/QMPreferencesManager.h"
#include "platform/archive/ArchiveSource.h"
#include "platform/archive/KeyedArchiver.h"
#include "platform/core/AtomicFile.h"
#include "platform/core/AtomicFileForTesting.h"
#include "platform/core/Paths.h"
#include "platform/core/UserDefaults.h"
#include "platform/text/StyledText.h"
#include "shell/QMBDocument.h"
#include "shell/QMBDocumentController.h"
#include "shell/QMBDocumentPictures.h"
#include "shell/QMBDocumentPicturesForTesting.h"
#include "shell/QMBFileChooser.h"
#include "shell/QMBFileChooserForTesting.h"
#include "shell/QMBSettingsPaneController.h"
#include "tests/support/EventGuard.h"
#include "tests/support/ScriptedAlertPresenter.h"
#include "tests/support/TemporaryXdg.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace {

QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class DocumentFile : public ::testing::Test
{
protected:
    DocumentFile()
    {
        EXPECT_TRUE(registerApplicationDefaults(dw::UserDefaults::standard()));
        QMBFileChooser::setSaveChooser(
            [this](QWidget*, const QString&, const QString&, const QString&) { return m_savePath; });
    }
    ~DocumentFile() override
    {
        QMBFileChooser::setSaveChooser({});
        for (auto* document : documents().documents())
            delete document;
    }

    static QMBDocumentController& documents() { return QMBDocumentController::sharedDocumentController(); }

    QString picture(const char* name, const char* format, QColor color)
    {
        QString path = m_xdg.path(QString::fromLatin1(name));
        QImage image(24, 16, QImage::Format_RGB32);
        image.fill(color);
        EXPECT_TRUE(image.save(path, format));
        return path;
    }

    QString write(const char* name, const QByteArray& bytes)
    {
        QString path = m_xdg.path(QString::fromLatin1(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // A document of `count` small pictures, each of its own colour.
    QString documentWithPictures(const char* name, int count)
    {
        auto item = std::make_shared<QMEbayItem>();
        QList<std::shared_ptr<QMEbayImage>> pictures;
        for (int i = 0; i < count; ++i) {
            const QString file = QStringLiteral("picture%1.jpg").arg(i);
            pictures << std::make_shared<QMEbayImage>(
                picture(qPrintable(file), "JPEG", QColor::fromHsv(i * 359 / count, 200, 200)), QString());
        }
        item->setImages(pictures);
        return write(name, QMEbayItemContainer::documentDataWithItem(item));
    }

    static void waitForThumbnails(QMBDocument* document)
    {
        // The pictures' files, then their thumbnails, each arrive as a posted event; pictures whose
        // thumbnails another document made need none.
        while (document->settingsPaneController()->makingThumbnails())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }

    dw::test::TemporaryXdg m_xdg;
    dw::test::ScriptedAlertPresenter m_alerts;
    QString m_savePath;
};

// A listing as an older release wrote it: its country named by a code ("countryAbb") in place of
// an ID.
class OlderReleaseListing : public QMEbayItem
{
public:
    explicit OlderReleaseListing(QString countryCode) : m_countryCode(std::move(countryCode)) {}

protected:
    void encodeWithCoderAdditions(dw::KeyedArchiver& coder) const override
    {
        QMEbayItem::encodeWithCoderAdditions(coder);
        coder.encodeObject(QVariant(m_countryCode), QStringLiteral("countryAbb"));
    }

private:
    QString m_countryCode;
};

class InstalledHooks
{
public:
    explicit InstalledHooks(std::shared_ptr<QMEbayImageTransformerHooks> hooks)
    {
        QMEbayImageTransformerHooks::install(std::move(hooks));
    }
    ~InstalledHooks() { QMEbayImageTransformerHooks::install(nullptr); }
    InstalledHooks(const InstalledHooks&) = delete;
    InstalledHooks& operator=(const InstalledHooks&) = delete;
};

// The transformer's own storing of imported pictures, each from the `firstHeld`-th on held until the
// test lets them go.
class HeldPictureStoring final : public QMEbayImageTransformerHooks
{
public:
    explicit HeldPictureStoring(int firstHeld) : m_firstHeld(firstHeld) {}

    QString storeImportedPictureFile(const dw::ArchiveBytes& file, QString* error) override
    {
        if (++m_stored >= m_firstHeld) {
            std::unique_lock lock(m_mutex);
            m_entered = true;
            m_changed.notify_all();
            // Bounded only so that a failure cannot hang the suite.
            m_changed.wait_for(lock, std::chrono::seconds(60), [this] { return m_release; });
        }
        return QMEbayImageTransformer::sharedInstance()->storeImportedPictureFile(file, error);
    }
    QString storeImportedPictureData(const QByteArray& bytes, QString* error) override
    {
        return QMEbayImageTransformer::sharedInstance()->storeImportedPictureData(bytes, error);
    }
    // A held picture's storing has begun.
    bool entered()
    {
        std::lock_guard lock(m_mutex);
        return m_entered;
    }
    void release()
    {
        {
            std::lock_guard lock(m_mutex);
            m_release = true;
        }
        m_changed.notify_all();
    }

private:
    const int m_firstHeld;
    std::atomic<int> m_stored = 0;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_entered = false;
    bool m_release = false;
};

QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace

// Decoding two dozen camera pictures took most of an opening: the window shows first, and the
// thumbnails of its pictures list are made after it by the picture workers, each shown as it
// comes; no picture is decoded on the main thread.
TEST_F(DocumentFile, TheWindowShowsBeforeThePicturesThumbnailsAreMade)
{
    const InstalledHooks installed(QMEbayImageTransformer::sharedInstance());
    const QString path = documentWithPictures("pictures.qvlisting", 24);
    const int decodedHere = QMEbayImageTransformerTesting::picturesDecodedOnMainThread();

    QString error;
    auto* document = documents().openDocumentWithContentsOfFile(path, true, &error);
    ASSERT_TRUE(document) << error.toStdString();
    EXPECT_TRUE(document->isVisible());
    EXPECT_TRUE(document->settingsPaneController()->makingThumbnails());
    const auto* list = document->findChild<QListWidget*>(QStringLiteral("picturesListView"));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->count(), 24);
    for (const auto& picture : document->item()->images())
        EXPECT_FALSE(picture->loadedThumbImage()) << "no thumbnail is there before the window shows";

    waitForThumbnails(document);
    for (int row = 0; row < list->count(); ++row)
        EXPECT_FALSE(list->item(row)->icon().isNull()) << row;
    EXPECT_FALSE(document->item()->images().at(5)->thumbImage().isNull());
    EXPECT_TRUE(QFileInfo::exists(document->item()->images().at(5)->thumbFilePath()))
        << "the next opening finds the thumbnail";
    EXPECT_EQ(QMEbayImageTransformerTesting::picturesDecodedOnMainThread(), decodedHere)
        << "no picture is decoded on the main thread";
}

// The pictures of a document were written one after another and handed over together, so no
// thumbnail or preview copy began before the last was written. Each picture's now begins as soon
// as its own file is there: here the file stored last (several are written at once) is held back
// until another picture's thumbnail is shown.
TEST_F(DocumentFile, APicturesThumbnailBeginsBeforeTheNextPicturesAreWritten)
{
    // The picture stored last is held.
    const auto held = std::make_shared<HeldPictureStoring>(3);
    const InstalledHooks installed(held);
    const QString path = documentWithPictures("held.qvlisting", 3);

    QString error;
    auto* document = documents().openDocumentWithContentsOfFile(path, true, &error);
    ASSERT_TRUE(document) << error.toStdString();
    const auto& pictures = document->item()->images();
    const bool oneShown = QTest::qWaitFor(
        [&] {
            return std::any_of(pictures.begin(), pictures.end(),
                               [](const auto& picture) { return picture->loadedThumbImage() != nullptr; });
        },
        dw::test::kEventGuardMilliseconds);
    const bool oneWaiting =
        std::any_of(pictures.begin(), pictures.end(), [](const auto& picture) { return picture->isWaitingForFile(); });
    held->release();
    EXPECT_TRUE(oneShown) << "every thumbnail waited for the last picture's file";
    EXPECT_TRUE(oneWaiting);
    waitForThumbnails(document);
    for (const auto& picture : pictures)
        EXPECT_TRUE(picture->loadedThumbImage());
}

// The pictures list was made again for every picture written out of a document: the seller who
// scrolled it or stood on a row while the files came in was thrown back to the top each time
// (and a document of many pictures cost the square of their number on the main thread).
TEST_F(DocumentFile, ThePicturesListKeepsItsPlaceWhileTheFilesComeIn)
{
    constexpr int kPictures = 60;
    // The picture stored last is held, so that the others come in while the seller looks.
    const auto held = std::make_shared<HeldPictureStoring>(kPictures);
    const InstalledHooks installed(held);
    const QString path = documentWithPictures("scrolled.qvlisting", kPictures);

    QString error;
    auto* document = documents().openDocumentWithContentsOfFile(path, true, &error);
    ASSERT_TRUE(document) << error.toStdString();
    auto* list = document->findChild<QListWidget*>(QStringLiteral("picturesListView"));
    ASSERT_TRUE(list);
    ASSERT_EQ(list->count(), kPictures);
    QScrollBar* scroller = list->verticalScrollBar();
    ASSERT_GT(scroller->maximum(), 0) << "the list must be longer than its view";
    // The seller clicks the first picture, then goes to the end of the list and four pictures back
    // with the keyboard.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
    QTest::keyClick(list, Qt::Key_End);
    for (int step = 0; step < 4; ++step)
        QTest::keyClick(list, Qt::Key_Left);
    ASSERT_EQ(list->currentRow(), kPictures - 5);
    const int scrolled = scroller->value();
    ASSERT_GT(scrolled, 0);

    const auto& pictures = document->item()->images();
    const auto written = [&] {
        return std::count_if(pictures.begin(), pictures.end(),
                             [](const auto& picture) { return !picture->isWaitingForFile(); });
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return written() == kPictures - 1; }, dw::test::kEventGuardMilliseconds));
    EXPECT_EQ(scroller->value(), scrolled);
    ASSERT_EQ(list->currentRow(), kPictures - 5);
    EXPECT_TRUE(list->currentItem()->isSelected());
    for (int row = 0; row < kPictures; ++row) {
        if (!pictures.at(row)->isWaitingForFile()) {
            EXPECT_FALSE(list->item(row)->toolTip().isEmpty()) << "row " << row << " names its file";
        }
    }

    held->release();
    waitForThumbnails(document);
    EXPECT_EQ(scroller->value(), scrolled);
    EXPECT_EQ(list->currentRow(), kPictures - 5);
    EXPECT_EQ(document->settingsPaneController()->selectedImages(), QList{pictures.at(kPictures - 5)});
    for (int row = 0; row < kPictures; ++row)
        EXPECT_FALSE(list->item(row)->icon().isNull()) << row;
}

// The preview copies of a document's pictures were asked for by the main thread as it heard of
// each file, so a main thread busy showing the window (a tenth of a second at a time under a
// software renderer) held them all back. The writing thread now begins each copy itself: here
// they are all made while the main thread takes no event.
TEST_F(DocumentFile, PreviewCopiesAreMadeWhileTheMainThreadIsBusy)
{
    // Every picture is held until the main thread has stopped taking events.
    const auto held = std::make_shared<HeldPictureStoring>(1);
    const InstalledHooks installed(held);
    const QString path = documentWithPictures("busy.qvlisting", 3);

    QString error;
    auto* document = documents().openDocumentWithContentsOfFile(path, true, &error);
    ASSERT_TRUE(document) << error.toStdString();
    while (!held->entered())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    held->release();
    // From here the main thread takes no event until every copy is in the cache.
    const QDir previews(QDir(dw::paths::cachesFolder()).filePath(QStringLiteral("previews")));
    const auto madeCopies = [&] { return previews.entryList({QStringLiteral("*.sum")}, QDir::Files).size(); };
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(dw::test::kEventGuardMilliseconds);
    while (madeCopies() < 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(madeCopies(), 3) << "each picture's copy is begun by the thread that wrote its file";

    waitForThumbnails(document);
    for (const auto& picture : document->item()->images())
        EXPECT_TRUE(picture->loadedThumbImage());
}

// Every opening once copied every picture into the backup folder again, which grew without
// bound. A picture's bytes are kept there once, shared by the documents that show them, and go
// when no open document does; copies left by earlier openings go too.
TEST_F(DocumentFile, OpeningAgainAddsNoPictureCopyAndCopiesNothingShowsGo)
{
    QCoreApplication::processEvents(); // what earlier tests' documents left to do when they went
    const InstalledHooks installed(QMEbayImageTransformer::sharedInstance());
    const QString folder = QMEbayImageTransformer::sharedInstance()->imageBackupDirectoryPath();
    ASSERT_FALSE(folder.isNull());
    const QString leftOver = QDir(folder).filePath(QStringLiteral("0F2C55B1-0000-4000-8000-000000000001.jpg"));
    write("left-over.jpg", QByteArray("\xFF\xD8\xFF\xE0 an opening long ago"));
    ASSERT_TRUE(QFile::copy(m_xdg.path(QStringLiteral("left-over.jpg")), leftOver));
    {
        QFile old(leftOver);
        ASSERT_TRUE(old.open(QIODevice::ReadWrite));
        ASSERT_TRUE(old.setFileTime(QDateTime::currentDateTimeUtc().addDays(-30), QFileDevice::FileModificationTime));
    }
    const QString path = documentWithPictures("three.qvlisting", 3);

    QString error;
    auto* document = documents().openDocumentWithContentsOfFile(path, false, &error);
    ASSERT_TRUE(document) << error.toStdString();
    waitForThumbnails(document);
    const QStringList opened = filesIn(folder);
    EXPECT_EQ(opened.size(), 1 + 3 * 2) << "the left-over, three pictures and their thumbnails: "
                                        << opened.join(u' ').toStdString();
    const QString first = document->item()->images().first()->imageFilePath();
    EXPECT_TRUE(first.startsWith(folder));
    EXPECT_TRUE(QFileInfo::exists(document->item()->images().first()->thumbFilePath()));

    // Revert reads the file again; a copy of the file opens as a document of its own.
    documents().revertDocumentToSaved(document);
    EXPECT_EQ(filesIn(folder), opened);
    EXPECT_EQ(document->item()->images().first()->imageFilePath(), first);
    ASSERT_TRUE(QFile::copy(path, m_xdg.path(QStringLiteral("copy.qvlisting"))));
    auto* copy =
        documents().openDocumentWithContentsOfFile(m_xdg.path(QStringLiteral("copy.qvlisting")), false, &error);
    ASSERT_TRUE(copy) << error.toStdString();
    waitForThumbnails(copy);
    EXPECT_EQ(filesIn(folder), opened);

    // Turning the picture in one of them leaves the other's as it was.
    const QByteArray shown = contentsOf(first);
    copy->settingsPaneController()->setSelectedImages({copy->item()->images().first()});
    copy->perform(QMBDocumentCommand::rotateImages, QMBDocumentCommandSender::tagged(0));
    while (QMBDocumentPicturesForTesting::isTurningPictures(copy->pictures()))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    EXPECT_EQ(contentsOf(first), shown);
    EXPECT_NE(copy->item()->images().first()->imageFilePath(), first);

    // Closing one document keeps what the other shows; closing both leaves nothing of them.
    const QString second = document->item()->images().at(1)->imageFilePath();
    delete document;
    QCoreApplication::processEvents();
    EXPECT_TRUE(QFileInfo::exists(second)) << "the other document shows it";
    EXPECT_TRUE(QFileInfo::exists(first)) << "the other document's turn can be undone: its earlier bytes stay";
    EXPECT_FALSE(QFileInfo::exists(leftOver)) << "nothing refers to a copy of an opening long ago";
    delete copy;
    QCoreApplication::processEvents();
    EXPECT_EQ(filesIn(folder), QStringList());
}

TEST_F(DocumentFile, PicturesAndTheAddressSurviveSaveAndReopen)
{
    const QString first = picture("lamp.png", "PNG", Qt::red);
    const QString second = picture("shade.jpg", "JPEG", Qt::blue);
    auto* document = documents().openUntitledDocumentAndDisplay(false);
    ASSERT_TRUE(document);
    EXPECT_FALSE(document->isDocumentEdited()) << "an untouched new listing holds nothing to save";
    const auto& item = document->item();
    item->setTitle(QStringLiteral("Oak lamp"));
    EXPECT_TRUE(document->isDocumentEdited());
    item->setImages({std::make_shared<QMEbayImage>(first, QString()),
                     QMEbayImage::imageWithURL(QStringLiteral("https://i.example/lamp-on.jpg")),
                     std::make_shared<QMEbayImage>(second, QString())});

    m_savePath = m_xdg.path(QStringLiteral("lamp"));
    ASSERT_TRUE(documents().saveDocument(document)) << "an untitled document asks where to go";
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_TRUE(document->fileName().endsWith(QStringLiteral("/lamp.qvlisting")));
    EXPECT_EQ(documents().recentDocumentFileNames().value(0), document->fileName());
    const QString path = document->fileName();
    const QString firstUniqueID = item->uniqueID();
    delete document;

    QString error;
    auto* reopened = documents().openDocumentWithContentsOfFile(path, false, &error);
    ASSERT_TRUE(reopened) << error.toStdString();
    EXPECT_TRUE(m_alerts.alerts().isEmpty());
    EXPECT_FALSE(reopened->isDocumentEdited());
    const auto& opened = *reopened->item();
    EXPECT_EQ(opened.title(), QStringLiteral("Oak lamp"));
    EXPECT_NE(opened.uniqueID(), firstUniqueID) << "every opened listing gets an ID of its own";
    ASSERT_EQ(opened.images().size(), 3);
    EXPECT_NE(opened.images().at(0)->imageFilePath(), first);
    EXPECT_EQ(contentsOf(opened.images().at(0)->imageFilePath()), contentsOf(first));
    EXPECT_EQ(contentsOf(opened.images().at(2)->imageFilePath()), contentsOf(second));
    EXPECT_TRUE(opened.images().at(1)->isURLBased());
    EXPECT_EQ(opened.images().at(1)->imageURL(), QStringLiteral("https://i.example/lamp-on.jpg"));
    EXPECT_TRUE(opened.images().at(1)->imageFilePath().isEmpty());

    EXPECT_EQ(documents().openDocumentWithContentsOfFile(path, false), reopened)
        << "a file already open is brought forward, not opened twice";
}

// A description is data: the file's script goes as the document opens, the seller's text and
// formatting stay, and a document whose description is clean opens as it was saved.
TEST_F(DocumentFile, AnOpenedDescriptionLosesWhatRunsAndIsNotEdited)
{
    const struct Row
    {
        const char* name;
        QString stored;
        QString opened;
        bool converted; // a styled description that becomes markup only when it is shown
    } rows[] = {
        {"markup with script", QStringLiteral("<b>Oak</b> lamp<img src=x onerror=steal()><script>steal()</script>"),
         QStringLiteral("<b>Oak</b> lamp<img src=\"x\">"), false},
        {"clean markup", QStringLiteral("<b>Oak</b> lamp &amp; shade"), QStringLiteral("<b>Oak</b> lamp &amp; shade"),
         false},
        {"styled text", QStringLiteral("3 < 4 <i>as typed</i>"), QStringLiteral("3 < 4 <i>as typed</i>"), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto* document = documents().openUntitledDocumentAndDisplay(false);
        ASSERT_TRUE(document);
        document->item()->setItemDescriptionString(dw::StyledText(row.stored));
        document->item()->setConvertDescriptionToHTML(row.converted);
        const QString path = m_xdg.path(QStringLiteral("%1.qvlisting").arg(QLatin1String(row.name)));
        ASSERT_TRUE(document->file().writeToFile(path));
        delete document;

        auto* reopened = documents().openDocumentWithContentsOfFile(path, false);
        ASSERT_TRUE(reopened);
        EXPECT_EQ(reopened->item()->itemDescriptionString().text(), row.opened);
        EXPECT_FALSE(reopened->isDocumentEdited());
        delete reopened;
    }
}

// File ▸ Open and Open Recent open as a start does: the file is looked at and its description
// sanitised on a worker, so the command returns before the window is there and the window's own
// reading answers the description from memory; a file that is refused is named on the window.
TEST_F(DocumentFile, OpenAndOpenRecentPrepareTheFileOnAWorker)
{
    auto* host = documents().openUntitledDocumentAndDisplay(true);
    ASSERT_TRUE(host);
    QString chosen;
    QMBFileChooser::setOpenChooser([&](QWidget*, const QString&, const QString&, bool) { return QStringList{chosen}; });
    struct ChooserReset
    {
        ~ChooserReset() { QMBFileChooser::setOpenChooser({}); }
    } reset;
    const auto openCommand = [host] {
        host->menuBar()->findChild<QAction*>(QStringLiteral("openDocumentAction"))->trigger();
    };
    const struct Row
    {
        const char* name;
        std::function<void()> open;
    } rows[] = {
        {"Open", openCommand},
        {"Open Recent",
         [&] {
             documents().noteNewRecentDocumentFileName(chosen);
             auto* recent = host->menuBar()->findChild<QMenu*>(QStringLiteral("openRecentMenu"));
             Q_EMIT recent->aboutToShow();
             // The name as it is: "&" marks no shortcut letter in the menu.
             EXPECT_EQ(recent->actions().first()->iconText(), QStringLiteral("Lamp & shade.qvlisting"));
             recent->actions().first()->trigger();
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto item = std::make_shared<QMEbayItem>();
        item->setConvertDescriptionToHTML(false);
        // A description nothing has sanitised yet, already in the sanitizer's own form.
        item->setItemDescriptionString(
            dw::StyledText(QStringLiteral("<b>Oak</b> lamp from %1").arg(QString::fromLatin1(row.name))));
        chosen = write("Lamp & shade.qvlisting", QMEbayItemContainer::documentDataWithItem(item));
        const quint64 parsed = QMDescriptionHTMLSanitizerForTesting::descriptionsParsed();
        row.open();
        EXPECT_FALSE(documents().documentForFileName(chosen)) << "the command reads nothing itself";
        ASSERT_TRUE(QTest::qWaitFor([&] { return documents().documentForFileName(chosen) != nullptr; },
                                    dw::test::kEventGuardMilliseconds));
        QMBDocument* opened = documents().documentForFileName(chosen);
        EXPECT_TRUE(opened->isVisible());
        EXPECT_EQ(opened->item()->itemDescriptionString().text(), item->itemDescriptionString().text());
        EXPECT_EQ(QMDescriptionHTMLSanitizerForTesting::descriptionsParsed(), parsed + 1)
            << "parsed once, on the worker";
        delete opened;
    }

    chosen = write("notes.qvlisting", "plain notes");
    m_alerts.clear();
    openCommand();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_alerts.alerts().isEmpty(); }, dw::test::kEventGuardMilliseconds));
    EXPECT_EQ(m_alerts.titles(), QStringList{QStringLiteral("The document “notes.qvlisting” could not be opened.")});
    EXPECT_EQ(m_alerts.alerts().first().parentWindow, static_cast<void*>(host));
    EXPECT_EQ(documents().documents(), QList<QMBDocument*>{host});
}

TEST_F(DocumentFile, FilesThatAreNoListingDocumentAreRefused)
{
    auto item = std::make_shared<QMEbayItem>();
    const QByteArray good = QMEbayItemContainer::documentDataWithItem(item);
    const struct
    {
        const char* name;
        QByteArray bytes;
    } files[] = {
        {"truncated.qvlisting", good.left(good.size() / 2)},
        {"dictionary.qvlisting",
         dw::KeyedArchiver::archivedDataWithRootObject(QVariantMap{{QStringLiteral("item"), QStringLiteral("x")}})},
        {"empty-array.qvlisting", dw::KeyedArchiver::archivedDataWithRootObject(QVariantList{})},
        {"empty.qvlisting", QByteArray()},
    };
    for (const auto& row : files) {
        SCOPED_TRACE(row.name);
        QString error;
        EXPECT_EQ(documents().openDocumentWithContentsOfFile(write(row.name, row.bytes), false, &error), nullptr);
        EXPECT_FALSE(error.isEmpty()) << "the refusal says why";
        EXPECT_TRUE(documents().documents().isEmpty());
    }
    QString error;
    EXPECT_EQ(
        documents().openDocumentWithContentsOfFile(m_xdg.path(QStringLiteral("missing.qvlisting")), false, &error),
        nullptr);
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(DocumentFile, AFailedWriteKeepsTheDocumentEditedAndTheOldFile)
{
    auto* document = documents().openUntitledDocumentAndDisplay(false);
    m_savePath = m_xdg.path(QStringLiteral("kept.qvlisting"));
    ASSERT_TRUE(documents().saveDocument(document));
    const QByteArray saved = contentsOf(m_savePath);

    document->item()->setTitle(QStringLiteral("Changed"));
    EXPECT_TRUE(document->isDocumentEdited());
    {
        dw::ScopedWriteFailure diskFull;
        EXPECT_FALSE(documents().saveDocument(document));
    }
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_TRUE(document->isWindowModified());
    EXPECT_EQ(contentsOf(m_savePath), saved);
    ASSERT_EQ(m_alerts.titles().size(), 1);
    EXPECT_EQ(m_alerts.titles().first(), QStringLiteral("The document “kept.qvlisting” could not be saved."));
    EXPECT_FALSE(m_alerts.alerts().first().informativeText.isEmpty()) << "and says why";
}

// The seller's save stores every picture whole or fails with the picture named, the old file
// kept and the document still edited: a picture removed before the save, or one another program
// rewrites while the save reads it.
TEST_F(DocumentFile, ASaveThatCannotStoreAPictureNamesItAndKeepsTheOldFile)
{
    QByteArray photograph("\xFF\xD8\xFF\xE0");
    while (photograph.size() < (300 << 10))
        photograph += QCryptographicHash::hash(photograph.right(64), QCryptographicHash::Sha256);
    const struct
    {
        const char* name;
        bool removedBefore;
        const char* says;
    } rows[] = {
        {"removed before the save", true, "No such file"},
        {"rewritten while the save reads it", false, "changed by another program"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        m_alerts.clear();
        auto* document = documents().openUntitledDocumentAndDisplay(false);
        m_savePath = m_xdg.path(QStringLiteral("kept.qvlisting"));
        const QString file = write("photograph.jpg", photograph);
        auto picture = std::make_shared<QMEbayImage>(file, QString());
        picture->setName(QStringLiteral("Lamp from above"));
        document->item()->setImages({picture});
        ASSERT_TRUE(documents().saveDocument(document));
        const QByteArray saved = contentsOf(m_savePath);

        document->item()->setTitle(QStringLiteral("Changed"));
        if (row.removedBefore)
            ASSERT_TRUE(QFile::remove(file));
        else
            QMEbayItemContainerForTesting::setPicturesOpenedHook(
                [&] { write("photograph.jpg", photograph.left(1000)); });
        EXPECT_FALSE(documents().saveDocument(document));
        QMEbayItemContainerForTesting::setPicturesOpenedHook(nullptr);
        EXPECT_TRUE(document->isDocumentEdited());
        EXPECT_EQ(contentsOf(m_savePath), saved);
        ASSERT_EQ(m_alerts.titles().size(), 1);
        EXPECT_EQ(m_alerts.titles().first(), QStringLiteral("The document “kept.qvlisting” could not be saved."));
        const QString why = m_alerts.alerts().first().informativeText;
        EXPECT_TRUE(why.contains(QStringLiteral("The picture “Lamp from above” could not be stored")))
            << why.toStdString();
        EXPECT_TRUE(why.contains(QLatin1String(row.says))) << why.toStdString();
        document->setItemWasChanged(false);
        EXPECT_TRUE(documents().closeDocument(document));
    }
}

TEST_F(DocumentFile, OpeningRemovesTheTemporaryFileOfAKilledSave)
{
    auto item = std::make_shared<QMEbayItem>();
    item->setTitle(QStringLiteral("Lamp"));
    const QString path = write("lamp.qvlisting", QMEbayItemContainer::documentDataWithItem(item));
    const QString leftover = write(".lamp.qvlisting.Ab3dE9.saving", QByteArray(4096, 'x'));
    const QString others = write(".shade.qvlisting.Ab3dE9.saving", QByteArray(4096, 'x'));

    QString error;
    auto* document = documents().openDocumentWithContentsOfFile(path, false, &error);
    ASSERT_TRUE(document) << error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(leftover));
    EXPECT_TRUE(QFileInfo::exists(others)) << "another document's save may still run";
}

TEST_F(DocumentFile, AFileOfSeveralListingsAsksAndOpensTheFirst)
{
    auto first = std::make_shared<QMEbayItem>();
    first->setTitle(QStringLiteral("First"));
    auto second = std::make_shared<QMEbayItem>();
    second->setTitle(QStringLiteral("Second"));
    QMEbayItemContainer::registerArchiveClass();
    const QByteArray bytes = dw::KeyedArchiver::archivedDataWithRootObject(
        QVariantList{dw::archiveValue(QMEbayItemContainer::containerWithEbayItem(first, QStringLiteral("2"))),
                     dw::archiveValue(QMEbayItemContainer::containerWithEbayItem(second, QStringLiteral("2")))});
    const QString path = write("two.qvlisting", bytes);

    m_alerts.answer(1); // Cancel
    QString error;
    EXPECT_EQ(documents().openDocumentWithContentsOfFile(path, false, &error), nullptr);
    EXPECT_TRUE(error.isEmpty()) << "a cancelled open is no error";
    EXPECT_EQ(m_alerts.titles(), QStringList{QStringLiteral("Multiple auctions warning")});

    m_alerts.clear();
    auto* document = documents().openDocumentWithContentsOfFile(path, false, &error);
    ASSERT_TRUE(document) << error.toStdString();
    EXPECT_EQ(document->item()->title(), QStringLiteral("First"));
    EXPECT_EQ(document->fileName(), QFileInfo(path).canonicalFilePath());

    // Saved again, the file holds the first listing alone.
    ASSERT_TRUE(documents().saveDocument(document));
    const auto containers = QMEbayItemContainer::containersFromDocumentData(contentsOf(path));
    ASSERT_TRUE(containers);
    EXPECT_EQ(containers->size(), 1);
}

TEST_F(DocumentFile, AListingOfAnotherSiteConvertsOrIsRefused)
{
    auto item = std::make_shared<QMEbayItem>();
    item->setSiteID(77);
    item->setLocation(QStringLiteral("Berlin"));
    item->setTitle(QStringLiteral("Brass lamp"));
    item->setCurrency(7);
    ASSERT_TRUE(item->shippingOptions());
    item->shippingOptions()->addDomesticShippingServiceWithID(QStringLiteral("7701"), QStringLiteral("4.90"), false,
                                                              QStringLiteral("0"));
    const QString path = write("german.qvlisting", QMEbayItemContainer::documentDataWithItem(item));
    QMPreferencesManager::sharedInstance().setDefaultLocation(QStringLiteral("Austin"));

    m_alerts.answer(1); // Cancel
    EXPECT_EQ(documents().openDocumentWithContentsOfFile(path, false), nullptr);
    EXPECT_EQ(m_alerts.titles(), QStringList{QStringLiteral("Differing eBay Site")});

    m_alerts.clear();
    auto* document = documents().openDocumentWithContentsOfFile(path, false); // Convert
    ASSERT_TRUE(document);
    EXPECT_EQ(document->item()->siteID(), 0);
    EXPECT_EQ(document->item()->location(), QStringLiteral("Austin"));
    EXPECT_TRUE(document->isDocumentEdited()) << "the converted listing is not the file any more";
    // The German service is none of the US site's: it goes, named, and the price is said unconverted.
    EXPECT_EQ(document->item()->shippingOptions()->domesticShippingServiceCount(), 0);
    ASSERT_EQ(m_alerts.titles(),
              (QStringList{QStringLiteral("Differing eBay Site"), QStringLiteral("Prices Not Converted")}));
    const QString told = m_alerts.alerts().last().informativeText;
    EXPECT_TRUE(told.contains(QStringLiteral("“Brass lamp”: Euro before, US Dollar now"))) << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("“Brass lamp”: DHL Paket at 4.90"))) << told.toStdString();
}

// A document of an older release or another machine holds one value its eBay site does not offer,
// of each kind in turn. Opened (and converted, where it is of another site than the seller's), the
// window names it with its listing, is edited, and Edit ▸ Undo puts it back into the listing, where
// the next refresh of the window leaves it; saved then, the file holds it again. Redone, the file
// saved holds it no more. A country code the program does not know is named in the same alert, but
// stays replaced through Undo and in every file saved: no listing can hold a country the countries
// table has no ID for (the window could not show it, eBay would not get it), so there is nothing
// for Undo to put back.
TEST_F(DocumentFile, WhatTheSiteDoesNotOfferIsNamedAtOpenAndUndoPutsItBack)
{
    const struct
    {
        const char* name;
        qint64 defaultSiteID;
        std::function<void(QMEbayItem&)> give;
        const char* line;
        std::function<bool(const QMEbayItem&)> holds;
        const char* countryCode = nullptr;
    } rows[] = {
        {"another site's international service", 0,
         [](QMEbayItem& item) {
             item.shippingOptions()->addInternationalShippingServiceWithID(
                 QStringLiteral("57701"), QStringLiteral("31.00"), false, QStringLiteral("0"));
             item.shippingOptions()->setShipToLocations({QStringLiteral("Worldwide")});
         },
         "“Brass lamp”: DHL Paket International at 31.00 (international)",
         [](const QMEbayItem& item) {
             return item.shippingOptions()->internationalShippingServiceCount() == 1 &&
                    item.shippingOptions()->feeForInternationalShippingServiceAtIndex(0) == QLatin1String("31.00");
         }},
        {"another site's payment option", 0,
         [](QMEbayItem& item) {
             item.setPaymentOptions({QStringLiteral("PayPalAccepted"), QStringLiteral("COD")});
         },
         "“Brass lamp”: Cash on delivery",
         [](const QMEbayItem& item) { return item.paymentOptions().contains(QStringLiteral("COD")); }},
        {"an upgrade no site offers", 0,
         [](QMEbayItem& item) { item.addListingEnhancement(QStringLiteral("Sparkle")); }, "“Brass lamp”: Sparkle",
         [](const QMEbayItem& item) { return item.listingEnhancements().contains(QStringLiteral("Sparkle")); }},
        {"a duration the site does not offer", 0, [](QMEbayItem& item) { item.setDuration(4); },
         "“Brass lamp”: 4 days, now ", [](const QMEbayItem& item) { return item.duration() == 4; }},
        {"a currency the site does not use", 0, [](QMEbayItem& item) { item.setCurrency(7); },
         "“Brass lamp”: Euro before, US Dollar now", [](const QMEbayItem& item) { return item.currency() == 7; }},
        {"a return term the seller's site has none of, converted to it", 77,
         [](QMEbayItem& item) {
             item.setReturnPolicyAccepted(true);
             item.setReturnPolicyRefundOption(QStringLiteral("Exchange"));
         },
         "“Brass lamp”: refund given as Exchange",
         [](const QMEbayItem& item) { return item.returnPolicyRefundOption() == QLatin1String("Exchange"); }},
        {"a duration eBay dropped, and a country code not known here", 0,
         [](QMEbayItem& item) { item.setDuration(90); }, "“Brass lamp”: 90 days, now 30 Days",
         [](const QMEbayItem& item) { return item.duration() == 90; }, "XK"},
    };
    auto& preferences = QMPreferencesManager::sharedInstance();
    preferences.setDefaultCountryID(1);
    int file = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        m_alerts.clear();
        preferences.setDefaultSiteID(row.defaultSiteID);
        std::shared_ptr<QMEbayItem> item =
            row.countryCode ? std::make_shared<OlderReleaseListing>(QString::fromLatin1(row.countryCode))
                            : std::make_shared<QMEbayItem>();
        item->setTitle(QStringLiteral("Brass lamp"));
        item->setCurrency(1);
        item->setDuration(7);
        item->setPaymentOptions({QStringLiteral("PayPalAccepted")});
        item->shippingOptions()->addDomesticShippingServiceWithID(QStringLiteral("1"), QStringLiteral("4.90"), false,
                                                                  QStringLiteral("0"));
        row.give(*item);
        ASSERT_TRUE(row.holds(*item));
        const QString path = write(qPrintable(QStringLiteral("older%1.qvlisting").arg(++file)),
                                   QMEbayItemContainer::documentDataWithItem(item, QStringLiteral("1")));

        auto* document = documents().openDocumentWithContentsOfFile(path, true);
        ASSERT_TRUE(document);
        ASSERT_FALSE(m_alerts.alerts().isEmpty());
        const qsizetype alerts = m_alerts.alerts().size();
        const QString told = m_alerts.alerts().last().informativeText;
        for (const char* line : {row.line, "Edit ▸ Undo puts them back."})
            EXPECT_TRUE(told.contains(QString::fromUtf8(line))) << line << " in " << told.toStdString();
        EXPECT_TRUE(document->isDocumentEdited());
        EXPECT_TRUE(document->isWindowModified());
        const auto& listing = document->item();
        EXPECT_FALSE(row.holds(*listing));
        // The country the listing takes in place of a code not known here: the preferences'.
        const auto countryReplaced = [&](const QMEbayItem& held) {
            return !row.countryCode || held.countryID() == QLatin1String("1");
        };
        if (row.countryCode) {
            const QString line = QStringLiteral("“Brass lamp”: country “%1” is not known here, now United States")
                                     .arg(QLatin1String(row.countryCode));
            EXPECT_TRUE(told.contains(line)) << told.toStdString();
            EXPECT_TRUE(countryReplaced(*listing));
        }

        const auto saved = [&] {
            EXPECT_TRUE(documents().saveDocument(document));
            const auto containers = QMEbayItemContainer::containersFromDocumentData(contentsOf(path));
            return containers ? containers->first()->item() : nullptr;
        };
        QMUndoManager* history = document->undoManager();
        EXPECT_EQ(history->undoActionName(), row.defaultSiteID == 0 ? QStringLiteral("Fit to eBay Site")
                                                                    : QStringLiteral("Convert to Default eBay Site"));
        history->undo();
        document->settingsPaneController()->updateInterfaceForItem();
        EXPECT_TRUE(row.holds(*listing)) << "Undo puts it back, and the window leaves it";
        EXPECT_TRUE(countryReplaced(*listing));
        auto kept = saved();
        ASSERT_TRUE(kept);
        EXPECT_TRUE(row.holds(*kept));
        EXPECT_TRUE(countryReplaced(*kept));

        history->redo();
        kept = saved();
        ASSERT_TRUE(kept);
        EXPECT_FALSE(row.holds(*kept));
        EXPECT_TRUE(countryReplaced(*kept));
        EXPECT_EQ(m_alerts.alerts().size(), alerts) << "said once, at the open";
        documents().closeDocument(document);
    }
    preferences.setDefaultSiteID(0);
}

// A document of an older release whose country code the program does not know, and nothing else
// to fit: the replaced country is named, the document is edited although there is no step to undo
// (the code cannot be held, see above), and once saved it opens as it is.
TEST_F(DocumentFile, ACountryCodeNotKnownHereIsNamedAtOpenAndSavedReplaced)
{
    QMPreferencesManager::sharedInstance().setDefaultCountryID(77);
    auto item = std::make_shared<OlderReleaseListing>(QStringLiteral("XK"));
    item->setTitle(QStringLiteral("Brass lamp"));
    item->setPaymentOptions({QStringLiteral("PayPalAccepted")});
    const QString path =
        write("kosovo.qvlisting", QMEbayItemContainer::documentDataWithItem(item, QStringLiteral("1")));

    auto* document = documents().openDocumentWithContentsOfFile(path, true);
    ASSERT_TRUE(document);
    ASSERT_EQ(m_alerts.titles(), QStringList{QStringLiteral("Country Not Known")});
    const QString told = m_alerts.alerts().first().informativeText;
    EXPECT_TRUE(told.contains(QStringLiteral("“Brass lamp”: country “XK” is not known here, now Germany")))
        << told.toStdString();
    EXPECT_FALSE(told.contains(QStringLiteral("Undo puts them back"))) << told.toStdString();
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_TRUE(document->isWindowModified());
    EXPECT_FALSE(document->undoManager()->canUndo());
    EXPECT_EQ(document->item()->countryID(), QStringLiteral("77"));

    ASSERT_TRUE(documents().saveDocument(document));
    documents().closeDocument(document);
    m_alerts.clear();
    document = documents().openDocumentWithContentsOfFile(path, true);
    ASSERT_TRUE(document);
    EXPECT_TRUE(m_alerts.titles().isEmpty()) << "said once, at the open that changed it";
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_EQ(document->item()->countryID(), QStringLiteral("77"));
}

// A document that holds only what its site offers opens as it is: no word, not edited, nothing to undo.
TEST_F(DocumentFile, ADocumentItsSiteTakesWholeOpensUnchanged)
{
    auto item = std::make_shared<QMEbayItem>();
    item->setTitle(QStringLiteral("Oak chair"));
    item->setPaymentOptions({QStringLiteral("PayPalAccepted")});
    const QString path = write("fits.qvlisting", QMEbayItemContainer::documentDataWithItem(item));
    auto* document = documents().openDocumentWithContentsOfFile(path, true);
    ASSERT_TRUE(document);
    EXPECT_TRUE(m_alerts.titles().isEmpty());
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_FALSE(document->undoManager()->canUndo());
}

// The copies of a document's pictures are written after its window shows; whatever needs a
// picture's file before then waits for it, so a save made at once still holds every picture.
TEST_F(DocumentFile, ASaveBeforeThePicturesFilesAreWrittenKeepsEveryPicture)
{
    const QString path = documentWithPictures("early.qvlisting", 3);
    const QList<QByteArray> pictures =
        QMEbayItemContainer::containersFromDocumentData(contentsOf(path))->first()->importedImageFileDatas();
    ASSERT_EQ(pictures.size(), 3);

    QString error;
    auto* document = documents().openDocumentWithContentsOfFile(path, false, &error);
    ASSERT_TRUE(document) << error.toStdString();
    EXPECT_TRUE(document->item()->images().first()->isWaitingForFile());
    const QString copy = m_xdg.path(QStringLiteral("early-copy.qvlisting"));
    ASSERT_TRUE(document->file().writeToFile(copy, &error)) << error.toStdString();
    EXPECT_EQ(QMEbayItemContainer::containersFromDocumentData(contentsOf(copy))->first()->importedImageFileDatas(),
              pictures);
    waitForThumbnails(document);
    EXPECT_TRUE(m_alerts.alerts().isEmpty());
}

// A document cut short by another program before its pictures were copied out of it no longer
// holds them: it closes unchanged and says so, rather than stay open to be saved without them. Its
// window is gone before "could not be opened" is said.
TEST_F(DocumentFile, ADocumentCutShortBeforeItsPicturesAreCopiedClosesAndSaysSo)
{
    // Pictures as large as photographs stay in the file until they are copied.
    QByteArray photograph("\xFF\xD8\xFF\xE0");
    while (photograph.size() < (300 << 10))
        photograph += QCryptographicHash::hash(photograph.right(64), QCryptographicHash::Sha256);
    auto item = std::make_shared<QMEbayItem>();
    item->setImages({std::make_shared<QMEbayImage>(write("photograph.jpg", photograph), QString())});
    const QString path = write("changing.qvlisting", QMEbayItemContainer::documentDataWithItem(item));
    const QByteArray before = contentsOf(path);
    QString error;
    auto* document = documents().openDocumentWithContentsOfFile(path, true, &error);
    ASSERT_TRUE(document) << error.toStdString();
    ASSERT_TRUE(QFile::resize(path, before.size() / 2));
    const QPointer<QMBDocument> opened(document);
    bool windowShownUnderTheAlert = true;
    m_alerts.setWhileOpen([&](const dw::AlertRequest&) { windowShownUnderTheAlert = opened && opened->isVisible(); });

    while (opened && documents().documents().contains(document))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    EXPECT_FALSE(documents().documents().contains(document));
    while (m_alerts.alerts().isEmpty())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    EXPECT_EQ(m_alerts.titles().join(u'|').toStdString(), "The document “changing.qvlisting” could not be opened.");
    EXPECT_FALSE(windowShownUnderTheAlert);
    EXPECT_EQ(contentsOf(path).size(), before.size() / 2) << "nothing was saved over it";
}
