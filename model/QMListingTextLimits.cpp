/*
 * Counts and cuts text in code points: a high surrogate directly followed by a low one is stepped
 * over as one character, and the refusal sentence takes its number from the field's limit.
 */
#include "model/QMListingTextLimits.h"

#include "platform/core/Localization.h"

std::optional<qsizetype> QMListingTextLimits::limitForKey(QStringView key)
{
    if (key == u"title")
        return kTitle;
    if (key == u"subTitle")
        return kSubtitle;
    return std::nullopt;
}

qsizetype QMListingTextLimits::characterCount(QStringView text)
{
    qsizetype count = 0;
    // For u"a\U0001F4A1", three UTF-16 units, the pair's low half is skipped inside the loop, so
    // count ends at 2.
    for (qsizetype i = 0; i < text.size(); ++i, ++count) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
    }
    return count;
}

QString QMListingTextLimits::leftCharacters(const QString& text, qsizetype count)
{
    qsizetype end = 0;
    // leftCharacters("a💡b", 2) stops with end at 3, so the emoji is kept whole.
    for (qsizetype taken = 0; end < text.size() && taken < count; ++end, ++taken) {
        if (text.at(end).isHighSurrogate() && end + 1 < text.size() && text.at(end + 1).isLowSurrogate())
            ++end;
    }
    return text.left(end);
}

QString QMListingTextLimits::refusalText(QStringView key)
{
    const std::optional<qsizetype> limit = limitForKey(key);
    const QString text = key == u"subTitle" ? dw::localized("eBay takes at most %1 characters in a subtitle.")
                                            : dw::localized("eBay takes at most %1 characters in a title.");
    // A key without a limit gets the title's sentence and 80.
    return text.arg(limit.value_or(kTitle));
}
