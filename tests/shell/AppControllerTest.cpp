// The application delegate: start-up order, the first-run decision, the launch checks, the
// sign-in address and callback, the reports of the application-wide operations, the editing
// commands' routing.

#include "ShellTestSupport.h"

#include "DWCoreDataEbayDataClasses/SQCategoriesDatabase.h"
#include "DWCoreDataEbayDataClasses/SQCategoryDataManager.h"
#include "DWCoreDataEbayDataClasses/SQCategoryDataManagerForTesting.h"
#include "DWKit/DWOperation/DWNSOperation.h"
#include "DWKit/QMLogManager.h"
#include "DWKit/QMLogManagerForTesting.h"
#include "DWKit/gui/QMUndoManager.h"
#include "Operations/QMEbayDataSource.h"
#include "Operations/QMFetchTokenOperation.h"
#include "Operations/QMGetEbayDataOperation.h"
#include "Operations/QMGetEbayDataVersionsOperation.h"
#include "Operations/QMOperationManager.h"
#include "description/QMDesignTemplateManager.h"
#include "model/QMApplicationDefaults.h"
#include "model/QMEbayItem.h"
#include "model/QMPreferencesManager.h"
#include "model/QMSiteDescriptionManager.h"
#include "platform/core/Clock.h"
#include "platform/core/ClockForTesting.h"
#include "platform/core/ConsoleOutput.h"
#include "platform/core/DWAssert.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/Paths.h"
#include "platform/core/UserDefaults.h"
#include "platform/core/ValueTransformer.h"
#include "platform/network/HttpClient.h"
#include "shell/QMBAppController.h"
#include "shell/QMBApplication.h"
#include "shell/QMBSingleInstance.h"
#include "tests/support/DrainMainThread.h"
#include "tests/support/EventGuard.h"
#include "tests/support/ScriptedAlertPresenter.h"
#include "tests/support/ShownAlertBoxes.h"
#include "tests/support/TemporaryXdg.h"
#include "tests/support/ebay/FakeTradingApi.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimeZone>
#include <QUndoCommand>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

namespace {

// Parent folders are created first, so paths deep inside the test's folder work. The ASSERT only
// returns from this helper: a failed open is recorded, but the caller goes on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray plist(const QByteArray& entries)
{
    return R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict>)" + entries + "</dict></plist>";
}

// A delegate whose neighbours only note that they were asked.
class Launch : public ::testing::Test
{
protected:
    // Every service the controller would call is replaced by a recorder that appends a step name
    // to m_steps, so tests compare the order of calls. The log manager and the category data are
    // reset first, so no earlier test's state leaks in.
    Launch()
    {
        QMLogManagerForTesting::resetSharedInstance();
        EXPECT_TRUE(registerApplicationDefaults(dw::UserDefaults::standard()));
        SQCategoryDataManagerForTesting::unloadAll(*QMCategoryDataManager::sharedQMCategoryDataManager());
        m_controller = QMBAppController::create();
        auto& services = m_controller->services();
        services.handleStartFromReadOnlyLocation = [this] { m_steps << QStringLiteral("read-only check"); };
        services.migrateCategories = [this] { m_steps << QStringLiteral("migrate"); };
        services.checkForCrash = [this] { m_steps << QStringLiteral("crash log"); };
        services.checkForUpdate = [this] { m_steps << QStringLiteral("update"); };
        // Returns m_reachable, which is false unless a test sets it. By default a version check is
        // recorded but nothing reaches the network.
        services.ebayAPIReachable = [this] {
            m_steps << QStringLiteral("version check");
            return m_reachable;
        };
        services.showIntroPanel = [this](QMBAppController&) { m_steps << QStringLiteral("assistant"); };
        services.openUntitledDocument = [this] { m_steps << QStringLiteral("untitled"); };
        // Records the file's name and its contents, so a test can tell which file was read. A file
        // that cannot be opened returns false and records nothing.
        services.openDocument = [this](const QString& path, QString*) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                return false;
            m_steps << QStringLiteral("open ") + QFileInfo(path).fileName() + QStringLiteral(": ") +
                           QString::fromUtf8(file.readAll());
            return true;
        };
    }
    // Queued operations are allowed to finish and their pending events are delivered while the
    // controller still exists. Only then is the data source uninstalled and the controller
    // released. Category data and the log manager are reset again for the next test.
    ~Launch() override
    {
        auto manager = QMOperationManager::sharedQMOperationManager();
        manager->multiThreadedOperationQueue().waitUntilAllOperationsAreFinished();
        QCoreApplication::processEvents();
        QMEbayDataSource::install(nullptr);
        m_controller.reset();
        SQCategoryDataManagerForTesting::unloadAll(*QMCategoryDataManager::sharedQMCategoryDataManager());
        QMLogManagerForTesting::resetSharedInstance();
    }

    // A listing file in the test's folder that holds its own name.
    QString listing(const QString& name) const
    {
        QString path = m_xdg.path(QStringLiteral("listings/") + name);
        writeFile(path, name.toUtf8());
        return path;
    }

    // The number of documents opened once the arguments' files have been read.
    int openAndWait(const QStringList& arguments)
    {
        // -1 marks "not called yet", because the callback may come on a later turn of the event
        // loop. On timeout the expectation fails and -1 is returned.
        int opened = -1;
        m_controller->openFilesAndURLs(arguments, [&](int count) { opened = count; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return opened >= 0; }, dw::test::kEventGuardMilliseconds));
        return opened;
    }

    // Writes a file either at the old per-site data path in the application support folder or at
    // the current store path, both for the default site. FirstRunDecision's rows depend on which
    // of the two exists.
    static void makeCategoryStore(bool deprecated)
    {
        const qint64 site = QMPreferencesManager::sharedInstance().defaultSiteID();
        writeFile(deprecated ? SQCategoryDataManager::filePathInFolder(dw::paths::applicationSupportFolder(),
                                                                       QStringLiteral("Categories%@.data"), site)
                             : SQCategoriesDatabase::storePathForSiteID(site),
                  "store");
    }

    // m_xdg is declared first, so its folders exist before the constructor body registers defaults
    // and creates the controller.
    dw::test::TemporaryXdg m_xdg;
    dw::test::ScriptedAlertPresenter m_alerts;
    std::shared_ptr<QMBAppController> m_controller;
    QStringList m_steps;
    // Read by the ebayAPIReachable service on each version check.
    bool m_reachable = false;
};

} // namespace

