/*
 * Tests the release feed apart from the rest of the updater. It covers the parser that turns feed
 * XML into QMRelease values, version comparison, and the controller that fetches a feed from a
 * local fake server, reads plain and gzip bodies, follows redirects within a total time limit and
 * picks the newest release. It also covers the per-release decision QMUpdater::examineRelease
 * makes and the signing tool's output as QMReleaseSignature checks it. Each test builds its own
 * temporary folders, server routes and feeds from the updater_test helpers, so no test depends on
 * another's state or order.
 */
#include "UpdaterTestSupport.h"

#include "platform/network/HttpClient.h"
#include "platform/network/HttpClientForTesting.h"
#include "tests/support/EventGuard.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/TemporaryXdg.h"
#include "updater/QMReleaseController.h"
#include "updater/QMReleaseControllerForTesting.h"
#include "updater/QMReleaseParser.h"
#include "updater/QMReleaseSignature.h"
#include "updater/QMUpdater.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <chrono>
#include <gtest/gtest.h>

using updater_test::FeedRelease;

TEST(UpdateFeed, ParserReadsEveryFieldAndNoExternalEntity)
{
    // The secret file sits in a temporary folder so its absolute path can go into the DOCTYPE; if
    // the parser resolved the SYSTEM entity, that file's text would appear as the last release's
    // version.
    QTemporaryDir dir;
    QFile secret(dir.filePath(QStringLiteral("secret.txt")));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("TOP-SECRET");
    secret.close();
    // The feed holds a Release outside Releases, then a release with every field filled in, then
    // one whose version is the external entity.
    const QByteArray xml = "<?xml version=\"1.0\"?>\n<!DOCTYPE Feed [<!ENTITY leak SYSTEM \"file://" +
                           secret.fileName().toUtf8() +
                           "\">]>\n"
                           "<Feed><AppName>QuillmartVodar</AppName><Release><Version>0.9</Version></Release><Releases>"
                           "<Release><Version>6.2</Version><BundleVersion>620</BundleVersion>"
                           "<Date>2026-11-02</Date><DownloadLink>https://example.invalid/q.tar.gz</DownloadLink>"
                           "<IsBeta>YES</IsBeta><ShowOnWebsite>NO</ShowOnWebsite>"
                           "<MinSystemVersion>2.31</MinSystemVersion><SHA256>ABCDEF</SHA256>"
                           "<Changes><![CDATA[<b>notes</b>]]></Changes>"
                           "<UpdateConditions><![CDATA[<i>free</i>]]></UpdateConditions></Release>"
                           "<Release><Version>&leak;</Version></Release>"
                           "</Releases></Feed>";
    QMReleaseParser parser(xml);
    parser.parse();
    const QList<QMRelease> releases = parser.parsedReleases();
    // At least two entries are required rather than exactly three, because whether the entity
    // release yields an entry is left open; only its text matters, and the loop at the end checks
    // it.
    ASSERT_GE(releases.size(), 2);
    EXPECT_TRUE(releases[0].versionString.isEmpty()) << "a release outside the list is kept but not read";
    const QMRelease& release = releases[1];
    EXPECT_EQ(release.versionString, QStringLiteral("6.2"));
    EXPECT_EQ(release.bundleVersion, QStringLiteral("620"));
    // Only the calendar day is compared, so whatever time of day the parser attaches does not
    // matter.
    EXPECT_EQ(release.date.date(), QDate(2026, 11, 2));
    EXPECT_EQ(release.fileURL, QUrl(QStringLiteral("https://example.invalid/q.tar.gz")));
    // The feed's YES and NO become true and false.
    EXPECT_TRUE(release.isBeta);
    EXPECT_FALSE(release.showOnWebsite);
    EXPECT_EQ(release.minSystemVersion, QStringLiteral("2.31"));
    // The digest is stored in lower case: ABCDEF in the feed reads back as abcdef, which matters
    // wherever it is compared with a computed digest.
    EXPECT_EQ(release.SHA256Sum, QStringLiteral("abcdef"));
    // The CDATA sections come through with their markup untouched, as bytes.
    EXPECT_EQ(release.releaseNotes, QByteArray("<b>notes</b>"));
    EXPECT_EQ(release.updateConditions, QByteArray("<i>free</i>"));
    // The title is built from AppName, the version and the bundle version in parentheses.
    EXPECT_EQ(release.title, QStringLiteral("QuillmartVodar 6.2 (620)"));
    // Every entry is checked, including any the parser made from the entity release.
    for (const QMRelease& each : releases)
        EXPECT_FALSE(each.versionString.contains(QStringLiteral("TOP-SECRET")));
}

