// Two buyers' store sessions at the same moment, both killed with kill -9 before the gateway
// answered their "Pay now"; and a start beside two live buyers.
#include "TwoBuyersAtOnceTable.h"

namespace dw::test {

INSTANTIATE_TEST_SUITE_P(NoneAnswered, TwoBuyersAtOnce, testing::Values(Answers::NoneAnswered));

} // namespace dw::test

namespace {

using dw::test::TwoBuyersAtOnce;
using dw::test::waitUntil;
using BuyerProcess = dw::test::PurchaseSessionProcess;

class TwoLiveBuyers : public TwoBuyersAtOnce
{};

// A program started while two others are at the gateway's payment page asks about the purchases
// left behind: theirs are not, and it leaves them alone. Once they were killed, the next start
// takes their unpaid transactions back.
TEST_F(TwoLiveBuyers, AStartBesideLiveBuyersLeavesTheirPurchasesAlone)
{
    const auto aborts = [this] {
        int count = 0;
        for (const auto& request : m_gateway.requests())
            count += request.body.contains("<TransactionAbortRequest") ? 1 : 0;
        return count;
    };
    const auto nextStart = [this] {
        BuyerProcess start({QStringLiteral("next-start"), m_gateway.url()});
        EXPECT_TRUE(waitUntil([&] { return start.said(QStringLiteral("settled")) || start.hasEnded(); }));
        EXPECT_TRUE(start.said(QStringLiteral("settled"))) << start.lines().toStdString();
        return start.told();
    };
    const QStringList arguments{QStringLiteral("buy"), m_gateway.url(), m_dns.address()};
    BuyerProcess first(arguments);
    BuyerProcess second(arguments);
    ASSERT_TRUE(waitUntil([&] {
        return (first.said(QStringLiteral("payment page")) && second.said(QStringLiteral("payment page"))) ||
               first.hasEnded() || second.hasEnded();
    }));
    ASSERT_FALSE(first.hasEnded() || second.hasEnded())
        << first.lines().toStdString() << " // " << second.lines().toStdString();
    ASSERT_EQ(DWPUnsettledPurchases::records().size(), 2);

    EXPECT_TRUE(nextStart().isEmpty());
    EXPECT_EQ(aborts(), 0);
    EXPECT_EQ(DWPUnsettledPurchases::records().size(), 2);

    first.kill();
    second.kill();
    EXPECT_TRUE(nextStart().isEmpty());
    EXPECT_EQ(aborts(), 2);
    EXPECT_TRUE(DWPUnsettledPurchases::records().isEmpty());
}

} // namespace
