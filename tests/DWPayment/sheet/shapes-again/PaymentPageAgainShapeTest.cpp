// The payment pages that send "Pay now" again on their own: one that reloads itself after a failed
// request, and one whose form a timer sends; each ended at every moment.
#include "PaymentPageShapesTable.h"

namespace dw::test {

INSTANTIATE_TEST_SUITE_P(Reload, PaymentPageShapes, testing::Values(PaySheetTest::PageShape::Reload));
INSTANTIATE_TEST_SUITE_P(Timer, PaymentPageShapes, testing::Values(PaySheetTest::PageShape::Timer));

} // namespace dw::test