TEST(StartUp, RegistersTheDefaultsThenTheLocalizedOnesWithTheFooterAndTheMoneyTransformer)
{
    struct Row
    {
        const char* name;
        bool defaults;
        bool localized;
        bool footer;
        const char* assertion;
    } rows[] = {
        {"every resource", true, true, true, nullptr},
        {"no footer", true, true, false, nullptr},
        {"no defaults", false, true, true, "couldn't find defaults.plist"},
        {"no localized defaults", true, false, true, "couldn't find localized_defaults.plist"},
    };
    // Each row gets its own folders, so one row's resource files never serve another.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        dw::test::TemporaryXdg xdg;
        // The money transformer is cleared before each row, so the final check proves
        // registerDefaults registers it again.
        dw::ValueTransformer::setValueTransformer(nullptr, QStringLiteral("QMEbayMoneyTransformer"));
        const QString resources = xdg.path(QStringLiteral("resources/"));
        QDir().mkpath(resources);
        if (row.defaults)
            writeFile(resources + QStringLiteral("defaults.plist"),
                      plist("<key>greeting</key><string>plain</string><key>plainOnly</key><integer>3</integer>"));
        if (row.localized)
            writeFile(resources + QStringLiteral("localized_defaults.plist"),
                      plist("<key>greeting</key><string>localized</string>"));
        if (row.footer)
            writeFile(resources + QStringLiteral("DefaultFooter.rtf"), "{\\rtf1 Thank you!}");
        // QV_RESOURCES_DIR points registerDefaults at this row's folder for as long as the guard
        // lives.
        const dw::test::ScopedEnv folder("QV_RESOURCES_DIR", resources.toUtf8());

        // A missing plist must end registration with an InternalInconsistency naming the file. The
        // continue skips the checks that need successful registration.
        if (row.assertion) {
            try {
                QMBAppController::registerDefaults();
                ADD_FAILURE() << "no assertion";
            } catch (const dw::InternalInconsistency& broken) {
                EXPECT_TRUE(QString::fromUtf8(broken.what()).contains(QLatin1String(row.assertion))) << broken.what();
            }
            continue;
        }
        QMBAppController::registerDefaults();
        const auto& defaults = dw::UserDefaults::standard();
        // "greeting" is in both plists. The localized value wins because it is registered after
        // the plain one, while "plainOnly" comes from the plain plist alone.
        EXPECT_EQ(defaults.stringForKey(QStringLiteral("greeting")), QStringLiteral("localized")) << "registered last";
        EXPECT_EQ(defaults.integerForKey(QStringLiteral("plainOnly")), 3);
        EXPECT_EQ(defaults.dataForKey(QStringLiteral("footerData")),
                  row.footer ? QByteArray("{\\rtf1 Thank you!}") : QByteArray());
        QMEbayItem item;
        // "12,5" is read with a comma and stored as "12.50", which only happens when the
        // transformer found by name is in place.
        item.setMinimumBid(QStringLiteral("12,5"));
        EXPECT_EQ(item.minimumBid(), QStringLiteral("12.50")) << "the money transformer is found by its name";
    }
}

TEST_F(Launch, AwakeningRegistersTheDesignTemplatesFromVersion214)
{
    m_controller->awakeFromNib();
    const auto& templates = QMDesignTemplateManager::sharedInstance();
    EXPECT_EQ(templates.minimumQMTemplateVersion(), 214);
    EXPECT_FALSE(templates.designTemplates().isEmpty());
}

TEST_F(Launch, FirstRunDecision)
{
    struct Row
    {
        const char* name;
        bool alwaysShowIntro;
        bool store;
        bool deprecatedStore;
        bool processingOpenFile;
        bool finishedBefore;
        bool intro;
        bool untitled;
    } rows[] = {
        {"first start", false, false, false, false, false, true, false},
        {"first start opening a document", false, false, false, true, false, false, false},
        {"category store", false, true, false, false, false, false, true},
        {"old category file", false, false, true, false, false, false, true},
        {"always show the assistant", true, true, false, false, false, true, false},
        {"always, while a document opens", true, true, false, true, false, true, false},
        {"finished before, the download failed", false, false, false, false, true, false, true},
    };
    // The rows show that a category store in either location means this is not a first start, so
    // an untitled document opens. A first start shows the assistant unless a document is opening.
    // "Always show" wins even then. A finished assistant with no store also opens an untitled
    // document.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh folder per row keeps an earlier row's store file from counting, so defaults are
        // registered again in it.
        dw::test::TemporaryXdg xdg;
        ASSERT_TRUE(registerApplicationDefaults(dw::UserDefaults::standard()));
        if (row.store || row.deprecatedStore)
            makeCategoryStore(row.deprecatedStore);
        dw::UserDefaults::standard().setBool(row.alwaysShowIntro, QStringLiteral("alwaysShowIntro"));
        dw::UserDefaults::standard().setBool(row.finishedBefore, QLatin1String(kQMIntroPanelFinishedKey));
        m_controller->setProcessingOpenFile(row.processingOpenFile);
        EXPECT_EQ(m_controller->shouldOpenIntroWindow(), row.intro);
        EXPECT_EQ(m_controller->applicationShouldOpenUntitledFile(), row.untitled);
    }
}

