/*
 * Tests the operation that sends eBay's GetProductSearchResults call against a fake Trading API,
 * and the helper that turns 978 book codes into ten-digit ISBNs. Each operation test goes through
 * run(), which gives the operation a factory for connectors aimed at the fake server, queues it
 * and blocks until it finishes. The fake then hands back the requests it received, parsed into
 * request types, while the operation exposes either a product list or an error envelope.
 */
#include "DWEBay2/DWEbayConnector.h"
#include "DWEBay2/types/EBayCharacteristicSetIDsType.h"
#include "DWEBay2/types/EBayGetProductSearchResultsRequestType.h"
#include "DWEBay2/types/EBayProductSearchType.h"
#include "DWKit/DWOperation/DWNSOperationQueue.h"
#include "DWKit/QMLogManager.h"
#include "DWKit/QMLogManagerForTesting.h"
#include "Operations/QMGetProductSearchResultsOperation.h"
#include "Operations/QM_UPC_ISBN.h"
#include "model/QMError.h"
#include "tests/support/ebay/FakeTradingApi.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

using dw::test::FakeHttpReply;

// Shared prologue of every hand-built reply; callers append the Ack, the results and the closing
// tag.
const char* kReplyStart = R"(<?xml version="1.0" encoding="UTF-8"?>)"
                          R"(<GetProductSearchResultsResponse xmlns="urn:ebay:apis:eBLBaseComponents">)";

// The photo and details links are derived from the id, so products can be told apart by their
// URLs. Prices are written as whole numbers, which the operation is expected to read as
// hundredths.
QByteArray member(const char* id, const char* title, int minCents, int maxCents)
{
    return QByteArray(R"(<FamilyMembers productID=")") + id + R"(" title=")" + title +
           R"(" stockPhotoURL="http://photos.invalid/)" + id + R"(.jpg"><DetailsURL>http://details.invalid/)" + id +
           "</DetailsURL><MinPrice currencyID=\"USD\">" + QByteArray::number(minCents) +
           "</MinPrice><MaxPrice currencyID=\"USD\">" + QByteArray::number(maxCents) + "</MaxPrice></FamilyMembers>";
}

class ProductSearchOperationTest : public ::testing::Test
{
protected:
    // The log manager is a shared instance, so it is reset on both sides of each test to keep log
    // settings from crossing between tests.
    ProductSearchOperationTest() { QMLogManagerForTesting::resetSharedInstance(); }
    ~ProductSearchOperationTest() override { QMLogManagerForTesting::resetSharedInstance(); }

    std::shared_ptr<QMGetProductSearchResultsOperation> run(const QStringList& queries, const QStringList& setIDs)
    {
        // The factory lambda captures this, so each connector is built when the operation asks for
        // one and points at this fixture's fake server with a token already set.
        auto operation = std::make_shared<QMGetProductSearchResultsOperation>(
            [this] {
                auto connector = std::make_unique<DWEbayConnector>(m_ebay.url(), 0, 747);
                connector->setToken(QStringLiteral("secret-token"));
                return connector;
            },
            QStringLiteral("listing-1"), queries, setIDs);
        m_queue.addOperation(operation);
        // Blocking here means every later check sees the operation's final state and every request
        // it sent.
        m_queue.waitUntilAllOperationsAreFinished();
        return operation;
    }

    dw::test::FakeTradingApi m_ebay;
    DWNSOperationQueue m_queue;
};

TEST_F(ProductSearchOperationTest, SendsOneSearchPerQueryOverTheSameSetIDs)
{
    // The fixture replies make the fake return a stock answer that, per the checks below, holds
    // two products.
    m_ebay.useFixtureReplies();
    const auto operation = run({QStringLiteral("9780306406157"), QStringLiteral("0306406152 ]]> & more")},
                               {QStringLiteral("1785"), QStringLiteral("3012")});
    // The queries are joined by one space inside curly quotes, and the second query's "]]>" and
    // "&" are kept exactly as given.
    EXPECT_EQ(operation->operationDescription(),
              QStringLiteral("Downloading product information for \u201c9780306406157 "
                             "0306406152 ]]> & more\u201d"));
    const auto sent = m_ebay.requests(QStringLiteral("GetProductSearchResults"));
    // Both queries travel in a single request as two ProductSearch entries, so the fake records
    // only one call.
    ASSERT_EQ(sent.size(), 1u);
    // The first query must reach the wire wrapped in CDATA; the second contains "]]>", so it is
    // only compared after the document is parsed back.
    EXPECT_TRUE(sent[0].xml.contains("<QueryKeywords><![CDATA[9780306406157]]></QueryKeywords>")) << sent[0].xml.data();
    const auto request = sent[0].documentAs<EBayGetProductSearchResultsRequestType>();
    ASSERT_TRUE(request) << sent[0].parseError.toStdString();
    ASSERT_EQ(request->productSearchs()->size(), 2);
    const QStringList queries{QStringLiteral("9780306406157"), QStringLiteral("0306406152 ]]> & more")};
    // Each entry carries its own query but the same two set IDs in the given order, and asks for
    // up to 1000 children per family.
    for (int i = 0; i < 2; ++i) {
        const auto& search = request->productSearchs()->at(i);
        EXPECT_EQ(search->queryKeywords(), queries.at(i));
        EXPECT_EQ(search->maxChildrenPerFamily(), 1000);
        EXPECT_EQ(*search->characteristicSetIDs()->iDs(),
                  (QList<QString>{QStringLiteral("1785"), QStringLiteral("3012")}));
    }
    ASSERT_TRUE(operation->products());
    EXPECT_EQ(operation->products()->size(), 2);
    EXPECT_FALSE(operation->errorOccurred());
}

