// The payment library's lines take the way of every library's: Qt's rules, then the level of
// "logLevel", then the console, named by the library's category.

#include "StoreFixtures.h"

#include "platform/core/ConsoleLog.h"
#include "platform/core/ConsoleOutput.h"
#include "tests/support/TemporaryXdg.h"

#include <QLoggingCategory>
#include <gtest/gtest.h>
#include <optional>

namespace {

TEST(LibraryLogging, ThePaymentLibrarysLinesTakeTheLevelAndNameTheirCategory)
{
    dw::test::TemporaryXdg xdg; // no "logLevel" in the settings
    const auto cart = dw::test::pricedCatalogueCart();
    ASSERT_TRUE(cart);
    struct Row
    {
        const char* name;
        std::optional<int> level; // none: read from the settings, where it is unset
        const char* rules;
        bool written;
    } rows[] = {
        {"logLevel unset", std::nullopt, "", false},
        {"logLevel unset, the library raised by a rule", std::nullopt, "dw.payment.debug=true\ndw.payment.warning=true",
         false},
        {"errors", 2, "", true},
        {"log lines only", 1, "", false},
        {"everything, the library silenced", 4, "dw.payment=false", false},
        {"everything, another library silenced", 4, "dw.model=false", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.level)
            QMSetLogLevel(*row.level);
        else
            QMResetCachedLogLevel();
        QLoggingCategory::setFilterRules(QString::fromLatin1(row.rules));
        dw::ScopedConsoleCapture console;
        EXPECT_EQ(cart->saleItemAtKeyPath(QStringLiteral("nowhere")), nullptr);
        const auto lines = console.categorizedLines();
        if (!row.written) {
            EXPECT_TRUE(lines.isEmpty()) << console.lines().join(u'\n').toStdString();
            continue;
        }
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_TRUE(console.contains(QStringLiteral("couldn't find group for path: nowhere")));
        for (const auto& line : lines)
            EXPECT_EQ(line.category, QStringLiteral("dw.payment")) << line.text.toStdString();
    }
    QLoggingCategory::setFilterRules(QString());
    QMResetCachedLogLevel();
}

} // namespace
