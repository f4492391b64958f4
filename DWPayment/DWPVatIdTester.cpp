#include "DWPayment/DWPVatIdTester.h"

#include "DWPayment/DWPError.h"
#include "DWPayment/DWPEuroTester.h"
#include "DWPayment/DWPLog.h"
#include "DWPayment/NSString+DWPExtensions.h"

#include "platform/core/DWFormat.h"
#include "platform/core/MarkupEscapes.h"
#include "platform/network/HttpClient.h"

#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <cstring>
#include <mutex>
#include <pugixml.hpp>

namespace {

// The service's answer is one short SOAP envelope.
constexpr qint64 kMaximumAnswerBytes = qint64(64) << 10;

std::mutex s_configurationMutex;
DWPVatServiceConfiguration s_configuration;

const char* localName(const char* qualified)
{
    const char* colon = std::strrchr(qualified, ':');
    return colon ? colon + 1 : qualified;
}

pugi::xml_node childByLocalName(const pugi::xml_node& parent, const char* name)
{
    for (pugi::xml_node child : parent.children()) {
        if (child.type() == pugi::node_element && std::strcmp(localName(child.name()), name) == 0)
            return child;
    }
    return {};
}

pugi::xml_node soapBody(const pugi::xml_document& document)
{
    const pugi::xml_node envelope = document.document_element();
    if (!envelope || std::strcmp(localName(envelope.name()), "Envelope") != 0)
        return {};
    return childByLocalName(envelope, "Body");
}

// The fault string of a SOAP fault reply; null when the body holds none.
QString faultStringOf(const QByteArray& body)
{
    pugi::xml_document document;
    if (!document.load_buffer(body.constData(), std::size_t(body.size())))
        return QString();
    const pugi::xml_node fault = childByLocalName(soapBody(document), "Fault");
    const pugi::xml_node text = childByLocalName(fault, "faultstring");
    if (!text)
        return QString();
    return QString::fromUtf8(text.child_value()).trimmed();
}

enum class Verdict { Valid, Invalid, Unreadable };

// The "valid" field of the checkVatResponse; anything else is unreadable.
Verdict verdictOf(const QByteArray& body)
{
    pugi::xml_document document;
    if (!document.load_buffer(body.constData(), std::size_t(body.size())))
        return Verdict::Unreadable;
    const pugi::xml_node response = childByLocalName(soapBody(document), "checkVatResponse");
    const pugi::xml_node valid = childByLocalName(response, "valid");
    if (!valid)
        return Verdict::Unreadable;
    const QString text = QString::fromUtf8(valid.child_value()).trimmed();
    if (text == QLatin1String("true") || text == QLatin1String("1"))
        return Verdict::Valid;
    if (text == QLatin1String("false") || text == QLatin1String("0"))
        return Verdict::Invalid;
    return Verdict::Unreadable;
}

QByteArray checkVatRequestBody(const QString& methodNamespace, const QString& countryCode, const QString& vatNumber)
{
    // The service's schema qualifies the parameters as well as the operation element.
    const QString xml =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                       "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
                       "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
                       "<soapenv:Body><tns:checkVat xmlns:tns=\"%1\">"
                       "<tns:countryCode>%2</tns:countryCode><tns:vatNumber>%3</tns:vatNumber>"
                       "</tns:checkVat></soapenv:Body></soapenv:Envelope>\n")
            .arg(dw::escapedXML(methodNamespace), dw::escapedXML(countryCode), dw::escapedXML(vatNumber));
    return xml.toUtf8();
}

bool validateVatIdAgainstWebService(const QString& normalizedId, QString* faultString)
{
    const DWPVatServiceConfiguration configuration = DWPVatIdTester::serviceConfiguration();
    dw::HttpRequest request;
    request.method = "POST";
    request.url = configuration.endpoint;
    request.headerFields = {{"Content-Type", "text/xml; charset=utf-8"}, {"SOAPAction", "\"\""}};
    // The service knows Greece as "EL" only, whichever of its two prefixes the buyer typed.
    request.body = checkVatRequestBody(configuration.methodNamespace,
                                       DWPVatIdTester::vatPrefixForCountry(normalizedId.left(2)), normalizedId.mid(2));
    request.followRedirects = true;
    // A moved endpoint must still get the SOAP call, not a bare GET that can only fail.
    request.keepPostOnRedirect = true;
    const int limit = std::max(1, configuration.timeoutSeconds);
    request.connectTimeoutSeconds = limit;
    request.inactivityTimeoutSeconds = limit;
    request.totalTimeoutSeconds = limit;
    // The whole answer is smaller than any minimum rate a window could ask (some hundred bytes),
    // and the service passes on a member state's answer as it comes: one that has begun is read
    // until the limit, which bounds a trickle as well.
    request.minimumBytesPerWindow = 0;
    request.maximumBodyBytes = kMaximumAnswerBytes;
    request.remoteName = DWPLocalized("the EU VAT number service");
    const dw::HttpResponse response = dw::HttpClient().send(request);
    const int status = response.ok() ? response.status : 0;
    if (status != 200) {
        // A service's error page may quote what it was asked, and the company's name and address
        // with it: of an answer the line gives only its length.
        qCWarning(lcPayment).noquote() << dw::format(
            QStringLiteral("unsuccessful VAT ID Test -- status_code: %ld\nresult = %@"), long(status),
            response.ok() ? QStringLiteral("an answer of %1 bytes").arg(response.body.size())
                          : QStringLiteral("no answer (failure %1, %2)")
                                .arg(int(response.failure))
                                .arg(dw::payment::withheldForLog(response.errorText)));
        if (faultString) {
            // A bound or a refused certificate says what stopped the exchange, naming the service.
            const bool stopped = !response.ok() && (response.failure != dw::HttpResponse::Failure::Transport ||
                                                    response.certificateRefused);
            *faultString = response.ok() ? faultStringOf(response.body) : stopped ? response.errorText : QString();
            if (faultString->isEmpty())
                *faultString = dw::format(QStringLiteral("VAT check: unknown server error (%ld)"), long(status));
        }
        return false;
    }
    switch (verdictOf(response.body)) {
    case Verdict::Valid:
        return true;
    case Verdict::Invalid:
        return false;
    case Verdict::Unreadable:
        break;
    }
    if (faultString) {
        *faultString = faultStringOf(response.body);
        if (faultString->isEmpty())
            *faultString = QStringLiteral("VAT check: unreadable answer from the server");
    }
    return false;
}

} // namespace