TEST_F(Launch, TheAssistantReplacesTheLaunchChecksAndAnUntitledDocumentFollowsIt)
{
    // With no store and no finished assistant, only the read-only check runs before the assistant.
    // The migrate, crash, update and version steps are left out.
    m_controller->applicationDidFinishLaunching();
    EXPECT_EQ(m_steps, (QStringList{QStringLiteral("read-only check"), QStringLiteral("assistant")}));
    EXPECT_TRUE(m_controller->introWindowIsShown());

    m_controller->introPanelDidFinish();
    EXPECT_EQ(m_steps.last(), QStringLiteral("untitled"));
    EXPECT_FALSE(m_controller->introWindowIsShown());

    // The category data is still missing (its download failed): the next start does not show the
    // assistant again.
    m_steps.clear();
    // The services are copied before the controller is replaced because they belong to it. Their
    // lambdas capture the fixture, so the new controller still records into m_steps. The finished
    // flag persists in the defaults, so the second start skips the assistant.
    const QMBAppController::Services services = m_controller->services();
    m_controller = QMBAppController::create();
    m_controller->services() = services;
    m_controller->applicationDidFinishLaunching();
    EXPECT_FALSE(m_steps.contains(QStringLiteral("assistant"))) << m_steps.join(u',').toStdString();
    EXPECT_FALSE(m_controller->introWindowIsShown());
}

// A document the start names (from the file manager, the command line) shows without the
// assistant over it, also on a first start.
TEST_F(Launch, ADocumentOpenedAtStartShowsWithoutTheAssistant)
{
    const QString lamp = listing(QStringLiteral("lamp.qvlisting"));
    // This is a first start, yet the document named before launch finishing suppresses the
    // assistant. Every launch check then runs after the open.
    ASSERT_TRUE(m_controller->shouldOpenIntroWindow());
    EXPECT_EQ(openAndWait({lamp}), 1);
    m_controller->applicationDidFinishLaunching();
    EXPECT_EQ(m_steps,
              (QStringList{QStringLiteral("open lamp.qvlisting: lamp.qvlisting"), QStringLiteral("read-only check"),
                           QStringLiteral("migrate"), QStringLiteral("crash log"), QStringLiteral("update"),
                           QStringLiteral("version check")}));
    EXPECT_FALSE(m_controller->introWindowIsShown());
}

TEST_F(Launch, VersionCheckAfterTheConfiguredNumberOfDays)
{
    // A fixed clock makes "days ago" exact. With an interval of 7, "8 days ago" sets the last
    // check 691200 seconds before now and triggers a check. Exactly 7 days does not, so only
    // strictly more than the interval counts. A date in the future never triggers.
    const QDateTime now = QDateTime(QDate(2027, 3, 1), QTime(12, 0), QTimeZone::utc());
    dw::ManualClock clock(now);
    dw::ScopedClock useClock(clock);
    const QStringList checks{QStringLiteral("read-only check"), QStringLiteral("migrate"), QStringLiteral("crash log"),
                             QStringLiteral("update")};
    struct Row
    {
        const char* name;
        std::optional<double> daysAgo;
        bool check;
    } rows[] = {
        {"never checked", std::nullopt, true}, {"6 days ago", 6, false},
        {"exactly 7 days ago", 7, false},      {"8 days ago", 8, true},
        {"a date in the future", -1, false},
    };
    // A store exists, so no row is a first start and the assistant never replaces the checks.
    makeCategoryStore(false);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        m_steps.clear();
        auto& preferences = QMPreferencesManager::sharedInstance();
        preferences.setCategoriesCheckInterval(7);
        preferences.setCategoriesLastCheckDate(row.daysAgo ? now.addSecs(qint64(-*row.daysAgo * 86400)) : QDateTime());
        m_controller->applicationDidFinishLaunching();
        EXPECT_EQ(m_steps, row.check ? checks + QStringList{QStringLiteral("version check")} : checks);
    }
}

TEST_F(Launch, DocumentsAndTheCallbackAmongTheArgumentsOpen)
{
    bool tokenWanted = false;
    auto& center = dw::NotificationCenter::defaultCenter();
    const dw::ScopedObservation observation(
        center, center.addObserver(QLatin1String(kQMEbayTokenShouldBeFetchedNotification), nullptr,
                                   [&](const dw::Notification&) { tokenWanted = true; }));
    const QString lamp = listing(QStringLiteral("lamp.qvlisting"));
    const QString chair = listing(QStringLiteral("chair one.qvlisting"));
    // The second argument is a file URL, which is read as the file it names, including its space.
    // The third is the sign-in callback: it opens no document, so the count is 2, and it posts the
    // token notification.
    const int opened = openAndWait({lamp, QUrl::fromLocalFile(chair).toString(),
                                    QStringLiteral("quillmartvodar://org.quillmart.Vodar.gettoken/done?ebaytkn=")});
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(m_steps, (QStringList{QStringLiteral("open lamp.qvlisting: lamp.qvlisting"),
                                    QStringLiteral("open chair one.qvlisting: chair one.qvlisting")}));
    EXPECT_TRUE(tokenWanted);
}

