/*
 * Turns styled text into presentation HTML by walking its runs in order and emitting, before each
 * run's text, only the tags that move from the previous run's style to the new one. A converter
 * object keeps the last run's attributes in m_cachedAttributes: attributeTagStringForAttributes
 * compares against them and then replaces them, and closeTags reads them at the end, so a
 * converter suits one pass over one text. The static helpers escape run text as ASCII with numeric
 * references, map families to web-safe lists and format colours; convert builds a fresh converter
 * per call so the cached state starts empty.
 */
#include "description/QMAttributedStringToHTMLConverter.h"

#include "platform/core/MarkupEscapes.h"

#include <QHash>
#include <algorithm>
#include <cfenv>
#include <cmath>

namespace {

using dw::TextAlignment;
using dw::TextAttributes;

// Built once on first use: the keys are the families that may appear as a face, and the value is
// the family list for that family.
const QHash<QString, QString>& webSafeFaces()
{
    static const QHash<QString, QString> faces = [] {
        QHash<QString, QString> table;
        // Families that stand alone map to their own name.
        for (const char* name : {"Arial", "Arial Black", "Courier", "Courier New", "Georgia", "Verdana", "Symbol",
                                 "Impact", "Comic Sans MS", "Webdings"})
            table.insert(QString::fromLatin1(name), QString::fromLatin1(name));
        // Each family, and the list of families a browser tries for it.
        const std::pair<const char*, const char*> groups[] = {
            {"Times", "Times,Times New Roman"},
            {"Times New Roman", "Times,Times New Roman"},
            {"Monaco", "Monaco,Lucida Console"},
            {"Lucida Console", "Monaco,Lucida Console"},
            {"Lucida Grande", "Lucida Grande,Lucida Sans Unicode"},
            {"Lucida Sans Unicode", "Lucida Grande,Lucida Sans Unicode"},
            {"Palatino", "Palatino,Palatino Linotype"},
            {"Palatino Linotype", "Palatino,Palatino Linotype"},
            {"Geneva", "Geneva,Tahoma,MS Sans Serif"},
            {"Tahoma", "Geneva,Tahoma,MS Sans Serif"},
            {"MS Sans Serif", "Geneva,Tahoma,MS Sans Serif"},
            {"Helvetica", "Helvetica,Trebuchet MS"},
            {"Trebuchet MS", "Helvetica,Trebuchet MS"},
            {"Zapf Dingbats", "Zapf Dingbats,Wingdings"},
            {"Wingdings", "Zapf Dingbats,Wingdings"},
        };
        // Families of a group each map to the whole group's list, so "Tahoma" and "Geneva" give
        // the same list.
        for (const auto& [family, list] : groups)
            table.insert(QString::fromLatin1(family), QString::fromLatin1(list));
        return table;
    }();
    return faces;
}

// What a run's style reads as. The alignment of text without a paragraph style is the natural one;
// "none" is what no alignment equals, the state before the first run.
struct Style
{
    bool bold = false;
    bool italic = false;
    double pointSize = 12;
    QString family;
    std::optional<TextAlignment> alignment;
};

// Without a font the defaults stay: not bold, not italic, 12 points, empty family.
Style styleOf(const TextAttributes& attributes)
{
    Style style;
    if (attributes.font) {
        style.bold = attributes.font->bold;
        style.italic = attributes.font->italic;
        style.pointSize = attributes.font->pointSize;
        style.family = attributes.font->family;
    }
    // An absent alignment counts as Natural, which alignmentWord writes as "left", so it never
    // compares equal to "none".
    style.alignment = attributes.alignment.value_or(TextAlignment::Natural);
    return style;
}

QString alignmentWord(std::optional<TextAlignment> alignment)
{
    if (alignment == TextAlignment::Right)
        return QStringLiteral("right");
    if (alignment == TextAlignment::Center)
        return QStringLiteral("center");
    return QStringLiteral("left");
}

} // namespace

QMAttributedStringToHTMLConverter::QMAttributedStringToHTMLConverter(const dw::StyledText& source) : m_source(source) {}

QString QMAttributedStringToHTMLConverter::htmlStringForAttributedString(const dw::StyledText& text) const
{
    return convert(text);
}

