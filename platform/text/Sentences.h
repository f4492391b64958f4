#pragma once
// Two messages for the user joined as sentences. Any thread.
//
// A message from elsewhere (a keyring's own words, a server's reason, an error of the transport)
// often ends without a full stop; joined to a remedy with a blank only, the two run into one
// ("…failed this call Try again"). One that ends with a colon leads into what follows ("The eBay
// server answered:"), and one that ends with a stop of its own needs none more. Every join of two
// messages goes through joinSentences().
//
//     dw::joinSentences(QStringLiteral("The keyring failed this call"), QStringLiteral("Try again."));
//     // "The keyring failed this call. Try again."
//     dw::joinSentences(QStringLiteral("The eBay server answered:"), QStringLiteral("Bad gateway."));
//     // "The eBay server answered: Bad gateway."

#include <QString>

namespace dw {

// `first`, a blank, then `second`. A full stop is written after `first` only where it ends without
// one: not after a stop (".", "!", "?", "…", also before a closing quote or bracket: "“No.”"),
// nor after a mark that leads on to what follows (":", ";", ",", "、", a dash or hyphen, the ASCII
// "-" only as a dash: after a blank or another one). A mark that leads on inside quotes is what is
// quoted ("eBay refused “Offer:”. Look again."). Blanks around either are dropped; an empty side
// gives the other one alone.
QString joinSentences(const QString& first, const QString& second);

} // namespace dw
