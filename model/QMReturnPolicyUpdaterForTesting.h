#pragma once
// What tests steer of the shared return-policy updater; the program and the tools never include
// this header.

#include <memory>

class QMReturnPolicyUpdater;

namespace QMReturnPolicyUpdaterForTesting {

// Replaces the shared updater (one made with a table of the test's); null makes a new one on the
// next QMReturnPolicyUpdater::sharedInstance(), which reads the preferences store's table again.
void setSharedInstance(std::unique_ptr<QMReturnPolicyUpdater> updater);

} // namespace QMReturnPolicyUpdaterForTesting
