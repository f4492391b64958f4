/*
 * Runs a TLS listener on a kernel-chosen loopback port, with a self-signed certificate made at
 * construction. The constructor builds the context, binds and listens, then starts a thread
 * running Private::serve. That thread accepts one connection at a time, counts it, lets OpenSSL
 * attempt the server handshake and closes it. The destructor raises stopping, joins the thread and
 * closes the listening socket. The counter is atomic because the serving thread writes it while
 * the test thread reads it.
 */
#include "tests/support/UntrustedTlsServer.h"

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>

namespace dw::test {

namespace {

struct KeyDeleter
{
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertificateDeleter
{
    void operator()(X509* certificate) const { X509_free(certificate); }
};
struct ContextDeleter
{
    void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
};

// A context with a fresh key and a certificate for 127.0.0.1 signed by that key alone.
std::unique_ptr<SSL_CTX, ContextDeleter> untrustedContext()
{
    // If any of the three allocations fails, the function returns nullptr, which the constructor
    // turns into an exception.
    std::unique_ptr<EVP_PKEY, KeyDeleter> key(EVP_EC_gen("P-256"));
    std::unique_ptr<X509, CertificateDeleter> certificate(X509_new());
    std::unique_ptr<SSL_CTX, ContextDeleter> context(SSL_CTX_new(TLS_server_method()));
    if (!key || !certificate || !context)
        return nullptr;
    // The version field is zero-based, so 2 means an X.509 version 3 certificate.
    X509_set_version(certificate.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), 1);
    // The validity window runs from 60 seconds in the past to one day ahead, so the certificate's
    // dates hold while a test runs.
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -60);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), long(24) * 60 * 60);
    X509_set_pubkey(certificate.get(), key.get());
    X509_NAME* name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1,
                               0);
    // Issuer equals subject, and the key signs its own certificate, so no authority a client knows
    // vouches for it.
    X509_set_issuer_name(certificate.get(), name);
    if (X509_sign(certificate.get(), key.get(), EVP_sha256()) <= 0 ||
        SSL_CTX_use_certificate(context.get(), certificate.get()) != 1 ||
        SSL_CTX_use_PrivateKey(context.get(), key.get()) != 1)
        return nullptr;
    return context;
}

} // namespace

struct UntrustedTlsServer::Private
{
    std::unique_ptr<SSL_CTX, ContextDeleter> context;
    int listenFd = -1;
    quint16 port = 0;
    std::atomic<bool> stopping = false;
    std::atomic<int> handshakes = 0;
    std::thread thread;

    // One connection at a time: the client gives up during the handshake.
    void serve()
    {
        while (!stopping) {
            pollfd waiting{listenFd, POLLIN, 0};
            // A 100 ms poll keeps each wait short, so stopping is seen within about that time and
            // the destructor's join does not hang on an idle listener.
            if (::poll(&waiting, 1, 100) <= 0)
                continue;
            const int fd = ::accept(listenFd, nullptr, nullptr);
            if (fd < 0)
                continue;
            // Five-second receive and send limits bound SSL_accept, so a client that stays silent
            // cannot hold the single serving thread indefinitely.
            const timeval limit{5, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
            ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
            // Counted on accept, before the handshake runs, so a client that gives up early still
            // counts.
            ++handshakes;
            if (SSL* ssl = SSL_new(context.get())) {
                SSL_set_fd(ssl, fd);
                (void)SSL_accept(ssl);
                SSL_free(ssl);
            }
            ::close(fd);
        }
    }
};

UntrustedTlsServer::UntrustedTlsServer() : d(std::make_unique<Private>())
{
    d->context = untrustedContext();
    if (!d->context)
        throw std::runtime_error("cannot make a certificate for the TLS server");
    d->listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The port is left at zero, so bind lets the kernel choose one; getsockname then reads back
    // the chosen port into address.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (d->listenFd < 0 || ::bind(d->listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(d->listenFd, 8) != 0 ||
        ::getsockname(d->listenFd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // On any failure the socket is closed before throwing; the thread has not been started
        // yet.
        if (d->listenFd >= 0)
            ::close(d->listenFd);
        throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    d->port = ntohs(address.sin_port);
    // Started last, once the socket listens and port is known.
    d->thread = std::thread([this] { d->serve(); });
}

UntrustedTlsServer::~UntrustedTlsServer()
{
    d->stopping = true;
    // Joining before close means the serving thread never polls a closed descriptor.
    d->thread.join();
    ::close(d->listenFd);
}

QString UntrustedTlsServer::url(const QString& path) const
{
    return QStringLiteral("https://127.0.0.1:%1%2").arg(d->port).arg(path);
}

int UntrustedTlsServer::handshakeCount() const
{
    return d->handshakes;
}

} // namespace dw::test
