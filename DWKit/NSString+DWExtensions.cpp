/*
 * Shared text helpers, built mostly on QString's own replace, remove and split plus a few small
 * local helpers. The two character filters share one walk over code points, so a character outside
 * the BMP is kept or dropped whole. The URL functions wrap the percent-encoding helpers, and
 * URLParameters reads back the key=value&key=value form that
 * stringByAppendingURLParametersFromDictionary writes. cdataString and stringByUnwrappingCData are
 * a pair: the unwrapper reverses the wrapper's layout and returns its input unchanged when it
 * finds extra end markers. Only nextAvailablePathByAppendingNumber looks at the file system.
 */
#include "DWKit/NSString+DWExtensions.h"

#include "platform/core/CocoaNumbers.h"
#include "platform/core/ConsoleOutput.h"

#include "platform/core/DWAssert.h"
#include "platform/core/DWFormat.h"
#include "platform/core/Localization.h"
#include "platform/core/PercentEncoding.h"

#include <QFileInfo>
#include <QUuid>

namespace dw {

namespace {

const QString kCDataOpen = QStringLiteral("<![CDATA[");
const QString kCDataClose = QStringLiteral("]]>");

// Walks the text one code point at a time and appends that code point's units when its membership
// in `set` equals `keepMembers`. True keeps the members; false drops them.
QString filtered(const QString& text, const CharacterSet& set, bool keepMembers)
{
    QString out;
    out.reserve(text.size());
    forEachCodePoint(text, [&](char32_t c, QStringView units) {
        if (set.contains(c) == keepMembers)
            out += units;
    });
    return out;
}

// Splits off the extension of the last path component; a leading dot ("/a/.profile") is no extension.
std::pair<QString, QString> splitExtension(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    const qsizetype dot = path.lastIndexOf(u'.');
    // This test covers no dot at all (-1), a dot in a folder name ("/a.d/x", where the dot is
    // before the slash) and a leading dot. For "/a/pic.jpg" the slash is at 2 and the dot at 6,
    // giving "/a/pic" and "jpg".
    if (dot <= slash + 1)
        return {path, QString()};
    return {path.left(dot), path.mid(dot + 1)};
}

} // namespace

void replaceEveryOccurrenceOfString(QString& text, const QString& target, const QString& replacement,
                                    Qt::CaseSensitivity cs)
{
    // QString::replace would insert the replacement between all characters for an empty target.
    if (target.isEmpty())
        return;
    text.replace(target, replacement, cs);
}

// QUuid writes lower-case hex in 8-4-4-4-12 groups; WithoutBraces drops the surrounding braces,
// and toUpper gives the upper-case form.
QString UUID()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QString stringByReplacingEveryOccurrenceOfString(const QString& text, const QString& target, const QString& replacement,
                                                 Qt::CaseSensitivity cs)
{
    QString copy = text;
    replaceEveryOccurrenceOfString(copy, target, replacement, cs);
    return copy;
}

int compareByLocalizedStringValue(const QString& a, const QString& b)
{
    const int c = QString::compare(localized(a), localized(b), Qt::CaseInsensitive);
    // QString::compare may return any negative or positive number, so only its sign is kept, as
    // -1, 0 or 1.
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

bool isEqualToStringIgnoringCase(const QString& a, const QString& b)
{
    // This is tested before lowering, so a null text never equals anything, not even another null
    // or an empty text.
    if (a.isNull() || b.isNull())
        return false;
    return a.toLower() == b.toLower();
}

bool hasPrefixCaseInsensitive(const QString& text, const QString& prefix)
{
    // The early return makes an empty prefix match any text, a null one included.
    if (prefix.isEmpty())
        return true;
    return text.startsWith(prefix, Qt::CaseInsensitive);
}

QString stringByRemovingCharactersInSet(const QString& text, const CharacterSet& set)
{
    return filtered(text, set, false);
}

QString stringByRemovingEverythingExceptCharactersInSet(const QString& text, const CharacterSet& set)
{
    return filtered(text, set, true);
}

QString stringByRemovingCharactersXMLCannotCarry(const QString& text)
{
    // Only what an XML document cannot hold at all goes: the C0 control characters but tab, line
    // feed and carriage return, surrogates without their other half (no encoding can write them),
    // U+FFFE and U+FFFF. Everything else is the writer's text, which eBay gets as written: a tab
    // between two words, the joiners of an emoji sequence or of a Persian word, variation
    // selectors, soft hyphens.
    static const CharacterSet kRemoved = CharacterSet::fromPredicate([](char32_t c) {
        return (c < 0x20 && c != U'\t' && c != U'\n' && c != U'\r') || QChar::isSurrogate(c) || c == 0xFFFE ||
               c == 0xFFFF;
    });
    // The static set is built once, on the first call, and shared by all later calls.
    return stringByRemovingCharactersInSet(text, kRemoved);
}

QString stringByRemovingEverythingExceptlowercaseASCIILetters(const QString& text)
{
    return stringByRemovingEverythingExceptCharactersInSet(text, CharacterSet::range(U'a', U'z'));
}

QString stringByAddingMailtoSavePercentEscapes(const QString& text)
{
    QString out = text;
    // None of the replacements contains one of the four characters, so the order of these passes
    // does not change the result.
    out.replace(u'&', QStringLiteral("%26"));
    out.replace(u':', QStringLiteral("%3A"));
    out.replace(u'?', QStringLiteral("%3F"));
    out.replace(u'=', QStringLiteral("%3D"));
    return out;
}

QString stringByAddingURLPercentEscapes(const QString& text)
{
    return percentEncoded(text, true);
}

QString stringByAddingURLPercentEscapesIncludingReservedCharacters(const QString& text)
{
    return percentEncoded(text, false);
}

QString stringByReplacingURLPercentEscapes(const QString& text)
{
    return percentDecoded(text);
}

QString stringByAppendingURLComponent(const QString& base, const QString& component)
{
    if (base.endsWith(u'/'))
        return base + component;
    return base + u'/' + component;
}

QString stringByAppendingURLParametersFromDictionary(const QString& base, const QVariantMap& parameters)
{
    QString query;
    // QVariantMap iterates in key order, so keys "b" then "a" are written as a=…&b=…. Each value
    // is turned into text by describe before it is escaped.
    for (auto it = parameters.constBegin(); it != parameters.constEnd(); ++it) {
        if (!query.isEmpty())
            query += u'&';
        query +=
            stringByAddingURLPercentEscapes(it.key()) + u'=' + stringByAddingURLPercentEscapes(describe(it.value()));
    }
    if (query.isEmpty())
        return base;
    return base + u'?' + query;
}

QVariantMap URLParameters(const QString& query)
{
    QVariantMap result;
    // An empty query still splits into one empty part, so "" yields the single entry "" with the
    // value "". "a&b=2" yields a with "" and b with "2".
    for (const QString& part : query.split(u'&')) {
        const QStringList fields = part.split(u'=');
        if (fields.size() == 1) {
            result.insert(fields.first(), QStringLiteral(""));
            continue;
        }
        // Fields past the second are dropped: "a=1=2" gives a with "1".
        const QString key = stringByReplacingURLPercentEscapes(fields.at(0));
        const QString value = stringByReplacingURLPercentEscapes(fields.at(1));
        // The null check relies on the decoder's null result for a bad escape; such a part is
        // skipped rather than stored.
        if (key.isNull() || value.isNull())
            continue;
        result.insert(key, value);
    }
    return result;
}

QString cdataString(const QString& text)
{
    if (text.isNull())
        return text;
    // Worked example: "a]]>b" splits into "a" and ">b" and becomes
    // "<![CDATA[a]]>]]<![CDATA[>b]]>". The "]]" between the sections is plain character data. An
    // empty piece, as in a text that starts or ends with "]]", gets no empty section.
    const QStringList pieces = text.split(QStringLiteral("]]"));
    QString out = QStringLiteral("");
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (!pieces.at(i).isEmpty())
            out += kCDataOpen + pieces.at(i) + kCDataClose;
        if (i + 1 < pieces.size())
            out += QStringLiteral("]]");
    }
    return out;
}

QString stringByUnwrappingCData(const QString& text)
{
    if (text.isNull())
        return text;
    // Logs the text and returns the input itself; every rejection below uses it.
    const auto unchanged = [&text] {
        consoleWrite(format("cannot unwrap cdata string '%@', will return original", text));
        return text;
    };
    const QStringView view(text);
    QString out = QStringLiteral("");
    out.reserve(text.size());
    // The text before the first section: its one "]]>" is a marker, a second one no wrapping.
    qsizetype open = text.indexOf(kCDataOpen);
    // With no section at all, the lead is the whole text, so a text without markers passes
    // through, less at most one "]]>".
    const QStringView lead = view.left(open < 0 ? text.size() : open);
    if (lead.count(kCDataClose) > 1)
        return unchanged();
    // Joining the parts split at "]]>" drops the one marker that the check above allows.
    for (const QStringView part : lead.split(kCDataClose))
        out += part;
    // Then each section as an XML reader scans it (only "]]>" ends it) and the text after it, which
    // may hold no further end marker.
    while (open >= 0) {
        const qsizetype contentStart = open + kCDataOpen.size();
        // The search starts at contentStart, so only a "]]>" inside the section ends it; a
        // "<![CDATA[" before that stays content.
        const qsizetype close = text.indexOf(kCDataClose, contentStart);
        if (close < 0) {
            out += view.mid(contentStart);
            break;
        }
        out += view.mid(contentStart, close - contentStart);
        const qsizetype after = close + kCDataClose.size();
        open = text.indexOf(kCDataOpen, after);
        // rest is the text between this section's end and the next section's start, or the end of
        // the text. For the wrapped "a]]>b" above, it is the "]]" that cdataString wrote between
        // the two sections.
        const QStringView rest = view.mid(after, (open < 0 ? text.size() : open) - after);
        if (rest.contains(kCDataClose))
            return unchanged();
        out += rest;
    }
    return out;
}

QString stringByRemovingCSVUnsafeCharacters(const QString& text)
{
    QString out = text;
    // Each pass handles one character, and no replacement holds a character that a later pass
    // touches, so the order of the passes does not matter.
    out.replace(u',', u'_');
    out.replace(u'"', QStringLiteral("''"));
    out.replace(u'\t', QStringLiteral("    "));
    out.replace(u';', u'_');
    out.remove(u'\r');
    out.remove(u'\n');
    return out;
}

QString stringByEscapingForbiddenAppleScriptCharacters(const QString& text)
{
    QString out = text;
    out.replace(u'"', QStringLiteral("\\\""));
    return out;
}

QString stringFormattedForRTF(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        if (unit >= 128)
            out += QStringLiteral("\\uc0\\u%1").arg(uint(unit), 4, 10, QLatin1Char('0'));
        else if (unit == u'\n')
            out += QStringLiteral("\n\\\n");
        else if (unit == u'\\' || unit == u'{' || unit == u'}')
            out += u'\\' + QString(c);
        else
            out += c;
    }
    return out;
}