TEST(UpdateFeed, VersionsCompareComponentByComponent)
{
    struct Row
    {
        const char* a;
        const char* b;
        int expected;
    };
    // Each row gives a, b and the expected sign of comparing them. The rows show that components
    // compare as numbers (10 beats 9, 215 beats 99), that a trailing .0 changes nothing, that
    // 6.1b2 ranks above 6.1, and that an empty string equals 0.
    const Row rows[] = {{"10.10", "10.9", 1}, {"10.4.11", "10.5", -1}, {"2.36", "2.36.0", 0},
                        {"215", "99", 1},     {"6.1b2", "6.1", 1},     {"", "0", 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.a) + " vs " + row.b);
        EXPECT_EQ(QMRelease::compareVersions(QString::fromLatin1(row.a), QString::fromLatin1(row.b)), row.expected);
        // The swapped order must give the negated result, so every row checks the comparison both
        // ways.
        EXPECT_EQ(QMRelease::compareVersions(QString::fromLatin1(row.b), QString::fromLatin1(row.a)), -row.expected);
    }
}

TEST(UpdateFeed, GzipAndPlainFeedsReadAlike)
{
    dw::test::TemporaryXdg xdg;
    dw::test::FakeHttpServer server;
    // Three releases; the 6.3b1 entry passes true as its sixth field, and the assertions below
    // treat it as a beta.
    const QByteArray body = updater_test::feed({{QStringLiteral("6.2"), QStringLiteral("620")},
                                                {QStringLiteral("6.3b1"), QStringLiteral("631"), {}, {}, {}, true},
                                                {QStringLiteral("6.1"), QStringLiteral("610")}});
    server.addRoute({.path = "/plain"}, {.status = 200, .body = body});
    server.addRoute({.path = "/gzip"}, {.status = 200, .body = updater_test::gzip(body)});
    // The routes from here down are the failing ones. They serve a body that starts like the gzip
    // one but does not unpack, an empty 200 reply, and a redirect to a plain http address.
    server.addRoute({.path = "/garbage"}, {.status = 200, .body = "\x1f\x8b\x08 not really"});
    server.addRoute({.path = "/empty"}, dw::test::FakeHttpReply{.status = 200});
    // /moved redirects to /gzip on the same server, so the third pass also shows that such a
    // redirect is followed.
    server.addRoute({.path = "/moved"}, {.status = 302, .headerFields = {{"Location", "/gzip"}}});
    server.addRoute({.path = "/downgraded"},
                    {.status = 302, .headerFields = {{"Location", "http://example.invalid/f"}}});

    QList<QStringList> versions;
    // Each pass gets a fresh controller, so one feed's releases cannot carry over into the next.
    for (const char* path : {"/plain", "/gzip", "/moved"}) {
        QMReleaseController controller;
        // With a final running version of 6.0, betas are left out: the sorted list holds only 6.2
        // and 6.1, and the newest is 6.2.
        QMReleaseControllerForTesting::setRunningVersion(controller, QStringLiteral("6.0"));
        QSignalSpy finished(&controller, &QMReleaseController::didFinishLoading);
        controller.fetchReleasesFromURL(QUrl(server.url(QString::fromLatin1(path))));
        ASSERT_TRUE(finished.wait(dw::test::kEventGuardMilliseconds)) << path;
        QStringList sorted;
        for (const QMRelease& release : controller.sortedReleases())
            sorted.append(release.versionString);
        versions.append(sorted);
        EXPECT_EQ(controller.newestRelease()->versionString, QStringLiteral("6.2")) << "no beta for a final version";
        // A beta running version, written here in upper case, admits betas, so 6.3b1 becomes the
        // newest.
        QMReleaseControllerForTesting::setRunningVersion(controller, QStringLiteral("6.1B2"));
        EXPECT_EQ(controller.newestRelease()->versionString, QStringLiteral("6.3b1"));
    }
    // The plain feed's list is the reference, newest first and without the beta; the gzip and
    // redirected passes must match it element for element.
    EXPECT_EQ(versions[0], (QStringList{QStringLiteral("6.2"), QStringLiteral("6.1")}));
    EXPECT_EQ(versions[0], versions[1]);
    EXPECT_EQ(versions[0], versions[2]);

    // Each of these must end in didFailToLoad: a body that does not unpack, an empty body, a
    // redirect to http, a path with no route, and an http address.
    for (const QString& url : {server.url(QStringLiteral("/garbage")), server.url(QStringLiteral("/empty")),
                               server.url(QStringLiteral("/downgraded")), server.url(QStringLiteral("/missing")),
                               QStringLiteral("http://example.invalid/feed")}) {
        SCOPED_TRACE(url.toStdString());
        QMReleaseController controller;
        QSignalSpy failed(&controller, &QMReleaseController::didFailToLoad);
        controller.fetchReleasesFromURL(QUrl(url));
        EXPECT_TRUE(failed.wait(dw::test::kEventGuardMilliseconds));
    }
    // sendToAllowedURL is called directly so the reason can be read; its error text starts with
    // refused.
    EXPECT_TRUE(QMReleaseController::sendToAllowedURL(QUrl(server.url(QStringLiteral("/downgraded"))), {})
                    .errorText.startsWith(QStringLiteral("refused")))
        << "a redirect away from https is not followed";
    // isAllowedURL accepts https and refuses plain http and file URLs.
    EXPECT_FALSE(QMReleaseController::isAllowedURL(QUrl(QStringLiteral("http://example.com/feed"))));
    EXPECT_FALSE(QMReleaseController::isAllowedURL(QUrl(QStringLiteral("file:///etc/passwd"))));
    EXPECT_TRUE(QMReleaseController::isAllowedURL(QUrl(QStringLiteral("https://example.com/feed"))));
}

