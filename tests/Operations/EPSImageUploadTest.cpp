/*
 * Exercises QMAddEPSImageOperation, which sends one picture to eBay's UploadSiteHostedPictures
 * call as a multipart POST and reports the hosted address, a failure naming the picture, or a
 * cancel. Each test builds an operation whose connector points at a FakeHttpServer or a failing
 * remote, runs it on a DWNSOperationQueue, and then checks the requests the server saw, the
 * operation's error envelope and the state of the last shared log entry. The fixture resets the
 * shared log and the upload-record manager both when it is built and when it is torn down. The
 * reuse test relies on this: it starts with no recorded uploads. ScopedHttpTimeScale shortens or
 * stretches the operation's deadlines and retry pauses, so retries happen quickly and cancels
 * happen before any deadline.
 */
#include "DWEBay2/DWEbayConnector.h"
#include "DWKit/DWOperation/DWNSOperationQueue.h"
#include "DWKit/QMLogManager.h"
#include "DWKit/QMLogManagerForTesting.h"
#include "Operations/DWEbayConnector+ImageUpload.h"
#include "Operations/QMAddEPSImageOperation.h"
#include "Operations/QMImageUploadInformationManager.h"
#include "Operations/QMImageUploadInformationManagerForTesting.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "platform/network/HttpClient.h"
#include "platform/network/HttpClientForTesting.h"
#include "tests/support/EventGuard.h"
#include "tests/support/FailingRemotes.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/HeldCall.h"
#include "tests/support/TemporaryXdg.h"
#include "tests/support/UntrustedTlsServer.h"
#include "tests/support/pictures/PictureFixtures.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTest>
#include <QThreadPool>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <vector>

namespace {

using dw::test::FakeHttpReply;

// The network message's tail. The empty-reply test expects it appended to the per-picture prefix
// "The picture “front” was not uploaded. ".
const QString kNetworkError =
    QStringLiteral("A network error occurred while trying to connect to eBay’s image server.");

// Builds an UploadSiteHostedPictures response carrying the given Ack and a FullURL of address.
// Passing "Warning" as the Ack checks that a warning still yields the address and no error.
QByteArray successReply(const char* ack, const QString& address)
{
    // The leading QByteArray makes every following + append bytes; a bare const char* on the left
    // could not be concatenated with +.
    return QByteArray(R"(<?xml version="1.0" encoding="UTF-8"?>)"
                      R"(<UploadSiteHostedPicturesResponse xmlns="urn:ebay:apis:eBLBaseComponents"><Ack>)") +
           ack + "</Ack><SiteHostedPictureDetails><FullURL>" + address.toUtf8() +
           "</FullURL></SiteHostedPictureDetails></UploadSiteHostedPicturesResponse>";
}

class EPSImageUploadTest : public ::testing::Test
{
protected:
    // The resets run before anything logs or records an upload. The constructor then writes a
    // 640×480 dark-green JPEG at m_picture, inside the temporary directory that m_xdg provides.
    EPSImageUploadTest()
    {
        QMLogManagerForTesting::resetSharedInstance();
        QMImageUploadInformationManagerForTesting::resetSharedInstance();
        QImage picture(640, 480, QImage::Format_RGB32);
        picture.fill(Qt::darkGreen);
        // EXPECT rather than ASSERT, because googletest's fatal assertions cannot be used in a
        // constructor.
        EXPECT_TRUE(picture.save(m_picture, "JPEG"));
    }
    // Resets again so that log entries and upload records from this test do not reach the next
    // one.
    ~EPSImageUploadTest() override
    {
        QMImageUploadInformationManagerForTesting::resetSharedInstance();
        QMLogManagerForTesting::resetSharedInstance();
    }

