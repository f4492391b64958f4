#include "description/QMDescriptionStyleRules.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

// The text without its comments, which a browser reads as white space.
QString withoutComments(QStringView text)
{
    if (!text.contains(u"/*"))
        return text.toString();
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == u'/' && i + 1 < text.size() && text.at(i + 1) == u'*') {
            const qsizetype end = text.indexOf(u"*/", i + 2);
            if (end < 0)
                break;
            i = end + 1;
            out += u' ';
            continue;
        }
        out += text.at(i);
    }
    return out;
}

// Reads every declaration of a sheet (rules, at-rules, nested rules) or of a style attribute in
// one pass, skipping comments, strings and what stands in parentheses as a browser skips them, and
// hands each to `found` with its property (lower case), its value as written (without
// "!important"; see valueOf), whether it is important and whether it stands in keyframes. Answers false, having
// read nothing that counts, where the text holds an escape: a property's name may then be spelt
// in a way this reading does not follow.
template<typename Found>
bool readDeclarations(QStringView text, Found&& found)
{
    if (text.contains(u'\\'))
        return false;
    qsizetype depth = 0;
    qsizetype keyframesDepth = -1; // the depth inside the keyframes being read, or -1
    qsizetype parentheses = 0;
    qsizetype segment = 0; // where the current declaration or prelude began
    qsizetype colon = -1;  // its first colon outside parentheses
    qsizetype bang = -1;   // the first '!' of its value
    auto begin = [&](qsizetype at) {
        segment = at;
        colon = -1;
        bang = -1;
        parentheses = 0;
    };
    auto end = [&](qsizetype at) {
        if (colon >= 0) {
            const QString property = withoutComments(text.sliced(segment, colon - segment)).trimmed().toLower();
            const qsizetype valueEnd = bang >= 0 ? bang : at;
            found(property, text.sliced(colon + 1, valueEnd - colon - 1), bang >= 0, keyframesDepth >= 0);
        }
        begin(at + 1);
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'/' && i + 1 < text.size() && text.at(i + 1) == u'*') {
            const qsizetype close = text.indexOf(u"*/", i + 2);
            i = close < 0 ? text.size() : close + 1;
        } else if (c == u'"' || c == u'\'') {
            const qsizetype close = text.indexOf(c, i + 1);
            i = close < 0 ? text.size() : close;
        } else if (c == u'(') {
            ++parentheses;
        } else if (c == u')') {
            parentheses = std::max<qsizetype>(0, parentheses - 1);
        } else if (parentheses > 0) {
            continue;
        } else if (c == u':' && colon < 0) {
            colon = i;
        } else if (c == u'!' && colon >= 0 && bang < 0) {
            bang = i;
        } else if (c == u';') {
            end(i);
        } else if (c == u'{') {
            const QString prelude = withoutComments(text.sliced(segment, i - segment)).trimmed();
            ++depth;
            if (keyframesDepth < 0 && prelude.startsWith(u'@') &&
                prelude.contains(QLatin1String("keyframes"), Qt::CaseInsensitive))
                keyframesDepth = depth;
            begin(i + 1);
        } else if (c == u'}') {
            end(i);
            depth = std::max<qsizetype>(0, depth - 1);
            if (keyframesDepth > depth)
                keyframesDepth = -1;
        }
    }
    end(text.size());
    return true;
}

// A declaration's value as it compares: without comments, its blanks made one, lower case.
QString valueOf(QStringView written)
{
    return withoutComments(written).simplified().toLower();
}

enum class Inherited { Parent, Shows, Hides };

// Of an inherited property's value: whether it shows, hides, or leaves the parent's choice.
Inherited inheritedChoice(const QString& property, const QString& value)
{
    if (value == u"inherit" || value == u"unset")
        return Inherited::Parent;
    if (property != u"visibility" && property != u"font-size")
        return Inherited::Shows; // "all", or the "font" shorthand: a size of its own
    if (value == u"initial" || value == u"revert" || value == u"revert-layer")
        return Inherited::Shows;
    if (property == u"visibility") {
        if (value == u"hidden" || value == u"collapse")
            return Inherited::Hides;
        return value == u"visible" ? Inherited::Shows : Inherited::Parent;
    }
    // font-size: a size relative to the parent's keeps a parent's size of zero.
    if (QMDescriptionStyleRules::isZeroLength(value))
        return Inherited::Hides;
    static const QRegularExpression kRelative(QStringLiteral("^[+]?[0-9.]+(em|ex|ch|%|cap|ic|lh)$"));
    if (value == u"smaller" || value == u"larger" || kRelative.match(value).hasMatch())
        return Inherited::Parent;
    return value.startsWith(u'-') ? Inherited::Parent : Inherited::Shows;
}

// The properties a declaration sets, of those that decide whether something shows.
std::array<bool, 6> propertiesSetBy(const QString& name)
{
    // In the order of QMDescriptionStyleRules' Property.
    std::array<bool, 6> set{};
    if (name == u"all")
        set.fill(true);
    else if (name == u"display")
        set[0] = true;
    else if (name == u"content-visibility")
        set[1] = true;
    else if (name == u"opacity")
        set[2] = true;
    else if (name == u"visibility")
        set[3] = true;
    else if (name == u"font-size" || name == u"font")
        set[4] = true;
    else if (name == u"width" || name == u"height" || name == u"min-width" || name == u"min-height" ||
             name == u"inline-size" || name == u"block-size" || name == u"min-inline-size" || name == u"min-block-size")
        set[5] = true;
    return set;
}

} // namespace

