#include "platform/network/HttpClient.h"

#include "platform/network/HttpClientForTesting.h"

#include "platform/core/DWAssert.h"
#include "platform/core/Localization.h"

#include <QList>
#include <QStringView>
#include <curl/curl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <exception>
#include <iterator>
#include <mutex>
#include <optional>
#include <thread>

namespace dw {

namespace {

// The redirections followed before an exchange counts as a loop.
constexpr long kMaximumRedirections = 10;

// How long a second of a time bound lasts (tests shorten it, HttpClientForTesting.h).
std::atomic<int> s_millisecondsPerSecond{1000};

std::chrono::milliseconds boundDuration(int seconds)
{
    return std::chrono::milliseconds(qint64(seconds) * s_millisecondsPerSecond.load());
}

// The TLS library that libcurl's global set-up starts keeps state for the thread that ran it,
// freed only when that thread ends; a worker of a long-lived queue would carry it to the end of
// the process and leave it behind. A thread of its own, joined at once, ends before anything else
// of libcurl runs.
bool initialiseCurl()
{
    static std::once_flag once;
    static bool initialised = false;
    std::call_once(once, [] {
        std::thread setUp([] { initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
        setUp.join();
    });
    return initialised;
}

bool equalsIgnoringCase(QByteArrayView a, QByteArrayView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// A token (method, field name) is visible ASCII without separators; anything else could split
// the request line or smuggle a header field in.
bool isToken(QByteArrayView text)
{
    if (text.isEmpty())
        return false;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u >= 0x7f || c == ':' || c == '(' || c == ')' || c == ',' || c == '/' || c == ';' ||
            c == '<' || c == '>' || c == '=' || c == '?' || c == '@' || c == '[' || c == ']' || c == '\\' || c == '"' ||
            c == '{' || c == '}')
            return false;
    }
    return true;
}

bool isFieldValue(QByteArrayView text)
{
    for (const char c : text) {
        if (c == '\r' || c == '\n' || c == '\0')
            return false;
    }
    return true;
}

QByteArray trimmed(QByteArrayView text)
{
    return text.trimmed().toByteArray();
}

struct CurlHeaderList
{
    curl_slist* list = nullptr;
    ~CurlHeaderList() { curl_slist_free_all(list); }
    bool append(const QByteArray& line)
    {
        curl_slist* grown = curl_slist_append(list, line.constData());
        if (!grown)
            return false;
        list = grown;
        return true;
    }
};

// The sockets of one client's connections, so that the inactivity check can ask the kernel how far
// the peer has acknowledged what was sent. curl keeps connections open between transfers, so the
// set lives as long as the client.
struct OpenSockets
{
    std::vector<curl_socket_t> open;
    curl_socket_t active = CURL_SOCKET_BAD;
};

int socketOpened(void* context, curl_socket_t socket, curlsocktype purpose)
{
    try {
        auto* sockets = static_cast<OpenSockets*>(context);
        // A number closed behind our back (curl closes some connections without the callback)
        // may come back for a new socket.
        std::erase(sockets->open, socket);
        if (purpose == CURLSOCKTYPE_IPCXN)
            sockets->open.push_back(socket);
    } catch (...) {
        return CURL_SOCKOPT_ERROR;
    }
    return CURL_SOCKOPT_OK;
}

int socketClosing(void* context, curl_socket_t socket)
{
    auto* sockets = static_cast<OpenSockets*>(context);
    std::erase(sockets->open, socket);
    if (sockets->active == socket)
        sockets->active = CURL_SOCKET_BAD;
    return ::close(socket);
}

int portOf(curl_socket_t socket, bool peer)
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    auto* raw = reinterpret_cast<sockaddr*>(&address);
    if ((peer ? ::getpeername(socket, raw, &length) : ::getsockname(socket, raw, &length)) != 0)
        return -1;
    if (address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    return -1;
}

// Everything the callbacks of one transfer share. The callbacks are C functions called from
// inside curl: an exception must not pass through them, so one is kept and rethrown afterwards.
struct Transfer
{
    using Clock = std::chrono::steady_clock;

    OpenSockets* sockets = nullptr;
    const HttpRequest* request = nullptr;
    HttpResponse* response = nullptr;
    bool cancelled = false;
    bool stalled = false;
    bool tooSlow = false;
    bool pastDeadline = false;
    bool tooLarge = false;
    // The response being read answered 2xx and the request has a body receiver.
    bool bodyToReceiver = false;
    bool receiverRefused = false;
    std::exception_ptr exception;
    // The inactivity clock runs once a connection stands (connecting has its own time-out).
    bool connected = false;
    // The first line of the answer to the request now on the connection has come.
    bool answerBegun = false;
    Clock::time_point lastMovement;
    Clock::time_point started = Clock::now();
    // The minimum rate's window: when it began and how many bytes had moved by then.
    Clock::time_point windowStart;
    curl_off_t bytesAtWindowStart = 0;
    qint64 bodyBytes = 0;
    curl_off_t bytesMoved = 0;
    curl_off_t lastUploaded = -1;
    curl_off_t lastUploadTotal = -1;
    curl_off_t lastDownloaded = -1;
    curl_off_t lastDownloadTotal = -1;
};

// Called once a connection is ready for the request (after any TLS handshake), for every redirect too.
// The connection's ports tell which of the open sockets carries it.
int connectionReady(void* context, char*, char*, int remotePort, int localPort)
{
    auto* transfer = static_cast<Transfer*>(context);
    OpenSockets& sockets = *transfer->sockets;
    const auto found = std::find_if(sockets.open.begin(), sockets.open.end(), [&](curl_socket_t socket) {
        return portOf(socket, false) == localPort && portOf(socket, true) == remotePort;
    });
    sockets.active = found != sockets.open.end() ? *found : CURL_SOCKET_BAD;
    if (!transfer->connected) {
        transfer->windowStart = Transfer::Clock::now();
        transfer->bytesAtWindowStart = transfer->bytesMoved;
    }
    transfer->connected = true;
    transfer->answerBegun = false; // a redirect's new request waits for its own answer
    transfer->lastMovement = Transfer::Clock::now();
    return CURL_PREREQFUNC_OK;
}

size_t writeBody(char* data, size_t size, size_t count, void* context)
{
    auto* transfer = static_cast<Transfer*>(context);
    const size_t length = size * count;
    transfer->lastMovement = Transfer::Clock::now();
    // Every answer's body counts, so that neither a huge error page nor a huge reply is read whole.
    transfer->bodyBytes += qint64(length);
    if (const qint64 cap = transfer->request->maximumBodyBytes; cap > 0 && transfer->bodyBytes > cap) {
        transfer->tooLarge = true;
        return 0;
    }
    try {
        if (transfer->bodyToReceiver) {
            if (!transfer->request->bodyReceiver(QByteArrayView(data, qsizetype(length)))) {
                transfer->receiverRefused = true;
                return 0;
            }
        } else {
            transfer->response->body.append(data, qsizetype(length));
        }
    } catch (...) {
        transfer->exception = std::current_exception();
        return 0; // a short count makes curl stop with a write error
    }
    return length;
}

// curl hands over one complete header line per call, the status line of every response included
// (interim 1xx answers, redirects, a proxy's CONNECT answer). Only the last response's fields count.
size_t writeHeaderLine(char* data, size_t size, size_t count, void* context)
{
    auto* transfer = static_cast<Transfer*>(context);
    const size_t length = size * count;
    transfer->lastMovement = Transfer::Clock::now();
    if (!transfer->answerBegun) {
        // The minimum rate counts from here: the wait before the answer was the server's work.
        transfer->answerBegun = true;
        transfer->windowStart = transfer->lastMovement;
        transfer->bytesAtWindowStart = transfer->bytesMoved;
    }
    try {
        const QByteArrayView line(data, qsizetype(length));
        HttpHeaderFields& fields = transfer->response->headerFields;
        if (line.startsWith("HTTP/")) {
            fields.clear();
            // "HTTP/1.1 200 OK": only a success's body goes to the receiver.
            const QList<QByteArray> parts = line.toByteArray().simplified().split(' ');
            transfer->bodyToReceiver = transfer->request->bodyReceiver && parts.size() >= 2 && parts[1].size() == 3 &&
                                       parts[1].startsWith('2');
        } else if ((line.startsWith(' ') || line.startsWith('\t')) && !fields.empty()) {
            // An obsolete folded continuation line belongs to the previous field.
            const QByteArray more = trimmed(line);
            if (!more.isEmpty())
                fields.back().value += (fields.back().value.isEmpty() ? QByteArray() : QByteArray(" ")) + more;
        } else if (const qsizetype colon = line.indexOf(':'); colon > 0) {
            fields.push_back({trimmed(line.first(colon)), trimmed(line.sliced(colon + 1))});
        }
    } catch (...) {
        transfer->exception = std::current_exception();
        return 0;
    }
    return length;
}

// Bytes handed to the kernel but not yet acknowledged by the peer. A body smaller than the socket's
// send buffer leaves curl at once and then drains slowly on a slow link: that draining is movement too.
curl_off_t unacknowledgedBytes(const OpenSockets& sockets)
{
    int queued = 0;
    if (sockets.active == CURL_SOCKET_BAD || ::ioctl(sockets.active, SIOCOUTQ, &queued) != 0)
        return 0;
    return queued;
}

int reportProgress(void* context, curl_off_t downloadTotal, curl_off_t downloaded, curl_off_t uploadTotal,
                   curl_off_t uploaded)
{
    auto* transfer = static_cast<Transfer*>(context);
    const HttpRequest& request = *transfer->request;
    if (request.cancel && request.cancel->load()) {
        transfer->cancelled = true;
        return 1;
    }
    // The inactivity time-out, counted from the last byte that moved in either direction. curl
    // calls here whenever perform() drives the transfer, also while nothing moves.
    const auto now = Transfer::Clock::now();
    const curl_off_t unacknowledged = unacknowledgedBytes(*transfer->sockets);
    const curl_off_t moved = uploaded - unacknowledged + downloaded;
    // The request is out whole and acknowledged, and no answer has begun: the server is working on
    // it. Only the inactivity time-out (the first answer's deadline) and the total limit bound that
    // wait; the minimum rate is for bytes that flow, so an answer that begins late but within the
    // stated time is read.
    const bool awaitingAnswer = transfer->connected && !transfer->answerBegun && unacknowledged == 0 &&
                                (uploadTotal <= 0 || uploaded >= uploadTotal);
    if (moved != transfer->bytesMoved) {
        transfer->bytesMoved = moved;
        transfer->lastMovement = now;
    } else if (transfer->connected && now - transfer->lastMovement >= boundDuration(request.inactivityTimeoutSeconds)) {
        transfer->stalled = true;
        return 1;
    }
    if (request.totalTimeoutSeconds > 0 && now - transfer->started >= boundDuration(request.totalTimeoutSeconds)) {
        transfer->pastDeadline = true;
        return 1;
    }
    // The minimum rate, window by window: a peer that sends a byte now and then moves, but too little.
    if (transfer->connected && !awaitingAnswer && request.minimumBytesPerWindow > 0 && request.rateWindowSeconds > 0 &&
        now - transfer->windowStart >= boundDuration(request.rateWindowSeconds)) {
        if (moved - transfer->bytesAtWindowStart < request.minimumBytesPerWindow) {
            transfer->tooSlow = true;
            return 1;
        }
        transfer->windowStart = now;
        transfer->bytesAtWindowStart = moved;
    }
    try {
        if (request.uploadProgress && (uploaded > 0 || uploadTotal > 0) &&
            (uploaded != transfer->lastUploaded || uploadTotal != transfer->lastUploadTotal)) {
            transfer->lastUploaded = uploaded;
            transfer->lastUploadTotal = uploadTotal;
            request.uploadProgress(uploaded, uploadTotal);
        }
        if (request.downloadProgress && (downloaded > 0 || downloadTotal > 0) &&
            (downloaded != transfer->lastDownloaded || downloadTotal != transfer->lastDownloadTotal)) {
            transfer->lastDownloaded = downloaded;
            transfer->lastDownloadTotal = downloadTotal;
            request.downloadProgress(downloaded, downloadTotal);
        }
    } catch (...) {
        transfer->exception = std::current_exception();
        return 1;
    }
    return 0;
}

HttpResponse failed(HttpResponse::Failure failure, const QString& text)
{
    HttpResponse response;
    response.failure = failure;
    response.errorText = text;
    return response;
}

QString sizeText(qint64 bytes)
{
    if (bytes >= (qint64(1) << 20) && bytes % (qint64(1) << 20) == 0)
        return localized("%1 MB").arg(bytes >> 20);
    if (bytes >= 1024 && bytes % 1024 == 0)
        return localized("%1 KB").arg(bytes >> 10);
    return localized("%1 bytes").arg(bytes);
}

// "1 second", "30 seconds".
QString secondsText(int seconds)
{
    return seconds == 1 ? localized("1 second") : localized("%1 seconds").arg(seconds);
}

// The texts of an exchange that a bound or the peer's certificate ended: the user reads them, so
// they name the remote as the user knows it.
struct StopTexts
{
    QString remote;

    explicit StopTexts(const HttpRequest& request)
        : remote(request.remoteName.isEmpty() ? localized("the server") : request.remoteName)
    {}

    static QString sentence(QString text)
    {
        // A name spelt with a small first letter ("eBay’s image server") keeps it.
        if (!text.isEmpty() && !(text.size() > 1 && text[1].isUpper()))
            text[0] = text[0].toUpper();
        return text;
    }
    QString tooLarge(qint64 cap) const
    {
        return sentence(
            localized("The answer from %1 was larger than %2 and was not read.").arg(remote, sizeText(cap)));
    }
    QString tooSlow(qint64 bytes, int seconds) const
    {
        return sentence(localized("The answer from %1 came too slowly (fewer than %2 in %3) and was stopped.")
                            .arg(remote, sizeText(bytes), secondsText(seconds)));
    }
    QString pastDeadline(int seconds) const
    {
        return sentence(
            localized("The exchange with %1 took longer than %2 and was stopped.").arg(remote, secondsText(seconds)));
    }
    QString silent(int seconds) const
    {
        return sentence(
            localized("No answer came from %1: nothing was sent or received for %2, and the exchange was stopped.")
                .arg(remote, secondsText(seconds)));
    }
    QString notConnected(int seconds) const
    {
        return sentence(localized("No connection to %1 could be made within %2.").arg(remote, secondsText(seconds)));
    }
    QString redirectLoop(long redirections) const
    {
        return sentence(localized("%1 sent the request on to other addresses more than %2 times without answering it.")
                            .arg(remote)
                            .arg(redirections));
    }
    QString certificateRefused(const QString& detail) const
    {
        return sentence(localized("The identity of %1 could not be verified: its certificate was refused (%2).")
                            .arg(remote, detail));
    }
    QString nameNotFound(const QString& host) const
    {
        return sentence(localized("%1 could not be found: no address is known for the name “%2”. Please check your "
                                  "internet connection and try again.")
                            .arg(remote, host));
    }
    QString proxyNotFound(const QString& host) const
    {
        return localized("The proxy “%1” could not be found: no address is known for its name. Please check the "
                         "proxy settings and your internet connection.")
            .arg(host);
    }
    QString refused() const { return sentence(localized("%1 refused the connection.").arg(remote)); }
    QString unreachable() const
    {
        return sentence(localized("%1 could not be reached: the network has no way to it. Please check your internet "
                                  "connection and try again.")
                            .arg(remote));
    }
    QString notConnectedBecause(const QString& detail) const
    {
        return sentence(localized("No connection to %1 could be made (%2).").arg(remote, detail));
    }
    QString closedUnanswered() const
    {
        return sentence(localized("%1 closed the connection without answering.").arg(remote));
    }
    QString closedMidAnswer() const
    {
        return sentence(localized("The connection to %1 closed before its answer came whole.").arg(remote));
    }
    QString reset(bool answerBegun) const
    {
        return sentence((answerBegun ? localized("%1 reset the connection before its answer came whole.")
                                     : localized("%1 reset the connection without answering."))
                            .arg(remote));
    }
    QString broken(const QString& detail) const
    {
        return sentence(localized("The connection to %1 broke off (%2).").arg(remote, detail));
    }
    QString insecure(const QString& detail) const
    {
        return sentence(localized("No secure connection to %1 could be made (%2).").arg(remote, detail));
    }
    QString notHttp(const QString& detail) const
    {
        return sentence(localized("%1 answered in a way that is not HTTP (%2).").arg(remote, detail));
    }
    QString failedBecause(const QString& detail) const
    {
        return sentence(localized("The exchange with %1 failed (%2).").arg(remote, detail));
    }
};

// The host as written in the address, also one that is no valid name (which is why it did not
// resolve).
QString hostOf(const QString& address)
{
    QStringView rest(address);
    if (const qsizetype scheme = rest.indexOf(QLatin1String("://")); scheme >= 0)
        rest = rest.sliced(scheme + 3);
    if (const qsizetype end = rest.indexOf(u'/'); end >= 0)
        rest = rest.first(end);
    if (const qsizetype account = rest.lastIndexOf(u'@'); account >= 0)
        rest = rest.sliced(account + 1);
    if (!rest.startsWith(u'[')) {
        if (const qsizetype port = rest.lastIndexOf(u':'); port >= 0)
            rest = rest.first(port);
    }
    return rest.toString();
}

// What ended an exchange that no bound and no cancel stopped, in the user's words: each way a
// connection fails is named, so that a name that does not resolve, a refusal and a connection cut
// halfway never read alike. `osError` is the system's error number the library kept, 0 for none.
QString transportFailureText(const StopTexts& texts, const HttpRequest& request, CURLcode result, long osError,
                             bool answerBegun, const QString& detail)
{
    switch (result) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return texts.nameNotFound(hostOf(request.url));
    case CURLE_COULDNT_RESOLVE_PROXY:
        return texts.proxyNotFound(hostOf(
            request.proxy.contains(QLatin1String("://")) ? request.proxy : QStringLiteral("http://") + request.proxy));
    case CURLE_COULDNT_CONNECT:
        if (osError == ECONNREFUSED)
            return texts.refused();
        if (osError == ENETUNREACH || osError == EHOSTUNREACH || osError == ENETDOWN)
            return texts.unreachable();
        return texts.notConnectedBecause(detail);
    case CURLE_GOT_NOTHING:
        return texts.closedUnanswered();
    case CURLE_PARTIAL_FILE:
        return texts.closedMidAnswer();
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
        if (osError == ECONNRESET || osError == EPIPE)
            return texts.reset(answerBegun);
        return answerBegun ? texts.closedMidAnswer() : texts.broken(detail);
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
        return texts.insecure(detail);
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_HTTP3:
    case CURLE_UNSUPPORTED_PROTOCOL:
        return texts.notHttp(detail);
    default:
        return texts.failedBecause(detail);
    }
}

} // namespace

std::chrono::milliseconds networkDuration(int seconds)
{
    return boundDuration(seconds);
}

QString unsuccessfulStatusText(const QString& remoteName, int status)
{
    const QString remote = remoteName.isEmpty() ? localized("the server") : remoteName;
    const QString kind = status >= 500   ? localized("an error on the server’s side")
                         : status >= 400 ? localized("the server refused the request")
                                         : localized("not a success");
    return StopTexts::sentence(
        localized("%1 answered with the HTTP status %2 (%3).").arg(remote).arg(status).arg(kind));
}

QByteArray headerValue(const HttpHeaderFields& fields, QByteArrayView name)
{
    for (const HttpHeaderField& field : fields) {
        if (equalsIgnoringCase(field.name, name))
            return field.value;
    }
    return {};
}

void setHeaderValue(HttpHeaderFields& fields, const QByteArray& name, const QByteArray& value)
{
    auto first = std::find_if(fields.begin(), fields.end(),
                              [&](const HttpHeaderField& field) { return equalsIgnoringCase(field.name, name); });
    if (first == fields.end()) {
        fields.push_back({name, value});
        return;
    }
    first->value = value;
    fields.erase(std::remove_if(std::next(first), fields.end(),
                                [&](const HttpHeaderField& field) { return equalsIgnoringCase(field.name, name); }),
                 fields.end());
}

// A transfer runs in a multi handle of the client's own rather than through curl_easy_perform():
// the easy interface looks at the cancel flag only when curl reports progress, about once a second
// while a server stalls, and a cancel or quit must not wait that long. The multi handle also holds
// the client's open connections (one per host) between transfers.
struct HttpClient::Private
{
    CURL* handle = nullptr;
    CURLM* multi = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    OpenSockets sockets;

