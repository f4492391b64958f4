// The payment page whose "Pay now" is a form's POST, ended at every moment.
#include "PaymentPageShapesTable.h"

namespace dw::test {

INSTANTIATE_TEST_SUITE_P(Form, PaymentPageShapes, testing::Values(PaySheetTest::PageShape::Form));

} // namespace dw::test
