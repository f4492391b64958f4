/*
 * Exercises the media browser panel against real picture files written to temporary folders. The
 * MediaBrowser fixture fills a folder and points a panel at it. Each list of URLs the panel hands
 * to its add handler is recorded in m_added. Tests set the selection through
 * QMBMediaBrowserPanelForTesting, then check the listing, the handed-on URLs and the context menu.
 * Thumbnails, folder watching and the document's copying finish later, so those tests poll with
 * QTest::qWaitFor up to kEventGuardMilliseconds, or pump events.
 */
#include "model/QMApplicationDefaults.h"
#include "model/QMEbayImage.h"
#include "model/QMEbayItem.h"
#include "platform/core/UserDefaults.h"
#include "shell/QMBAppController.h"
#include "shell/QMBDocument.h"
#include "shell/QMBDocumentController.h"
#include "shell/QMBDocumentPicturesForTesting.h"
#include "shell/QMBMediaBrowserPanel.h"
#include "shell/QMBMediaBrowserPanelForTesting.h"
#include "tests/support/EventGuard.h"
#include "tests/support/ScriptedAlertPresenter.h"
#include "tests/support/TemporaryXdg.h"
#include "tests/support/pictures/PictureFixtures.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QListWidget>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

// ASSERT_TRUE in a void helper only returns from this helper on failure; the failure is recorded,
// but the calling test carries on.
void savePicture(const QString& path, Qt::GlobalColor colour)
{
    QImage image(300, 200, QImage::Format_RGB32);
    image.fill(colour);
    ASSERT_TRUE(image.save(path));
}

class MediaBrowser : public ::testing::Test
{
protected:
    // Files are written out of name order (b, a, c), so the a, b, c listing expected later cannot
    // come from creation order. The root folder is set only after every file exists. The handler
    // is set last, so m_added is empty when each test starts.
    MediaBrowser()
    {
        for (const char* name : {"b.png", "a.jpg", "c.png"})
            savePicture(m_pictures.filePath(QString::fromLatin1(name)), Qt::darkCyan);
        QDir(m_pictures.path()).mkpath(QStringLiteral("Holiday/Beach"));
        savePicture(m_pictures.filePath(QStringLiteral("Holiday/Beach/sea.png")), Qt::blue);
        // Not a picture: never listed.
        QFile notes(m_pictures.filePath(QStringLiteral("notes.txt")));
        // Opening for writing creates notes.txt empty; the file closes when notes goes out of
        // scope at the end of the constructor.
        EXPECT_TRUE(notes.open(QIODevice::WriteOnly));
        m_panel.setRootFolder(m_pictures.path());
        // Each hand-on becomes one entry, so m_added.size() counts calls and each entry keeps the
        // panel's URL order.
        m_panel.setAddImagesHandler([this](const QStringList& urls) { m_added << urls; });
    }

    QString path(const char* name) const { return m_pictures.filePath(QString::fromLatin1(name)); }
    // The handler receives URLs in this string form, so expectations are built the same way.
    QString url(const char* name) const { return QUrl::fromLocalFile(path(name)).toString(); }

    // Declared before m_panel, so the temporary folder and its pictures are destroyed after the
    // panel.
    QTemporaryDir m_pictures;
    QMBMediaBrowserPanel m_panel;
    QList<QStringList> m_added;
};

} // namespace

// Only a.jpg, b.png and c.png are listed: notes.txt is not a picture, and sea.png lies in a
// subfolder.
TEST_F(MediaBrowser, ListsThePicturesOfAFolderWithThumbnailsAndAddsTheSelectionInItsOrder)
{
    EXPECT_EQ(m_panel.picturePaths(), (QStringList{path("a.jpg"), path("b.png"), path("c.png")}));
    // Thumbnails arrive after the listing, so their count is polled rather than read at once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_panel.thumbnailCount() == 3; }, dw::test::kEventGuardMilliseconds));

    QMBMediaBrowserPanelForTesting::selectPaths(m_panel, {path("c.png")});
    // The handed-on URLs follow this order, c then a, not the listing's a, b, c.
    QMBMediaBrowserPanelForTesting::selectPaths(m_panel, {path("c.png"), path("a.jpg")});
    m_panel.addSelectedImageFromBrowser();
    ASSERT_EQ(m_added.size(), 1);
    EXPECT_EQ(m_added.at(0), (QStringList{url("c.png"), url("a.jpg")}));

    // Showing another folder lists only its own picture and drops the earlier selection.
    m_panel.showFolder(m_pictures.filePath(QStringLiteral("Holiday/Beach")));
    EXPECT_EQ(m_panel.picturePaths(), QStringList{path("Holiday/Beach/sea.png")});
    EXPECT_TRUE(m_panel.selectedPaths().isEmpty());
}

