// Payment pages that send on their own, each with every thing a buyer does there; a part of the
// program per page.
#include "PaymentPagesOfTheirOwnTable.h"

namespace dw::test {

INSTANTIATE_TEST_SUITE_P(Beacon, PaymentPagesOfTheirOwn, testing::Values(OwnPage::Beacon));
INSTANTIATE_TEST_SUITE_P(KeepAlive, PaymentPagesOfTheirOwn, testing::Values(OwnPage::KeepAlive));
INSTANTIATE_TEST_SUITE_P(EverNewPoll, PaymentPagesOfTheirOwn, testing::Values(OwnPage::EverNewPoll));
INSTANTIATE_TEST_SUITE_P(LateHelper, PaymentPagesOfTheirOwn, testing::Values(OwnPage::LateHelper));
INSTANTIATE_TEST_SUITE_P(BrandLookup, PaymentPagesOfTheirOwn, testing::Values(OwnPage::BrandLookup));
INSTANTIATE_TEST_SUITE_P(KeyLookup, PaymentPagesOfTheirOwn, testing::Values(OwnPage::KeyLookup));
INSTANTIATE_TEST_SUITE_P(DecliningScript, PaymentPagesOfTheirOwn, testing::Values(OwnPage::DecliningScript));
INSTANTIATE_TEST_SUITE_P(DecliningForm, PaymentPagesOfTheirOwn, testing::Values(OwnPage::DecliningForm));
INSTANTIATE_TEST_SUITE_P(BankConfirmation, PaymentPagesOfTheirOwn, testing::Values(OwnPage::BankConfirmation));
INSTANTIATE_TEST_SUITE_P(ChallengeFrame, PaymentPagesOfTheirOwn, testing::Values(OwnPage::ChallengeFrame));

} // namespace dw::test
