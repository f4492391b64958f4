#pragma once
// eBay's limits on the listing's one-line texts, counted as eBay counts them: in characters (code
// points), so that an emoji or a character beyond the Basic Multilingual Plane is one, not the two
// UTF-16 units a QString holds. The page, the settings pane, the listing's check and the product
// title all take their limits and their count from here, so that a text one of them admits is
// never refused, or cut, by another.
//
//     QMListingTextLimits::characterCount(u"Lamp \U0001F4A1");          // 6
//     QMListingTextLimits::leftCharacters(title, QMListingTextLimits::kTitle);
//
// Plain functions of their arguments; any thread.

#include <QString>
#include <QStringView>
#include <optional>

class QMListingTextLimits
{
public:
    static constexpr qsizetype kTitle = 80;
    static constexpr qsizetype kSubtitle = 55;

    // The limit of the listing's field ("title", "subTitle"); nullopt for a field without one.
    static std::optional<qsizetype> limitForKey(QStringView key);
    // Characters (code points); a surrogate without its other half counts as one.
    static qsizetype characterCount(QStringView text);
    // The first `count` characters, never half of a surrogate pair.
    static QString leftCharacters(const QString& text, qsizetype count);
    // What the seller is told when a character past the field's limit is refused:
    // "eBay takes at most 80 characters in a title." (localized).
    static QString refusalText(QStringView key);
};