void QMAttributedStringToHTMLConverter::installAsDescriptionConverter()
{
    // The local static's initializer runs once, so later calls install nothing new.
    static const bool installed = [] {
        QMDescriptionHTMLConverter::install(std::make_shared<QMAttributedStringToHTMLConverter>());
        return true;
    }();
    (void)installed;
}

QString QMAttributedStringToHTMLConverter::convert(const dw::StyledText& text)
{
    // An empty text gives a non-null empty string with no tags, not even the closing ones.
    if (text.isEmpty())
        return QStringLiteral("");
    return QMAttributedStringToHTMLConverter(text).computeHtmlString();
}

QString QMAttributedStringToHTMLConverter::htmlStringForString(const QString& text)
{
    QString result = QStringLiteral("");
    result.reserve(text.size());
    qsizetype stretchStart = 0;
    for (qsizetype index = 0; index < text.size(); ++index) {
        const QChar unit = text.at(index);
        // ASCII other than line feed is copied later as part of a stretch, not character by
        // character.
        if (unit.unicode() < 128 && unit != u'\n')
            continue;
        // Flushes the ASCII stretch before the unit that needs rewriting; "é" becomes "&#233;".
        result.append(QStringView(text).mid(stretchStart, index - stretchStart));
        if (unit == u'\n') {
            result.append(u"<br>");
        } else if (unit.isSurrogate()) {
            // One reference per character: a reference to each half of a pair reads as two
            // replacement characters. Half a pair is no character at all.
            char32_t code = QChar::ReplacementCharacter;
            // A valid pair is read as one code point and index skips the low half; U+1F600 gives
            // "&#128512;". A lone half of either kind falls through as U+FFFD.
            if (unit.isHighSurrogate() && index + 1 < text.size() && text.at(index + 1).isLowSurrogate())
                code = QChar::surrogateToUcs4(unit, text.at(++index));
            result.append(QStringLiteral("&#%1;").arg(quint32(code)));
        } else {
            result.append(QStringLiteral("&#%1;").arg(unit.unicode()));
        }
        // Placed after index has possibly moved past the low surrogate, so that half is not copied
        // again.
        stretchStart = index + 1;
    }
    // Copies whatever ASCII follows the last rewritten unit, or the whole text if none was
    // rewritten.
    result.append(QStringView(text).mid(stretchStart));
    return result;
}

QString QMAttributedStringToHTMLConverter::htmlStringForPlainText(const QString& text)
{
    return htmlStringForString(dw::escapedHTMLAttribute(text));
}

QString QMAttributedStringToHTMLConverter::htmlFaceStringForFontFamilyWithName(const QString& family)
{
    QStringView name(family);
    // Strips every leading and trailing quote, so "'Times'" looks up "Times"; an unknown name
    // gives a null string.
    while (name.startsWith(u'\''))
        name = name.mid(1);
    while (name.endsWith(u'\''))
        name.chop(1);
    return webSafeFaces().value(name.toString());
}

QString QMAttributedStringToHTMLConverter::stringForColor(const std::optional<dw::RgbaColor>& color, double gamma)
{
    if (!color)
        return QString();
    auto component = [gamma](double value) {
        // A component of 0.25 with gamma 2 becomes 0.5 before scaling.
        if (gamma != 1.0)
            value = std::pow(value, 1.0 / gamma);
        // Halves to even, as the platform rounds.
        const int saved = std::fegetround();
        std::fesetround(FE_TONEAREST);
        // 0.5 × 255 = 127.5 rounds to even, giving 128, written as "80"; the clamp keeps
        // out-of-range components at "00" or "ff".
        const long rounded = std::lrint(value * 255.0);
        std::fesetround(saved);
        return QStringLiteral("%1").arg(std::clamp(rounded, 0L, 255L), 2, 16, QLatin1Char('0'));
    };
    return QStringLiteral("#%1%2%3").arg(component(color->red), component(color->green), component(color->blue));
}

QString QMAttributedStringToHTMLConverter::blackColorString()
{
    // Computed once as "#000000"; a colour equal to it is left out of the font tag.
    static const QString black = stringForColor(dw::RgbaColor{0, 0, 0, 1});
    return black;
}