// What a start names is read on a worker and only when it is an ordinary file: a device that never
// ends or a pipe that nobody writes to is refused at once, and every refusal is shown to the seller,
// in one alert for the one start.
TEST_F(Launch, ADocumentThatCannotBeOpenedIsReportedToTheSeller)
{
    // Only lamp opens. Every other readable file reports the damaged-file text through the error
    // out-parameter.
    m_controller->services().openDocument = [this](const QString& path, QString* error) {
        if (path.endsWith(QLatin1String("lamp.qvlisting"))) {
            m_steps << QStringLiteral("open lamp.qvlisting");
            return true;
        }
        *error = QStringLiteral("The file is damaged or is not a listing document.");
        return false;
    };
    const QString pipe = m_xdg.path(QStringLiteral("pipe.qvlisting"));
    // A FIFO with no writer would block a read forever, so the test relies on the controller
    // refusing it before any read.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const int opened =
        openAndWait({listing(QStringLiteral("broken.qvlisting")), QStringLiteral("/dev/zero"), pipe,
                     m_xdg.path(QStringLiteral("missing.qvlisting")), listing(QStringLiteral("lamp.qvlisting"))});
    // Of the five arguments, the broken listing fails in openDocument, /dev/zero and the pipe are
    // not ordinary files, and missing.qvlisting gives the system's error. One alert lists the four
    // in argument order as “name”: reason, one per line.
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(m_steps, QStringList{QStringLiteral("open lamp.qvlisting")}) << "one damaged file stops no other";
    const QString notAFile = QStringLiteral("It is not an ordinary file but a folder, a device or a pipe.");
    const std::pair<QString, QString> expected[] = {
        {QStringLiteral("broken.qvlisting"), QStringLiteral("The file is damaged or is not a listing document.")},
        {QStringLiteral("zero"), notAFile},
        {QStringLiteral("pipe.qvlisting"), notAFile},
        {QStringLiteral("missing.qvlisting"), QStringLiteral("No such file or directory")},
    };
    ASSERT_EQ(m_alerts.alerts().size(), 1);
    EXPECT_EQ(m_alerts.alerts().first().messageText, QStringLiteral("4 documents could not be opened."));
    QStringList lines;
    for (const auto& [name, error] : expected)
        lines << QStringLiteral("“%1”: %2").arg(name, error);
    EXPECT_EQ(m_alerts.alerts().first().informativeText, lines.join(u'\n'));

    // A start that names more documents than a seller opens at once gets the first ones; the rest
    // are in the one alert.
    m_alerts.clear();
    m_steps.clear();
    // The same path is given kMaximumDocumentsAtOnce + 2 times. The first kMaximumDocumentsAtOnce
    // are opened and the two beyond the limit are reported.
    QStringList many(QMBAppController::kMaximumDocumentsAtOnce + 2, listing(QStringLiteral("lamp.qvlisting")));
    EXPECT_EQ(openAndWait(many), QMBAppController::kMaximumDocumentsAtOnce);
    ASSERT_EQ(m_alerts.alerts().size(), 1);
    EXPECT_EQ(m_alerts.alerts().first().messageText, QStringLiteral("2 documents could not be opened."));
    EXPECT_TRUE(m_alerts.alerts().first().informativeText.contains(
        QStringLiteral("At most %1 documents are opened at once.").arg(QMBAppController::kMaximumDocumentsAtOnce)));
}

TEST_F(Launch, AStartWithoutArgumentsWhileNoWindowIsShownOpensAnUntitledDocument)
{
    // A store is written so this start is not a first run, and an empty argument list leads to an
    // untitled document rather than the assistant.
    makeCategoryStore(false);
    QMBSingleInstance instance;
    m_controller->awakeFromNib(&instance);
    m_steps.clear();
    // An empty argument list from a later start, with no window shown, opens an untitled document.
    Q_EMIT instance.argumentsReceived({});
    EXPECT_EQ(m_steps, QStringList{QStringLiteral("untitled")}) << "the last document was closed: a new one";

    QWidget window;
    window.show();
    m_steps.clear();
    Q_EMIT instance.argumentsReceived({});
    EXPECT_TRUE(m_steps.isEmpty()) << "a window is there: it comes to the front";
    window.hide();
    // Named files are read on a worker, so the open is waited for.
    Q_EMIT instance.argumentsReceived({listing(QStringLiteral("lamp.qvlisting"))});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_steps.isEmpty(); }, dw::test::kEventGuardMilliseconds));
    EXPECT_EQ(m_steps, QStringList{QStringLiteral("open lamp.qvlisting: lamp.qvlisting")})
        << "a document named: no untitled one";
}

TEST_F(Launch, OnlyTheExactCallbackAddressAsksForTheToken)
{
    struct Row
    {
        const char* address;
        bool accepted;
    } rows[] = {
        {"quillmartvodar://org.quillmart.Vodar.gettoken/ok?ebaytkn=&tknexp=", true},
        {"QuillmartVodar://org.quillmart.Vodar.gettoken", true},
        {"quillmartvodar://org.quillmart.vodar.gettoken/", false},
        {"quillmartvodar://org.quillmart.Vodar.gettoken.example.com/", false},
        {"quillmartvodar://org.quillmart.Vodar/", false},
        {"https://org.quillmart.Vodar.gettoken/", false},
        {"quillmartvodar:org.quillmart.Vodar.gettoken", false},
        {"", false},
    };
    int posted = 0;
    auto& center = dw::NotificationCenter::defaultCenter();
    const dw::ScopedObservation observation(center,
                                            center.addObserver(QLatin1String(kQMEbayTokenShouldBeFetchedNotification),
                                                               nullptr, [&](const dw::Notification&) { ++posted; }));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.address);
        dw::ScopedConsoleCapture console;
        posted = 0;
        EXPECT_EQ(m_controller->openUrl(QString::fromLatin1(row.address)), row.accepted);
        EXPECT_EQ(posted, row.accepted ? 1 : 0);
        // Each refusal is logged, but never with the rest of the address, so a token parameter
        // never reaches the log.
        EXPECT_EQ(console.contains(QStringLiteral("not the sign-in callback")), !row.accepted);
        EXPECT_FALSE(console.contains(QStringLiteral("ebaytkn"))) << "the rest of an address stays out of the log";
    }
}