    // Uses the fake server's /ws/api.dll as the Trading API endpoint.
    std::shared_ptr<QMAddEPSImageOperation> makeOperation(qint64 photoDisplayType = 0)
    {
        return makeOperationAt(m_server.url(QStringLiteral("/ws/api.dll")), photoDisplayType);
    }
    // The upload of m_picture to the picture service at endpoint.
    std::shared_ptr<QMAddEPSImageOperation> makeOperationAt(const QString& endpoint, qint64 photoDisplayType = 0)
    {
        // The operation receives a connector factory rather than a connector. The lambda captures
        // endpoint by value so the factory holds its own copy.
        auto operation = std::make_shared<QMAddEPSImageOperation>([endpoint] {
            auto connector = std::make_unique<DWEbayConnector>(endpoint, 77, 747);
            connector->setToken(QStringLiteral("secret-token"));
            connector->setRequestTimeOut(10);
            return connector;
        });
        // The title feeds the multipart part name: "Blue Bike" appears as name="bluebike-…" in the
        // body. A photoDisplayType of 3 yields <PictureSet>Supersize</PictureSet> in the XML
        // payload.
        operation->setItemInfo({{QStringLiteral("title"), QStringLiteral("Blue Bike")},
                                {QStringLiteral("photoDisplayType"), photoDisplayType}});
        // The original and standardized paths both point to the test JPEG. "front" is the name
        // every error message quotes, never the file's own name.
        operation->setImageInfo({{QStringLiteral("name"), QStringLiteral("front")},
                                 {QStringLiteral("imageFilePath"), m_picture},
                                 {QStringLiteral("standardizedImageFilePath"), m_picture},
                                 {QStringLiteral("index"), 0}});
        return operation;
    }

    // After the queue drains, qWaitFor spins the event loop until isFinished, so work handed to
    // the main thread, such as log entries, has landed. A failed ASSERT here returns only from
    // run, not from the test.
    void run(const std::shared_ptr<QMAddEPSImageOperation>& operation)
    {
        m_queue.addOperation(operation);
        m_queue.waitUntilAllOperationsAreFinished();
        ASSERT_TRUE(QTest::qWaitFor([&] { return operation->isFinished(); }, dw::test::kEventGuardMilliseconds));
    }

    // eBay answers every upload with the address of path.
    void answerUploadsWith(const QString& path)
    {
        // The server's handler reads m_address from its own thread, so every read and write of it
        // takes m_addressMutex.
        std::lock_guard lock(m_addressMutex);
        // The route is registered only on the first call, while m_address is still null. Later
        // calls just replace m_address, so the single handler always answers with the most
        // recently set path.
        if (m_address.isNull())
            m_server.addRoute({.callName = "UploadSiteHostedPictures"}, [this](const dw::test::FakeHttpRequest&) {
                // The handler takes the same lock, so it never reads m_address while a call is
                // replacing it.
                std::lock_guard answering(m_addressMutex);
                return FakeHttpReply{.body = successReply("Success", m_address)};
            });
        m_address = m_server.url(path);
    }

    // Counts only POSTs, so the HEAD requests that check an earlier address in the reuse test are
    // not counted as uploads.
    std::size_t posts() const
    {
        std::size_t count = 0;
        for (const auto& request : m_server.requests())
            count += request.method == "POST";
        return count;
    }

    // Returns the first error's message, or a null QString when there is no envelope or it holds
    // no errors.
    QString messageOf(const QMGenericEbayNSOperation& operation)
    {
        const auto envelope = operation.errorEnvelope();
        return envelope && !envelope->errors().isEmpty() ? envelope->errors().first()->message() : QString();
    }

    // Returns the state of the newest log entry, or a null QString when nothing was logged.
    QString logState() const
    {
        const auto entries = QMLogManager::sharedInstance()->logEntries();
        return entries.isEmpty() ? QString() : entries.last()->state();
    }

    // Declared before m_picture because m_picture's initializer calls m_xdg.path(). Members are
    // built in declaration order.
    dw::test::TemporaryXdg m_xdg;
    QString m_picture = m_xdg.path(QStringLiteral("front.jpg"));
    std::mutex m_addressMutex;
    QString m_address;
    // Declared after m_addressMutex and m_address, so it is destroyed before the mutex and string
    // its handler uses.
    dw::test::FakeHttpServer m_server;
    // Declared last, so it is destroyed first, before the server its operations send to.
    DWNSOperationQueue m_queue;
};

} // namespace

