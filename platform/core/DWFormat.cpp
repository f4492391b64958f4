/*
 * Renders printf-style formats over QVariant arguments, and turns values into readable text
 * (describe). formatv copies plain text, and for each conversion reads a position, flags, width
 * and precision into a Spec, skips length modifiers, then convert() takes the argument from
 * ArgumentList and formats it by its letter. ArgumentList hands out arguments in order, or a fixed
 * one for "%n$", and '*' widths and precisions draw from that same order. A missing argument
 * yields empty text; an unknown conversion is copied as written.
 */
#include "platform/core/DWFormat.h"

#include "platform/core/CocoaNumbers.h"
#include "platform/core/KeyValueCoding.h"

#include <QDateTime>
#include <QStringList>
#include <QVariantMap>
#include <charconv>
#include <cmath>
#include <string>

namespace dw {

namespace {

// A conversion's parts; -1 in width or precision means none was given.
struct Spec
{
    bool leftAlign = false;
    bool zeroPad = false;
    bool plusSign = false;
    bool spaceSign = false;
    bool alternate = false;
    int width = -1;
    int precision = -1;
    QChar conversion;
};

// Text is parsed by longLongValue, floating values are truncated toward zero, and an unsigned
// 64-bit value passes through the signed type for the unsigned conversions to cast back.
qlonglong asInteger(const QVariant& v)
{
    if (v.typeId() == QMetaType::QString)
        return longLongValue(v.toString());
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
        return qlonglong(v.toDouble());
    if (v.typeId() == QMetaType::ULongLong)
        return qlonglong(v.toULongLong());
    return v.toLongLong();
}

double asDouble(const QVariant& v)
{
    if (v.typeId() == QMetaType::QString)
        return doubleValue(v.toString());
    return v.toDouble();
}

QString pad(QString body, const Spec& spec, bool numeric)
{
    if (spec.width < 0 || body.size() >= spec.width)
        return body;
    const qsizetype fill = spec.width - body.size();
    if (spec.leftAlign)
        return body + QString(fill, u' ');
    // Zeros go after a sign and a "0x": "-42" at width 6 gives "-00042", "0x1f" gives "0x001f".
    // Left alignment is checked first and wins over zero padding.
    if (numeric && spec.zeroPad) {
        qsizetype signLength = (body.startsWith(u'-') || body.startsWith(u'+') || body.startsWith(u' ')) ? 1 : 0;
        if (body.mid(signLength).startsWith(QStringLiteral("0x")) ||
            body.mid(signLength).startsWith(QStringLiteral("0X")))
            signLength += 2;
        return body.left(signLength) + QString(fill, u'0') + body.mid(signLength);
    }
    return QString(fill, u' ') + body;
}

QString withSign(QString digits, bool negative, const Spec& spec)
{
    // A minus always wins; '+' beats ' ', as in printf.
    if (negative)
        return u'-' + digits;
    if (spec.plusSign)
        return u'+' + digits;
    if (spec.spaceSign)
        return u' ' + digits;
    return digits;
}

QString formatInteger(const QVariant& v, const Spec& spec)
{
    const QChar c = spec.conversion;
    char buffer[80];
    if (c == u'd' || c == u'i') {
        const qlonglong value = asInteger(v);
        // Negating in unsigned arithmetic gives the magnitude even of -9223372036854775808, which
        // no signed 64-bit value holds.
        const unsigned long long magnitude =
            value < 0 ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
        auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, magnitude);
        QString digits = QString::fromLatin1(buffer, end - buffer);
        // A precision sets the least digit count: "%.3d" of 7 gives "007"; it also turns off zero
        // padding, as the last argument to pad shows.
        if (spec.precision >= 0 && digits.size() < spec.precision)
            digits.prepend(QString(spec.precision - digits.size(), u'0'));
        return pad(withSign(digits, value < 0, spec), spec, spec.precision < 0);
    }
    // Negative values show their two's complement: "%u" of -1 gives 18446744073709551615.
    const unsigned long long value = static_cast<unsigned long long>(asInteger(v));
    int base = 10;
    if (c == u'x' || c == u'X' || c == u'p')
        base = 16;
    else if (c == u'o')
        base = 8;
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, base);
    QString digits = QString::fromLatin1(buffer, end - buffer);
    if (c == u'X')
        digits = digits.toUpper();
    if (spec.precision >= 0 && digits.size() < spec.precision)
        digits.prepend(QString(spec.precision - digits.size(), u'0'));
    // "%p" always gets "0x"; '#' adds it to "%x" only for a nonzero value, and adds a leading 0 to
    // "%o" unless the digits already start with one, as for zero or after precision padding.
    if ((spec.alternate && value != 0 && (c == u'x' || c == u'X')) || c == u'p')
        digits.prepend(c == u'X' ? QStringLiteral("0X") : QStringLiteral("0x"));
    else if (spec.alternate && c == u'o' && !digits.startsWith(u'0'))
        digits.prepend(u'0');
    return pad(digits, spec, spec.precision < 0);
}

