#pragma once
// The Trading API client: sends one request document to eBay and hands back the raw reply.
//
// One connector per operation, used from that operation's thread only (several operations send
// at once, each through its own connector). A send is one synchronous HTTP POST to APIURL() with
// eBay's header fields; it blocks the calling thread, so it never runs on the main thread. The
// reply's bytes come back whatever the HTTP status (a 500 with an error document is a reply);
// eBay's own errors are inside them, for the caller to read through the response class. When no
// reply arrives (refused, name not resolved, nothing moved for requestTimeOut() seconds, the
// cancel flag raised, too slow, too large) the result is nullopt and one console line says why;
// lastRequestWentOut() then tells whether eBay may have received the request all the same, and
// lastStopReason() tells the user why nothing came (or why an answer came without a body). Every send has a deadline that a
// trickle cannot dodge (requestTimeOut()) and a cap on the reply's size. Sends go through the calling thread's HTTP client, so a worker's calls to the API
// share one open connection.
//
//     DWEbayConnector connector(endpoint, siteID, 747);
//     connector.setToken(token);
//     connector.setEbayDeveloperID(devID);
//     connector.setEbayApplicationID(appID);
//     connector.setEbayCertificateID(certID);
//     auto request = EBayGetItemRecommendationsRequestType::getItemRecommendationsRequestType();
//     ...
//     const auto bytes = connector.sendRequestWithToken(request, QStringLiteral("GetItemRecommendations"));
//     if (!bytes)
//         return networkFailure();
//     auto response = EBayGetItemRecommendationsResponseType::requestWithXMLData(*bytes, &error);
//
// With loggingEnabled() the request and reply texts go to the console with every token cut out:
// the text of each eBayAuthToken, RESTToken, SecretID, SessionID and Password element, and the
// connector's own token wherever else it stands.
//
// Debug replay: when the replay settings are on, a send is answered from a saved file in their
// folder instead of the network: "<key>_#<n>.xml", else "<key>.xml", where the key is the call
// name (followed by "_<page number>" for the paged calls) and n counts the sends of that key in
// this process. Without such a file the request goes out as usual.
//
// Broken preconditions throw dw::InternalInconsistency: a send without a request or call name,
// sendRequestWithToken() without a token.
//
// DWEBay depends on nothing above it: the connector gets its endpoint, site, developer, application
// and certificate IDs and token as parameters from the operation that makes it, and its debug
// replay asks a DWEbayReplaySettings (standard: the user default "useSavedXMLResponses" and
// "~/DWEbay_Debug"); the application may hand it others.
//
// Nothing secret is logged: the connector's request and reply log lines lose the contents of every
// eBayAuthToken, RESTToken, SecretID, SessionID (a sign-in session fetches the user's token) and
// Password element and the connector's own token wherever it stands; an element opened and never
// closed loses the rest of the text.
//
// eBay calls go through DWEbayConnector (DWEBay2/), one per operation, on the operation's thread.
// It sends through the thread's own dw::HttpClient (HttpClient::forCurrentThread()), without
// "Connection: close", so the calls of a worker to one host share an open connection: against eBay
// a TLS handshake per call would cost more than most calls (a deliberate departure from the header
// the connector once sent). Each operation hands its connector its cancel flag, so a cancel, and
// the queues' end on quit, stop a call in flight within about a second; the connector then answers
// nothing and says whether the request had gone out (lastRequestWentOut()). Tests of anything that
// makes eBay calls run against dw::test::FakeTradingApi (tests/support/ebay/, library
// dw_test_support_ebay, which links DWEBay so that the tests of lower layers do not): it answers by
// call name and records each request with its header fields and its document read into the call's
// request class.

#include "DWEBay2/DWEBayExport.h"
#include "DWEBay2/DWEbayReplaySettings.h"
#include "DWEBay2/DWGenericEbayConnector.h"
#include "platform/network/HttpClient.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class DWGeneratedObject;
class EBayAbstractRequestType;

class DWEBAY_EXPORT DWEbayConnector : public DWGenericEbayConnector
{
public:
    DWEbayConnector(const QString& APIURL, qint64 siteID, qint64 apiVersion);
    ~DWEbayConnector() override;

    // The production API host that ebayAPIReachable() checks ("api.ebay.com"); requests always go
    // to APIURL(). Any thread.
    static QString APIServerName();
    static bool ebayAPIReachable();

    // Makes the connector's token the request's requester credentials (replacing any), then
    // sendRequest(). Throws "cannot add nil token to request" when no token is set.
    std::optional<QByteArray> sendRequestWithToken(const std::shared_ptr<EBayAbstractRequestType>& request,
                                                   const QString& verb);
    // Sends the request as it is: for calls that need no token or whose caller set the credentials.
    // The document goes out as the object writes its bytes, never through a text.
    std::optional<QByteArray> sendRequest(const std::shared_ptr<EBayAbstractRequestType>& request, const QString& verb);
    // Sends a request document; verb is the call name ("AddItem"), empty for none.
    std::optional<QByteArray> sendRequestString(const QString& requestString, const QString& verb) override;

    using DWGenericEbayConnector::setHeaderFieldsForRequest;
    // Method "POST" and, in this order: compatibility level, session certificate
    // ("dev;app;cert"), developer, application and certificate names, site ID, content type and
    // the call name (only when verb is not empty). A field that the request already has takes the
    // new value where it stands. The connection stays open for the next call (no
    // "Connection: close"): a TLS handshake per call would cost more than the call.
    void setHeaderFieldsForRequest(dw::HttpRequest& request, const QString& verb) const override;

