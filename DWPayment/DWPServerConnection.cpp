/*
 * Sends the gateway's XML requests and checks its answers. sendXML does one bounded POST and turns
 * a transport failure into a platform URL error through transportError. handleRequestWithXML wraps
 * it in checks: the request root must end in "Request", and the answer must validate, carry the
 * matching "Response" root and report success. Each public call builds its document with
 * DWPXmlGenerator, runs handleRequestWithXML, and reads the result with DWPXmlExtractor only when
 * no error was set. The connection keeps the last transport error and HTTP status for wasRefused
 * and lastResponseStatus, so calls on one connection must not overlap.
 */
#include "DWPayment/DWPServerConnection.h"

#include "DWPayment/DWPLog.h"
#include "DWPayment/DWPXml.h"

#include "platform/network/HttpClient.h"

namespace {

// One bound in seconds for connecting, for a silent connection and for the rate window; the whole
// exchange is capped separately by kTotalTimeoutSeconds.
constexpr int kTimeoutSeconds = 17;
// The buyer waits before the sheet: an answer that trickles in ends all the same.
constexpr int kTotalTimeoutSeconds = 60;

// Replaces the whole error, so any earlier userInfo is dropped, and chains the cause under it;
// with a null `error` nothing is reported.
void fail(DWPError* error, const char* message, const QString& detail = QString(),
          const DWPError& underlying = DWPError())
{
    if (!error)
        return;
    *error = DWPError(DWPLocalized(message), detail);
    error->setUnderlyingError(underlying);
}

} // namespace

QByteArray DWPXmlPostRequst::sendXML(const QByteArray& body, const QUrl& url, int* status, DWPError* error,
                                     const std::atomic<bool>* cancel)
{
    dw::HttpRequest request;
    request.method = "POST";
    request.url = url.toString();
    request.headerFields = {{"Content-Type", "text/xml"}};
    request.body = body;
    request.connectTimeoutSeconds = kTimeoutSeconds;
    request.inactivityTimeoutSeconds = kTimeoutSeconds;
    request.rateWindowSeconds = kTimeoutSeconds;
    request.totalTimeoutSeconds = kTotalTimeoutSeconds;
    // 2 << 20 is 2,097,152 bytes; a longer answer fails as TooLarge, which transportError reports
    // as -1103.
    request.maximumBodyBytes = kMaximumAnswerBytes;
    // The name the client's error texts use for the server; for stopped exchanges those texts
    // reach the buyer, so it is localized.
    request.remoteName = DWPLocalized("the store’s payment gateway");
    request.followRedirects = true;
    // Redirects keep the method and body, so a gateway reached through a redirect still receives
    // the document.
    request.keepPostOnRedirect = true;
    // A raised flag ends the exchange as Failure::Cancelled, which transportError turns into -999.
    request.cancel = cancel;
    const dw::HttpResponse response = dw::HttpClient().send(request);
    // Handed out before the outcome is checked, so the status is set on failure too.
    if (status)
        *status = response.status;
    if (!response.ok()) {
        if (error)
            *error = transportError(response);
        // On failure the body is dropped; callers test the result with isNull.
        return {};
    }
    // Cleared on success so a reused error variable cannot report a stale failure.
    if (error)
        *error = {};
    return response.body;
}

