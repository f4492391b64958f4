#pragma once
// Every way an exchange with a remote can fail to bring a usable answer, for the table tests that
// show each told with its own cause: a name that does not resolve, a refused connection, one
// closed before the answer or in the middle of it, a silence, a refused certificate, and answers
// that are errors by their HTTP status. Nothing of it reaches
// the network: the name is one the system's resolver refuses before asking anyone (a label longer
// than a name may have), everything else is a server on 127.0.0.1.
//
//     for (const auto& row : dw::test::failingRemotes()) {
//         SCOPED_TRACE(row.name);
//         const dw::ScopedHttpTimeScale fast(row.millisecondsPerSecond);
//         const dw::test::FailingRemote remote = row.start();
//         connector.setAPIURL(remote.url(QStringLiteral("/ws/api.dll")));
//         ... send; EXPECT_TRUE(row.words.match(message).hasMatch()) ...
//     }

#include "tests/support/FakeHttpServer.h"
#include "tests/support/UntrustedTlsServer.h"

#include <QRegularExpression>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace dw::test {

// Each second of a time bound lasts this many milliseconds in these tests, so that a silence ends
// in moments.
inline constexpr int kFailingRemoteTimeScale = 20;

// A remote that fails in one way, there while the value lives.
struct FailingRemote
{
    QString base{}; // scheme, host and port
    std::shared_ptr<FakeHttpServer> server{};
    std::shared_ptr<UntrustedTlsServer> untrusted{};

    QString url(const QString& path) const { return base + path; }
};

struct FailingRemoteRow
{
    const char* name;
    std::function<FailingRemote()> start;
    // What the user is told, beside the remote's name.
    QRegularExpression words;
    // The remote sent no answer at all (an HTTP status is an answer).
    bool nothingReceived;
    // The time scale the row runs under: a TLS handshake, which the connect time-out bounds, may
    // take longer on a busy machine than the shortened bound allows.
    int millisecondsPerSecond = kFailingRemoteTimeScale;
};

std::vector<FailingRemoteRow> failingRemotes();

} // namespace dw::test