QString formatFloating(const QVariant& v, const Spec& spec)
{
    const double value = asDouble(v);
    const QChar c = spec.conversion;
    const bool upper = c.isUpper();
    // NaN is written without a sign; infinity keeps its sign; neither is zero padded.
    if (std::isnan(value))
        return pad(upper ? QStringLiteral("NAN") : QStringLiteral("nan"), spec, false);
    if (std::isinf(value))
        return pad(withSign(upper ? QStringLiteral("INF") : QStringLiteral("inf"), value < 0, spec), spec, false);
    // The magnitude is formatted and the sign put back from signbit, so negative zero gives
    // "-0.000000".
    const int precision = spec.precision < 0 ? 6 : spec.precision;
    const double magnitude = std::fabs(value);
    std::string out(400, '\0');
    std::to_chars_result r{};
    switch (c.toLower().unicode()) {
    case 'f':
        r = std::to_chars(out.data(), out.data() + out.size(), magnitude, std::chars_format::fixed, precision);
        break;
    case 'e':
        r = std::to_chars(out.data(), out.data() + out.size(), magnitude, std::chars_format::scientific, precision);
        break;
    default: // g
        // A precision of 0 for 'g' means one significant digit, as in printf.
        r = std::to_chars(out.data(), out.data() + out.size(), magnitude, std::chars_format::general,
                          precision == 0 ? 1 : precision);
        break;
    }
    // Text longer than the 400-character buffer, such as a huge value in 'f' form with a long
    // precision, yields empty text.
    if (r.ec != std::errc())
        return QString();
    QString digits = QString::fromLatin1(out.data(), r.ptr - out.data());
    if (upper)
        digits = digits.toUpper();
    return pad(withSign(digits, std::signbit(value), spec), spec, true);
}

QString describeMap(const QVariantMap& map)
{
    // Each entry goes on its own line as "    key = value;", in the map's key order; an empty map
    // gives "{}".
    QString out = QStringLiteral("{");
    for (auto it = map.constBegin(); it != map.constEnd(); ++it)
        out += QStringLiteral("\n    %1 = %2;").arg(it.key(), describe(it.value()));
    out += map.isEmpty() ? QStringLiteral("}") : QStringLiteral("\n}");
    return out;
}

} // namespace

QString describe(const QVariant& value)
{
    // A null QString still counts as a string and gives empty text; any other null or invalid
    // value gives "(null)".
    if (!value.isValid() || (value.isNull() && value.typeId() != QMetaType::QString))
        return QStringLiteral("(null)");
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Double:
    case QMetaType::Float:
        return numberText(value.toDouble());
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        QStringList parts;
        for (const QVariant& element : value.toList())
            parts << describe(element);
        // An empty list gives "()"; otherwise each element stands on its own indented line, the
        // lines separated by commas.
        return parts.isEmpty()
                   ? QStringLiteral("()")
                   : QStringLiteral("(\n    ") + parts.join(QStringLiteral(",\n    ")) + QStringLiteral("\n)");
    }
    case QMetaType::QVariantMap:
        return describeMap(value.toMap());
    case QMetaType::QDateTime:
        return value.toDateTime().toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss +0000"));
    case QMetaType::QByteArray:
        // Lowercase hex in angle brackets: bytes 0x01 and 0xff give "<01ff>".
        return QStringLiteral("<") + QString::fromLatin1(value.toByteArray().toHex()) + QStringLiteral(">");
    default:
        if (isNumberValue(value))
            return value.toString();
        return value.toString();
    }
}