TEST_F(EPSImageUploadTest, TheMultipartBodyCarriesTheDocumentThenThePictureRightUpToTheClosingDelimiter)
{
    // A display type of 3 is what should put the Supersize picture set into the payload checked
    // below.
    auto operation = makeOperation(3);
    // A Warning ack still counts as success: the address is taken, no error is set and the log
    // reads success.
    m_server.addRoute({.callName = "UploadSiteHostedPictures"},
                      {.body = successReply("Warning", QStringLiteral("https://i.example/front.jpg"))});
    run(operation);

    EXPECT_EQ(operation->uploadedImageURL(), QStringLiteral("https://i.example/front.jpg"));
    EXPECT_FALSE(operation->errorOccurred());
    EXPECT_EQ(logState(), QStringLiteral("success"));
    ASSERT_EQ(m_server.requestCount(), 1u);
    const auto request = m_server.requests()[0];
    // The boundary follows a comma rather than a semicolon, and the body's delimiters below must
    // match it exactly.
    EXPECT_EQ(request.headerValue("Content-Type"), "multipart/form-data, boundary=0xqUiLlMaRtbOuNdArY");
    EXPECT_EQ(request.headerValue("X-EBAY-API-CALL-NAME"), "UploadSiteHostedPictures");
    QFile picture(m_picture);
    ASSERT_TRUE(picture.open(QIODevice::ReadOnly));
    // The body ends with the file's exact bytes followed directly by the closing delimiter. The
    // picture goes out unaltered, with nothing between its last byte and "--boundary--".
    EXPECT_TRUE(request.body.endsWith(QByteArray(picture.readAll() + "--0xqUiLlMaRtbOuNdArY--\r\n")));
    // The first part is the XML request, labelled "XML Payload" and sent as UTF-8 text/xml.
    EXPECT_TRUE(request.body.startsWith("--0xqUiLlMaRtbOuNdArY\r\nContent-Disposition: form-data; "
                                        "name=\"XML Payload\"\r\nContent-Type: text/xml; charset=\"utf-8\"\r\n\r\n"));
    EXPECT_TRUE(request.body.contains("<PictureSet>Supersize</PictureSet>"));
    // The picture part begins on a CRLF after the XML. Its form name starts from the lowered,
    // space-free title.
    EXPECT_TRUE(request.body.contains("\r\n--0xqUiLlMaRtbOuNdArY\r\nContent-Disposition: form-data; "
                                      "name=\"bluebike-"));
    // The part headers declare binary transfer, and the JPEG's start marker follows the blank line
    // immediately, so the picture is not re-encoded.
    EXPECT_TRUE(request.body.contains("Content-Type: application/octet-stream\r\n"
                                      "Content-Transfer-Encoding: binary\r\n\r\n\xFF\xD8"));
}