TEST_F(Launch, SignInAddressCarriesTheSessionAndTheEscapedReturnParameters)
{
    dw::UserDefaults::standard().setObject(QStringLiteral("Quillmart-RuName"), QStringLiteral("eBayRuName"));
    auto& preferences = QMPreferencesManager::sharedInstance();
    for (const bool sandbox : {false, true}) {
        SCOPED_TRACE(sandbox ? "sandbox" : "production");
        preferences.setIsRunningInSandbox(sandbox);
        const QString address = m_controller->authorizeURLForSessionID(QStringLiteral("S-1"));
        const QString base =
            QMSiteDescriptionManager::sharedInstance().authorizeURLForSiteID(preferences.defaultSiteID(), sandbox);
        EXPECT_FALSE(base.isEmpty());
        // ruparams carries "QMVersion=1&QMLanguage=en" percent-escaped, with = as %3D and & as
        // %26, so it stays one parameter of the sign-in address. The base comes from the site
        // description for the default site and mode.
        EXPECT_EQ(address,
                  base + QStringLiteral("?SignIn&RuName=%1&SessID=S-1&ruparams=QMVersion%3D1%26QMLanguage%3Den")
                             .arg(preferences.ruName()));
    }
}

namespace {

// The download server's versions as the test sets them.
class Versions : public QMEbayDataSource
{
public:
    qint64 tree = 0;
    qint64 sets = 0;
    QByteArray categoryTreeDataForSiteID(const QString&) override { return {}; }
    QByteArray characteristicSetsDataForSiteID(const QString&) override { return {}; }
    qint64 categoryTreeVersionForSiteID(const QString&) override { return tree; }
    qint64 attributeDataVersionForSiteID(const QString&) override { return sets; }
    bool saveCategoryTreeFileData(const QByteArray&, qint64) override { return false; }
    bool saveCharacteristicSetsFileData(const QByteArray&, qint64) override { return false; }
};

} // namespace

TEST_F(Launch, VersionCheckOffersNewerDataAndDownloadsOnlyWhatChanged)
{
    // DW_CATEGORY_TEST_STORES is the folder of the site-77 test stores. Their versions match the
    // server's 12 and 8 set below.
    const QString stores = QStringLiteral(DW_CATEGORY_TEST_STORES);
    const dw::ManualClock clock(QDateTime(QDate(2027, 3, 1), QTime(12, 0), QTimeZone::utc()));
    const dw::ScopedClock useClock(clock);
    // The server has the versions of the test stores of site 77: tree 12, characteristic sets 8.
    auto versions = std::make_shared<Versions>();
    versions->tree = 12;
    versions->sets = 8;
    QMEbayDataSource::install(versions);
    m_reachable = true;
    m_controller->registerForOperationNotifications();

    struct Row
    {
        const char* name;
        bool silent;
        bool localTree; // the local sets are always version 8
        int answer;
        QStringList alerts;
        std::optional<std::pair<bool, bool>> download; // tree, sets
    } rows[] = {
        {"silent, up to date", true, true, 0, {}, std::nullopt},
        {"asked, up to date, download anyway",
         false,
         true,
         1,
         {QStringLiteral("eBay Data Up To Date")},
         std::pair{true, true}},
        {"silent, a newer tree", true, false, 0, {QStringLiteral("New eBay Data Available")}, std::pair{true, false}},
        {"a newer tree, cancelled", true, false, 1, {QStringLiteral("New eBay Data Available")}, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        dw::test::TemporaryXdg xdg;
        auto categories = QMCategoryDataManager::sharedQMCategoryDataManager();
        SQCategoryDataManagerForTesting::unloadAll(*categories);
        QMPreferencesManager::sharedInstance().setDefaultSiteID(77);
        const auto read = [&](const char* name) {
            QFile file(stores + u'/' + QLatin1String(name));
            EXPECT_TRUE(file.open(QIODevice::ReadOnly));
            return file.readAll();
        };
        ASSERT_TRUE(categories->saveCharacteristicSetsFileData(read("Attributes.site77.sqlite"), 77));
        if (row.localTree) {
            ASSERT_TRUE(categories->saveCategoryTreeFileData(read("Categories.site77.sqlite"), 77));
        }

        // What the download was asked for, as it started (a failed tree download clears the sets).
        std::optional<std::pair<bool, bool>> download;
        bool downloadSilent = true;
        bool ended = false;
        bool panelWhileChecking = false;
        auto& center = dw::NotificationCenter::defaultCenter();
        // Flags are recorded when the download starts, because a failed tree download later clears
        // the sets. The check's panel is read at its start: it shows only for an asked-for check.
        const dw::ScopedObservation started(
            center, center.addObserver(
                        QLatin1String(DWNSNotificationOperation_started), nullptr, [&](const dw::Notification& note) {
                            const auto operation = note.object.shared<DWNSOperation>();
                            if (auto data = std::dynamic_pointer_cast<QMGetEbayDataOperation>(operation)) {
                                download = std::pair{data->downloadCategoryTree(), data->downloadCharacteristicSets()};
                                downloadSilent = data->runSilent();
                            } else if (std::dynamic_pointer_cast<QMGetEbayDataVersionsOperation>(operation)) {
                                panelWhileChecking = m_controller->progressPanelForOperation(operation.get());
                            }
                        }));
        const dw::ScopedObservation endedObservation(
            center, center.addObserver(QLatin1String(DWNSNotificationOperation_ended), nullptr,
                                       [&](const dw::Notification& note) {
                                           const auto operation = note.object.shared<DWNSOperation>();
                                           if (std::dynamic_pointer_cast<QMGetEbayDataVersionsOperation>(operation))
                                               ended = !m_controller->progressPanelForOperation(operation.get());
                                       }));
        m_alerts.clear();
        if (!row.alerts.isEmpty())
            m_alerts.answer(row.answer);
        ASSERT_TRUE(m_controller->checkCategoryTreeVersionSilent(row.silent));
        ASSERT_TRUE(QTest::qWaitFor([&] { return ended; }, dw::test::kEventGuardMilliseconds))
            << "ended, its panel gone";
        dw::test::drainMainThread(dw::test::waitForOperationQueues);
        EXPECT_EQ(panelWhileChecking, !row.silent) << "only an asked-for check shows its progress";
        // Only the first title is compared. A download that follows reads empty data from Versions
        // and may add alerts of its own.
        EXPECT_EQ(m_alerts.titles().mid(0, 1), row.alerts);
        // The check date is set to the clock's now in every row, even when the seller cancels.
        EXPECT_EQ(QMPreferencesManager::sharedInstance().categoriesLastCheckDate(), clock.now());
        if (row.download) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return download.has_value(); }, dw::test::kEventGuardMilliseconds));
            EXPECT_EQ(*download, *row.download);
            // A download started from a check is never silent, whether or not the check was.
            EXPECT_FALSE(downloadSilent);
        } else {
            EXPECT_FALSE(download);
        }
        dw::test::drainMainThread(dw::test::waitForOperationQueues);
        SQCategoryDataManagerForTesting::unloadAll(*categories);
    }
}

