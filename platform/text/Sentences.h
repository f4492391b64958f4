#pragma once
// Messages for the user made of several sentences: two messages joined as sentences, and a text
// rid of the sentences it says twice. Any thread.
//
// A message from elsewhere (a keyring's own words, a server's reason, an error of the transport)
// often ends without a full stop; joined to a remedy with a blank only, the two run into one
// ("…failed this call Try again"). And an alert whose parts each carry the same advice says it
// twice. Every join of two messages goes through joinSentences(); every alert's texts through
// withoutRepeatedSentences() (the alert presenter's wrapper calls it).
//
//     dw::joinSentences(QStringLiteral("The keyring failed this call"), QStringLiteral("Try again."));
//     // "The keyring failed this call. Try again."

#include <QString>

namespace dw {

// `first`, ended as a sentence where it ends without a stop (".", "!", "?", "…", or one of them
// before a closing quote or bracket), a blank, then `second`. Blanks around
// either are dropped; an empty side gives the other one alone.
QString joinSentences(const QString& first, const QString& second);

// `text` without the sentences that stand earlier in it or in `before` (compared without their
// surrounding blanks and case-sensitively). The blank or line break before a dropped sentence goes
// with it; paragraphs otherwise stay as they were.
QString withoutRepeatedSentences(const QString& text, const QString& before = QString());

} // namespace dw
