/*
 * Reads and renders the values that templates see. valueForKeyPath splits a path on dots and
 * applies each key through valueForKey, which answers maps directly, spreads over lists element by
 * element, and asks objects through objectHasKey. objectHasKey tries MiscMergeKeyedObject, then
 * the registered presence tests in order, then whether a value comes back. describe builds the
 * printed text recursively, with nested elements quoted and indented. isNumeric and doubleOf share
 * a thread-local reading of text, and compare combines both with equality and text order.
 */
#include "description/MiscMerge/MiscMergeValues.h"

#include "platform/core/CocoaNumbers.h"
#include "platform/core/TypeName.h"

#include <QByteArray>
#include <QDateTime>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <cstdio>
#include <optional>
#include <typeinfo>
#include <vector>

namespace miscmerge {

namespace {

std::vector<KeyPresenceTest>& presenceTests()
{
    static std::vector<KeyPresenceTest> tests;
    return tests;
}

bool objectHasKey(const dw::KeyValueCoding& object, const QString& key)
{
    if (const auto* keyed = dynamic_cast<const MiscMergeKeyedObject*>(&object))
        return keyed->hasMiscMergeKey(key);
    // Tests run in the order they were added; the first one that answers decides.
    for (const KeyPresenceTest& test : presenceTests()) {
        if (const std::optional<bool> answer = test(object, key))
            return *answer;
    }
    // With no other test, a key whose value is nil counts as absent.
    return object.valueForKey(key).isValid();
}

bool isScalar(const QVariant& value)
{
    return dw::isNumberValue(value) || isText(value) || value.typeId() == QMetaType::QDateTime ||
           value.typeId() == QMetaType::QByteArray;
}

QVariant valueForKey(const QVariant& value, const QString& key, QString* unknownKey)
{
    if (!value.isValid())
        return QVariant();
    // A missing map entry gives nil without setting unknownKey.
    if (value.typeId() == QMetaType::QVariantMap)
        return value.toMap().value(key);
    // Each element answers the key on its own. Two maps with captions "a" and "b" give the list
    // ("a", "b"); elements lacking the key add nil entries.
    if (isList(value)) {
        QVariantList answers;
        for (const QVariant& element : value.toList())
            answers << valueForKey(element, key, unknownKey);
        return answers;
    }
    if (const dw::KeyValueCodingPtr object = dw::objectFromValue(value)) {
        if (!objectHasKey(*object, key)) {
            // Only the first unknown key is kept; later ones leave it as it stands.
            if (unknownKey && unknownKey->isNull())
                *unknownKey = key;
            return QVariant();
        }
        return object->valueForKey(key);
    }
    if (isScalar(value) && unknownKey && unknownKey->isNull())
        *unknownKey = key;
    return QVariant();
}

bool isSpace(QChar c)
{
    return c.isSpace();
}

// The length of the decimal number at the start of `text` after blanks (as the platform's
// scanner reads a double), or 0 when there is none.
qsizetype leadingNumberLength(QStringView text)
{
    // Optional blanks, an optional sign, ASCII digits, then an optional point and more digits; at
    // least one digit is needed. "  -12.5kg" gives 7, ".5" gives 2, and "-" or "." gives 0.
    qsizetype i = 0;
    while (i < text.size() && isSpace(text.at(i)))
        ++i;
    if (i < text.size() && (text.at(i) == u'+' || text.at(i) == u'-'))
        ++i;
    qsizetype digits = 0;
    while (i < text.size() && text.at(i).isDigit() && text.at(i).unicode() < 128) {
        ++i;
        ++digits;
    }
    if (i < text.size() && text.at(i) == u'.') {
        ++i;
        while (i < text.size() && text.at(i).unicode() >= '0' && text.at(i).unicode() <= '9') {
            ++i;
            ++digits;
        }
    }
    return digits > 0 ? i : 0;
}

QString realText(double value, int digits)
{
    char buffer[64];
    // %g with the given number of significant digits drops trailing zeros: 0.1 prints as "0.1",
    // 1.0/3 as "0.3333333333333333" and 1e20 as "1e+20".
    std::snprintf(buffer, sizeof buffer, "%.*g", digits, value);
    return QString::fromLatin1(buffer);
}

QString dataText(const QByteArray& data)
{
    QString out = QStringLiteral("<");
    const QByteArray hex = data.toHex();
    // Groups of eight hex digits, four bytes each, separated by blanks; empty data prints "<>".
    for (qsizetype i = 0; i < hex.size(); i += 8) {
        if (i > 0)
            out += u' ';
        out += QString::fromLatin1(hex.mid(i, 8));
    }
    return out + u'>';
}

QString describe(const QVariant& value, int indent, bool quoted);

QString describeElement(const QVariant& value, int indent)
{
    // A nil element inside a list or map prints "<null>", whereas a nil value at the top prints
    // "(null)".
    if (!value.isValid())
        return QStringLiteral("<null>");
    return describe(value, indent, true);
}

QString describe(const QVariant& value, int indent, bool quoted)
{
    if (!value.isValid())
        return QStringLiteral("(null)");
    const QString inner(indent + 4, u' ');
    const QString outer(indent, u' ');
    // Markup has its own type id, so it is caught before the switch and printed like text.
    if (isMarkup(value))
        return quoted ? quotedText(value.toString()) : value.toString();
    switch (value.typeId()) {
    case QMetaType::QString:
        return quoted ? quotedText(value.toString()) : value.toString();
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Double:
        return realText(value.toDouble(), 16);
    case QMetaType::Float:
        return realText(double(value.toFloat()), 7);
    case QMetaType::QDateTime:
        // Converted to UTC, so the suffix is always +0000.
        return value.toDateTime().toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss +0000"));
    case QMetaType::QByteArray:
        return dataText(value.toByteArray());
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        const QVariantList list = value.toList();
        QString out = QStringLiteral("(\n");
        for (qsizetype i = 0; i < list.size(); ++i) {
            out += inner + describeElement(list.at(i), indent + 4);
            out += i + 1 < list.size() ? QStringLiteral(",\n") : QStringLiteral("\n");
        }
        return out + outer + u')';
    }
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        QString out = QStringLiteral("{\n");
        for (auto it = map.constBegin(); it != map.constEnd(); ++it)
            out += inner + quotedText(it.key()) + QStringLiteral(" = ") + describeElement(it.value(), indent + 4) +
                   QStringLiteral(";\n");
        return out + outer + u'}';
    }
    default:
        break;
    }
    if (dw::isNumberValue(value)) {
        // Unsigned types go through toULongLong so that values above the signed range do not print
        // negative; 18446744073709551615 stays as it is.
        if (value.typeId() == QMetaType::ULongLong || value.typeId() == QMetaType::ULong ||
            value.typeId() == QMetaType::UInt || value.typeId() == QMetaType::UShort ||
            value.typeId() == QMetaType::UChar)
            return QString::number(value.toULongLong());
        return QString::number(value.toLongLong());
    }
    if (const dw::KeyValueCodingPtr object = dw::objectFromValue(value)) {
        const dw::KeyValueCoding& target = *object;
        // An object prints as its type name in angle brackets.
        return u'<' + dw::typeName(typeid(target)) + u'>';
    }
    return value.toString();
}

} // namespace

