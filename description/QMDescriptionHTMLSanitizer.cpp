#include "description/QMDescriptionHTMLSanitizer.h"

#include "description/QMDescriptionHTMLSanitizerForTesting.h"

#include "description/QMDescriptionStyleRules.h"

#include "platform/core/MarkupEscapes.h"

#include <gumbo.h>

#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <mutex>
#include <optional>
#include <utility>

namespace {

// What an address may lead to, by the attribute that holds it.
enum class AddressKind {
    None,    // no address
    Link,    // a link: http, https, mailto, the page's own commands
    Picture, // a picture: http, https, a local file (the preview's copies)
    Sheet,   // a style sheet or a quotation's source: http, https
};

// What one call lets through beyond the common allowlist.
struct Rules
{
    bool dropPictures = false;
    // A paste: its text and its inline formatting, and nothing that reaches beyond it: no style
    // sheet (a word processor's "p, div {...}" would restyle the seller's earlier text and the
    // design), no class or id for the page's own sheets to take hold of, no word processor's
    // private declarations.
    bool pasted = false;
    bool localAddresses = true; // file: pictures (the preview's own copies)
    bool remoteStyles = true;   // style sheet links, @import and url() in styles (a design's)
    bool reservedNames = true;  // the editor's element ids and the page's qminternal: commands
};

constexpr const char* kReservedIdPrefix = "qm_htmlediting_";
// The page's own attributes (a placeholder's address, which the page's script trusts).
constexpr const char* kReservedDataPrefix = "data-qv-";

struct ElementRule
{
    QSet<QString> attributes; // besides the global ones
};

const QSet<QString>& globalAttributes()
{
    static const QSet<QString> names = {QStringLiteral("id"),     QStringLiteral("class"),   QStringLiteral("style"),
                                        QStringLiteral("title"),  QStringLiteral("dir"),     QStringLiteral("lang"),
                                        QStringLiteral("align"),  QStringLiteral("valign"),  QStringLiteral("width"),
                                        QStringLiteral("height"), QStringLiteral("bgcolor"), QStringLiteral("color"),
                                        QStringLiteral("border"), QStringLiteral("hidden"),  QStringLiteral("role")};
    return names;
}

const QHash<QString, ElementRule>& allowedElements()
{
    static const QHash<QString, ElementRule> rules = [] {
        QHash<QString, ElementRule> table;
        for (const char* name :
             {"abbr",       "acronym", "address", "article", "aside", "b",    "bdi",    "bdo",    "big", "blink",
              "caption",    "center",  "cite",    "code",    "dd",    "dfn",  "div",    "dl",     "dt",  "em",
              "figcaption", "figure",  "footer",  "h1",      "h2",    "h3",   "h4",     "h5",     "h6",  "header",
              "i",          "kbd",     "main",    "mark",    "nav",   "nobr", "p",      "pre",    "rp",  "rt",
              "ruby",       "s",       "samp",    "section", "small", "span", "strike", "strong", "sub", "summary",
              "sup",        "tbody",   "tfoot",   "thead",   "tt",    "u",    "ul",     "var"})
            table.insert(QString::fromLatin1(name), {});
        auto add = [&table](const char* name, std::initializer_list<const char*> attributes) {
            ElementRule rule;
            for (const char* attribute : attributes)
                rule.attributes.insert(QString::fromLatin1(attribute));
            table.insert(QString::fromLatin1(name), rule);
        };
        add("a", {"href", "name", "target", "rel", "hreflang"});
        add("area", {"href", "alt", "shape", "coords", "target"});
        add("blockquote", {"cite"});
        add("br", {"clear"});
        add("col", {"span", "char", "charoff"});
        add("colgroup", {"span", "char", "charoff"});
        add("del", {"cite", "datetime"});
        add("details", {"open"});
        add("font", {"face", "size"});
        add("hr", {"noshade", "size"});
        add("img", {"src", "alt", "hspace", "vspace", "usemap", "loading"});
        add("ins", {"cite", "datetime"});
        add("li", {"type", "value"});
        add("link", {"href", "rel", "type", "media"});
        add("map", {"name"});
        add("marquee", {"behavior", "direction", "scrollamount", "scrolldelay", "loop"});
        add("ol", {"start", "type", "reversed"});
        add("q", {"cite"});
        add("style", {"type", "media"});
        add("table", {"cellpadding", "cellspacing", "summary", "frame", "rules", "background"});
        add("td",
            {"colspan", "rowspan", "nowrap", "background", "abbr", "axis", "headers", "scope", "char", "charoff"});
        add("th",
            {"colspan", "rowspan", "nowrap", "background", "abbr", "axis", "headers", "scope", "char", "charoff"});
        add("time", {"datetime"});
        add("tr", {"char", "charoff", "background"});
        add("ul", {"type"});
        add("wbr", {});
        return table;
    }();
    return rules;
}

// Elements that go with everything inside them: what runs, loads a frame or a plug-in, changes the
// page around the description, or whose content a browser reads other than as markup.
const QSet<QString>& droppedWithContent()
{
    static const QSet<QString> names = {
        QStringLiteral("script"),   QStringLiteral("noscript"),  QStringLiteral("template"), QStringLiteral("iframe"),
        QStringLiteral("frame"),    QStringLiteral("frameset"),  QStringLiteral("noframes"), QStringLiteral("object"),
        QStringLiteral("embed"),    QStringLiteral("applet"),    QStringLiteral("param"),    QStringLiteral("noembed"),
        QStringLiteral("svg"),      QStringLiteral("math"),      QStringLiteral("title"),    QStringLiteral("textarea"),
        QStringLiteral("xmp"),      QStringLiteral("plaintext"), QStringLiteral("listing"),  QStringLiteral("select"),
        QStringLiteral("option"),   QStringLiteral("optgroup"),  QStringLiteral("datalist"), QStringLiteral("input"),
        QStringLiteral("keygen"),   QStringLiteral("isindex"),   QStringLiteral("meta"),     QStringLiteral("base"),
        QStringLiteral("basefont"), QStringLiteral("bgsound"),   QStringLiteral("portal"),   QStringLiteral("audio"),
        QStringLiteral("video"),    QStringLiteral("source"),    QStringLiteral("track"),    QStringLiteral("canvas"),
        QStringLiteral("dialog"),   QStringLiteral("slot")};
    return names;
}

// Elements a browser never gives content.
const QSet<QString>& voidElements()
{
    static const QSet<QString> names = {
        QStringLiteral("area"),   QStringLiteral("base"),  QStringLiteral("basefont"), QStringLiteral("bgsound"),
        QStringLiteral("br"),     QStringLiteral("col"),   QStringLiteral("embed"),    QStringLiteral("frame"),
        QStringLiteral("hr"),     QStringLiteral("img"),   QStringLiteral("input"),    QStringLiteral("isindex"),
        QStringLiteral("keygen"), QStringLiteral("link"),  QStringLiteral("meta"),     QStringLiteral("param"),
        QStringLiteral("source"), QStringLiteral("track"), QStringLiteral("wbr")};
    return names;
}

AddressKind addressKind(const QString& element, const QString& attribute)
{
    if (attribute == u"href")
        return element == u"link" ? AddressKind::Sheet : AddressKind::Link;
    if (attribute == u"src" || attribute == u"background")
        return AddressKind::Picture;
    if (attribute == u"cite")
        return AddressKind::Sheet;
    return AddressKind::None;
}

// The scheme a browser reads in an address (lower case), empty for a relative address. Browsers
// drop leading and trailing blanks and control characters and every tab and line break inside.
QString schemeOfAddress(const QString& address)
{
    QString scheme;
    bool started = false;
    for (const QChar c : address) {
        if (c.unicode() <= 0x20 && (!started || c == u'\t' || c == u'\n' || c == u'\r'))
            continue;
        started = true;
        if (c == u':')
            return scheme;
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
        const bool other = (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.';
        if (!letter && (scheme.isEmpty() || !other))
            return QString(); // no scheme: a relative address (a path, a query, a fragment)
        scheme += c.toLower();
    }
    return QString();
}

bool addressAllowed(AddressKind kind, const QString& address, const Rules& rules)
{
    const QString scheme = schemeOfAddress(address);
    if (scheme == u"http" || scheme == u"https")
        return true;
    if (scheme.isEmpty())
        return true; // a relative address: a path, a query or a fragment
    switch (kind) {
    case AddressKind::Link:
        return scheme == u"mailto" || (scheme == u"qminternal" && rules.reservedNames);
    case AddressKind::Picture:
        return scheme == u"file" && rules.localAddresses;
    default:
        return false;
    }
}

bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// The style sheet's text as a browser compares it: comments out, escapes read, blanks gone,
// lower case.
QString normalisedCSS(const QString& css)
{
    QString text;
    text.reserve(css.size());
    for (qsizetype i = 0; i < css.size(); ++i) {
        const QChar c = css.at(i);
        if (c == u'/' && i + 1 < css.size() && css.at(i + 1) == u'*') {
            const qsizetype end = css.indexOf(QStringLiteral("*/"), i + 2);
            if (end < 0)
                break;
            i = end + 1;
            continue;
        }
        if (c == u'\\' && i + 1 < css.size()) {
            qsizetype digits = 0;
            while (digits < 6 && i + 1 + digits < css.size() && isHexDigit(css.at(i + 1 + digits)))
                ++digits;
            if (digits > 0) {
                const uint code = css.mid(i + 1, digits).toUInt(nullptr, 16);
                i += digits;
                if (i + 1 < css.size() && css.at(i + 1).isSpace())
                    ++i;
                if (code > 0 && code <= 0x10FFFF)
                    text += QString::fromUcs4(reinterpret_cast<const char32_t*>(&code), 1).toLower();
                continue;
            }
            ++i;
            if (!css.at(i).isSpace())
                text += css.at(i).toLower();
            continue;
        }
        if (c.isSpace() || c.unicode() < 0x20)
            continue;
        text += c.toLower();
    }
    return text;
}

bool isActiveCSS(const QString& css, const Rules& rules)
{
    const QString text = normalisedCSS(css);
    for (const char* token :
         {"expression(", "javascript:", "vbscript:", "behavior:", "-moz-binding", "(data:", "\"data:", "'data:"}) {
        if (text.contains(QLatin1String(token)))
            return true;
    }
    // A style that loads something: a font, a sheet or a picture from elsewhere.
    if (!rules.remoteStyles) {
        for (const char* token : {"url(", "@import", "image-set(", "src("}) {
            if (text.contains(QLatin1String(token)))
                return true;
        }
    }
    if (!rules.localAddresses && text.contains(QLatin1String("file:")))
        return true;
    return false;
}

// The text with each piece between two of the delimiters dropped when it is active.
// A style without a word processor's own declarations ("mso-..."), which no browser reads.
QString withoutWordProcessorDeclarations(const QString& style)
{
    QStringList kept;
    for (const QString& declaration : style.split(u';')) {
        if (!declaration.trimmed().startsWith(QLatin1String("mso-"), Qt::CaseInsensitive))
            kept << declaration;
    }
    return kept.join(u';');
}

QString withoutActiveParts(const QString& css, const QString& delimiters, const Rules& rules)
{
    QString result;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= css.size(); ++i) {
        if (i < css.size() && !delimiters.contains(css.at(i)))
            continue;
        const QString part = css.mid(start, i - start);
        const bool active = isActiveCSS(part, rules);
        if (!active)
            result += part;
        // A dropped declaration takes its ";" along; braces stay, so the rules stay whole.
        if (i < css.size() && !(active && css.at(i) == u';'))
            result += css.at(i);
        start = i + 1;
    }
    return result;
}

// Characters the parser replaces where it reads them in markup (control characters other than
// blanks, noncharacters): a reference to one gives it in the tree, and written out as it is it
// would come back as U+FFFD, so it is written as U+FFFD at once. The parser drops U+0000 in text.
// A carriage return stays one only as a reference (read raw, it becomes a line feed).
bool appendUnreadable(QString& out, const QString& text, qsizetype* index)
{
    const QChar c = text.at(*index);
    const char16_t u = c.unicode();
    if (u == 0)
        return true;
    if (u == u'\r') {
        out += QStringLiteral("&#13;");
        return true;
    }
    if ((u < 0x20 && u != u'\t' && u != u'\n' && u != u'\f') || (u >= 0x7F && u <= 0x9F) ||
        (u >= 0xFDD0 && u <= 0xFDEF) || u == 0xFFFE || u == 0xFFFF) {
        out += QChar::ReplacementCharacter;
        return true;
    }
    if (c.isHighSurrogate() && *index + 1 < text.size() && text.at(*index + 1).isLowSurrogate()) {
        const char32_t code = QChar::surrogateToUcs4(c, text.at(*index + 1));
        if ((code & 0xFFFE) == 0xFFFE) {
            out += QChar::ReplacementCharacter;
            ++*index;
            return true;
        }
    }
    return false;
}

// The text escaped for its place, with what the parser would not read back as itself written as
// appendUnreadable() writes it.
void appendEscaped(QString& out, const QString& text, QString (*escape)(const QString&))
{
    QString unreadable;
    qsizetype plain = 0;
    for (qsizetype index = 0; index < text.size(); ++index) {
        const qsizetype at = index;
        if (!appendUnreadable(unreadable, text, &index))
            continue;
        out += escape(text.mid(plain, at - plain));
        out += unreadable;
        unreadable.clear();
        plain = index + 1;
    }
    out += plain == 0 ? escape(text) : escape(text.mid(plain));
}

void appendEscapedText(QString& out, const QString& text)
{
    appendEscaped(out, text, &dw::escapedHTMLText);
}

void appendEscapedAttribute(QString& out, const QString& value)
{
    appendEscaped(out, value, &dw::escapedHTMLAttribute);
}

QString fromUtf8(const char* text)
{
    return text ? QString::fromUtf8(text) : QString();
}

// The blanks that end a name inside a tag. A browser knows no others: a vertical tab or any other
// control character is part of the name.
bool isTagBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\f' || c == u'\r';
}

bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// Lower case as a browser folds names: ASCII letters only (no other character folds onto one of
// ours, as the Kelvin sign would onto "k" with Unicode's rules).
QString asciiLower(QStringView text)
{
    QString lower = text.toString();
    for (QChar& c : lower) {
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    }
    return lower;
}

// The element's name in lower case; empty for an element of another namespace (SVG, MathML),
// which goes whole. An element the parser does not know keeps its whole name, as a browser reads
// it, so that "p" followed by a control character is not taken for a paragraph.
QString elementName(const GumboElement& element)
{
    if (element.tag_namespace != GUMBO_NAMESPACE_HTML)
        return QString();
    if (element.tag != GUMBO_TAG_UNKNOWN)
        return QString::fromLatin1(gumbo_normalized_tagname(element.tag));
    const QString original = QString::fromUtf8(element.original_tag.data, qsizetype(element.original_tag.length))
                                 .replace(QChar(0), QChar::ReplacementCharacter);
    qsizetype start = original.startsWith(u'<') ? 1 : 0;
    qsizetype end = start;
    while (end < original.size() && !isTagBlank(original.at(end)) && original.at(end) != u'/' &&
           original.at(end) != u'>')
        ++end;
    const QString name = asciiLower(QStringView(original).mid(start, end - start));
    // A parser-made element without text of its own is never one of ours.
    return name.isEmpty() ? QStringLiteral("\u00a0unknown") : name;
}