// A printer's picture in ink (CMYK, Adobe's YCCK) with its press profile: the thumbnail shows the
// colours a colour-managed viewer shows, as the listing's window and eBay get them, not those of
// the plain formula the image reader falls back to.
TEST_F(MediaBrowser, AThumbnailShowsInkInTheColoursItsProfileGives)
{
    using Sampling = dw::test::CameraJpeg::Sampling;
    const QByteArray press = dw::test::inkProfile();
    ASSERT_FALSE(press.isEmpty());
    const struct Row
    {
        const char* name;
        Sampling sampling;
    } rows[] = {{"CMYK", Sampling::Cmyk}, {"YCCK", Sampling::Ycck}};
    // Each row writes its own subfolder, so the panel shows exactly one picture per row.
    // SCOPED_TRACE labels any failure with the row's name.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        dw::test::CameraJpeg ink;
        ink.shown = {600, 400};
        ink.sampling = row.sampling;
        ink.profile = press;
        const QString folder = m_pictures.filePath(QString::fromLatin1(row.name));
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(dw::test::writeCameraJpeg(folder + QStringLiteral("/press.jpg"), ink));
        m_panel.showFolder(folder);
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_panel.thumbnailCount() == 1; }, dw::test::kEventGuardMilliseconds));
        const auto* list = m_panel.findChild<QListWidget*>(QStringLiteral("mediaBrowserPictures"));
        ASSERT_TRUE(list && list->count() == 1);
        const QImage thumbnail = list->item(0)->icon().pixmap(QSize(112, 112)).toImage();
        // The icon is drawn into a 112 x 112 square. A 600 x 400 picture keeps its 3:2 shape,
        // giving 112 x 74.
        ASSERT_EQ(thumbnail.size(), QSize(112, 112));
        // The picture, 112 x 74, stands in the middle of the square.
        const QPoint quarters[] = {{28, 37}, {84, 37}, {28, 74}, {84, 74}};
        // Each point is the centre of one quarter of the picture. The picture starts at row (112 −
        // 74) / 2 = 19, so its halves centre on rows 19 + 18 = 37 and 19 + 55 = 74, and on columns
        // 28 and 84. Each point is compared with the ink at the same index of ink.inks.
        for (std::size_t quarter = 0; quarter < 4; ++quarter) {
            SCOPED_TRACE(quarter);
            const QColor shown = thumbnail.pixelColor(quarters[quarter]);
            const QColor seen = dw::test::shownFromInk(press, ink.inks.at(quarter));
            // A distance of up to 8 is accepted; on failure the message prints both colours by
            // name.
            EXPECT_LE(dw::test::colourDistance(shown, seen), 8)
                << shown.name().toStdString() << " for " << seen.name().toStdString();
        }
    }
}

// An empty selection must still give a menu, dereferenced below, with no actions. One picture
// gives the singular title and two give the plural. The caller owns the menu, held here by
// unique_ptr.
TEST_F(MediaBrowser, ContextMenuOffersOnlyAddingTitledForTheSelection)
{
    struct Case
    {
        QStringList selection;
        QStringList titles;
    };
    const Case cases[] = {
        {{}, {}},
        {{path("b.png")}, {QStringLiteral("Add Selected Image")}},
        {{path("a.jpg"), path("b.png")}, {QStringLiteral("Add Selected Images")}},
    };
    for (const Case& row : cases) {
        QMBMediaBrowserPanelForTesting::selectPaths(m_panel, row.selection);
        std::unique_ptr<QMenu> menu(m_panel.contextMenuForSelection(nullptr));
        QStringList titles;
        for (const QAction* action : menu->actions())
            titles << action->text();
        EXPECT_EQ(titles, row.titles) << row.selection.size();
    }
}

