#pragma once
// What tests steer of dw::reachabilityFlagsForHost in their own process; the program and the tools
// never include this header.

#include <QByteArray>
#include <atomic>
#include <functional>
#include <sys/socket.h>
#include <vector>

namespace dw {

// How names are resolved: the addresses of `host` (none when it does not resolve), given up soon
// after `stop` rises. It runs on a background thread. A test puts in one of its own (empty: the
// system's resolver again).
using HostResolver =
    std::function<std::vector<sockaddr_storage>(const QByteArray& host, const std::atomic<bool>& stop)>;
void setHostResolver(HostResolver resolver);

} // namespace dw
