// dwebay-tool: the generated eBay classes of DWEBay from the command line.
//
//   dwebay-tool classes [--kind data|message]   the class names, one a line
//   dwebay-tool tables CLASS                    the class's tables as JSON
//   dwebay-tool dump CLASS FILE                 the document in FILE read into CLASS, as JSON
//   dwebay-tool roundtrip CLASS FILE            reads FILE, writes it, and says whether it reads back equal
//   dwebay-tool send --url URL --verb VERB [--token T] FILE
//                                               sends the request document in FILE to the Trading API
//                                               at URL as the call VERB and prints the reply (a gzip
//                                               body inflated; a reply without a body or one that is
//                                               no text is a failure); with a token, the token goes
//                                               into the request first
//
// FILE may be "-" for standard input. A dump shows every field that is set (scalars only when not
// 0 or NO) under its key; nested records carry their class as "$class", dates stand in the form
// that the XML carries, bytes as Base64. Exits 1 when a document cannot be read or does not read
// back equal or no reply came (the console line on standard error says why), 2 on wrong usage.
// The developer, application and certificate IDs are left empty; site 0, compatibility level 747.

#include "DWEBay2/DWEbayConnector.h"
#include "DWEBay2/types/EBayAbstractRequestType.h"
#include "DWEBay2/types/EBayTypes.h"
#include "DWGeneratedObject/DWGeneratedObject.h"
#include "platform/core/RegularFile.h"

#include "platform/core/ConsoleLog.h"
#include "platform/core/PrintableText.h"

#include "DWKit/NSData+DWExtensions.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

#include <cstdio>
#include <optional>

namespace {

int usage()
{
    dw::printText(stderr, QStringLiteral("usage: dwebay-tool classes [--kind data|message]\n"
                                         "       dwebay-tool tables CLASS\n"
                                         "       dwebay-tool dump CLASS FILE\n"
                                         "       dwebay-tool roundtrip CLASS FILE\n"
                                         "       dwebay-tool send --url URL --verb VERB [--token T] FILE\n"));
    return 2;
}

void print(const QByteArray& text)
{
    dw::printText(stdout, QString::fromUtf8(text));
}

// A message about a file or a name from the command line, which may hold anything.
void printError(const QString& message)
{
    dw::printLine(stderr, QStringLiteral("dwebay-tool: ") + message);
}

// A dump quotes the document's texts: JSON escapes their C0 controls, not C1 ones.
void printJson(const QJsonObject& json)
{
    dw::printText(stdout, QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Indented)),
                  dw::PrintableEscape::Json);
}

const DWGeneratedClass* classNamed(const QString& name)
{
    const DWGeneratedClass* cls = EBayTypes::registry().classNamed(name);
    if (!cls)
        printError(QStringLiteral("no class named %1 (see dwebay-tool classes)").arg(name));
    return cls;
}

QJsonObject tableJson(const DWGeneratedClass::Table& table)
{
    QJsonObject json;
    for (auto it = table.cbegin(); it != table.cend(); ++it)
        json.insert(it.key(), it.value());
    return json;
}

QJsonValue valueJson(const QVariant& value, DWValueType type);

QJsonObject objectJson(const DWGeneratedObject& object)
{
    QJsonObject json{{QStringLiteral("$class"), object.generatedClass().name()}};
    const DWGeneratedClass& cls = object.generatedClass();
    for (int i = 0; i < cls.fieldCount(); ++i) {
        const DWFieldRow& row = cls.field(i);
        const QVariant value = object.fieldValue(i);
        if (!value.isValid())
            continue;
        const QString key = QString::fromLatin1(row.key);
        if (row.kind == DWFieldKind::Repeated) {
            QJsonArray items;
            for (const QVariant& item : value.toList())
                items.append(valueJson(item, row.valueType));
            json.insert(key, items);
            continue;
        }
        const bool zero = (row.valueType == DWValueType::Bool && !value.toBool()) ||
                          (row.valueType == DWValueType::Integer && value.toLongLong() == 0) ||
                          (row.valueType == DWValueType::Double && value.toDouble() == 0.0);
        if (!zero || row.kind == DWFieldKind::Content)
            json.insert(key, valueJson(value, row.valueType));
    }
    return json;
}