    ~Private()
    {
        // The cached connections are closed here, through socketClosing() with `sockets`.
        if (multi)
            curl_multi_cleanup(multi);
        if (handle)
            curl_easy_cleanup(handle);
    }
};

namespace {

// How long a transfer waits for its sockets before it looks at the cancel flag again.
constexpr int kCancelCheckMilliseconds = 100;

// Runs the transfer to its end; a raised cancel flag ends it within kCancelCheckMilliseconds.
CURLcode perform(CURLM* multi, CURL* curl, Transfer& transfer)
{
    if (curl_multi_add_handle(multi, curl) != CURLM_OK)
        return CURLE_FAILED_INIT;
    const std::atomic<bool>* cancel = transfer.request->cancel;
    CURLcode result = CURLE_OK;
    for (;;) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            result = CURLE_OUT_OF_MEMORY;
            break;
        }
        bool done = false;
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == curl) {
                result = message->data.result;
                done = true;
            }
        }
        if (done)
            break;
        if (running == 0) { // cannot happen without a message; never spin on it
            result = CURLE_RECV_ERROR;
            break;
        }
        if (cancel && cancel->load()) {
            transfer.cancelled = true;
            result = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        if (curl_multi_poll(multi, nullptr, 0, kCancelCheckMilliseconds, nullptr) != CURLM_OK) {
            result = CURLE_OUT_OF_MEMORY;
            break;
        }
    }
    // An unfinished transfer's connection is closed here; a finished one's stays for the next request.
    curl_multi_remove_handle(multi, curl);
    return result;
}