// An empty reply is no answer: the picture is sent again after pauses that grow, so that a short
// outage passes, and after the last send the upload fails with the network message for the picture.
TEST_F(EPSImageUploadTest, EmptyRepliesAreSentAgainAfterGrowingPausesThenGiveTheNetworkError)
{
    const dw::ScopedHttpTimeScale fast(100); // the picture's deadline, 18 s, outlasts a busy machine
    std::mutex timesMutex;
    std::vector<std::chrono::steady_clock::time_point> times;
    // The handler runs on the server's thread, so each send's arrival time is recorded under
    // timesMutex.
    m_server.addRoute({.callName = "UploadSiteHostedPictures"}, [&](const dw::test::FakeHttpRequest&) {
        std::lock_guard lock(timesMutex);
        times.push_back(std::chrono::steady_clock::now());
        // An empty body is an answer with nothing in it, which the operation treats like no answer
        // and sends again.
        return FakeHttpReply{.body = ""};
    });
    auto operation = makeOperation();
    run(operation);

    // Exactly kMaximumSends POSTs: one send plus kMaximumSends − 1 retries, then the upload gives
    // up.
    EXPECT_EQ(posts(), std::size_t(QMAddEPSImageOperation::kMaximumSends));
    EXPECT_EQ(messageOf(*operation), QStringLiteral("The picture “front” was not uploaded. ") + kNetworkError);
    // nothingReceived is set because no send brought back a usable reply.
    EXPECT_TRUE(operation->errorEnvelope()->nothingReceived());
    EXPECT_TRUE(operation->uploadedImageURL().isNull());
    EXPECT_EQ(logState(), QStringLiteral("failure"));
    // Progress reaches 1 on failure too, so a progress display completes.
    EXPECT_EQ(operation->progress(), 1.0f);
    std::lock_guard lock(timesMutex);
    ASSERT_EQ(times.size(), std::size_t(QMAddEPSImageOperation::kMaximumSends));
    // The gap before send n must be at least the scaled kRetryWaitSeconds[n − 1]. The first retry
    // waits entry 0, the second waits entry 1, and so on, so the pauses follow that table in
    // order.
    for (std::size_t send = 1; send < times.size(); ++send) {
        SCOPED_TRACE(send);
        EXPECT_GE(times[send] - times[send - 1],
                  dw::networkDuration(QMAddEPSImageOperation::kRetryWaitSeconds[send - 1]));
    }
}

// The pause before a picture is sent again is spent outside the queue's slots: with one slot, a
// listing's upload waiting out an outage let another's go first, rather than holding it behind
// its sleep. Each is announced once, started and ended, however many runs it took.
TEST_F(EPSImageUploadTest, APauseBeforeSendingAgainLeavesTheSlotToOtherUploads)
{
    // 20 ms per network second, so the outage's retry pause passes quickly.
    const dw::ScopedHttpTimeScale fast(20);
    std::mutex sendsMutex;
    QList<QByteArray> sends; // the listing each send was for, by the copy's name
    m_server.addRoute({.callName = "UploadSiteHostedPictures"}, [&](const dw::test::FakeHttpRequest& request) {
        std::lock_guard lock(sendsMutex);
        // The two listings are told apart by the picture part's filename, which starts from the
        // title: "Outage" gives "outage-".
        sends << (request.body.contains("filename=\"outage-") ? "outage" : "other");
        // Only the outage listing's first send gets an empty reply. Its retry and the other
        // listing's send succeed.
        if (sends.last() == "outage" && sends.count("outage") == 1)
            return FakeHttpReply{.body = ""};
        return FakeHttpReply{.body = successReply("Success", QStringLiteral("https://i.example/x.jpg"))};
    });
    DWNSOperationQueue queue;
    // A single slot: the other upload can run before the outage upload ends only if the pause
    // gives up the slot.
    queue.setMaxConcurrentOperationCount(1);
    const auto waiting = makeOperation();
    waiting->setItemInfo({{QStringLiteral("title"), QStringLiteral("Outage")}});
    const auto other = makeOperation();
    other->setItemInfo({{QStringLiteral("title"), QStringLiteral("Other")}});
    int started = 0;
    int ended = 0;
    auto& center = dw::NotificationCenter::defaultCenter();
    // Both observers are bound to the waiting operation as the sending object, so they count only
    // its notifications.
    const dw::ScopedObservation startedObservation(
        center, center.addObserver(QLatin1String(DWNSNotificationOperation_started), waiting.get(),
                                   [&started](const dw::Notification&) { ++started; }));
    const dw::ScopedObservation endedObservation(
        center, center.addObserver(QLatin1String(DWNSNotificationOperation_ended), waiting.get(),
                                   [&ended](const dw::Notification&) { ++ended; }));
    queue.addOperation(waiting);
    queue.addOperation(other);
    queue.waitUntilAllOperationsAreFinished();
    // ended is raised on the main thread, so the test spins the event loop until it arrives.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended == 1; }, dw::test::kEventGuardMilliseconds));

    std::lock_guard lock(sendsMutex);
    // The order outage, other, outage shows that the other listing was sent during the outage
    // upload's pause.
    EXPECT_EQ(sends, (QList<QByteArray>{"outage", "other", "outage"}));
    EXPECT_EQ(waiting->uploadedImageURL(), QStringLiteral("https://i.example/x.jpg"));
    EXPECT_EQ(other->uploadedImageURL(), QStringLiteral("https://i.example/x.jpg"));
    // The operation ran twice around its pause, yet announced one start and one end.
    EXPECT_EQ(started, 1);
    EXPECT_EQ(ended, 1);
}

