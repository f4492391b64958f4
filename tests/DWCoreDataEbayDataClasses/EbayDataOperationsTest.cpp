// The eBay data operations against a download server laid out by qm-mkstore, and against a
// scripted source for the cases a server cannot show.

#include "DWCoreDataEbayDataClasses/SQCategoriesDatabase.h"
#include "DWCoreDataEbayDataClasses/SQCategoryDataManager.h"
#include "DWCoreDataEbayDataClasses/SQCategoryDataManagerForTesting.h"
#include "DWCoreDataEbayDataClasses/SQEbayDataDownloader.h"
#include "DWCoreDataEbayDataClasses/SQEbayDataSource.h"
#include "DWEBay2/DWEbayConnector.h"
#include "DWKit/DWOperation/DWNSOperationQueue.h"
#include "DWKit/QMLogManager.h"
#include "DWKit/QMLogManagerForTesting.h"
#include "Operations/QMGetEbayDataOperation.h"
#include "Operations/QMGetEbayDataOperationForTesting.h"
#include "Operations/QMGetEbayDataVersionsOperation.h"
#include "platform/core/UserDefaults.h"
#include "platform/network/HttpClient.h"
#include "platform/network/HttpClientForTesting.h"

#include "tests/support/FakeHttpServer.h"
#include "tests/support/HostileRemotes.h"
#include "tests/support/TemporaryXdg.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QUrl>
#include <gtest/gtest.h>
#include <zlib.h>