void addKeyPresenceTest(KeyPresenceTest test)
{
    presenceTests().push_back(std::move(test));
}

QVariant markupValue(const QString& html)
{
    // Markup reads as its text wherever a value is read as text (toString(), conditions).
    static const bool registered = QMetaType::registerConverter<MiscMergeMarkup, QString>(
        [](const MiscMergeMarkup& markup) { return markup.html; });
    (void)registered;
    return QVariant::fromValue(MiscMergeMarkup{html});
}

bool isMarkup(const QVariant& value)
{
    return value.typeId() == qMetaTypeId<MiscMergeMarkup>();
}

bool isText(const QVariant& value)
{
    return value.typeId() == QMetaType::QString || isMarkup(value);
}

bool isList(const QVariant& value)
{
    return value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList;
}

bool hasKey(const QVariant& value, const QString& key)
{
    if (value.typeId() == QMetaType::QVariantMap)
        return value.toMap().contains(key);
    if (const dw::KeyValueCodingPtr object = dw::objectFromValue(value))
        return !key.isEmpty() && objectHasKey(*object, key);
    return false;
}

QVariant valueForKeyPath(const QVariant& value, const QString& keyPath, QString* unknownKey)
{
    QVariant current = value;
    qsizetype from = 0;
    while (true) {
        // "pictures.caption" reads "pictures", then "caption" of that result; a path without a dot
        // is a single key, and a nil result ends the walk early.
        const qsizetype dot = keyPath.indexOf(u'.', from);
        const QString key = keyPath.mid(from, dot < 0 ? -1 : dot - from);
        current = valueForKey(current, key, unknownKey);
        if (dot < 0 || !current.isValid())
            return current;
        from = dot + 1;
    }
}

