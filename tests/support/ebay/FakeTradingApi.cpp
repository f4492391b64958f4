/*
 * Stands in for the eBay Trading API behind a fake HTTP server. Each request reaching answer() is
 * parsed into a TradingApiRequest and recorded, then answered from a script chosen by its
 * X-EBAY-API-CALL-NAME header. A script is either a list of canned replies, handed out in order
 * with the last one repeating, or a responder function that runs outside the lock. Private's mutex
 * guards the scripts and the recorded requests, which answer() and the test's own calls share. Its
 * condition variable wakes waitForRequests each time a request is recorded.
 */
#include "tests/support/ebay/FakeTradingApi.h"

#include "DWEBay2/types/EBayTypes.h"
#include "tests/support/TemporaryXdg.h"

#include <QHash>
#include <QXmlStreamReader>

#include <condition_variable>
#include <mutex>
#include <stdexcept>

namespace dw::test {

namespace {

// One call's script: replies and next are used only when responder is empty, and setResponder
// stores an empty reply list.
struct Script
{
    std::vector<FakeHttpReply> replies;
    std::size_t next = 0;
    FakeTradingApi::Responder responder;
};

FakeHttpReply textReply(int status, const QByteArray& text)
{
    return FakeHttpReply{.status = status, .headerFields = {{"Content-Type", "text/plain"}}, .body = text};
}

// A parameter of a header value such as `multipart/form-data; boundary="x"`; empty when absent.
QByteArray headerParameter(const QByteArray& value, const QByteArray& name)
{
    // Piece 0 is the media type itself and is skipped. For `multipart/form-data; boundary="x"`,
    // piece 1 trims to boundary="x", the name matches case-insensitively, and the surrounding
    // quotes are stripped to give x.
    const QList<QByteArray> pieces = value.split(';');
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        const QByteArray piece = pieces[i].trimmed();
        const qsizetype equals = piece.indexOf('=');
        if (equals < 0 || piece.first(equals).trimmed().compare(name, Qt::CaseInsensitive) != 0)
            continue;
        QByteArray parameter = piece.sliced(equals + 1).trimmed();
        if (parameter.size() >= 2 && parameter.startsWith('"') && parameter.endsWith('"'))
            parameter = parameter.sliced(1, parameter.size() - 2);
        return parameter;
    }
    return {};
}

// Splits a multipart body on its boundary. With boundary b and the body "--b", CRLF, "H: v", CRLF,
// CRLF, "B", CRLF, "--b--", the first delimiter and its CRLF are skipped and the part runs up to
// the next CRLF plus "--b". Its headers are the text before the blank line, and its body is "B".
// The position then lands on "--b", and the following "--" ends the loop.
std::vector<FakeFormPart> formParts(const QByteArray& body, const QByteArray& boundary)
{
    std::vector<FakeFormPart> parts;
    const QByteArray delimiter = QByteArray("--" + boundary);
    const QByteArray separator = QByteArray("\r\n" + delimiter);
    qsizetype position = body.indexOf(delimiter);
    while (position >= 0) {
        position += delimiter.size();
        if (body.mid(position, 2) == "--")
            break; // the closing delimiter
        if (body.mid(position, 2) == "\r\n")
            position += 2;
        const qsizetype next = body.indexOf(separator, position);
        if (next < 0)
            break; // an unterminated part is no part
        const QByteArray part = body.mid(position, next - position);
        const qsizetype headerEnd = part.indexOf("\r\n\r\n");
        FakeFormPart formPart;
        // A part without a blank line is taken as headers only, with an empty body.
        const QByteArray headers = headerEnd < 0 ? part : part.first(headerEnd);
        formPart.body = headerEnd < 0 ? QByteArray() : part.sliced(headerEnd + 4);
        // Lines are split on LF and trimmed, which drops the CR of each CRLF.
        for (const QByteArray& line : headers.split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon < 0)
                continue;
            const QByteArray name = line.first(colon).trimmed();
            const QByteArray value = line.sliced(colon + 1).trimmed();
            if (name.compare("Content-Disposition", Qt::CaseInsensitive) == 0) {
                formPart.name = headerParameter(value, "name");
                formPart.fileName = headerParameter(value, "filename");
            } else if (name.compare("Content-Type", Qt::CaseInsensitive) == 0) {
                formPart.contentType = value;
            }
        }
        parts.push_back(std::move(formPart));
        // Steps over the separator's CRLF, so the next pass finds the delimiter at position.
        position = next + 2;
    }
    return parts;
}