QByteArray DWPServerConnection::handleRequestWithXML(const QByteArray& request, DWPError* error)
{
    // Cleared first, so a returned answer with a null error means full success.
    if (error)
        *error = {};
    DWPError parseError;
    QString rootName;
    // Checked before sending: invalid XML or a root not ending in "Request" never reaches the
    // network, and m_lastError and the status keep their previous values.
    if (!DWPXmlChecker::isValidXml(request, &parseError, &rootName) || !rootName.endsWith(u"Request")) {
        fail(error, "Could not communicate with the server. Please try again later.",
             QStringLiteral("XML validation error for action: %1")
                 .arg(rootName.isNull() ? QStringLiteral("(null)") : rootName),
             parseError);
        return {};
    }
    // Drops the 7 characters of "Request" and appends "Response": a root "FooRequest" expects
    // "FooResponse".
    const QString expectedRoot = rootName.left(rootName.size() - 7) + QStringLiteral("Response");

    DWPError transportError;
    QByteArray answer =
        DWPXmlPostRequst::sendXML(request, m_serverURL, &m_lastResponseStatus, &transportError, m_cancel);
    // Only the transport outcome is kept, so wasRefused can tell a gateway that answered but
    // refused from one that was not reached.
    m_lastError = transportError;
    // The exchange by its kind, status, sizes and codes: the buyer's fields and every text from the
    // gateway are withheld.
    qCDebug(lcPayment).noquote() << QStringLiteral("gateway exchange: %1 -> HTTP %2, %3")
                                        .arg(dw::payment::documentForLog(request))
                                        .arg(m_lastResponseStatus)
                                        .arg(transportError.isNull()
                                                 ? dw::payment::documentForLog(answer)
                                                 : QStringLiteral("failed (%1)").arg(transportError.code()));
    if (!transportError.isNull()) {
        fail(error, "Could not connect to the server. Please try again later.", QString(), transportError);
        // A bound or the server's certificate ended the exchange: the buyer reads what happened.
        if (error && isStoppedExchangeError(transportError))
            error->userInfo().insert(
                QString::fromLatin1(NSLocalizedDescriptionKey),
                QString(transportError.localizedDescription() + u' ' + DWPLocalized("Please try again later.")));
        return {};
    }

    QString answerRoot;
    // An answer that does not validate is refused whole: nothing of it is returned.
    if (!DWPXmlChecker::isValidXml(answer, &parseError, &answerRoot)) {
        fail(error, "The server did not respond properly. Please try again later.", QString(), parseError);
        return {};
    }
    // A valid answer to another action is refused, with both root names in the detail.
    if (answerRoot != expectedRoot) {
        fail(error, "The server did not respond as expected. Please try again later.",
             QStringLiteral("expected: %1 -- got: %2").arg(expectedRoot, answerRoot));
        return {};
    }
    if (DWPXmlChecker::responseIsSuccess(answer))
        return answer;

    // A refusal still returns the answer, so the wrappers below test the error as well as isNull.
    // The gateway's texts are attached only when there are some, while the notification name is
    // set in every refusal.
    if (error) {
        *error = DWPError(DWPLocalized("Your request could not be finished successfully. Please try again later, or "
                                       "contact the support."));
        const QStringList texts = DWPXmlChecker::errorsFromResponse(answer);
        if (!texts.isEmpty())
            error->userInfo().insert(QString::fromLatin1(DWPErrorInfoFromXmlDocKey), texts);
        error->userInfo().insert(QString::fromLatin1(DWPNotificationNameKey),
                                 QStringLiteral("_DWPErrorOccurredOnServer"));
    }
    return answer;
}

QString DWPServerConnection::createTransaction(const DWPTransaction& transaction, DWPError* error)
{
    DWPError local;
    // A caller without an error pointer still needs the outcome checked, so a local error receives
    // it.
    DWPError* target = error ? error : &local;
    const QByteArray answer = handleRequestWithXML(DWPXmlGenerator::createTransactionXML(transaction), target);
    // A null answer is a failure before any answer was accepted; a non-null one with an error set
    // is a refusal. Either way nothing is read.
    if (answer.isNull() || !target->isNull())
        return {};
    QString id = DWPXmlExtractor::transactionIdFromCreateResponse(answer, target);
    if (!id.isNull())
        qCInfo(lcPayment).noquote() << QStringLiteral("created transaction: %1").arg(id);
    return id;
}