// The steps of HttpClient::send.

// A request that cannot be sent as it stands, or that was cancelled before it began: the failure.
std::optional<HttpResponse> refusedRequest(const HttpRequest& request)
{
    if (!isToken(request.method))
        return failed(HttpResponse::Failure::Transport, QStringLiteral("The request method is not valid."));
    for (const HttpHeaderField& field : request.headerFields) {
        if (!isToken(field.name) || !isFieldValue(field.value))
            return failed(HttpResponse::Failure::Transport, QStringLiteral("A request header field is not valid."));
    }
    if (request.method == "HEAD" && !request.body.isEmpty())
        return failed(HttpResponse::Failure::Transport, QStringLiteral("A HEAD request cannot carry a body."));
    if (request.cancel && request.cancel->load())
        return failed(HttpResponse::Failure::Cancelled, QStringLiteral("Cancelled."));
    return std::nullopt;
}

// The caller's header fields as curl's list, with curl's own Expect and Content-Type suppressed;
// false when the list could not be made.
bool appendHeaderFields(const HttpRequest& request, CurlHeaderList& headers)
{
    bool hasContentType = false;
    bool listComplete = true;
    for (const HttpHeaderField& field : request.headerFields) {
        if (equalsIgnoringCase(field.name, "Expect"))
            continue;
        hasContentType = hasContentType || equalsIgnoringCase(field.name, "Content-Type");
        // "Name:" with nothing after it would remove the field; curl's spelling of an empty value is "Name;".
        const QByteArray line =
            field.value.isEmpty() ? QByteArray(field.name + ';') : QByteArray(field.name + ": " + field.value);
        listComplete = listComplete && headers.append(line);
    }
    // An empty entry suppresses curl's own field: no "Expect: 100-continue" before large bodies, and
    // no form-encoded Content-Type that the caller did not ask for.
    listComplete = listComplete && headers.append("Expect:");
    if (!hasContentType)
        listComplete = listComplete && headers.append("Content-Type:");
    return listComplete;
}