// First there is nothing selected, since the fixture selects nothing. Then a picture is selected,
// but the handler has been replaced by an empty function. Neither call adds anything to m_added.
TEST_F(MediaBrowser, NothingIsHandedOnWithoutPicturesOrWithoutAReceiver)
{
    m_panel.addSelectedImageFromBrowser();
    EXPECT_TRUE(m_added.isEmpty());
    m_panel.setAddImagesHandler({});
    QMBMediaBrowserPanelForTesting::selectPaths(m_panel, {path("a.jpg")});
    m_panel.addSelectedImageFromBrowser();
    EXPECT_TRUE(m_added.isEmpty());
}

// The user-dirs.dirs written under xdg's config folder names $HOME/Fotos as the Pictures folder,
// and the panel's default root must resolve to it.
TEST(MediaBrowserPicturesFolder, OpensOnTheDesktopsPicturesFolder)
{
    // The desktop names its own Pictures folder (a translated name here).
    dw::test::TemporaryXdg xdg;
    const QString pictures = xdg.path(QStringLiteral("home/Fotos"));
    ASSERT_TRUE(QDir().mkpath(pictures));
    ASSERT_TRUE(QDir().mkpath(xdg.path(QStringLiteral("config"))));
    QFile userDirs(xdg.path(QStringLiteral("config/user-dirs.dirs")));
    ASSERT_TRUE(userDirs.open(QIODevice::WriteOnly));
    userDirs.write("XDG_PICTURES_DIR=\"$HOME/Fotos\"\n");
    userDirs.close();
    for (const char* name : {"2.png", "10.png", "1.jpg"})
        savePicture(pictures + u'/' + QString::fromLatin1(name), Qt::darkGreen);

    QMBMediaBrowserPanel panel;
    QStringList added;
    panel.setAddImagesHandler([&](const QStringList& urls) { added << urls; });
    // canonicalPath resolves symbolic links, so a temporary path reached through a link still
    // compares equal.
    EXPECT_EQ(QDir(panel.rootFolder()).canonicalPath(), QDir(pictures).canonicalPath());
    const QStringList shown = panel.picturePaths();
    QStringList names;
    for (const QString& path : shown)
        names << QFileInfo(path).fileName();
    // Sorting here leaves the panel's own order unchecked; plain QString sorting gives 1.jpg,
    // 10.png, 2.png.
    names.sort();
    ASSERT_EQ(names, (QStringList{QStringLiteral("1.jpg"), QStringLiteral("10.png"), QStringLiteral("2.png")}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel.thumbnailCount() == 3; }, dw::test::kEventGuardMilliseconds));

    // Selecting the third, first and second pictures checks that the URLs come back in selection
    // order, not listing order.
    QMBMediaBrowserPanelForTesting::selectPaths(panel, {shown.at(2), shown.at(0), shown.at(1)});
    panel.addSelectedImageFromBrowser();
    EXPECT_EQ(added,
              (QStringList{QUrl::fromLocalFile(shown.at(2)).toString(), QUrl::fromLocalFile(shown.at(0)).toString(),
                           QUrl::fromLocalFile(shown.at(1)).toString()}));
}

