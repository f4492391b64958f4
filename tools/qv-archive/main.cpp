// qv-archive FILE
//
// Prints a keyed archive (a listing document, a log entry, a stored record) as indented JSON, to
// see what a file holds without the program. Objects show their class as "$class" and their
// superclasses as "$classes"; platform values that JSON lacks (data, dates, decimal numbers,
// styled text, pictures) are objects with a "$class" too. A value that the archive shares between
// several places (an object, a list, a dictionary, a long text) is printed in full once, with
// "$id": n (an object) or as {"$id": n, "$value": ...} (any other value), and as {"$ref": n}
// wherever else it stands, so the output grows with the file and not with its references. The
// output is written as it is made. Exits 1 with a message on standard error when the file cannot
// be read as a keyed archive or the output cannot be written, 2 on wrong usage.

#include "platform/archive/ArchivedAttributedString.h"
#include "platform/archive/ArchivedDecimalNumber.h"
#include "platform/archive/ArchivedImage.h"
#include "platform/archive/KeyedUnarchiver.h"
#include "platform/core/ConsoleLog.h"
#include "platform/core/PrintableText.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <cmath>
#include <cstdio>
#include <exception>

namespace {

// Texts and data shorter than this are printed wherever they stand, however often they do.
constexpr qsizetype kSharedScalarSize = 64;

// Copies runs of characters that need no escape in one piece through `flush`, breaking a run only
// at a character to escape; `plain` marks where the pending run starts. For a"b the loop reaches i
// = 1, flushes "a", writes \" and sets `plain` to 2; the final flush adds "b", giving "a\"b" in
// quotes.
QByteArray jsonString(QStringView text)
{
    QByteArray out;
    out.reserve(text.size() + 2);
    out.append('"');
    qsizetype plain = 0; // start of the characters not yet written
    const auto flush = [&](qsizetype end) { out.append(text.sliced(plain, end - plain).toUtf8()); };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // A valid surrogate pair stays in the pending run, where the UTF-8 conversion of the slice
        // encodes it as one character; stepping past the low half keeps that half from being taken
        // as an unpaired surrogate.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        const bool quote = c == u'"' || c == u'\\';
        // Control characters and unpaired surrogates, which UTF-8 cannot hold, become escapes.
        if (!quote && c >= 0x20 && !QChar::isSurrogate(c))
            continue;
        // The pending run ends before the character to escape, and the next run starts after it,
        // so that character is written only in escaped form.
        flush(i);
        plain = i + 1;
        if (quote)
            out.append('\\').append(char(c));
        else if (c == u'\n')
            out.append("\\n");
        else
            out.append("\\u").append(QByteArray::number(c, 16).rightJustified(4, '0'));
    }
    flush(text.size());
    out.append('"');
    return out;
}

// JSON has no NaN or infinity, so those print as null; finite values use the shortest digits that
// read back as the same double, so 0.1 prints as 0.1.
QByteArray jsonNumber(double value)
{
    if (!std::isfinite(value))
        return "null";
    return QString::number(value, 'g', QLocale::FloatingPointShortest).toLatin1();
}

// A value the archive may share: its identity (the shared data every copy of it points to), or
// null for a value printed wherever it stands.
const void* identityOf(const QVariant& value)
{
    // Two values get the same identity only when they point at the same data, so equal values that
    // do not share data are counted and printed separately.
    const int type = value.typeId();
    if (type == qMetaTypeId<dw::ArchivedObjectPtr>())
        return value.value<dw::ArchivedObjectPtr>().get();
    if (type == qMetaTypeId<dw::ArchivedImage>())
        return value.value<dw::ArchivedImage>().archivedObject().get();
    if (type == qMetaTypeId<dw::ArchivedAttributedString>()) {
        const auto text = value.value<dw::ArchivedAttributedString>();
        // A text with runs is identified by its runs' buffer; one without runs counts as shared
        // only when its string is long.
        if (!text.runs.isEmpty())
            return text.runs.constData();
        return text.string.size() >= kSharedScalarSize ? text.string.constData() : nullptr;
    }
    switch (type) {
    case QMetaType::QVariantList: {
        // An empty list or map yields null, as it has no element data to identify it by, and is
        // printed wherever it stands.
        const QVariantList list = value.toList();
        return list.isEmpty() ? nullptr : list.constData();
    }
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        return map.isEmpty() ? nullptr : &*map.constBegin();
    }
    case QMetaType::QString: {
        const QString text = value.toString();
        return text.size() >= kSharedScalarSize ? text.constData() : nullptr;
    }
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return bytes.size() >= kSharedScalarSize ? bytes.constData() : nullptr;
    }
    default:
        return nullptr;
    }
}

