#pragma once
// What tests and benchmarks steer of the shared activity log; the program and the tools never
// include this header.

namespace QMLogManagerForTesting {

// Drops the shared log so that the next QMLogManager::sharedInstance() makes a new one (in the
// support folder of the XDG folders the test set since).
void resetSharedInstance();

} // namespace QMLogManagerForTesting
