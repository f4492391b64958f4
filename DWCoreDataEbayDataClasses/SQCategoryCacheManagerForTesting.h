#pragma once
// What tests and benchmarks steer of the shared category cache; the program and the tools never
// include this header.

namespace SQCategoryCacheManagerForTesting {

// Forgets the shared cache, so that the next SQCategoryCacheManager::sharedSQCategoryCacheManager()
// opens it again (at the categories folder of the XDG folders the test set since).
void resetSharedCache();

} // namespace SQCategoryCacheManagerForTesting
