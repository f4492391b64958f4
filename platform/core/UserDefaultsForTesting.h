#pragma once
// What tests steer of the standard user defaults in their own process; the program and the tools
// never include this header.

namespace dw::UserDefaultsForTesting {

// Drops the standard instance, so that the next dw::UserDefaults::standard() reads the file again
// (after a test redirected the XDG folders, or to read back what was written).
void resetStandard();

} // namespace dw::UserDefaultsForTesting
