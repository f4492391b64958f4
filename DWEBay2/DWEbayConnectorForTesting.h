#pragma once
// What tests steer of the connector's replay of saved replies; the program and the tools never
// include this header.

#include "DWEBay2/DWEBayExport.h"

namespace DWEbayConnectorForTesting {

// Forgets every replay count of the process, so that the next lookup of each request takes its
// first saved reply again.
DWEBAY_EXPORT void resetSavedResponseCounters();

} // namespace DWEbayConnectorForTesting