namespace {

// The arguments in order, or by their position when the conversion names one ("%2$@").
class ArgumentList
{
public:
    // Holds a reference: the argument vector must outlive the list.
    explicit ArgumentList(const std::vector<FormatArg>& args) : m_args(args) {}
    const QVariant* take(int position)
    {
        // Positions count from 1 and do not move the running index: "%2$@ %@" over a and b gives
        // "b a". An out-of-range position or a used-up list gives null.
        if (position > 0)
            return size_t(position - 1) < m_args.size() ? &m_args[size_t(position - 1)].value() : nullptr;
        return m_next < m_args.size() ? &m_args[m_next++].value() : nullptr;
    }

private:
    const std::vector<FormatArg>& m_args;
    size_t m_next = 0;
};

// The steps of formatv: each reads one part of a conversion from `i` on and leaves `i` after it.

// A positional argument's number (digits followed by '$'), or 0.
int readPosition(const QString& format, qsizetype& i)
{
    const qsizetype n = format.size();
    qsizetype k = i;
    int position = 0;
    while (k < n && format.at(k).isDigit())
        position = position * 10 + format.at(k++).digitValue();
    // Without a '$' nothing is consumed, so the digits of "%5d" are read again as a width; "%0$"
    // returns 0 and so takes the next argument in order.
    if (k < n && k > i && format.at(k) == u'$') {
        i = k + 1;
        return position;
    }
    return 0;
}

void readFlags(const QString& format, qsizetype& i, Spec& spec)
{
    // Flags may repeat in any order; the grouping flag is accepted and ignored.
    for (; i < format.size(); ++i) {
        const QChar f = format.at(i);
        if (f == u'-')
            spec.leftAlign = true;
        else if (f == u'0')
            spec.zeroPad = true;
        else if (f == u'+')
            spec.plusSign = true;
        else if (f == u' ')
            spec.spaceSign = true;
        else if (f == u'#')
            spec.alternate = true;
        else if (f == u'\'')
            continue;
        else
            break;
    }
}

// The width and the precision, written out or taken from the arguments ('*').
void readWidthAndPrecision(const QString& format, qsizetype& i, Spec& spec, ArgumentList& arguments)
{
    const qsizetype n = format.size();
    if (i < n && format.at(i) == u'*') {
        // A '*' width takes the next argument in order even when the conversion names a position;
        // a negative one means left alignment, as in printf.
        const QVariant* w = arguments.take(0);
        spec.width = w ? int(w->toLongLong()) : -1;
        if (spec.width < 0 && w) {
            spec.leftAlign = true;
            spec.width = -spec.width;
        }
        ++i;
    } else {
        int width = -1;
        while (i < n && format.at(i).isDigit())
            width = (width < 0 ? 0 : width * 10) + format.at(i++).digitValue();
        spec.width = width;
    }
    if (i < n && format.at(i) == u'.') {
        ++i;
        if (i < n && format.at(i) == u'*') {
            const QVariant* p = arguments.take(0);
            // A negative '*' precision stays negative, which counts as none.
            spec.precision = p ? int(p->toLongLong()) : -1;
            ++i;
        } else {
            // A '.' with no digits means precision 0.
            int precision = 0;
            while (i < n && format.at(i).isDigit())
                precision = precision * 10 + format.at(i++).digitValue();
            spec.precision = precision;
        }
    }
}

// The conversion's text; `written` is the conversion as the format wrote it, kept when it is none
// we know.
QString convert(const Spec& spec, ArgumentList& arguments, int position, QStringView written)
{
    const QVariant* arg = nullptr;
    switch (spec.conversion.unicode()) {
    case '@':
    case 's':
    case 'S': {
        arg = arguments.take(position);
        QString text = arg ? describe(*arg) : QString();
        // Precision truncates only %s and %S, never %@.
        if (spec.conversion != u'@' && spec.precision >= 0)
            text = text.left(spec.precision);
        return pad(text, spec, false);
    }
    case 'd':
    case 'i':
    case 'u':
    case 'x':
    case 'X':
    case 'o':
    case 'p':
        arg = arguments.take(position);
        // A missing argument gives empty text, without padding.
        return arg ? formatInteger(*arg, spec) : QString();
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G':
        arg = arguments.take(position);
        return arg ? formatFloating(*arg, spec) : QString();
    case 'c':
    case 'C':
        arg = arguments.take(position);
        if (arg) {
            const QVariant& v = *arg;
            // A string gives its first character; a number becomes one UTF-16 code unit, keeping
            // its low 16 bits.
            QString text =
                v.typeId() == QMetaType::QString ? v.toString().left(1) : QString(QChar(char16_t(v.toLongLong())));
            return pad(text, spec, false);
        }
        return QString();
    // No argument is taken here, so later conversions keep theirs.
    default:
        // Not a conversion we know: keep the text as written.
        return written.toString();
    }
}

} // namespace

QString formatv(const QString& format, const std::vector<FormatArg>& args)
{
    QString out;
    out.reserve(format.size() + 16);
    ArgumentList arguments(args);
    const qsizetype n = format.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar ch = format.at(i);
        if (ch != u'%') {
            out += ch;
            ++i;
            continue;
        }
        const qsizetype start = i++;
        if (i < n && format.at(i) == u'%') {
            out += u'%';
            ++i;
            continue;
        }
        Spec spec;
        const int position = readPosition(format, i);
        readFlags(format, i, spec);
        readWidthAndPrecision(format, i, spec, arguments);
        // Length modifiers carry no meaning here: arguments know their own type.
        while (i < n && QStringLiteral("hlqLztj").contains(format.at(i)))
            ++i;
        // A format ending inside a conversion keeps that tail as written: "50%" gives "50%".
        if (i >= n) {
            out += format.mid(start);
            break;
        }
        spec.conversion = format.at(i++);
        out += convert(spec, arguments, position, QStringView(format).mid(start, i - start));
    }
    return out;
}

} // namespace dw