namespace {

const QString kServer = QStringLiteral(DW_CATEGORY_TEST_STORES) + QStringLiteral("/server");

// Compresses data into one in-memory gzip member. Nesting two calls gives two gzip layers, which
// the "compressed twice" row relies on.
QByteArray gzip(const QByteArray& data)
{
    z_stream stream{};
    // A window of 15 plus 16 makes zlib write a gzip header and trailer instead of a zlib wrapper.
    // A failed init is reported through EXPECT_EQ, not thrown.
    EXPECT_EQ(deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // deflate runs only once, with Z_FINISH, so the buffer must hold the whole result in a single
    // pass. deflateBound gives the worst case for this stream, and the 32 extra bytes are slack on
    // top of it.
    QByteArray out(int(deflateBound(&stream, uLong(data.size()))) + 32, '\0');
    // zlib's next_in is declared non-const, so the cast is needed even though deflate only reads
    // the input.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    // Z_STREAM_END means everything was compressed and the trailer was written in this one call.
    // Z_OK would mean the output ran out of room.
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    // Cuts the buffer down from its worst-case size to the bytes actually produced.
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}

// A source whose answers the test scripts, recording what is saved.
class ScriptedSource : public QMEbayDataSource
{
public:
    // The raw file data handed back for every site, since the site argument is ignored. The
    // operation decides how many gzip layers to take off.
    QByteArray tree, sets;
    // Versions reported for every site. VersionsNeedBothNumbers uses 0 for a version that is
    // missing.
    qint64 treeVersion = 0, setsVersion = 0;
    // What both save methods report. False makes the download fail, as in the "not saved" row.
    bool saves = true;
    // Runs inside the tree-version read, before the number is returned. This lets a test cancel
    // the operation while it is still reading.
    std::function<void()> whileReadingTreeVersion;
    // Each save is appended in order, even when saves is false. Tests can therefore see what the
    // operation tried to store.
    QList<QByteArray> savedTrees, savedSets;
    // Counts reads of the characteristic sets. A value of 0 after a failed tree shows the sets
    // were never asked for once the tree step failed.
    int setsRequests = 0;

    QByteArray categoryTreeDataForSiteID(const QString&) override { return tree; }
    QByteArray characteristicSetsDataForSiteID(const QString&) override
    {
        ++setsRequests;
        return sets;
    }
    qint64 categoryTreeVersionForSiteID(const QString&) override
    {
        if (whileReadingTreeVersion)
            whileReadingTreeVersion();
        return treeVersion;
    }
    qint64 attributeDataVersionForSiteID(const QString&) override { return setsVersion; }
    // Records the data before reporting success or failure. In the "not saved" row, savedTrees
    // therefore holds the inflated store even though the download fails.
    bool saveCategoryTreeFileData(const QByteArray& data, qint64) override
    {
        savedTrees.append(data);
        return saves;
    }
    bool saveCharacteristicSetsFileData(const QByteArray& data, qint64) override
    {
        savedSets.append(data);
        return saves;
    }
};

// Members are built in declaration order, so m_xdg exists before the server and queue. The
// constructor body then runs, wiring the standard data source to the fake server. The destructor
// undoes the shared state a test may have changed.
class EbayDataOperations : public ::testing::Test
{
protected:
    EbayDataOperations()
    {
        // The log manager and category data manager are shared instances. Resetting them here
        // keeps entries or loaded stores from an earlier test out of this one.
        QMLogManagerForTesting::resetSharedInstance();
        SQCategoryDataManagerForTesting::unloadAll(*SQCategoryDataManager::sharedSQCategoryDataManager());
        // The server publishes what qm-mkstore laid out; anything else is 404.
        m_server.addRoute({.path = "/downloads/", .pathIsPrefix = true}, [](const dw::test::FakeHttpRequest& request) {
            // Maps the part of the path after "/downloads" onto kServer. For example,
            // "/downloads/a/b" reads kServer + "/a/b".
            QFile file(kServer + QString::fromUtf8(request.path.mid(int(qstrlen("/downloads")))));
            // Any path containing ".." is refused, so a request cannot reach files outside
            // kServer. A file qm-mkstore did not lay out also gives 404, which the site 3 test
            // depends on.
            if (request.path.contains("..") || !file.open(QIODevice::ReadOnly))
                return dw::test::FakeHttpReply{.status = 404};
            return dw::test::FakeHttpReply{.body = file.readAll()};
        });
        // Points the downloader's list of base URLs at this server. Tests that need another remote
        // overwrite the same key.
        dw::UserDefaults::standard().setObject(QStringList{m_server.url(QStringLiteral("/downloads"))},
                                               QStringLiteral("SQEbayDataDownloadBaseURLs"));
        // Installs the real source that downloads through the base URLs. Tests with a
        // ScriptedSource replace it through QMEbayDataSource::install.
        SQEbayDataSource::install();
    }
    ~EbayDataOperations() override
    {
        // Clears whichever source the test installed, whether the standard one or a scripted one.
        QMEbayDataSource::install(nullptr);
        SQCategoryDataManagerForTesting::unloadAll(*SQCategoryDataManager::sharedSQCategoryDataManager());
        QMLogManagerForTesting::resetSharedInstance();
    }

    // Returns a factory rather than a connector, so each call builds a fresh DWEbayConnector for
    // the given site. The third argument becomes the compatibility level, as the connector tests
    // show with 747.
    QMEbayConnectorFactory site(qint64 siteID)
    {
        return
            [siteID] { return std::make_unique<DWEbayConnector>(QStringLiteral("http://127.0.0.1:9/"), siteID, 747); };
    }

    // Blocks until the queue has finished the operation. It then processes events posted to this
    // thread while the operation ran, so their effects are in place before the test's checks.
    void run(const std::shared_ptr<DWNSOperation>& operation)
    {
        m_queue.addOperation(operation);
        m_queue.waitUntilAllOperationsAreFinished();
        QCoreApplication::processEvents();
    }

    // Gives the first error's message, or an empty QString when there is no envelope or no errors.
    // Tests can then compare it or stream it without checking first.
    static QString firstError(const QMGenericEbayNSOperation& operation)
    {
        const auto envelope = operation.errorEnvelope();
        return envelope && !envelope->errors().isEmpty() ? envelope->errors().first()->message() : QString();
    }

    dw::test::TemporaryXdg m_xdg;
    dw::test::FakeHttpServer m_server;
    DWNSOperationQueue m_queue;
};

} // namespace

TEST_F(EbayDataOperations, DownloadsAndSavesBothStoresOfASite)
{
    auto versions = std::make_shared<QMGetEbayDataVersionsOperation>(site(77), true);
    run(versions);
    // The message is streamed only when the check fails, so a failure shows the operation's own
    // reason.
    EXPECT_FALSE(versions->errorOccurred()) << firstError(*versions).toStdString();
    // The store laid out for site 77 carries tree version 12 and attribute version 8. Both are
    // read before any store is downloaded.
    EXPECT_EQ(versions->categoryTreeVersion(), 12);
    EXPECT_EQ(versions->attributeDataVersion(), 8);

    auto download = std::make_shared<QMGetEbayDataOperation>(site(77), true, true);
    run(download);
    EXPECT_FALSE(download->errorOccurred()) << firstError(*download).toStdString();
    // The log entry records the outcome next to errorOccurred, and both must agree.
    EXPECT_EQ(download->logEntry()->state(), QLatin1String(kQMLogEntryStateSuccess));
    const auto manager = QMCategoryDataManager::sharedQMCategoryDataManager();
    const auto tree = manager->categoryTreeVersionForSiteID(77);
    // isAnswered is checked first because value() means nothing for an unanswered result. ASSERT
    // stops the test there.
    ASSERT_TRUE(tree.isAnswered());
    EXPECT_EQ(tree.value(), 12);
    EXPECT_TRUE(manager->attributesDatabaseForForSiteID(77).isAnswered());
}

TEST_F(EbayDataOperations, AMissingCategoryStoreStopsTheDownloadOfASite)
{
    auto download = std::make_shared<QMGetEbayDataOperation>(site(3), true, true);
    run(download);
    const QString server = QUrl(m_server.url(QStringLiteral("/"))).authority();
    EXPECT_EQ(firstError(*download),
              QStringLiteral("Error while getting categories for eBay UK: The category download server %1 answered "
                             "with an error (HTTP 404).")
                  .arg(server));
    EXPECT_EQ(download->logEntry()->state(), QLatin1String(kQMLogEntryStateFailure));
    // The 404 on the category store stops the download before the sets. Neither the flag nor any
    // request path mentions CharacteristicSets.
    EXPECT_FALSE(download->downloadCharacteristicSets());
    for (const auto& request : m_server.requests())
        EXPECT_FALSE(request.path.contains("CharacteristicSets")) << request.path.toStdString();

    // The versions operation hits the same missing store and reports the same 404 in its own
    // wording.
    auto versions = std::make_shared<QMGetEbayDataVersionsOperation>(site(3), false);
    run(versions);
    EXPECT_EQ(firstError(*versions),
              QStringLiteral("The versions of the eBay category data could not be read: The category download server "
                             "%1 answered with an error (HTTP 404).")
                  .arg(server));
}

// A server that never answers and one that sends the request on without end: the error names the
// server and what it did, the seller's words for the cause.
TEST_F(EbayDataOperations, AFailedDownloadNamesTheServerAndWhatItDid)
{
    // Each reply redirects to the very path that was asked for, so following redirects never
    // reaches a final answer.
    dw::test::FakeHttpServer looping;
    // Capturing looping by reference is needed because the route builds the Location from the
    // server's own URL.
    looping.addRoute({}, [&looping](const dw::test::FakeHttpRequest& request) {
        return dw::test::FakeHttpReply{
            .status = 302, .headerFields = {{"Location", looping.url(QString::fromUtf8(request.path)).toUtf8()}}};
    });
    dw::test::FakeHttpServer closed;
    // The URL is taken while the server listens. After stop(), the same address has nothing behind
    // it.
    const QString closedBase = closed.url(QStringLiteral("/downloads"));
    closed.stop();
    const struct
    {
        const char* name;
        QString base;
        const char* words;
    } rows[] = {
        {"a redirection loop", looping.url(QStringLiteral("/downloads")),
         "sent the request on to other addresses more than 10 times"},
        {"no server", closedBase, "No file came from the category download server"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Overwrites the base URL set by the fixture, so both operation kinds below use this row's
        // remote.
        dw::UserDefaults::standard().setObject(QStringList{row.base}, QStringLiteral("SQEbayDataDownloadBaseURLs"));
        // Both operations must give the same kind of message: the remote's behaviour in words,
        // plus its host and port.
        for (const bool versionsOnly : {false, true}) {
            std::shared_ptr<QMGenericEbayNSOperation> operation;
            if (versionsOnly)
                operation = std::make_shared<QMGetEbayDataVersionsOperation>(site(77), true);
            else
                operation = std::make_shared<QMGetEbayDataOperation>(site(77), true, true);
            run(operation);
            const QString message = firstError(*operation);
            EXPECT_TRUE(message.contains(QLatin1String(row.words))) << message.toStdString();
            EXPECT_TRUE(message.contains(QUrl(row.base).authority())) << message.toStdString();
        }
    }
    // Stopped after the loop so the redirect target stays up for every row. closed was already
    // stopped before any request.
    looping.stop();
}

TEST_F(EbayDataOperations, StoresAreInflatedAsOftenAsTheyWereCompressedAndMustBeSaved)
{
    const QByteArray store = "SQLite format 3 and more";
    struct Row
    {
        const char* name;
        QByteArray tree;
        bool saves;
        QByteArray saved;
        bool failed;
    };
    // Inflation repeats as long as the data still reads as gzip, so two layers give back the plain
    // store. Two bytes too short for a header are kept and saved as they are. A gzip stream cut to
    // its first 12 bytes fails and saves nothing. A save that reports false fails even though the
    // data inflated.
    const Row rows[] = {
        {"compressed twice", gzip(gzip(store)), true, store, false},
        {"shorter than a gzip header", "\x1f\x8b", true, "\x1f\x8b", false},
        {"a damaged layer", gzip(store).left(12), true, {}, true},
        {"not saved", gzip(store), false, store, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto source = std::make_shared<ScriptedSource>();
        source->tree = row.tree;
        // The sets are always valid single-layer gzip, so a failed row can only have failed on the
        // tree.
        source->sets = gzip(store);
        source->saves = row.saves;
        // Each row installs a fresh source, and this replaces the one installed by the previous
        // row.
        QMEbayDataSource::install(source);
        auto download = std::make_shared<QMGetEbayDataOperation>(site(77), true, true);
        run(download);
        // value(0) yields an empty QByteArray when nothing was saved, which matches the {}
        // expected for the damaged layer.
        EXPECT_EQ(source->savedTrees.value(0), row.saved);
        EXPECT_EQ(download->errorOccurred(), row.failed);
        // 0 sets requests on failure shows the tree is handled, and must succeed, before the sets
        // are read.
        EXPECT_EQ(source->setsRequests, row.failed ? 0 : 1);
    }
}

// The download server is bounded like every remote: a store that is too large, that trickles or
// never comes, and one that unpacks to far more than any store, each fail the download with a
// message that says so, and nothing is saved.
TEST_F(EbayDataOperations, AHostileDownloadServerFailsTheDownloadWithItsReason)
{
    // Each row brings a reply, a time scale and the words its failure must produce. The size limit
    // is passed in so a reply can exceed it.
    for (const auto& row : dw::test::hostileReplies(SQEbayDataDownloader::kMaximumStoreFileBytes)) {
        SCOPED_TRACE(row.name);
        // Shortens the HTTP time bounds for this row, so the slow replies fail without real
        // waiting.
        const dw::ScopedHttpTimeScale fast(row.millisecondsPerSecond);
        dw::test::FakeHttpServer server;
        server.addRoute({}, row.reply);
        dw::UserDefaults::standard().setObject(QStringList{server.url(QStringLiteral("/downloads"))},
                                               QStringLiteral("SQEbayDataDownloadBaseURLs"));
        auto download = std::make_shared<QMGetEbayDataOperation>(site(77), true, true);
        run(download);
        const QString message = firstError(*download);
        EXPECT_TRUE(message.startsWith(QLatin1String("Error while getting categories for eBay Germany: ")))
            << message.toStdString();
        EXPECT_TRUE(message.contains(row.words)) << message.toStdString();
        EXPECT_TRUE(message.contains(QLatin1String("the category download server"))) << message.toStdString();
        // No partial store may be left in the categories folder after any of these failures.
        EXPECT_TRUE(QDir(SQCategoriesDatabase::categoriesFolderPath()).entryList(QDir::Files).isEmpty());
        server.stop();
    }

    auto source = std::make_shared<ScriptedSource>();
    // 16 << 20 is 16,777,216 and is handed to gzipBomb as its size.
    source->tree = dw::test::gzipBomb(qint64(16) << 20);
    QMEbayDataSource::install(source);
    auto download = std::make_shared<QMGetEbayDataOperation>(site(77), true, true);
    // Lowers the unpacked limit to 4 << 20, that is 4,194,304 bytes, which the message shows as "4
    // MB".
    QMGetEbayDataOperationForTesting::setMaximumStoreBytes(*download, qint64(4) << 20);
    run(download);
    EXPECT_EQ(firstError(*download), QStringLiteral("Error while getting categories for eBay Germany: The compressed "
                                                    "data would unpack to more than 4 MB."));
    // The size check fails before anything reaches the save method.
    EXPECT_TRUE(source->savedTrees.isEmpty());
}

TEST_F(EbayDataOperations, VersionsNeedBothNumbers)
{
    struct Row
    {
        const char* name;
        qint64 tree, sets;
        bool cancelWhileReading;
        qint64 expectTree, expectSets;
        bool failed;
    };
    // Tree and attribute versions are both needed. A missing attribute version keeps the tree's 12
    // but fails. A missing tree version fails without recording the 8 at all. Cancelling during
    // the tree read leaves both at 0 and counts as a failure.
    const Row rows[] = {
        {"both", 12, 8, false, 12, 8, false},
        {"no attribute version", 12, 0, false, 12, 0, true},
        {"no tree version", 0, 8, false, 0, 0, true},
        {"cancelled", 12, 8, true, 0, 0, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto source = std::make_shared<ScriptedSource>();
        source->treeVersion = row.tree;
        source->setsVersion = row.sets;
        QMEbayDataSource::install(source);
        auto versions = std::make_shared<QMGetEbayDataVersionsOperation>(site(77), true);
        // Captures versions by reference. The shared_ptr lives for the whole row, so the hook can
        // cancel the operation that is reading.
        if (row.cancelWhileReading)
            source->whileReadingTreeVersion = [&versions] { versions->cancel(); };
        run(versions);
        EXPECT_EQ(versions->categoryTreeVersion(), row.expectTree);
        EXPECT_EQ(versions->attributeDataVersion(), row.expectSets);
        EXPECT_EQ(versions->errorOccurred(), row.failed);
    }
}

// A failed download names the site as the seller chose it, by its name in the site table; only a
// site the table does not know is named by its number.
TEST_F(EbayDataOperations, AFailedDownloadNamesTheSiteByItsName)
{
    // Sites 0, 3 and 77 are named from the site table, while 9999 is unknown and named by number.
    // The expected text is only the prefix, so the failure adds nothing after the site's name.
    const struct
    {
        qint64 siteID;
        const char* named;
    } rows[] = {
        {0, "Error while getting categories for eBay USA"},
        {3, "Error while getting categories for eBay UK"},
        {77, "Error while getting categories for eBay Germany"},
        {9999, "Error while getting categories for site 9999"},
    };
    // The default ScriptedSource has an empty tree, which makes every row's download fail.
    auto source = std::make_shared<ScriptedSource>();
    QMEbayDataSource::install(source);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.named);
        auto download = std::make_shared<QMGetEbayDataOperation>(site(row.siteID), true, false);
        run(download);
        EXPECT_EQ(firstError(*download), QLatin1String(row.named));
    }
}
