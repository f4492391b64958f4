/*
 * Exercises design templates end to end: reading a design from a folder or a single HTML file,
 * registering user, paid and built-in designs through QMDesignTemplateManager, installing and
 * re-fetching designs over HTTP, and caching the remote files a design names. Every test gets a
 * fresh temporary XDG home and a manager whose minimum template version is 214, so the user, paid
 * and cache folders start empty. Network tests serve from a local FakeHttpServer, reached either
 * through the API server name or the QMDesignTemplateServerURL default, and set the API server
 * name back before returning.
 */
#include "DWEBay2/DWEbayConnectorForTesting.h"
#include "description/QMDesignResourceProgress.h"
#include "description/QMDesignTemplate.h"
#include "description/QMDesignTemplateManager.h"
#include "platform/core/ConsoleLogForTesting.h"

#include "DWEBay2/DWEbayConnector.h"
#include "DWKit/QMLog.h"

#include "model/QMApplicationDefaults.h"
#include "model/QMPreferencesManager.h"

#include "platform/archive/PropertyList.h"
#include "platform/core/ConsoleOutput.h"
#include "platform/core/Paths.h"
#include "platform/core/UserDefaults.h"
#include "platform/network/HttpClient.h"
#include "platform/network/HttpClientForTesting.h"

#include "tests/support/FakeHttpServer.h"
#include "tests/support/HostileRemotes.h"
#include "tests/support/TemporaryXdg.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <atomic>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Makes the parent folder first because design folders do not exist yet in the temporary home. An
// ASSERT inside a void helper only returns from the helper: the test is marked failed but its
// caller goes on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    ASSERT_TRUE(dw::paths::ensureFolder(QFileInfo(path).path()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Builds the Info.plist of a design. The keywords are "Test" plus the design's name, which the
// keyword filter in RegistrationKeepsTheNewestUsableCopy relies on. The minimum defaults to 0,
// which passes the 214 set in SetUp.
QVariantMap info(const QString& name, const QString& identifier, const QString& version, qint64 minimum = 0)
{
    return {{QStringLiteral("CFBundleName"), name},
            {QStringLiteral("CFBundleIdentifier"), identifier},
            {QStringLiteral("CFBundleVersion"), version},
            {QStringLiteral("QMMinimumVersion"), minimum},
            {QStringLiteral("QMKeywords"), QStringList{QStringLiteral("Test"), name}}};
}

// A folder design is these two files; the body defaults to "<p/>".
void writeDesign(const QString& folder, const QVariantMap& infoPlist, const QString& body = QStringLiteral("<p/>"))
{
    writeFile(folder + QStringLiteral("/Info.plist"), dw::plist::write(infoPlist));
    writeFile(folder + QStringLiteral("/body.html"), body.toUtf8());
}

// The folder registerDesignTemplates reads user designs from, and the one
// downloadAndInstallRemoteTemplate installs into, as the install test checks.
QString userFolder(const QString& name)
{
    return QDir(QMDesignTemplateManager::userTemplatesDirectory()).filePath(name);
}

// m_xdg is declared before m_manager, so the temporary home is in place when the manager is built
// and is removed only after the manager is gone, members being destroyed in reverse order.
class DesignTemplates : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each test starts from the application's registered defaults; if registering fails the
        // test stops here.
        ASSERT_TRUE(registerApplicationDefaults(dw::UserDefaults::standard()));
        // Registration skips designs whose QMMinimumVersion is above this: with 214, a design
        // asking for 215 is dropped and one asking for 214 is kept.
        m_manager.setMinimumQMTemplateVersion(214);
    }

    dw::test::TemporaryXdg m_xdg;
    QMDesignTemplateManager m_manager;
};

} // namespace

