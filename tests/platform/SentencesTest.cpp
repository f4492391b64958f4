// Two messages joined as sentences: a stop where the first has none, never a second one, never one
// after a mark that leads on.

#include "platform/text/Sentences.h"

#include <gtest/gtest.h>

// Each row pins one rule of joinSentences. Both parts are trimmed of blanks and joined by a single
// space, and the first part gets a full stop only when it does not already end in a mark that
// closes the sentence or leads on.
TEST(Sentences, TwoMessagesJoinAsSentences)
{
    // These marks end the first part with no stop added: ?, ! and …, three dots, a stop inside a
    // closing quote or bracket, a colon or semicolon, and a comma. So do an em or en dash, a dash
    // after a blank, two hyphens, a Unicode or full-width hyphen, and the ideographic comma, full
    // stop and full-width colon.
    const struct
    {
        // The label that SCOPED_TRACE reports when a row fails.
        const char* name;
        // A colon, dash or hyphen counts only when it ends the text itself. After a closing quote,
        // or glued to a word as in "B-", a stop is still added, giving "“Offer:”." and "B-.". The
        // same holds for "(code 503)".
        QString first;
        QString second;
        // The join always uses one ASCII space, even after an ideographic full stop or colon.
        QString joined;
    } rows[] = {
        {"a keyring's own words without a stop", QStringLiteral("The keyring failed this call"),
         QStringLiteral("Try again."), QStringLiteral("The keyring failed this call. Try again.")},
        {"a message that ends with a stop", QStringLiteral("The keyring is locked."),
         QStringLiteral("Unlock it, then try again."),
         QStringLiteral("The keyring is locked. Unlock it, then try again.")},
        {"a question, an exclamation, an ellipsis", QStringLiteral("Why? Stop! Wait…"), QStringLiteral("Then go."),
         QStringLiteral("Why? Stop! Wait… Then go.")},
        {"a stop inside a closing quote", QStringLiteral("eBay said “No.”"), QStringLiteral("Look again."),
         QStringLiteral("eBay said “No.” Look again.")},
        {"a stop inside a closing bracket", QStringLiteral("It ended (the server closed it.)"),
         QStringLiteral("Try later."), QStringLiteral("It ended (the server closed it.) Try later.")},
        {"blanks around either", QStringLiteral("  It failed \n"), QStringLiteral("\tTry again. "),
         QStringLiteral("It failed. Try again.")},
        {"a server's words that end with a colon", QStringLiteral("The eBay server answered:"),
         QStringLiteral("Bad gateway."), QStringLiteral("The eBay server answered: Bad gateway.")},
        {"a colon before blanks", QStringLiteral("eBay said: \n"), QStringLiteral("No."),
         QStringLiteral("eBay said: No.")},
        {"a semicolon", QStringLiteral("It stopped;"), QStringLiteral("try later."),
         QStringLiteral("It stopped; try later.")},
        {"a comma", QStringLiteral("Unless it was sent,"), QStringLiteral("list it."),
         QStringLiteral("Unless it was sent, list it.")},
        {"a dash", QStringLiteral("The picture server —"), QStringLiteral("down."),
         QStringLiteral("The picture server — down.")},
        {"three dots", QStringLiteral("Wait..."), QStringLiteral("Then go."), QStringLiteral("Wait... Then go.")},
        {"a title cut short", QStringLiteral("eBay answered with a fault: The item “Brass lamp, 1950s…"),
         QStringLiteral("Try later."),
         QStringLiteral("eBay answered with a fault: The item “Brass lamp, 1950s… Try later.")},
        {"a seller's title that ends the sentence in quotes", QStringLiteral("eBay refused “Lamp?”"),
         QStringLiteral("Look again."), QStringLiteral("eBay refused “Lamp?” Look again.")},
        {"a seller's title with a colon, quoted", QStringLiteral("eBay refused “Offer:”"),
         QStringLiteral("Look again."), QStringLiteral("eBay refused “Offer:”. Look again.")},
        {"a title with a dash, in ASCII quotes", QStringLiteral("eBay refused \"Lamp -\""),
         QStringLiteral("Look again."), QStringLiteral("eBay refused \"Lamp -\". Look again.")},
        {"an ASCII dash after a blank", QStringLiteral("The picture server -"), QStringLiteral("down."),
         QStringLiteral("The picture server - down.")},
        {"two ASCII hyphens as a dash", QStringLiteral("The picture server--"), QStringLiteral("down."),
         QStringLiteral("The picture server-- down.")},
        {"an ASCII hyphen ending a word", QStringLiteral("It failed at step B-"), QStringLiteral("Try again."),
         QStringLiteral("It failed at step B-. Try again.")},
        {"a Unicode hyphen", QStringLiteral("Versand‐"), QStringLiteral("kosten fehlen."),
         QStringLiteral("Versand‐ kosten fehlen.")},
        {"an en dash", QStringLiteral("The picture server –"), QStringLiteral("down."),
         QStringLiteral("The picture server – down.")},
        {"a full-width hyphen", QStringLiteral("伺服器－"), QStringLiteral("Bad gateway."),
         QStringLiteral("伺服器－ Bad gateway.")},
        {"an ideographic comma", QStringLiteral("伺服器、"), QStringLiteral("Bad gateway."),
         QStringLiteral("伺服器、 Bad gateway.")},
        {"a bracket without a stop inside", QStringLiteral("It ended (code 503)"), QStringLiteral("Try later."),
         QStringLiteral("It ended (code 503). Try later.")},
        {"words of an Asian site", QStringLiteral("系統錯誤。"), QStringLiteral("Try later."),
         QStringLiteral("系統錯誤。 Try later.")},
        {"a full-width colon", QStringLiteral("伺服器回應："), QStringLiteral("Bad gateway."),
         QStringLiteral("伺服器回應： Bad gateway.")},
        {"nothing first", QString(), QStringLiteral("Try again."), QStringLiteral("Try again.")},
        {"nothing second", QStringLiteral("It failed"), QString(), QStringLiteral("It failed")},
        {"a blank second", QStringLiteral("It failed"), QStringLiteral("  "), QStringLiteral("It failed")},
    };
    // An empty first part gives the second alone. An empty or blank second part gives the first
    // untouched, so "It failed" gets no stop.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // With "  It failed \n" and "\tTry again. ", trimming leaves "It failed" and "Try again.".
        // The first has no stop, so the result is "It failed. Try again."
        EXPECT_EQ(dw::joinSentences(row.first, row.second), row.joined);
    }
}
