#include "DWKit/NSURL+DWExtensions.h"

#include "platform/core/DWAssert.h"

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>

namespace dw {

QString URLStringFromSockAddrData(const QByteArray& socketAddress, const QString& scheme)
{
    DW_PARAMETER_ASSERT(!scheme.isEmpty());
    sockaddr_storage address{};
    // At least the family field must be present before ss_family can be read.
    if (socketAddress.size() < qsizetype(sizeof(sa_family_t)))
        return QString();
    // Copying into zeroed, aligned storage avoids reading the bytes in place; min keeps longer
    // data from overrunning it.
    std::memcpy(&address, socketAddress.constData(), std::min(sizeof(address), size_t(socketAddress.size())));
    char text[INET6_ADDRSTRLEN] = {};
    // The length test keeps a truncated record, whose tail would be the zero padding, from being
    // read as an address.
    if (address.ss_family == AF_INET && socketAddress.size() >= qsizetype(sizeof(sockaddr_in))) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(&address);
        const quint16 port = ntohs(in->sin_port);
        if (port == 0 || !inet_ntop(AF_INET, &in->sin_addr, text, sizeof(text)))
            return QString();
        return QStringLiteral("%1://%2:%3").arg(scheme, QString::fromLatin1(text)).arg(port);
    }
    if (address.ss_family == AF_INET6 && socketAddress.size() >= qsizetype(sizeof(sockaddr_in6))) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&address);
        const quint16 port = ntohs(in6->sin6_port);
        if (port == 0 || !inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof(text)))
            return QString();
        return QStringLiteral("%1://[%2]:%3").arg(scheme, QString::fromLatin1(text)).arg(port);
    }
    return QString();
}

QUrl URLFromSockAddrData(const QByteArray& socketAddress, const QString& scheme)
{
    const QString text = URLStringFromSockAddrData(socketAddress, scheme);
    return text.isNull() ? QUrl() : QUrl(text);
}

} // namespace dw