QString attributeValue(const GumboElement& element, const char* name)
{
    const GumboAttribute* attribute = gumbo_get_attribute(&element.attributes, name);
    return attribute ? fromUtf8(attribute->value) : QString();
}

// A style sheet's link from the web; any other link (an import, a preload ...) goes.
bool isStyleSheetLink(const GumboElement& element, const Rules& rules)
{
    return rules.remoteStyles && asciiLower(attributeValue(element, "rel").trimmed()) == u"stylesheet" &&
           gumbo_get_attribute(&element.attributes, "href") &&
           addressAllowed(AddressKind::Sheet, attributeValue(element, "href"), rules);
}

bool isDataAttribute(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^data-[a-z0-9_.-]+$"));
    return pattern.match(name).hasMatch();
}

// Elements whose content a browser reads as text up to their own end tag (plaintext: to the end).
bool isRawTextElement(const QString& name)
{
    static const QSet<QString> names = {
        QStringLiteral("script"),   QStringLiteral("style"),   QStringLiteral("xmp"),
        QStringLiteral("iframe"),   QStringLiteral("noembed"), QStringLiteral("noframes"),
        QStringLiteral("textarea"), QStringLiteral("title"),   QStringLiteral("plaintext")};
    return names.contains(name);
}

bool isFormattingElement(const QString& name)
{
    static const QSet<QString> names = {QStringLiteral("a"),     QStringLiteral("b"),      QStringLiteral("big"),
                                        QStringLiteral("code"),  QStringLiteral("em"),     QStringLiteral("font"),
                                        QStringLiteral("i"),     QStringLiteral("nobr"),   QStringLiteral("s"),
                                        QStringLiteral("small"), QStringLiteral("strike"), QStringLiteral("strong"),
                                        QStringLiteral("tt"),    QStringLiteral("u")};
    return names.contains(name);
}

QSet<QString> nameSet(std::initializer_list<const char*> names)
{
    QSet<QString> set;
    for (const char* name : names)
        set.insert(QString::fromLatin1(name));
    return set;
}

// Elements whose start ends an open paragraph.
bool closesParagraph(const QString& name)
{
    static const QSet<QString> names = nameSet(
        {"address",  "article",    "aside",   "blockquote", "center", "details", "dialog",    "dir",   "div", "dl",
         "fieldset", "figcaption", "figure",  "footer",     "header", "hgroup",  "main",      "menu",  "nav", "ol",
         "p",        "section",    "summary", "ul",         "h1",     "h2",      "h3",        "h4",    "h5",  "h6",
         "pre",      "listing",    "form",    "li",         "dd",     "dt",      "plaintext", "table", "hr",  "xmp"});
    return names.contains(name);
}

bool isHeading(const QString& name)
{
    return name.size() == 2 && name.at(0) == u'h' && name.at(1) >= u'1' && name.at(1) <= u'6';
}

// The parser's "special" elements: where its search for an open list item or term stops.
bool isSpecial(const QString& name)
{
    static const QSet<QString> names = nameSet(
        {"address",  "applet",   "area",     "article", "aside",   "base",     "basefont",   "bgsound", "blockquote",
         "body",     "br",       "button",   "caption", "center",  "col",      "colgroup",   "dd",      "details",
         "dir",      "div",      "dl",       "dt",      "embed",   "fieldset", "figcaption", "figure",  "footer",
         "form",     "frame",    "frameset", "h1",      "h2",      "h3",       "h4",         "h5",      "h6",
         "head",     "header",   "hgroup",   "hr",      "html",    "iframe",   "img",        "input",   "keygen",
         "li",       "link",     "listing",  "main",    "marquee", "menu",     "meta",       "nav",     "noembed",
         "noframes", "noscript", "object",   "ol",      "p",       "param",    "plaintext",  "pre",     "script",
         "section",  "select",   "source",   "style",   "summary", "table",    "tbody",      "td",      "template",
         "textarea", "tfoot",    "th",       "thead",   "title",   "tr",       "track",      "ul",      "wbr",
         "xmp"});
    return names.contains(name);
}

// Where the parser's look for an open element in scope stops, among the elements we write.
bool isScopeBoundary(const QString& name)
{
    return name == u"table" || name == u"td" || name == u"th" || name == u"caption" || name == u"marquee";
}

// A first pass over the text, linear in its length, that bounds what the parser is given: the
// parser compares each attribute with the earlier ones of its element and walks its open elements
// for many tags, so an element with tens of thousands of attributes or markup nested tens of
// thousands deep would take minutes. Beyond kMaximumAttributes the attributes of an element go,
// beyond kMaximumDepth open elements a start tag and its end tag go (the content stays), and an
// end tag loses its attributes (a browser ignores them). Everything else is copied as it stands.
// The open elements are followed as the parser builds them closely enough to bound it: where this
// pass keeps an element open that the parser has closed, it only unwraps earlier; the writer
// holds the same bound on the tree it writes.
class MarkupBounds
{
public:
    explicit MarkupBounds(QStringView input) : m_in(input) { m_out.reserve(input.size()); }

    QString bounded()
    {
        const qsizetype n = m_in.size();
        qsizetype i = 0;
        while (i < n) {
            const qsizetype lt = m_in.indexOf(u'<', i);
            if (lt < 0) {
                m_out += m_in.mid(i);
                break;
            }
            m_out += m_in.mid(i, lt - i);
            i = lt;
            const QChar next = i + 1 < n ? m_in.at(i + 1) : QChar();
            if (next == u'!' || next == u'?') {
                i = copyComment(i);
            } else if (next == u'/' && i + 2 < n && isAsciiLetter(m_in.at(i + 2))) {
                i = endTag(i);
            } else if (isAsciiLetter(next)) {
                i = startTag(i);
            } else {
                m_out += u'<';
                ++i;
            }
        }
        return m_out;
    }

private:
    struct Open
    {
        QString name;
        bool written;
    };

