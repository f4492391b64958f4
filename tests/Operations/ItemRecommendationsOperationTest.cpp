/*
 * Tests the operation that asks eBay for item recommendations for a listing's title in a category
 * and turns the reply into suggested values. Each test builds the operation with a connector
 * factory aimed at a fake trading API, runs it on its own operation queue, and then reads what the
 * fake server received and what the operation kept. The fixture resets the shared log manager
 * before and after every test, so a log entry from one test never shows up in the next. The tests
 * cover the request's content, which replies give suggestions, and a cancel during a call that
 * never answers.
 */
#include "DWEBay2/DWEbayConnector.h"
#include "DWEBay2/types/EBayCategoryType.h"
#include "DWEBay2/types/EBayGetItemRecommendationsRequestType.h"
#include "DWEBay2/types/EBayGetRecommendationsRequestContainerType.h"
#include "DWEBay2/types/EBayItemType.h"
#include "DWEBay2/types/EBayXMLRequesterCredentialsType.h"
#include "DWKit/DWOperation/DWNSOperationQueue.h"
#include "DWKit/QMLogManager.h"
#include "DWKit/QMLogManagerForTesting.h"
#include "Operations/QMGetItemRecommendationsOperation.h"
#include "tests/support/EventGuard.h"
#include "tests/support/ebay/FakeTradingApi.h"

#include <QCoreApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class ItemRecommendations : public ::testing::Test
{
protected:
    // The reset in both the constructor and the destructor means every test starts with a fresh
    // log manager and leaves a fresh one behind, whatever the test did.
    ItemRecommendations() { QMLogManagerForTesting::resetSharedInstance(); }
    ~ItemRecommendations() override { QMLogManagerForTesting::resetSharedInstance(); }

    std::shared_ptr<QMGetItemRecommendationsOperation> operation()
    {
        // The factory makes a new connector aimed at the fake server each time it is called, and
        // the token set here is the one the first test expects in the request's credentials. The
        // title holds "]]>", "&" and "<" on purpose: it only parses back unchanged if the request
        // XML escapes them correctly.
        auto made = std::make_shared<QMGetItemRecommendationsOperation>(
            [this] {
                auto connector = std::make_unique<DWEbayConnector>(m_ebay.url(), 77, 747);
                connector->setToken(QStringLiteral("account-token"));
                return connector;
            },
            QVariantMap{{QStringLiteral("title"), QStringLiteral("Leica M6 ]]> & <film>")}},
            QStringLiteral("account-1"));
        // The category is set as a number, and the request is expected to carry it as the string
        // "15230" in the item's primary category.
        made->setCategoryID(15230);
        return made;
    }

    // Runs one fresh operation to its end and returns it so its results can be read.
    std::shared_ptr<QMGetItemRecommendationsOperation> run()
    {
        auto operation = this->operation();
        DWNSOperationQueue queue;
        queue.addOperation(operation);
        queue.waitUntilAllOperationsAreFinished();
        // Waiting on the queue only finishes the worker side. Processing events afterwards
        // delivers whatever the operation posted to the main thread, such as its log entry's end,
        // before the caller asserts on it.
        QCoreApplication::processEvents();
        return operation;
    }

    dw::test::FakeTradingApi m_ebay;
};

// Builds a GetItemRecommendationsResponse with a fixed timestamp and the given Ack. The containers
// bytes go in unescaped right after the Ack, so a caller can pass whole container elements, or
// nothing at all for a reply that has no container.
QByteArray reply(const char* ack, const QByteArray& containers)
{
    return QByteArray(
               R"(<?xml version="1.0" encoding="UTF-8"?><GetItemRecommendationsResponse )"
               R"(xmlns="urn:ebay:apis:eBLBaseComponents"><Timestamp>2011-11-21T19:40:51.116Z</Timestamp><Ack>)") +
           ack + "</Ack>" + containers + "</GetItemRecommendationsResponse>";
}

} // namespace

// The brand suggestions must come back in the order eBay's reply lists them (Canon, Nikon, Leica),
// not sorted.
TEST_F(ItemRecommendations, AsksForTheTitleInItsCategoryAndKeepsEbaysOrder)
{
    m_ebay.setFixtureReply(QStringLiteral("GetItemRecommendations"),
                           QStringLiteral("DWEBay2/GetItemRecommendations.xml"));
    const auto operation = run();

    const auto sent = m_ebay.requests(QStringLiteral("GetItemRecommendations"));
    ASSERT_EQ(sent.size(), 1u);
    const auto request = sent.at(0).documentAs<EBayGetItemRecommendationsRequestType>();
    // The parse error is streamed into the failure, so a request the fake server could not read
    // says why.
    ASSERT_TRUE(request && request->getRecommendationsRequestContainers()) << sent.at(0).parseError.toStdString();
    const auto container = request->getRecommendationsRequestContainers()->first();
    ASSERT_TRUE(container->item() && container->item()->primaryCategory());
    EXPECT_EQ(container->item()->title(), QStringLiteral("Leica M6 ]]> & <film>"));
    EXPECT_EQ(container->item()->primaryCategory()->categoryID(), QStringLiteral("15230"));
    // The request asks for the ItemSpecifics engine alone; any other or extra engine fails this
    // check.
    EXPECT_EQ(*container->recommendationEngines(), QStringList{QStringLiteral("ItemSpecifics")});
    ASSERT_TRUE(request->requesterCredentials());
    EXPECT_EQ(request->requesterCredentials()->eBayAuthToken(), QStringLiteral("account-token"));

    EXPECT_FALSE(operation->errorOccurred());
    EXPECT_EQ(operation->suggestedValues().value(QStringLiteral("Brand")).toStringList(),
              (QStringList{QStringLiteral("Canon"), QStringLiteral("Nikon"), QStringLiteral("Leica")}));
    EXPECT_EQ(operation->endTime(), QStringLiteral("2011-11-21 19:40:51 +0000"));
    EXPECT_EQ(operation->logEntry()->state(), QLatin1String(kQMLogEntryStateSuccess));
}