TEST_F(DesignTemplates, FoldersAndSingleFilesAreRead)
{
    // A single HTML file is a design by itself: its name is the file name without extension, its
    // identifier "custom." plus the full file name, and it gets version "1.0" and
    // autoIncludeImages.
    writeFile(m_xdg.path(QStringLiteral("Shop.html")), "<b>[[item.title]]</b>");
    const auto single = QMDesignTemplate::designTemplateWithPath(m_xdg.path(QStringLiteral("Shop.html")));
    ASSERT_TRUE(single);
    EXPECT_EQ(single->name(), QStringLiteral("Shop"));
    EXPECT_EQ(single->identifier(), QStringLiteral("custom.Shop.html"));
    EXPECT_EQ(single->versionString(), QStringLiteral("1.0"));
    EXPECT_EQ(single->version(), 1.0f);
    EXPECT_TRUE(single->autoIncludeImages());
    EXPECT_EQ(single->body(), QStringLiteral("<b>[[item.title]]</b>"));

    // Without CFBundleVersion the version string is null and the number 0, unlike the single
    // file's 1.0 default.
    QVariantMap noVersion = info(QStringLiteral("Lower"), QStringLiteral("t.lower"), QString());
    noVersion.remove(QStringLiteral("CFBundleVersion"));
    // Layout names come from the QMLayoutEnabled_ conditions in the body, underscores turned to
    // spaces, each name once in the order first met: Two_Columns, Wide, Two_Columns give two
    // names.
    writeDesign(m_xdg.path(QStringLiteral("Lower.designtemplate")), noVersion,
                QStringLiteral("[[if QMLayoutEnabled_Two_Columns]]a[[endif]][[if QMLayoutEnabled_Wide]]b[[endif]]"
                               "[[if QMLayoutEnabled_Two_Columns]]c[[endif]]"));
    const auto lower = QMDesignTemplate::designTemplateWithPath(m_xdg.path(QStringLiteral("Lower.designtemplate")));
    ASSERT_TRUE(lower);
    EXPECT_TRUE(lower->versionString().isNull());
    EXPECT_EQ(lower->version(), 0.0f);
    EXPECT_FALSE(lower->autoIncludeImages());
    EXPECT_EQ(lower->layoutNames(), (QStringList{QStringLiteral("Two Columns"), QStringLiteral("Wide")}));

    // A plist with no CFBundleName yields no design, and neither does a .txt file.
    writeDesign(m_xdg.path(QStringLiteral("Nameless.designTemplate")), {{QStringLiteral("CFBundleVersion"), 1}});
    EXPECT_FALSE(QMDesignTemplate::designTemplateWithPath(m_xdg.path(QStringLiteral("Nameless.designTemplate"))));
    writeFile(m_xdg.path(QStringLiteral("notes.txt")), "x");
    EXPECT_FALSE(QMDesignTemplate::designTemplateWithPath(m_xdg.path(QStringLiteral("notes.txt"))));
}

// A design that someone else made may hold a pipe where a file belongs: it is not read (it would
// block for good), and the design reads as broken.
TEST_F(DesignTemplates, APipeInADesignFolderIsNotRead)
{
    // mkfifo makes a named pipe; the ASSERT returns only from this lambda.
    const auto pipe = [](const QString& path) {
        ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0) << path.toStdString();
    };
    // When Info.plist itself is a pipe, no design is made at all.
    const QString settings = m_xdg.path(QStringLiteral("Settings.designTemplate"));
    ASSERT_TRUE(dw::paths::ensureFolder(settings));
    pipe(settings + QStringLiteral("/Info.plist"));
    EXPECT_FALSE(QMDesignTemplate::designTemplateWithPath(settings));

    // With a readable Info.plist the design still loads, but its piped body reads as empty and its
    // piped thumbnail gives a null preview.
    const QString body = m_xdg.path(QStringLiteral("Body.designTemplate"));
    writeFile(body + QStringLiteral("/Info.plist"),
              dw::plist::write(info(QStringLiteral("Body"), QStringLiteral("t.body"), QStringLiteral("1"))));
    pipe(body + QStringLiteral("/body.html"));
    pipe(body + QStringLiteral("/thumbnail.jpg"));
    const auto design = QMDesignTemplate::designTemplateWithPath(body);
    ASSERT_TRUE(design);
    EXPECT_TRUE(design->body().isEmpty());
    EXPECT_TRUE(design->staticPreview().isNull());
}

