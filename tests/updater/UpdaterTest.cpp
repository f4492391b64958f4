/*
 * Drives QMUpdater through whole update runs against a local fake HTTP server inside a temporary
 * XDG tree: checking, offering, skipping, downloading, verifying, unpacking, reviewing documents,
 * replacing the installed folder and relaunching. The fixture replaces the updater's effects on
 * the outside world with recorders. It sets the installed path and system version, trusts the
 * tests' release key, logs each document review and relaunch into lists, and makes termination do
 * nothing, so the test process survives. A scripted presenter answers alerts. Further tests check
 * the archive unpacker's path, link, mode and size rules, mount-table lookup, the relaunch script
 * and the alert's labels.
 */
#include "UpdaterTestSupport.h"

#include "platform/core/BackgroundWork.h"
#include "platform/core/BackgroundWorkForTesting.h"
#include "platform/core/Clock.h"
#include "platform/core/ClockForTesting.h"
#include "platform/core/UserDefaults.h"
#include "platform/network/HttpClient.h"
#include "platform/network/HttpClientForTesting.h"
#include "tests/support/EventGuard.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/HostileRemotes.h"
#include "tests/support/ScriptedAlertPresenter.h"
#include "tests/support/TemporaryXdg.h"
#include "updater/DWReadOnlyInstallation.h"
#include "updater/DWUpdaterPreferencesManager.h"
#include "updater/QMReleaseController.h"
#include "updater/QMUpdateAlertController.h"
#include "updater/QMUpdateArchive.h"
#include "updater/QMUpdateStatusController.h"
#include "updater/QMUpdater.h"
#include "updater/QMUpdaterForTesting.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>

using updater_test::Entry;

namespace {

// Returns an empty array for a missing or unreadable file, so a check for expected text also fails
// when the file is absent.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    // Creates the parent folders first, so a path deep in the XDG tree can be written in one call.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Each test gets a fresh XDG tree, server, alert presenter and updater. Members are destroyed in
// reverse order, so the updater goes first, before the server and the temporary tree it uses.
class UpdaterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Points the updater's feed at this server's /feed. Tests that need their own server set
        // this key again for that server.
        dw::UserDefaults::standard().setObject(m_server.url(QStringLiteral("/feed")), QStringLiteral("updateURL"));
        // The program's own folder as an installation leaves it, beside another program's file.
        reinstallOld();
        // A file beside the installed folder, under the same lib folder, that every replacement
        // must leave alone.
        writeFile(foreign(), "another program");
        QMUpdaterForTesting::setInstalledProgramPath(m_updater, installed());
        QMUpdaterForTesting::setSystemVersion(m_updater, QStringLiteral("2.36"));
        // The feeds in these tests are signed with kTestReleaseKey, so its public key is the one
        // the updater trusts.
        QMUpdaterForTesting::setTrustedPublicKey(m_updater, updater_test::publicKeyOf(updater_test::kTestReleaseKey));
        // Records the installed version at the moment of each review. This shows whether anything
        // was replaced before the documents were dealt with, and the review's answer comes from
        // m_documentsMayClose.
        m_updater.setDocumentReview([this] {
            m_versionsWhenReviewed.append(readFile(installed() + QStringLiteral("/version")));
            return m_documentsMayClose;
        });
        // Records the launch path and temporary folder instead of starting a process, and reports
        // success.
        QMUpdaterForTesting::setRelauncher(m_updater,
                                           [this](const QString& launchPath, const QString& temporaryFolder) {
                                               m_relaunches.append({launchPath, temporaryFolder});
                                               return true;
                                           });
        // Termination does nothing, so a relaunch or quit inside a test leaves the test running.
        QMUpdaterForTesting::setTerminator(m_updater, [] {});
    }

    // All three paths lie in the temporary XDG tree; trashed() is where the old installed folder
    // lands once it is replaced.
    QString installed() const { return m_xdg.path(QStringLiteral("root/lib/quillmartvodar")); }
    QString foreign() const { return m_xdg.path(QStringLiteral("root/lib/othertool")); }
    QString trashed() const { return m_xdg.path(QStringLiteral("data/Trash/files/quillmartvodar")); }

    // Serves a feed naming release 6.2 (build 620) at /release.tar.gz with the given bytes: the feed
    // names their digest, signed with the tests' release key.
    void serveRelease(const QByteArray& download)
    {
        // The digest and signature are computed from the same bytes the download route serves, so
        // the download verifies.
        m_server.addRoute({.path = "/feed"},
                          {.status = 200,
                           .body = updater_test::feed({{QStringLiteral("6.2"),
                                                        QStringLiteral("620"),
                                                        m_server.url(QStringLiteral("/release.tar.gz")),
                                                        updater_test::sha256(download),
                                                        {},
                                                        false,
                                                        updater_test::signatureOf(download)}})});
        m_server.addRoute({.path = "/release.tar.gz"}, {.status = 200, .body = download});
    }
    bool onlyTheFeedWasFetched() const
    {
        // True when every request was for /feed, which includes the case of no requests at all.
        const auto requests = m_server.requests();
        return std::all_of(requests.begin(), requests.end(),
                           [](const dw::test::FakeHttpRequest& request) { return request.path == "/feed"; });
    }
    // The installed folder as the test began, and no trash.
    void reinstallOld()
    {
        // Also empties the trash, so each row of a table starts with none.
        QDir(installed()).removeRecursively();
        QDir(m_xdg.path(QStringLiteral("data/Trash"))).removeRecursively();
        // The installed-files list names exactly the two files written here. The folder tests
        // below show that a folder holding a file outside the list, or having no list, is not
        // replaced.
        writeFile(installed() + QStringLiteral("/QuillmartVodar"), "#!/bin/sh\n");
        writeFile(installed() + QStringLiteral("/version"), "old");
        writeFile(installed() + QStringLiteral("/installed-files"), "QuillmartVodar\nversion\n");
    }

    // A check asked for by the user, answered with "Install Update".
    void checkAndInstall()
    {
        m_updater.checkForUpdates();
        // The offer appears only after the feed arrives, so the wait polls for the alert
        // controller; its title must name 6.2 (620), the release serveRelease describes.
        ASSERT_TRUE(QTest::qWaitFor([this] { return m_updater.updateAlertController() != nullptr; },
                                    dw::test::kEventGuardMilliseconds));
        EXPECT_EQ(m_updater.updateAlertController()->titleText(), QStringLiteral("QuillmartVodar 6.2 (620)"));
        m_updater.updateAlertController()->endWithChoice(QMUpdateAlertController::InstallUpdate);
    }
    bool readyToInstall() const
    {
        // Ready means a status window exists, its title reads Ready to install, and its action
        // button is enabled; the first test keeps the other two from reaching through a missing
        // window.
        return QMUpdaterForTesting::statusController(m_updater) &&
               QMUpdaterForTesting::statusController(m_updater)->title() == u"Ready to install" &&
               QMUpdaterForTesting::statusController(m_updater)->actionButton()->isEnabled();
    }

    dw::test::TemporaryXdg m_xdg;
    dw::test::FakeHttpServer m_server;
    dw::test::ScriptedAlertPresenter m_alerts;
    QMUpdater m_updater;
    QList<QStringList> m_relaunches;
    QList<QByteArray> m_versionsWhenReviewed;
    // The answer the document review gives; a test sets it to false to keep a document open.
    bool m_documentsMayClose = true;
};

