// The payment library's lines take the way of every library's: Qt's rules, then the level of
// "logLevel", then the console, named by the library's category.

#include "StoreFixtures.h"

#include "platform/core/ConsoleLog.h"
#include "platform/core/ConsoleLogForTesting.h"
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
    // The library's debug lines (the pay sheet's page console, the address book) are written in its
    // category as this one's are; they take the same way.
    const QLoggingCategory library("dw.payment");
    struct Row
    {
        const char* name;
        std::optional<int> level; // none: read from the settings, where it is unset
        const char* rules;
        bool warningWritten;
        bool debugWritten;
    } rows[] = {
        {"logLevel unset", std::nullopt, "", false, false},
        {"logLevel unset, debug switched on by a rule", std::nullopt, "*.debug=true", false, false},
        {"logLevel unset, the library raised by a rule", std::nullopt, "dw.payment.debug=true\ndw.payment.warning=true",
         false, false},
        {"log lines only", 1, "", false, false},
        {"errors", 2, "", true, false},
        {"errors, debug switched on by a rule", 2, "dw.payment.debug=true", true, false},
        {"store", 3, "", true, false},
        {"debug", 4, "", true, true},
        {"debug, the library's debug switched off", 4, "dw.payment.debug=false", true, false},
        {"debug, the library silenced", 4, "dw.payment=false", false, false},
        {"debug, another library silenced", 4, "dw.model=false", true, true},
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
        qCDebug(library) << "a debug line";
        EXPECT_EQ(console.contains(QStringLiteral("couldn't find group for path: nowhere")), row.warningWritten)
            << console.lines().join(u'\n').toStdString();
        EXPECT_EQ(console.contains(QStringLiteral("a debug line")), row.debugWritten)
            << console.lines().join(u'\n').toStdString();
        EXPECT_EQ(console.lines().isEmpty(), !row.warningWritten && !row.debugWritten)
            << console.lines().join(u'\n').toStdString();
        for (const auto& line : console.categorizedLines())
            EXPECT_EQ(line.category, QStringLiteral("dw.payment")) << line.text.toStdString();
    }
    QLoggingCategory::setFilterRules(QString());
    QMResetCachedLogLevel();
}

} // namespace
