#include "description/QMDescriptionStyleRules.h"

#include <QRegularExpression>

#include <algorithm>
#include <optional>
#include <tuple>

namespace {

bool isNameCharacter(QChar c)
{
    return c.isLetterOrNumber() || c == u'-' || c == u'_' || c.unicode() >= 0x80;
}

// The text without its comments.
QString withoutComments(QStringView text)
{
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

// Where the block that opens at `open` ('{') closes (one past its '}'), blocks inside counted.
qsizetype blockEnd(QStringView text, qsizetype open)
{
    int depth = 0;
    for (qsizetype i = open; i < text.size(); ++i) {
        if (text.at(i) == u'{')
            ++depth;
        else if (text.at(i) == u'}' && --depth == 0)
            return i + 1;
    }
    return text.size();
}

// What a color shows: nothing when it is transparent or of no alpha.
bool isTransparent(const QString& value)
{
    if (value == u"transparent")
        return true;
    if (value.startsWith(u'#'))
        return (value.size() == 5 && value.at(4) == u'0') || (value.size() == 9 && value.endsWith(u"00"));
    if (!value.endsWith(u')') || !(value.startsWith(u"rgb") || value.startsWith(u"hsl")))
        return false;
    // The alpha is a fourth value after commas, or the value after a '/'.
    const QString inside = value.mid(value.indexOf(u'(') + 1).chopped(1);
    const qsizetype slash = inside.indexOf(u'/');
    const QStringList parts = inside.split(u',');
    const QString alpha = slash >= 0 ? inside.mid(slash + 1) : parts.size() == 4 ? parts.last() : QString();
    return QMDescriptionStyleRules::isZeroLength(alpha.trimmed());
}

enum class Inherited { Parent, Shows, Hides };

// Of an inherited property's value: whether it shows, hides, or leaves the parent's choice.
Inherited inheritedChoice(const QString& property, const QString& value)
{
    if (value == u"inherit" || value == u"unset")
        return Inherited::Parent;
    if (value == u"initial" || value == u"revert" || value == u"revert-layer")
        return Inherited::Shows;
    if (property == u"visibility") {
        if (value == u"hidden" || value == u"collapse")
            return Inherited::Hides;
        return value == u"visible" ? Inherited::Shows : Inherited::Parent;
    }
    if (property == u"color")
        return isTransparent(value) ? Inherited::Hides : Inherited::Shows;
    // font-size: a size relative to the parent's keeps a parent's size of zero.
    if (QMDescriptionStyleRules::isZeroLength(value))
        return Inherited::Hides;
    static const QRegularExpression kRelative(QStringLiteral("^[+]?[0-9.]+(em|ex|ch|%|cap|ic|lh)$"));
    if (value == u"smaller" || value == u"larger" || kRelative.match(value).hasMatch())
        return Inherited::Parent;
    return value.startsWith(u'-') ? Inherited::Parent : Inherited::Shows;
}

} // namespace

bool QMDescriptionStyleRules::isZeroLength(QStringView value)
{
    static const QRegularExpression kZero(QStringLiteral("^[+-]?0*(\\.0*)?([a-z]{1,4}|%)?$"));
    return !value.isEmpty() &&
           (value.at(0).isDigit() || value.at(0) == u'.' || value.at(0) == u'+' || value.at(0) == u'-') &&
           kZero.match(value.toString().toLower()).hasMatch();
}

QList<QMDescriptionStyleRules::Declaration> QMDescriptionStyleRules::declarationsOf(QStringView block)
{
    static const QStringList kProperties = {QStringLiteral("display"),   QStringLiteral("visibility"),
                                            QStringLiteral("opacity"),   QStringLiteral("content-visibility"),
                                            QStringLiteral("font-size"), QStringLiteral("color")};
    QList<Declaration> declarations;
    for (const QString& text : withoutComments(block).toLower().split(u';')) {
        const qsizetype colon = text.indexOf(u':');
        if (colon < 0)
            continue;
        Declaration declaration;
        declaration.property = text.left(colon).trimmed();
        if (!kProperties.contains(declaration.property))
            continue;
        declaration.value = text.mid(colon + 1).simplified();
        static const QRegularExpression kImportant(QStringLiteral("!\\s*important$"));
        if (const auto found = kImportant.match(declaration.value); found.hasMatch()) {
            declaration.important = true;
            declaration.value = declaration.value.left(found.capturedStart()).trimmed();
        }
        if (!declaration.value.isEmpty())
            declarations.append(declaration);
    }
    return declarations;
}

bool QMDescriptionStyleRules::parseSelector(QStringView text, Selector* selector)
{
    *selector = Selector();
    int ids = 0;
    int classes = 0;
    int names = 0;
    bool childOnly = false;
    bool open = false; // a compound has begun since the last combinator
    qsizetype i = 0;
    auto startCompound = [&] {
        if (open)
            return true;
        if (!selector->compounds.isEmpty())
            selector->childOnly.append(childOnly);
        if (selector->compounds.size() >= kMaximumCompounds)
            return false;
        selector->compounds.append(Compound());
        childOnly = false;
        open = true;
        return true;
    };
    auto readName = [&] {
        const qsizetype from = i;
        while (i < text.size() && isNameCharacter(text.at(i)))
            ++i;
        return text.sliced(from, i - from).toString();
    };
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (c.isSpace()) {
            open = false;
            ++i;
        } else if (c == u'>') {
            if (selector->compounds.isEmpty() || childOnly)
                return false;
            open = false;
            childOnly = true;
            ++i;
        } else if (c == u'*') {
            if (open || !startCompound())
                return false;
            ++i;
        } else if (c == u'.' || c == u'#') {
            if (!startCompound())
                return false;
            ++i;
            const QString name = readName();
            if (name.isEmpty())
                return false;
            if (c == u'.') {
                selector->compounds.last().classes.append(name);
                ++classes;
            } else {
                selector->compounds.last().id = name;
                ++ids;
            }
        } else if (isNameCharacter(c)) {
            if (open || !startCompound())
                return false;
            selector->compounds.last().name = readName();
            ++names;
        } else {
            // A pseudo-class, an attribute, a sibling, an escape: not followed.
            return false;
        }
    }
    if (selector->compounds.isEmpty() || childOnly)
        return false;
    selector->specificity = ids * 10000 + classes * 100 + names;
    return true;
}