    // A comment, a doctype or a processing instruction, copied to its end.
    qsizetype copyComment(qsizetype i)
    {
        qsizetype end;
        if (m_in.mid(i, 4) == u"<!--") {
            end = m_in.indexOf(u"-->", i + 2);
            const qsizetype bang = m_in.indexOf(u"--!>", i + 2);
            if (bang >= 0 && (end < 0 || bang < end))
                end = bang + 1;
            end = end < 0 ? m_in.size() : end + 3;
        } else {
            end = m_in.indexOf(u'>', i);
            end = end < 0 ? m_in.size() : end + 1;
        }
        m_out += m_in.mid(i, end - i);
        return end;
    }

    qsizetype nameEnd(qsizetype i) const
    {
        while (i < m_in.size() && !isTagBlank(m_in.at(i)) && m_in.at(i) != u'/' && m_in.at(i) != u'>')
            ++i;
        return i;
    }

    qsizetype skipBlanks(qsizetype i) const
    {
        while (i < m_in.size() && isTagBlank(m_in.at(i)))
            ++i;
        return i;
    }

    // Reads a tag's attributes from i as a browser's tokenizer does; the position after its ">"
    // (-1 when the text ends first: a browser drops such a tag), each attribute's text and whether
    // it closes itself.
    qsizetype readAttributes(qsizetype i, QList<QStringView>* attributes, bool* selfClosing) const
    {
        const qsizetype n = m_in.size();
        *selfClosing = false;
        while (true) {
            i = skipBlanks(i);
            if (i >= n)
                return -1;
            const QChar c = m_in.at(i);
            if (c == u'>')
                return i + 1;
            if (c == u'/') {
                ++i;
                if (i < n && m_in.at(i) == u'>') {
                    *selfClosing = true;
                    return i + 1;
                }
                if (i >= n)
                    return -1;
                continue;
            }
            const qsizetype start = i;
            ++i; // the first character belongs to the name, even "="
            while (i < n && !isTagBlank(m_in.at(i)) && m_in.at(i) != u'/' && m_in.at(i) != u'>' && m_in.at(i) != u'=')
                ++i;
            qsizetype after = skipBlanks(i);
            if (after < n && m_in.at(after) == u'=') {
                i = skipBlanks(after + 1);
                if (i < n && (m_in.at(i) == u'"' || m_in.at(i) == u'\'')) {
                    const qsizetype close = m_in.indexOf(m_in.at(i), i + 1);
                    if (close < 0)
                        return -1;
                    i = close + 1;
                } else {
                    while (i < n && !isTagBlank(m_in.at(i)) && m_in.at(i) != u'>')
                        ++i;
                }
            }
            if (attributes)
                attributes->append(m_in.mid(start, i - start));
        }
    }

    qsizetype startTag(qsizetype i)
    {
        const qsizetype nameStop = nameEnd(i + 1);
        const QStringView rawName = m_in.mid(i + 1, nameStop - i - 1);
        const QString name = asciiLower(rawName);
        QList<QStringView> attributes;
        bool selfClosing = false;
        const qsizetype end = readAttributes(nameStop, &attributes, &selfClosing);
        if (end < 0)
            return m_in.size(); // a tag the text ends in: a browser drops it

        if (isRawTextElement(name)) {
            writeStartTag(rawName, attributes, selfClosing);
            return copyRawText(name, end);
        }
        const bool isVoid = voidElements().contains(name);
        if (!isVoid)
            closeImplied(name);
        const bool written = isVoid || m_writtenDepth < QMDescriptionHTMLSanitizer::kMaximumDepth;
        if (written)
            writeStartTag(rawName, attributes, selfClosing);
        if (!isVoid) {
            m_open.append({name, written});
            ++m_openCount[name];
            if (written)
                ++m_writtenDepth;
        }
        return end;
    }

    void writeStartTag(QStringView rawName, const QList<QStringView>& attributes, bool selfClosing)
    {
        m_out += u'<';
        m_out += rawName;
        const qsizetype kept = qMin(attributes.size(), qsizetype(QMDescriptionHTMLSanitizer::kMaximumAttributes));
        for (qsizetype index = 0; index < kept; ++index) {
            m_out += u' ';
            m_out += attributes.at(index);
        }
        if (selfClosing)
            m_out += QStringLiteral(" /");
        m_out += u'>';
    }

    // The content of a raw-text element, copied up to its end tag (which is copied too).
    qsizetype copyRawText(const QString& name, qsizetype i)
    {
        const qsizetype n = m_in.size();
        if (name == u"plaintext") {
            m_out += m_in.mid(i);
            return n;
        }
        qsizetype from = i;
        while (true) {
            const qsizetype close = m_in.indexOf(u"</", from);
            if (close < 0) {
                m_out += m_in.mid(i);
                return n;
            }
            const qsizetype stop = close + 2 + name.size();
            if (stop <= n && asciiLower(m_in.mid(close + 2, name.size())) == name &&
                (stop == n || isTagBlank(m_in.at(stop)) || m_in.at(stop) == u'/' || m_in.at(stop) == u'>')) {
                m_out += m_in.mid(i, close - i);
                return endTag(close);
            }
            from = close + 2;
        }
    }

    qsizetype endTag(qsizetype i)
    {
        const qsizetype nameStop = nameEnd(i + 2);
        const QStringView rawName = m_in.mid(i + 2, nameStop - i - 2);
        const QString name = asciiLower(rawName);
        bool selfClosing = false;
        const qsizetype end = readAttributes(nameStop, nullptr, &selfClosing);
        if (end < 0)
            return m_in.size();
        bool written = true;
        if (m_openCount.value(name) > 0) {
            // Formatting elements closed on the way are reopened by a browser where text follows.
            QList<Open> reopened;
            while (!m_open.isEmpty()) {
                const Open top = m_open.takeLast();
                --m_openCount[top.name];
                if (top.written)
                    --m_writtenDepth;
                if (top.name == name) {
                    written = top.written;
                    break;
                }
                if (isFormattingElement(top.name))
                    reopened.prepend(top);
            }
            for (const Open& open : std::as_const(reopened)) {
                m_open.append(open);
                ++m_openCount[open.name];
                if (open.written)
                    ++m_writtenDepth;
            }
        }
        if (written) {
            m_out += QStringLiteral("</");
            m_out += rawName;
            m_out += u'>';
        }
        return end;
    }

    // The elements a browser closes at the start of this one, where it plainly does: an item
    // before the next item, a cell before the next cell or row, a paragraph before a block.
    void closeImplied(const QString& name)
    {
        auto topIs = [this](std::initializer_list<const char16_t*> names) {
            if (m_open.isEmpty())
                return false;
            for (const char16_t* candidate : names) {
                if (m_open.last().name == QStringView(candidate))
                    return true;
            }
            return false;
        };
        if (name == u"li")
            while (topIs({u"li"}))
                pop();
        else if (name == u"dt" || name == u"dd")
            while (topIs({u"dt", u"dd"}))
                pop();
        else if (name == u"td" || name == u"th")
            while (topIs({u"td", u"th"}))
                pop();
        else if (name == u"tr") {
            while (topIs({u"td", u"th"}))
                pop();
            while (topIs({u"tr"}))
                pop();
        } else if (name == u"option")
            while (topIs({u"option"}))
                pop();
        else if (closesParagraph(name))
            while (topIs({u"p"}))
                pop();
    }