TEST_F(UpdaterTest, LaunchChecksWithinTwelveHoursFetchOnce)
{
    // A manual clock replaces the time source, so the twelve-hour window passes without waiting.
    dw::ManualClock clock;
    dw::ScopedClock useClock(clock);
    m_server.addRoute({.path = "/feed"},
                      {.status = 200, .body = updater_test::feed({{QStringLiteral("0.1"), QStringLiteral("1")}})});
    QSignalSpy finished(&m_updater, &QMUpdater::updateFinished);

    // checkForUpdate is the launch check. The first one asks whether to check on launch, and
    // answer 0 is stored as true.
    m_alerts.answer(0); // "Yes" to checking on launch
    m_updater.checkForUpdate();
    ASSERT_TRUE(finished.wait(dw::test::kEventGuardMilliseconds));
    EXPECT_EQ(m_alerts.titles(), QStringList{QStringLiteral("Check for new versions on launch?")});
    EXPECT_EQ(DWUpdaterPreferencesManager::checkForUpdates(), std::optional<bool>(true));

    // 11 hours after the last check is still inside the twelve hours, so no request is made and
    // nothing is in progress.
    clock.advance(11 * 3600);
    m_updater.checkForUpdate();
    EXPECT_FALSE(m_updater.updateInProgress());
    EXPECT_EQ(m_server.requestCount(), 1u);

    // Two more hours makes 13, past the window, so a second fetch follows.
    clock.advance(2 * 3600);
    m_updater.checkForUpdate();
    ASSERT_TRUE(finished.wait(dw::test::kEventGuardMilliseconds));
    EXPECT_EQ(m_server.requestCount(), 2u);
    EXPECT_EQ(m_alerts.alerts().size(), 1) << "asked once; an automatic check with nothing new says nothing";
    // The feed request asks for a gzip body in its query.
    EXPECT_TRUE(m_server.requests()[0].query.contains("GZIP=1"));
}

TEST_F(UpdaterTest, SkippedVersionIsNotOfferedAgainUntilAskedFor)
{
    // This test never fetches the download, so its bytes do not matter.
    serveRelease("unused");
    QSignalSpy finished(&m_updater, &QMUpdater::updateFinished);
    m_updater.checkForUpdates();
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_updater.updateAlertController() != nullptr; },
                                dw::test::kEventGuardMilliseconds));
    // While the offer is still up, a background check returns without a new request.
    m_updater.checkForUpdatesInBackground();
    EXPECT_EQ(m_server.requestCount(), 1u) << "a silent request while the offer is up does nothing";
    // Skip records 6.2 as skipped and ends the run.
    m_updater.updateAlertController()->endWithChoice(QMUpdateAlertController::SkipThisVersion);
    EXPECT_EQ(DWUpdaterPreferencesManager::updaterSkippedReleaseVersion(), QStringLiteral("6.2"));
    EXPECT_FALSE(m_updater.updateInProgress());

    // The next background check fetches the feed but stops at the skipped version, so it shows no
    // offer and no alert.
    m_updater.checkForUpdatesInBackground();
    ASSERT_TRUE(finished.wait(dw::test::kEventGuardMilliseconds));
    EXPECT_EQ(m_updater.updateAlertController(), nullptr);
    EXPECT_TRUE(m_alerts.alerts().isEmpty());

    // A check the user asks for offers the skipped version again, and Remind Me Later clears the
    // skip; the three requests are the three feed fetches.
    m_updater.checkForUpdates();
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_updater.updateAlertController() != nullptr; },
                                dw::test::kEventGuardMilliseconds));
    m_updater.updateAlertController()->endWithChoice(QMUpdateAlertController::RemindMeLater);
    EXPECT_TRUE(DWUpdaterPreferencesManager::updaterSkippedReleaseVersion().isNull());
    EXPECT_EQ(m_server.requestCount(), 3u);
}

