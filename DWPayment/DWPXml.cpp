/*
 * Builds the XML requests sent to the payment gateway, reads the gateway's answers, checks
 * documents against a schema bundled as a Qt resource, and renders store pages with an XSLT
 * stylesheet received over the network. Every generated document starts from requestFrame and
 * leaves through serialiseBytes. Every answer goes through parse and is read by looking up single
 * named children of its root. Store pages go through transform, which relies on process-wide
 * libxml2 allocation, loader and error hooks set once. For the length of one run it also installs
 * per-thread budget and message collectors. Failures are reported through optional DWPError
 * out-parameters.
 */
#include "DWPayment/DWPXml.h"

#include "DWPayment/DWPEuroTester.h"
#include "DWPayment/DWPGateway.h"
#include "DWPayment/DWPLog.h"
#include "DWPayment/DWPTransaction.h"
#include "DWPayment/DWPVatIdTester.h"
#include "DWPayment/NSData+Base64.h"
#include "DWPayment/NSNumber+DWPExtensions.h"
#include "DWPayment/NSString+DWPExtensions.h"

#include <QFile>
#include <QRegularExpression>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlmemory.h>
#include <libxml/xmlschemas.h>
#include <libxml/xpath.h>
#include <libxslt/documents.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/xslt.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>
#include <memory>
#include <mutex>

