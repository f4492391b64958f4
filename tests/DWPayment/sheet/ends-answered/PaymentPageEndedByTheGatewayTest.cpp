// The payment page ended by the gateway's answer (or its silence) while the buyer waits, at each
// moment.
#include "PaymentPageEndsTable.h"

namespace dw::test {

INSTANTIATE_TEST_SUITE_P(ByTheGatewaysAnswer, PaymentPageEnds, testing::Values(Ending::ByTheGatewaysAnswer));

} // namespace dw::test