    void pop()
    {
        const Open top = m_open.takeLast();
        --m_openCount[top.name];
        if (top.written)
            --m_writtenDepth;
    }

    QStringView m_in;
    QString m_out;
    QList<Open> m_open;
    QHash<QString, qsizetype> m_openCount;
    qsizetype m_writtenDepth = 0;
};

// Writes the tree without recursion: a description may nest as deep as its author likes.
class Writer
{
public:
    explicit Writer(const Rules& rules) : m_rules(rules) {}

    void write(const GumboNode* root)
    {
        struct Step
        {
            const GumboNode* node;
            unsigned int next = 0; // the next child to write
            QString closing;       // what ends the element once its children are written
            bool fostered = false; // written where a browser moves it, before its table
        };
        QList<Step> stack;
        stack.append({root, 0, QString()});
        while (!stack.isEmpty()) {
            Step& top = stack.last();
            const GumboVector* children = childrenOf(top.node);
            if (!children || top.next >= children->length) {
                if (!top.closing.isEmpty())
                    m_written.removeLast();
                m_out += top.closing;
                if (top.closing == u"</table>")
                    closeTable();
                if (top.fostered)
                    leaveFosterPosition();
                stack.removeLast();
                continue;
            }
            const auto* child = static_cast<const GumboNode*>(children->data[top.next++]);
            switch (child->type) {
            case GUMBO_NODE_TEXT:
            case GUMBO_NODE_WHITESPACE:
            case GUMBO_NODE_CDATA: {
                const QString text = fromUtf8(child->v.text.text);
                // Blanks stay in a table; any other text a browser moves out, before the table.
                const bool fostered = inTableContext() && !isBlankText(text);
                if (fostered)
                    enterFosterPosition();
                appendEscapedText(m_out, text);
                if (fostered)
                    leaveFosterPosition();
                break;
            }
            case GUMBO_NODE_ELEMENT: {
                const bool fostered = inTableContext() && !staysInTable(child->v.element);
                if (fostered)
                    enterFosterPosition();
                QString closing;
                if (openElement(child->v.element, &closing))
                    stack.append({child, 0, closing, fostered});
                else if (fostered)
                    leaveFosterPosition();
                break;
            }
            default:
                // Comments, templates, anything else: nothing a description needs.
                break;
            }
        }
    }

    QString result() const { return m_out; }

private:
    // Where a browser reading the table's parts moves what it meets: the rows of a table, its
    // sections and its column groups take only their own parts and blanks.
    bool inTableContext() const
    {
        if (m_written.isEmpty())
            return false;
        const QString& name = m_written.last().name;
        return name == u"table" || name == u"tbody" || name == u"thead" || name == u"tfoot" || name == u"tr" ||
               name == u"colgroup";
    }

    static bool isBlankText(const QString& text)
    {
        for (const QChar c : text) {
            if (!isTagBlank(c))
                return false;
        }
        return true;
    }

    // Whether an element met among a table's parts is written there: as one of its parts in the
    // part it belongs in, or as a style sheet (which a browser keeps where it is), or not at all
    // (dropped, or unwrapped so that its content is looked at piece by piece).
    bool staysInTable(const GumboElement& element) const
    {
        const QString name = elementName(element);
        if (name.isEmpty() || droppedWithContent().contains(name))
            return true;
        if (!allowedElements().contains(name))
            return true;
        if (name == u"img" && m_rules.dropPictures)
            return true;
        if (name == u"link" && !isStyleSheetLink(element, m_rules))
            return true;
        if (m_written.last().name == u"colgroup")
            return name == u"col"; // anything else ends the group, a style sheet too
        if (name == u"style")
            return true;
        static const QSet<QString> parts =
            nameSet({"tbody", "thead", "tfoot", "caption", "colgroup", "col", "tr", "td", "th"});
        if (parts.contains(name))
            return true; // in its place, or unwrapped where it does not belong
        return false;
    }

    void enterFosterPosition()
    {
        Table& table = m_tables.last();
        table.rest = m_written.mid(table.depth);
        m_written.resize(table.depth);
        std::swap(m_out, table.moved);
    }

    void leaveFosterPosition()
    {
        Table& table = m_tables.last();
        std::swap(m_out, table.moved);
        m_written.append(table.rest);
        table.rest.clear();
    }

    void closeTable()
    {
        const Table table = m_tables.takeLast();
        if (!table.moved.isEmpty())
            m_out.insert(table.start, table.moved);
    }

    static const GumboVector* childrenOf(const GumboNode* node)
    {
        if (node->type == GUMBO_NODE_ELEMENT)
            return &node->v.element.children;
        if (node->type == GUMBO_NODE_DOCUMENT)
            return &node->v.document.children;
        return nullptr;
    }

    // Writes the element's start; true when its children are to be written (inside it, or in its
    // place), with *closing what ends it.
    bool openElement(const GumboElement& element, QString* closing)
    {
        const QString name = elementName(element);
        if (name.isEmpty() || droppedWithContent().contains(name))
            return false;
        const auto rule = allowedElements().constFind(name);
        if (rule == allowedElements().constEnd())
            return true; // an unknown or unwanted element: its content stays
        if (name == u"img" && m_rules.dropPictures)
            return false;
        if ((name == u"style" || name == u"link") && m_rules.pasted)
            return false;
        if (name == u"link" && !isStyleSheetLink(element, m_rules))
            return false;
        const bool isVoid = voidElements().contains(name);
        // Where a browser reading the start tag would close an element that is open here (the
        // tree came so through a dropped element or the parser's repairs), or deeper than any
        // description needs, the element is unwrapped: its content stays in its place, and what
        // is written reads back as the same tree.
        if (closesOpenElement(name) || !fitsWhereItIs(name))
            return !isVoid;
        if (!isVoid && name != u"style" && m_written.size() >= QMDescriptionHTMLSanitizer::kMaximumDepth)
            return true;
        if (name == u"table")
            m_tables.append({m_out.size(), m_written.size(), QString(), {}});
        m_out += u'<' + name;
        writeAttributes(element, name, *rule);
        m_out += u'>';
        if (isVoid)
            return false;
        if (name == u"style") {
            writeStyleSheet(element);
            m_out += QStringLiteral("</style>");
            return false;
        }
        // The parser drops a line break right after the start of a pre: one that was content
        // is written twice.
        if (name == u"pre" && element.children.length > 0) {
            const auto* first = static_cast<const GumboNode*>(element.children.data[0]);
            if ((first->type == GUMBO_NODE_TEXT || first->type == GUMBO_NODE_WHITESPACE) && first->v.text.text &&
                first->v.text.text[0] == '\n')
                m_out += u'\n';
        }
        pushWritten(name);
        *closing = QStringLiteral("</") + name + u'>';
        return true;
    }

