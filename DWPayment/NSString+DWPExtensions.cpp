/*
 * Pure text helpers for the store: currency display, XML filtering and unescaping, character
 * filtering, UUID text, and percent escaping through the platform's encoders. The filters and the
 * unescaper each build their result in one left-to-right pass over the input.
 */
#include "DWPayment/NSString+DWPExtensions.h"

#include "platform/core/PercentEncoding.h"

#include <QLocale>
#include <QUuid>

namespace dw {

QString currencyCodeToSymbol(const QString& currencyCode)
{
    if (currencyCode == QLatin1String("EUR"))
        return QStringLiteral("€");
    if (currencyCode == QLatin1String("USD"))
        return QStringLiteral("$");
    return QStringLiteral("¤");
}

QString currencyValue(const QString& cents)
{
    QString digits = cents;
    if (digits.size() <= 2)
        digits = QString::asprintf("%.3lld", digits.toLongLong());
    return digits.left(digits.size() - 2) + QLocale::system().decimalPoint() + digits.right(2);
}

bool containsHTML(const QString& text)
{
    return text.contains(QLatin1String("<html"), Qt::CaseInsensitive);
}

QString stringByRemovingCharactersXMLCannotCarry(const QString& text)
{
    const auto carried = [](char16_t c) {
        // Below U+0020, only tab, line feed and carriage return pass; at or above it, U+FFFE and
        // U+FFFF are dropped. Surrogates are handled before this test is reached.
        return c >= 0x20 ? c != 0xFFFE && c != 0xFFFF : c == u'\t' || c == u'\n' || c == u'\r';
    };
    QString result;
    result.reserve(text.size());
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        // A high surrogate followed by a low one is a valid pair and is copied whole; a lone
        // surrogate of either kind falls through and is dropped.
        if (c.isHighSurrogate() && i + 1 < size && text.at(i + 1).isLowSurrogate()) {
            result += c;
            result += text.at(++i);
        } else if (!c.isSurrogate() && carried(c.unicode())) {
            result += c;
        }
    }
    // This check comes after the loop, so a null input stays null instead of becoming empty.
    if (text.isNull())
        return QString();
    // When nothing was removed, the input itself is returned rather than the copy.
    return result.size() == size ? text : result;
}

QString stringByUnescapingXMLEntities(const QString& text)
{
    static const struct
    {
        QLatin1String entity;
        QChar character;
    } entities[] = {{QLatin1String("&lt;"), u'<'},
                    {QLatin1String("&gt;"), u'>'},
                    {QLatin1String("&quot;"), u'"'},
                    {QLatin1String("&apos;"), u'\''},
                    {QLatin1String("&amp;"), u'&'}};
    QString result;
    result.reserve(text.size());
    // One pass that never rescans its output, so "&amp;lt;" becomes "&lt;", not "<"; unknown
    // entities such as "&nbsp;" are copied unchanged.
    for (qsizetype i = 0; i < text.size();) {
        bool replaced = false;
        if (text[i] == u'&') {
            for (const auto& e : entities) {
                if (QStringView(text).mid(i).startsWith(e.entity)) {
                    result += e.character;
                    i += e.entity.size();
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced)
            result += text[i++];
    }
    return result;
}

QString stringByRemovingEverythingExceptCharactersInSet(const QString& text, const QString& allowed)
{
    QString result;
    result.reserve(text.size());
    for (QChar c : text) {
        if (allowed.contains(c))
            result += c;
    }
    return result;
}

QString newUUIDString()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

} // namespace dw

namespace dw::payment {

QString stringByRemovingCharactersInSet(const QString& text, const dw::CharacterSet& set)
{
    // Starts empty but non-null, so an empty input gives an empty string, not a null one.
    QString out(QLatin1String(""));
    out.reserve(text.size());
    // Whole code points are tested against the set, and kept ones are copied as their original
    // UTF-16 units, so a surrogate pair stays together.
    dw::forEachCodePoint(text, [&](char32_t c, QStringView units) {
        if (!set.contains(c))
            out += units;
    });
    return out;
}

QString stringByAddingURLPercentEscapes(const QString& text)
{
    return dw::percentEncoded(text, true);
}

QString stringByReplacingURLPercentEscapes(const QString& text)
{
    return dw::percentDecoded(text);
}

} // namespace dw::payment
