// The payment page ended by the buyer (Previous, closing), at each moment.
#include "PaymentPageEndsTable.h"

namespace dw::test {

INSTANTIATE_TEST_SUITE_P(ByTheBuyer, PaymentPageEnds, testing::Values(Ending::ByTheBuyer));

} // namespace dw::test