std::optional<QVariantMap> DWPServerConnection::productInfoForIds(const QStringList& productIds,
                                                                  std::optional<qint64>* outVAT, QByteArray* outXSLT,
                                                                  DWPError* error)
{
    DWPError local;
    DWPError* target = error ? error : &local;
    // The VAT and stylesheet are asked for only when the caller gave a place for them.
    const QByteArray answer = handleRequestWithXML(
        DWPXmlGenerator::productInfoXML(productIds, outVAT != nullptr, outXSLT != nullptr), target);
    if (answer.isNull() || !target->isNull())
        return std::nullopt;
    QVariantMap infos;
    // With no IDs no map is passed, so only outVAT and outXSLT are filled and the call returns
    // nullopt even on success.
    if (!DWPXmlExtractor::productInfoFromProductInfoResponse(answer, productIds.isEmpty() ? nullptr : &infos, outVAT,
                                                             outXSLT, target))
        return std::nullopt;
    if (productIds.isEmpty())
        return std::nullopt;
    // Every requested ID must come back; the first missing one is named in the detail.
    for (const QString& id : productIds) {
        if (!infos.contains(id)) {
            *target = DWPError(DWPLocalized("One of the selected products is not available. Please try again later."),
                               QStringLiteral("no product info for id: %1").arg(id));
            return std::nullopt;
        }
    }
    return infos;
}

bool DWPServerConnection::abortTransactionWithID(const QString& transactionID, DWPError* error)
{
    DWPError local;
    // The answer is not read; only the error is copied out.
    handleRequestWithXML(DWPXmlGenerator::abortTransactionXML(transactionID), &local);
    if (!error)
        return true;
    *error = local;
    return local.isNull();
}

QUrl DWPServerConnection::iFrameURLForTransactionID(const QString& transactionID, DWPError* error)
{
    DWPError local;
    DWPError* target = error ? error : &local;
    const QByteArray answer = handleRequestWithXML(DWPXmlGenerator::iFrameURLXML(transactionID), target);
    if (answer.isNull() || !target->isNull())
        return {};
    return DWPXmlExtractor::iFrameURLFromIFrameResponse(answer, target);
}

QUrl DWPServerConnection::webFrameURLForTransactionID(const QString& transactionID, DWPError* error)
{
    DWPError local;
    DWPError* target = error ? error : &local;
    const QByteArray answer = handleRequestWithXML(DWPXmlGenerator::webFrameURLXML(transactionID), target);
    if (answer.isNull() || !target->isNull())
        return {};
    return DWPXmlExtractor::webFrameURLFromIFrameResponse(answer, target);
}

QString DWPServerConnection::paymentStateForTransactionID(const QString& transactionID, QByteArray* outPayload,
                                                          DWPError* error)
{
    DWPError local;
    DWPError* target = error ? error : &local;
    const QByteArray answer = handleRequestWithXML(DWPXmlGenerator::paymentStateXML(transactionID), target);
    if (answer.isNull() || !target->isNull())
        return {};
    if (outPayload) {
        *outPayload = DWPXmlExtractor::payloadFromPaymentResponse(answer, target);
        if (!target->isNull())
            return {};
    }
    return DWPXmlExtractor::paymentStateFromPaymentResponse(answer, target);
}

DWPError transportError(const dw::HttpResponse& response)
{
    using Failure = dw::HttpResponse::Failure;
    // Tested in order, so the first match wins: a refused certificate gives -1202 even when the
    // secure connection also failed, and both a time-out and a too slow answer give -1001.
    const qint64 code = response.certificateRefused                                                     ? -1202
                        : response.secureConnectionFailed                                               ? -1200
                        : response.failure == Failure::TooLarge                                         ? -1103
                        : response.failure == Failure::TimedOut || response.failure == Failure::TooSlow ? -1001
                        : response.failure == Failure::Cancelled                                        ? -999
                                                                                                        : -1004;
    return DWPError::foreign(QStringLiteral("NSURLErrorDomain"), code, response.errorText);
}

bool isStoppedExchangeError(const DWPError& error)
{
    // A cancel (-999) and -1200 are not among these codes, so their texts are not shown to the
    // buyer.
    return error.domain() == u"NSURLErrorDomain" &&
           (error.code() == -1202 || error.code() == -1103 || error.code() == -1001);
}

bool isSSLError(const DWPError& error)
{
    if (error.domain() != u"NSURLErrorDomain")
        return false;
    // Inclusive range: -1202 and -1200 count, -1103 does not.
    return error.code() == -2000 || (error.code() >= -1205 && error.code() <= -1200);
}
