/*
 * A loopback HTTP/1.1 server for tests. One thread accepts connections and starts a thread for
 * each; that thread reads requests through a buffered reader, records each one and answers from
 * the first matching route. Routes, recorded requests, counters and settings sit in Private behind
 * one mutex, and `changed` wakes waiters when a request is recorded, a held request is given up or
 * the server stops. A reply can be delayed, stalled, reset, cut short, trickled or followed by
 * filler. stop() wakes and joins every thread before it closes any descriptor.
 */
#include "tests/support/FakeHttpServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QList>
#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <list>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

namespace dw::test {

namespace {

using Clock = std::chrono::steady_clock;

// Bounds against a runaway client, so a broken test fails instead of eating the machine.
constexpr qsizetype kMaxHeadBytes = qsizetype(256) * 1024;
// One gibibyte: this caps a Content-Length and the running total of a chunked body.
constexpr qsizetype kMaxBodyBytes = qsizetype(1) << 30;

// Gives the phrase for the status line when a reply sets no reason. A code that is not in the
// table gets the generic word "Status".
QByteArray reasonPhrase(int status)
{
    static const std::pair<int, const char*> phrases[] = {
        {200, "OK"},
        {201, "Created"},
        {204, "No Content"},
        {207, "Multi-Status"},
        {301, "Moved Permanently"},
        {302, "Found"},
        {304, "Not Modified"},
        {400, "Bad Request"},
        {401, "Unauthorized"},
        {403, "Forbidden"},
        {404, "Not Found"},
        {405, "Method Not Allowed"},
        {409, "Conflict"},
        {500, "Internal Server Error"},
        {502, "Bad Gateway"},
        {503, "Service Unavailable"},
    };
    for (const auto& [code, phrase] : phrases) {
        if (code == status)
            return phrase;
    }
    return "Status";
}

// An empty field in a route matches anything. With pathIsPrefix, "/ws" matches "/ws/api.dll";
// without it, the paths must be equal. The call name is compared with the request's call-name
// header.
bool routeMatches(const FakeHttpRoute& route, const FakeHttpRequest& request)
{
    if (!route.method.isEmpty() && route.method != request.method)
        return false;
    if (!route.path.isEmpty() &&
        (route.pathIsPrefix ? !request.path.startsWith(route.path) : route.path != request.path))
        return false;
    if (!route.callName.isEmpty() && request.headerValue("X-EBAY-API-CALL-NAME") != route.callName)
        return false;
    return true;
}

// Loops because send may take only part of the bytes. MSG_NOSIGNAL makes a write to a peer that
// hung up return an error instead of raising SIGPIPE, which would end the test process. A send
// that takes zero bytes counts as a failure, so the loop cannot spin.
bool sendAll(int fd, QByteArrayView bytes)
{
    while (!bytes.isEmpty()) {
        const ssize_t sent = ::send(fd, bytes.data(), size_t(bytes.size()), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        bytes = bytes.sliced(sent);
    }
    return true;
}

class RequestReader;

} // namespace

struct FakeHttpServer::Private
{
    // Replies are given in order: `next` advances with each request and the last reply repeats. A
    // responder, when set, answers instead and replies stays empty.
    struct Route
    {
        FakeHttpRoute match;
        std::vector<FakeHttpReply> replies;
        std::size_t next = 0;
        Responder responder;
    };

    // Kept in a std::list, so the pointer handed to the connection's thread stays valid while
    // other entries are added or erased. done is set under the mutex by that thread as its last
    // step.
    struct Connection
    {
        int fd = -1;
        std::thread thread;
        bool done = false;
    };

    int listenFd = -1;
    // stop() writes a byte to wakeWrite, and acceptLoop's poll then returns even though no client
    // connects.
    int wakeRead = -1;
    int wakeWrite = -1;
    quint16 port = 0;
    std::thread acceptThread;

