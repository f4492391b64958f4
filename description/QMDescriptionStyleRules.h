#pragma once
// Whether an element of a description certainly shows nothing, by what it says of itself: the
// hidden attribute, and the few properties of its own style attribute that hide text or a picture
// whatever surrounds it (display, content-visibility, opacity, and the inherited visibility and
// font size). Style sheets are not matched against elements: a sheet may set any of these on an
// element by rules no partial reading follows (@media, pseudo-classes, animations, a design's own
// sheet), so a sheet only takes certainty away. Each property some sheet declares no longer hides
// by inheritance, nor by the hidden attribute (display), and one a sheet declares !important or
// animates no longer hides at all. The answer errs towards "shows": a description a browser shows
// is never taken for empty. Colour is left out altogether: transparent text still shows through a
// shadow, a stroke, a fill colour or a clipped background.
//
//     QMDescriptionStyleRules rules;
//     rules.addStyleSheet(u"p.note { color: red }");
//     const QMDescriptionStyleRules::Element p{u"p", u"display: none", std::nullopt};
//     const QMDescriptionStyleRules::Shown shown = rules.shown(p, QMDescriptionStyleRules::Shown());
//     // shown.anything == false
//
// Plain values; one object per thread. Sheets and styles are data, read once each, character by
// character: the cost grows with their length alone, whatever their selectors and nesting.

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

class QMDescriptionStyleRules
{
public:
    // An element as its start tag names it.
    struct Element
    {
        QString name;                  // lower case
        QString style;                 // the style attribute's text
        std::optional<QString> hidden; // the hidden attribute's value, when it has one
    };

    // What an element and its content show, by its own attributes and what it inherits.
    struct Shown
    {
        bool anything = true;    // false: no part of it or its content shows (display, opacity)
        bool visible = true;     // visibility, inherited: a descendant may show itself again
        bool textHasSize = true; // font-size, inherited; relative sizes keep a size of zero

        bool showsText() const { return anything && visible && textHasSize; }
        bool showsPictures() const { return anything && visible; }
    };

    // A length or number that is zero ("0", "0px", "0.0em", "0%").
    static bool isZeroLength(QStringView value);

    // Notes what the text of a style element may set (as the sanitizer wrote it, or a design's).
    void addStyleSheet(QStringView sheet);
    // Notes what the style elements of a page around the description may set: their sheets, and
    // every property for a sheet it loads from elsewhere.
    void addStyleSheetsOfPage(QStringView html);

    // What `element` shows inside a parent whose own state is `parent`.
    Shown shown(const Element& element, const Shown& parent) const;
    // Whether a style may give `element` a size other than its width and height attributes.
    bool maySize(const Element& element) const;

private:
    enum Property { Display, ContentVisibility, Opacity, Visibility, FontSize, Size, kPropertyCount };
    using Properties = std::array<bool, kPropertyCount>;

    // Properties some sheet declares (and so may set on any element), and those it declares
    // !important or in keyframes (and so may set over an element's own style).
    Properties m_declared{};
    Properties m_overriding{};
};