// Where the request goes, how it may be redirected, its limits and its proxy.
void setConnectionOptions(CURL* curl, const HttpRequest& request, bool isHead, std::chrono::milliseconds timeLeft,
                          char* errorBuffer, curl_slist* headers)
{
    const QByteArray url = request.url.toUtf8();
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, request.followRedirects ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaximumRedirections);
    curl_easy_setopt(curl, CURLOPT_POSTREDIR, request.keepPostOnRedirect ? long(CURL_REDIR_POST_ALL) : 0L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(boundDuration(request.connectTimeoutSeconds).count()));
    // No total time limit, on purpose, and not curl's low-speed limit either: it counts only the
    // bytes curl hands to the socket, averaged over several seconds, so it notices a stall seconds
    // late and cuts off an upload whose last megabyte is still draining from the kernel's buffer.
    // reportProgress() watches the bytes the peer acknowledges instead. A caller may still ask for
    // a total limit.
    if (request.totalTimeoutSeconds > 0)
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(timeLeft.count()));
    // A reply that announces more than the cap is refused before its body is read (writeBody()
    // stops one that does not announce its length). A HEAD answer announces a body it never sends.
    if (request.maximumBodyBytes > 0 && !isHead)
        curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(request.maximumBodyBytes));
    const QByteArray proxy = request.proxy.toUtf8();
    const QByteArray proxyUserName = request.proxyUserName.toUtf8();
    const QByteArray proxyPassword = request.proxyPassword.toUtf8();
    if (!proxy.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_PROXY, proxy.constData());
        if (!proxyUserName.isEmpty()) {
            curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, proxyUserName.constData());
            curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, proxyPassword.constData());
        }
    }
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
}