TEST_F(ProductSearchOperationTest, ListsEachProductOnceWithPricesAsAmounts)
{
    // The reply repeats A in the first result and B in the second, under other titles and prices,
    // and is acknowledged with Warning rather than Success.
    m_ebay.setReply(QStringLiteral("GetProductSearchResults"),
                    QByteArray(kReplyStart) + "<Ack>Warning</Ack><ProductSearchResult><AttributeSet>" +
                        "<ProductFamilies>" + member("A", "First", 999, 1999) + member("B", "Second", 100, 250) +
                        "</ProductFamilies></AttributeSet><AttributeSet><ProductFamilies>" +
                        member("A", "First again", 1, 2) + "</ProductFamilies></AttributeSet></ProductSearchResult>" +
                        "<ProductSearchResult><AttributeSet><ProductFamilies>" + member("C", "Third", 5, 7) +
                        member("B", "Second again", 1, 2) +
                        "</ProductFamilies></AttributeSet></ProductSearchResult></GetProductSearchResultsResponse>");
    const auto operation = run({QStringLiteral("camera")}, {QStringLiteral("1785")});
    ASSERT_TRUE(operation->products());
    const auto products = *operation->products();
    // Duplicate product IDs are dropped, keeping the first occurrence and its place: A, B, C, with
    // A keeping the title First and its first prices.
    ASSERT_EQ(products.size(), 3);
    EXPECT_EQ(products[0].identifier, QStringLiteral("A"));
    EXPECT_EQ(products[0].title, QStringLiteral("First"));
    // 999 read as hundredths gives "9.99"; 250 gives "2.50", so the trailing zero is kept.
    EXPECT_EQ(products[0].minPrice, QStringLiteral("9.99"));
    EXPECT_EQ(products[0].maxPrice, QStringLiteral("19.99"));
    EXPECT_EQ(products[0].stockPhotoURL, QStringLiteral("http://photos.invalid/A.jpg"));
    EXPECT_EQ(products[0].detailsURL, QStringLiteral("http://details.invalid/A"));
    EXPECT_EQ(products[1].identifier, QStringLiteral("B"));
    EXPECT_EQ(products[1].maxPrice, QStringLiteral("2.50"));
    EXPECT_EQ(products[2].identifier, QStringLiteral("C"));
    // A Warning ack that carries results is not treated as an error.
    EXPECT_FALSE(operation->errorOccurred());
}

TEST_F(ProductSearchOperationTest, FailuresLeaveNoProducts)
{
    // No set IDs: nothing is sent.
    const auto withoutSets = run({QStringLiteral("camera")}, {});
    // Without set IDs the operation fails without contacting the fake at all.
    EXPECT_EQ(m_ebay.requestCount(), 0u);
    // On failure products() stays null, unlike the present but empty list that an empty success
    // yields at the end.
    EXPECT_FALSE(withoutSets->products());
    ASSERT_TRUE(withoutSets->errorOccurred());
    EXPECT_EQ(withoutSets->errorEnvelope()->errors().first()->message(),
              QStringLiteral("Error while getting products: no characteristics set IDs (CSIDs) found."));
    EXPECT_EQ(withoutSets->errorEnvelope()->operation(), QStringLiteral("Get Product Search Results"));

    // eBay's failure becomes the error; an empty success is an empty list.
    m_ebay.setReplies(QStringLiteral("GetProductSearchResults"),
                      {{.body = QByteArray(kReplyStart) +
                                "<Ack>Failure</Ack><Errors><ShortMessage>Bad</ShortMessage><LongMessage>No catalogue."
                                "</LongMessage><ErrorCode>21</ErrorCode><SeverityCode>Error</SeverityCode></Errors>"
                                "</GetProductSearchResultsResponse>"},
                       {.body = QByteArray(kReplyStart) + "<Ack>Success</Ack></GetProductSearchResultsResponse>"}});
    // The test relies on the two replies being served in order, one per run: this run gets the
    // Failure, the next the bare Success.
    const auto failed = run({QStringLiteral("camera")}, {QStringLiteral("1785")});
    EXPECT_FALSE(failed->products());
    ASSERT_TRUE(failed->errorOccurred());
    // The reported message is the reply's LongMessage, not its ShortMessage.
    EXPECT_EQ(failed->errorEnvelope()->errors().first()->message(), QStringLiteral("No catalogue."));
    const auto empty = run({QStringLiteral("camera")}, {QStringLiteral("1785")});
    ASSERT_TRUE(empty->products());
    // A Success with no ProductSearchResult gives an empty list rather than null.
    EXPECT_TRUE(empty->products()->isEmpty());
}

// The rows expect the usual ISBN-10 check digit over digits four to twelve of a 978 code: for
// 030640615 the sum with weights 10 down to 2 is 130, and 11 minus the remainder 9 gives 2; for
// 080442957 the sum is 199, and 11 minus the remainder 1 gives 10, written X.
TEST(ProductSearchISBN, TenDigitsFromBookCodes)
{
    const struct
    {
        const char* code;
        const char* isbn;
    } rows[] = {
        {"9780306406157", "0306406152"},    // remainder 9: check digit 2
        {"9780804429573", "080442957X"},    // remainder 1: "X"
        {"9780000000002", "0000000000"},    // sum divisible by 11: "0"
        {"9791234567896", "9791234567896"}, // 979: unchanged
        {"036000291452", "036000291452"},   // UPC-A: unchanged
        {"harry potter", "harry potter"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.code);
        // Per the rows, 979 codes, twelve-digit UPC-A codes and plain words come back unchanged.
        EXPECT_EQ(QM_UPC_ISBN::isbnFromUPC(QString::fromLatin1(row.code)), QString::fromLatin1(row.isbn));
    }
}

} // namespace