class JsonPrinter
{
public:
    explicit JsonPrinter(std::FILE* out) : m_out(out) {}

    // Counts the uses of every shared value, descending into each one once.
    void countUses(const QVariant& value)
    {
        // A reference is followed to its target, so uses through references and direct uses are
        // counted on the same identity.
        if (value.typeId() == qMetaTypeId<dw::ArchiveReference>())
            return countUses(value.value<dw::ArchiveReference>().target);
        if (const void* identity = identityOf(value)) {
            // A second or later sighting is only counted; not descending again keeps the walk to
            // one visit per shared value and ends a cycle that runs through one.
            if (++m_uses[identity] > 1)
                return;
        }
        forEachChild(value, [this](const QString&, const QVariant& child) { countUses(child); });
    }

    // countUses() must have walked the whole root before this, since print() decides at a value's
    // first place whether later places will refer to it.
    void printDocument(const QVariant& root)
    {
        write("{\n    \"root\": ");
        print(root, 1);
        write("\n}\n");
    }

    // Output is buffered, so a failed write may show only at the flush; ferror also reports any
    // earlier fwrite that failed, making this false if any part of the output was lost.
    bool finish() { return std::fflush(m_out) == 0 && !std::ferror(m_out); }

private:
    // The children of a value, each with its key ("" in lists).
    template<class F>
    static void forEachChild(const QVariant& value, F visit)
    {
        const int type = value.typeId();
        if (type == qMetaTypeId<dw::ArchivedObjectPtr>()) {
            if (const auto opaque =
                    std::dynamic_pointer_cast<dw::OpaqueArchivedObject>(value.value<dw::ArchivedObjectPtr>())) {
                for (auto it = opaque->fields().constBegin(); it != opaque->fields().constEnd(); ++it)
                    visit(it.key(), it.value());
            }
        } else if (type == qMetaTypeId<dw::ArchivedAttributedString>()) {
            for (const dw::ArchivedTextRun& run : value.value<dw::ArchivedAttributedString>().runs) {
                for (auto it = run.attributes.other.constBegin(); it != run.attributes.other.constEnd(); ++it)
                    visit(it.key(), it.value());
            }
        } else if (type == QMetaType::QVariantList) {
            for (const QVariant& element : value.toList())
                visit(QString(), element);
        } else if (type == QMetaType::QVariantMap) {
            const QVariantMap map = value.toMap();
            for (auto it = map.constBegin(); it != map.constEnd(); ++it)
                visit(it.key(), it.value());
        }
    }

    // Strings of the archive come from outside: JSON escapes their C0 controls, not C1 ones.
    void write(const QByteArray& bytes)
    {
        const QByteArray shown = dw::printableText(QString::fromUtf8(bytes), dw::PrintableEscape::Json).toUtf8();
        std::fwrite(shown.constData(), 1, size_t(shown.size()), m_out);
    }
    void newline(int level)
    {
        write("\n");
        // Four spaces of indentation per level.
        write(QByteArray(qsizetype(4) * level, ' '));
    }

    // An object's members: fixed ones first, then those printed by `rest`.
    template<class F>
    void printMembers(const QList<std::pair<QByteArray, QByteArray>>& fixed, int level, F rest)
    {
        // `first` is handed to `rest` by reference, so its members know whether a comma must
        // precede them; when neither the fixed list nor `rest` wrote a member, the object stays
        // "{}" on one line, otherwise the closing brace goes on its own line at `level`.
        write("{");
        bool first = true;
        for (const auto& [key, json] : fixed) {
            write(first ? "" : ",");
            first = false;
            newline(level + 1);
            write(jsonString(QString::fromLatin1(key)) + ": " + json);
        }
        rest(first);
        if (!first)
            newline(level);
        write("}");
    }

    // Writes ",\n<indent>"key": " before a member of an object opened by printMembers().
    void memberKey(bool* first, const QString& key, int level)
    {
        write(*first ? "" : ",");
        *first = false;
        newline(level + 1);
        write(jsonString(key) + ": ");
    }

