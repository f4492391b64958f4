#include "Operations/QMGenericEbayNSOperation.h"

#include "DWEBay2/DWEbayConnector.h"
#include "DWEBay2/types/EBayAbstractResponseType.h"
#include "DWEBay2/types/EBayErrorType.h"
#include "DWKit/NSNotificationCenter+DWExtensions.h"
#include "DWKit/QMLog.h"
#include "DWKit/QMLogManager.h"
#include "model/DWEbayPreferencesManager.h"
#include "platform/core/ConsoleOutput.h"
#include "platform/core/DWAssert.h"
#include "platform/core/DWFormat.h"
#include "platform/core/Localization.h"
#include "platform/core/TypeName.h"
#include "platform/network/HttpClient.h"
#include "platform/text/Sentences.h"

#include <QStringList>
#include <QXmlStreamReader>
#include <cstdlib>
#include <typeinfo>

namespace {

// eBay's replies begin with an XML declaration; so many bytes are enough to show what came instead.
constexpr qsizetype kReplyPrefixLength = 39;

QString replyPrefix(const QByteArray& data)
{
    return QString::fromUtf8(data.left(kReplyPrefixLength));
}

// The seller reads what became of the answer last, in words; the bytes that came are only a clue
// to which server sent them, and stand before.
QString unparsableReplyMessage(const QByteArray& data)
{
    return dw::format(dw::localized("The answer that began with “%@” could not be read as eBay’s: it was cut off on "
                                    "the way, or another server sent it."),
                      replyPrefix(data));
}

// What a reply that did not read as the call's answer holds: the element at its root (inside a SOAP
// envelope's body, the body's), and a SOAP fault's text.
struct ReplyContents
{
    QString element;
    bool isFault = false;
    QString faultText;
};

// eBay's fault texts are a sentence or two; a longer one is cut.
constexpr qsizetype kMaximumFaultTextLength = 600;

ReplyContents replyContents(const QByteArray& data)
{
    ReplyContents contents;
    // The stream reader resolves no external entity and the reply's size is capped by the connector.
    QXmlStreamReader xml(data);
    QStringList path;
    QString reason;
    QString code;
    QString detail;
    while (!xml.atEnd() && !xml.hasError()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::EndElement) {
            if (!path.isEmpty())
                path.removeLast();
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        const QString name = xml.name().toString();
        if (path.isEmpty()) {
            contents.element = name;
            if (name != QLatin1String("Envelope"))
                return contents;
        } else if (path.size() == 2 && path.at(1) == QLatin1String("Body")) {
            if (name != QLatin1String("Fault")) {
                contents.element = name;
                return contents;
            }
            contents.isFault = true;
        } else if (contents.isFault) {
            // SOAP 1.1: faultstring, faultcode, detail; SOAP 1.2: Reason/Text, Code/Value, Detail.
            // eBay's detail carries its own message.
            const bool isReason = name == QLatin1String("faultstring") ||
                                  (name == QLatin1String("Text") && path.last() == QLatin1String("Reason"));
            const bool isCode = name == QLatin1String("faultcode") ||
                                (name == QLatin1String("Value") && path.last() == QLatin1String("Code"));
            const bool isDetail = name == QLatin1String("DetailedMessage");
            if (isReason || isCode || isDetail) {
                const QString text = xml.readElementText(QXmlStreamReader::IncludeChildElements).simplified();
                (isReason ? reason : isCode ? code : detail) = text;
                continue; // the end of the element has been read
            }
        }
        path.append(name);
    }
    if (contents.isFault) {
        QString text = reason.isEmpty() ? code : reason;
        if (!detail.isEmpty() && detail != text)
            text = dw::joinSentences(text, detail);
        if (text.size() > kMaximumFaultTextLength)
            text = text.left(kMaximumFaultTextLength) + QStringLiteral("…");
        contents.faultText = text;
    }
    return contents;
}

void announceLogChange()
{
    QMLogManager::sharedInstance()->postEntitiesChangedNotificationFromThread();
}

} // namespace

QMGenericEbayNSOperation::QMGenericEbayNSOperation(const QMEbayConnectorFactory& connectorFactory)
    : m_connector(connectorFactory ? connectorFactory() : nullptr)
{
    DW_ASSERT(m_connector != nullptr, "Need connector");
    // A cancel, or the queues' end on quit, stops a call in flight instead of waiting it out.
    m_connector->setCancelFlag(cancelFlag());
    setIndeterminate(true);
}

QMGenericEbayNSOperation::~QMGenericEbayNSOperation() = default;

QString QMGenericEbayNSOperation::name() const
{
    return QStringLiteral("GenericEbayOperation");
}

QString QMGenericEbayNSOperation::operationDescription() const
{
    return name();
}

QString QMGenericEbayNSOperation::currentTaskName() const
{
    std::lock_guard lock(m_mutex);
    return m_currentTaskName;
}