QJsonValue valueJson(const QVariant& value, DWValueType type)
{
    switch (type) {
    case DWValueType::Text:
        return value.toString();
    case DWValueType::Date:
        return value.toDateTime().toUTC().toString(Qt::ISODateWithMs);
    case DWValueType::Data:
        return QString::fromLatin1(value.toByteArray().toBase64());
    case DWValueType::Bool:
        return value.toBool();
    case DWValueType::Integer:
        return value.toLongLong();
    case DWValueType::Double:
        return value.toDouble();
    case DWValueType::Object:
        if (const DWGeneratedObjectPtr object = DWGeneratedObject::objectFromVariant(value))
            return objectJson(*object);
        return QJsonValue::Null;
    }
    return QJsonValue::Null;
}

// The largest eBay document read: past the largest reply the program accepts, with room.
constexpr qint64 kMaximumDocumentBytes = qint64(256) << 20;

// Only an ordinary file (or the standard input, "-") of a document's size is read.
bool readFile(const QString& path, QByteArray& contents)
{
    QString error;
    std::optional<QByteArray> bytes = dw::readRegularFileOrStandardInput(path, kMaximumDocumentBytes, &error);
    if (!bytes) {
        printError(QStringLiteral("%1: %2").arg(path, error));
        return false;
    }
    contents = std::move(*bytes);
    return true;
}

DWGeneratedObjectPtr parse(const DWGeneratedClass& cls, const QString& path, const QByteArray& data)
{
    QString error;
    DWGeneratedObjectPtr object = cls.requestWithXMLData(data, &error);
    if (!object)
        printError(QStringLiteral("%1: %2").arg(path, error));
    return object;
}

int listClasses(const QStringList& options)
{
    std::optional<DWGeneratedClass::Kind> kind;
    if (options.size() == 2 && options[0] == QStringLiteral("--kind") && options[1] == QStringLiteral("data"))
        kind = DWGeneratedClass::DataType;
    else if (options.size() == 2 && options[0] == QStringLiteral("--kind") && options[1] == QStringLiteral("message"))
        kind = DWGeneratedClass::Message;
    else if (!options.isEmpty())
        return usage();
    QByteArray text;
    for (const DWGeneratedClass* cls : EBayTypes::registry().allClasses()) {
        if (!kind || cls->kind() == *kind)
            text += cls->name().toUtf8() + '\n';
    }
    print(text);
    return 0;
}

int showTables(const DWGeneratedClass& cls)
{
    const DWGeneratedObjectPtr instance = cls.create();
    printJson({
        {QStringLiteral("class"), cls.name()},
        {QStringLiteral("superclass"), cls.superclass() ? cls.superclass()->name() : QString()},
        {QStringLiteral("kind"),
         cls.kind() == DWGeneratedClass::Message ? QStringLiteral("message") : QStringLiteral("data")},
        {QStringLiteral("elementName"), cls.elementName().isEmpty() ? QJsonValue() : QJsonValue(cls.elementName())},
        {QStringLiteral("namespace"), instance->xmlNamespace()},
        {QStringLiteral("hasSimpleContent"), cls.hasSimpleContent()},
        {QStringLiteral("elements"), tableJson(cls.elements())},
        {QStringLiteral("elementTypes"), tableJson(cls.elementTypes())},
        {QStringLiteral("multiElements"), tableJson(cls.multiElements())},
        {QStringLiteral("multiElementsTypes"), tableJson(cls.multiElementsTypes())},
        {QStringLiteral("attributeKeys"), tableJson(cls.attributeKeys())},
        {QStringLiteral("attributeTypes"), tableJson(cls.attributeTypes())},
        {QStringLiteral("booleanElements"), QJsonArray::fromStringList(cls.booleanElements())},
        {QStringLiteral("requiredNumberElements"), QJsonArray::fromStringList(instance->requiredNumberElements())},
    });
    return 0;
}

int dump(const DWGeneratedClass& cls, const QString& path)
{
    QByteArray data;
    if (!readFile(path, data))
        return 1;
    const DWGeneratedObjectPtr object = parse(cls, path, data);
    if (!object)
        return 1;
    printJson(objectJson(*object));
    return 0;
}