QString textOf(const QVariant& value)
{
    return describe(value, 0, false);
}

QString quotedText(const QString& text)
{
    // Empty text is not plain, so it prints as a pair of quotes; "a b" gives "\"a b\"".
    bool plain = !text.isEmpty();
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' ||
                        u == '$' || u == '/' || u == ':' || u == '.' || u == '-';
        if (!ok) {
            plain = false;
            break;
        }
    }
    if (plain)
        return text;
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        // Only quotes, backslashes, newlines, tabs and carriage returns are escaped; every other
        // character is copied as it is.
        switch (c.unicode()) {
        case '"':
            out += QStringLiteral("\\\"");
            break;
        case '\\':
            out += QStringLiteral("\\\\");
            break;
        case '\n':
            out += QStringLiteral("\\n");
            break;
        case '\t':
            out += QStringLiteral("\\t");
            break;
        case '\r':
            out += QStringLiteral("\\r");
            break;
        default:
            out += c;
        }
    }
    return out + u'"';
}

namespace {

// What a text reads as a number. A condition tested in every pass of a loop asks about the same
// text each time; a long one (a field of blanks, a number of many digits) would be read anew at
// each pass and hold the merge for minutes, so the answer for the last long text is kept with
// that text itself (held, so that its characters stay where they are and mean the same text).
struct NumberReading
{
    bool numeric = false;
    std::optional<double> value;
};

NumberReading& numberReadingOf(const QString& text)
{
    // Per thread, so loops running on different threads do not disturb each other's cache.
    thread_local QString lastText;
    thread_local NumberReading last;
    thread_local NumberReading shortText;
    constexpr qsizetype kShort = 64;
    // Texts of up to 64 characters are read anew on each call; their value slot is cleared each
    // time.
    if (text.size() <= kShort) {
        shortText = {leadingNumberLength(text) > 0, std::nullopt};
        return shortText;
    }
    // The same long text is recognised by its shared character buffer and size. Keeping a copy in
    // lastText keeps that buffer alive, so its address cannot be reused by other text. A field of
    // 1000 blanks tested in 500 loop passes is scanned once.
    if (lastText.constData() != text.constData() || lastText.size() != text.size()) {
        lastText = text;
        last = {leadingNumberLength(text) > 0, std::nullopt};
    }
    return last;
}

} // namespace

bool isNumeric(const QVariant& value)
{
    if (dw::isNumberValue(value))
        return true;
    return isText(value) && numberReadingOf(value.toString()).numeric;
}

double doubleOf(const QVariant& value)
{
    if (!isText(value))
        return value.toDouble();
    const QString text = value.toString();
    NumberReading& reading = numberReadingOf(text);
    // The double is read only when asked for, and for long text it is kept in the cached reading.
    if (!reading.value)
        reading.value = dw::doubleValue(text);
    return *reading.value;
}

int compare(const QVariant& left, const QVariant& right)
{
    // Nil sorts before any value, and two nils are equal.
    if (!left.isValid() || !right.isValid()) {
        if (left.isValid() == right.isValid())
            return 0;
        return left.isValid() ? 1 : -1;
    }
    if (isNumeric(left) && isNumeric(right)) {
        // Rounding both sides to float makes 1.0 and 1.00000001 compare equal.
        const float a = float(doubleOf(left));
        const float b = float(doubleOf(right));
        return b > a ? -1 : (a > b ? 1 : 0);
    }
    if (dw::isEqualValue(left, right))
        return 0;
    int c = 0;
    if (isText(left) && isText(right))
        c = left.toString().compare(right.toString());
    else if (left.typeId() == QMetaType::QDateTime && right.typeId() == QMetaType::QDateTime)
        c = left.toDateTime() < right.toDateTime() ? -1 : (right.toDateTime() < left.toDateTime() ? 1 : 0);
    else
        c = textOf(left).compare(textOf(right));
    // Reduced to -1, 0 or 1, since the text comparisons can return any negative or positive
    // number.
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

} // namespace miscmerge