// The updater follows redirects itself, one exchange per address: a server that sends it from
// address to address, each answering within the limit, still ends within the one total limit.
TEST(UpdateFeed, RedirectsShareOneTotalLimit)
{
    using namespace std::chrono_literals;
    // The scale shortens the client's seconds so the test runs quickly; the server's delays stay
    // in real milliseconds.
    const dw::ScopedHttpTimeScale fast(100);
    dw::test::FakeHttpServer server;
    // Five hops each answer within 200 ms, so a limit applied to each address alone would never
    // trip. Reaching /hop5, where the feed is served, takes about 1000 ms in all.
    for (int hop = 0; hop < 5; ++hop)
        server.addRoute(
            {.path = "/hop" + QByteArray::number(hop)},
            {.status = 302, .headerFields = {{"Location", "/hop" + QByteArray::number(hop + 1)}}, .delay = 200ms});
    server.addRoute({.path = "/hop5"}, {.body = updater_test::feed({{QStringLiteral("6.2"), QStringLiteral("620")}})});
    // Starting from feedRequest keeps the feed's other settings; only the total limit is lowered.
    dw::HttpRequest request = QMReleaseController::feedRequest();
    request.totalTimeoutSeconds = 3; // 300 ms here, where each address takes 200 ms
    const dw::HttpResponse response =
        QMReleaseController::sendToAllowedURL(QUrl(server.url(QStringLiteral("/hop0"))), request);
    // With 300 ms for the whole chain, the second hop is still pending when the time runs out. The
    // result is TimedOut, and the message still states the unscaled 3 seconds.
    EXPECT_EQ(response.failure, dw::HttpResponse::Failure::TimedOut);
    EXPECT_TRUE(response.errorText.contains(QStringLiteral("the update server took longer than 3 seconds")))
        << response.errorText.toStdString();
    // Reaching /hop5 would take six requests, one per route, so fewer than six means the chain was
    // cut short.
    EXPECT_LT(server.requestCount(), 6U);
}