int roundTrip(const DWGeneratedClass& cls, const QString& path)
{
    QByteArray data;
    if (!readFile(path, data))
        return 1;
    const DWGeneratedObjectPtr object = parse(cls, path, data);
    if (!object)
        return 1;
    const DWGeneratedObjectPtr again = parse(cls, path + QStringLiteral(" (written again)"), object->xmlRequestData());
    if (!again)
        return 1;
    if (!again->isEqual(*object)) {
        dw::printLine(stdout, QStringLiteral("%1: differs after writing and reading it again").arg(path));
        return 1;
    }
    dw::printLine(stdout, QStringLiteral("%1: reads back equal").arg(path));
    return 0;
}

// The reply as text for a terminal: a gzip body is inflated (within the kit's bound), a body that
// is no text after that is refused rather than printed, and no body at all (a redirect, a server
// error, say) is a failure, never an empty success, told with the status that came instead.
int printReply(const QByteArray& body, const QString& url, int status)
{
    if (body.isEmpty()) {
        dw::printLine(stderr,
                      status > 0
                          ? QStringLiteral("dwebay-tool: %1 answered HTTP %2 with an empty body").arg(url).arg(status)
                          : QStringLiteral("dwebay-tool: no reply body came from %1\n").arg(url));
        return 1;
    }
    const std::optional<QByteArray> inflated = dw::inflateGzipWhilePossible(body);
    if (!inflated) {
        dw::printLine(stderr, QStringLiteral("dwebay-tool: the reply from %1 is gzip that does not inflate").arg(url));
        return 1;
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(*inflated);
    if (utf8.hasError() || inflated->contains('\0')) {
        dw::printLine(stderr, QStringLiteral("dwebay-tool: the reply from %1 is no text (%2 bytes); not printed")
                                  .arg(url)
                                  .arg(inflated->size()));
        return 1;
    }
    return dw::printText(stdout, text) ? 0 : 1;
}

int send(const QStringList& arguments)
{
    QString url, verb, path;
    std::optional<QString> token;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (argument == QStringLiteral("--url") && hasValue)
            url = arguments[++i];
        else if (argument == QStringLiteral("--verb") && hasValue)
            verb = arguments[++i];
        else if (argument == QStringLiteral("--token") && hasValue)
            token = arguments[++i];
        else if (path.isNull() && (argument == QStringLiteral("-") || !argument.startsWith(u'-')))
            path = argument;
        else
            return usage();
    }
    if (url.isEmpty() || verb.isEmpty() || path.isNull())
        return usage();

    QByteArray data;
    if (!readFile(path, data))
        return 1;
    DWEbayConnector connector(url, 0, 747);
    std::optional<QByteArray> reply;
    if (token) {
        const DWGeneratedClass* cls =
            EBayTypes::registry().classNamed(QStringLiteral("EBay") + verb + QStringLiteral("RequestType"));
        if (!cls || !cls->isSubclassOf(EBayAbstractRequestType::staticClass())) {
            printError(QStringLiteral("no request class for the call %1").arg(verb));
            return 1;
        }
        const DWGeneratedObjectPtr request = parse(*cls, path, data);
        if (!request)
            return 1;
        connector.setToken(*token);
        reply = connector.sendRequestWithToken(std::static_pointer_cast<EBayAbstractRequestType>(request), verb);
    } else {
        reply = connector.sendRequestString(QString::fromUtf8(data), verb);
    }
    if (!reply)
        return 1;
    return printReply(*reply, url, connector.lastHTTPStatus());
}

} // namespace

static int run(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    if (arguments.isEmpty())
        return usage();
    const QString& command = arguments[0];
    if (command == QStringLiteral("classes"))
        return listClasses(arguments.mid(1));
    if (command == QStringLiteral("tables") && arguments.size() == 2) {
        const DWGeneratedClass* cls = classNamed(arguments[1]);
        return cls ? showTables(*cls) : 2;
    }
    if ((command == QStringLiteral("dump") || command == QStringLiteral("roundtrip")) && arguments.size() == 3) {
        const DWGeneratedClass* cls = classNamed(arguments[1]);
        if (!cls)
            return 2;
        return command == QStringLiteral("dump") ? dump(*cls, arguments[2]) : roundTrip(*cls, arguments[2]);
    }
    if (command == QStringLiteral("send"))
        return send(arguments.mid(1));
    return usage();
}

int main(int argc, char** argv)
{
    // A tool reads "logLevel" from its environment, not from the program's settings.
    setIsNSApplication(false);
    // Input that slips past the checks must still end in a message, never in an abort.
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        printError(QStringLiteral("cannot go on: %1").arg(QString::fromUtf8(e.what())));
        return 1;
    }
}
