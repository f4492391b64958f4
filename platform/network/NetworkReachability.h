#pragma once
// Whether a host can be reached from here at all, without talking to it.
//
// The stand-in of the platform's reachability flags for a host name: the name is resolved and
// the system is asked whether it has a route to one of the addresses (a datagram socket is
// connected, which sends nothing). A host counts as reachable when both hold. Nothing here says
// that the host answers; it tells "no network" and "unknown name" apart from a network that
// works. Resolution runs in the background (dw::runInBackground) so that a hanging resolver cannot
// hold the caller for longer than the bound given; when the bound passes or the application quits,
// the lookup is given up within a tenth of a second, so neither waits for the resolver's own
// time-outs. Any thread.
//
//     const auto flags = dw::reachabilityFlagsForHost(QStringLiteral("api.example.com"));
//     const bool reachable = flags && (*flags & dw::kReachabilityReachable)
//                            && !(*flags & dw::kReachabilityConnectionRequired);
//
// Reachability (platform/network/NetworkReachability.h) is name resolution plus a route check (a
// connected datagram socket, which sends nothing), bounded in time because the resolver may hang.
// The name goes to the system's asynchronous resolver (getaddrinfo_a), watched every tenth of a
// second, so that a lookup past the bound or at the quit is given up at once; glibc's notification
// of its end frees what a given-up lookup leaves behind.

#include <QByteArray>
#include <QString>
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include <sys/socket.h>

namespace dw {

// The flag values of the platform's reachability interface.
inline constexpr unsigned kReachabilityReachable = 1u << 1;
inline constexpr unsigned kReachabilityConnectionRequired = 1u << 2; // never set here: no dial-up links

// The flags for hostName (a name or a numeric address): kReachabilityReachable when it resolves
// and a route to one of its addresses exists, else 0. nullopt when the flags cannot be read: the
// resolver did not answer within bound, or no helper thread could be started.
std::optional<unsigned> reachabilityFlagsForHost(const QString& hostName,
                                                 std::chrono::milliseconds bound = std::chrono::seconds(5));

} // namespace dw