bool QMDescriptionStyleRules::isZeroLength(QStringView value)
{
    static const QRegularExpression kZero(QStringLiteral("^[+-]?0*(\\.0*)?([a-z]{1,4}|%)?$"));
    return !value.isEmpty() &&
           (value.at(0).isDigit() || value.at(0) == u'.' || value.at(0) == u'+' || value.at(0) == u'-') &&
           kZero.match(value.toString().toLower()).hasMatch();
}

void QMDescriptionStyleRules::addStyleSheet(QStringView sheet)
{
    static_assert(kPropertyCount == 6, "propertiesSetBy follows Property");
    // A sheet loaded from elsewhere may set anything.
    const bool read = !sheet.contains(QLatin1String("@import"), Qt::CaseInsensitive) &&
                      readDeclarations(sheet, [this](const QString& name, QStringView, bool important, bool animated) {
                          const Properties set = propertiesSetBy(name);
                          for (int property = 0; property < kPropertyCount; ++property) {
                              m_declared[property] = m_declared[property] || set[property];
                              m_overriding[property] =
                                  m_overriding[property] || (set[property] && (important || animated));
                          }
                      });
    if (!read) {
        m_declared.fill(true);
        m_overriding.fill(true);
    }
}

void QMDescriptionStyleRules::addStyleSheetsOfPage(QStringView html)
{
    if (html.contains(QLatin1String("<link"), Qt::CaseInsensitive)) {
        m_declared.fill(true);
        m_overriding.fill(true);
        return;
    }
    for (qsizetype at = html.indexOf(QLatin1String("<style"), 0, Qt::CaseInsensitive); at >= 0;
         at = html.indexOf(QLatin1String("<style"), at, Qt::CaseInsensitive)) {
        const qsizetype open = html.indexOf(u'>', at);
        if (open < 0)
            break;
        const qsizetype close = html.indexOf(QLatin1String("</style"), open, Qt::CaseInsensitive);
        const qsizetype end = close < 0 ? html.size() : close;
        addStyleSheet(html.sliced(open + 1, end - open - 1));
        at = end;
    }
}

QMDescriptionStyleRules::Shown QMDescriptionStyleRules::shown(const Element& element, const Shown& parent) const
{
    Shown result = parent;
    if (!parent.anything)
        return result;
    // A sheet that sets an inherited property may set it on this element, over what it inherits.
    if (m_declared[Visibility])
        result.visible = true;
    if (m_declared[FontSize])
        result.textHasSize = true;

    if (!element.hidden && element.style.isEmpty())
        return result;

    // The element's own style: of each property, the last important declaration, else the last.
    struct Winner
    {
        QString name;
        QString value;
        bool important = false;
        bool set = false;
    };
    std::array<Winner, kPropertyCount> own;
    const bool readable =
        !element.style.contains(u'{') && !element.style.contains(u'}') &&
        readDeclarations(element.style, [&own](const QString& name, QStringView value, bool important, bool) {
            const Properties set = propertiesSetBy(name);
            for (int property = 0; property < kPropertyCount; ++property) {
                if (set[property] && (!own[property].set || important || !own[property].important))
                    own[property] = {name, valueOf(value), important, true};
            }
        });
    if (!readable) {
        result.visible = true;
        result.textHasSize = true;
        return result;
    }
    // The hidden attribute is the browser's own display:none, below any rule of a sheet or style;
    // "until-found" gives way to a search in the page.
    if (element.hidden && element.hidden->compare(u"until-found", Qt::CaseInsensitive) != 0 && !m_declared[Display] &&
        !own[Display].set)
        result.anything = false;

    // Whether the element's own declaration holds over every sheet's.
    auto holds = [&](Property property) {
        return own[property].set && (own[property].important || !m_overriding[property]);
    };
    if (holds(Display) && own[Display].name == u"display" && own[Display].value == u"none")
        result.anything = false;
    if (holds(ContentVisibility) && own[ContentVisibility].name == u"content-visibility" &&
        own[ContentVisibility].value == u"hidden")
        result.anything = false;
    if (holds(Opacity) && own[Opacity].name == u"opacity" && isZeroLength(own[Opacity].value))
        result.anything = false;
    const std::pair<Property, bool Shown::*> inherited[] = {{Visibility, &Shown::visible},
                                                            {FontSize, &Shown::textHasSize}};
    for (const auto& [property, member] : inherited) {
        if (!own[property].set)
            continue;
        const Inherited choice =
            holds(property) ? inheritedChoice(own[property].name, own[property].value) : Inherited::Shows;
        if (choice != Inherited::Parent)
            result.*member = choice == Inherited::Shows;
    }
    return result;
}

bool QMDescriptionStyleRules::maySize(const Element& element) const
{
    if (m_declared[Size] || element.style.contains(u'{') || element.style.contains(u'}'))
        return true;
    bool sized = false;
    const bool readable = readDeclarations(element.style, [&sized](const QString& name, QStringView, bool, bool) {
        sized = sized || propertiesSetBy(name)[Size];
    });
    return sized || !readable;
}