// The method, and the body sent straight from the caller's buffer.
void setMethodAndBody(CURL* curl, const HttpRequest& request, bool isHead)
{
    if (isHead) {
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    } else if (!request.body.isEmpty() || request.method == "POST" || request.method == "PUT" ||
               request.method == "PATCH") {
        // The body is sent straight from the caller's buffer, which outlives the transfer.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.constData());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
        if (request.method != "POST")
            curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.constData());
    } else if (request.method == "GET") {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    } else {
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.constData());
    }
}

// The transfer's callbacks: the body and header lines read, the sockets watched, the progress.
void setCallbacks(CURL* curl, Transfer& transfer, OpenSockets& sockets)
{
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, writeHeaderLine);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_SOCKOPTFUNCTION, socketOpened);
    curl_easy_setopt(curl, CURLOPT_SOCKOPTDATA, &sockets);
    curl_easy_setopt(curl, CURLOPT_CLOSESOCKETFUNCTION, socketClosing);
    curl_easy_setopt(curl, CURLOPT_CLOSESOCKETDATA, &sockets);
    curl_easy_setopt(curl, CURLOPT_PREREQFUNCTION, connectionReady);
    curl_easy_setopt(curl, CURLOPT_PREREQDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, reportProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
}

// The response to a transfer that did not end well: the cause the transfer noted first, else
// curl's own, with whether the request may have gone out.
HttpResponse failedTransfer(CURL* curl, const HttpRequest& request, const Transfer& transfer, CURLcode result,
                            std::chrono::milliseconds timeLeft, bool requestSent, const char* errorBuffer)
{
    using Failure = HttpResponse::Failure;
    const StopTexts texts(request);
    // curl's own time-outs are the total limit and, before a connection stands, the connect
    // limit: whichever is shorter ends a connection that does not come.
    const bool totalBeforeConnect =
        request.totalTimeoutSeconds > 0 && timeLeft < boundDuration(request.connectTimeoutSeconds);
    const bool pastDeadline =
        transfer.pastDeadline || (result == CURLE_OPERATION_TIMEDOUT && (transfer.connected || totalBeforeConnect));
    const bool tooLarge = transfer.tooLarge || result == CURLE_FILESIZE_EXCEEDED;
    std::optional<HttpResponse> stopped;
    if (transfer.cancelled)
        stopped = failed(Failure::Cancelled, QStringLiteral("Cancelled."));
    else if (tooLarge)
        stopped = failed(Failure::TooLarge, texts.tooLarge(request.maximumBodyBytes));
    else if (transfer.receiverRefused)
        stopped = failed(Failure::Transport, QStringLiteral("The receiver of the body stopped the transfer."));
    else if (pastDeadline)
        stopped = failed(Failure::TimedOut, texts.pastDeadline(request.totalTimeoutSeconds));
    else if (transfer.tooSlow)
        stopped = failed(Failure::TooSlow, texts.tooSlow(request.minimumBytesPerWindow, request.rateWindowSeconds));
    else if (transfer.stalled)
        stopped = failed(Failure::TimedOut, texts.silent(request.inactivityTimeoutSeconds));
    else if (result == CURLE_OPERATION_TIMEDOUT && !transfer.connected)
        stopped = failed(Failure::TimedOut, texts.notConnected(request.connectTimeoutSeconds));
    else if (result == CURLE_TOO_MANY_REDIRECTS)
        stopped = failed(Failure::Transport, texts.redirectLoop(kMaximumRedirections));
    if (stopped) {
        stopped->requestSent = requestSent;
        return *stopped;
    }
    const QString text =
        errorBuffer[0] ? QString::fromUtf8(errorBuffer) : QString::fromUtf8(curl_easy_strerror(result));
    long osError = 0;
    curl_easy_getinfo(curl, CURLINFO_OS_ERRNO, &osError);
    HttpResponse failedResponse =
        failed(result == CURLE_OPERATION_TIMEDOUT ? Failure::TimedOut : Failure::Transport,
               transportFailureText(texts, request, result, osError, transfer.answerBegun, text));
    failedResponse.requestSent = requestSent;
    failedResponse.certificateRefused = result == CURLE_PEER_FAILED_VERIFICATION || result == CURLE_SSL_ISSUER_ERROR ||
                                        result == CURLE_SSL_INVALIDCERTSTATUS ||
                                        result == CURLE_SSL_PINNEDPUBKEYNOTMATCH;
    failedResponse.secureConnectionFailed = failedResponse.certificateRefused || result == CURLE_SSL_CONNECT_ERROR ||
                                            result == CURLE_SSL_CERTPROBLEM || result == CURLE_SSL_CACERT_BADFILE;
    if (failedResponse.certificateRefused)
        failedResponse.errorText = texts.certificateRefused(text);
    return failedResponse;
}

} // namespace