    mutable std::mutex mutex;
    mutable std::condition_variable changed; // a request was recorded, or the server is stopping
    // stopped makes stop() run its work once. stopping is the flag that waiting threads watch.
    bool stopping = false;
    bool stopped = false;
    std::vector<Route> routes;
    std::vector<FakeHttpRequest> requests;
    // inFlight counts requests whose head has been read and whose serveOne has not returned; peak
    // is the largest value it has reached.
    int inFlight = 0;
    int peak = 0;
    // The number of connections accepted since start; it never goes down.
    int accepted = 0;
    std::size_t heldGivenUp = 0;
    qint64 readRate = 0;
    bool closesEveryConnection = false;
    std::list<Connection> connections;

    void acceptLoop();
    void serve(Connection* connection);
    bool serveOne(int fd, RequestReader& reader, int requestOnConnection, bool* keepOpen);
    FakeHttpReply replyFor(const FakeHttpRequest& request);
    // Waits until the deadline; false when the server began stopping first.
    bool waitUntil(Clock::time_point deadline)
    {
        std::unique_lock lock(mutex);
        // With a predicate, wait_until returns the predicate's value. Negating it gives true only
        // when the deadline passed while the server was not stopping.
        return !changed.wait_until(lock, deadline, [this] { return stopping; });
    }
    bool isStopping() const
    {
        std::lock_guard lock(mutex);
        return stopping;
    }
    void waitForStop()
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return stopping; });
    }
    // Holds a request nobody answers until the server stops or the client closes its end; the
    // latter is counted, so that a test sees a request given up rather than guessing it from time.
    void holdUntilStopOrGivenUp(int fd)
    {
        for (;;) {
            // Has no time-out: only the client's bytes or hang-up, or stop()'s shutdown of the
            // socket, wakes it. Stopping is checked before recv, so the shutdown that stop()
            // causes is never counted as a client giving up.
            pollfd poller{.fd = fd, .events = POLLIN, .revents = 0};
            const int ready = ::poll(&poller, 1, -1);
            if (isStopping())
                return;
            if (ready < 0) {
                if (errno == EINTR)
                    continue;
                // On a poll error the request stays held until the server stops, and it is not
                // counted as given up.
                waitForStop();
                return;
            }
            char byte = 0;
            const ssize_t got = ::recv(fd, &byte, 1, 0);
            // Any other result ends the hold: a zero read, which means the client closed its end,
            // or a failing read.
            if (got > 0 || (got < 0 && (errno == EINTR || errno == EAGAIN)))
                continue; // more bytes from the client, which nobody answers either
            {
                std::lock_guard lock(mutex);
                ++heldGivenUp;
            }
            changed.notify_all();
            return;
        }
    }
    // The caller must hold the mutex.
    void reapFinishedLocked();
};

namespace {

// Buffered reading from one connection, paced when the server reads bodies slowly. waitUntil
// answers false when the server is stopping.
class RequestReader
{
public:
    RequestReader(int fd, std::function<bool(Clock::time_point)> waitUntil)
        : m_fd(fd), m_waitUntil(std::move(waitUntil))
    {}

    // Restarts the clock and the byte count, so the pacing applies from this request's body on.
    void startPacing(qint64 bytesPerSecond)
    {
        m_rate = bytesPerSecond;
        m_paceStart = Clock::now();
        m_paced = 0;
    }
    void stopPacing() { m_rate = 0; }

    // Returns the line without its CRLF and keeps any bytes after it buffered. It fails when more
    // than `limit` bytes arrive without a CRLF, or when the connection ends.
    bool readLine(QByteArray* line, qsizetype limit)
    {
        for (;;) {
            const qsizetype end = m_buffer.indexOf("\r\n");
            if (end >= 0) {
                *line = m_buffer.first(end);
                m_buffer.remove(0, end + 2);
                return true;
            }
            if (m_buffer.size() > limit || !fill())
                return false;
        }
    }

