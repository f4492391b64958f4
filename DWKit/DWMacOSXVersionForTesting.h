#pragma once
// What tests steer of the system version the kit reports, in their own process; the program and
// the tools never include this header.

namespace DWMacOSXVersionForTesting {

// Reports `code` as the system's version from now on (DWMacOSXVersion::kDefaultSystemVersionCode:
// as when the test began; 0: a version that could not be read).
void setSystemVersionCode(unsigned code);

} // namespace DWMacOSXVersionForTesting