TEST_F(ItemRecommendations, OnlyASuccessWithARecommendationGivesSuggestions)
{
    // The first NameRecommendation has no Name and must be skipped. The two Colour entries test
    // that a later entry with the same name replaces the earlier one rather than adding to it: Red
    // is lost, and Blue, Black remain.
    const QByteArray named = "<GetRecommendationsResponseContainer><Recommendations>"
                             "<NameRecommendation><ValueRecommendation><Value>lost</Value></ValueRecommendation>"
                             "</NameRecommendation>"
                             "<NameRecommendation><Name>Colour</Name><ValueRecommendation><Value>Red</Value>"
                             "</ValueRecommendation></NameRecommendation>"
                             "<NameRecommendation><Name>Colour</Name><ValueRecommendation><Value>Blue</Value>"
                             "</ValueRecommendation><ValueRecommendation><Value>Black</Value></ValueRecommendation>"
                             "</NameRecommendation></Recommendations></GetRecommendationsResponseContainer>";
    // A Warning-severity error, appended to the named containers in the "warning" row, so that
    // recommendations arrive beside a warning.
    const QByteArray warning = "<Errors><ShortMessage>Careful.</ShortMessage><LongMessage>Careful.</LongMessage>"
                               "<ErrorCode>1</ErrorCode><SeverityCode>Warning</SeverityCode></Errors>";
    struct Row
    {
        const char* name;
        QByteArray body;
        QVariantMap suggestions;
        bool failed;
    };
    // In order, the rows show that: a nameless entry is skipped and a later name wins; an empty
    // container succeeds with no suggestions; a Warning ack gives no suggestions even with
    // recommendations present and leaves the log entry short of success; and a Success with no
    // container at all counts as failed.
    const Row rows[] = {
        {"nameless skipped, later name wins",
         reply("Success", named),
         {{QStringLiteral("Colour"), QStringList{QStringLiteral("Blue"), QStringLiteral("Black")}}},
         false},
        {"empty recommendations", reply("Success", "<GetRecommendationsResponseContainer/>"), {}, false},
        {"warning", reply("Warning", named + warning), {}, true},
        {"no container", reply("Success", {}), {}, true},
    };
    // The fixture and its fake server carry over from row to row. setReply replaces the reply each
    // time, and run() builds a new operation, so no suggestions carry over.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        m_ebay.setReply(QStringLiteral("GetItemRecommendations"), row.body);
        const auto operation = run();
        EXPECT_EQ(operation->suggestedValues(), row.suggestions);
        // Any log state other than success counts as failed, so the check holds whether the
        // operation logs a warning or a failure.
        EXPECT_EQ(operation->logEntry()->state() != QLatin1String(kQMLogEntryStateSuccess), row.failed);
    }
}

// The stalled reply keeps the call open, so the cancel is guaranteed to land while the request is
// in flight.
TEST_F(ItemRecommendations, ACancelStopsTheCallAndEndsItsLogEntryAsCancelled)
{
    // A reply with stall set never answers, so only the cancel can end this call.
    m_ebay.setReplies(QStringLiteral("GetItemRecommendations"), {dw::test::FakeHttpReply{.stall = true}});
    const auto stalled = operation();
    DWNSOperationQueue queue;
    queue.addOperation(stalled);
    // The main thread keeps serving the operation's log entry meanwhile.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_ebay.requestCount() == 1; }, dw::test::kEventGuardMilliseconds));
    // Cancelling only once the fake server has counted the request means the cancel hits the call
    // itself, not an operation still waiting in the queue.
    stalled->cancel();
    queue.waitUntilAllOperationsAreFinished();
    QCoreApplication::processEvents();
    // A cancelled operation must still finish, end its log entry as cancelled rather than as an
    // error, and keep no suggestions.
    EXPECT_TRUE(stalled->isFinished());
    EXPECT_EQ(stalled->logEntry()->state(), QLatin1String(kQMLogEntryStateCancel));
    EXPECT_FALSE(stalled->errorOccurred());
    EXPECT_TRUE(stalled->suggestedValues().isEmpty());
}