bool isXml(const FakeFormPart& part)
{
    // Either an XML content type or a body opening with an XML declaration marks the part as the
    // document.
    return part.contentType.contains("xml") || part.body.trimmed().startsWith("<?xml");
}

QString rootElementName(const QByteArray& xml)
{
    // Gives the first start element's name, or empty when there is none, including when reading
    // stops on malformed input.
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement)
            return reader.name().toString();
    }
    return {};
}

TradingApiRequest readRequest(const FakeHttpRequest& http)
{
    TradingApiRequest request;
    request.http = http;
    request.callName = QString::fromUtf8(http.headerValue("X-EBAY-API-CALL-NAME"));
    const QByteArray contentType = http.headerValue("Content-Type");
    // For a multipart request, the first XML part is the document and every part is kept in
    // formParts; any other body is the document itself.
    if (contentType.trimmed().startsWith("multipart/")) {
        request.formParts = formParts(http.body, headerParameter(contentType, "boundary"));
        for (const FakeFormPart& part : request.formParts) {
            if (isXml(part)) {
                request.xml = part.body;
                break;
            }
        }
    } else {
        request.xml = http.body;
    }

    // The checks run in order and stop at the first failure, leaving document unset and parseError
    // saying why: a known call, non-empty XML, a matching root element, then the generated class's
    // own parse, which may also fill parseError.
    const DWGeneratedClass* requestClass = EBayTypes::registry().requestClassForCall(request.callName);
    if (!requestClass) {
        request.parseError = QStringLiteral("no request class for the call \"%1\"").arg(request.callName);
        return request;
    }
    if (request.xml.isEmpty()) {
        request.parseError = QStringLiteral("the request carries no XML document");
        return request;
    }
    const QString root = rootElementName(request.xml);
    if (root != requestClass->elementName()) {
        request.parseError =
            QStringLiteral("the document's root is \"%1\", not \"%2\"").arg(root, requestClass->elementName());
        return request;
    }
    request.document = requestClass->requestWithXMLData(request.xml, &request.parseError);
    return request;
}

} // namespace

struct FakeTradingApi::Private
{
    mutable std::mutex mutex;
    mutable std::condition_variable recorded;
    QHash<QString, Script> scripts;
    std::vector<TradingApiRequest> requests;
};

FakeTradingApi::FakeTradingApi() : d(std::make_unique<Private>())
{
    // The route hands requests to answer(), which itself checks method and path and answers 404 to
    // the rest.
    m_server.addRoute(FakeHttpRoute{}, [this](const FakeHttpRequest& request) { return answer(request); });
}

FakeTradingApi::~FakeTradingApi()
{
    // Stopped in the body, while d and its scripts still exist.
    m_server.stop();
}

QString FakeTradingApi::url() const
{
    return m_server.url(QString::fromLatin1(kEndpointPath));
}

void FakeTradingApi::setReply(const QString& callName, const QByteArray& body, int status)
{
    setReplies(
        callName,
        {FakeHttpReply{.status = status, .headerFields = {{"Content-Type", "text/xml;charset=utf-8"}}, .body = body}});
}

void FakeTradingApi::setFixtureReply(const QString& callName, const QString& fixturePath)
{
    setReply(callName, fixture(fixturePath));
}

void FakeTradingApi::setReplies(const QString& callName, std::vector<FakeHttpReply> replies)
{
    // An empty list would leave answer() no reply to give. QHash::insert replaces any earlier
    // script for the call, and the new one starts over at its first reply.
    if (replies.empty())
        throw std::invalid_argument("FakeTradingApi: a call needs at least one reply");
    const std::lock_guard lock(d->mutex);
    d->scripts.insert(callName, Script{std::move(replies), 0, {}});
}

void FakeTradingApi::setResponder(const QString& callName, Responder responder)
{
    // A null responder could not be called; insert replaces any reply list scripted for the call.
    if (!responder)
        throw std::invalid_argument("FakeTradingApi: a call needs a responder");
    const std::lock_guard lock(d->mutex);
    d->scripts.insert(callName, Script{{}, 0, std::move(responder)});
}