void QMGenericEbayNSOperation::setCurrentTaskName(const QString& name)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_currentTaskName == name && m_currentTaskName.isNull() == name.isNull())
            return;
        m_currentTaskName = name;
    }
    if (name.isNull())
        return;
    auto self = weak_from_this().lock();
    const auto object = self ? dw::NotificationObject::of(self) : dw::NotificationObject::of(this);
    dw::postNotificationNameToMainThread(dw::NotificationCenter::defaultCenter(),
                                         QLatin1String(kQMGenericEbayNSOperationTaskNameChangedNotification), object,
                                         {}, true);
}

std::shared_ptr<QMErrorEnvelope> QMGenericEbayNSOperation::errorEnvelope() const
{
    std::lock_guard lock(m_mutex);
    return m_errorEnvelope;
}

void QMGenericEbayNSOperation::setErrorEnvelope(const std::shared_ptr<QMErrorEnvelope>& envelope)
{
    std::lock_guard lock(m_mutex);
    m_errorEnvelope = envelope;
}

bool QMGenericEbayNSOperation::suppressErrorMessage() const
{
    std::lock_guard lock(m_mutex);
    return m_suppressErrorMessage;
}

void QMGenericEbayNSOperation::setSuppressErrorMessage(bool suppress)
{
    std::lock_guard lock(m_mutex);
    m_suppressErrorMessage = suppress;
}

bool QMGenericEbayNSOperation::errorOccurred() const
{
    const auto envelope = errorEnvelope();
    return envelope && (envelope->hasError() || envelope->containsWarning());
}

QString QMGenericEbayNSOperation::errorLanguage() const
{
    return DWEbayPreferencesManager::sharedInstance().isRunningInSandbox() ? QStringLiteral("en_US") : QString();
}

QString QMGenericEbayNSOperation::ebayWarningLevel() const
{
    return DWEbayPreferencesManager::sharedInstance().eBayAPIWarningLevelHigh() ? QStringLiteral("High") : QString();
}

QMLogEntryPtr QMGenericEbayNSOperation::logEntry() const
{
    std::lock_guard lock(m_mutex);
    return m_logEntry;
}

void QMGenericEbayNSOperation::addLogEntry(const QMLogEntryPtr& entry)
{
    DW_PARAMETER_ASSERT(entry != nullptr);
    {
        std::lock_guard lock(m_mutex);
        m_logEntry = entry;
    }
    QMLogManager::sharedInstance()->addEntryFromThread(entry);
}

std::optional<QByteArray>
QMGenericEbayNSOperation::sendRequestWithTokenUnlessCancelled(const std::shared_ptr<EBayAbstractRequestType>& request,
                                                              const QString& verb, const QMLogEntryPtr& entry)
{
    // A cancelled run ends its entry too: the activity log must not show it pending for good.
    if (isCancelled()) {
        setCancelledStateForLogEntry(entry);
        return std::nullopt;
    }
    auto reply = connector()->sendRequestWithToken(request, verb);
    if (isCancelled()) {
        setCancelledStateForLogEntry(entry);
        return std::nullopt;
    }
    if (!validateReceivedXMLData(reply, entry))
        return std::nullopt;
    if (isCancelled()) {
        setCancelledStateForLogEntry(entry);
        return std::nullopt;
    }
    return reply;
}

bool QMGenericEbayNSOperation::validateReceivedXMLData(const std::optional<QByteArray>& data,
                                                       const QMLogEntryPtr& entry)
{
    // A call stopped by the cancel: nothing went wrong, and nothing is to be read.
    if (!data && isCancelled()) {
        setCancelledStateForLogEntry(entry);
        return false;
    }
    // A call that brought nothing to read says why (the transport's failure, a bound, an answer's
    // status): "check your connection" would mislead. Only a reply too large to read and an answer
    // without a body were answers; every other stop is a silence.
    if ((!data || data->isEmpty()) && connector() && !connector()->lastStopReason().isEmpty()) {
        reportProblem(connector()->lastStopReason(), entry, !data && !connector()->lastReplyWasTooLarge());
        return false;
    }
    if (!data || data->isEmpty()) {
        reportProblem(dw::localized("A network error occurred while trying to connect to the eBay server. Please "
                                    "check your internet connection and try again."),
                      entry, true);
        return false;
    }
    if (!replyPrefix(*data).toLower().startsWith(QLatin1String("<?xml"))) {
        // A server's error page: its status is the reason, its first bytes only what came with it.
        const int status = connector() ? connector()->lastHTTPStatus() : 0;
        reportProblem(status != 0 && (status < 200 || status > 299)
                          ? dw::joinSentences(dw::unsuccessfulStatusText(dw::localized("the eBay server"), status),
                                              unparsableReplyMessage(*data))
                          : unparsableReplyMessage(*data),
                      entry);
        return false;
    }
    return true;
}

QString QMGenericEbayNSOperation::unreadableReplyMessage(const QByteArray& data, const QString& expectedElement)
{
    const ReplyContents contents = replyContents(data);
    if (contents.isFault)
        return contents.faultText.isEmpty()
                   ? dw::localized("eBay answered with a fault that gives no reason.")
                   : dw::format(dw::localized("eBay answered with a fault: %@"), contents.faultText);
    if (!contents.element.isEmpty() && !expectedElement.isEmpty() && contents.element != expectedElement)
        return dw::format(
            dw::localized("eBay replied with the document “%@”, not with the “%@” that this call waits for."),
            contents.element, expectedElement);
    return unparsableReplyMessage(data);
}

