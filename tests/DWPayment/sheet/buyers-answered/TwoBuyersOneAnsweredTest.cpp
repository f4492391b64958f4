// Two buyers' store sessions at the same moment, one answered and told, the other killed with
// kill -9 before the gateway answered its "Pay now".
#include "TwoBuyersAtOnceTable.h"

namespace dw::test {

INSTANTIATE_TEST_SUITE_P(OneAnswered, TwoBuyersAtOnce, testing::Values(Answers::OneAnswered));

} // namespace dw::test