// Only the program's own folder is replaced, and only once the seller has decided about unsaved
// documents: keeping one open leaves everything as it was and the update ready.
TEST_F(UpdaterTest, DownloadReplacesOnlyTheProgramsOwnFolderAfterTheDocumentsAreReviewed)
{
    serveRelease(updater_test::programArchive("6.2"));
    checkAndInstall();
    // The download, verification and unpacking all happen while the test waits for the status
    // window to become ready.
    ASSERT_TRUE(QTest::qWaitFor([this] { return readyToInstall(); }, dw::test::kEventGuardMilliseconds));
    EXPECT_EQ(QMUpdaterForTesting::statusController(m_updater)->buttonTitle(), QStringLiteral("Install and Relaunch"));

    // With a document kept open, the click runs the review once and stops before any file moves.
    m_documentsMayClose = false;
    QMUpdaterForTesting::statusController(m_updater)->actionButton()->click();
    EXPECT_EQ(m_versionsWhenReviewed, QList<QByteArray>{"old"});
    EXPECT_EQ(readFile(installed() + QStringLiteral("/version")), "old");
    EXPECT_FALSE(QFileInfo::exists(trashed()));
    EXPECT_TRUE(m_relaunches.isEmpty());
    EXPECT_TRUE(readyToInstall()) << "the seller may install once the documents are dealt with";

    m_documentsMayClose = true;
    // This time the review allows closing, so the folder is replaced first and the relauncher is
    // then called with the installed path and the download's folder.
    QMUpdaterForTesting::statusController(m_updater)->actionButton()->click();
    EXPECT_EQ(m_versionsWhenReviewed, (QList<QByteArray>{"old", "old"})) << "asked before anything was replaced";
    ASSERT_EQ(m_relaunches.size(), 1);
    EXPECT_EQ(m_relaunches[0][0], installed());
    EXPECT_EQ(m_relaunches[0][1], QFileInfo(m_updater.downloadPath()).absolutePath());
    // The download lies in a folder of its own under the XDG tmp folder; that folder is handed to
    // the relaunch, and the relaunch script removes it.
    EXPECT_TRUE(m_updater.downloadPath().startsWith(QDir::cleanPath(m_xdg.path(QStringLiteral("tmp")))))
        << m_updater.downloadPath().toStdString();
    EXPECT_EQ(readFile(installed() + QStringLiteral("/version")), "6.2");
    // The new folder holds current as a symbolic link to version.
    EXPECT_EQ(QFileInfo(installed() + QStringLiteral("/current")).symLinkTarget(),
              installed() + QStringLiteral("/version"));
    // The list now names every file of the new release, so a later update can check the folder
    // against it.
    EXPECT_EQ(readFile(installed() + QStringLiteral("/installed-files")), "QuillmartVodar\ncurrent\nversion\n")
        << "the next update may replace what this one installed";
    // The old folder went to the trash rather than being deleted, and the other program's file
    // beside it is unchanged.
    EXPECT_EQ(readFile(trashed() + QStringLiteral("/version")), "old");
    EXPECT_EQ(readFile(foreign()), "another program");
    EXPECT_TRUE(m_alerts.alerts().isEmpty());
}

