#pragma once
// What tests steer of the connector: its replay of saved replies, its reachability test, and the
// bounds and replay of one connector. The program and the tools never include this header; the
// program's connectors keep the standard ones.

#include "DWEBay2/DWEBayExport.h"

#include <QString>
#include <QtGlobal>
#include <memory>

class DWEbayConnector;
class DWEbayReplaySettings;

class DWEBAY_EXPORT DWEbayConnectorForTesting
{
public:
    // Forgets every replay count of the process, so that the next lookup of each request takes its
    // first saved reply again.
    static void resetSavedResponseCounters();

    // The host DWEbayConnector::ebayAPIReachable() checks from now on, in place of the production
    // API's.
    static void setAPIServerName(const QString& hostName);

    // The largest answer read, in bytes.
    static void setMaximumReplyBytes(DWEbayConnector& connector, qint64 bytes);
    // The saved replies the connector answers from; nullptr restores the standard settings.
    static void setReplaySettings(DWEbayConnector& connector, std::shared_ptr<const DWEbayReplaySettings> settings);
};
