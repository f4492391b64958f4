#pragma once
// What tests and benchmarks steer of the shared picture-upload records; the program and the tools
// never include this header.

namespace QMImageUploadInformationManagerForTesting {

// Drops the shared records so that the next QMImageUploadInformationManager::sharedInstance()
// loads the files again (from the folders the test set since).
void resetSharedInstance();

} // namespace QMImageUploadInformationManagerForTesting
