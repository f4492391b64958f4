/*
 * Runs picture uploads end to end against FakePictureServer, a WebDAV server in miniature kept in
 * memory, and checks where files land, how they are named and recorded, and how failures read.
 * FakePictureServer answers every request from one mutex-guarded table of folders and files.
 * Anyone may read the server information and the public picture paths, while every WebDAV method
 * needs the seller's Basic credentials. The PictureServerTest fixture resets the shared log, the
 * upload records and the adapter pool around each test and points the image adapter at the fake's
 * information address. upload() then runs one operation on a queue and waits until its log entry
 * has reached the main thread.
 */
#include "DWEBay2/DWEbayConnector.h"
#include "DWKit/DWOperation/DWNSOperationQueue.h"
#include "DWKit/QMLogManager.h"
#include "DWKit/QMLogManagerForTesting.h"
#include "Operations/QMAddDunmerrowImageOperation.h"
#include "Operations/QMDunmerrowImageAdapter.h"
#include "Operations/QMDunmerrowImageAdapterForTesting.h"
#include "Operations/QMImageUploadAdapterManager.h"
#include "Operations/QMImageUploadInformationManager.h"
#include "Operations/QMImageUploadInformationManagerForTesting.h"
#include "Operations/QMWebDAVAdapter.h"
#include "platform/archive/PropertyList.h"
#include "platform/core/Clock.h"
#include "platform/core/ClockForTesting.h"
#include "platform/core/ConsoleOutput.h"
#include "platform/network/HttpClient.h"
#include "platform/network/HttpClientForTesting.h"
#include "tests/support/DrainMainThread.h"
#include "tests/support/EventGuard.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/HostileRemotes.h"
#include "tests/support/TemporaryXdg.h"

#include <QImage>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace {

using dw::test::FakeHttpReply;
using dw::test::FakeHttpRequest;

// A WebDAV server in miniature: folders made by MKCOL, files stored by PUT under "/dav/up" and
// served by GET and HEAD under "/pics"; the server information at "/info.plist".
class FakePictureServer
{
public:
    FakePictureServer()
    {
        // Every request the route receives is answered by answer(), which holds m_mutex, so tests
        // may change the server information while a server thread is answering.
        m_server.addRoute({}, [this](const FakeHttpRequest& request) { return answer(request); });
    }

    // Takes the same mutex as answer(), because tests swap the information between uploads.
    void setInfo(QVariantMap info)
    {
        std::lock_guard lock(m_mutex);
        m_info = std::move(info);
    }
    // The folders agree with answer(): a file sent by PUT to "/dav/up/x.jpg" is served back by GET
    // at "/pics/x.jpg", both under baseURL.
    QVariantMap standardInfo() const
    {
        return {{QStringLiteral("baseURL"), m_server.url(QStringLiteral("/"))},
                {QStringLiteral("uploadFolder"), QStringLiteral("dav/up")},
                {QStringLiteral("downloadFolder"), QStringLiteral("pics")}};
    }
    // Collects the path of every PUT the server received, whatever it answered; tests count them
    // to show whether a picture was sent.
    std::vector<QByteArray> putPaths() const
    {
        std::vector<QByteArray> paths;
        for (const auto& request : m_server.requests())
            if (request.method == "PUT")
                paths.push_back(request.path);
        return paths;
    }

