#pragma once
// The store's XML vocabulary: the request documents of the gateway, the answers' fields, and the
// two local documents (DWP_BOM, DWP_MiniStore) that the gateway's XSLT turns into the store page.
//
// Every parse is local: no DTD is loaded, no external entity is read, nothing touches the
// network. Documents are validated against the bundled schema (resources/DWPayment/DWPayment.xsd)
// whatever address they name. The gateway's XSLT reads and writes no file and no address, not even
// through xsl:include, xsl:import or document(), and its run is bounded in steps and memory: a
// stylesheet that would run on ends with an error. Free text goes into the documents as escaped
// text. Stateless; any thread.
//
//     const QByteArray request = DWPXmlGenerator::createTransactionXML(transaction);
//     QString root;
//     DWPError error;
//     if (!DWPXmlChecker::isValidXml(answer, &error, &root)) ...
//     const QString id = DWPXmlExtractor::transactionIdFromCreateResponse(answer, &error);
//
// The store's gateway documents are built and read with libxml2 (DWPXml.h): parses are local
// (XML_PARSE_NONET, no DTD loading, no entity substitution), every document is validated against
// the bundled resources/DWPayment/DWPayment.xsd whatever schema address it names (requests
// strictly; answers name their fields in any order and number, since the client itself decides what
// is missing or repeated), and free text enters only as escaped text nodes. The store page is the
// gateway's XSLT applied with libxslt on a worker of the pay sheet. The stylesheet is data: the
// library's document loader is ours and loads nothing, so xsl:include and xsl:import (fetched while
// the stylesheet is compiled, before any transformation's security preferences apply) and
// document() read no file and no address, and the default and the run's security preferences forbid
// every file and network access as well. A run is bounded in steps (300000 instructions, 20 million
// XPath operations, templates 250 deep) and in memory: libxml2's allocation functions (xmlMemSetup,
// set when DWPayment loads) count what a transformation on the current thread asks for, stop the
// run past 64 MB and refuse allocations past twice that; for every other use of libxml2 they are
// plain malloc and free. The stylesheet is fuzzed in fuzz/store_page. DWPServerConnection POSTs
// through the platform HTTP client (TLS verified, the POST kept across redirects, 17 s time-outs);
// a failed TLS handshake or certificate is reported as HttpResponse::secureConnectionFailed and
// becomes the NSURL code -1200 that isSSLError knows. A refused request comes back with the
// gateway's error texts and never half applied.

#include "DWPayment/DWPError.h"

#include <QByteArray>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>
#include <optional>

class DWPTransaction;

class DWPAYMENT_EXPORT DWPXmlGenerator
{
public:
    DWPXmlGenerator() = delete;

    static QByteArray createTransactionXML(const DWPTransaction& transaction);
    static QByteArray productInfoXML(const QStringList& productIds, bool includeVAT, bool includeXSLT);
    static QByteArray abortTransactionXML(const QString& transactionID);
    static QByteArray infoOnTransactionXML(const QString& transactionID);
    static QByteArray webFrameURLXML(const QString& transactionID);
    static QByteArray iFrameURLXML(const QString& transactionID);
    static QByteArray paymentStateXML(const QString& transactionID);

    // The local documents before the transformation (for tests and the tools).
    static QByteArray bomDocument(const DWPTransaction& transaction);
    static QByteArray miniStoreDocument(const DWPTransaction& transaction);

    // The store page: the local document transformed by the transaction's XSLT. Null with `error`
    // when the transformation fails; null without an error when it gives nothing.
    static QByteArray bomXMLForTransaction(const DWPTransaction& transaction, DWPError* error);
    static QByteArray miniStoreXMLForTransaction(const DWPTransaction& transaction, DWPError* error);
    // The same for a local document made beforehand: the transaction belongs to the main thread,
    // this runs on any.
    static QByteArray storePageFromDocument(const QByteArray& document, const QByteArray& xslt, DWPError* error);

    // The XSLT's parameters: name -> XPath string literal of the localized text.
    static QList<std::pair<QByteArray, QByteArray>> argumentsForPreFlightXSLT();
    // "'" becomes "’" so the text fits in a single-quoted XPath literal.
    static QString escapeXSLTArgumentString(const QString& text);

    // The store library's own version, carried in every document.
    static QString frameworkVersion();
};

class DWPAYMENT_EXPORT DWPXmlExtractor
{
public:
    DWPXmlExtractor() = delete;

    static QString transactionIdFromCreateResponse(const QByteArray& answer, DWPError* error);
    // Reads only what is asked for, in the order infos, VAT, XSLT; stops at the first failure.
    static bool productInfoFromProductInfoResponse(const QByteArray& answer, QVariantMap* outProductInfo,
                                                   std::optional<qint64>* outVAT, QByteArray* outXSLT, DWPError* error);
    static QUrl iFrameURLFromIFrameResponse(const QByteArray& answer, DWPError* error);
    static QUrl webFrameURLFromIFrameResponse(const QByteArray& answer, DWPError* error);
    static QString paymentStateFromPaymentResponse(const QByteArray& answer, DWPError* error);
    // Null without an error when the answer carries no single responsePayload.
    static QByteArray payloadFromPaymentResponse(const QByteArray& answer, DWPError* error);
};

class DWPAYMENT_EXPORT DWPXmlChecker
{
public:
    DWPXmlChecker() = delete;

    // Parses and validates; hands out the root's name once the document parsed.
    static bool isValidXml(const QByteArray& document, DWPError* outError, QString* outRootName);
    // Exactly one "ack" child of the root, whose text is "success".
    static bool responseIsSuccess(const QByteArray& answer);
    // The full text of every "Errors" child, in order; empty when there is none.
    static QStringList errorsFromResponse(const QByteArray& answer);
};