// However an upload fails to bring an answer, its row names the picture and says what happened
// at eBay's image server; only an answer (an HTTP status) is not told as a silence. What a new
// send cannot mend (a refused certificate) is sent once.
TEST_F(EPSImageUploadTest, EveryWayAnUploadFailsIsToldWithItsCauseAndItsPicture)
{
    // Each row starts one kind of failing remote and gives the time scale it needs, a pattern its
    // message must match, and whether nothing at all was received.
    for (const auto& row : dw::test::failingRemotes()) {
        SCOPED_TRACE(row.name);
        const dw::ScopedHttpTimeScale fast(row.millisecondsPerSecond);
        const dw::test::FailingRemote remote = row.start();
        // The endpoint is the failing remote, not the fixture's server.
        auto operation = makeOperationAt(remote.url(QStringLiteral("/ws/api.dll")));
        run(operation);

        const QString message = messageOf(*operation);
        EXPECT_TRUE(message.startsWith(QStringLiteral("The picture “front” was not uploaded. ")))
            << message.toStdString();
        EXPECT_TRUE(row.words.match(message).hasMatch()) << message.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("eBay’s image server"))) << message.toStdString();
        ASSERT_TRUE(operation->errorEnvelope());
        EXPECT_EQ(operation->errorEnvelope()->nothingReceived(), row.nothingReceived);
        // The source reads "EPS" for the picture service, where the Trading API calls read "eBay".
        EXPECT_EQ(operation->errorEnvelope()->source(), QStringLiteral("EPS"));
        EXPECT_EQ(logState(), QStringLiteral("failure"));
        // Only the certificate row has an untrusted server. One handshake means the operation
        // never sent again.
        if (remote.untrusted) {
            EXPECT_EQ(remote.untrusted->handshakeCount(), 1) << "a refused certificate is not tried again";
        }
    }
}