// A folder that holds what the program did not install (another program's file, a build tree
// without a list) is never replaced, and nothing is downloaded for it.
TEST_F(UpdaterTest, AFolderHoldingOtherFilesIsLeftAsItIs)
{
    serveRelease(updater_test::programArchive("6.2"));
    struct Row
    {
        const char* name;
        std::function<void()> prepare;
    };
    // The folder is not reset between rows, so changes accumulate: the second row has both the
    // foreign file and no list, and both rows must refuse.
    const Row rows[] = {
        {"another program's file inside", [this] { writeFile(installed() + QStringLiteral("/othertool"), "x"); }},
        {"no list of installed files", [this] { QFile::remove(installed() + QStringLiteral("/installed-files")); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.prepare();
        m_alerts.clear();
        QSignalSpy finished(&m_updater, &QMUpdater::updateFinished);
        // The refusal comes before any download, so updateFinished has already fired once by the
        // time checkAndInstall returns.
        checkAndInstall();
        ASSERT_EQ(finished.count(), 1) << "given up at once";
        ASSERT_EQ(m_alerts.alerts().size(), 1);
        // The alert explains that the folder holds files that were not installed with the program.
        EXPECT_TRUE(m_alerts.alerts()[0].informativeText.contains(QStringLiteral("not installed with it")));
        EXPECT_TRUE(onlyTheFeedWasFetched()) << "nothing downloaded";
        EXPECT_EQ(readFile(installed() + QStringLiteral("/version")), "old");
        EXPECT_FALSE(QFileInfo::exists(trashed()));
        EXPECT_TRUE(m_versionsWhenReviewed.isEmpty());
        EXPECT_TRUE(m_relaunches.isEmpty());
    }
}

TEST_F(UpdaterTest, AnAppImageReplacesTheInstalledOne)
{
    // Here the installed program is a single file rather than a folder, and the download is the
    // new image itself, not an archive.
    const QString appImage = m_xdg.path(QStringLiteral("root/QuillmartVodar.AppImage"));
    writeFile(appImage, "old image");
    QMUpdaterForTesting::setInstalledProgramPath(m_updater, appImage);
    const QByteArray download = "new image";
    m_server.addRoute({.path = "/feed"},
                      {.status = 200,
                       .body = updater_test::feed({{QStringLiteral("6.2"),
                                                    QStringLiteral("620"),
                                                    m_server.url(QStringLiteral("/QuillmartVodar.AppImage")),
                                                    updater_test::sha256(download),
                                                    {},
                                                    false,
                                                    updater_test::signatureOf(download)}})});
    m_server.addRoute({.path = "/QuillmartVodar.AppImage"}, {.status = 200, .body = download});
    checkAndInstall();
    ASSERT_TRUE(QTest::qWaitFor([this] { return readyToInstall(); }, dw::test::kEventGuardMilliseconds));
    QMUpdaterForTesting::statusController(m_updater)->actionButton()->click();
    ASSERT_EQ(m_relaunches.size(), 1);
    // The file is replaced at its own path and made executable, and the old image goes to the
    // trash under its own name.
    EXPECT_EQ(readFile(appImage), "new image");
    EXPECT_TRUE(QFileInfo(appImage).isExecutable());
    EXPECT_EQ(readFile(m_xdg.path(QStringLiteral("data/Trash/files/QuillmartVodar.AppImage"))), "old image");
}

TEST_F(UpdaterTest, FailedOrDamagedDownloadsReplaceNothing)
{
    const QByteArray good = updater_test::programArchive("6.2");
    // An archive with one sound entry and one whose path climbs out of the unpack folder.
    const QByteArray escaping =
        updater_test::tarGz({{QStringLiteral("QuillmartVodar/version"), "6.2"}, {QStringLiteral("../x"), "escaped"}});
    const char* unpacking = "An error occurred while unpacking the update. Please try again later.";
    const char* unverified = "The update could not be verified: it does not carry a valid signature of the "
                             "program's makers. Nothing was installed.";
    struct Row
    {
        const char* name;
        QByteArray download;
        const char* message;
        std::optional<QByteArray> signedDownload = std::nullopt; // what the feed names and signs, if not it
    };
    // The first three rows are signed correctly and fail at unpacking. The last serves good bytes
    // while the feed names and signs other bytes, so it fails verification.
    const Row rows[] = {
        {"damaged archive", good.left(good.size() / 2), unpacking},
        {"not an archive", "garbage", unpacking},
        {"entry outside the folder", escaping, unpacking},
        {"another download than the signed one", good, unverified, QByteArray("something else")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh server for each row, with the feed key pointed at it, keeps one row's routes
        // from answering another row's requests.
        dw::test::FakeHttpServer server;
        dw::UserDefaults::standard().setObject(server.url(QStringLiteral("/feed")), QStringLiteral("updateURL"));
        // named is what the feed describes and signs; row.download is what is actually served.
        const QByteArray named = row.signedDownload.value_or(row.download);
        server.addRoute({.path = "/feed"}, {.status = 200,
                                            .body = updater_test::feed({{QStringLiteral("6.2"),
                                                                         QStringLiteral("620"),
                                                                         server.url(QStringLiteral("/release.tar.gz")),
                                                                         updater_test::sha256(named),
                                                                         {},
                                                                         false,
                                                                         updater_test::signatureOf(named)}})});
        server.addRoute({.path = "/release.tar.gz"}, {.status = 200, .body = row.download});
        m_alerts.clear();
        QSignalSpy finished(&m_updater, &QMUpdater::updateFinished);
        checkAndInstall();
        ASSERT_TRUE(finished.wait(dw::test::kEventGuardMilliseconds));
        EXPECT_FALSE(m_updater.updateInProgress());
        ASSERT_EQ(m_alerts.alerts().size(), 1);
        EXPECT_EQ(m_alerts.alerts()[0].informativeText, QString::fromLatin1(row.message));
        EXPECT_EQ(readFile(installed() + QStringLiteral("/version")), "old");
        EXPECT_TRUE(m_versionsWhenReviewed.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(trashed()));
        EXPECT_TRUE(m_relaunches.isEmpty());
    }
    // The escaping row's ../x must not have been written into the tmp folder.
    EXPECT_TRUE(QDir(m_xdg.path(QStringLiteral("tmp"))).entryList({QStringLiteral("x")}, QDir::AllEntries).isEmpty());
}

// The feed tells whether a release is signed: one that is not is neither offered nor downloaded,
// and a check the seller asked for says that it could not be verified.
TEST_F(UpdaterTest, ReleasesWithoutTheReleaseKeysSignatureAreRefusedBeforeAnyDownload)
{
    const QByteArray good = updater_test::programArchive("6.2");
    struct Row
    {
        const char* name;
        QString checksum;
        QString signature;
    };
    // Each row breaks one link between the feed and the download: no signature, another key's
    // signature, a signature of other bytes, no digest, or a signature that is not Base64.
    const Row rows[] = {
        {"unsigned", updater_test::sha256(good), QString()},
        {"signed with another key", updater_test::sha256(good),
         updater_test::signatureOf(good, updater_test::kOtherKey)},
        {"signature of another digest", updater_test::sha256(good), updater_test::signatureOf("something else")},
        {"no digest named", QString(), updater_test::signatureOf(good)},
        {"signature that is no Base64", updater_test::sha256(good), QStringLiteral("not*base64")},
    };
    for (const Row& row : rows) {
        // Each row runs as a check the user asked for and as a background check; the background
        // run turns background downloading on.
        for (const bool verbose : {true, false}) {
            SCOPED_TRACE(std::string(row.name) + (verbose ? ", asked for" : ", in the background"));
            dw::test::FakeHttpServer server;
            dw::UserDefaults::standard().setObject(server.url(QStringLiteral("/feed")), QStringLiteral("updateURL"));
            dw::UserDefaults::standard().setBool(!verbose, QStringLiteral("updaterDownloadInBackground"));
            server.addRoute({.path = "/feed"},
                            {.status = 200,
                             .body = updater_test::feed({{QStringLiteral("6.2"),
                                                          QStringLiteral("620"),
                                                          server.url(QStringLiteral("/release.tar.gz")),
                                                          row.checksum,
                                                          {},
                                                          false,
                                                          row.signature}})});
            server.addRoute({.path = "/release.tar.gz"}, {.status = 200, .body = good});
            m_alerts.clear();
            QSignalSpy finished(&m_updater, &QMUpdater::updateFinished);
            m_updater.checkForUpdatesAndNotify(verbose);
            ASSERT_TRUE(finished.wait(dw::test::kEventGuardMilliseconds));
            EXPECT_FALSE(m_updater.updateInProgress());
            EXPECT_EQ(m_updater.updateAlertController(), nullptr) << "not offered";
            // Only the feed was requested, so the refusal came before any download.
            EXPECT_EQ(server.requestCount(), 1u) << "only the feed was fetched";
            if (verbose) {
                ASSERT_EQ(m_alerts.alerts().size(), 1);
                EXPECT_TRUE(m_alerts.alerts()[0].informativeText.startsWith(
                    QStringLiteral("The update could not be verified")));
                EXPECT_EQ(m_alerts.alerts()[0].buttons, QStringList{QStringLiteral("OK")})
                    << "it closes with a button that says so";
            } else {
                EXPECT_TRUE(m_alerts.alerts().isEmpty()) << "a background check shows nothing";
            }
        }
    }
    EXPECT_EQ(readFile(installed() + QStringLiteral("/version")), "old");
}

// A background update downloads and unpacks silently, then asks; the installed folder stays as it
// is until the seller agrees to relaunch (and the documents may close) or quits the program.
TEST_F(UpdaterTest, BackgroundUpdatesReplaceNothingBeforeTheRelaunchIsAgreedOrTheQuit)
{
    // With background downloading on, the updater fetches, verifies and unpacks without asking,
    // then asks a single question.
    dw::UserDefaults::standard().setBool(true, QStringLiteral("updaterDownloadInBackground"));
    serveRelease(updater_test::programArchive("6.2"));
    struct Row
    {
        const char* name;
        int answer; // 0 "Relaunch Now", 1 "Relaunch Later"
        bool documentsMayClose;
        bool relaunched;
    };
    // The relaunch ends the program, so it comes last.
    const Row rows[] = {
        {"relaunch later", 1, true, false},
        {"relaunch now, a document kept open", 0, false, false},
        {"relaunch now", 0, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        reinstallOld();
        m_alerts.clear();
        m_relaunches.clear();
        m_versionsWhenReviewed.clear();
        m_documentsMayClose = row.documentsMayClose;
        QList<QByteArray> versionsWhenAsked;
        // The presenter calls this while the question is open, capturing the installed version at
        // that moment.
        m_alerts.setWhileOpen([&](const dw::AlertRequest&) {
            versionsWhenAsked.append(readFile(installed() + QStringLiteral("/version")));
        });
        // The scripted answer is given as soon as the question appears.
        m_alerts.answer(row.answer);
        m_updater.checkForUpdatesInBackground();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !m_alerts.alerts().isEmpty(); }, dw::test::kEventGuardMilliseconds));
        ASSERT_EQ(m_alerts.alerts().size(), 1);
        EXPECT_TRUE(m_alerts.alerts()[0].messageText.startsWith(QStringLiteral("A new version of")));
        EXPECT_TRUE(m_alerts.alerts()[0].messageText.endsWith(QStringLiteral("is ready to install")));
        EXPECT_EQ(versionsWhenAsked, QList<QByteArray>{"old"}) << "nothing replaced before the question";
        EXPECT_EQ(QMUpdaterForTesting::statusController(m_updater), nullptr) << "no window before the question";
        // Only a Relaunch Now answer reviews documents, once, and before anything is replaced;
        // Relaunch Later reviews nothing.
        EXPECT_EQ(m_versionsWhenReviewed, row.answer == 0 ? QList<QByteArray>{"old"} : QList<QByteArray>{})
            << "documents reviewed before replacing, and only for a relaunch";
        ASSERT_EQ(m_relaunches.size(), row.relaunched ? 1 : 0);
        if (row.relaunched) {
            EXPECT_EQ(m_relaunches[0][0], installed());
            EXPECT_EQ(readFile(installed() + QStringLiteral("/version")), "6.2");
            EXPECT_EQ(readFile(trashed() + QStringLiteral("/version")), "old");
            // A relaunch ends this row's run; the checks below apply only where the program keeps
            // running.
            continue;
        }
        EXPECT_EQ(readFile(installed() + QStringLiteral("/version")), "old") << "the seller keeps working with it";
        EXPECT_FALSE(QFileInfo::exists(trashed()));
        EXPECT_TRUE(m_updater.updateInProgress());

        // The program's real end: the update takes the installed folder's place.
        const QString downloads = QFileInfo(m_updater.downloadPath()).absolutePath();
        // Running and then quitting the event loop stands for the program's end; the checks after
        // it show the update installed at that point, without a relaunch.
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        QCoreApplication::exec();
        EXPECT_EQ(readFile(installed() + QStringLiteral("/version")), "6.2");
        EXPECT_EQ(readFile(installed() + QStringLiteral("/installed-files")), "QuillmartVodar\ncurrent\nversion\n");
        EXPECT_EQ(readFile(trashed() + QStringLiteral("/version")), "old");
        EXPECT_FALSE(QFileInfo::exists(downloads));
        EXPECT_TRUE(m_relaunches.isEmpty()) << "a quit is no relaunch";
        EXPECT_FALSE(m_updater.updateInProgress());
        // Still the single question: the quit asked nothing more.
        EXPECT_EQ(m_alerts.alerts().size(), 1);
    }
    EXPECT_EQ(readFile(foreign()), "another program");
}

// The update server is a remote like any other: a feed or a download that is too large, that
// trickles or that never comes ends the check within the bounds, with an alert that names the
// server and says what happened, and the updater is no longer "in progress".
TEST_F(UpdaterTest, AHostileUpdateServerEndsTheCheckWithinItsBounds)
{
    const QString feedFailure =
        QStringLiteral("An error occurred while downloading the update information. Please try again later.");
    const QString downloadFailure =
        QStringLiteral("An error occurred while downloading the update. Please try again later.");
    struct Row
    {
        std::string name;
        bool download; // the feed is sound and the download hostile
        dw::test::FakeHttpReply reply;
        QRegularExpression words;
        // The rows of feeds that multiply in memory are decided by what they hold, not by time.
        int millisecondsPerSecond = 1000;
    };
    std::vector<Row> rows;
    // The shared list of bad replies is sized against the feed's byte limit; each reply keeps its
    // own expected words and time scale.
    for (const auto& row : dw::test::hostileReplies(QMReleaseController::kMaximumFeedBytes))
        rows.push_back({std::string("feed ") + row.name, false, row.reply, row.words, row.millisecondsPerSecond});
    // 64 MB unpacked from a small gzip body is more than the 32 MB a feed may unpack to.
    rows.push_back({"feed gzip bomb",
                    false,
                    {.body = dw::test::gzipBomb(qint64(64) << 20)},
                    QRegularExpression(QStringLiteral("would unpack to more than 32 MB"))});
    // Feeds within every byte bound whose elements would multiply in memory: a release list of
    // millions (each with a title of its own), a nesting a million deep, a program name of megabytes.
    rows.push_back({"feed naming a million releases",
                    false,
                    {.body = updater_test::gzip("<Feed><Releases>" + QByteArray("<Release/>").repeated(1000000) +
                                                "</Releases></Feed>")},
                    QRegularExpression(QStringLiteral("names more than 1000 releases"))});
    rows.push_back({"feed nested a million deep",
                    false,
                    {.body = updater_test::gzip(QByteArray("<a>").repeated(1000000))},
                    QRegularExpression(QStringLiteral("nests deeper than 64 elements"))});
    rows.push_back({"feed with a program name of a megabyte",
                    false,
                    {.body = updater_test::gzip("<Feed><AppName>" + QByteArray(1 << 20, 'Q') +
                                                "</AppName><Releases><Release/></Releases></Feed>")},
                    QRegularExpression(QStringLiteral("name in the feed is longer than 256 characters"))});
    // The download rows are sized against the archive's total byte limit instead, and their feed
    // is a sound signed release.
    for (const auto& row : dw::test::hostileReplies(QMUpdateArchive::Limits().maximumTotalBytes))
        rows.push_back({std::string("download ") + row.name, true, row.reply, row.words, row.millisecondsPerSecond});

    const QByteArray download = updater_test::programArchive("6.2");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row sets its own time scale: rows that depend on time run fast, while the ones
        // decided by size keep 1000.
        const dw::ScopedHttpTimeScale fast(row.millisecondsPerSecond);
        dw::test::FakeHttpServer server;
        dw::UserDefaults::standard().setObject(server.url(QStringLiteral("/feed")), QStringLiteral("updateURL"));
        // For a download row the feed is sound and the bad reply serves the archive; for a feed
        // row the bad reply is the feed itself. The archive route exists in both cases but only a
        // download row reaches it.
        server.addRoute({.path = "/feed"},
                        row.download ? dw::test::FakeHttpReply{.body = updater_test::feed(
                                                                   {{QStringLiteral("6.2"),
                                                                     QStringLiteral("620"),
                                                                     server.url(QStringLiteral("/release.tar.gz")),
                                                                     updater_test::sha256(download),
                                                                     {},
                                                                     false,
                                                                     updater_test::signatureOf(download)}})}
                                     : row.reply);
        server.addRoute({.path = "/release.tar.gz"}, row.reply);
        m_alerts.clear();
        QSignalSpy finished(&m_updater, &QMUpdater::updateFinished);
        if (row.download)
            checkAndInstall();
        else
            m_updater.checkForUpdates();
        ASSERT_TRUE(finished.wait(dw::test::kEventGuardMilliseconds));
        EXPECT_FALSE(m_updater.updateInProgress());
        ASSERT_EQ(m_alerts.alerts().size(), 1);
        const QString text = m_alerts.alerts()[0].informativeText;
        // The alert starts with the failed stage's general message, then adds the particular
        // reason that words must match, naming the update server.
        EXPECT_TRUE(text.startsWith(row.download ? downloadFailure : feedFailure)) << text.toStdString();
        EXPECT_TRUE(text.contains(row.words)) << text.toStdString();
        EXPECT_TRUE(text.contains(QLatin1String("the update server"))) << text.toStdString();
        EXPECT_EQ(readFile(installed() + QStringLiteral("/version")), "old");
        // Stopped at the row's end so a stalled reply does not outlive its row.
        server.stop();
    }
}