    dw::test::FakeHttpServer m_server;

private:
    // Order matters here: the server information and the reads under "/pics/" are answered before
    // the credential check, so only the WebDAV methods need "seller:s3cret" and anything else gets
    // 401.
    FakeHttpReply answer(const FakeHttpRequest& request)
    {
        std::lock_guard lock(m_mutex);
        QByteArray path = request.path;
        // Trailing slashes are trimmed so "/dav/up/" and "/dav/up" name one folder; the size check
        // keeps a lone "/" as the root.
        while (path.size() > 1 && path.endsWith('/'))
            path.chop(1);
        if (path == "/info.plist")
            return {.body = dw::plist::write(m_info)};
        if ((request.method == "GET" || request.method == "HEAD") && path.startsWith("/pics/")) {
            // A read of "/pics/paid/ab.jpg" drops its six leading characters and looks up
            // "/dav/up/paid/ab.jpg", the key under which its PUT stored it.
            const auto file = m_files.find("/dav/up/" + path.mid(6));
            if (file == m_files.end())
                return {.status = 404};
            return {.body = file->second};
        }
        if (request.headerValue("Authorization") != "Basic " + QByteArray("seller:s3cret").toBase64())
            return {.status = 401};
        // A known folder gets 207 with an empty multistatus and an unknown one gets 404, which is
        // enough to tell whether the folder must still be made.
        if (request.method == "PROPFIND")
            return {.status = m_folders.count(path) ? 207 : 404, .body = "<multistatus xmlns=\"DAV:\"/>"};
        if (request.method == "MKCOL") {
            if (m_folders.count(path))
                return {.status = 405};
            // The parent must exist, so folders are made one level at a time: for "/dav"
            // lastIndexOf gives 0, the max lifts it to 1 and the parent is "/"; for "/dav/up" the
            // parent is "/dav".
            if (!m_folders.count(path.left(std::max<qsizetype>(1, path.lastIndexOf('/')))))
                return {.status = 409};
            m_folders.insert(path);
            return {.status = 201};
        }
        if (request.method == "PUT") {
            // "/dav/up/x.jpg" needs "/dav/up" made first; a file straight under the root would
            // look up an empty parent and get 409.
            if (!m_folders.count(path.left(path.lastIndexOf('/'))))
                return {.status = 409};
            m_files[path] = request.body;
            return {.status = 201};
        }
        return {.status = 404};
    }

    std::mutex m_mutex;
    QVariantMap m_info;
    // Starts with the root so that the first MKCOL, of "/dav", finds its parent.
    std::set<QByteArray> m_folders{"/"};
    // Keyed by the full upload path, such as "/dav/up/…/x.jpg"; the values are the bodies as sent.
    std::map<QByteArray, QByteArray> m_files;
};

class PictureServerTest : public ::testing::Test
{
protected:
    // Shared singletons outlive a test, so the log, the upload records and the pooled adapters are
    // cleared first, or entries and connections from an earlier test would be counted here.
    PictureServerTest()
    {
        QMLogManagerForTesting::resetSharedInstance();
        QMImageUploadInformationManagerForTesting::resetSharedInstance();
        QMImageUploadAdapterManager::sharedInstance().clearAdapterPool();
        m_dav.setInfo(m_dav.standardInfo());
        // The adapter is given a list of information addresses, the credentials the fake checks,
        // and "pictures.example", which the GTC test finds again as the start of a record's remote
        // directory.
        QMDunmerrowImageAdapterForTesting::setServerConfiguration(
            QMDunmerrowServerConfiguration{{m_dav.m_server.url(QStringLiteral("/info.plist"))},
                                           QStringLiteral("seller"),
                                           QStringLiteral("s3cret"),
                                           QStringLiteral("pictures.example")});
    }
    // Undoes the setup in reverse order and drops the configuration, so that later tests see none.
    ~PictureServerTest() override
    {
        QMImageUploadAdapterManager::sharedInstance().clearAdapterPool();
        QMDunmerrowImageAdapterForTesting::setServerConfiguration(std::nullopt);
        QMImageUploadInformationManagerForTesting::resetSharedInstance();
        QMLogManagerForTesting::resetSharedInstance();
    }

    // A solid-colour 320×240 JPEG; tests give two pictures different colours so that their bytes
    // differ and each download can be matched to its source.
    QString picture(const char* name, Qt::GlobalColor colour)
    {
        QString path = m_xdg.path(QLatin1String(name));
        QImage image(320, 240, QImage::Format_RGB32);
        image.fill(colour);
        EXPECT_TRUE(image.save(path, "JPEG"));
        return path;
    }