    void print(const QVariant& value, int level)
    {
        if (value.typeId() == qMetaTypeId<dw::ArchiveReference>())
            return print(value.value<dw::ArchiveReference>().target, level);
        const void* identity = identityOf(value);
        // A value used at most once, or one without an identity, is printed in place with no id.
        if (identity && m_uses.value(identity) > 1) {
            // Every place after the first where a shared value stands prints only {"$ref": n}.
            if (const auto it = m_ids.constFind(identity); it != m_ids.constEnd()) {
                write("{\"$ref\": " + QByteArray::number(*it) + "}");
                return;
            }
            // Ids are handed out in print order from 1, so the full printing of an id always comes
            // before its references.
            const qint64 id = m_ids.size() + 1;
            // The id is recorded before the contents are printed, so a path from inside the value
            // back to itself prints as a $ref instead of recursing without end.
            m_ids.insert(identity, id);
            // An object carries its $id among its own members; any other shared value is wrapped
            // as {"$id": n, "$value": ...}.
            if (value.typeId() == qMetaTypeId<dw::ArchivedObjectPtr>()) {
                printObject(value.value<dw::ArchivedObjectPtr>(), level, id);
                return;
            }
            printMembers({{"$id", QByteArray::number(id)}}, level, [&](bool& first) {
                memberKey(&first, QStringLiteral("$value"), level);
                // printValue and not print, since print would now find the id just recorded and
                // write a $ref in place of the value.
                printValue(value, level + 1);
            });
            return;
        }
        printValue(value, level);
    }

    void printObject(const dw::ArchivedObjectPtr& object, int level, qint64 id = 0)
    {
        // A null object pointer prints as null, with no class members.
        if (!object) {
            write("null");
            return;
        }
        QByteArrayList chain;
        for (const QString& name : object->archiveClassChain())
            chain.append(jsonString(name));
        QList<std::pair<QByteArray, QByteArray>> fixed{{"$class", jsonString(object->archiveClassName())},
                                                       {"$classes", "[" + chain.join(", ") + "]"}};
        // An id of 0 stands for an object printed where it stands; real ids start at 1.
        if (id > 0)
            fixed.append({"$id", QByteArray::number(id)});
        printMembers(fixed, level, [&](bool& first) {
            // Each member goes through print, so a shared child turns into a full printing with
            // $id or into a $ref.
            forEachChild(dw::archiveValue(object), [&](const QString& key, const QVariant& child) {
                memberKey(&first, key, level);
                print(child, level + 1);
            });
        });
    }

    void printAttributedString(const dw::ArchivedAttributedString& text, int level)
    {
        printMembers({{"$class", "\"NSAttributedString\""}, {"string", jsonString(text.string)}}, level,
                     [&](bool& first) {
                         memberKey(&first, QStringLiteral("runs"), level);
                         write("[");
                         for (qsizetype i = 0; i < text.runs.size(); ++i) {
                             write(i == 0 ? "" : ",");
                             newline(level + 2);
                             printRun(text.runs[i], level + 2);
                         }
                         if (!text.runs.isEmpty())
                             newline(level + 1);
                         write("]");
                     });
    }

    void printRun(const dw::ArchivedTextRun& run, int level)
    {
        const dw::ArchivedTextAttributes& attributes = run.attributes;
        QList<std::pair<QByteArray, QByteArray>> fixed;
        // The size is printed only together with a font name; the color, alignment, underline and
        // strikethrough appear only when set.
        if (!attributes.fontName.isEmpty()) {
            fixed.append({"font", jsonString(attributes.fontName)});
            fixed.append({"size", jsonNumber(attributes.fontSize)});
        }
        if (const auto& c = attributes.color) {
            fixed.append({"color", "{\"red\": " + jsonNumber(c->red) + ", \"green\": " + jsonNumber(c->green) +
                                       ", \"blue\": " + jsonNumber(c->blue) + ", \"alpha\": " + jsonNumber(c->alpha) +
                                       "}"});
        }
        if (attributes.alignment != dw::ArchivedTextAlignment::None)
            fixed.append({"alignment", QByteArray::number(int(attributes.alignment))});
        if (attributes.underline != 0)
            fixed.append({"underline", QByteArray::number(attributes.underline)});
        if (attributes.strikethrough != 0)
            fixed.append({"strikethrough", QByteArray::number(attributes.strikethrough)});
        // The attributes' `other` entries are printed through print, matching the walk in
        // forEachChild, so their shared values were counted and get ids or refs.
        printMembers({{"length", QByteArray::number(run.length)}}, level, [&](bool& first) {
            memberKey(&first, QStringLiteral("attributes"), level);
            printMembers(fixed, level + 1, [&](bool& firstAttribute) {
                for (auto it = attributes.other.constBegin(); it != attributes.other.constEnd(); ++it) {
                    memberKey(&firstAttribute, it.key(), level + 1);
                    print(it.value(), level + 2);
                }
            });
        });
    }

