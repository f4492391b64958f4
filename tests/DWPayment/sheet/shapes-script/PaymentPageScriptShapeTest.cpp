// The payment page whose "Pay now" is a script's request, ended at every moment.
#include "PaymentPageShapesTable.h"

namespace dw::test {

INSTANTIATE_TEST_SUITE_P(Script, PaymentPageShapes, testing::Values(PaySheetTest::PageShape::Script));

} // namespace dw::test