    // The same file stands for both the original and the standardized picture, and the queue is
    // drained before the operation's state is checked.
    std::shared_ptr<QMAddDunmerrowImageOperation> upload(const QString& path, bool gtc = false)
    {
        auto operation = std::make_shared<QMAddDunmerrowImageOperation>(
            [] { return std::make_unique<DWEbayConnector>(QStringLiteral("http://127.0.0.1:9/"), 77, 747); }, gtc);
        operation->setItemInfo({{QStringLiteral("title"), QStringLiteral("Lamp")}});
        operation->setImageInfo({{QStringLiteral("name"), QStringLiteral("lamp")},
                                 {QStringLiteral("imageFilePath"), path},
                                 {QStringLiteral("standardizedImageFilePath"), path}});
        m_queue.addOperation(operation);
        // Its log entry reaches the main thread after the worker handed it over.
        dw::test::drainMainThread([&] { m_queue.waitUntilAllOperationsAreFinished(); });
        EXPECT_TRUE(operation->isFinished());
        return operation;
    }

    QByteArray get(const QString& address)
    {
        dw::HttpRequest request;
        request.url = address;
        const dw::HttpResponse response = dw::HttpClient().send(request);
        // Any status but 200 yields an empty array, so a failed download never equals a picture's
        // bytes.
        return response.ok() && response.status == 200 ? response.body : QByteArray();
    }

    static QByteArray contents(const QString& path)
    {
        QFile file(path);
        // A file that cannot be opened also yields an empty array.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    dw::test::TemporaryXdg m_xdg;
    FakePictureServer m_dav;
    DWNSOperationQueue m_queue;
};

} // namespace

TEST_F(PictureServerTest, UploadsOneAfterAnotherShareOneConnectionAndLandInDatedRandomFolders)
{
    const QString first = picture("first.jpg", Qt::red);
    const QString second = picture("second.jpg", Qt::blue);
    const auto one = upload(first);
    const auto two = upload(second);

    EXPECT_FALSE(one->errorOccurred());
    EXPECT_FALSE(two->errorOccurred());
    // One connection fetched the server information, one carried every WebDAV request.
    EXPECT_EQ(m_dav.m_server.connectionCount(), 2);
    // Each PUT goes to the upload folder, then the date folder, then a random two-digit hex
    // folder, then a name of 32 upper-case hex digits, as in "/dav/up/<date>/3F/<32 digits>.jpg".
    const QRegularExpression layout(
        QStringLiteral("^/dav/up/%1/[0-9A-F]{2}/[0-9A-F]{32}\\.jpg$").arg(QMDunmerrowImageAdapter::dateFolder()));
    const auto puts = m_dav.putPaths();
    ASSERT_EQ(puts.size(), 2u);
    for (const QByteArray& path : puts)
        EXPECT_TRUE(layout.match(QString::fromLatin1(path)).hasMatch()) << path.constData();

    EXPECT_TRUE(one->uploadedImageURL().startsWith(m_dav.m_server.url(QStringLiteral("/pics/"))));
    EXPECT_EQ(get(one->uploadedImageURL()), contents(first));
    EXPECT_EQ(get(two->uploadedImageURL()), contents(second));
    const auto entries = QMLogManager::sharedInstance()->logEntries();
    ASSERT_EQ(entries.size(), 2);
    // The first entry belongs to the first upload, and its recorded URL is the one the operation
    // reports.
    EXPECT_EQ(entries[0]->state(), QStringLiteral("success"));
    EXPECT_EQ(entries[0]->attributeForKey(QStringLiteral("imageURL")).toString(), one->uploadedImageURL());
    EXPECT_EQ(one->progress(), 1.0f);
}

TEST_F(PictureServerTest, AGTCPictureGoesBelowPaidAndItsRecordSaysSo)
{
    const auto operation = upload(picture("gtc.jpg", Qt::green), true);

    ASSERT_FALSE(operation->errorOccurred());
    // A GTC picture is put under "paid/" and then the date folder, and its record carries the same
    // "paid" suffix.
    EXPECT_TRUE(operation->uploadedImageURL().contains(QStringLiteral("/pics/paid/") +
                                                       QMDunmerrowImageAdapter::dateFolder() + u'/'));
    const auto records = QMImageUploadInformationManager::sharedInstance().allUploadedImageInformations();
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0]->remoteDirectoryPath(), QStringLiteral("pictures.example/paid"));
    EXPECT_EQ(records[0]->imageURL(), operation->uploadedImageURL());
}