// The quit does not wait for an update server that takes the feed's request and never answers.
TEST_F(UpdaterTest, QuittingCutsAFeedTheServerNeverAnswersShort)
{
    // Stretched like this, the feed's own bounds would hold the quit for hours: only the cut ends it.
    const dw::ScopedHttpTimeScale slow(100000);
    dw::test::FakeHttpServer server;
    // The server accepts the request and never answers.
    server.addRoute({.path = "/feed"}, dw::test::FakeHttpReply{.stall = true});
    dw::UserDefaults::standard().setObject(server.url(QStringLiteral("/feed")), QStringLiteral("updateURL"));
    m_updater.checkForUpdates();
    // The fetch hands its log entry to the main thread before it asks: serve it meanwhile.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requestCount() == 1; }, dw::test::kEventGuardMilliseconds));
    // stopBackgroundWork stands for the quit; the test passes by returning from it while the fetch
    // is still waiting on the server.
    dw::stopBackgroundWork();
    server.stop();
}

TEST(UpdateArchive, EntriesThatLeaveTheFolderAreRefused)
{
    QTemporaryDir dir;
    const QString archivePath = dir.filePath(QStringLiteral("update.tar.gz"));
    const QString destination = dir.filePath(QStringLiteral("out/unpacked"));
    struct Row
    {
        const char* name;
        Entry entry;
    };
    // The rows cover a path with .., a .. deeper inside, an absolute path, symbolic links pointing
    // up or to an absolute target, and a hard link leading out. Each archive also holds one sound
    // file first.
    const Row rows[] = {
        {"parent", {QStringLiteral("../x"), "escaped"}},
        {"parent inside", {QStringLiteral("QuillmartVodar/../../x"), "escaped"}},
        {"absolute", {dir.filePath(QStringLiteral("x")), "escaped"}},
        {"link out", {QStringLiteral("QuillmartVodar/link"), {}, Entry::Symlink, QStringLiteral("../../x")}},
        {"absolute link", {QStringLiteral("QuillmartVodar/link"), {}, Entry::Symlink, QStringLiteral("/etc")}},
        {"hard link out", {QStringLiteral("QuillmartVodar/hard"), {}, Entry::Hardlink, QStringLiteral("../x")}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QFile file(archivePath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(updater_test::tarGz({{QStringLiteral("QuillmartVodar/version"), "1"}, row.entry}));
        file.close();
        QString error;
        // One bad entry fails the whole unpack, and even the sound entry written before it is
        // removed with the destination.
        EXPECT_FALSE(QMUpdateArchive::unpack(archivePath, destination, &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(destination)) << "nothing of a refused archive stays";
        // Nothing is written at x either beside the archive or under out.
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("x"))));
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("out/x"))));
    }

    // The same destination then takes a sound archive, so a refused unpack leaves nothing in the
    // way.
    QFile file(archivePath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(updater_test::programArchive("2"));
    file.close();
    QString error;
    EXPECT_TRUE(QMUpdateArchive::unpack(archivePath, destination, &error)) << error.toStdString();
    // current is a link to version, so reading it gives the version text, here 2.
    EXPECT_EQ(readFile(destination + QStringLiteral("/QuillmartVodar/current")), "2");
}