TEST_F(DesignTemplates, EditingPreviewWrapsWholePictureTagsWithPlaceholders)
{
    // Only img tags whose src is a [[...]] placeholder get wrapped in [[imageStartElement]] and
    // [[imageEndElement]]: plain.jpg is left alone, and the last tag, which has no closing >,
    // stays unwrapped.
    writeFile(m_xdg.path(QStringLiteral("Pics.html")),
              "<img src=\"[[a]]\"><img src=\"plain.jpg\"><img class=\"x\" src=\"[[b]]\"/>tail<img src=\"[[c]]\"");
    const auto design = QMDesignTemplate::designTemplateWithPath(m_xdg.path(QStringLiteral("Pics.html")));
    ASSERT_TRUE(design);
    EXPECT_EQ(design->bodyPreparedForEditingPreview(),
              QStringLiteral("[[imageStartElement]]<img src=\"[[a]]\">[[imageEndElement]]<img src=\"plain.jpg\">"
                             "[[imageStartElement]]<img class=\"x\" src=\"[[b]]\"/>[[imageEndElement]]tail"
                             "<img src=\"[[c]]\""));
}

TEST_F(DesignTemplates, RegistrationKeepsTheNewestUsableCopy)
{
    // Linen2 carries a built-in's identifier at version 2.0 and replaces it, while Mono Copy at
    // 1.0 loses to the built-in with its identifier; the lookups below check both by name.
    writeDesign(userFolder(QStringLiteral("Linen2.designTemplate")),
                info(QStringLiteral("Classic Linen 2"), QStringLiteral("com.quillmart.design.classic-linen"),
                     QStringLiteral("2.0")));
    writeDesign(
        userFolder(QStringLiteral("Mono.designTemplate")),
        info(QStringLiteral("Mono Copy"), QStringLiteral("com.quillmart.design.modern-mono"), QStringLiteral("1.0")));
    writeDesign(userFolder(QStringLiteral("Future.designTemplate")),
                info(QStringLiteral("Future"), QStringLiteral("t.future"), QStringLiteral("1"), 215));
    writeDesign(userFolder(QStringLiteral("Now.designTemplate")),
                info(QStringLiteral("Now"), QStringLiteral("t.now"), QStringLiteral("1"), 214));
    // A design in the paid folder is registered and its identifier listed by
    // paidDesignIdentifiers.
    writeDesign(QDir(QMDesignTemplateManager::paidDesignsDirectory()).filePath(QStringLiteral("Bought.designTemplate")),
                info(QStringLiteral("bought"), QStringLiteral("t.bought"), QStringLiteral("1")));
    m_manager.registerDesignTemplates();

    EXPECT_EQ(m_manager.designTemplateWithIdentifier(QStringLiteral("com.quillmart.design.classic-linen"))->name(),
              QStringLiteral("Classic Linen 2"));
    EXPECT_EQ(m_manager.designTemplateWithIdentifier(QStringLiteral("com.quillmart.design.modern-mono"))->name(),
              QStringLiteral("Modern Mono"));
    EXPECT_FALSE(m_manager.designTemplateWithIdentifier(QStringLiteral("t.future")));
    EXPECT_TRUE(m_manager.designTemplateWithIdentifier(QStringLiteral("t.now")));
    EXPECT_EQ(m_manager.paidDesignIdentifiers(), QStringList{QStringLiteral("t.bought")});

    // The list merges built-in, user and paid designs, sorted by name with case ignored: "bought"
    // comes before "Classic Linen 2". Future is missing because of its minimum version, and Modern
    // Mono appears once.
    QStringList names;
    for (const auto& design : m_manager.designTemplates())
        names << design->name();
    EXPECT_EQ(names,
              (QStringList{QStringLiteral("bought"), QStringLiteral("Classic Linen 2"), QStringLiteral("Fresh Market"),
                           QStringLiteral("Gallery Showcase"), QStringLiteral("Harbour Blue"),
                           QStringLiteral("Modern Mono"), QStringLiteral("Now"), QStringLiteral("Sunset Boutique")}));
    // "All" heads the keyword list. With "Test" and "Now" only Now matches, though every user
    // design has "Test", so a design must carry each keyword given; "All" among them matches every
    // design.
    EXPECT_EQ(m_manager.keywords().first(), QStringLiteral("All"));
    EXPECT_EQ(m_manager.designTemplatesForKeywords({QStringLiteral("Test"), QStringLiteral("Now")}).size(), 1);
    EXPECT_EQ(m_manager.designTemplatesForKeywords({QStringLiteral("All"), QStringLiteral("Now")}).size(),
              names.size());

    // Disabling an identifier drops it from the active list after updateActiveDesignTemplates, yet
    // designTemplateWithIdentifier still finds it.
    QMPreferencesManager::sharedInstance().setDisabledDesignTemplateIdentifiers({QStringLiteral("t.now")});
    m_manager.updateActiveDesignTemplates();
    EXPECT_EQ(m_manager.activeDesignTemplates().size(), names.size() - 1);
    EXPECT_EQ(m_manager.indexOfActiveTemplateWithIdentifier(QStringLiteral("t.now")),
              QMDesignTemplateManager::NotFound);
    EXPECT_TRUE(m_manager.designTemplateWithIdentifier(QStringLiteral("t.now")));

    const auto mono = m_manager.designTemplateWithIdentifier(QStringLiteral("com.quillmart.design.modern-mono"));
    // A built-in's short path is "built-in/" plus its folder name, and the lookup also takes the
    // name with .html in place of .designTemplate.
    EXPECT_EQ(m_manager.shortPathForTemplate(*mono), QStringLiteral("built-in/Modern Mono.designTemplate"));
    EXPECT_EQ(m_manager.designTemplateForShortPath(QStringLiteral("built-in/Modern Mono.html")), mono);
}