TEST_F(PictureServerTest, APictureOnTheServerAlreadyIsNotSentAgainAndItsRecordIsRenewed)
{
    // A manual clock lets three days pass between the uploads without waiting.
    dw::ManualClock clock(QDateTime::currentDateTimeUtc());
    dw::ScopedClock useClock(clock);
    const QString path = picture("again.jpg", Qt::yellow);
    const auto first = upload(path);
    ASSERT_FALSE(first->errorOccurred());
    clock.advance(3 * 86400);

    const auto second = upload(path);

    EXPECT_EQ(second->uploadedImageURL(), first->uploadedImageURL());
    // The second upload finds the picture on the server and sends nothing: there is still one PUT
    // and one record, and only the record's last upload time moves to the advanced clock.
    EXPECT_EQ(m_dav.putPaths().size(), 1u);
    const auto records = QMImageUploadInformationManager::sharedInstance().allUploadedImageInformations();
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0]->lastUpload(), clock.now());
}

TEST_F(PictureServerTest, ServerInformationWithoutADownloadFolderFailsTheUploadAndIsForgotten)
{
    QVariantMap info = m_dav.standardInfo();
    info.remove(QStringLiteral("downloadFolder"));
    m_dav.setInfo(info);

    const auto operation = upload(picture("lamp.jpg", Qt::gray));

    const QString message = QStringLiteral("Could not upload the image to the dunmerrow image server because of "
                                           "improper connection information.");
    ASSERT_TRUE(operation->errorOccurred());
    EXPECT_EQ(operation->errorEnvelope()->errors().first()->message(), message);
    EXPECT_EQ(operation->errorEnvelope()->source(), QStringLiteral("Quillmart's Picture Service"));
    EXPECT_TRUE(m_dav.putPaths().empty());
    const auto entries = QMLogManager::sharedInstance()->logEntries();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0]->state(), QStringLiteral("failure"));

    // A fresh adapter fetches the information again and fails the same way, leaving no base URL.
    // Once the information is restored, the same adapter succeeds, so the bad information was not
    // kept.
    QMDunmerrowImageAdapter adapter;
    QString error;
    EXPECT_FALSE(adapter.getServerInfoForUser(nullptr, nullptr, &error));
    EXPECT_TRUE(adapter.baseURL().isEmpty());
    EXPECT_EQ(error, message);
    m_dav.setInfo(m_dav.standardInfo());
    EXPECT_TRUE(adapter.getServerInfoForUser(nullptr, nullptr, &error));
}

// A picture that cannot be read says so and names the picture as the seller knows it, not the
// program's copy of it, and nothing is sent.
TEST_F(PictureServerTest, AMissingPictureNamesItsFile)
{
    // Never written, so reading the picture fails before any request is made.
    const QString gone = m_xdg.path(QStringLiteral("gone.jpg"));
    const auto operation = upload(gone);
    ASSERT_TRUE(operation->errorOccurred());
    const QString message = operation->errorEnvelope()->errors().first()->message();
    EXPECT_TRUE(message.startsWith(QStringLiteral("The picture “lamp” could not be read: "))) << message.toStdString();
    EXPECT_FALSE(message.contains(QStringLiteral("gone.jpg"))) << message.toStdString();
    EXPECT_TRUE(m_dav.putPaths().empty());
}