    // Appends to out, so several chunks can be gathered into one body.
    bool readExact(qsizetype length, QByteArray* out)
    {
        while (m_buffer.size() < length) {
            if (!fill())
                return false;
        }
        out->append(m_buffer.first(length));
        m_buffer.remove(0, length);
        return true;
    }

private:
    // Reads at most one slice of bytes per call. With pacing at 1000 bytes per second, a slice is
    // 50 bytes. After 150 bytes, the next recv waits until 150 ms after startPacing (150 * 1000000
    // / 1000 microseconds). A stop during that wait makes the read fail.
    bool fill()
    {
        qsizetype want = qsizetype(64) * 1024;
        if (m_rate > 0) {
            // A twentieth of a second's worth at a time, each slice only once its time has come.
            want = std::max<qsizetype>(1, qsizetype(m_rate / 20));
            const auto due = m_paceStart + std::chrono::microseconds(m_paced * 1000000 / m_rate);
            if (!m_waitUntil(due))
                return false;
        }
        char chunk[64 * 1024];
        for (;;) {
            // One successful recv ends the fill, even if it brings fewer bytes than wanted.
            const ssize_t received = ::recv(m_fd, chunk, size_t(std::min<qsizetype>(want, sizeof chunk)), 0);
            if (received < 0 && errno == EINTR)
                continue;
            if (received <= 0)
                return false;
            m_buffer.append(chunk, received);
            m_paced += received;
            return true;
        }
    }

    int m_fd;
    std::function<bool(Clock::time_point)> m_waitUntil;
    QByteArray m_buffer;
    qint64 m_rate = 0;
    Clock::time_point m_paceStart;
    qint64 m_paced = 0;
};

// Each chunk starts with a hex size line, and anything after a ';' is ignored: "1a;x=y" gives 26
// bytes. Every chunk's data must end with CRLF. A size of zero ends the chunks, and the trailer
// follows.
bool readChunkedBody(RequestReader& reader, QByteArray* body)
{
    for (;;) {
        QByteArray sizeLine;
        if (!reader.readLine(&sizeLine, 1024))
            return false;
        const qsizetype extension = sizeLine.indexOf(';');
        bool ok = false;
        const qint64 size = (extension >= 0 ? sizeLine.first(extension) : sizeLine).trimmed().toLongLong(&ok, 16);
        // Checks the running total, so many small chunks cannot add up past the cap.
        if (!ok || size < 0 || body->size() + size > kMaxBodyBytes)
            return false;
        if (size == 0)
            break;
        QByteArray crlf;
        if (!reader.readExact(qsizetype(size), body) || !reader.readExact(2, &crlf) || crlf != "\r\n")
            return false;
    }
    // Trailer fields up to the empty line; kept out of the record.
    QByteArray line;
    do {
        if (!reader.readLine(&line, kMaxHeadBytes))
            return false;
    } while (!line.isEmpty());
    return true;
}

} // namespace

// Joining while the mutex is held does not block for long: a thread marks itself done as its last
// step, and after that it only releases the lock and returns. Each descriptor is closed after its
// thread is joined, so its number cannot be reused while that thread still uses it.
void FakeHttpServer::Private::reapFinishedLocked()
{
    for (auto it = connections.begin(); it != connections.end();) {
        if (it->done) {
            it->thread.join();
            ::close(it->fd);
            it = connections.erase(it);
        } else {
            ++it;
        }
    }
}