// Neither a picture that cannot be read nor a refused certificate is "a network error": each says
// what happened, naming the picture as the seller knows it (the file here is the program's copy of
// it, which the seller never saw) or the server.
TEST_F(EPSImageUploadTest, AnUnreadablePictureAndARefusedCertificateEachSaySo)
{
    // A TLS server whose certificate the client refuses. No request reaches the fixture's server
    // in that row.
    dw::test::UntrustedTlsServer untrusted;
    // A path that is never created.
    const QString missing = m_xdg.path(QStringLiteral("gone.jpg"));
    const QString notAPicture = m_xdg.path(QStringLiteral("notes.jpg"));
    QFile notes(notAPicture);
    // Text saved under a .jpg name, so the extension alone cannot pass it as a picture.
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly) && notes.write("shopping list") > 0);
    notes.close();
    const QString tooLarge = m_xdg.path(QStringLiteral("huge.png"));
    QFile huge(tooLarge);
    // A PNG header that claims 9000 × 8000 pixels, which is 72 megapixels and over the
    // 33-megapixel limit the message states. No pixel data needs to follow.
    const QByteArray header = dw::test::pngClaiming({9000, 8000});
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly) && huge.write(header) == header.size());
    huge.close();
    // A phone's HEIC picture that a tool took into a document, held in the program's copy of it.
    const QString phone = m_xdg.path(QStringLiteral("3b9e61d0-copy.heic"));
    QFile heic(phone);
    // The explicit length of 12 is needed because the literal begins with NUL bytes, at which a
    // plain C-string constructor would stop. The 300 filler bytes come after it.
    const QByteArray heicBytes = QByteArray("\0\0\0\x18"
                                            "ftypheic",
                                            12) +
                                 QByteArray(300, '\x5A');
    ASSERT_TRUE(heic.open(QIODevice::WriteOnly) && heic.write(heicBytes) == heicBytes.size());
    heic.close();
    struct Row
    {
        const char* name;
        QString picture;
        QString server;
        QString message; // how the message begins
    };
    // Each message is a prefix. The missing-file row stops at the colon, because the reason after
    // it comes from the file system.
    const Row rows[] = {
        {"missing picture", missing, m_server.url(QStringLiteral("/ws/api.dll")),
         QStringLiteral("The picture “front” could not be read: ")},
        {"no picture at all", notAPicture, m_server.url(QStringLiteral("/ws/api.dll")),
         QStringLiteral("The picture “front” could not be read: it is not a picture in a format the program reads.")},
        {"a phone's HEIC picture", phone, m_server.url(QStringLiteral("/ws/api.dll")),
         QStringLiteral("The picture “front” could not be read: it is not a picture in a format the program reads.")},
        {"a picture beyond what the program reads", tooLarge, m_server.url(QStringLiteral("/ws/api.dll")),
         QStringLiteral("The picture “front” is too large to be sent: at 9000 × 8000 pixels it is larger than a "
                        "picture of its kind the program reads (at most 33 megapixels).")},
        {"refused certificate", m_picture, untrusted.url(QStringLiteral("/ws/api.dll")),
         QStringLiteral("The picture “front” was not uploaded. The identity of eBay’s image server could not be "
                        "verified")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The factory captures row by reference. This holds because run finishes the operation
        // before the loop moves to the next row.
        auto operation = std::make_shared<QMAddEPSImageOperation>([&row] {
            auto connector = std::make_unique<DWEbayConnector>(row.server, 77, 747);
            connector->setToken(QStringLiteral("secret-token"));
            connector->setRequestTimeOut(10);
            return connector;
        });
        operation->setItemInfo({{QStringLiteral("title"), QStringLiteral("Blue Bike")}});
        operation->setImageInfo({{QStringLiteral("name"), QStringLiteral("front")},
                                 {QStringLiteral("imageFilePath"), row.picture},
                                 {QStringLiteral("standardizedImageFilePath"), row.picture},
                                 {QStringLiteral("index"), 0}});
        run(operation);
        EXPECT_TRUE(messageOf(*operation).startsWith(row.message)) << messageOf(*operation).toStdString();
        // The message never contains the file's own name, because the seller knows the picture
        // only as "front".
        EXPECT_FALSE(messageOf(*operation).contains(QFileInfo(row.picture).fileName()));
        // posts() counts the fixture's server across all rows and is still zero. No row, including
        // the certificate row that targets another server, sent a POST there.
        EXPECT_EQ(posts(), 0u);
    }
}

