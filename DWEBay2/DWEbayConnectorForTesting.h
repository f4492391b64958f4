#pragma once
// What tests steer of the connector's replay of saved replies and of its reachability test; the program and the tools never
// include this header.

#include "DWEBay2/DWEBayExport.h"

#include <QString>

namespace DWEbayConnectorForTesting {

// Forgets every replay count of the process, so that the next lookup of each request takes its
// first saved reply again.
DWEBAY_EXPORT void resetSavedResponseCounters();

// The host DWEbayConnector::ebayAPIReachable() checks from now on, in place of the production API's.
DWEBAY_EXPORT void setAPIServerName(const QString& hostName);

} // namespace DWEbayConnectorForTesting
