#pragma once
// URLs for socket addresses. (A URL's query is read by dw::parsedQuery, platform/core/URLQuery.h.)
//
//     const QUrl address = dw::URLFromSockAddrData(bytes, QStringLiteral("http"));   // "http://127.0.0.1:8080"

#include <QByteArray>
#include <QUrl>
#include <QVariantMap>

namespace dw {

// "<scheme>://<address>:<port>" for a socket address as the system stores it (struct sockaddr_in
// or sockaddr_in6), the IPv6 address in square brackets. nil for data that is no such address
// (too short, another family) or port 0. An empty scheme is a caller error (DW_ASSERT).
QString URLStringFromSockAddrData(const QByteArray& socketAddress, const QString& scheme);
QUrl URLFromSockAddrData(const QByteArray& socketAddress, const QString& scheme);

} // namespace dw