TEST_F(DesignTemplates, InstallFromTheTemplateServerIsAllOrNothing)
{
    dw::test::FakeHttpServer server;
    // Shop's thumbnail answers 300 and is still taken as its image data, while Broken's 301 fails
    // Broken's whole install.
    server.addRoute({.path = "/designs/Shop/body.html"}, {.status = 200, .body = "<p>[[description]]</p>"});
    server.addRoute({.path = "/designs/Shop/thumbnail.jpg"}, {.status = 300, .body = "JPEG"});
    server.addRoute({.path = "/designs/Broken/body.html"}, {.status = 200, .body = "<p/>"});
    server.addRoute({.path = "/designs/Broken/thumbnail.jpg"}, {.status = 301, .body = "moved"});
    const QString base = server.url(QStringLiteral("/designs"));

    auto shop = QMDesignTemplate::remoteTemplateWithInfoPlist(
        info(QStringLiteral("Shop"), QStringLiteral("t.shop"), QStringLiteral("1")));
    ASSERT_TRUE(m_manager.downloadAndInstallRemoteTemplate(*shop, base));
    const auto installed = m_manager.designTemplateWithIdentifier(QStringLiteral("t.shop"));
    ASSERT_TRUE(installed);
    EXPECT_EQ(installed->path(), userFolder(QStringLiteral("Shop.designTemplate")));
    EXPECT_EQ(installed->body(), QStringLiteral("<p>[[description]]</p>"));
    EXPECT_EQ(installed->imageData(), QByteArray("JPEG"));

    auto broken = QMDesignTemplate::remoteTemplateWithInfoPlist(
        info(QStringLiteral("Broken"), QStringLiteral("t.broken"), QStringLiteral("1")));
    EXPECT_FALSE(m_manager.downloadAndInstallRemoteTemplate(*broken, base));
    // A design name of "../../evil" and a QMRemoteDirectory of ".." are both refused.
    QVariantMap escaping = info(QStringLiteral("../../evil"), QStringLiteral("t.evil"), QStringLiteral("1"));
    EXPECT_FALSE(
        m_manager.downloadAndInstallRemoteTemplate(*QMDesignTemplate::remoteTemplateWithInfoPlist(escaping), base));
    escaping = info(QStringLiteral("Evil"), QStringLiteral("t.evil"), QStringLiteral("1"));
    escaping.insert(QStringLiteral("QMRemoteDirectory"), QStringLiteral(".."));
    EXPECT_FALSE(
        m_manager.downloadAndInstallRemoteTemplate(*QMDesignTemplate::remoteTemplateWithInfoPlist(escaping), base));
    // Failed installs leave nothing behind in the user folder, hidden entries included: only
    // Shop's folder remains.
    EXPECT_EQ(QDir(QMDesignTemplateManager::userTemplatesDirectory())
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("Shop.designTemplate")});
    EXPECT_EQ(server.requests().size(), 4u);

    // A 4×3 PNG served under the thumbnail.jpg name still decodes, and both the static preview and
    // the thumbnail keep the 4×3 size.
    QImage picture(4, 3, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QBuffer png;
    ASSERT_TRUE(png.open(QIODevice::WriteOnly) && picture.save(&png, "PNG"));
    server.addRoute({.path = "/designs/Pic/thumbnail.jpg"}, {.status = 200, .body = png.data()});
    auto offered = QMDesignTemplate::remoteTemplateWithInfoPlist(
        info(QStringLiteral("Pic"), QStringLiteral("t.pic"), QStringLiteral("1")));
    offered->downloadPreviewThumbFromBaseURL(base);
    EXPECT_EQ(offered->staticPreview().size(), QSize(4, 3));
    EXPECT_EQ(offered->previewThumbnail().size(), QSize(4, 3));
}