namespace {

// Deleter for DocPtr, so a document is freed with libxml2's own function on every return path,
// early ones included.
struct DocFree
{
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using DocPtr = std::unique_ptr<xmlDoc, DocFree>;

// Reinterprets a UTF-8 C string as libxml2's xmlChar string without copying, so the text must
// outlive the call that receives it.
const xmlChar* X(const char* text)
{
    return reinterpret_cast<const xmlChar*>(text);
}

// A null input gives a null QString, so a caller can tell an absent name from an empty one.
QString fromX(const xmlChar* text)
{
    return text ? QString::fromUtf8(reinterpret_cast<const char*>(text)) : QString();
}

// xmlNodeGetContent joins the text of all descendants, so an element with child elements yields
// their texts run together. The result is never null: missing content becomes an empty, non-null
// string.
QString nodeText(xmlNode* node)
{
    // The library allocates this buffer and the caller owns it, hence the xmlFree after copying.
    xmlChar* content = xmlNodeGetContent(node);
    const QString text = fromX(content);
    xmlFree(content);
    return text.isNull() ? QStringLiteral("") : text;
}

// Local parsing only: no DTD is loaded, entities are not replaced, the network is never used.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA;

DocPtr parse(const QByteArray& bytes, DWPError* error)
{
    // The library's globals are set up once, before any two threads parse at the same time.
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
    // A fresh context per call keeps parser state out of concurrent calls, and the last error read
    // below belongs to this parse alone.
    xmlParserCtxt* context = xmlNewParserCtxt();
    if (!context)
        return nullptr;
    DocPtr doc(xmlCtxtReadMemory(context, bytes.constData(), int(bytes.size()), nullptr, nullptr, kParseOptions));
    if (!doc || !xmlDocGetRootElement(doc.get())) {
        if (error) {
            const xmlError* last = xmlCtxtGetLastError(context);
            const QString message = last && last->message ? QString::fromUtf8(last->message).trimmed()
                                                          : QStringLiteral("The document is empty.");
            *error = DWPError::foreign(QStringLiteral("XMLParserErrorDomain"), last ? last->code : 0,
                                       QStringLiteral("line %1: %2").arg(last ? last->line : 0).arg(message));
        }
        // A document that parsed but has no root is dropped here, so uniqueChild and isValidXml
        // can dereference the root of any document they get.
        doc.reset();
    }
    // The context goes only after its last error has been read. The document survives because the
    // DocPtr owns it.
    xmlFreeParserCtxt(context);
    return doc;
}

// Compiles the schema from the resource once per process and returns the same pointer to every
// caller afterwards. If the resource is missing or does not compile, the result stays null for the
// life of the process.
xmlSchema* bundledSchema()
{
    static xmlSchema* schema = nullptr;
    static std::once_flag once;
    std::call_once(once, [] {
        QFile file(QStringLiteral(":/DWPayment/DWPayment.xsd"));
        // A missing resource leaves the schema null without a log line; only a schema that fails
        // to compile is logged.
        if (!file.open(QIODevice::ReadOnly))
            return;
        const QByteArray bytes = file.readAll();
        xmlSchemaParserCtxt* context = xmlSchemaNewMemParserCtxt(bytes.constData(), int(bytes.size()));
        schema = xmlSchemaParse(context);
        xmlSchemaFreeParserCtxt(context);
        if (!schema)
            qCWarning(lcPayment) << "ERROR: the bundled schema does not parse";
    });
    return schema;
}

// Structured error callback for validation. It appends "line N: message" to the QStringList passed
// as its context, so every violation of one validation is kept, not just the last one.
void collectSchemaError(void* context, const xmlError* error)
{
    auto* messages = static_cast<QStringList*>(context);
    if (error && error->message)
        messages->append(
            QStringLiteral("line %1: %2").arg(error->line).arg(QString::fromUtf8(error->message).trimmed()));
}

// Succeeds only when the library's result is 0. Any other result becomes the error code, and the
// collected messages, one per line, become the text.
bool validate(xmlDoc* doc, DWPError* error)
{
    xmlSchema* schema = bundledSchema();
    if (!schema) {
        if (error)
            *error = DWPError::foreign(QStringLiteral("XMLSchemaErrorDomain"), 0,
                                       QStringLiteral("The schema is not available."));
        return false;
    }
    // A new validation context per call keeps the messages of one validation apart from any other.
    xmlSchemaValidCtxt* context = xmlSchemaNewValidCtxt(schema);
    QStringList messages;
    xmlSchemaSetValidStructuredErrors(context, reinterpret_cast<xmlStructuredErrorFunc>(&collectSchemaError),
                                      &messages);
    const int result = xmlSchemaValidateDoc(context, doc);
    // The messages have already been copied into `messages`, so the context can be freed before
    // the error is built.
    xmlSchemaFreeValidCtxt(context);
    if (result == 0)
        return true;
    if (error)
        *error = DWPError::foreign(QStringLiteral("XMLSchemaErrorDomain"), result,
                                   messages.isEmpty() ? QStringLiteral("The document is not valid.")
                                                      : messages.join(QLatin1Char('\n')));
    return false;
}

// Writes UTF-8 with an XML declaration, and the format flag 1 adds line breaks and indentation.
// The library allocates the buffer, which is copied and then released with xmlFree.
QByteArray serialiseBytes(xmlDoc* doc)
{
    xmlChar* buffer = nullptr;
    int size = 0;
    xmlDocDumpFormatMemoryEnc(doc, &buffer, &size, "UTF-8", 1);
    QByteArray bytes(reinterpret_cast<const char*>(buffer), size);
    xmlFree(buffer);
    return bytes;
}

// Adds <name>text</name> under `parent` and returns the new element. The element name is used as
// given.
xmlNode* addText(xmlNode* parent, const char* name, const QString& text)
{
    // xmlNewTextChild escapes the text; nothing the buyer types becomes markup. Characters that XML
    // cannot carry at all are left out, so no text can make the document fail its own check.
    return xmlNewTextChild(parent, nullptr, X(name),
                           X(dw::stringByRemovingCharactersXMLCannotCarry(text).toUtf8().constData()));
}

// An element with no content, used for containers and for the flag elements <vat/> and <xslt/> of
// the product request.
xmlNode* addElement(xmlNode* parent, const char* name)
{
    return xmlNewChild(parent, nullptr, X(name), nullptr);
}

// The frame of every generated document.
DocPtr requestFrame(const char* action, const QString& transactionID = QString())
{
    // The root is named after the action and carries two attributes: xsi:noNamespaceSchemaLocation
    // pointing at the schema's location, and DWPversion with the framework version.
    DocPtr doc(xmlNewDoc(X("1.0")));
    xmlNode* root = xmlNewNode(nullptr, X(action));
    xmlDocSetRootElement(doc.get(), root);
    // Declaring the xsi namespace on the root is what makes the schema-location attribute come out
    // as xsi:noNamespaceSchemaLocation.
    xmlNs* xsi = xmlNewNs(root, X("http://www.w3.org/2001/XMLSchema-instance"), X("xsi"));
    xmlNewNsProp(root, xsi, X("noNamespaceSchemaLocation"), X(dw::payment::schemaLocationURL().toUtf8().constData()));
    xmlNewProp(root, X("DWPversion"), X(DWPXmlGenerator::frameworkVersion().toUtf8().constData()));
    // A null ID adds nothing, while an empty non-null ID still adds an empty transactionID
    // element.
    if (!transactionID.isNull())
        addText(root, "transactionID", transactionID);
    return doc;
}

// A null ID is turned into an empty string, so each of the five single-ID requests always carries
// a transactionID element. With no ID, that element is empty.
QByteArray transactionRequest(const char* action, const QString& transactionID)
{
    DocPtr doc = requestFrame(action, transactionID.isNull() ? QStringLiteral("") : transactionID);
    return serialiseBytes(doc.get());
}

// The VAT rate applies only when the buyer owes VAT. Otherwise the result is nullopt, the same
// value the callers pass to get a price without VAT.
std::optional<qint64> appliedRate(const DWPTransaction& transaction)
{
    return transaction.userHasToPayVAT() ? transaction.vatRate() : std::nullopt;
}

// The integer amount is passed to dw::currencyValue as its decimal digits; for example 1999
// becomes the string "1999" before formatting.
QString currencyText(qint64 cents)
{
    return dw::currencyValue(QString::number(cents));
}

// An absent rate is formatted like an amount of 0.
QString rateAsHundredths(std::optional<qint64> rate)
{
    return dw::currencyValue(QString::number(rate.value_or(0)));
}

// --- XSLT ---
//
// The store page's stylesheet comes from the network: it is data, and it is bounded. It reads no
// file and no address, neither while it is compiled (xsl:include and xsl:import are fetched then,
// before any security preference of a transformation applies) nor while it runs (document()): the
// library's loader is ours and loads nothing. A run is bounded in steps (instructions, XPath
// operations, template nesting) and in memory, so that a stylesheet whose work doubles with every
// level ends with an error instead of running for minutes.

constexpr unsigned long kMaxInstructions = 300'000;
// Counted by the XPath context of the run, separately from the instruction limit.
constexpr unsigned long kMaxXPathOperations = 20'000'000;
// Template calls nested deeper than this end the run with an error, which stops runaway recursion.
constexpr int kMaxTemplateDepth = 250;
// Bytes the library may allocate during one compilation and run (counted as they are asked for,
// not what is live at once). A store page needs well under a megabyte.
constexpr size_t kMaxAllocatedBytes = size_t(64) << 20;

// The allocation budget of the transformation running on this thread. Past the budget the run is
// stopped at its next instruction; allocations go on up to twice the budget, so that the library
// winds down in its usual way, and are refused beyond that.
struct TransformBudget
{
    // The sum of every malloc, realloc and strdup size requested while the scope is active. Frees
    // are never subtracted.
    size_t allocated = 0;
    // Set by the first charge past the budget. It is checked after compilation and after the run,
    // because a stopped state alone does not say why the run stopped.
    bool exceeded = false;
    // Set only during the run itself. During compilation there is no context to stop, so an
    // exceeded budget there is caught by the check after xsltParseStylesheetDoc.
    xsltTransformContext* context = nullptr;
};
// Null outside a TransformScope. In that case charge does nothing and every other libxml2
// allocation, on any thread, is plain malloc.
thread_local TransformBudget* t_budget = nullptr;

// Worked example with the 64 MiB budget. At 60 MiB allocated, an 8 MiB request brings the total to
// 68 MiB: exceeded is set, the context is stopped, and the memory is still handed out. Once the
// total passes 128 MiB, every further request returns null.
bool charge(size_t size)
{
    TransformBudget* budget = t_budget;
    if (!budget)
        return true;
    budget->allocated += size;
    if (budget->allocated <= kMaxAllocatedBytes)
        return true;
    budget->exceeded = true;
    if (budget->context)
        budget->context->state = XSLT_STATE_STOPPED;
    return budget->allocated <= 2 * kMaxAllocatedBytes;
}

void* countedMalloc(size_t size)
{
    return charge(size) ? std::malloc(size) : nullptr;
}

// The whole new size is charged, not the growth: growing a 4 KB block to 8 KB charges 8 KB.
void* countedRealloc(void* memory, size_t size)
{
    return charge(size) ? std::realloc(memory, size) : nullptr;
}

// strdup allocates with malloc, which matches the std::free installed as the library's free
// function.
char* countedStrdup(const char* text)
{
    return charge(std::strlen(text) + 1) ? strdup(text) : nullptr;
}

// The library's allocation functions count for a transformation on the thread that runs it and
// are plain malloc and free for everything else. They are set while the library loads, before any
// thread can use libxml2, and stay the process's.
[[maybe_unused]] const bool s_countedAllocation = [] {
    // The arguments are in xmlMemSetup's order: free, malloc, realloc, strdup. As a static
    // initializer this runs at load time, ahead of the first libxml2 allocation.
    xmlMemSetup(std::free, countedMalloc, countedRealloc, countedStrdup);
    return true;
}();

// Messages of the library that belong to no transformation context (the compilation's) go to the
// collector of the thread that caused them.
thread_local QString* t_messages = nullptr;

// Generic error handler for messages outside any transform context, and the recorder loadNothing
// uses for refusals. Messages are formatted printf-style into 1024 bytes, so anything longer is
// cut at 1023 bytes. With no scope active on this thread the message is dropped.
void collectMessage(void*, const char* format, ...)
{
    if (!t_messages)
        return;
    char buffer[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(buffer, sizeof buffer, format, arguments);
    va_end(arguments);
    t_messages->append(QString::fromUtf8(buffer));
}

// Loader for every document a stylesheet asks for, at compile or run time. It records the refusal
// and returns null, which the library treats as a failed load. For example, xsl:include
// href="x.xsl" records "xsl:include or xsl:import refused: x.xsl", and the compilation then
// reports errors.
xmlDoc* loadNothing(const xmlChar* uri, xmlDict*, int, void*, xsltLoadType type)
{
    collectMessage(nullptr, "%s refused: %s\n", type == XSLT_LOAD_DOCUMENT ? "document()" : "xsl:include or xsl:import",
                   uri ? reinterpret_cast<const char*>(uri) : "");
    return nullptr;
}

// One-time process setup before the first transformation. The loader, the generic error handler
// and the default security preferences are global, so they hold for every XSLT use in the process.
void prepareXslt()
{
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        xsltInit();
        xsltSetLoaderFunc(&loadNothing);
        xsltSetGenericErrorFunc(nullptr, &collectMessage);
        // What a stylesheet would read while it is compiled is checked against the default
        // preferences; the loader refuses it anyway.
        xsltSecurityPrefs* prefs = xsltNewSecurityPrefs();
        // Forbids reading and writing files, creating directories, and reading and writing the
        // network.
        for (xsltSecurityOption option :
             {XSLT_SECPREF_READ_FILE, XSLT_SECPREF_WRITE_FILE, XSLT_SECPREF_CREATE_DIRECTORY, XSLT_SECPREF_READ_NETWORK,
              XSLT_SECPREF_WRITE_NETWORK})
            xsltSetSecurityPrefs(prefs, option, xsltSecurityForbid);
        xsltSetDefaultSecurityPrefs(prefs);
    });
}

// While it lives, the library's allocations and messages on this thread count for one
// transformation.
class TransformScope
{
public:
    // Points this thread's collectors at the budget and messages of one transform. The destructor
    // resets both to null, not to earlier values, so only one scope may be alive on a thread at a
    // time.
    TransformScope(TransformBudget* budget, QString* messages)
    {
        t_budget = budget;
        t_messages = messages;
    }
    ~TransformScope()
    {
        t_budget = nullptr;
        t_messages = nullptr;
    }
    // Without copying, no second destructor can clear the pointers while the first scope is still
    // in use.
    TransformScope(const TransformScope&) = delete;
    TransformScope& operator=(const TransformScope&) = delete;
};

// Per-run error handler. Its context is the QString given to xsltSetTransformErrorFunc, and
// messages are cut at 1023 bytes as in collectMessage.
void collectTransformError(void* context, const char* format, ...)
{
    char buffer[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(buffer, sizeof buffer, format, arguments);
    va_end(arguments);
    static_cast<QString*>(context)->append(QString::fromUtf8(buffer));
}

DWPError transformError(const QString& message)
{
    return DWPError::foreign(QStringLiteral("XSLTErrorDomain"), 0, message.trimmed());
}

// Compiles `xslt`, applies it to `document` with the localized arguments, and returns the
// serialised result. On failure it returns an empty array and fills `error`. When the run succeeds
// but yields no result document, or serialising fails, it returns an empty array with `error` left
// cleared. The steps run in order: scope, stylesheet parse, compile check, input parse, limited
// context, run, state check, serialisation.
QByteArray transform(const QByteArray& document, const QByteArray& xslt, DWPError* error)
{
    if (error)
        *error = {};
    prepareXslt();
    QString messages;
    TransformBudget budget;
    const TransformScope scope(&budget, &messages);

    // A stylesheet that is not well-formed XML is reported as an XMLParserErrorDomain error, not
    // as an XSLT one.
    DocPtr styleDoc = parse(xslt, error);
    if (!styleDoc)
        return {};
    // Compilation is where includes and imports reach loadNothing, and its allocations are already
    // counted against the budget.
    xsltStylesheet* style = xsltParseStylesheetDoc(styleDoc.get());
    // The document is released only when a stylesheet came back. When compilation returns null,
    // the DocPtr still frees it.
    if (style)
        (void)styleDoc.release(); // the stylesheet owns it now
    // errors counts compile errors in a stylesheet that was still returned. exceeded at this point
    // means compilation alone used up the budget.
    if (!style || style->errors != 0 || budget.exceeded) {
        if (style)
            xsltFreeStylesheet(style);
        if (error)
            *error = transformError(QStringLiteral("The store page's XSLT is not a stylesheet.\n") + messages);
        return {};
    }
    DocPtr input = parse(document, nullptr);

    // The run's own preferences say the same as the default ones: no file, no address.
    xsltSecurityPrefs* prefs = xsltNewSecurityPrefs();
    // Forbids the same five options as prepareXslt, on a separate set attached only to this run's
    // context and freed after it.
    for (xsltSecurityOption option : {XSLT_SECPREF_READ_FILE, XSLT_SECPREF_WRITE_FILE, XSLT_SECPREF_CREATE_DIRECTORY,
                                      XSLT_SECPREF_READ_NETWORK, XSLT_SECPREF_WRITE_NETWORK})
        xsltSetSecurityPrefs(prefs, option, xsltSecurityForbid);
    xsltTransformContext* context = xsltNewTransformContext(style, input.get());
    xsltSetCtxtSecurityPrefs(prefs, context);
    // Run-time messages go into the same QString as compile-time ones, so one error text can hold
    // both.
    xsltSetTransformErrorFunc(context, &messages, &collectTransformError);
    context->maxTemplateDepth = kMaxTemplateDepth;
    context->opLimit = kMaxInstructions;
    context->xpathCtxt->opLimit = kMaxXPathOperations;
    // From here on, charge can stop this run at its next instruction.
    budget.context = context;

    // params is the flat, null-terminated name, value, …, nullptr list libxslt expects. The
    // pointers come from `arguments`, which lives until the function returns.
    const auto arguments = DWPXmlGenerator::argumentsForPreFlightXSLT();
    std::vector<const char*> params;
    for (const auto& [name, value] : arguments) {
        params.push_back(name.constData());
        params.push_back(value.constData());
    }
    params.push_back(nullptr);

    // The prepared context is passed in, so the limits, the security preferences and the error
    // handler apply to this run.
    DocPtr result(xsltApplyStylesheetUser(style, input.get(), params.data(), nullptr, nullptr, context));
    // An error state, a stopped state or an exceeded budget each count as failure, even when a
    // result document came back. That result is then discarded.
    const bool failed = context->state == XSLT_STATE_ERROR || context->state == XSLT_STATE_STOPPED || budget.exceeded;
    // Cleared before the context is freed, so a charge during the teardown cannot stop a freed
    // context.
    budget.context = nullptr;
    xsltFreeTransformContext(context);
    xsltFreeSecurityPrefs(prefs);

    QByteArray output;
    if (failed) {
        // The note reads "used more than 64 MB", since 64 MiB shifted right by 20 is 64.
        if (budget.exceeded)
            messages += QStringLiteral("\nThe transformation used more than %1 MB.").arg(kMaxAllocatedBytes >> 20);
        if (error)
            *error =
                transformError(messages.trimmed().isEmpty() ? QStringLiteral("The transformation failed.") : messages);
    } else if (result) {
        xmlChar* buffer = nullptr;
        int size = 0;
        // The stylesheet's own output settings decide the serialisation. A non-zero return leaves
        // `output` empty.
        if (xsltSaveResultToString(&buffer, &size, result.get(), style) == 0 && buffer)
            output = QByteArray(reinterpret_cast<const char*>(buffer), size);
        xmlFree(buffer);
    }
    result.reset();
    xsltFreeStylesheet(style);
    return output;
}

// --- answers ---

QList<xmlNode*> childElements(xmlNode* parent, const char* name)
{
    // Only direct children, in document order, compared by local name. Text nodes, comments and
    // other elements are skipped.
    QList<xmlNode*> found;
    for (xmlNode* child = parent ? parent->children : nullptr; child; child = child->next)
        if (child->type == XML_ELEMENT_NODE && xmlStrcmp(child->name, X(name)) == 0)
            found.append(child);
    return found;
}

// Exactly one match counts. Zero matches or two and more give null, so a duplicated element is
// treated like a missing one.
xmlNode* uniqueChild(xmlDoc* doc, const char* name)
{
    const QList<xmlNode*> found = childElements(xmlDocGetRootElement(doc), name);
    return found.size() == 1 ? found.first() : nullptr;
}

// Removes every whitespace character, line breaks included; for example "QUJD\nREVG" becomes
// "QUJDREVG" before base64 decoding.
QString withoutWhiteSpace(QString text)
{
    static const QRegularExpression space(QStringLiteral("\\s"));
    return text.remove(space);
}

// `message` is the English key translated through DWPLocalized, while `detail` stays untranslated.
void fail(DWPError* error, const char* message, const QString& detail)
{
    if (error)
        *error = DWPError(DWPLocalized(message), detail);
}

// Used for answers to the create, product-info and frame requests.
constexpr const char* kTryLater = "Could not process your order. Please try again later.";
// Used for the payment-state and payload answers.
constexpr const char* kContactSupport = "Could not process your order. Please contact the support.";

// Serves both frame extractors. The single url child is trimmed, unescaped once more, and must
// then parse strictly and carry a scheme. For example, "&amp;amp;" in the answer reaches this
// point as "&amp;" and ends as "&". A relative "/pay" fails because it has no scheme.
QUrl frameURL(const QByteArray& answer, DWPError* error)
{
    if (error)
        *error = {};
    DocPtr doc = parse(answer, nullptr);
    xmlNode* url = doc ? uniqueChild(doc.get(), "url") : nullptr;
    if (!url) {
        fail(error, kTryLater, QStringLiteral("Requested IFrame URL; didn't get any from server."));
        return {};
    }
    // The parser has already turned entities such as &amp; into characters.
    const QString text = nodeText(url).trimmed();
    // StrictMode makes the URL invalid when it contains characters such as spaces, instead of
    // repairing them.
    QUrl result(dw::stringByUnescapingXMLEntities(text), QUrl::StrictMode);
    if (!result.isValid() || result.scheme().isEmpty()) {
        fail(error, kTryLater,
             QStringLiteral("Couldn't extract IFrame url from server response; got urlString: %1").arg(text));
        return {};
    }
    return result;
}

} // namespace

// --- generator ---

QString DWPXmlGenerator::frameworkVersion()
{
    // The version is a string macro defined by the build. It fills the DWPversion attribute of
    // every generated document.
    return QStringLiteral(DWP_BUNDLE_VERSION);
}

// Each value is passed to the stylesheet as an XPath literal in apostrophes, so a straight
// apostrophe would end the literal early. It is replaced with U+2019, so "Don't" becomes "Don’t".
// Double quotes are left alone.
QString DWPXmlGenerator::escapeXSLTArgumentString(const QString& text)
{
    QString escaped = text;
    return escaped.replace(QLatin1Char('\''), QChar(0x2019));
}

// QT_TRANSLATE_NOOP keeps the English texts in the table where translation tools can find them.
// Translation happens on each call through DWPLocalized, in the language current at that moment.
QList<std::pair<QByteArray, QByteArray>> DWPXmlGenerator::argumentsForPreFlightXSLT()
{
    static const std::pair<const char*, const char*> texts[] = {
        {"headline", QT_TRANSLATE_NOOP("DWPayment", "Shopping Cart")},
        {"header_item", QT_TRANSLATE_NOOP("DWPayment", "Item")},
        {"header_quantity", QT_TRANSLATE_NOOP("DWPayment", "Quantity")},
        {"header_price", QT_TRANSLATE_NOOP("DWPayment", "Price")},
        {"title", QT_TRANSLATE_NOOP("DWPayment", "Dunmerrow Store")},
        {"noCreditCard", QT_TRANSLATE_NOOP("DWPayment", "No Credit Card?")},
        {"help", QT_TRANSLATE_NOOP("DWPayment", "Need Help?")},
        {"totalName", QT_TRANSLATE_NOOP("DWPayment", "Total")},
        {"vatName", QT_TRANSLATE_NOOP("DWPayment", "VAT")},
    };
    QList<std::pair<QByteArray, QByteArray>> arguments;
    // Each value is the translated text in apostrophes, encoded as UTF-8; for example, headline
    // becomes 'Shopping Cart' in English.
    for (const auto& [name, english] : texts)
        arguments.append(
            {QByteArray(name),
             (QLatin1Char('\'') + escapeXSLTArgumentString(DWPLocalized(english)) + QLatin1Char('\'')).toUtf8()});
    return arguments;
}

// Children go under the root in this order: ShoppingCart, userData, amount, currency. paid_vat is
// the final price with the applied rate minus the price without VAT: 1190 and 1000 give 190. With
// no VAT owed, the rate is nullopt and paid_vat is 0.
QByteArray DWPXmlGenerator::createTransactionXML(const DWPTransaction& transaction)
{
    DocPtr doc = requestFrame("TransactionCreateRequest");
    xmlNode* root = xmlDocGetRootElement(doc.get());
    const QString currency = transaction.userCurrency();
    const std::optional<qint64> rate = appliedRate(transaction);

    xmlNode* cartNode = addElement(root, "ShoppingCart");
    const auto& cart = transaction.shoppingCart();
    // Without a cart, the ShoppingCart element is still written, empty.
    if (cart) {
        for (const DWPSaleItemPtr& item : cart->saleItems()) {
            xmlNode* node = addElement(cartNode, "SaleItem");
            addText(node, "saleID", item->itemID());
            addText(node, "name", item->itemDesc());
            addText(node, "quantity", QString::number(item->quantity()));
            addText(node, "netPrice", item->netPrices().value(currency).toString());
            addText(node, "paid_vat",
                    QString::number(item->finalPriceForCurrency(currency, rate) -
                                    item->finalPriceForCurrency(currency, std::nullopt)));
            // A null payload adds nothing, while an empty non-null one adds an empty payload
            // element.
            if (!item->itemPayload().isNull())
                addText(node, "payload", item->itemPayload());
        }
        if (!cart->payload().isNull())
            addText(cartNode, "payload", cart->payload());
    }

    xmlNode* user = addElement(root, "userData");
    addText(user, "name", transaction.userName());
    addText(user, "street", transaction.userStreet());
    addText(user, "city", transaction.userCity());
    addText(user, "zipCode", transaction.userZipCode());
    // The price and its VAT were decided above from the territory itself.
    addText(user, "country", DWPEuroTester::gatewayCountryCode(transaction.userCountry()));
    addText(user, "language", transaction.userLanguage());
    addText(user, "mail", transaction.userMail());
    addText(user, "wantsNewsletter", transaction.userWantsNewsletter() ? QStringLiteral("1") : QStringLiteral("0"));
    // The VAT ID is sent only when the buyer uses one and it was validated, and only in normalized
    // form, so "de 123 456 789" goes out as "DE123456789".
    if (transaction.userUsesVatId() && transaction.isVatValid())
        addText(user, "vatId", DWPVatIdTester::normalizeVatId(transaction.userVatId()));

    // The amount is the raw integer, unlike the formatted prices of the BOM and mini-store
    // documents.
    addText(root, "amount", QString::number(transaction.finalPrice()));
    addText(root, "currency", currency);
    return serialiseBytes(doc.get());
}

// Each part is optional. products appears only for a non-empty ID list. vat and xslt are empty
// elements that ask for those parts, which productInfoFromProductInfoResponse then expects.
QByteArray DWPXmlGenerator::productInfoXML(const QStringList& productIds, bool includeVAT, bool includeXSLT)
{
    DocPtr doc = requestFrame("TransactionProductInfoRequest");
    xmlNode* root = xmlDocGetRootElement(doc.get());
    if (!productIds.isEmpty()) {
        xmlNode* products = addElement(root, "products");
        for (const QString& id : productIds)
            addText(products, "id", id);
    }
    if (includeVAT)
        addElement(root, "vat");
    if (includeXSLT)
        addElement(root, "xslt");
    return serialiseBytes(doc.get());
}

QByteArray DWPXmlGenerator::abortTransactionXML(const QString& transactionID)
{
    return transactionRequest("TransactionAbortRequest", transactionID);
}

QByteArray DWPXmlGenerator::infoOnTransactionXML(const QString& transactionID)
{
    return transactionRequest("TransactionInfoRequest", transactionID);
}

QByteArray DWPXmlGenerator::webFrameURLXML(const QString& transactionID)
{
    return transactionRequest("TransactionWebFrameRequest", transactionID);
}

QByteArray DWPXmlGenerator::iFrameURLXML(const QString& transactionID)
{
    return transactionRequest("TransactionIFrameRequest", transactionID);
}

QByteArray DWPXmlGenerator::paymentStateXML(const QString& transactionID)
{
    return transactionRequest("TransactionPaymentStateRequest", transactionID);
}

// VAT is the final price minus the cart's net total, and the net total falls back to 0 when there
// is no cart or no total. Example: final 1190 and net 1000 give VAT 190, shown with the applied
// rate. When the VAT is 0, the percent is "0" and the amount is the formatted "000".
QByteArray DWPXmlGenerator::bomDocument(const DWPTransaction& transaction)
{
    DocPtr doc = requestFrame("DWP_BOM");
    xmlNode* root = xmlDocGetRootElement(doc.get());
    const QString currency = transaction.userCurrency();
    const std::optional<qint64> rate = appliedRate(transaction);
    xmlNode* cartNode = addElement(root, "ShoppingCart");
    qint64 net = 0;
    if (const auto& cart = transaction.shoppingCart()) {
        for (const DWPSaleItemPtr& item : cart->saleItems()) {
            xmlNode* node = addElement(cartNode, "SaleItem");
            addText(node, "name", item->itemDesc());
            addText(node, "quantity", QString::number(item->quantity()));
            addText(node, "price", currencyText(item->finalPriceForCurrency(currency, rate)));
        }
        net = cart->totalForCurrency(currency, std::nullopt).value_or(0);
    }
    const qint64 vat = transaction.finalPrice() - net;
    xmlNode* vatNode = addElement(root, "vat");
    addText(vatNode, "percent", vat != 0 ? rateAsHundredths(rate) : QStringLiteral("0"));
    addText(vatNode, "amount", vat != 0 ? currencyText(vat) : dw::currencyValue(QStringLiteral("000")));
    addText(root, "total", currencyText(transaction.finalPrice()));
    addText(root, "currency", currency);
    return serialiseBytes(doc.get());
}

// Only radio and checkbox groups are written; any other selection type is logged and skipped. An
// item is marked selected when its uniqueID is among the group's selected IDs. The prices include
// VAT only when the buyer owes it.
QByteArray DWPXmlGenerator::miniStoreDocument(const DWPTransaction& transaction)
{
    DocPtr doc = requestFrame("DWP_MiniStore");
    xmlNode* root = xmlDocGetRootElement(doc.get());
    const QString currency = transaction.userCurrency();
    const std::optional<qint64> rate = appliedRate(transaction);
    xmlNode* groups = addElement(root, "groups");
    if (const auto& cart = transaction.shoppingCart()) {
        for (const DWPSaleItemGroupPtr& group : cart->saleItemGroups()) {
            const DWPSelectionType type = group->selectionType();
            if (type != DWPRadioSelectionType && type != DWPCheckboxSelectionType) {
                qCWarning(lcPayment).noquote()
                    << QStringLiteral("ERROR: invalid selectionType (%1) while creating MiniStore XML").arg(type);
                continue;
            }
            xmlNode* node = addElement(groups, "group");
            addText(node, "name", group->name());
            addText(node, "description", group->description());
            addText(node, "imageURL", group->imageURL().toString());
            addText(node, "selectionType",
                    type == DWPRadioSelectionType ? QStringLiteral("radio") : QStringLiteral("checkbox"));
            xmlNode* items = addElement(node, "fullItems");
            for (const DWPSaleItemPtr& item : group->fullItems()) {
                xmlNode* itemNode = addElement(items, "fullItem");
                addText(itemNode, "name", item->itemDesc());
                addText(itemNode, "id", item->itemID());
                addText(itemNode, "info", item->itemInfo());
                addText(itemNode, "selected",
                        group->selectedSaleItemsUUIDs().contains(item->uniqueID()) ? QStringLiteral("true")
                                                                                   : QStringLiteral("false"));
                addText(itemNode, "uniqueID", item->uniqueID());
                addText(itemNode, "price", currencyText(item->finalPriceForCurrency(currency, rate)));
            }
        }
    }
    xmlNode* currencyNode = addElement(root, "currency");
    addText(currencyNode, "symbol", dw::currencyCodeToSymbol(currency));
    addText(currencyNode, "code", currency);
    // A buyer who owes no VAT gets the rate formatted from "000", the same zero form the BOM uses.
    addText(root, "vatRate",
            transaction.userHasToPayVAT() ? rateAsHundredths(transaction.vatRate())
                                          : dw::currencyValue(QStringLiteral("000")));
    return serialiseBytes(doc.get());
}

QByteArray DWPXmlGenerator::storePageFromDocument(const QByteArray& document, const QByteArray& xslt, DWPError* error)
{
    return transform(document, xslt, error);
}

QByteArray DWPXmlGenerator::bomXMLForTransaction(const DWPTransaction& transaction, DWPError* error)
{
    // The BOM and the mini store are both rendered with the transaction's bomXslt.
    return transform(bomDocument(transaction), transaction.bomXslt(), error);
}

QByteArray DWPXmlGenerator::miniStoreXMLForTransaction(const DWPTransaction& transaction, DWPError* error)
{
    return transform(miniStoreDocument(transaction), transaction.bomXslt(), error);
}

// --- extractor ---

QString DWPXmlExtractor::transactionIdFromCreateResponse(const QByteArray& answer, DWPError* error)
{
    if (error)
        *error = {};
    // Any parse failure, a missing transactionID or a duplicated one all end in the same try-later
    // error.
    DocPtr doc = parse(answer, nullptr);
    xmlNode* node = doc ? uniqueChild(doc.get(), "transactionID") : nullptr;
    if (!node) {
        fail(error, kTryLater, QStringLiteral("Couldn't find unique transactionID in TransactionCreateResponse"));
        return {};
    }
    return nodeText(node);
}

// Each part is checked only when its out-pointer is given, and the first missing part fails the
// whole call. Outputs filled before that point keep their new values. Products are keyed by their
// id child: a product without one is keyed under an empty string, and a later product with the
// same key replaces the earlier one.
bool DWPXmlExtractor::productInfoFromProductInfoResponse(const QByteArray& answer, QVariantMap* outProductInfo,
                                                         std::optional<qint64>* outVAT, QByteArray* outXSLT,
                                                         DWPError* error)
{
    if (error)
        *error = {};
    DocPtr doc = parse(answer, nullptr);
    if (!doc) {
        fail(error, kTryLater, QStringLiteral("Expected product info, but didn't find any in the returned XML."));
        return false;
    }
    if (outProductInfo) {
        xmlNode* products = uniqueChild(doc.get(), "products");
        if (!products) {
            fail(error, kTryLater, QStringLiteral("Expected product info, but didn't find any in the returned XML."));
            return false;
        }
        const QList<xmlNode*> productNodes = childElements(products, "product");
        if (productNodes.isEmpty()) {
            fail(error, kTryLater, QStringLiteral("We requested product info, but got an empty response."));
            return false;
        }
        QVariantMap infos;
        for (xmlNode* product : productNodes) {
            QVariantMap info;
            for (xmlNode* child = product->children; child; child = child->next)
                if (child->type == XML_ELEMENT_NODE)
                    info.insert(fromX(child->name), nodeText(child));
            infos.insert(info.value(QStringLiteral("id")).toString(), info);
        }
        *outProductInfo = infos;
    }
    if (outVAT) {
        xmlNode* vat = uniqueChild(doc.get(), "vat");
        if (!vat) {
            fail(error, kTryLater, QStringLiteral("Expected VAT rate, but didn't find any in the returned XML."));
            return false;
        }
        *outVAT = nodeText(vat).trimmed().toLongLong();
    }
    if (outXSLT) {
        xmlNode* xslt = uniqueChild(doc.get(), "xslt");
        if (!xslt) {
            fail(error, kTryLater, QStringLiteral("Expected XSLT data, but didn't find any in the returned XML."));
            return false;
        }
        const QByteArray bytes = dw::dataByDecodingBase64(withoutWhiteSpace(nodeText(xslt)), false);
        // Base64 that decodes to nothing, including an empty element, counts as missing XSLT.
        if (bytes.isEmpty()) {
            fail(error, kTryLater, QStringLiteral("Error while trying to decode the XSLT; it's empty."));
            return false;
        }
        *outXSLT = bytes;
    }
    return true;
}

QUrl DWPXmlExtractor::iFrameURLFromIFrameResponse(const QByteArray& answer, DWPError* error)
{
    return frameURL(answer, error);
}

QUrl DWPXmlExtractor::webFrameURLFromIFrameResponse(const QByteArray& answer, DWPError* error)
{
    return frameURL(answer, error);
}

QString DWPXmlExtractor::paymentStateFromPaymentResponse(const QByteArray& answer, DWPError* error)
{
    if (error)
        *error = {};
    DocPtr doc = parse(answer, nullptr);
    xmlNode* node = doc ? uniqueChild(doc.get(), "payState") : nullptr;
    if (!node) {
        fail(error, kContactSupport, QStringLiteral("Couldn't find unique payState in PaymentStateResponse"));
        return {};
    }
    return nodeText(node);
}

// A missing responsePayload returns an empty array with no error. An element that decodes to
// nothing returns empty with an error, so only the error tells the two cases apart.
QByteArray DWPXmlExtractor::payloadFromPaymentResponse(const QByteArray& answer, DWPError* error)
{
    if (error)
        *error = {};
    DocPtr doc = parse(answer, nullptr);
    xmlNode* node = doc ? uniqueChild(doc.get(), "responsePayload") : nullptr;
    if (!node)
        return {};
    QByteArray bytes = dw::dataByDecodingBase64(withoutWhiteSpace(nodeText(node)), false);
    if (bytes.isEmpty())
        fail(error, kContactSupport, QStringLiteral("Error while trying to decode the responsePayload; it's empty."));
    return bytes;
}

// --- checker ---

bool DWPXmlChecker::isValidXml(const QByteArray& document, DWPError* outError, QString* outRootName)
{
    // The root name is set before validation, so the caller learns it even for a document that
    // fails the schema.
    DocPtr doc = parse(document, outError);
    if (!doc)
        return false;
    if (outRootName)
        *outRootName = fromX(xmlDocGetRootElement(doc.get())->name);
    if (!validate(doc.get(), outError))
        return false;
    // The error is cleared only on success; every failure leaves a parser or schema error in its
    // place.
    if (outError)
        *outError = {};
    return true;
}

// True only for exactly one ack child whose text is exactly "success", with no trimming, so "
// success" is a failure, as is an answer that does not parse.
bool DWPXmlChecker::responseIsSuccess(const QByteArray& answer)
{
    DocPtr doc = parse(answer, nullptr);
    xmlNode* ack = doc ? uniqueChild(doc.get(), "ack") : nullptr;
    return ack && nodeText(ack) == u"success";
}

// Returns the text of every Errors child of the root, in order. An answer that does not parse
// gives an empty list, the same as an answer without errors.
QStringList DWPXmlChecker::errorsFromResponse(const QByteArray& answer)
{
    QStringList texts;
    DocPtr doc = parse(answer, nullptr);
    if (doc)
        for (xmlNode* node : childElements(xmlDocGetRootElement(doc.get()), "Errors"))
            texts.append(nodeText(node));
    return texts;
}
