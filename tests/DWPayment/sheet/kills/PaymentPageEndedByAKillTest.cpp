// The payment page ended by a kill of the program or of the page's renderer, at each moment.
#include "PaymentPageEndsTable.h"

namespace dw::test {

INSTANTIATE_TEST_SUITE_P(ByAKill, PaymentPageEnds, testing::Values(Ending::ByAKill));

} // namespace dw::test