TEST_F(PictureServerTest, UnreadableServerInformationIsReportedWithItsBytesAndTheNextAddressIsTried)
{
    dw::test::FakeHttpServer broken;
    broken.addRoute({}, [](const FakeHttpRequest&) { return FakeHttpReply{.body = "Hello"}; });
    const QString brokenAddress = broken.url(QStringLiteral("/info.plist"));
    // The first address answers with bytes that are not a property list, and the second is the
    // working fake.
    QMDunmerrowImageAdapterForTesting::setServerConfiguration(
        QMDunmerrowServerConfiguration{{brokenAddress, m_dav.m_server.url(QStringLiteral("/info.plist"))},
                                       QStringLiteral("seller"),
                                       QStringLiteral("s3cret"),
                                       QStringLiteral("pictures.example")});

    dw::ScopedConsoleCapture console;
    QMDunmerrowImageAdapter adapter;
    QString error;
    EXPECT_TRUE(adapter.getServerInfoForUser(nullptr, nullptr, &error)) << error.toStdString();
    // The failed address is logged once, by its URL, ending with the bytes that were read; the
    // adapter then moves to the next address and succeeds.
    ASSERT_EQ(console.lines().size(), 1);
    const QString line = console.lines().first();
    EXPECT_TRUE(line.startsWith(QStringLiteral("Error decoding server infoDict from URL:") + brokenAddress + u','))
        << line.toStdString();
    EXPECT_TRUE(line.endsWith(QStringLiteral(" <48656c6c 6f>"))) << "the bytes read: " << line.toStdString();
    // Each call to sharedAdapter returns the same instance.
    EXPECT_EQ(QMDunmerrowImageAdapter::sharedAdapter(), QMDunmerrowImageAdapter::sharedAdapter());
}

TEST(PictureServerNames, RandomFoldersAreTwoUpperCaseHexDigits)
{
    const QRegularExpression twoDigits(QStringLiteral("^[0-9A-F]{2}$"));
    // Five hundred draws, each required to be exactly two upper-case hex digits.
    for (int i = 0; i < 500; ++i)
        ASSERT_TRUE(twoDigits.match(QMDunmerrowImageAdapter::randomSubfolder()).hasMatch());
}

// The picture servers are bounded like every remote: settings or answers that are too large,
// that trickle or never come give the upload up within the bounds, saying what happened and where.
TEST_F(PictureServerTest, AHostilePictureServerIsGivenUpWithinItsBounds)
{
    // The common hostile rows are sized against the WebDAV answer limit, and one more row sends a
    // gzip body that would unpack to 8 MB (8 << 20 bytes); it must be refused for passing 1 MB.
    std::vector<dw::test::HostileReply> rows = dw::test::hostileReplies(QMWebDAVAdapter::kMaximumAnswerBytes);
    rows.push_back({"settings that unpack to megabytes",
                    {.body = dw::test::gzipBomb(qint64(8) << 20)},
                    QRegularExpression(QStringLiteral("would unpack to more than 1 MB"))});
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row sets its own time scale, so the rows that trickle or never answer run out their
        // time limits in a fraction of real time.
        const dw::ScopedHttpTimeScale fast(row.millisecondsPerSecond);
        dw::test::FakeHttpServer server;
        server.addRoute({}, row.reply);
        QMDunmerrowImageAdapterForTesting::setServerConfiguration(
            QMDunmerrowServerConfiguration{{server.url(QStringLiteral("/info.plist"))},
                                           QStringLiteral("seller"),
                                           QStringLiteral("s3cret"),
                                           QStringLiteral("pictures.example")});
        dw::ScopedConsoleCapture console;
        QMDunmerrowImageAdapter adapter;
        QString error;
        EXPECT_FALSE(adapter.getServerInfoForUser(nullptr, nullptr, &error));
        EXPECT_TRUE(console.lines().join(u'\n').contains(row.words)) << console.lines().join(u'\n').toStdString();

        // Rows whose body begins with the gzip magic bytes skip the WebDAV half.
        if (row.reply.body.startsWith("\x1f\x8b"))
            continue; // a bomb is harmless to WebDAV, which unpacks nothing
        QMWebDAVAdapter dav;
        QString davError;
        // Both the information fetch and the WebDAV connection must fail, naming what happened and
        // "the picture server".
        EXPECT_FALSE(dav.connectToURI(server.url(QStringLiteral("/dav/up/")), QStringLiteral("seller"),
                                      QStringLiteral("s3cret"), {}, {}, {}, &davError));
        EXPECT_TRUE(error.contains(row.words)) << error.toStdString();
        EXPECT_TRUE(error.contains(QLatin1String("the picture server"))) << error.toStdString();
        EXPECT_TRUE(davError.contains(row.words)) << davError.toStdString();
        EXPECT_TRUE(davError.contains(QLatin1String("the picture server"))) << davError.toStdString();
        // Stopped before the next row gets a server of its own.
        server.stop();
    }
}