    void printValue(const QVariant& value, int level)
    {
        // An invalid variant, such as a missing value, prints as null.
        if (!value.isValid()) {
            write("null");
            return;
        }
        const int type = value.typeId();
        if (type == qMetaTypeId<dw::ArchivedObjectPtr>())
            return printObject(value.value<dw::ArchivedObjectPtr>(), level);
        if (type == qMetaTypeId<dw::ArchivedDecimalNumber>())
            return write("{\"$class\": \"NSDecimalNumber\", \"value\": " + jsonString(value.toString()) + "}");
        if (type == qMetaTypeId<dw::ArchivedAttributedString>())
            return printAttributedString(value.value<dw::ArchivedAttributedString>(), level);
        if (type == qMetaTypeId<dw::ArchivedImage>()) {
            QByteArrayList sizes;
            // An image prints only the byte size of each representation, not its contents.
            for (const QByteArray& bytes : value.value<dw::ArchivedImage>().representations())
                sizes.append(QByteArray::number(bytes.size()));
            return write("{\"$class\": \"NSImage\", \"representationSizes\": [" + sizes.join(", ") + "]}");
        }
        switch (type) {
        case QMetaType::QString:
            return write(jsonString(value.toString()));
        case QMetaType::Bool:
            return write(value.toBool() ? "true" : "false");
        case QMetaType::Int:
        case QMetaType::LongLong:
            // Int and LongLong both print as integers through toLongLong, with no decimal point.
            return write(QByteArray::number(value.toLongLong()));
        case QMetaType::Double:
            return write(jsonNumber(value.toDouble()));
        case QMetaType::QByteArray:
            // The base64 alphabet needs no JSON escaping, so the text goes inside the quotes
            // unchanged.
            return write("{\"$class\": \"NSData\", \"base64\": \"" + value.toByteArray().toBase64() + "\"}");
        case QMetaType::QDateTime:
            return write("{\"$class\": \"NSDate\", \"time\": " +
                         jsonString(value.toDateTime().toString(Qt::ISODateWithMs)) + "}");
        case QMetaType::QVariantList: {
            const QVariantList list = value.toList();
            write("[");
            for (qsizetype i = 0; i < list.size(); ++i) {
                write(i == 0 ? "" : ",");
                newline(level + 1);
                // Each element goes through print, so shared elements become $id or $ref.
                print(list[i], level + 1);
            }
            if (!list.isEmpty())
                newline(level);
            write("]");
            return;
        }
        case QMetaType::QVariantMap:
            printMembers({}, level, [&](bool& first) {
                forEachChild(value, [&](const QString& key, const QVariant& child) {
                    memberKey(&first, key, level);
                    print(child, level + 1);
                });
            });
            return;
        default:
            // Any other type prints as its text from toString, which is empty for a type QVariant
            // cannot turn into text.
            write(jsonString(value.toString()));
        }
    }

    std::FILE* m_out;
    // Identity to the number of places the value stands in the archive, filled by countUses().
    QHash<const void*, qint64> m_uses;
    // Identity to the id given at the value's first printing; its size gives the next id.
    QHash<const void*, qint64> m_ids;
};

int run(const QString& path)
{
    QString error;
    const auto root = dw::KeyedUnarchiver::unarchiveObjectWithFile(path, &error);
    if (!root) {
        dw::printLine(stderr, QStringLiteral("qv-archive: %1: %2").arg(path, error));
        return 1;
    }
    JsonPrinter printer(stdout);
    // Counting runs over the whole tree before any output, as printing relies on the complete
    // counts.
    printer.countUses(*root);
    printer.printDocument(*root);
    if (!printer.finish()) {
        dw::printLine(stderr, QStringLiteral("qv-archive: cannot write the output"));
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    // A tool reads "logLevel" from its environment, not from the program's settings.
    setIsNSApplication(false);
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    // A lone argument starting with '-' is taken as an option, and there are none, so it gets the
    // usage line.
    if (arguments.size() != 2 || arguments[1].startsWith(u'-')) {
        dw::printLine(stderr, QStringLiteral("usage: qv-archive FILE"));
        return 2;
    }
    // An exception while reading or printing ends in a message and exit status 1; output already
    // written stays on standard output.
    try {
        return run(arguments[1]);
    } catch (const std::exception& e) {
        dw::printLine(
            stderr,
            QStringLiteral("qv-archive: %1: cannot be shown: %2").arg(arguments[1], QString::fromUtf8(e.what())));
    } catch (...) {
        dw::printLine(stderr, QStringLiteral("qv-archive: %1: cannot be shown").arg(arguments[1]));
    }
    return 1;
}