void QMDescriptionStyleRules::addStyleSheet(QStringView sheet)
{
    const QString text = withoutComments(sheet);
    qsizetype at = 0;
    while (at < text.size() && m_count < kMaximumRules) {
        while (at < text.size() && text.at(at).isSpace())
            ++at;
        const qsizetype open = text.indexOf(u'{', at);
        if (at >= text.size() || open < 0)
            break;
        if (text.at(at) == u'@') {
            // An at-rule: "@import ...;" ends at its ';', "@media ... { }" with its block.
            const qsizetype statement = text.indexOf(u';', at);
            at = statement >= 0 && statement < open ? statement + 1 : blockEnd(text, open);
            continue;
        }
        const QStringView prelude = QStringView(text).sliced(at, open - at).trimmed();
        const qsizetype close = blockEnd(text, open);
        const qsizetype inside = close - open - (text.at(close - 1) == u'}' ? 2 : 1);
        const QList<Declaration> declarations = declarationsOf(QStringView(text).sliced(open + 1, inside));
        at = close;
        if (declarations.isEmpty())
            continue;
        for (const QStringView selectorText : prelude.split(u',')) {
            Rule rule;
            if (!parseSelector(selectorText.trimmed().toString().toLower(), &rule.selector))
                continue;
            rule.declarations = declarations;
            rule.order = m_count++;
            const Compound& subject = rule.selector.compounds.last();
            const QString key = !subject.id.isEmpty()        ? u'#' + subject.id
                                : !subject.classes.isEmpty() ? u'.' + subject.classes.first()
                                : !subject.name.isEmpty()    ? subject.name
                                                             : QStringLiteral("*");
            m_rules[key].append(rule);
        }
    }
}

