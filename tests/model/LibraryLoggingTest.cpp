#include "DWKit/QMLog.h"
#include "DWKit/QMLogManager.h"
#include "model/QMEbayItem.h"
#include "platform/core/ConsoleLogForTesting.h"
#include "platform/core/ConsoleOutput.h"
#include "tests/support/TemporaryXdg.h"

#include <QLoggingCategory>
#include <gtest/gtest.h>
#include <optional>

namespace {

class LibraryLogging : public ::testing::Test
{
protected:
    void TearDown() override
    {
        QLoggingCategory::setFilterRules(QString());
        QMResetCachedLogLevel();
    }

    // Which libraries wrote a line: "model" for the listing's, "dwkit" for the activity log's, each
    // line named by its library's category.
    QStringList librariesThatLogged()
    {
        dw::ScopedConsoleCapture console;
        QMEbayItem item;
        item.setImagesFromValue(QStringLiteral("not a list"));
        QMLogManager log;
        log.addLogEntry(QMLogEntry::addItemLogEntryWithTemplateTitle(QStringLiteral("t")), QStringLiteral("none"));
        QStringList libraries;
        for (const auto& line : console.categorizedLines()) {
            if (line.text.contains(QStringLiteral("set image array object to non-array")) &&
                line.category == u"dw.model")
                libraries << QStringLiteral("model");
            if (line.text.contains(QStringLiteral("couldn't find parent log entry")) && line.category == u"dw.dwkit")
                libraries << QStringLiteral("dwkit");
        }
        EXPECT_EQ(libraries.size(), console.lines().size()) << console.lines().join(u'\n').toStdString();
        return libraries;
    }

    dw::test::TemporaryXdg m_xdg;
};

} // namespace

// The rules are those QT_LOGGING_RULES gives; Qt reads the variable and these alike. They only
// narrow what the level lets through.
TEST_F(LibraryLogging, ARuleSilencesOneLibraryAndNeverRaisesOne)
{
    struct Row
    {
        const char* name;
        std::optional<int> level; // none: read from the settings, where it is unset
        const char* rules;
        QStringList logged;
    } rows[] = {
        {"no rule: the level decides", 1, "", {QStringLiteral("model"), QStringLiteral("dwkit")}},
        {"level off", 0, "", {}},
        {"logLevel unset", std::nullopt, "", {}},
        {"logLevel unset, every type raised by a rule", std::nullopt, "dw.*.debug=true\ndw.*.info=true", {}},
        {"model silenced", 1, "dw.model=false", {QStringLiteral("dwkit")}},
        {"model's info silenced", 1, "dw.model.info=false", {QStringLiteral("dwkit")}},
        {"model's debug silenced keeps its info",
         1,
         "dw.model.debug=false",
         {QStringLiteral("model"), QStringLiteral("dwkit")}},
        {"kit raised while the level is off", 0, "dw.dwkit.info=true", {}},
        {"every library silenced", 1, "dw.*=false", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.level)
            QMSetLogLevel(*row.level);
        else
            QMResetCachedLogLevel();
        QLoggingCategory::setFilterRules(QString::fromLatin1(row.rules));
        EXPECT_EQ(librariesThatLogged(), row.logged);
    }
}