// The panel follows its folder: a Pictures folder made after the panel first opened shows with its
// pictures and folders, and a picture added later to the folder being looked at appears, without
// the seller doing anything.
TEST(MediaBrowserPicturesFolder, FollowsAPicturesFolderMadeAfterItOpened)
{
    // Only the config file is written, so the Fotos folder does not exist when the panel opens.
    dw::test::TemporaryXdg xdg;
    const QString pictures = xdg.path(QStringLiteral("home/Fotos"));
    ASSERT_TRUE(QDir().mkpath(xdg.path(QStringLiteral("config"))));
    QFile userDirs(xdg.path(QStringLiteral("config/user-dirs.dirs")));
    ASSERT_TRUE(userDirs.open(QIODevice::WriteOnly));
    userDirs.write("XDG_PICTURES_DIR=\"$HOME/Fotos\"\n");
    userDirs.close();

    QMBMediaBrowserPanel panel;
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    // cleanPath rather than canonicalPath: canonicalPath returns an empty string for a folder that
    // does not exist yet.
    EXPECT_EQ(QDir::cleanPath(panel.rootFolder()), QDir::cleanPath(pictures));
    EXPECT_TRUE(panel.picturePaths().isEmpty());

    ASSERT_TRUE(QDir().mkpath(pictures + QStringLiteral("/Holiday")));
    savePicture(pictures + QStringLiteral("/lamp.png"), Qt::darkYellow);
    // Making Holiday and lamp.png must update the panel with no call into it, so the listing is
    // polled.
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel.picturePaths().size() == 1; }, dw::test::kEventGuardMilliseconds))
        << "the new folder's pictures show";
    EXPECT_EQ(QFileInfo(panel.picturePaths().first()).fileName(), QStringLiteral("lamp.png"));
    auto* folders = panel.findChild<QTreeWidget*>(QStringLiteral("mediaBrowserFolders"));
    ASSERT_TRUE(folders && folders->topLevelItem(0));
    // The tree's top item is the Pictures folder; Holiday is its one child.
    EXPECT_EQ(folders->topLevelItem(0)->childCount(), 1) << "and its subfolder";

    // The selection is made before chair.png arrives, so the refresh happens while a picture is
    // selected. chair.png then lists first, since chair sorts before lamp.
    QMBMediaBrowserPanelForTesting::selectPaths(panel, {panel.picturePaths().first()});
    savePicture(pictures + QStringLiteral("/chair.png"), Qt::darkRed);
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel.picturePaths().size() == 2; }, dw::test::kEventGuardMilliseconds))
        << "a picture added later shows too";
    EXPECT_EQ(QFileInfo(panel.picturePaths().first()).fileName(), QStringLiteral("chair.png"));
}

TEST(MediaBrowserOfTheApplication, AddsTheChosenPicturesToTheFrontDocumentOnly)
{
    dw::test::TemporaryXdg xdg;
    dw::test::ScriptedAlertPresenter alerts;
    // Application defaults are registered before the controller is created; the scripted presenter
    // collects alerts so none can go unseen.
    ASSERT_TRUE(registerApplicationDefaults(dw::UserDefaults::standard()));
    const QString folder = xdg.path(QStringLiteral("shots"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // Told apart by their widths once the document has copied them.
    const std::pair<const char*, int> pictures[] = {{"a.png", 30}, {"b.png", 40}, {"c.png", 50}};
    for (const auto& [name, width] : pictures) {
        QImage image(width, 20, QImage::Format_RGB32);
        image.fill(Qt::darkRed);
        ASSERT_TRUE(image.save(folder + u'/' + QString::fromLatin1(name)));
    }

    const auto application = QMBAppController::create();
    // The panel is fetched only after toggling the browser, and is checked for null.
    application->toggleMediaBrowser();
    QMBMediaBrowserPanel* browser = application->mediaBrowser();
    ASSERT_TRUE(browser);
    browser->setRootFolder(folder);
    const QStringList shown = browser->picturePaths();
    ASSERT_EQ(shown.size(), 3);

    // No document: nothing happens, and nothing is asked.
    QMBMediaBrowserPanelForTesting::selectPaths(*browser, {shown.at(0)});
    // With no document open this add must neither add anything nor raise an alert.
    browser->addSelectedImageFromBrowser();
    EXPECT_TRUE(alerts.alerts().isEmpty());

    auto& documents = QMBDocumentController::sharedDocumentController();
    QMBDocument* document = documents.openUntitledDocumentAndDisplay(false);
    ASSERT_TRUE(document);
    QMBMediaBrowserPanelForTesting::selectPaths(*browser, {shown.at(2), shown.at(0)});
    browser->addSelectedImageFromBrowser();
    // Adding finishes asynchronously. WaitForMoreEvents blocks until an event arrives, so the loop
    // waits without spinning until the document has finished.
    while (QMBDocumentPicturesForTesting::isAddingPictures(document->pictures()))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const auto images = document->item()->images();
    // Selecting c then a must give two images whose widths are 50 then 30.
    ASSERT_EQ(images.size(), 2);
    EXPECT_EQ(QImageReader(images.at(0)->standardizedImageFilePath()).size().width(), 50);
    EXPECT_EQ(QImageReader(images.at(1)->standardizedImageFilePath()).size().width(), 30);
    // The test deletes every document it opened through the shared controller.
    for (auto* open : documents.documents())
        delete open;
}