void QMGenericEbayNSOperation::reportUnreadableReply(const QByteArray& data, const QString& parseError,
                                                     const QString& expectedElement, const QMLogEntryPtr& entry)
{
    dw::consoleWrite(dw::format("%@: could not read eBay's reply: %@", dw::typeName(typeid(*this)), parseError));
    reportProblem(unreadableReplyMessage(data, expectedElement), entry);
}

void QMGenericEbayNSOperation::reportProblem(const QString& message, const QMLogEntryPtr& entry, bool nothingReceived)
{
    const auto envelope = QMErrorEnvelope::errorEnvelopeWithMessage(message, QLatin1String(kQMErrorSourceEBay), name());
    envelope->setNothingReceived(nothingReceived);
    setErrorEnvelope(envelope);
    if (!entry)
        return;
    entry->setState(QLatin1String(kQMLogEntryStateFailure));
    entry->setErrorEnvelope(envelope);
    announceLogChange();
}

void QMGenericEbayNSOperation::completeOperationWithFailedResponse(
    const std::shared_ptr<EBayAbstractResponseType>& response, const QMLogEntryPtr& entry)
{
    DW_PARAMETER_ASSERT(response != nullptr);
    QMLog("%@ got first %@: %@", dw::typeName(typeid(*this)), response->firstErrorSeverityCode(),
          response->firstErrorMessage());
    QList<QMEBayErrorRecord> records;
    if (const auto& errors = response->errorss()) {
        for (const auto& error : *errors) {
            if (error)
                records.append(
                    {error->severityCode(), error->errorCode(), error->longMessage(), error->shortMessage()});
        }
    }
    const QString ack = response->ack();
    const bool accepted = ack == QLatin1String("Success") || ack == QLatin1String("Warning");
    if (records.isEmpty() && !accepted) {
        // No acknowledgement, or a failure without a reason: still a failure, never an empty
        // error list that a caller would take for a success.
        const QString text =
            ack.isEmpty() ? dw::localized("eBay's reply says neither that the call succeeded nor that it failed.")
                          : dw::format(dw::localized("eBay did not accept the call (“%@”) and gave no reason."), ack);
        records.append({QStringLiteral("Error"), QString(), text, text});
    }
    const auto envelope = QMErrorEnvelope::errorEnvelopeWithEBayErrors(records, name(), response->message());
    setErrorEnvelope(envelope);
    if (!entry)
        return;
    if (response->ack() == QLatin1String("Warning"))
        entry->setState(QLatin1String(kQMLogEntryStateWarning));
    else if (isCancelled())
        entry->setState(QLatin1String(kQMLogEntryStateCancel));
    else
        entry->setState(QLatin1String(kQMLogEntryStateFailure));
    entry->setErrorEnvelope(envelope);
    announceLogChange();
}

void QMGenericEbayNSOperation::setState(const QString& state, const QMLogEntryPtr& entry)
{
    if (!entry)
        return;
    if (entry->state() != QLatin1String(kQMLogEntryStateFailure))
        entry->setState(state);
    announceLogChange();
}

void QMGenericEbayNSOperation::setSuccessStateForLogEntry(const QMLogEntryPtr& entry)
{
    setState(QLatin1String(kQMLogEntryStateSuccess), entry);
}

void QMGenericEbayNSOperation::setCancelledStateForLogEntry(const QMLogEntryPtr& entry)
{
    setState(QLatin1String(kQMLogEntryStateCancel), entry);
}

void QMGenericEbayNSOperation::promoteEBayMessageToWarning(EBayAbstractResponseType& response)
{
    if (response.ack() != QLatin1String("Success") || response.message().isEmpty())
        return;
    const QString text = dw::localized("eBay has a message for you. Click “More Info” to see it.");
    auto error = EBayErrorType::errorType();
    error->setShortMessage(text);
    error->setLongMessage(text);
    error->setErrorCode(QLatin1String(kQMErrorCodeEbayMessage));
    error->setErrorClassification(QStringLiteral("RequestError"));
    error->setSeverityCode(QStringLiteral("Warning"));
    response.setErrorss(std::make_shared<QList<std::shared_ptr<EBayErrorType>>>(QList{error}));
    response.setAck(QStringLiteral("Warning"));
}

void QMGenericEbayNSOperation::internalMain()
{
    DW_ASSERT(false, "Must be implemented in subclasses");
}

void QMGenericEbayNSOperation::operationDidThrow(const QString& reason)
{
    // Whatever the work had recorded, the call did not go through: the envelope says why and the
    // entry reads "failure", also when the work had already marked it a success.
    const auto envelope = QMErrorEnvelope::errorEnvelopeWithMessage(reason, QLatin1String(kQMErrorSourceEBay), name());
    setErrorEnvelope(envelope);
    const auto entry = logEntry();
    if (!entry)
        return;
    entry->setState(QLatin1String(kQMLogEntryStateFailure));
    entry->setErrorEnvelope(envelope);
    announceLogChange();
}
