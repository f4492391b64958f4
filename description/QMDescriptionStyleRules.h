#pragma once
// What the style sheets of a description and the styles of its elements decide about whether an
// element shows anything: the cascade, cut down to the few properties that can hide text or a
// picture (display, visibility, opacity, content-visibility, font-size, color) and to the
// selectors a description's sheet holds (type, class, id and universal selectors, joined by
// blanks or ">"). A rule this reading cannot follow (a pseudo-class, an attribute selector, a
// sibling, a rule inside @media) is left out, so that a description is never taken for hidden by
// a rule that might not apply; the hidden attribute counts as the browser's own display:none.
//
//     QMDescriptionStyleRules rules;
//     rules.addStyleSheet(u"p.note { display: none }");
//     const QMDescriptionStyleRules::Element p{u"p", {}, {u"note"}, QString(), false};
//     const QMDescriptionStyleRules::Shown shown = rules.shown(p, {}, QMDescriptionStyleRules::Shown());
//     // shown.anything == false
//
// Plain values; one object per thread. Sheets and styles are data: a sheet keeps at most
// kMaximumRules rules and a selector at most kMaximumCompounds parts, and matching selectors takes
// at most kMaximumMatchingSteps steps over a whole description; what lies beyond is left out.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

class QMDescriptionStyleRules
{
public:
    static constexpr int kMaximumRules = 512;
    static constexpr int kMaximumCompounds = 16;
    static constexpr qint64 kMaximumMatchingSteps = 4'000'000;

    // An element as its start tag names it.
    struct Element
    {
        QString name; // lower case
        QString id;
        QStringList classes;
        QString style;       // the style attribute's text
        bool hidden = false; // the hidden attribute
    };

    // What an element and its content show, by its own rules and what it inherits.
    struct Shown
    {
        bool anything = true;     // false: no part of it or its content shows (display, opacity)
        bool visible = true;      // visibility, inherited: a descendant may show itself again
        bool textHasSize = true;  // font-size, inherited; relative sizes keep a size of zero
        bool textHasColor = true; // color, inherited: transparent text shows nothing

        bool showsText() const { return anything && visible && textHasSize && textHasColor; }
        bool showsPictures() const { return anything && visible; }
    };

    // A length or number that is zero ("0", "0px", "0.0em", "0%").
    static bool isZeroLength(QStringView value);

    // Adds the rules of a style element's text (as the sanitizer wrote it).
    void addStyleSheet(QStringView sheet);

    // What `element` shows, inside `ancestors` (outermost first; the element itself not among
    // them) whose own state is `parent`.
    Shown shown(const Element& element, const QList<Element>& ancestors, const Shown& parent) const;

private:
    struct Compound
    {
        QString name; // empty: any element
        QString id;
        QStringList classes;
    };
    struct Selector
    {
        QList<Compound> compounds; // outermost first; the last one is the element itself
        QList<bool> childOnly;     // between compounds i and i + 1: ">" rather than a blank
        int specificity = 0;
    };
    struct Declaration
    {
        QString property;
        QString value;
        bool important = false;
    };
    struct Rule
    {
        Selector selector;
        QList<Declaration> declarations;
        int order = 0;
    };

    static QList<Declaration> declarationsOf(QStringView block);
    static bool parseSelector(QStringView text, Selector* selector);
    static bool matches(const Compound& compound, const Element& element);
    bool matches(const Selector& selector, const Element& element, const QList<Element>& ancestors) const;

    // Rules indexed by what their last compound needs most: "#id", ".class", the name, or "*".
    QHash<QString, QList<Rule>> m_rules;
    int m_count = 0;
    mutable qint64 m_steps = 0;
};