QString QMAttributedStringToHTMLConverter::computeHtmlString()
{
    QString html = QStringLiteral("");
    for (const dw::StyledRun& run : m_source.runs()) {
        // Text without attributes shows in the platform's default font; it is written as such
        // rather than left out, so no part of the seller's text is lost.
        TextAttributes attributes = run.attributes;
        // The default font gives the run a style, so it gets a font tag instead of inheriting or
        // leaving the previous run's tags open.
        if (attributes.isEmpty())
            attributes.font = dw::TextFont::defaultFont();
        const QString tags = attributeTagStringForAttributes(attributes);
        if (!tags.isNull())
            html.append(tags);
        html.append(htmlStringForString(m_source.text().mid(run.start, run.length)));
    }
    html.append(closeTags());
    return html;
}

QString QMAttributedStringToHTMLConverter::attributeTagStringForAttributes(const TextAttributes& attributes)
{
    // An equal run returns null, which computeHtmlString skips; any other outcome returns a
    // non-null string, possibly empty.
    if (m_cachedAttributes && *m_cachedAttributes == attributes)
        return QString();
    QString tags = QStringLiteral("");
    const TextAttributes old = m_cachedAttributes.value_or(TextAttributes());
    const bool hadOld = m_cachedAttributes.has_value();
    const QString newColor = stringForColor(attributes.foregroundColor);
    const QString oldColor = stringForColor(old.foregroundColor);
    const Style now = styleOf(attributes);
    // With no previous run, or one without a font, the baseline is the default style with no
    // alignment, so the first styled run always opens a div and a font tag.
    Style before;
    if (hadOld && old.font)
        before = styleOf(old);
    else
        before.alignment.reset();

    const bool sameFont = attributes.font == old.font;
    // If font, alignment and colour all match, bold, italic, font and div are left alone and only
    // underline is compared below.
    if (!(sameFont && now.alignment == before.alignment && newColor == oldColor)) {
        if (now.bold && !before.bold)
            tags += u"<b>";
        else if (before.bold && !now.bold)
            tags += u"</b>";
        if (now.italic && !before.italic)
            tags += u"<i>";
        else if (before.italic && !now.italic)
            tags += u"</i>";

        const bool unchanged = now.pointSize == before.pointSize && now.family == before.family &&
                               now.alignment == before.alignment && newColor == oldColor;
        if (!unchanged) {
            // The open font tag is closed before a new one, so font tags never nest.
            if (old.foregroundColor || old.font)
                tags += u"</font>";
            if (now.alignment != before.alignment) {
                if (old.font)
                    tags += u"</div>";
                tags += QStringLiteral("<div align=\"%1\">").arg(alignmentWord(now.alignment));
            }
            // The font size is the point size truncated, minus 9: 12 gives 3, 14.5 gives 5.
            tags += QStringLiteral("<font size=\"%1\"").arg(static_cast<long>(now.pointSize) - 9);
            // The list only decides whether the face appears; the attribute carries the family
            // name itself.
            if (!htmlFaceStringForFontFamilyWithName(now.family).isEmpty())
                tags += QStringLiteral(" face=\"%1\"").arg(now.family);
            if (!newColor.isNull() && newColor != blackColorString())
                tags += QStringLiteral(" color=\"%1\"").arg(newColor);
            tags += u'>';
        }
    }
    // Underline is compared on every non-equal call, outside the font block, so it changes even
    // when font and colour stay.
    const bool underline = attributes.underlineStyle != dw::kLineStyleNone;
    const bool wasUnderlined = old.underlineStyle != dw::kLineStyleNone;
    if (underline && !wasUnderlined)
        tags += u"<u>";
    else if (wasUnderlined && !underline)
        tags += u"</u>";
    // The next run is compared against these attributes, and closeTags reads them.
    m_cachedAttributes = attributes;
    return tags;
}

QString QMAttributedStringToHTMLConverter::closeTags() const
{
    const TextAttributes last = m_cachedAttributes.value_or(TextAttributes());
    // The closing tags start with the font tag, then close underline, italic and bold as the last
    // run left them, and end with the div.
    QString tags = QStringLiteral("</font>");
    if (last.underlineStyle != dw::kLineStyleNone)
        tags += u"</u>";
    if (last.font && last.font->italic)
        tags += u"</i>";
    if (last.font && last.font->bold)
        tags += u"</b>";
    tags += u"</div>";
    return tags;
}
