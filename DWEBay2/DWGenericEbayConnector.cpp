/*
 * Holds what every eBay connector shares and checks whether a host can be reached. The constructor
 * stores the endpoint, site and compatibility level, and turns logging on when ShouldLog(5) holds.
 * The static reachability test asks the platform for the host's flags, waiting at most five
 * seconds. The base's sending and header methods do nothing and leave that to a subclass. Its
 * APIServerName() fails its assertion, so ebayAPIReachable() called on the base fails the same
 * way.
 */
#include "DWEBay2/DWGenericEbayConnector.h"

#include "platform/core/ConsoleLog.h"
#include "platform/core/DWAssert.h"
#include "platform/core/DWFormat.h"
#include "platform/network/NetworkReachability.h"

#include <chrono>

namespace {

// A resolver that takes longer than this counts as no network: callers ask before a download and
// must not keep the user waiting on a dead link.
constexpr std::chrono::seconds kReachabilityBound{5};

} // namespace

DWGenericEbayConnector::DWGenericEbayConnector(const QString& APIURL, qint64 siteID, qint64 apiVersion)
    : m_siteID(siteID), m_apiVersion(apiVersion), m_APIURL(APIURL), m_loggingEnabled(ShouldLog(5))
{}

DWGenericEbayConnector::~DWGenericEbayConnector() = default;

QString DWGenericEbayConnector::APIServerName()
{
    DW_ASSERT(false, "[DWGenericEbayConnector APIURL] needs to be overwritten in subclass");
    return {};
}

bool DWGenericEbayConnector::networkReachableForServer(const QString& hostName)
{
    DW_ASSERT(!hostName.isEmpty() && !hostName.contains(QChar(u'\0')),
              "Failed to create SCNetworkReachabilityRef for host: %@", hostName);
    const std::optional<unsigned> flags = dw::reachabilityFlagsForHost(hostName, kReachabilityBound);
    // No answer within kReachabilityBound gives false, not an error.
    if (!flags)
        return false;
    // Both must hold: the reachable flag is set and the connection-required flag is clear, so a
    // link that must first be set up counts as unreachable.
    return (*flags & dw::kReachabilityReachable) && !(*flags & dw::kReachabilityConnectionRequired);
}

bool DWGenericEbayConnector::ebayAPIReachable()
{
    return networkReachableForServer(APIServerName());
}

std::optional<QByteArray> DWGenericEbayConnector::sendRequestString(const QString&, const QString&)
{
    return std::nullopt;
}

void DWGenericEbayConnector::setHeaderFieldsForRequest(dw::HttpRequest&, const QString&) const {}

void DWGenericEbayConnector::setHeaderFieldsForRequest(dw::HttpRequest& request) const
{
    // The null verb is empty, so a subclass leaves out the call-name field.
    setHeaderFieldsForRequest(request, QString());
}
