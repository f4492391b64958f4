#include "DWKit/QMLog.h"
#include "DWKit/QMLogManager.h"
#include "model/QMEbayItem.h"
#include "platform/core/ConsoleOutput.h"
#include "tests/support/TemporaryXdg.h"

#include <QLoggingCategory>
#include <gtest/gtest.h>

namespace {

class LibraryLogging : public ::testing::Test
{
protected:
    void TearDown() override
    {
        QLoggingCategory::setFilterRules(QString());
        QMResetCachedLogLevel();
    }

    // Which libraries wrote a line: "model" for the listing's, "dwkit" for the activity log's.
    QStringList librariesThatLogged()
    {
        dw::ScopedConsoleCapture console;
        QMEbayItem item;
        item.setImagesFromValue(QStringLiteral("not a list"));
        QMLogManager log;
        log.addLogEntry(QMLogEntry::addItemLogEntryWithTemplateTitle(QStringLiteral("t")), QStringLiteral("none"));
        QStringList libraries;
        if (console.contains(QStringLiteral("set image array object to non-array")))
            libraries << QStringLiteral("model");
        if (console.contains(QStringLiteral("couldn't find parent log entry")))
            libraries << QStringLiteral("dwkit");
        return libraries;
    }

    dw::test::TemporaryXdg m_xdg;
};

} // namespace

// The rules are those QT_LOGGING_RULES gives; Qt reads the variable and these alike.
TEST_F(LibraryLogging, ARuleSilencesOrRaisesOneLibraryAndNotTheOther)
{
    struct Row
    {
        const char* name;
        int level;
        const char* rules;
        QStringList logged;
    } rows[] = {
        {"no rule: the level decides", 1, "", {QStringLiteral("model"), QStringLiteral("dwkit")}},
        {"level off", 0, "", {}},
        {"model silenced", 1, "dw.model=false", {QStringLiteral("dwkit")}},
        {"model's info silenced", 1, "dw.model.info=false", {QStringLiteral("dwkit")}},
        {"model's debug silenced keeps its info",
         1,
         "dw.model.debug=false",
         {QStringLiteral("model"), QStringLiteral("dwkit")}},
        {"kit raised while the level is off", 0, "dw.dwkit.info=true", {QStringLiteral("dwkit")}},
        {"every library silenced", 1, "dw.*=false", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QMSetLogLevel(row.level);
        QLoggingCategory::setFilterRules(QString::fromLatin1(row.rules));
        EXPECT_EQ(librariesThatLogged(), row.logged);
    }
}