// Only an answer can say that a picture is gone: an address that answers itself, or whose host
// does not answer at all for now, serves again; one that is moved or missing is uploaded anew.
TEST_F(EPSImageUploadTest, AnEarlierUploadIsReusedUnlessItsAddressAnswersThatItIsGone)
{
    struct Row
    {
        const char* name;
        FakeHttpReply head;
        bool reused;
    };
    // HEAD answers of 200, and a connection cut before any byte, keep the earlier upload. Answers
    // of 301 and 404 make the picture upload again.
    const std::vector<Row> rows{
        {"the address answers", {.status = 200}, true},
        {"the address moved", {.status = 301, .headerFields = {{"Location", "/elsewhere.jpg"}}}, false},
        {"the address is gone", {.status = 404}, false},
        {"the address's host does not answer for now", {.cutAfterBytes = 0}, true},
    };
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh path per row, so each row's HEAD route and recorded address do not collide with
        // the previous row's.
        const QString path = QStringLiteral("/pictures/%1.jpg").arg(++n);
        // From now on the fake's upload handler answers with this row's path.
        answerUploadsWith(path);
        auto earlier = makeOperation();
        run(earlier);
        ASSERT_EQ(earlier->uploadedImageURL(), m_server.url(path));
        // The HEAD route is added only after the first upload, so it governs only the second
        // operation's check of that address.
        m_server.addRoute({.method = "HEAD", .path = path.toUtf8()}, row.head);
        const std::size_t postsBefore = posts();

        auto operation = makeOperation();
        run(operation);

        // Reuse sends no POST; a new upload sends exactly one.
        EXPECT_EQ(posts() - postsBefore, row.reused ? 0u : 1u);
        // A new upload is answered with the same path, so the address matches in every row.
        EXPECT_EQ(operation->uploadedImageURL(), m_server.url(path));
        EXPECT_EQ(logState(), QStringLiteral("success"));
        // Whether reused or uploaded again, one record remains, never two for the same picture.
        EXPECT_EQ(QMImageUploadInformationManager::sharedInstance().allUploadedImageInformations().size(), 1);
        // Clears the records so the next row's first operation has nothing to reuse.
        QMImageUploadInformationManager::sharedInstance().removeUploadInformations(
            QMImageUploadInformationManager::sharedInstance().allUploadedImageInformations());
    }
}

TEST_F(EPSImageUploadTest, WithoutUploadRecordsNothingIsStoredOrLogged)
{
    // With skipImageInformations on, the upload neither records the address for reuse nor writes a
    // log entry.
    dw::UserDefaults::standard().setBool(true, QStringLiteral("skipImageInformations"));
    m_server.addRoute({.callName = "UploadSiteHostedPictures"},
                      {.body = successReply("Success", QStringLiteral("https://i.example/a.jpg"))});
    auto operation = makeOperation();
    run(operation);

    // The address is still reported to the caller.
    EXPECT_EQ(operation->uploadedImageURL(), QStringLiteral("https://i.example/a.jpg"));
    EXPECT_TRUE(QMImageUploadInformationManager::sharedInstance().allUploadedImageInformations().isEmpty());
    EXPECT_TRUE(QMLogManager::sharedInstance()->logEntries().isEmpty());
}

TEST_F(EPSImageUploadTest, ACancelledUploadStopsItsSendAndReadsCancelWithoutAnError)
{
    struct Row
    {
        const char* name;
        FakeHttpReply reply;
        bool pausing; // cancelled in the pause after a cut connection, not in the send
    };
    // A stalled reply keeps the send waiting. A connection cut before any byte starts the pause
    // before a resend.
    const Row rows[] = {
        {"while a send waits for its answer", {.stall = true}, false},
        {"while it pauses to send again", {.cutAfterBytes = 0}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Neither the send's time-outs nor the pause end within the test: only the cancel can.
        const dw::ScopedHttpTimeScale never(dw::test::kBoundsOutlastTheGuard);
        // Each row has its own server, so request counts and held requests start at zero, and the
        // server is stopped at the row's end.
        dw::test::FakeHttpServer server;
        server.addRoute({.callName = "UploadSiteHostedPictures"}, row.reply);
        auto operation = makeOperationAt(server.url(QStringLiteral("/ws/api.dll")));
        // Reset after the operation is built, so logState reads this row's entry only.
        QMLogManagerForTesting::resetSharedInstance();
        // Added directly rather than through run, because run would wait for a finish that only
        // the cancel can bring.
        m_queue.addOperation(operation);
        // The worker hands its log entry to the main thread first, so wait while serving it.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                // For the pausing row the test also waits until continuesAt holds a time other
                // than the default, which shows the pause has begun.
                return server.requestCount() == 1 &&
                       (!row.pausing || operation->continuesAt() != std::chrono::steady_clock::time_point{});
            },
            dw::test::kEventGuardMilliseconds));
        operation->cancel();
        // Reaching isFinished within the guard shows that the cancel ended the send or the pause
        // instead of waiting for it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return operation->isFinished(); }, dw::test::kEventGuardMilliseconds))
            << "the cancel waited for the send or the pause";
        m_queue.waitUntilAllOperationsAreFinished();

        if (!row.pausing) {
            // The server saw the client give up the held request, so the send was aborted, not
            // left to run.
            EXPECT_TRUE(server.waitForHeldRequestsGivenUp(1)) << "the send was left running";
        }
        // Still one request: no resend followed the cancel.
        EXPECT_EQ(server.requestCount(), 1u);
        // The log reads cancel rather than failure, and no error is set.
        EXPECT_EQ(logState(), QStringLiteral("cancel"));
        EXPECT_FALSE(operation->errorOccurred());
        EXPECT_TRUE(operation->uploadedImageURL().isNull());
        server.stop();
    }
}