// A link's target is read where the links before it lead, as the file system will read it.
TEST(UpdateArchive, LinksLeadWhereTheLinksBeforeThemLead)
{
    QTemporaryDir dir;
    const QString archivePath = dir.filePath(QStringLiteral("update.tar.gz"));
    const QString destination = dir.filePath(QStringLiteral("out/unpacked"));
    const auto link = [](const char* path, const char* target) {
        return Entry{QString::fromLatin1(path), {}, Entry::Symlink, QString::fromLatin1(target)};
    };
    struct Row
    {
        const char* name;
        std::vector<Entry> entries;
        bool accepted;
    };
    // Take the first row: l1 points at its own folder, so l2's target l1/../.. goes from the
    // program folder to the destination and then to out. Read as plain text, the same path would
    // stay inside the destination.
    const Row rows[] = {
        {"a chain out through a link to its own folder",
         {link("QuillmartVodar/l1", "."), link("QuillmartVodar/l2", "l1/../..")},
         false},
        {"a chain out through a link to a link",
         {link("QuillmartVodar/a", "."), link("QuillmartVodar/b", "a"), link("QuillmartVodar/c", "b/../../..")},
         false},
        {"a link put where an earlier target passed",
         {link("QuillmartVodar/far", "hop/hop"), link("QuillmartVodar/hop", "../..")},
         false},
        {"a file written through a link",
         {{QStringLiteral("QuillmartVodar/lib"), {}, Entry::Folder},
          link("QuillmartVodar/into", "lib"),
          {QStringLiteral("QuillmartVodar/into/x"), "x"}},
         false},
        {"a link replacing a file", {{QStringLiteral("QuillmartVodar/x"), "x"}, link("QuillmartVodar/x", "..")}, false},
        {"links to links that stay inside",
         {{QStringLiteral("QuillmartVodar/lib"), {}, Entry::Folder},
          {QStringLiteral("QuillmartVodar/lib/libquill.so.1.0"), "library"},
          link("QuillmartVodar/lib/libquill.so.1", "libquill.so.1.0"),
          link("QuillmartVodar/libs", "lib"),
          link("QuillmartVodar/current", "libs/../libs/libquill.so.1")},
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QFile file(archivePath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(updater_test::tarGz(row.entries));
        file.close();
        QString error;
        EXPECT_EQ(QMUpdateArchive::unpack(archivePath, destination, &error), row.accepted) << error.toStdString();
        EXPECT_EQ(QFileInfo::exists(destination), row.accepted);
        if (row.accepted) {
            EXPECT_EQ(readFile(destination + QStringLiteral("/QuillmartVodar/current")), "library");
        }
        // Removed after each row, so an accepted row's output does not count for the next.
        QDir(destination).removeRecursively();
    }
}

TEST(UpdateArchive, ModesBecomeOrdinaryOnes)
{
    QTemporaryDir dir;
    const QString archivePath = dir.filePath(QStringLiteral("update.tar.gz"));
    QFile file(archivePath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The stored modes include sticky and set-ID bits, world-writable bits and an owner-read-only
    // file.
    file.write(
        updater_test::tarGz({{QStringLiteral("QuillmartVodar"), {}, Entry::Folder, {}, 01777},
                             {QStringLiteral("QuillmartVodar/QuillmartVodar"), "program", Entry::File, {}, 06777},
                             {QStringLiteral("QuillmartVodar/data"), "data", Entry::File, {}, 0666},
                             {QStringLiteral("QuillmartVodar/secret"), "data", Entry::File, {}, 0400}}));
    file.close();
    const QString destination = dir.filePath(QStringLiteral("unpacked"));
    QString error;
    ASSERT_TRUE(QMUpdateArchive::unpack(archivePath, destination, &error)) << error.toStdString();
    const auto mode = [&](const char* path) {
        struct stat info
        {};
        // lstat reads the entry itself, and the mask keeps the permission bits together with the
        // special bits.
        EXPECT_EQ(::lstat(QFile::encodeName(destination + u'/' + QLatin1String(path)).constData(), &info), 0) << path;
        return info.st_mode & 07777;
    };
    // Whatever the archive says, the folder and the executable file come out 0755 and the other
    // files 0644, even the one stored as 0400.
    EXPECT_EQ(mode("QuillmartVodar"), 0755u);
    EXPECT_EQ(mode("QuillmartVodar/QuillmartVodar"), 0755u) << "no set-user-ID program, nothing world-writable";
    EXPECT_EQ(mode("QuillmartVodar/data"), 0644u);
    EXPECT_EQ(mode("QuillmartVodar/secret"), 0644u);
}

// A small download that would unpack to much more stops at the limits and leaves nothing behind.
TEST(UpdateArchive, ArchiveBombsStopAtTheirLimits)
{
    QTemporaryDir dir;
    const QString archivePath = dir.filePath(QStringLiteral("update.tar.gz"));
    const QString destination = dir.filePath(QStringLiteral("unpacked"));
    struct Row
    {
        const char* name;
        int files;
        qint64 size;
        QMUpdateArchive::Limits limits;
    };
    // ratio is one 32 MB file under the default limits. total is three 1 MB files against a 2 MB
    // limit, with the ratio set high so it does not trip first. entries is twelve one-byte files
    // against a limit of ten.
    const Row rows[] = {
        {"ratio", 1, qint64(32) * 1024 * 1024, {}},
        {"total", 3, qint64(1024) * 1024, {.maximumTotalBytes = qint64(2) * 1024 * 1024, .maximumRatio = 1 << 20}},
        {"entries", 12, 1, {.maximumEntries = 10}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The files are all zeros, so the compressed archive stays under 64 KB.
        ASSERT_TRUE(updater_test::writeZeroArchive(archivePath, row.files, row.size));
        ASSERT_LT(QFileInfo(archivePath).size(), 64 * 1024) << "a small download";
        QString error;
        EXPECT_FALSE(QMUpdateArchive::unpack(archivePath, destination, &error, row.limits));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(destination));
    }
}

TEST(ReadOnlyInstallation, MountTableNamesTheMountThatHoldsThePath)
{
    // \040 in a mount point stands for a space, as in the kernel's mount table, so the second line
    // mounts /media/Quill Vodar.
    const QByteArray table = "/dev/sda1 / ext4 rw,relatime 0 0\n"
                             "/dev/loop3 /media/Quill\\040Vodar squashfs ro,nodev 0 0\n"
                             "/dev/sdb1 /media/Quill ext4 rw 0 0\n"
                             "overlay /opt overlay ro 0 0\n"
                             "overlay /opt overlay rw 0 0\n";
    struct Row
    {
        const char* path;
        const char* options;
    };
    // The longest mount point that holds the path wins. /media/QuillX is not under /media/Quill at
    // a folder boundary, so it falls back to /. Of the two /opt lines, the later one, rw, counts.
    const Row rows[] = {{"/media/Quill Vodar/QuillmartVodar", "ro,nodev"},
                        {"/media/Quill/QuillmartVodar", "rw"},
                        {"/media/QuillX", "rw,relatime"},
                        {"/opt/QuillmartVodar", "rw"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(dw::mountOptionsForPath(QString::fromUtf8(row.path), table), QString::fromLatin1(row.options));
    }
    // The real temporary folder is writable, so it is not a read-only installation.
    EXPECT_FALSE(dw::isReadOnlyInstallationAtPath(QDir::tempPath()));
}

// The started program notes whether the old process had ended by then; the old process ends when
// the test closes its input, so the order shows without any waiting for time.
TEST(Relaunch, ScriptWaitsForTheOldProcessThenStartsTheProgramAndCleansUp)
{
    QTemporaryDir dir;
    const QString marker = dir.filePath(QStringLiteral("started"));
    const QString ended = dir.filePath(QStringLiteral("old-ended"));
    const QString program = dir.filePath(QStringLiteral("program"));
    // The program writes after or before into a .part file and then renames it, so the marker only
    // ever appears complete.
    writeFile(program, "#!/bin/sh\nif [ -e '" + ended.toUtf8() + "' ]; then echo after; else echo before; fi > '" +
                           marker.toUtf8() + ".part' && mv '" + marker.toUtf8() + ".part' '" + marker.toUtf8() + "'\n");
    QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString temporary = dir.filePath(QStringLiteral("download"));
    writeFile(temporary + QStringLiteral("/update.tar.gz"), "x");

    QProcess old;
    // The old process reads one line and then touches the ended file; with -c, the argument after
    // the command becomes $0.
    old.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("read line; touch \"$0\""), ended});
    ASSERT_TRUE(old.waitForStarted(dw::test::kEventGuardMilliseconds));
    // The script receives the old process's id, the program to start and the folder to remove.
    ASSERT_TRUE(QMUpdater::startRelaunchScript(old.processId(), program, temporary));
    // Once the script runs, a script that did not wait would start the program at once.
    const auto scriptRuns = [&] {
        // The script counts as running once some process's command line names the program, or once
        // the marker exists.
        for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            if (readFile(QStringLiteral("/proc/%1/cmdline").arg(pid)).contains(program.toUtf8()))
                return true;
        }
        return QFileInfo::exists(marker);
    };
    ASSERT_TRUE(QTest::qWaitFor(scriptRuns, dw::test::kEventGuardMilliseconds));
    // Closing the input ends the read, so the old process touches the ended file and exits.
    old.closeWriteChannel();
    ASSERT_TRUE(old.waitForFinished(dw::test::kEventGuardMilliseconds));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(marker); }, dw::test::kEventGuardMilliseconds));
    EXPECT_EQ(readFile(marker), "after\n") << "not started before the old process had ended";
    // After starting the program, the script removes the download folder.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(temporary); }, dw::test::kEventGuardMilliseconds));
}

} // namespace

// The release's name and title come from the update server: shown as the text they are, never as
// markup (a picture in them would be read from the seller's disk).
TEST(UpdateAlert, TheServersNamesShowAsText)
{
    // The name and title carry img tags; both labels must be plain text and keep the tag
    // characters in their text.
    QMRelease release;
    release.applicationName = QStringLiteral("<img src=\"/etc/hostname\">Quillmart");
    release.title = QStringLiteral("<b>2.0</b> <img src=\"/etc/hostname\">");
    release.releaseNotes = "<p>Faster.</p>";
    QMUpdateAlertController alert(release);
    for (const char* name : {"headingLabel", "titleLabel"}) {
        SCOPED_TRACE(name);
        // The labels are found by their object names, so the alert must name them headingLabel and
        // titleLabel.
        auto* label = alert.findChild<QLabel*>(QLatin1String(name));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        EXPECT_TRUE(label->text().contains(QLatin1String("<img src=\"/etc/hostname\">")))
            << label->text().toStdString();
    }
}