QString nextAvailablePathByAppendingNumber(const QString& path)
{
    const auto [base, extension] = splitExtension(path);
    // Counting starts at 2. "/a/.profile" has no extension, so it tries "/a/.profile 2".
    for (int n = 2; n <= 9999; ++n) {
        QString candidate = base + u' ' + QString::number(n);
        if (!extension.isEmpty())
            candidate += u'.' + extension;
        // A dangling link is a taken name too: writing there would follow it.
        const QFileInfo info(candidate);
        if (!info.exists() && !info.isSymLink())
            return candidate;
    }
    return QStringLiteral("");
}

QString substringWithoutTrailingString(const QString& text, const QString& suffix)
{
    // Without this guard the loop would never end: every text ends with the empty string, and
    // chop(0) removes nothing.
    if (suffix.isEmpty())
        return text;
    QString out = text;
    while (out.endsWith(suffix))
        out.chop(suffix.size());
    return out;
}

QStringList substringsOfLength(const QString& text, qsizetype length)
{
    DW_PARAMETER_ASSERT(length >= 1);
    QStringList pieces;
    // mid clips at the end of the text, so "abcde" with length 2 gives "ab", "cd" and "e".
    for (qsizetype i = 0; i < text.size(); i += length)
        pieces.append(text.mid(i, length));
    return pieces;
}

QString cleanString(const QString& text)
{
    QString out = text;
    // Only these four characters go; other whitespace, such as a non-breaking space, stays.
    out.remove(u' ');
    out.remove(u'\t');
    out.remove(u'\r');
    out.remove(u'\n');
    return out;
}

QString stringByRemovingCarriageReturnAndLineFeed(const QString& text)
{
    QString out = text;
    out.remove(u'\r');
    out.remove(u'\n');
    return out;
}

QString DWCreateCleanString(const QString& text)
{
    QString out = text;
    // Unlike cleanString, this keeps carriage returns and line feeds.
    out.remove(u'\t');
    out.remove(u' ');
    return out;
}

} // namespace dw