    // The saved reply for this request when the replay is on and a file for it exists; nullopt
    // otherwise. Counts the lookup for the request's key whether or not a file is found.
    std::optional<QByteArray> staticResponseForRequestString(const QString& requestString, const QString& verb);

    const QString& ebayDeveloperID() const { return m_ebayDeveloperID; }
    void setEbayDeveloperID(const QString& developerID) { m_ebayDeveloperID = developerID; }
    const QString& ebayCertificateID() const { return m_ebayCertificateID; }
    void setEbayCertificateID(const QString& certificateID) { m_ebayCertificateID = certificateID; }
    const QString& token() const { return m_token; }
    void setToken(const QString& token) { m_token = token; }
    // Seconds without any byte moving after which a send gives up, so also the time eBay has to
    // begin its answer; 0 or less means 60. The same span is the window of the minimum rate
    // (kMinimumBytesPerWindow in each, in either direction, while bytes flow),
    // and kTotalTimeOutWindows of it the limit of a whole send: a reply that trickles in never
    // falls silent long enough for the inactivity time-out, but it ends all the same.
    double requestTimeOut() const { return m_requestTimeOut; }
    void setRequestTimeOut(double seconds) { m_requestTimeOut = seconds; }
    static constexpr qint64 kMinimumBytesPerWindow = 1024;
    static constexpr int kTotalTimeOutWindows = 5;
    // The largest reply read: far above the largest the program asks for (the product search and
    // the item recommendations, a few megabytes), far below what would strain the memory. A
    // longer reply is stopped as it arrives.
    static constexpr qint64 kDefaultMaximumReplyBytes = qint64(32) * 1024 * 1024;
    qint64 maximumReplyBytes() const { return m_maximumReplyBytes; }
    // Why the last send brought nothing to read, as a sentence for the user: what stopped it (too
    // slow, too long, too large, a name that does not resolve, a refused connection, one closed or
    // reset, a TLS failure or a refused certificate), or the HTTP status of an answer without a
    // body. Empty after a send that brought a body, and after a cancel (the user's own doing).
    const QString& lastStopReason() const { return m_lastStopReason; }
    // The HTTP status of the last answer (200 for a replayed one); 0 when none came.
    int lastHTTPStatus() const { return m_lastHTTPStatus; }
    // The last send was stopped because eBay's answer was too large: an answer came, unread.
    bool lastReplyWasTooLarge() const { return m_lastReplyWasTooLarge; }
    // The header fields of the last HTTP reply; a failed send or a replayed one leaves them.
    const dw::HttpHeaderFields& responseHeaderFields() const { return m_responseHeaderFields; }
    // While the flag is raised a send stops within about a second and answers nullopt; a send
    // that starts with it raised sends nothing. The flag must outlive the connector's sends.
    void setCancelFlag(const std::atomic<bool>* flag) { m_cancel = flag; }
    // Whether the last send's request reached the network (or was answered from a saved reply):
    // when it did and no reply could be read, eBay may have acted on it.
    bool lastRequestWentOut() const { return m_lastRequestWentOut; }

    // Carried for callers; the connector itself never writes them.
    const QString& lastEbayErrorMessage() const { return m_lastEbayErrorMessage; }
    void setLastEbayErrorMessage(const QString& message) { m_lastEbayErrorMessage = message; }
    const QString& lastEbayErrorCode() const { return m_lastEbayErrorCode; }
    void setLastEbayErrorCode(const QString& code) { m_lastEbayErrorCode = code; }
    bool downloadToFile() const { return m_downloadToFile; }
    void setDownloadToFile(bool downloadToFile) { m_downloadToFile = downloadToFile; }
    const QString& downloadedFilePath() const { return m_downloadedFilePath; }
    void setDownloadedFilePath(const QString& path) { m_downloadedFilePath = path; }
    const QString& downloadError() const { return m_downloadError; }
    void setDownloadError(const QString& error) { m_downloadError = error; }

    const std::shared_ptr<const DWEbayReplaySettings>& replaySettings() const { return m_replaySettings; }

private:
    friend class DWEbayConnectorForTesting;

    // Sends body; text is the same document when the caller has it as text, else null, and is then
    // made from body only for the console.
    std::optional<QByteArray> sendBody(QByteArray body, const QString& text, const QString& verb);
    // The replay's lookup; readRequest fills the call's request object from the document sent.
    std::optional<QByteArray> staticResponse(const QString& verb,
                                             const std::function<void(DWGeneratedObject&)>& readRequest);

    QString m_ebayDeveloperID;
    QString m_ebayCertificateID;
    QString m_token;
    double m_requestTimeOut = 0;
    dw::HttpHeaderFields m_responseHeaderFields;
    QString m_lastEbayErrorMessage;
    QString m_lastEbayErrorCode;
    bool m_downloadToFile = false;
    QString m_downloadedFilePath;
    QString m_downloadError;
    std::shared_ptr<const DWEbayReplaySettings> m_replaySettings;
    const std::atomic<bool>* m_cancel = nullptr;
    bool m_lastRequestWentOut = false;
    qint64 m_maximumReplyBytes = kDefaultMaximumReplyBytes;
    QString m_lastStopReason;
    int m_lastHTTPStatus = 0;
    bool m_lastReplyWasTooLarge = false;
};