    // An element written open, with where (as an index among them) the nearest of the kinds that
    // the parser looks for is, so that each question below takes one look, however deep.
    struct Written
    {
        QString name;
        qsizetype paragraph = -1; // p
        qsizetype boundary = -1;  // where a look for an element in scope stops
        qsizetype nobr = -1;
        qsizetype link = -1;     // a
        qsizetype marker = -1;   // where a look for an open link stops (a cell, caption or marquee)
        qsizetype item = -1;     // li
        qsizetype term = -1;     // dd or dt
        qsizetype itemStop = -1; // where a look for an open item or term stops
    };

    // A table written open, from the start of its tag on: what a browser moves out of it while
    // reading its parts (foster parenting) is gathered apart and put before the table when it
    // closes, where a browser reading the page puts it, so the page reads back as written.
    struct Table
    {
        qsizetype start;     // where the table's start tag is in its output
        qsizetype depth;     // how many elements are written open around the table
        QString moved;       // what goes before it
        QList<Written> rest; // while writing what is moved: the table and its open parts
    };

    void pushWritten(const QString& name)
    {
        Written entry = m_written.isEmpty() ? Written() : m_written.last();
        entry.name = name;
        const qsizetype index = m_written.size();
        if (name == u"p")
            entry.paragraph = index;
        if (isScopeBoundary(name)) {
            entry.boundary = index;
            if (name != u"table")
                entry.marker = index;
        }
        if (name == u"nobr")
            entry.nobr = index;
        if (name == u"a")
            entry.link = index;
        if (name == u"li")
            entry.item = index;
        else if (name == u"dd" || name == u"dt")
            entry.term = index;
        else if (isSpecial(name) && name != u"address" && name != u"div" && name != u"p")
            entry.itemStop = index;
        m_written.append(entry);
    }

    // A table's parts only directly in the part a browser puts them in (around them an element
    // may have been unwrapped or dropped); a table only where all its parts fit under the bound.
    bool fitsWhereItIs(const QString& name) const
    {
        const QString parent = m_written.isEmpty() ? QString() : m_written.last().name;
        if (name == u"tbody" || name == u"thead" || name == u"tfoot" || name == u"caption" || name == u"colgroup")
            return parent == u"table";
        if (name == u"tr")
            return parent == u"tbody" || parent == u"thead" || parent == u"tfoot";
        if (name == u"td" || name == u"th")
            return parent == u"tr";
        if (name == u"col")
            return parent == u"colgroup";
        if (name == u"table")
            return m_written.size() + 4 <= QMDescriptionHTMLSanitizer::kMaximumDepth;
        return true;
    }

    // Whether a browser, reading this start tag with the written elements open, would close one.
    bool closesOpenElement(const QString& name) const
    {
        if (m_written.isEmpty())
            return false;
        const Written& top = m_written.last();
        if (closesParagraph(name) && top.paragraph > top.boundary)
            return true;
        if (isHeading(name) && isHeading(top.name))
            return true;
        if (name == u"nobr" && top.nobr > top.boundary)
            return true;
        if (name == u"a" && top.link > top.marker)
            return true;
        if (name == u"li" && top.item > top.itemStop)
            return true;
        if ((name == u"dd" || name == u"dt") && top.term > top.itemStop)
            return true;
        return false;
    }

    void writeAttributes(const GumboElement& element, const QString& name, const ElementRule& rule)
    {
        for (unsigned int index = 0; index < element.attributes.length; ++index) {
            const auto* attribute = static_cast<const GumboAttribute*>(element.attributes.data[index]);
            if (attribute->attr_namespace != GUMBO_ATTR_NAMESPACE_NONE)
                continue; // xlink:href, xml:base ...: nothing a description needs
            // The parser folds ASCII letters of attribute names only, as a browser does.
            const QString key = fromUtf8(attribute->name);
            const bool allowed = globalAttributes().contains(key) || rule.attributes.contains(key) ||
                                 key.startsWith(QStringLiteral("aria-")) || isDataAttribute(key);
            if (!allowed || (m_rules.pasted && (key == u"class" || key == u"id")))
                continue;
            QString value = fromUtf8(attribute->value);
            const AddressKind kind = addressKind(name, key);
            if (kind != AddressKind::None && !addressAllowed(kind, value, m_rules))
                continue;
            if (key == u"id" && !m_rules.reservedNames &&
                value.trimmed().startsWith(QLatin1String(kReservedIdPrefix), Qt::CaseInsensitive))
                continue; // the editor's own places: a description that named one would be edited as it
            if (!m_rules.reservedNames && key.startsWith(QLatin1String(kReservedDataPrefix)))
                continue; // a picture of the description would pass for one of the listing's
            if (key == u"style" && !value.trimmed().isEmpty()) {
                if (m_rules.pasted)
                    value = withoutWordProcessorDeclarations(value);
                value = withoutActiveParts(value, QStringLiteral(";"), m_rules);
                if (value.trimmed().isEmpty())
                    continue; // nothing was left of it
            }
            m_out += u' ' + key + QStringLiteral("=\"");
            appendEscapedAttribute(m_out, value);
            m_out += u'"';
        }
    }

    void writeStyleSheet(const GumboElement& element)
    {
        QString css;
        for (unsigned int index = 0; index < element.children.length; ++index) {
            const auto* child = static_cast<const GumboNode*>(element.children.data[index]);
            if (child->type == GUMBO_NODE_TEXT || child->type == GUMBO_NODE_WHITESPACE)
                css += fromUtf8(child->v.text.text);
        }
        css = withoutActiveParts(css, QStringLiteral(";{}"), m_rules);
        // A browser reads the sheet as raw text up to "</style": no "<" stays to end it early.
        css.replace(u'<', QStringLiteral("\\3c "));
        for (qsizetype index = 0; index < css.size(); ++index) {
            if (css.at(index) == u'\r')
                m_out += u'\n'; // raw text knows no references
            else if (!appendUnreadable(m_out, css, &index))
                m_out += css.at(index);
        }
    }

    Rules m_rules;
    QString m_out;
    QList<Written> m_written; // the elements written open around the current node, outermost first
    QList<Table> m_tables;    // the tables written open, outermost first
};

thread_local quint64 t_parsesOnThisThread = 0;

QString sanitizedOnce(QStringView input, const Rules& rules)
{
    ++t_parsesOnThisThread;
    // Parsed as a browser parses the content of a page's body (the HTML parsing algorithm, with
    // its repair of misnested markup), so what is kept is what the seller saw.
    const QByteArray utf8 = MarkupBounds(input).bounded().toUtf8();
    GumboOptions options = kGumboDefaultOptions;
    options.fragment_context = GUMBO_TAG_BODY;
    options.max_errors = 0;
    GumboOutput* output = gumbo_parse_with_options(&options, utf8.constData(), size_t(utf8.size()));
    if (!output) {
        // Nothing a parser can read: no markup at all rather than something unseen.
        QString text;
        appendEscapedText(text, input.toString());
        return text;
    }
    Writer writer(rules);
    writer.write(output->root); // the html element: the fragment's nodes are its children
    gumbo_destroy_output(&options, output);
    return writer.result();
}

