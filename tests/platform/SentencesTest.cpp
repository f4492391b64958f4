// Messages made of several: two joined as sentences, and an alert that says each sentence once.

#include "platform/core/AlertPresenter.h"
#include "platform/text/Sentences.h"
#include "tests/support/ScriptedAlertPresenter.h"

#include <gtest/gtest.h>

TEST(Sentences, TwoMessagesJoinAsSentences)
{
    const struct
    {
        const char* name;
        QString first;
        QString second;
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
        {"nothing first", QString(), QStringLiteral("Try again."), QStringLiteral("Try again.")},
        {"nothing second", QStringLiteral("It failed"), QString(), QStringLiteral("It failed")},
        {"a blank second", QStringLiteral("It failed"), QStringLiteral("  "), QStringLiteral("It failed")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(dw::joinSentences(row.first, row.second), row.joined);
    }
}

TEST(Sentences, AnAlertSaysEachSentenceOnce)
{
    const QString check = QStringLiteral("Please check your internet connection and try again.");
    const struct
    {
        const char* name;
        QString title;
        QString text;
        QString shown;
    } rows[] = {
        {"a remedy in the message and again in the detail below it", QStringLiteral("Can't reach server"),
         QStringLiteral("The store could not be reached. ") + check +
             QStringLiteral("\n\nThe server could not be found: no address is known for the name “a.b”. ") + check,
         QStringLiteral("The store could not be reached. ") + check +
             QStringLiteral("\n\nThe server could not be found: no address is known for the name “a.b”.")},
        {"a repeated sentence at the start of a paragraph keeps the break", QString(),
         QStringLiteral("It failed. ") + check + QStringLiteral("\n\n") + check +
             QStringLiteral(" The server is down."),
         QStringLiteral("It failed. ") + check + QStringLiteral("\n\nThe server is down.")},
        {"the title said again", QStringLiteral("The keyring is locked."),
         QStringLiteral("The keyring is locked. Unlock it, then try again."),
         QStringLiteral("Unlock it, then try again.")},
        {"a sentence said twice in a row", QString(), check + u' ' + check, check},
        {"nothing repeated stays as it was", QStringLiteral("Error"),
         QStringLiteral("First line.\n\n  Second, indented. Third."),
         QStringLiteral("First line.\n\n  Second, indented. Third.")},
        {"a sentence without a stop at the end", QString(), QStringLiteral("It failed. It failed"),
         QStringLiteral("It failed. It failed")},
    };
    dw::test::ScriptedAlertPresenter alerts;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(dw::withoutRepeatedSentences(row.text, row.title), row.shown);
        // Every alert goes through the presenter's wrapper, whoever shows it.
        alerts.clear();
        dw::AlertRequest request;
        request.messageText = row.title;
        request.informativeText = row.text;
        dw::alertPresenter().runModal(request);
        dw::alertPresenter().beginSheet(request, {});
        ASSERT_EQ(alerts.alerts().size(), 2);
        EXPECT_EQ(alerts.alerts()[0].informativeText, row.shown);
        EXPECT_EQ(alerts.alerts()[1].informativeText, row.shown);
    }
}