TEST(UpdateFeed, DecisionTable)
{
    using Step = QMUpdater::Step;
    // The running release is 6.1, build 610; the system version passed below is 2.10.
    QMRelease current;
    current.versionString = QStringLiteral("6.1");
    current.bundleVersion = QStringLiteral("610");
    struct Row
    {
        const char* name;
        const char* version;
        const char* build;
        const char* minSystem;
        const char* skipped;
        bool verbose;
        Step expected;
    };
    // The build number decides newer or older as a number (1000 is above 610). A release with no
    // version text is passed over for the next one. A skipped version stops only an automatic
    // check. The minimum system version compares by component, so 2.10 meets 2.9 but not 2.40.
    const Row rows[] = {
        {"newer build", "6.2", "620", "", "", false, Step::Offer},
        {"same build", "6.1", "610", "", "", true, Step::Stop},
        {"older build", "6.0", "600", "", "", true, Step::Stop},
        {"no version text", "", "620", "", "", true, Step::Next},
        {"skipped, automatic", "6.2", "620", "", "6.2", false, Step::Stop},
        {"skipped, asked for", "6.2", "620", "", "6.2", true, Step::Offer},
        {"needs a newer system", "6.2", "620", "2.40", "", true, Step::Next},
        {"system 2.10 above 2.9", "6.2", "620", "2.9", "", false, Step::Offer},
        {"build 1000 above 610", "7.0", "1000", "", "", false, Step::Offer},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QMRelease candidate;
        candidate.versionString = QString::fromLatin1(row.version);
        candidate.bundleVersion = QString::fromLatin1(row.build);
        candidate.minSystemVersion = QString::fromLatin1(row.minSystem);
        // The arguments after the two releases are the system version, the skipped version and
        // whether the user asked for the check.
        EXPECT_EQ(QMUpdater::examineRelease(candidate, current, QStringLiteral("2.10"),
                                            QString::fromLatin1(row.skipped), row.verbose),
                  row.expected);
    }
}

// The documented way of signing: the tool's key pair and its elements for the feed are what the
// program checks, and the build's own placeholder key does not take them.
TEST(ReleaseSigning, TheSigningToolsElementsPassTheCheckWithItsKeyOnly)
{
    QTemporaryDir dir;
    // Runs the signing tool at the path the build defines and returns its standard output; a
    // non-zero exit puts its standard error into the failure message.
    const auto run = [](const QStringList& arguments) {
        QProcess tool;
        tool.start(QStringLiteral(DW_SIGN_RELEASE_TOOL), arguments);
        EXPECT_TRUE(tool.waitForFinished(dw::test::kEventGuardMilliseconds));
        EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
        return QString::fromLatin1(tool.readAllStandardOutput());
    };
    const QString keys = dir.filePath(QStringLiteral("keys"));
    // new-key writes a key pair into the keys folder; the test reads the private and public PEM
    // files by the names used below.
    run({QStringLiteral("new-key"), keys});
    QFile release(dir.filePath(QStringLiteral("QuillmartVodar.tar.gz")));
    ASSERT_TRUE(release.open(QIODevice::WriteOnly));
    const QByteArray archive = updater_test::programArchive("6.2");
    release.write(archive);
    release.close();
    // sign prints the feed elements for the archive, which are wrapped in a Release below so they
    // are parsed as a feed would be.
    const QString elements =
        run({QStringLiteral("sign"), keys + QStringLiteral("/release-signing-key.pem"), release.fileName()});

    QMReleaseParser parser("<Feed><Releases><Release>" + elements.toLatin1() + "</Release></Releases></Feed>");
    parser.parse();
    ASSERT_EQ(parser.parsedReleases().size(), 1);
    const QMRelease parsed = parser.parsedReleases().first();
    // The digest in the elements must be the archive's SHA-256 as the test helper computes it.
    EXPECT_EQ(parsed.SHA256Sum, updater_test::sha256(archive));
    QFile publicKey(keys + QStringLiteral("/release-public-key.pem"));
    ASSERT_TRUE(publicKey.open(QIODevice::ReadOnly));
    QString error;
    // verifyRelease checks the signature over the digest against the given PEM public key; with
    // the tool's own public key it must pass.
    EXPECT_TRUE(QMReleaseSignature::verifyRelease(parsed.SHA256Sum, parsed.signature, publicKey.readAll(), &error))
        << error.toStdString();
    // The key built into the program is a different key, so the same signature must fail with the
    // message below.
    EXPECT_FALSE(QMReleaseSignature::verifyRelease(parsed.SHA256Sum, parsed.signature,
                                                   QMReleaseSignature::releasePublicKey(), &error));
    EXPECT_EQ(error, QStringLiteral("the release's signature is not the release key's"))
        << "the build's key is a usable Ed25519 key";
}