// An upload waited in its send slot while a worker made its copy, so the calls behind it waited
// too, although they could go. Now the slot goes to them, and the upload starts once its copy is
// made.
TEST_F(EPSImageUploadTest, AnUploadWhoseCopyIsBeingMadeLeavesItsSendSlotToTheNextCall)
{
    answerUploadsWith(QStringLiteral("/front.jpg"));
    // One slot, so an upload that held its slot while its copy was made would block next entirely.
    m_queue.setMaxConcurrentOperationCount(1);
    QThreadPool threads;
    QMPicturePreparationPool pool(&threads, 1, 3);
    struct Gate
    {
        std::mutex mutex;
        std::condition_variable opened;
        bool open = false;
    };
    // The gate is shared, so the copy task on the pool thread keeps it alive for as long as it
    // waits.
    const auto gate = std::make_shared<Gate>();
    const auto release = [gate] {
        {
            std::lock_guard lock(gate->mutex);
            gate->open = true;
        }
        gate->opened.notify_all();
    };
    auto waiting = makeOperation();
    // waiting's copy blocks on the gate before calling the real maker.
    waiting->setPreparedCopy(pool.prepare([gate, make = waiting->preparationMaker()] {
        std::unique_lock lock(gate->mutex);
        // The predicate guards against spurious wake-ups and against a release that came before
        // the wait.
        gate->opened.wait(lock, [&] { return gate->open; });
        // Unlocked before make() so the copy is made without holding the gate's mutex.
        lock.unlock();
        return make();
    }));
    // In line behind the copy being made: its upload waits for the pool too.
    auto behind = makeOperation();
    // behind's own copy needs no gate.
    behind->setPreparedCopy(pool.prepare(behind->preparationMaker()));
    // next has no prepared copy, so it can send at once.
    auto next = makeOperation();
    m_queue.addOperation(waiting);
    m_queue.addOperation(behind);
    m_queue.addOperation(next);

    // Stored instead of asserted, so release() still runs if next never went. Otherwise the pool
    // thread would wait on the gate forever.
    const bool nextWent = QTest::qWaitFor([&] { return next->isFinished(); }, dw::test::kEventGuardMilliseconds);
    // Taken before release, so it counts only what went while the copies were blocked.
    const std::size_t sentBeforeTheCopies = m_server.requestCount();
    release();
    // Releasing the gate must wake both uploads that were waiting on the pool.
    ASSERT_TRUE(QTest::qWaitFor([&] { return waiting->isFinished() && behind->isFinished(); },
                                dw::test::kEventGuardMilliseconds))
        << "a copy made wakes its upload";
    m_queue.waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(nextWent);
    EXPECT_EQ(sentBeforeTheCopies, 1u) << "only the call that could go went while the copies were made";
    for (const auto& operation : {waiting, behind, next}) {
        EXPECT_EQ(operation->uploadedImageURL(), m_server.url(QStringLiteral("/front.jpg")));
        EXPECT_FALSE(operation->errorOccurred()) << messageOf(*operation).toStdString();
    }
    // Three POSTs: each operation sent its own picture.
    EXPECT_EQ(posts(), 3u);
}
