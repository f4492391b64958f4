// The payment page whose "Pay now" is answered by the bank's confirmation on another host, ended
// at every moment.
#include "PaymentPageShapesTable.h"

namespace dw::test {

INSTANTIATE_TEST_SUITE_P(Bank, PaymentPageShapes, testing::Values(PaySheetTest::PageShape::Bank));

} // namespace dw::test