bool QMDescriptionStyleRules::matches(const Compound& compound, const Element& element)
{
    if (!compound.name.isEmpty() && compound.name != element.name)
        return false;
    if (!compound.id.isEmpty() && compound.id != element.id.toLower())
        return false;
    return std::all_of(compound.classes.begin(), compound.classes.end(),
                       [&](const QString& name) { return element.classes.contains(name, Qt::CaseInsensitive); });
}

// From the element outwards; each compound takes the nearest ancestor that matches it. A chain
// this misses matches nothing, so a rule is left out rather than taken for one that applies.
bool QMDescriptionStyleRules::matches(const Selector& selector, const Element& element,
                                      const QList<Element>& ancestors) const
{
    // A sheet built to make every element walk every ancestor for every rule stops being read
    // rather than hold the check up.
    if (++m_steps > kMaximumMatchingSteps || !matches(selector.compounds.last(), element))
        return false;
    qsizetype next = ancestors.size() - 1;
    for (qsizetype compound = selector.compounds.size() - 2; compound >= 0; --compound) {
        m_steps += next + 1;
        if (selector.childOnly.at(compound)) {
            if (next < 0 || !matches(selector.compounds.at(compound), ancestors.at(next)))
                return false;
            --next;
            continue;
        }
        while (next >= 0 && !matches(selector.compounds.at(compound), ancestors.at(next)))
            --next;
        if (next < 0)
            return false;
        --next;
    }
    return true;
}

QMDescriptionStyleRules::Shown QMDescriptionStyleRules::shown(const Element& element, const QList<Element>& ancestors,
                                                              const Shown& parent) const
{
    // The winning declaration of each property: important first, then the element's own style,
    // then the more specific selector, then the later rule; the hidden attribute below them all.
    using Rank = std::tuple<bool, bool, int, int>;
    QHash<QString, std::pair<Rank, QString>> winners;
    auto offer = [&](const Declaration& declaration, const Rank& rank) {
        const auto found = winners.constFind(declaration.property);
        if (found == winners.constEnd() || found->first < rank)
            winners.insert(declaration.property, {rank, declaration.value});
    };
    if (element.hidden)
        offer({QStringLiteral("display"), QStringLiteral("none"), false}, Rank(false, false, -1, -1));
    QStringList keys{QStringLiteral("*"), element.name};
    if (!element.id.isEmpty())
        keys << u'#' + element.id.toLower();
    for (const QString& name : element.classes)
        keys << u'.' + name.toLower();
    keys.removeDuplicates();
    for (const QString& key : keys) {
        for (const Rule& rule : m_rules.value(key)) {
            if (!matches(rule.selector, element, ancestors))
                continue;
            for (const Declaration& declaration : rule.declarations)
                offer(declaration, Rank(declaration.important, false, rule.selector.specificity, rule.order));
        }
    }
    for (const Declaration& declaration : declarationsOf(element.style))
        offer(declaration, Rank(declaration.important, true, 0, 0));

    Shown result = parent;
    auto value = [&](const char* property) -> std::optional<QString> {
        const auto found = winners.constFind(QString::fromLatin1(property));
        return found == winners.constEnd() ? std::nullopt : std::optional<QString>(found->second);
    };
    if (value("display") == u"none" || value("content-visibility") == u"hidden")
        result.anything = false;
    if (const auto opacity = value("opacity"); opacity && isZeroLength(*opacity))
        result.anything = false;
    const std::pair<const char*, bool Shown::*> inherited[] = {
        {"visibility", &Shown::visible}, {"font-size", &Shown::textHasSize}, {"color", &Shown::textHasColor}};
    for (const auto& [property, member] : inherited) {
        if (const auto found = value(property)) {
            const Inherited choice = inheritedChoice(QString::fromLatin1(property), *found);
            if (choice != Inherited::Parent)
                result.*member = choice == Inherited::Shows;
        }
    }
    return result;
}