// A failed check or download is said (even when silent), but not during the assistant, which says
// it itself; either way it is no check, so the next start tries again.
TEST_F(Launch, AFailedCheckOrDownloadIsSaidButNotDuringTheAssistantAndCountsAsNoCheck)
{
    // Versions reports 0 for everything and reads nothing, so the check and the download both
    // fail.
    QMEbayDataSource::install(std::make_shared<Versions>()); // nothing can be read
    m_reachable = true;
    m_controller->registerForOperationNotifications();
    const QStringList error{QStringLiteral("Resource Download Error")};
    struct Row
    {
        const char* name;
        bool assistant;
        std::function<void()> start;
        QStringList alerts;
    };
    // Rows without the assistant come first, because the intro window, once shown, stays shown for
    // the rest of the loop.
    const Row rows[] = {
        {"a silent version check", false, [this] { ASSERT_TRUE(m_controller->checkCategoryTreeVersionSilent(true)); },
         error},
        {"a download", false, [this] { m_controller->downloadeBayDataIncludingCategoryTree(true, false, 77); }, error},
        {"a version check during the assistant",
         true,
         [this] { ASSERT_TRUE(m_controller->checkCategoryTreeVersionSilent(true)); },
         {}},
        {"a download during the assistant",
         true,
         [this] { m_controller->introPanelDownloadMissingeBayDataForSiteID(77); },
         {}},
    };
    auto& center = dw::NotificationCenter::defaultCenter();
    bool ended = false;
    const dw::ScopedObservation endedObservation(
        center,
        center.addObserver(QLatin1String(DWNSNotificationOperation_ended), nullptr, [&](const dw::Notification& note) {
            const auto operation = note.object.shared<DWNSOperation>();
            if (std::dynamic_pointer_cast<QMGetEbayDataVersionsOperation>(operation) ||
                std::dynamic_pointer_cast<QMGetEbayDataOperation>(operation))
                ended = true;
        }));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.assistant)
            m_controller->showIntroWindow();
        m_alerts.clear();
        ended = false;
        row.start();
        // The delegate observed the end before this test did; its alerts come on later turns.
        ASSERT_TRUE(QTest::qWaitFor([&] { return ended; }, dw::test::kEventGuardMilliseconds));
        if (!row.alerts.isEmpty()) {
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return !m_alerts.alerts().isEmpty(); }, dw::test::kEventGuardMilliseconds));
        }
        // Three more turns give any late alert a chance to appear, so an empty list in the
        // assistant rows means no alert came.
        for (int turn = 0; turn < 3; ++turn)
            QCoreApplication::processEvents();
        EXPECT_EQ(m_alerts.titles(), row.alerts);
        // A failed check or download leaves the last check date invalid in every row, so the next
        // start checks again.
        EXPECT_FALSE(QMPreferencesManager::sharedInstance().categoriesLastCheckDate().isValid())
            << "tried again at the next start";
    }
}

TEST_F(Launch, NothingIsQueuedWhileEbayCannotBeReached)
{
    m_reachable = false;
    // With eBay unreachable the check returns false before anything is queued.
    EXPECT_FALSE(m_controller->checkCategoryTreeVersionSilent(true));
    EXPECT_EQ(QMOperationManager::sharedQMOperationManager()->multiThreadedOperationQueue().operationCount(), 0);
}

namespace {

// Claims one view as the front description view and counts the selectAll and paste requests routed
// to it. allowsPaste decides each paste question.
class DescriptionEditor final : public QMBDescriptionEditorRoute
{
public:
    explicit DescriptionEditor(QObject* view) : m_view(view) {}
    bool isFrontDescriptionView(QObject* target) const override { return target == m_view; }
    void selectAll(QObject*) override { ++selectAlls; }
    bool shouldPasteWithSender(QObject*) override
    {
        ++pasteQuestions;
        return allowsPaste;
    }
    int selectAlls = 0;
    int pasteQuestions = 0;
    bool allowsPaste = false;

private:
    QObject* m_view;
};

} // namespace

