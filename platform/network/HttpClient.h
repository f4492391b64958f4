#pragma once
// A synchronous HTTP client: one request in, one response out, on the calling thread.
//
// Every remote service of the program (eBay calls, picture uploads, downloads, the update feed,
// crash reports, the store) goes through here. send() blocks until the exchange is over, so it
// belongs on worker threads, never on the main thread. One HttpClient serves one thread at a time;
// it keeps its connections open between requests, so a worker that talks to one host repeatedly
// should keep its client: forCurrentThread() is such a client, one per thread for the thread's
// life. Clients on different threads are independent.
//
//     dw::HttpRequest request;
//     request.method = "POST";
//     request.url = QStringLiteral("https://api.example.com/ws/api.dll");
//     request.headerFields = {{"X-EBAY-API-CALL-NAME", "GeteBayOfficialTime"},
//                             {"Content-Type", "text/xml"}};
//     request.body = xml;
//     request.maximumBodyBytes = qint64(32) << 20;          // the largest reply this call can have
//     request.remoteName = dw::localized("eBay");           // named when a bound stops the exchange
//     const dw::HttpResponse response = dw::HttpClient().send(request);
//     if (!response.ok())
//         return fail(response.errorText);       // nothing usable came back
//     if (response.status != 200)
//         ...                                     // response.body still holds what the server said
//
// What it promises:
// - Any method. The request header fields go out in the given order, exactly as given (HTTP/2
//   lower-cases names on the wire, as that protocol requires). The client adds only what the
//   protocol needs (Host, Content-Length) and "Accept: */*" unless the caller sets Accept; it never
//   sends "Expect: 100-continue" (some servers stall or refuse it), never invents a Content-Type,
//   and drops an Expect field in the request.
// - Bounds: every exchange is bounded in size and time unless its caller widens a bound on purpose,
//   so no remote, however it answers, fills the memory or holds a window for ever. Connecting (TLS
//   handshake included) may take connectTimeoutSeconds; after that the exchange is aborted when no
//   byte has moved in either direction for inactivityTimeoutSeconds. Bytes still draining from the
//   socket's send buffer count as moving. A peer that feeds a byte now and then keeps the
//   inactivity clock quiet, so there is a minimum rate too: minimumBytesPerWindow over every
//   rateWindowSeconds while bytes flow (TooSlow), and a limit on the whole exchange,
//   totalTimeoutSeconds, connecting and redirects included (TimedOut).
//   One rule for the wait between a request sent whole and the first line of its answer: the
//   server is working, not trickling, so the minimum rate does not apply to it (its windows begin
//   again with the answer). Only inactivityTimeoutSeconds, the remote's first-answer deadline, and
//   the total limit bound that wait, so an answer that begins within the time a remote is given
//   is read however short it is. Give a server that works long before answering enough of both. maximumBodyBytes caps the response body kept (or handed to a body receiver): a
//   longer one, or one whose announced length is longer, stops the exchange with TooLarge before it
//   is read whole. The defaults (kDefault...) are those of eBay calls with a cap for a reply of
//   some megabytes: a caller sizes the cap to the largest reply its remote can rightly send, and
//   widens the total limit for a transfer that may rightly take long (a large download or upload).
//   A bound set to 0 is no bound: only for a caller that bounds the exchange itself.
// - When a bound or a refused certificate ends the exchange, errorText is a sentence for the user
//   that names the remote (remoteName: "the update server"), what happened and the bound.
// - Proxies come from the environment (http_proxy, https_proxy, no_proxy, all_proxy) unless the
//   request names one. TLS peers
//   are always verified. Only http and https addresses are fetched, also when following
//   redirects, which happens only when followRedirects is set. No signals are used, so any thread
//   may send.
// - Whatever status the server answers, its body and header fields are returned: a 500 with an
//   error document is a response (ok() true, status 500), not a transport failure.
// - Failures are returned, never thrown: ok() is false and errorText is a sentence for the user
//   that names the remote and what went wrong, each way apart: a name that does not resolve, a
//   refused or unreachable connection, one closed or reset before or during the answer, a TLS
//   failure, a bound (above); failure tells time-outs and cancellation apart from the rest. Only a
//   cancel reads "Cancelled.", and it is the caller's own doing, never shown as a failure. A request whose header fields or method carry
//   line breaks is refused before anything is sent.
// - Nothing is logged here: header fields and bodies carry tokens and passwords.
//
// The progress callbacks and the cancel flag are used on the sending thread while send() runs.
// The flag is looked at every tenth of a second at least, so a cancel ends a stalled exchange at once.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace dw {

struct HttpHeaderField
{
    QByteArray name;
    QByteArray value;
    friend bool operator==(const HttpHeaderField&, const HttpHeaderField&) = default;
};

using HttpHeaderFields = std::vector<HttpHeaderField>;