// Waits on the listening socket and the wake pipe together; any event on the pipe ends the loop. A
// failed accept is retried. Finished connections are reaped at each accept, so the list does not
// keep growing over a long test.
void FakeHttpServer::Private::acceptLoop()
{
    for (;;) {
        pollfd fds[2] = {{listenFd, POLLIN, 0}, {wakeRead, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents)
            return;
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        // stop() sets stopping under this lock before it takes the connection list, so it cannot
        // miss a connection added here.
        std::lock_guard lock(mutex);
        if (stopping) {
            ::close(fd);
            return;
        }
        reapFinishedLocked();
        ++accepted;
        Connection& connection = connections.emplace_back();
        connection.fd = fd;
        connection.thread = std::thread([this, c = &connection] { serve(c); });
    }
}

void FakeHttpServer::Private::serve(Connection* connection)
{
    // One reader for the connection's life: bytes of a following request may already be buffered.
    RequestReader reader(connection->fd, [this](Clock::time_point deadline) { return waitUntil(deadline); });
    bool keepOpen = true;
    int served = 0;
    // ++served numbers the requests on a connection from 1. The loop ends when a request fails or
    // when the answer leaves the connection closing.
    while (keepOpen && serveOne(connection->fd, reader, ++served, &keepOpen)) {
    }
    // The descriptor is closed by whoever joins this thread, so stop() never shuts down a reused number.
    ::shutdown(connection->fd, SHUT_RDWR);
    std::lock_guard lock(mutex);
    connection->done = true;
}

// Returns false when the connection must end without anything more being sent. It sets keepOpen to
// false when a complete answer is followed by a close.
bool FakeHttpServer::Private::serveOne(int fd, RequestReader& reader, int requestOnConnection, bool* keepOpen)
{
    FakeHttpRequest request;
    request.requestOnConnection = requestOnConnection;

    QByteArray requestLine;
    if (!reader.readLine(&requestLine, kMaxHeadBytes))
        return false;
    const QList<QByteArray> parts = requestLine.split(' ');
    // A request line must have exactly three space-separated parts. "GET /a?b=1 HTTP/1.1" gives
    // path "/a" and query "b=1".
    if (parts.size() != 3 || parts[0].isEmpty() || !parts[2].startsWith("HTTP/1.")) {
        sendAll(fd, "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        return false;
    }
    request.method = parts[0];
    const qsizetype question = parts[1].indexOf('?');
    request.path = question >= 0 ? parts[1].first(question) : parts[1];
    request.query = question >= 0 ? parts[1].sliced(question + 1) : QByteArray();

    // Counts every head line plus its CRLF against one limit, on top of the per-line limit in
    // readLine.
    qsizetype headBytes = requestLine.size();
    for (;;) {
        QByteArray line;
        if (!reader.readLine(&line, kMaxHeadBytes))
            return false;
        headBytes += line.size() + 2;
        if (headBytes > kMaxHeadBytes)
            return false;
        if (line.isEmpty())
            break;
        // A line that starts with a space or a tab continues the previous field, and is joined to
        // it with a space.
        if ((line.startsWith(' ') || line.startsWith('\t')) && !request.headerFields.empty()) {
            request.headerFields.back().value += ' ' + line.trimmed();
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        // A line with no colon, or with an empty name, ends the connection with no answer at all.
        if (colon <= 0)
            return false;
        request.headerFields.push_back({line.first(colon), line.sliced(colon + 1).trimmed()});
    }

    {
        std::lock_guard lock(mutex);
        // A request counts as in flight only once its whole head has arrived, so an idle open
        // connection does not raise the peak.
        peak = std::max(peak, ++inFlight);
    }
    // Decrements on every return path below, including the early ones.
    struct InFlightGuard
    {
        Private* server;
        ~InFlightGuard()
        {
            std::lock_guard lock(server->mutex);
            --server->inFlight;
        }
    } guard{this};

    // Read under the lock because setBodyReadRate may change it while connections are running.
    qint64 rate = 0;
    {
        std::lock_guard lock(mutex);
        rate = readRate;
    }
    if (rate > 0)
        reader.startPacing(rate);
    const Clock::time_point bodyBegins = Clock::now();
    // Chunked encoding takes precedence over Content-Length. When neither is present, the body is
    // empty.
    if (request.headerValue("Transfer-Encoding").toLower().contains("chunked")) {
        if (!readChunkedBody(reader, &request.body))
            return false;
    } else if (const QByteArray length = request.headerValue("Content-Length"); !length.isNull()) {
        bool ok = false;
        const qint64 size = length.trimmed().toLongLong(&ok);
        if (!ok || size < 0 || size > kMaxBodyBytes || !reader.readExact(qsizetype(size), &request.body))
            return false;
    }
    reader.stopPacing();
    request.receivedAt = Clock::now();
    request.bodyReadFor = std::chrono::duration_cast<std::chrono::milliseconds>(request.receivedAt - bodyBegins);

    const bool clientCloses = request.headerValue("Connection").toLower() == "close" || parts[2] == "HTTP/1.0";
    const bool isHead = request.method == "HEAD";
    {
        std::lock_guard lock(mutex);
        // The request is recorded before its reply is chosen or sent, so waitForRequests sees it
        // even when the reply stalls, resets or is cut short.
        requests.push_back(request);
    }
    changed.notify_all();

    const FakeHttpReply reply = replyFor(request);
    // The delay is counted from the request's receipt. A stop during the delay ends the connection
    // with no answer.
    if (reply.delay.count() > 0 && !waitUntil(request.receivedAt + reply.delay))
        return false;
    if (reply.stall) {
        holdUntilStopOrGivenUp(fd);
        return false;
    }
    if (reply.reset) {
        // Dissolving the association of a connected TCP socket sends a reset at once; the
        // descriptor stays open until the thread is joined, as every other one does.
        sockaddr unspecified{};
        unspecified.sa_family = AF_UNSPEC;
        (void)::connect(fd, &unspecified, sizeof unspecified);
        return false;
    }

    // With status 503 and no reason, this gives "HTTP/1.1 503 Service Unavailable".
    QByteArray bytes = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' +
                       (reply.reason.isEmpty() ? reasonPhrase(reply.status) : reply.reason) + "\r\n";
    for (const HttpHeaderField& field : reply.headerFields)
        bytes += field.name + ": " + field.value + "\r\n";
    // 1xx, 204 and 304 answers never carry a body. A HEAD request gets the head only, with the
    // Content-Length of the body it would have got.
    const bool bodyless = reply.status < 200 || reply.status == 204 || reply.status == 304;
    // Content-Length is added only when the reply sets neither a length nor a transfer encoding
    // and has no filler. A filler body ends when the server closes the connection.
    if (!bodyless && reply.fillerBytes == 0 && headerValue(reply.headerFields, "Content-Length").isNull() &&
        headerValue(reply.headerFields, "Transfer-Encoding").isNull())
        bytes += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    bool closesEvery = false;
    {
        std::lock_guard lock(mutex);
        closesEvery = closesEveryConnection;
    }
    const bool saysClose = headerValue(reply.headerFields, "Connection").toLower() == "close";
    const bool serverCloses = reply.fillerBytes > 0 || saysClose || closesEvery;
    // Passes on a close that the client asked for or that the server is set to make, unless the
    // reply's own fields already say close.
    if ((clientCloses || closesEvery) && !saysClose)
        bytes += "Connection: close\r\n";
    bytes += "\r\n";
    if (!isHead && !bodyless)
        bytes += reply.body;

    // The clamp means 0 sends nothing and a value past the end sends the whole answer. The
    // connection ends in both cases.
    if (reply.cutAfterBytes) {
        sendAll(fd, QByteArrayView(bytes).first(std::clamp<qsizetype>(*reply.cutAfterBytes, 0, bytes.size())));
        return false;
    }
    // A trickled answer always ends its connection once the last byte is sent.
    if (reply.trickle.count() > 0) {
        // The header at once, then the body byte by byte.
        const qsizetype body = bytes.indexOf("\r\n\r\n") + 4;
        if (!sendAll(fd, QByteArrayView(bytes).first(body)))
            return false;
        for (qsizetype index = body; index < bytes.size(); ++index) {
            if (!waitUntil(Clock::now() + reply.trickle) || !sendAll(fd, QByteArrayView(bytes).sliced(index, 1)))
                return false;
        }
        // Filler also goes byte by byte, each byte after the same pause.
        for (qint64 sent = 0; sent < reply.fillerBytes && !isHead && !bodyless; ++sent) {
            if (!waitUntil(Clock::now() + reply.trickle) || !sendAll(fd, "x"))
                return false;
        }
        *keepOpen = false;
        return true;
    }
    if (!sendAll(fd, bytes))
        return false;
    // Sent in 64 KiB pieces: 100000 filler bytes go out as 65536 bytes, then 34464. The stopping
    // flag is checked before each piece.
    if (reply.fillerBytes > 0 && !isHead && !bodyless) {
        const QByteArray filler(qsizetype(1) << 16, 'x');
        for (qint64 sent = 0; sent < reply.fillerBytes; sent += filler.size()) {
            const qint64 piece = std::min<qint64>(filler.size(), reply.fillerBytes - sent);
            if (isStopping() || !sendAll(fd, QByteArrayView(filler).first(qsizetype(piece))))
                return false;
        }
    }
    *keepOpen = !clientCloses && !serverCloses;
    return true;
}

// The first matching route, in the order routes were added, wins. With replies A and B, requests
// get A, B, B, and so on. A responder is copied and called outside the lock, so it may call back
// into the server, for example requests(), without deadlock.
FakeHttpReply FakeHttpServer::Private::replyFor(const FakeHttpRequest& request)
{
    Responder responder;
    {
        std::lock_guard lock(mutex);
        const auto route = std::find_if(routes.begin(), routes.end(),
                                        [&](const Route& candidate) { return routeMatches(candidate.match, request); });
        if (route == routes.end())
            return FakeHttpReply{.status = 404};
        if (!route->responder) {
            const std::size_t index = std::min(route->next++, route->replies.size() - 1);
            return route->replies[index];
        }
        responder = route->responder;
    }
    try {
        return responder(request);
    } catch (const std::exception& error) {
        // A throwing responder is a broken test: say so in the reply instead of ending the process.
        return FakeHttpReply{.status = 500, .body = QByteArray("FakeHttpServer responder threw: ") + error.what()};
    }
}

// The wake pipe is made first so that stop() on the error path has every descriptor set. Port 0
// lets the kernel choose a free port, and getsockname reads it back.
FakeHttpServer::FakeHttpServer() : d(std::make_unique<Private>())
{
    int wake[2];
    if (::pipe2(wake, O_CLOEXEC) != 0)
        throw std::runtime_error("FakeHttpServer: no pipe");
    d->wakeRead = wake[0];
    d->wakeWrite = wake[1];

    d->listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    // On failure, stop() closes whatever was opened; the accept thread has not started yet, so
    // there is nothing to join.
    if (d->listenFd < 0 || ::bind(d->listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(d->listenFd, 64) != 0 ||
        ::getsockname(d->listenFd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        const int error = errno;
        stop();
        throw std::runtime_error(std::string("FakeHttpServer: cannot listen: ") + strerror(error));
    }
    d->port = ntohs(address.sin_port);
    // Started last, once the port is known and every descriptor is open.
    d->acceptThread = std::thread([this] { d->acceptLoop(); });
}

FakeHttpServer::~FakeHttpServer()
{
    stop();
}

quint16 FakeHttpServer::port() const
{
    return d->port;
}

QString FakeHttpServer::url(const QString& path) const
{
    return QStringLiteral("http://127.0.0.1:") + QString::number(d->port) + path;
}

void FakeHttpServer::addRoute(const FakeHttpRoute& route, const FakeHttpReply& reply)
{
    // A single reply repeats for every request that the route matches.
    addRoute(route, std::vector<FakeHttpReply>{reply});
}

void FakeHttpServer::addRoute(const FakeHttpRoute& route, std::vector<FakeHttpReply> replies)
{
    // Refused because replyFor indexes the last reply.
    if (replies.empty())
        throw std::invalid_argument("FakeHttpServer: a route needs at least one reply");
    std::lock_guard lock(d->mutex);
    d->routes.push_back({route, std::move(replies), 0, {}});
}

void FakeHttpServer::addRoute(const FakeHttpRoute& route, Responder responder)
{
    if (!responder)
        throw std::invalid_argument("FakeHttpServer: a route needs a responder");
    std::lock_guard lock(d->mutex);
    d->routes.push_back({route, {}, 0, std::move(responder)});
}

void FakeHttpServer::setClosesEveryConnection(bool closes)
{
    std::lock_guard lock(d->mutex);
    d->closesEveryConnection = closes;
}

// A negative rate becomes 0, which turns pacing off. The smaller receive buffer affects only
// connections accepted after this call.
void FakeHttpServer::setBodyReadRate(qint64 bytesPerSecond)
{
    std::lock_guard lock(d->mutex);
    d->readRate = std::max<qint64>(0, bytesPerSecond);
    if (d->readRate > 0 && d->listenFd >= 0) {
        // A small receive window, inherited by connections accepted from now on, so that the kernel
        // cannot take in the whole body at once behind the paced reader's back.
        const int size = 16 * 1024;
        ::setsockopt(d->listenFd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    }
}

std::vector<FakeHttpRequest> FakeHttpServer::requests() const
{
    std::lock_guard lock(d->mutex);
    return d->requests;
}

std::size_t FakeHttpServer::requestCount() const
{
    std::lock_guard lock(d->mutex);
    return d->requests.size();
}

// Counts every request recorded since start, not only those since the call. Returns false on
// time-out.
bool FakeHttpServer::waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(d->mutex);
    return d->changed.wait_for(lock, timeout, [&] { return d->requests.size() >= count; });
}

// Counts held requests whose client closed its end. Requests still held when the server stops are
// not counted.
bool FakeHttpServer::waitForHeldRequestsGivenUp(std::size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(d->mutex);
    return d->changed.wait_for(lock, timeout, [&] { return d->heldGivenUp >= count; });
}

int FakeHttpServer::peakConcurrentRequests() const
{
    std::lock_guard lock(d->mutex);
    return d->peak;
}

int FakeHttpServer::connectionCount() const
{
    std::lock_guard lock(d->mutex);
    return d->accepted;
}

// Wakes waiters such as delays and held requests first. Then it wakes and joins the accept thread,
// so no connection can be added. It shuts every socket down, and it joins the connection threads
// outside the lock, because each of them takes the mutex to mark itself done.
void FakeHttpServer::stop()
{
    {
        std::lock_guard lock(d->mutex);
        if (d->stopped)
            return;
        d->stopped = true;
        d->stopping = true;
    }
    d->changed.notify_all();
    if (d->acceptThread.joinable()) {
        const char wake = 1;
        [[maybe_unused]] const ssize_t written = ::write(d->wakeWrite, &wake, 1);
        d->acceptThread.join();
    }
    std::list<Private::Connection> connections;
    {
        std::lock_guard lock(d->mutex);
        // Wakes every connection thread blocked in a read or a write.
        for (Private::Connection& connection : d->connections)
            ::shutdown(connection.fd, SHUT_RDWR);
        connections.splice(connections.end(), d->connections);
    }
    for (Private::Connection& connection : connections) {
        connection.thread.join();
        ::close(connection.fd);
    }
    // Sets the descriptors to -1, so setBodyReadRate never touches a closed listening socket.
    for (int* fd : {&d->listenFd, &d->wakeRead, &d->wakeWrite}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

} // namespace dw::test