void DWPVatIdTester::setServiceConfiguration(const DWPVatServiceConfiguration& configuration)
{
    std::lock_guard lock(s_configurationMutex);
    s_configuration = configuration;
}

DWPVatServiceConfiguration DWPVatIdTester::serviceConfiguration()
{
    std::lock_guard lock(s_configurationMutex);
    return s_configuration;
}

QString DWPVatIdTester::normalizeVatId(const QString& vatId)
{
    if (vatId.isNull() || vatId.size() < 3)
        return QString();
    return dw::stringByRemovingEverythingExceptCharactersInSet(
               vatId, QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz+*"))
        .toUpper();
}

bool DWPVatIdTester::isPlausibleVatId(const QString& vatId)
{
    static const QRegularExpression form(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Z]{2}[0-9A-Z+*]{5,12}")));
    const QString normalized = normalizeVatId(vatId);
    if (normalized.isNull())
        return false;
    const QString prefix = normalized.left(2);
    // Greek IDs carry "EL", which is no country code; a country treated as a member state (Monaco)
    // has no numbers of its own.
    const bool euPrefix = DWPEuroTester::euCountryCodes().contains(prefix) || prefix == QLatin1String("EL");
    return euPrefix && form.match(normalized).hasMatch();
}

QString DWPVatIdTester::vatPrefixForCountry(const QString& countryCode)
{
    // Monaco's companies hold French numbers; any other code stands for itself, as written.
    const QString state = DWPEuroTester::vatStateForCountryCode(countryCode);
    const QString prefix = state == countryCode.toUpper() ? countryCode : state;
    return prefix == u"GR" ? QStringLiteral("EL") : prefix;
}

bool DWPVatIdTester::vatIdMatchesCountry(const QString& normalizedVatId, const QString& countryCode)
{
    if (countryCode.isEmpty() || normalizedVatId.isNull())
        return false;
    return normalizedVatId.startsWith(countryCode) || normalizedVatId.startsWith(vatPrefixForCountry(countryCode));
}

bool DWPVatIdTester::isValidVatId(const QString& vatId, QString* faultString)
{
    // The ID names the buyer's business: the lines show its country prefix and its length only.
    qCInfo(lcPayment).noquote() << dw::format(QStringLiteral("VAT: checking ID: >%@<"),
                                              dw::payment::maskedForLog(vatId, 2));
    const QString normalized = normalizeVatId(vatId);
    if (!isPlausibleVatId(normalized)) {
        qCInfo(lcPayment).noquote() << dw::format(QStringLiteral("VAT: not plausible (%@)"),
                                                  dw::payment::maskedForLog(normalized, 2));
        return false;
    }
    QString fault;
    const bool valid = validateVatIdAgainstWebService(normalized, &fault);
    qCInfo(lcPayment).noquote() << dw::format(QStringLiteral("VAT: %@"),
                                              valid ? QStringLiteral("valid") : QStringLiteral("INvalid"));
    if (!fault.isNull()) {
        // The service's fault is one of its codes; any other text may quote the ID or the company.
        static const QSet<QString> codes{QStringLiteral("INVALID_INPUT"),
                                         QStringLiteral("INVALID_REQUESTER_INFO"),
                                         QStringLiteral("SERVICE_UNAVAILABLE"),
                                         QStringLiteral("MS_UNAVAILABLE"),
                                         QStringLiteral("TIMEOUT"),
                                         QStringLiteral("VAT_BLOCKED"),
                                         QStringLiteral("IP_BLOCKED"),
                                         QStringLiteral("GLOBAL_MAX_CONCURRENT_REQ"),
                                         QStringLiteral("MS_MAX_CONCURRENT_REQ"),
                                         QStringLiteral("GLOBAL_MAX_CONCURRENT_REQ_TIME"),
                                         QStringLiteral("MS_MAX_CONCURRENT_REQ_TIME")};
        qCInfo(lcPayment).noquote() << dw::format(QStringLiteral("VAT: server says: %@"),
                                                  codes.contains(fault.trimmed()) ? fault.trimmed()
                                                                                  : dw::payment::withheldForLog(fault));
    }
    if (faultString)
        *faultString = fault;
    return valid;
}