TEST_F(DesignTemplates, RemoteResourcesAreCachedAndUsedInTheBody)
{
    dw::test::FakeHttpServer server;
    server.addRoute({.path = "/res/style.css"}, {.status = 200, .body = "p{}"});
    server.addRoute({.path = "/res/missing.png"}, dw::test::FakeHttpReply{.status = 404});
    // Points the API server name at the local host; it is set back at the end of the test.
    DWEbayConnectorForTesting::setAPIServerName(QStringLiteral("127.0.0.1"));
    const QString css = server.url(QStringLiteral("/res/style.css"));
    const QString missing = server.url(QStringLiteral("/res/missing.png"));

    QVariantMap good = info(QStringLiteral("Remote"), QStringLiteral("t.remote"), QStringLiteral("1"));
    good.insert(QStringLiteral("QMRemoteResources"), QStringList{css});
    writeDesign(userFolder(QStringLiteral("Remote.designTemplate")), good,
                QStringLiteral("<link href=\"%1\">").arg(css));
    QVariantMap bad = info(QStringLiteral("Bad"), QStringLiteral("t.bad"), QStringLiteral("1"));
    bad.insert(QStringLiteral("QMRemoteResources"), QStringList{missing});
    writeDesign(userFolder(QStringLiteral("Bad.designTemplate")), bad, QStringLiteral("<img src=\"%1\">").arg(missing));
    // This design is never written to disk; it is used only for its ".." identifier below.
    QVariantMap escaping = info(QStringLiteral("Escaping"), QStringLiteral(".."), QStringLiteral("1"));
    escaping.insert(QStringLiteral("QMRemoteResources"), QStringList{css});
    m_manager.registerDesignTemplates();

    const auto remote = m_manager.designTemplateWithIdentifier(QStringLiteral("t.remote"));
    const QString cached = m_manager.localPathForCachedResource(css, *remote);
    EXPECT_EQ(cached, QDir(dw::paths::cachesFolder()).filePath(QStringLiteral("DesignTemplates/t.remote/1/style.css")));
    EXPECT_EQ(m_manager.bodyForTemplateUsingCachedResources(*remote),
              QStringLiteral("<link href=\"file://%1\">").arg(cached));
    EXPECT_TRUE(QFile::exists(cached));
    // A resource that answers 404 is not cached and its URL stays in the body unchanged.
    EXPECT_EQ(
        m_manager.bodyForTemplateUsingCachedResources(*m_manager.designTemplateWithIdentifier(QStringLiteral("t.bad"))),
        QStringLiteral("<img src=\"%1\">").arg(missing));
    // An identifier of ".." gives a null cache path rather than one outside the cache folder.
    EXPECT_TRUE(
        m_manager.localPathForCachedResource(css, *QMDesignTemplate::remoteTemplateWithInfoPlist(escaping)).isNull());
    DWEbayConnectorForTesting::setAPIServerName(QStringLiteral("api.ebay.com"));
}

