#pragma once
// A TLS server on 127.0.0.1 whose certificate nobody trusts: it is self-signed and made when the
// server starts. Every client that verifies its peer refuses it during the handshake, which is all
// the server is for; it answers no request.
//
//     dw::test::UntrustedTlsServer server;
//     request.url = server.url(QStringLiteral("/feed"));
//     ... the client reports that the server's identity could not be verified ...

#include <QString>
#include <memory>

namespace dw::test {

class UntrustedTlsServer
{
public:
    // Starts listening; throws std::runtime_error when no port or no certificate can be had.
    UntrustedTlsServer();
    ~UntrustedTlsServer();
    UntrustedTlsServer(const UntrustedTlsServer&) = delete;
    UntrustedTlsServer& operator=(const UntrustedTlsServer&) = delete;

    // "https://127.0.0.1:<port>" followed by path.
    QString url(const QString& path = QString()) const;
    // How many handshakes clients began.
    int handshakeCount() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace dw::test