TEST(EditingCommands, SelectAllAndPasteInTheDescriptionGoToItsEditor)
{
    QLineEdit description;
    QLineEdit title;
    const auto editor = std::make_shared<DescriptionEditor>(&description);
    QMBApplication::setDescriptionEditorRoute(editor);
    // The route is static and shared, so it is reset at the end of the test.
    QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));

    // A paste in the description view first asks the editor. When refused, sendAction reports
    // false and the view's text is unchanged.
    EXPECT_FALSE(QMBApplication::sendAction(QStringLiteral("paste:"), &description, nullptr));
    EXPECT_EQ(description.text(), QString()) << "the editor refused";
    editor->allowsPaste = true;
    EXPECT_TRUE(QMBApplication::sendAction(QStringLiteral("paste:"), &description, nullptr));
    EXPECT_EQ(description.text(), QStringLiteral("pasted"));
    EXPECT_EQ(editor->pasteQuestions, 2);

    EXPECT_TRUE(QMBApplication::sendAction(QStringLiteral("selectAll:"), &description, nullptr));
    EXPECT_EQ(editor->selectAlls, 1);
    EXPECT_FALSE(description.hasSelectedText()) << "the editor selects, not the view";

    editor->allowsPaste = false;
    // The title field is not the description view, so it pastes without asking and the question
    // count stays at 2.
    EXPECT_TRUE(QMBApplication::sendAction(QStringLiteral("paste:"), &title, nullptr));
    EXPECT_EQ(title.text(), QStringLiteral("pasted")) << "any other field pastes as ever";
    EXPECT_EQ(editor->pasteQuestions, 2);
    QMBApplication::setDescriptionEditorRoute(nullptr);
}

// The Edit menu names the step it would take back: what was typed into the field that has the
// focus, else the last step of the documents' history.
TEST_F(Launch, TheEditMenuNamesTheStepToUndo)
{
    QWidget window;
    auto* field = new QLineEdit(&window);
    QMenuBar bar;
    m_controller->addApplicationMenus(&bar);
    auto* edit = bar.findChild<QMenu*>(QStringLiteral("editMenu"));
    ASSERT_TRUE(edit);
    // Emitting aboutToShow lets the menu rename its actions as they would be shown. The undo and
    // redo titles are joined with "|".
    const auto shown = [&]() -> QString {
        Q_EMIT edit->aboutToShow();
        return bar.findChild<QAction*>(QStringLiteral("undoAction"))->text() + u'|' +
               bar.findChild<QAction*>(QStringLiteral("redoAction"))->text();
    };
    EXPECT_EQ(shown(), QStringLiteral("Undo|Redo"));

    auto* history = QMUndoManager::sharedQMUndoManager();
    auto* step = new QUndoCommand(QStringLiteral("Change Title"));
    history->push(step);
    EXPECT_EQ(shown(), QStringLiteral("Undo Change Title|Redo")) << "also while its event's group is open";
    history->closeEventGroup();
    EXPECT_EQ(shown(), QStringLiteral("Undo Change Title|Redo"));
    history->undo();
    EXPECT_EQ(shown(), QStringLiteral("Undo|Redo Change Title"));
    // The history is cleared before typing, so the "Typing" titles below come from the focused
    // field alone.
    history->clear();

    window.show();
    window.activateWindow();
    // Focus, and so the field's own undo, only counts in an active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("Camera"));
    EXPECT_EQ(shown(), QStringLiteral("Undo Typing|Redo"));
    field->undo();
    EXPECT_EQ(shown(), QStringLiteral("Undo|Redo Typing"));
}

TEST(EditingCommands, UndoWithoutAFieldOfItsOwnUndoesTheDocumentsHistory)
{
    // redo sets 1 and undo sets 0, so value shows which of the two the routed action ran.
    class Set final : public QUndoCommand
    {
    public:
        explicit Set(int& value) : m_value(value) {}
        void redo() override { m_value = 1; }
        void undo() override { m_value = 0; }

    private:
        int& m_value;
    };
    int value = 0;
    QMUndoManager::sharedQMUndoManager()->push(new Set(value));
    // With no receiver, undo: and redo: reach the shared document history.
    EXPECT_TRUE(QMBApplication::sendAction(QStringLiteral("undo:"), nullptr, nullptr));
    EXPECT_EQ(value, 0);
    EXPECT_TRUE(QMBApplication::sendAction(QStringLiteral("redo:"), nullptr, nullptr));
    EXPECT_EQ(value, 1);
    // The history is shared, so it is cleared for later tests.
    QMUndoManager::sharedQMUndoManager()->clear();
}