namespace {

// Raises the log level to 1 for its scope so the manager's log lines reach the console capture;
// the destructor drops the cached level so later code reads it afresh.
struct ScopedLogging
{
    ScopedLogging() { QMSetLogLevel(1); }
    ~ScopedLogging() { QMResetCachedLogLevel(); }
};

// Records what the manager asks of the progress panel, and where in the run the server was asked.
class RecordingPanel : public QMDesignResourceProgress
{
public:
    void showProgressPanelWithMessage(const QString& message) override
    {
        events << QStringLiteral("show ") + message;
        shown = true;
    }
    void hideProgressPanel() override
    {
        events << QStringLiteral("hide");
        shown = false;
    }
    QStringList events;
    // Atomic because the server's route handler reads it while the manager is waiting for the
    // reply.
    std::atomic<bool> shown{false};
};

} // namespace

TEST_F(DesignTemplates, BoughtDesignsAreFetchedAgainByTheirTransactionIDs)
{
    dw::test::FakeHttpServer server;
    // The server offers version 2 of the design; its plist has no transaction ID.
    QVariantMap served = info(QStringLiteral("Bought Linen"), QStringLiteral("t.bought"), QStringLiteral("2"));
    server.addRoute({.path = "/templates/paid/TX-42/Info.plist"}, {.status = 200, .body = dw::plist::write(served)});
    std::atomic<bool> gone{false};
    server.addRoute({.path = "/templates/paid/TX-42/body.html"}, [&](const dw::test::FakeHttpRequest&) {
        return gone ? dw::test::FakeHttpReply{.status = 404} : dw::test::FakeHttpReply{.body = "<p>new</p>"};
    });
    server.addRoute({.path = "/templates/paid/TX-42/thumbnail.jpg"}, {.status = 200, .body = "JPEG"});
    dw::UserDefaults::standard().setObject(server.url(QStringLiteral("/templates")),
                                           QStringLiteral("QMDesignTemplateServerURL"));
    QVariantMap bought = info(QStringLiteral("Bought Linen"), QStringLiteral("t.bought"), QStringLiteral("1"));
    // The stored transaction ID has spaces, a tab and a newline; with these removed it is "TX-42",
    // the folder the routes above serve.
    bought.insert(QStringLiteral("designShopTransactionID"), QStringLiteral(" TX-\t42\n"));
    writeDesign(
        QDir(QMDesignTemplateManager::paidDesignsDirectory()).filePath(QStringLiteral("Bought Linen.designTemplate")),
        bought, QStringLiteral("<p>old</p>"));
    m_manager.registerDesignTemplates();
    const auto builtIn = m_manager.designTemplateWithIdentifier(QStringLiteral("com.quillmart.design.modern-mono"));
    const auto paid = m_manager.designTemplateWithIdentifier(QStringLiteral("t.bought"));
    ASSERT_TRUE(builtIn && paid);

    ScopedLogging logging;
    dw::ScopedConsoleCapture console;
    // One design in the list that is not bought fails the whole call before any request is made,
    // though the paid one is logged first.
    EXPECT_FALSE(m_manager.updatePaidDesignTemplates({paid, builtIn}));
    EXPECT_EQ(console.lines(),
              (QStringList{QStringLiteral("re-downloading design: t.bought"),
                           QStringLiteral("ERROR: not a paid design: com.quillmart.design.modern-mono")}));
    EXPECT_TRUE(server.requests().empty()) << "nothing is fetched for a list with a design not bought";

    // Three requests: Info.plist, body.html and thumbnail.jpg under /templates/paid/TX-42.
    EXPECT_TRUE(m_manager.updatePaidDesignTemplates({paid}));
    EXPECT_EQ(server.requests().size(), 3u) << "the cleaned transaction ID names the design on the server";
    const auto fetched = m_manager.designTemplateWithIdentifier(QStringLiteral("t.bought"));
    ASSERT_TRUE(fetched);
    EXPECT_EQ(fetched->versionString(), QStringLiteral("2"));
    EXPECT_EQ(fetched->body(), QStringLiteral("<p>new</p>"));
    // The installed plist gets back the cleaned transaction ID that the served one lacked.
    EXPECT_EQ(fetched->infoPlist()->value(QStringLiteral("designShopTransactionID")), QStringLiteral("TX-42"))
        << "still a bought design";
    EXPECT_EQ(m_manager.paidDesignIdentifiers(), QStringList{QStringLiteral("t.bought")});

    // A design the server no longer has: NO, and the copy at hand stays.
    gone = true;
    EXPECT_FALSE(m_manager.updatePaidDesignTemplates({fetched}));
    EXPECT_EQ(m_manager.designTemplateWithIdentifier(QStringLiteral("t.bought"))->body(), QStringLiteral("<p>new</p>"));
}