// The seller's text is never cut here: a description longer than eBay takes is the listing's check
// to refuse, with its length, and the document keeps every character of it. The cost stays linear
// in the text whatever its length (MarkupBounds bounds what the parser is given).
QString sanitized(const QString& html, const Rules& rules)
{
    if (html.isEmpty())
        return html;
    return sanitizedOnce(html, rules);
}

Rules pageRules(QMDescriptionHTMLSanitizer::Pictures pictures, QMDescriptionHTMLSanitizer::Destination destination)
{
    Rules rules;
    rules.dropPictures = pictures == QMDescriptionHTMLSanitizer::Pictures::Drop;
    rules.localAddresses = destination == QMDescriptionHTMLSanitizer::Destination::Preview;
    return rules;
}

// The last descriptions written, so that a preview's refresh or an upload of an unchanged
// description does not parse it again.
class RecentDescriptions
{
public:
    std::optional<QString> find(const QString& html, QMDescriptionHTMLSanitizer::Pictures pictures)
    {
        const std::lock_guard lock(m_mutex);
        for (qsizetype index = 0; index < m_entries.size(); ++index) {
            if (m_entries.at(index).pictures == pictures && m_entries.at(index).html == html) {
                m_entries.move(index, 0);
                return m_entries.first().sanitized;
            }
        }
        return std::nullopt;
    }

    void insert(const QString& html, QMDescriptionHTMLSanitizer::Pictures pictures, const QString& sanitized)
    {
        constexpr qsizetype kKept = 8;
        const std::lock_guard lock(m_mutex);
        m_entries.prepend({html, pictures, sanitized});
        if (m_entries.size() > kKept)
            m_entries.removeLast();
    }

    void clear()
    {
        const std::lock_guard lock(m_mutex);
        m_entries.clear();
    }

private:
    struct Entry
    {
        QString html;
        QMDescriptionHTMLSanitizer::Pictures pictures;
        QString sanitized;
    };
    std::mutex m_mutex;
    QList<Entry> m_entries;
};

RecentDescriptions& recentDescriptions()
{
    static RecentDescriptions recent;
    return recent;
}

} // namespace

QString QMDescriptionHTMLSanitizer::sanitizedStyle(const QString& style)
{
    return withoutActiveParts(style, QStringLiteral(";"), Rules());
}

QString QMDescriptionHTMLSanitizer::sanitizedHTML(const QString& html, Pictures pictures, Destination destination)
{
    return sanitized(html, pageRules(pictures, destination));
}

void QMDescriptionHTMLSanitizerForTesting::forgetRememberedDescriptions()
{
    recentDescriptions().clear();
}

std::optional<QString> QMDescriptionHTMLSanitizer::rememberedDescription(const QString& html, Pictures pictures)
{
    if (html.isEmpty())
        return html;
    return recentDescriptions().find(html, pictures);
}

quint64 QMDescriptionHTMLSanitizerForTesting::parsesOnThisThread()
{
    return t_parsesOnThisThread;
}

QString QMDescriptionHTMLSanitizer::sanitizedDescription(const QString& html, Pictures pictures)
{
    if (html.isEmpty())
        return html;
    if (std::optional<QString> known = recentDescriptions().find(html, pictures))
        return *known;
    Rules rules;
    rules.dropPictures = pictures == Pictures::Drop;
    rules.pasted = pictures == Pictures::Drop;
    rules.localAddresses = false;
    rules.remoteStyles = false;
    rules.reservedNames = false;
    QString result = sanitized(html, rules);
    ++s_descriptionsParsed;
    recentDescriptions().insert(html, pictures, result);
    // What it wrote is what the listing holds from now on (a document's description is replaced
    // by it as the document opens): written again it stays the same, so it is known at once.
    if (result != html)
        recentDescriptions().insert(result, pictures, result);
    return result;
}

std::atomic<quint64> QMDescriptionHTMLSanitizer::s_descriptionsParsed{0};

quint64 QMDescriptionHTMLSanitizerForTesting::descriptionsParsed()
{
    return QMDescriptionHTMLSanitizer::s_descriptionsParsed.load();
}

namespace {

// The name of the tag that starts at `at` ('<'), lower case, without a leading "/".
QStringView tagNameAt(QStringView html, qsizetype at)
{
    qsizetype from = at + 1;
    if (from < html.size() && html.at(from) == u'/')
        ++from;
    qsizetype to = from;
    while (to < html.size() && (html.at(to).isLetterOrNumber() || html.at(to) == u'-'))
        ++to;
    return html.sliced(from, to - from);
}

// Where the tag that starts at `at` ends (one past its ">"): the sanitizer quotes every attribute
// with '"' and escapes '<' and '>' in them, so the first '>' ends it.
qsizetype tagEnd(QStringView html, qsizetype at)
{
    const qsizetype end = html.indexOf(u'>', at);
    return end < 0 ? html.size() : end + 1;
}

// Whether a character shows nothing where it stands: white space, a control character, the
// default-ignorable code points (joiners, direction marks, variation selectors, fillers, tags)
// and the blanks that are letters only by name (the braille blank, the Hangul fillers).
bool isInvisible(char32_t c)
{
    static constexpr std::pair<char32_t, char32_t> kInvisible[] = {
        {0x0000, 0x0020},   {0x007F, 0x00A0},   {0x00AD, 0x00AD}, {0x034F, 0x034F}, {0x061C, 0x061C},
        {0x115F, 0x1160},   {0x17B4, 0x17B5},   {0x180B, 0x180F}, {0x1680, 0x1680}, {0x2000, 0x200F},
        {0x2028, 0x202F},   {0x205F, 0x206F},   {0x2800, 0x2800}, {0x3000, 0x3000}, {0x3164, 0x3164},
        {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},   {0xFFA0, 0xFFA0}, {0xFFF0, 0xFFF8}, {0x1BCA0, 0x1BCA3},
        {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF},
    };
    for (const auto& [first, last] : kInvisible) {
        if (c < first)
            return false;
        if (c <= last)
            return true;
    }
    return false;
}

// Whether the text between two tags shows a character: a reference shows one unless it names a
// character that shows nothing.
bool textShowsAnything(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) != u'&') {
            char32_t c = text.at(i).unicode();
            if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
                c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
                ++i;
            }
            if (!isInvisible(c))
                return true;
            continue;
        }
        const qsizetype end = text.indexOf(u';', i);
        if (end < 0)
            return true;
        const QStringView name = text.sliced(i + 1, end - i - 1);
        char32_t referenced = 0;
        if (name.startsWith(u'#')) {
            bool ok = false;
            const uint code = name.startsWith(QLatin1String("#x"), Qt::CaseInsensitive)
                                  ? name.sliced(2).toUInt(&ok, 16)
                                  : name.sliced(1).toUInt(&ok, 10);
            if (!ok || code > 0x10FFFF)
                return true;
            referenced = code;
        } else if (name == u"nbsp" || name == u"ensp" || name == u"emsp" || name == u"thinsp" || name == u"zwsp" ||
                   name == u"zwnj" || name == u"zwj" || name == u"shy" || name == u"lrm" || name == u"rlm" ||
                   name == u"NoBreak" || name == u"ZeroWidthSpace" || name == u"InvisibleTimes" ||
                   name == u"InvisibleComma" || name == u"ApplyFunction") {
            referenced = U' ';
        } else {
            return true;
        }
        if (!isInvisible(referenced))
            return true;
        i = end;
    }
    return false;
}