HttpClient::HttpClient() : d(std::make_unique<Private>())
{
    if (!initialiseCurl())
        return;
    d->handle = curl_easy_init();
    d->multi = curl_multi_init();
    if (!d->multi && d->handle) {
        curl_easy_cleanup(d->handle);
        d->handle = nullptr;
    }
}

HttpClient::~HttpClient() = default;

HttpClient& HttpClient::forCurrentThread()
{
    thread_local HttpClient client;
    return client;
}
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;

HttpResponse HttpClient::send(const HttpRequest& request)
{
    DW_PARAMETER_ASSERT(request.connectTimeoutSeconds > 0);
    DW_PARAMETER_ASSERT(request.inactivityTimeoutSeconds > 0);
    DW_PARAMETER_ASSERT(request.totalTimeoutSeconds >= 0 && request.rateWindowSeconds >= 0);
    DW_PARAMETER_ASSERT(request.maximumBodyBytes >= 0 && request.minimumBytesPerWindow >= 0);

    using Failure = HttpResponse::Failure;
    if (!d || !d->handle)
        return failed(Failure::Transport, QStringLiteral("The HTTP library could not be started."));
    if (std::optional<HttpResponse> refused = refusedRequest(request))
        return *refused;
    const bool isHead = request.method == "HEAD";

    CurlHeaderList headers;
    if (!appendHeaderFields(request, headers))
        return failed(Failure::Transport, QStringLiteral("Out of memory."));

    const StopTexts texts(request);
    HttpResponse response;
    Transfer transfer;
    transfer.started = request.totalLimitStart.value_or(Transfer::Clock::now());
    // What is left of the total limit, which may have begun before this send.
    const auto timeLeft = std::chrono::duration_cast<std::chrono::milliseconds>(
        boundDuration(request.totalTimeoutSeconds) - (Transfer::Clock::now() - transfer.started));
    if (request.totalTimeoutSeconds > 0 && timeLeft.count() <= 0)
        return failed(Failure::TimedOut, texts.pastDeadline(request.totalTimeoutSeconds));
    transfer.sockets = &d->sockets;
    transfer.request = &request;
    transfer.response = &response;

    CURL* curl = d->handle;
    // A reset keeps nothing the next request needs: the connections and the DNS cache are the multi
    // handle's.
    curl_easy_reset(curl);
    d->errorBuffer[0] = '\0';
    setConnectionOptions(curl, request, isHead, timeLeft, d->errorBuffer, headers.list);
    setMethodAndBody(curl, request, isHead);
    setCallbacks(curl, transfer, d->sockets);

    const CURLcode result = perform(d->multi, curl, transfer);
    // The header list and the body buffer die with this call: leave no pointer to them behind.
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, nullptr);

    long requestSize = 0;
    curl_easy_getinfo(curl, CURLINFO_REQUEST_SIZE, &requestSize);
    // Once a connection stood and the request was handed to it, the server may have it, even when
    // a stop came before the library counted the bytes: a caller that must not repeat the request
    // blindly (a listing) hears that it may have gone out.
    const bool requestSent = requestSize > 0 || transfer.connected;

    if (transfer.exception)
        std::rethrow_exception(transfer.exception);
    if (result == CURLE_OK) {
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        response.failure = Failure::None;
        response.status = int(status);
        response.requestSent = true;
        return response;
    }
    return failedTransfer(curl, request, transfer, result, timeLeft, requestSent, d->errorBuffer);
}

ScopedHttpTimeScale::ScopedHttpTimeScale(int milliseconds)
{
    DW_PARAMETER_ASSERT(milliseconds > 0);
    s_millisecondsPerSecond = milliseconds;
}

ScopedHttpTimeScale::~ScopedHttpTimeScale()
{
    s_millisecondsPerSecond = 1000;
}

} // namespace dw
