/*
 * Builds the table of failing remotes. Each row's start function brings up the server it needs, or
 * none, only when it is called, and that server lives as long as the returned FailingRemote holds
 * its shared pointer. Rows whose failure happens before any HTTP status arrives are marked
 * nothingReceived; the two status rows are not.
 */
#include "tests/support/FailingRemotes.h"

namespace dw::test {

namespace {

// Starts a fake server with one route whose empty fields match any request, so every request gets
// the same reply. base is the server's root URL, and a caller appends its own path to it.
FailingRemote answering(const FakeHttpReply& reply)
{
    FailingRemote remote;
    remote.server = std::make_shared<FakeHttpServer>();
    remote.server->addRoute({}, reply);
    remote.base = remote.server->url();
    return remote;
}

// The match ignores case, so the expected words are found however the message capitalizes them. A
// pattern may hold alternatives joined by '|', as the silent row does.
QRegularExpression words(const char* pattern)
{
    return QRegularExpression(QString::fromUtf8(pattern), QRegularExpression::CaseInsensitiveOption);
}

} // namespace

std::vector<FailingRemoteRow> failingRemotes()
{
    return {
        {"a name that does not resolve",
         [] {
             // A label of 64 characters: the resolver refuses the name without asking any server.
             return FailingRemote{.base = QStringLiteral("http://") + QString(64, u'q') + QStringLiteral(".invalid")};
         },
         words("could not be found: no address is known for the name"), true},
        {"a refused connection",
         [] {
             // base already holds the port when the server stops. Stopping closes the listening
             // socket, so nothing listens at that port and a connection to it is refused.
             FailingRemote remote = answering({});
             remote.server->stop();
             return remote;
         },
         words("refused the connection"), true},
        {"closed without an answer", [] { return answering({.cutAfterBytes = 0}); },
         words("closed the connection without answering"), true},
        {"closed in the middle of the answer",
         [] {
             // The body alone is over 400 bytes, so a cut after 200 bytes ends before the whole
             // answer has gone out. The client gets a partial answer and then a closed connection.
             return answering({.body = QByteArray(R"(<?xml version="1.0" encoding="UTF-8"?><Response>)") +
                                       QByteArray(400, ' ') + "</Response>",
                               .cutAfterBytes = 200});
         },
         words("closed before its answer came whole"), true},
        {"silent", [] { return answering({.stall = true}); },
         words("nothing was sent or received|took longer than|did not answer"), true},
        {"a refused certificate",
         [] {
             // No fake HTTP server here: the failure is in the TLS handshake with a server whose
             // certificate the client refuses. The row's 1000 milliseconds per second leave the
             // time bounds at full length.
             FailingRemote remote;
             remote.untrusted = std::make_shared<UntrustedTlsServer>();
             remote.base = remote.untrusted->url();
             return remote;
         },
         words("could not be verified"), true, 1000},
        {"HTTP 500 without a body", [] { return answering({.status = 500}); },
         words("answered with the HTTP status 500"), false},
        {"HTTP 503 with an error page",
         [] { return answering({.status = 503, .body = "<html><body>Service Unavailable</body></html>"}); },
         words("answered with the HTTP status 503"), false},
    };
}

} // namespace dw::test
