/*
 * Converts between the fields that an archive holds for an NSDecimal (an exponent, a length in
 * 16-bit words, a negative flag and a 16-byte mantissa) and the decimal text kept in
 * ArchivedDecimalNumber::text. fromArchivedFields() puts the mantissa words together into one
 * 128-bit integer and writes it out with the decimal point placed by the exponent.
 * archivedFields() parses the text back into digits and an exponent and packs the digits into
 * words with the low byte first, the byte order that KeyedArchiver writes as NS.mantissa.bo 1. A
 * converter registered when the program loads lets QVariant give the text.
 */
#include "platform/archive/ArchivedDecimalNumber.h"

namespace dw {

namespace {

using Mantissa = unsigned __int128;

// An NSDecimal carries at most 38 significant digits; 10^38 still fits 128 bits.
constexpr int kMaxDigits = 38;
constexpr int kMinExponent = -128;
constexpr int kMaxExponent = 127;

// Digits come by repeated division by ten, each remainder prepended: 305 gives "5", then "05",
// then "305".
QString digitsOf(Mantissa value)
{
    if (value == 0)
        return QStringLiteral("0");
    QString digits;
    while (value != 0) {
        digits.prepend(QChar(u'0' + int(value % 10)));
        value /= 10;
    }
    return digits;
}

// Lets QVariant::toString() give a decimal number's text, as readers of old price fields expect.
[[maybe_unused]] const bool s_converterRegistered = QMetaType::registerConverter<ArchivedDecimalNumber, QString>(
    [](const ArchivedDecimalNumber& number) { return number.text; });

} // namespace

std::optional<ArchivedDecimalNumber> ArchivedDecimalNumber::fromArchivedFields(int exponent, int length, bool negative,
                                                                               const QByteArray& mantissa,
                                                                               int byteOrder)
{
    // Eight words of 16 bits fill the 128-bit mantissa, so a longer length, a mantissa not 16
    // bytes long or an exponent outside the signed-byte range is refused.
    if (length < 0 || length > 8 || mantissa.size() != 16 || exponent < kMinExponent || exponent > kMaxExponent)
        return std::nullopt;
    // With no words, the negative flag is what tells NaN from zero.
    if (length == 0)
        return ArchivedDecimalNumber{negative ? QStringLiteral("NaN") : QStringLiteral("0")};

    Mantissa value = 0;
    // Words are taken from the last, the most significant, down to the first, each shifted in 16
    // bits below the ones before it.
    for (qsizetype word = length - 1; word >= 0; --word) {
        const auto low = uchar(mantissa[word * 2]);
        const auto high = uchar(mantissa[word * 2 + 1]);
        // With byteOrder 1 the first byte of a word is its low byte: the bytes 0x39 0x30 give
        // 0x3039, which is 12345.
        const unsigned bits = byteOrder == 1 ? (high << 8 | low) : (low << 8 | high);
        value = (value << 16) | bits;
    }
    if (value == 0)
        return ArchivedDecimalNumber{QStringLiteral("0")};

    QString digits = digitsOf(value);
    if (exponent >= 0) {
        digits.append(QString(exponent, u'0'));
    } else {
        // With 12345 and exponent -2 the point goes two digits from the end, giving "123.45"; 5
        // with exponent -3 is first padded to "0005" so that it reads "0.005".
        const int fraction = -exponent;
        if (digits.size() <= fraction)
            digits.prepend(QString(fraction - digits.size() + 1, u'0'));
        digits.insert(digits.size() - fraction, u'.');
        // Trailing zeros of the fraction are dropped, and then a bare point: 1200 with exponent -2
        // gives "12.00", then "12.", then "12".
        while (digits.endsWith(u'0'))
            digits.chop(1);
        if (digits.endsWith(u'.'))
            digits.chop(1);
    }
    if (negative)
        digits.prepend(u'-');
    return ArchivedDecimalNumber{digits};
}

// Parses an optional sign, then digits with at most one point; anything else left over, or no
// digit at all, gives the NaN fields. For "123.45" the digits are "12345" with exponent -2, packed
// as the one word 0x3039.
ArchivedDecimalNumber::Fields ArchivedDecimalNumber::archivedFields() const
{
    Fields fields;
    fields.mantissa = QByteArray(16, '\0');
    const QString trimmed = text.trimmed();
    qsizetype at = 0;
    bool negative = false;
    if (at < trimmed.size() && (trimmed[at] == u'-' || trimmed[at] == u'+'))
        negative = trimmed[at++] == u'-';

    QString digits;
    int exponent = 0;
    bool seenPoint = false, seenDigit = false;
    for (; at < trimmed.size(); ++at) {
        const QChar c = trimmed[at];
        if (c == u'.' && !seenPoint) {
            seenPoint = true;
        } else if (c.isDigit() && c.unicode() < 128) {
            seenDigit = true;
            // Leading zeros are not kept as digits; after the point each one still moves the
            // exponent, so "0.05" gives the digit "5" with exponent -2.
            if (digits.isEmpty() && c == u'0') {
                if (seenPoint)
                    --exponent; // a leading zero of the fraction
                continue;
            }
            // At most 38 digits are kept so that the value stays below 10^38 and fits the 128-bit
            // mantissa; further fraction digits are dropped, and further integer digits only raise
            // the exponent.
            if (digits.size() < kMaxDigits) {
                digits.append(c);
                if (seenPoint)
                    --exponent;
            } else if (!seenPoint) {
                ++exponent; // an integer digit past what the mantissa holds
            }
        } else {
            break;
        }
    }
    // Text such as "1e5" stops at the "e" and so ends before the whole text is read, as does "."
    // with no digit.
    if (!seenDigit || at != trimmed.size()) {
        fields.negative = true; // NaN: no mantissa, negative flag set
        fields.compact = false;
        return fields;
    }
    if (digits.isEmpty())
        return fields; // zero

    // Trailing zeros move into the exponent, as a compact decimal holds them.
    while (digits.endsWith(u'0') && exponent < kMaxExponent) {
        digits.chop(1);
        ++exponent;
    }
    // Below the lowest exponent the last digits are given up one at a time; if none are left, the
    // number is written as zero.
    while (exponent < kMinExponent && !digits.isEmpty()) {
        digits.chop(1);
        ++exponent;
    }
    if (digits.isEmpty() || exponent > kMaxExponent)
        return exponent > kMaxExponent ? Fields{0, 0, true, false, QByteArray(16, '\0')} : fields;

    Mantissa value = 0;
    for (const QChar c : digits)
        value = value * 10 + Mantissa(c.unicode() - u'0');
    int length = 0;
    // Words are written low byte first, one per 16 bits of the value, and their count becomes the
    // length.
    for (Mantissa rest = value; rest != 0; rest >>= 16) {
        fields.mantissa[qsizetype(length) * 2] = char(rest & 0xFF);
        fields.mantissa[qsizetype(length) * 2 + 1] = char((rest >> 8) & 0xFF);
        ++length;
    }
    fields.exponent = exponent;
    fields.length = length;
    fields.negative = negative;
    return fields;
}

} // namespace dw