// The value of an attribute in a tag the sanitizer wrote: `<name key="value" ...>`, every
// attribute with a value in '"' (in which the attribute escaper's characters are escaped); nullopt
// when the tag has none.
std::optional<QString> attributeInTag(QStringView tag, QStringView name)
{
    qsizetype at = tag.indexOf(u' ');
    while (at >= 0 && at < tag.size()) {
        while (at < tag.size() && tag.at(at) == u' ')
            ++at;
        qsizetype keyEnd = at;
        while (keyEnd < tag.size() && tag.at(keyEnd) != u'=' && tag.at(keyEnd) != u' ' && tag.at(keyEnd) != u'>')
            ++keyEnd;
        if (keyEnd == at)
            return std::nullopt;
        const QStringView key = tag.sliced(at, keyEnd - at);
        QStringView written;
        at = keyEnd;
        if (at + 1 < tag.size() && tag.at(at) == u'=' && tag.at(at + 1) == u'"') {
            const qsizetype close = tag.indexOf(u'"', at + 2);
            const qsizetype valueEnd = close < 0 ? tag.size() : close;
            written = tag.sliced(at + 2, valueEnd - at - 2);
            at = valueEnd + 1;
        }
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            QString value = written.toString();
            if (!value.contains(u'&'))
                return value;
            return value.replace(QLatin1String("&quot;"), QLatin1String("\""))
                .replace(QLatin1String("&#39;"), QLatin1String("'"))
                .replace(QLatin1String("&nbsp;"), QString(QChar(0xA0)))
                .replace(QLatin1String("&lt;"), QLatin1String("<"))
                .replace(QLatin1String("&gt;"), QLatin1String(">"))
                .replace(QLatin1String("&amp;"), QLatin1String("&"));
        }
    }
    return std::nullopt;
}

// Whether a picture's tag shows one: it has an address, and no size of zero that no style may
// change.
bool pictureShows(QStringView tag, const QMDescriptionStyleRules& rules,
                  const QMDescriptionStyleRules::Element& element)
{
    const std::optional<QString> source = attributeInTag(tag, u"src");
    if (!source || source->trimmed().isEmpty())
        return false;
    if (rules.maySize(element))
        return true;
    for (const char16_t* dimension : {u"width", u"height"}) {
        if (const std::optional<QString> size = attributeInTag(tag, dimension);
            size && QMDescriptionStyleRules::isZeroLength(size->trimmed()))
            return false;
    }
    return true;
}

} // namespace

bool QMDescriptionHTMLSanitizer::showsAnything(const QString& sanitized, const QString& page)
{
    const QStringView html(sanitized);
    // What the description's own style sheets and the page's around it may set, wherever they
    // stand: they only take away the certainty of what an element's own attributes hide.
    QMDescriptionStyleRules rules;
    rules.addStyleSheetsOfPage(page);
    for (qsizetype at = html.indexOf(QLatin1String("<style"), 0, Qt::CaseInsensitive); at >= 0;
         at = html.indexOf(QLatin1String("<style"), at, Qt::CaseInsensitive)) {
        if (tagNameAt(html, at).compare(u"style", Qt::CaseInsensitive) != 0) {
            ++at;
            continue;
        }
        const qsizetype from = tagEnd(html, at);
        const qsizetype end = html.indexOf(QLatin1String("</style"), from, Qt::CaseInsensitive);
        rules.addStyleSheet(html.sliced(from, (end < 0 ? html.size() : end) - from));
        at = end < 0 ? html.size() : end + 1;
    }

    // The elements open around the text read and what each shows (the first entry is the page's),
    // and how many of each name are open, so that a closing tag of none open costs nothing and
    // one that closes several pops each once.
    QStringList open;
    QList<QMDescriptionStyleRules::Shown> shown{QMDescriptionStyleRules::Shown()};
    QHash<QString, int> openByName;
    qsizetype at = 0;
    while (at < html.size()) {
        const qsizetype tag = html.indexOf(u'<', at);
        if (shown.last().showsText() && textShowsAnything(html.sliced(at, (tag < 0 ? html.size() : tag) - at)))
            return true;
        if (tag < 0)
            return false;
        if (html.sliced(tag).startsWith(u"<!--")) {
            const qsizetype end = html.indexOf(u"-->", tag + 4);
            at = end < 0 ? html.size() : end + 3;
            continue;
        }
        const QString name = tagNameAt(html, tag).toString().toLower();
        const bool closing = tag + 1 < html.size() && html.at(tag + 1) == u'/';
        at = tagEnd(html, tag);
        if (closing) {
            if (openByName.value(name) > 0) {
                QString popped;
                while (popped != name) {
                    popped = open.takeLast();
                    shown.removeLast();
                    --openByName[popped];
                }
            }
            continue;
        }
        // A style sheet's text is no text of the page.
        if (name == u"style") {
            const qsizetype end = html.indexOf(QLatin1String("</style"), at, Qt::CaseInsensitive);
            at = end < 0 ? html.size() : tagEnd(html, end);
            continue;
        }
        const QStringView tagText = html.sliced(tag, at - tag);
        QMDescriptionStyleRules::Element element;
        element.name = name;
        element.style = attributeInTag(tagText, u"style").value_or(QString());
        element.hidden = attributeInTag(tagText, u"hidden");
        const QMDescriptionStyleRules::Shown state = rules.shown(element, shown.last());
        if (state.showsPictures() && (name == u"img" ? pictureShows(tagText, rules, element) : name == u"video"))
            return true;
        if (!voidElements().contains(name)) {
            open.append(name);
            shown.append(state);
            ++openByName[name];
        }
    }
    return false;
}

QString QMDescriptionHTMLSanitizer::withTemplateDelimitersOnlyInText(const QString& sanitized)
{
    const QStringView html(sanitized);
    QString out;
    out.reserve(sanitized.size());
    qsizetype at = 0;
    while (at < html.size()) {
        const qsizetype tag = html.indexOf(u'<', at);
        out += html.sliced(at, (tag < 0 ? html.size() : tag) - at);
        if (tag < 0)
            break;
        qsizetype end = tagEnd(html, tag);
        if (html.sliced(tag).startsWith(u"<!--")) {
            const qsizetype close = html.indexOf(u"-->", tag + 4);
            end = close < 0 ? html.size() : close + 3;
        }
        for (const QChar c : html.sliced(tag, end - tag)) {
            switch (c.unicode()) {
            case '[':
                out += QStringLiteral("&#91;");
                break;
            case ']':
                out += QStringLiteral("&#93;");
                break;
            case '{':
                out += QStringLiteral("&#123;");
                break;
            case '}':
                out += QStringLiteral("&#125;");
                break;
            default:
                out += c;
            }
        }
        at = end;
    }
    return out;
}