// The value of the first field of that name (names compare case-insensitively); null when absent.
QByteArray headerValue(const HttpHeaderFields& fields, QByteArrayView name);
// Sets a field as a request object's setter does: the first field of that name takes the value
// where it stands and any further ones go; a new name is appended.
void setHeaderValue(HttpHeaderFields& fields, const QByteArray& name, const QByteArray& value);

struct HttpRequest
{
    QByteArray method = "GET";
    QString url{};
    HttpHeaderFields headerFields{};
    QByteArray body{}; // sent with a Content-Length whenever it is not empty, and always for POST
    static constexpr int kDefaultTotalTimeoutSeconds = 300;
    static constexpr qint64 kDefaultMinimumBytesPerWindow = 1024;
    static constexpr int kDefaultRateWindowSeconds = 60;
    static constexpr qint64 kDefaultMaximumBodyBytes = qint64(4) << 20;

    int connectTimeoutSeconds = 30;
    int inactivityTimeoutSeconds = 60;
    // The bounds of "Bounds" above; 0 turns one off.
    int totalTimeoutSeconds = kDefaultTotalTimeoutSeconds;
    qint64 minimumBytesPerWindow = kDefaultMinimumBytesPerWindow;
    int rateWindowSeconds = kDefaultRateWindowSeconds;
    qint64 maximumBodyBytes = kDefaultMaximumBodyBytes;
    // When set, the total limit counts from this moment instead of from send(): a caller that
    // follows redirects itself, one request per address, sets it once before the first, so that
    // all of them share the one limit. A send that starts with no time left fails at once.
    std::optional<std::chrono::steady_clock::time_point> totalLimitStart{};
    // Who answers, as the user knows it, for the texts of a stopped exchange ("the update server",
    // localised); empty: "the server".
    QString remoteName{};
    bool followRedirects = false;
    // When following a 301, 302 or 303, repeat a POST as a POST with its body (otherwise it
    // becomes a GET, as browsers do).
    bool keepPostOnRedirect = false;
    // "http://host:port" of a proxy to use instead of the environment's, with its account (sent
    // only to the proxy). Empty: the environment decides.
    QString proxy{};
    QString proxyUserName{};
    QString proxyPassword{};
    // Bytes of the body sent so far and in all; bytes of the response body received so far and
    // the announced total (0 when the server does not say).
    std::function<void(qint64 sent, qint64 total)> uploadProgress{};
    std::function<void(qint64 received, qint64 total)> downloadProgress{};
    // When it turns true the exchange stops and send() returns with Failure::Cancelled.
    const std::atomic<bool>* cancel = nullptr;
    // When set, the body of a 2xx response goes to it piece by piece instead of into
    // HttpResponse::body (a download written straight to a file, never held whole in memory); the
    // bodies of other answers stay in `body`. Returning false stops the exchange: send() fails
    // with Failure::Transport.
    std::function<bool(QByteArrayView piece)> bodyReceiver{};
};

struct HttpResponse
{
    enum class Failure {
        None,
        TimedOut,  // connecting took too long, nothing moved for the inactivity time-out, or the
                   // total limit passed (errorText tells which)
        Cancelled, // the cancel flag was raised
        TooSlow,   // slower than the minimum rate
        TooLarge,  // the response body would exceed maximumBodyBytes
        Transport, // anything else: refused, unresolved, TLS, cut connection, bad request
    };

    Failure failure = Failure::Transport;
    QString errorText;
    int status = 0;                      // the final response's status; 0 when none arrived
    bool secureConnectionFailed = false; // the TLS handshake or the peer's certificate failed
    bool certificateRefused = false;     // the peer's identity could not be verified
    // The request was handed to a connection that stood (its bytes may not all have been counted
    // when a stop came): the server may have acted on it even when no response (or only part of
    // one) could be read.
    bool requestSent = false;
    HttpHeaderFields headerFields; // the final response's fields, in the order received
    QByteArray body;

    bool ok() const { return failure == Failure::None; }
    QByteArray headerValue(QByteArrayView name) const { return dw::headerValue(headerFields, name); }
};

// An answer that is no success, for the user: "The eBay server answered with the HTTP status 500
// (an error on the server's side)." The remote is named as in HttpRequest::remoteName.
QString unsuccessfulStatusText(const QString& remoteName, int status);

class HttpClient
{
public:
    HttpClient();
    ~HttpClient();
    HttpClient(HttpClient&&) noexcept;
    HttpClient& operator=(HttpClient&&) noexcept;
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    HttpResponse send(const HttpRequest& request);

    // The calling thread's own client, made on first use and kept until the thread ends, so that
    // the thread's requests to a host share one open connection.
    static HttpClient& forCurrentThread();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// How long `seconds` of the network's time last now: real seconds, unless a test shortens them
// (through a header of the tests' own). Callers that wait on the network's account (a pause before sending
// again, a deadline over several sends) count their waits with it, so that the tests shorten those too.
std::chrono::milliseconds networkDuration(int seconds);

} // namespace dw