TEST_F(DesignTemplates, CachingRemoteResourcesShowsTheProgressPanelMeanwhile)
{
    std::atomic<bool> fetchedWhileShown{false};
    auto panel = std::make_shared<RecordingPanel>();
    dw::test::FakeHttpServer server;
    server.addRoute({.path = "/res/big.css"}, [&](const dw::test::FakeHttpRequest&) {
        // Records whether the panel was up at the moment the request arrived.
        fetchedWhileShown = panel->shown.load();
        return dw::test::FakeHttpReply{.status = 200, .body = "p{}", .delay = std::chrono::milliseconds(200)};
    });
    DWEbayConnectorForTesting::setAPIServerName(QStringLiteral("127.0.0.1"));
    const QString css = server.url(QStringLiteral("/res/big.css"));
    QVariantMap remote = info(QStringLiteral("Remote"), QStringLiteral("t.remote"), QStringLiteral("1"));
    remote.insert(QStringLiteral("QMRemoteResources"), QStringList{css});
    writeDesign(userFolder(QStringLiteral("Remote.designTemplate")), remote);
    m_manager.registerDesignTemplates();
    const auto design = m_manager.designTemplateWithIdentifier(QStringLiteral("t.remote"));

    QMDesignResourceProgress::install(panel);
    // The panel is shown with its message before the fetch and hidden once it ends.
    EXPECT_TRUE(m_manager.downloadRemoteResourcesForTemplate(*design));
    EXPECT_EQ(panel->events, (QStringList{QStringLiteral("show Caching Design Resources"), QStringLiteral("hide")}));
    EXPECT_TRUE(fetchedWhileShown) << "the file was fetched while the panel showed";
    panel->events.clear();
    // The resource is cached by now, so the second call fetches nothing and the panel is not
    // shown.
    EXPECT_TRUE(m_manager.downloadRemoteResourcesForTemplate(*design));
    EXPECT_TRUE(panel->events.isEmpty()) << "nothing to fetch: no panel";
    // Removes the panel so later tests do not report to it.
    QMDesignResourceProgress::install(nullptr);
    DWEbayConnectorForTesting::setAPIServerName(QStringLiteral("api.ebay.com"));
}