void FakeTradingApi::useFixtureReplies()
{
    const std::pair<const char*, const char*> replies[] = {
        {"VerifyAddItem", "VerifyAddItemWithFeesAndWarning.xml"},
        {"AddItem", "AddItemWithFeesAndWarnings.xml"},
        {"UploadSiteHostedPictures", "UploadSiteHostedPictures.xml"},
        {"GetSessionID", "GetSessionID.xml"},
        {"FetchToken", "FetchToken.xml"},
        {"GetUser", "GetUser.xml"},
        {"GetItemRecommendations", "GetItemRecommendations.xml"},
        {"GetProductSearchResults", "GetProductSearchResults.xml"},
    };
    // Files are read from DWEBay2/ under the fixture folder; a missing one fails the test through
    // fixture() and scripts an empty body.
    for (const auto& [call, file] : replies)
        setFixtureReply(QString::fromLatin1(call), QStringLiteral("DWEBay2/") + QString::fromLatin1(file));
}

FakeHttpReply FakeTradingApi::answer(const FakeHttpRequest& http)
{
    // Parsed before the lock is taken; a failed parse is still recorded, with its reason in
    // parseError.
    TradingApiRequest request = readRequest(http);
    Script script;
    FakeHttpReply reply;
    {
        const std::lock_guard lock(d->mutex);
        // Recorded, and waiters woken, before any check, so requests that get a 404 also count
        // toward requests() and waitForRequests.
        d->requests.push_back(request);
        d->recorded.notify_all();
        if (http.method != "POST" || http.path != kEndpointPath)
            return textReply(404, "not the Trading API endpoint: " + http.method + ' ' + http.path);
        auto found = d->scripts.find(request.callName);
        if (found == d->scripts.end())
            return textReply(404, "no reply scripted for the call \"" + request.callName.toUtf8() + '"');
        if (found->responder) {
            // Copied, so the call keeps its own responder even if the script is replaced while it
            // runs.
            script.responder = found->responder;
        } else {
            // With two replies, the first call gets reply 0, the second gets reply 1, and every
            // later call gets reply 1 again: next keeps growing, but the index stops at the last
            // reply.
            reply = found->replies.at(std::min(found->next, found->replies.size() - 1));
            ++found->next;
            return reply;
        }
    }
    // Outside the lock, so that a responder may wait for other requests to arrive.
    return script.responder(request);
}

std::vector<TradingApiRequest> FakeTradingApi::requests() const
{
    const std::lock_guard lock(d->mutex);
    // Returns a copy taken under the lock, so the caller can read it while more requests arrive.
    return d->requests;
}

std::vector<TradingApiRequest> FakeTradingApi::requests(const QString& callName) const
{
    const std::lock_guard lock(d->mutex);
    std::vector<TradingApiRequest> matching;
    // Keeps the matching requests in arrival order.
    for (const TradingApiRequest& request : d->requests) {
        if (request.callName == callName)
            matching.push_back(request);
    }
    return matching;
}

std::size_t FakeTradingApi::requestCount() const
{
    const std::lock_guard lock(d->mutex);
    return d->requests.size();
}

bool FakeTradingApi::waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(d->mutex);
    // Counts every recorded request, whatever its call; returns false when fewer than count have
    // arrived by the timeout.
    return d->recorded.wait_for(lock, timeout, [&] { return d->requests.size() >= count; });
}

// Builds an Errors element for a duplicate-UUID failure, whose second ErrorParameters value is
// itemID inserted as given.
QByteArray duplicateUUIDErrors(QByteArrayView itemID)
{
    return "<Errors><ShortMessage>Duplicate UUID used.</ShortMessage><LongMessage>The specified UUID has already "
           "been used.</LongMessage><ErrorCode>488</ErrorCode><SeverityCode>Error</SeverityCode>"
           "<ErrorParameters ParamID=\"0\"><Value>1</Value></ErrorParameters><ErrorParameters ParamID=\"1\"><Value>" +
           itemID.toByteArray() + "</Value></ErrorParameters></Errors>";
}

} // namespace dw::test