TEST_F(Launch, ATokenFetchShowsItsProgressAndItsErrorButLeavesBothToTheAssistant)
{
    dw::test::FakeTradingApi ebay;
    // Every FetchToken answer is a failure with a short and a long message, so the fetch always
    // ends in an error.
    ebay.setReply(
        QStringLiteral("FetchToken"),
        R"(<?xml version="1.0" encoding="UTF-8"?><FetchTokenResponse xmlns="urn:ebay:apis:eBLBaseComponents">)"
        "<Ack>Failure</Ack><Errors><ShortMessage>Invalid session.</ShortMessage>"
        "<LongMessage>The session has expired.</LongMessage><ErrorCode>21916016</ErrorCode>"
        "<SeverityCode>Error</SeverityCode></Errors></FetchTokenResponse>");
    // The operation manager's delegate hands out connectors to the fake API, so the fetch never
    // leaves the test.
    const auto connectors = std::make_shared<dw::test::FakeConnectors>(ebay.url());
    const auto manager = QMOperationManager::sharedQMOperationManager();
    manager->setDelegate(connectors);
    m_controller->registerForOperationNotifications();

    std::optional<bool> panelWhileFetching;
    bool ended = false;
    auto& center = dw::NotificationCenter::defaultCenter();
    const dw::ScopedObservation started(
        center, center.addObserver(
                    QLatin1String(DWNSNotificationOperation_started), nullptr, [&](const dw::Notification& note) {
                        const auto operation = note.object.shared<DWNSOperation>();
                        if (std::dynamic_pointer_cast<QMFetchTokenOperation>(operation))
                            panelWhileFetching = m_controller->progressPanelForOperation(operation.get());
                    }));
    const dw::ScopedObservation endedObservation(
        center,
        center.addObserver(QLatin1String(DWNSNotificationOperation_ended), nullptr, [&](const dw::Notification& note) {
            const auto operation = note.object.shared<DWNSOperation>();
            if (std::dynamic_pointer_cast<QMFetchTokenOperation>(operation))
                ended = !m_controller->progressPanelForOperation(operation.get());
        }));

    // The order of false, then true, matters: the intro window shown for the second pass stays
    // shown.
    for (const bool assistant : {false, true}) {
        SCOPED_TRACE(assistant ? "during the assistant" : "from the authorization panel");
        if (assistant)
            m_controller->showIntroWindow();
        m_alerts.clear();
        ended = false;
        panelWhileFetching.reset();
        manager->addFetchTokenOperationForSessionID(QStringLiteral("S-1"), QStringLiteral("ann"),
                                                    QStringLiteral("account-1"), true);
        ASSERT_TRUE(QTest::qWaitFor([&] { return ended; }, dw::test::kEventGuardMilliseconds))
            << "ended, its panel gone";
        // The panel is asked for at the fetch's start. It exists only outside the assistant, and
        // the wait below proves it was removed by the end.
        EXPECT_EQ(panelWhileFetching, std::optional<bool>(!assistant));
        if (assistant) {
            EXPECT_TRUE(m_alerts.alerts().isEmpty());
        } else {
            ASSERT_EQ(m_alerts.titles(), QStringList{QStringLiteral("eBay Error")});
            EXPECT_FALSE(m_alerts.alerts().first().informativeText.isEmpty());
        }
    }
}

TEST_F(Launch, TheStoreIsToldWhoBuysAndAnUnreachableCatalogueIsSaid)
{
    // The payload has two lines, the program's identifier and version 1, with the identifier
    // quoted.
    EXPECT_EQ(QMBAppController::shoppingCartPayloadString(),
              QStringLiteral("program: \"org.quillmart.Vodar\"\nversion: 1"));
    // The reason comes as the store had it from its transport; some of the transport's reasons end
    // with the alert's own advice, which is then said once, after the reason.
    const QString advice = QStringLiteral("Please check your internet connection and try again.");
    const QString opening = QStringLiteral("The Quillmart Store could not be reached.");
    // A name with an empty label resolves to nothing without asking any name server: the
    // transport's own words for a store, and a proxy, whose names do not resolve.
    dw::HttpRequest toTheStore;
    toTheStore.url = QStringLiteral("http://store..example/mini_store.plist");
    // The transport's own text for a host that cannot resolve already ends with the advice. The
    // rows below use that to check the advice is given once.
    const QString notFound = dw::HttpClient().send(toTheStore).errorText;
    ASSERT_TRUE(notFound.contains(advice)) << notFound.toStdString();
    dw::HttpRequest throughTheProxy;
    throughTheProxy.url = toTheStore.url;
    throughTheProxy.proxy = QStringLiteral("http://proxy..example:3128");
    const QString noProxy = dw::HttpClient().send(throughTheProxy).errorText;
    ASSERT_TRUE(noProxy.contains(QStringLiteral("The proxy “proxy..example” could not be found")))
        << noProxy.toStdString();
    const QString noWay = QStringLiteral("The server could not be reached: the network has no way to it. ") + advice;
    const struct
    {
        const char* name;
        QString reason;
        QString shown;
    } rows[] = {
        {"a refusal, which says nothing of the connection", QStringLiteral("Connection refused"),
         opening + u' ' + advice + QStringLiteral("\n\nConnection refused")},
        {"a name that does not resolve, which gives the advice itself", notFound,
         opening + QStringLiteral("\n\n") + notFound},
        {"a network without a way to the host, which gives it too", noWay, opening + QStringLiteral("\n\n") + noWay},
        {"a proxy whose name does not resolve, which gives advice of its own on the connection", noProxy,
         opening + QStringLiteral("\n\n") + noProxy},
        {"an answer with an error status", QStringLiteral("HTTP status 503"),
         opening + u' ' + advice + QStringLiteral("\n\nHTTP status 503")},
        {"no reason", QString(), opening + u' ' + advice},
    };
    // Read from the program's own alert boxes, as the seller reads it.
    dw::test::ShownAlertBoxes boxes;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const qsizetype before = boxes.shown().size();
        // The store reports from its fetch thread; the alert comes on the main thread.
        bool told = false;
        // The report comes from a thread that is not the main thread, as the store's fetch thread
        // would send it. join makes told readable before the alert is awaited on the main thread.
        std::thread fetch([this, &told, &row] {
            told = m_controller->paymentControllerErrorOccurredGettingPlist(
                nullptr, row.reason, QUrl(QStringLiteral("https://store.example/x")));
        });
        fetch.join();
        // A true result means the controller took the report and showed its own alert.
        EXPECT_TRUE(told) << "the store's own alert would lie over the one that names the cause";
        ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.shown().size() > before; }, dw::test::kEventGuardMilliseconds));
        const auto& shown = boxes.shown().at(before);
        EXPECT_EQ(shown.title, QStringLiteral("Can't reach server"));
        EXPECT_EQ(shown.text, row.shown);
        EXPECT_EQ(shown.text.count(QStringLiteral("internet connection")), 1) << "the advice, once";
    }
    // The alert goes through the program's real alert boxes, so the scripted presenter records
    // nothing.
    EXPECT_TRUE(m_alerts.alerts().isEmpty());
}