// The design servers are bounded like every remote: a thumbnail, a design's file or a bought
// design that is too large, trickles or never comes is given up within the bounds, nothing of it
// is kept, and the log says which server did what.
TEST_F(DesignTemplates, HostileDesignServersAreGivenUpWithinTheirBounds)
{
    DWEbayConnectorForTesting::setAPIServerName(QStringLiteral("127.0.0.1"));
    ScopedLogging logging;
    // The largest of the three caps: the unannounced answer passes every one of them.
    for (const auto& row : dw::test::hostileReplies(qint64(16) << 20)) {
        SCOPED_TRACE(row.name);
        // Scales the HTTP time limits for this row by the row's own factor until fast leaves
        // scope.
        const dw::ScopedHttpTimeScale fast(row.millisecondsPerSecond);
        dw::test::FakeHttpServer server;
        // An empty route matches every path, so the thumbnail, the resource and the bought design
        // all get the row's reply.
        server.addRoute({}, row.reply);
        dw::UserDefaults::standard().setObject(server.url(QStringLiteral("/templates")),
                                               QStringLiteral("QMDesignTemplateServerURL"));
        const QString css = server.url(QStringLiteral("/res/style.css"));
        QVariantMap remote = info(QStringLiteral("Remote"), QStringLiteral("t.remote"), QStringLiteral("1"));
        remote.insert(QStringLiteral("QMRemoteResources"), QStringList{css});
        writeDesign(userFolder(QStringLiteral("Remote.designTemplate")), remote);
        QVariantMap bought = info(QStringLiteral("Bought"), QStringLiteral("t.bought"), QStringLiteral("1"));
        bought.insert(QStringLiteral("designShopTransactionID"), QStringLiteral("TX-1"));
        writeDesign(
            QDir(QMDesignTemplateManager::paidDesignsDirectory()).filePath(QStringLiteral("Bought.designTemplate")),
            bought);
        // Each row rewrites the two designs and registers again against this row's server URL.
        m_manager.registerDesignTemplates();
        dw::ScopedConsoleCapture console;

        auto offered = QMDesignTemplate::remoteTemplateWithInfoPlist(
            info(QStringLiteral("Pic"), QStringLiteral("t.pic"), QStringLiteral("1")));
        offered->downloadPreviewThumbFromBaseURL(server.url(QStringLiteral("/designs")));
        EXPECT_TRUE(offered->previewThumbnail().isNull());
        const auto design = m_manager.designTemplateWithIdentifier(QStringLiteral("t.remote"));
        EXPECT_FALSE(m_manager.downloadRemoteResourcesForTemplate(*design));
        EXPECT_FALSE(QFile::exists(m_manager.localPathForCachedResource(css, *design)));
        EXPECT_FALSE(
            m_manager.updatePaidDesignTemplates({m_manager.designTemplateWithIdentifier(QStringLiteral("t.bought"))}));

        // Each of the three failures logs the row's words once; two of them name the design
        // template server and one the design shop.
        const QString log = console.lines().join(u'\n');
        EXPECT_EQ(log.count(QLatin1String("the design template server")), 2) << log.toStdString();
        EXPECT_EQ(log.count(QLatin1String("the design shop")), 1) << log.toStdString();
        EXPECT_EQ(log.count(row.words), 3) << log.toStdString();
        // Stops this row's server before the next row starts its own.
        server.stop();
    }
    DWEbayConnectorForTesting::setAPIServerName(QStringLiteral("api.ebay.com"));
}

// The seller waits for a design's files: however many it names, they share one time limit, so a
// server that answers each of them slowly, each within the limit, is still given up within it.
TEST_F(DesignTemplates, TheFilesOfOneDesignShareOneTimeLimit)
{
    const dw::ScopedHttpTimeScale fast(dw::test::kHostileTimeScale); // the 120 s pass in 1.2 s
    DWEbayConnectorForTesting::setAPIServerName(QStringLiteral("127.0.0.1"));
    dw::test::FakeHttpServer server;
    // 50 s for each file: well within the limit, but three of them are not.
    server.addRoute({.path = "/res/", .pathIsPrefix = true},
                    dw::test::FakeHttpReply{.body = "p{}", .delay = std::chrono::milliseconds(500)});
    QStringList files;
    for (const char* name : {"/res/a.css", "/res/b.css", "/res/c.css"})
        files << server.url(QLatin1String(name));
    QVariantMap remote = info(QStringLiteral("Remote"), QStringLiteral("t.remote"), QStringLiteral("1"));
    remote.insert(QStringLiteral("QMRemoteResources"), files);
    writeDesign(userFolder(QStringLiteral("Remote.designTemplate")), remote);
    m_manager.registerDesignTemplates();
    const auto design = m_manager.designTemplateWithIdentifier(QStringLiteral("t.remote"));

    // Three files at 50 s each make 150 s, past the shared 120 s limit, so the call fails.
    EXPECT_FALSE(m_manager.downloadRemoteResourcesForTemplate(*design));
    // Nothing of the last file is kept in the cache.
    EXPECT_FALSE(QFile::exists(m_manager.localPathForCachedResource(files.last(), *design)));
    DWEbayConnectorForTesting::setAPIServerName(QStringLiteral("api.ebay.com"));
}
