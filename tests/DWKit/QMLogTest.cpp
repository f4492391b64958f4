/*
 * Tests the four level functions of the log, the cached level they read, the method trace and how
 * Qt's own messages reach the console, each by capturing console lines with ScopedConsoleCapture
 * and comparing them. The level is read once and kept until QMResetCachedLogLevel, so the fixture
 * resets it before and after every test, and a test that changes "logLevel" in the settings must
 * reset it again before the change is seen. gtest builds a new fixture, and with it a new
 * TemporaryXdg, for each test. TearDown also sets the application flag back to true, since one
 * test switches it off.
 */
#include "DWKit/QMLog.h"
#include "platform/core/ConsoleLogForTesting.h"
#include "platform/core/ConsoleOutput.h"
#include "platform/core/UserDefaults.h"
#include "tests/support/TemporaryXdg.h"

#include <QLoggingCategory>
#include <gtest/gtest.h>

namespace {

class QMLogTest : public ::testing::Test
{
protected:
    // Drops any level cached by an earlier test, so the first log call here reads it afresh.
    void SetUp() override { QMResetCachedLogLevel(); }
    void TearDown() override
    {
        // Restores the flag that ToolsReadTheLevelFromTheEnvironment switches off before clearing
        // the cache, so no later test keeps a level read from the environment.
        setIsNSApplication(true);
        QMResetCachedLogLevel();
    }

    // Which of the four level functions print: "1234" when all do.
    QString printedLevels()
    {
        dw::ScopedConsoleCapture console;
        QMLog("level %d", 1);
        QMLogError("level %d", 2);
        QMLogCoreData("level %d", 3);
        QMLogDebug("level %d", 4);
        QString printed;
        // line.back() is the digit each format put last, so the digits come out in call order; an
        // empty result means no line printed at all.
        for (const QString& line : console.lines())
            printed += line.back();
        return printed;
    }

    // Built anew with each fixture, as gtest makes one fixture per test.
    dw::test::TemporaryXdg m_xdg;
};

// Counts how often it is turned into text, to show that filtered messages are never formatted.
struct CountingArgument
{
    // Owned by the test; each conversion increments the int it points to, so that int must outlive
    // every log call given this argument.
    int* conversions;
    QString toQString() const
    {
        ++*conversions;
        return QStringLiteral("counted");
    }
};

} // namespace

TEST_F(QMLogTest, LevelFiltersMessages)
{
    struct Row
    {
        const char* name;
        QVariant setting;
        const char* printed;
    } rows[] = {
        {"unset: off", QVariant(), ""},
        {"0: off", 0, ""},
        {"2: log and errors", 2, "12"},
        {"4: everything but XML", 4, "1234"},
        {"5: everything", 5, "1234"},
        {"negative: nothing", -3, ""},
        {"text is read as a number", QStringLiteral("3"), "123"},
    };
    // The rows show that 2 lets the first two functions through, 3 adds QMLogCoreData and 4 or
    // more lets all four through, while unset, zero and negative settings print nothing and the
    // text "3" counts as the number 3.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        dw::UserDefaults::standard().setObject(row.setting, QStringLiteral("logLevel"));
        // Without this reset, the level cached for the previous row would still be used, as
        // LevelIsReadOnceUntilReset shows.
        QMResetCachedLogLevel();
        EXPECT_EQ(printedLevels(), QString::fromLatin1(row.printed));
    }
}

// Qt's rules narrow what the level lets through and never widen it: with "logLevel" unset nothing
// prints, whatever they switch on.
TEST_F(QMLogTest, RulesOnlyNarrowTheLevel)
{
    struct Row
    {
        const char* name;
        const char* rules;
        int level; // -1: unset in the settings
        const char* printed;
    } rows[] = {
        {"unset, every type switched on", "*.debug=true\n*.info=true\n*.warning=true", -1, ""},
        {"debug, no rule", "", 4, "1234"},
        {"debug, debug switched off", "dw.*.debug=false", 4, "12"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // setFilterRules replaces the whole rule set, so each row runs under its own rules only,
        // and the empty string of the second row clears those of the first.
        QLoggingCategory::setFilterRules(QString::fromLatin1(row.rules));
        // A level of -1 resets the cache so that the unset setting is read; other rows set the
        // cached level directly.
        if (row.level < 0)
            QMResetCachedLogLevel();
        else
            QMSetLogLevel(row.level);
        EXPECT_EQ(printedLevels(), QString::fromLatin1(row.printed));
    }
    // Clears the rules so later tests are not filtered by those of the last row.
    QLoggingCategory::setFilterRules(QString());
}

TEST_F(QMLogTest, LevelIsReadOnceUntilReset)
{
    dw::UserDefaults::standard().setObject(0, QStringLiteral("logLevel"));
    // This first ShouldLog reads 0 and caches it, so writing 4 afterwards changes nothing until
    // the reset below.
    EXPECT_FALSE(ShouldLog(1));
    dw::UserDefaults::standard().setObject(4, QStringLiteral("logLevel"));
    EXPECT_FALSE(ShouldLog(1));
    QMResetCachedLogLevel();
    EXPECT_TRUE(ShouldLog(4));
    // QMSetLogLevel replaces the cached level directly: 1 lets level 1 through but not 2.
    QMSetLogLevel(1);
    EXPECT_TRUE(ShouldLog(1));
    EXPECT_FALSE(ShouldLog(2));
}

TEST_F(QMLogTest, ToolsReadTheLevelFromTheEnvironment)
{
    dw::UserDefaults::standard().setObject(4, QStringLiteral("logLevel"));
    // With the flag off, the level comes from the "logLevel" environment variable and not from the
    // settings' 4, so "2" prints "12".
    setIsNSApplication(false);
    {
        dw::test::ScopedEnv env("logLevel", QByteArray("2"));
        EXPECT_EQ(printedLevels(), QStringLiteral("12"));
    }
    // The 2 read inside the scope is still cached, so the reset is needed; with the variable unset
    // nothing prints, though the settings still hold 4.
    QMResetCachedLogLevel();
    dw::test::ScopedEnv unset("logLevel", std::nullopt);
    EXPECT_EQ(printedLevels(), QString());
}

TEST_F(QMLogTest, MessagesAreCocoaFormatsAndFilteredOnesAreNotFormatted)
{
    QMSetLogLevel(1);
    int conversions = 0;
    dw::ScopedConsoleCapture console;
    // %@ takes each argument's text, and the "%d" inside the substituted string prints as it
    // stands, not as a further conversion.
    QMLog("%@ items, %@", 3, QStringLiteral("50%d off"));
    // Level 1 filters QMLogError, so the argument is never turned into text and conversions stays
    // 0; the QMLog call below passes and converts it once.
    QMLogError("%@", CountingArgument{&conversions});
    EXPECT_EQ(conversions, 0);
    QMLog("%@", CountingArgument{&conversions});
    EXPECT_EQ(conversions, 1);
    EXPECT_EQ(console.lines(), (QStringList{QStringLiteral("3 items, 50%d off"), QStringLiteral("counted")}));
    for (const auto& line : console.categorizedLines())
        EXPECT_EQ(line.category, QStringLiteral("dw.tests")) << "the caller's library names the line";
}

TEST_F(QMLogTest, MethodTraceMatchesTheExactEntryWhateverTheLevel)
{
    // Level 0 prints none of the level functions, so any line here comes from the method list
    // alone.
    QMSetLogLevel(0);
    dw::UserDefaults::standard().setObject(QStringList{QStringLiteral("[QMBDocument saveDocument:]")},
                                           QStringLiteral("QMLogMethods"));
    dw::ScopedConsoleCapture console;
    // Only this call matches the entry "[QMBDocument saveDocument:]" exactly; its line starts with
    // that entry and a space, and "%%" prints one percent sign.
    QMLogMethodLong(QStringLiteral("QMBDocument"), QStringLiteral("saveDocument:"), "saved %@ (%d%%)", "x", 100);
    // A selector without its colon, or a class name with extra letters, matches nothing: the entry
    // has to be equal, not a prefix.
    QMLogMethodLong(QStringLiteral("QMBDocument"), QStringLiteral("saveDocument"), "missing colon");
    QMLogMethodLong(QStringLiteral("QMBDocumentX"), QStringLiteral("saveDocument:"), "other class");
    EXPECT_EQ(console.lines(), QStringList{QStringLiteral("[QMBDocument saveDocument:] saved x (100%)")});
}

// Qt's own messages (a plug-in's warning, a category of Qt's) take the console's way as ours do:
// named by their category and printable, whatever the level, and so within the console's bound.
TEST_F(QMLogTest, QtsOwnMessagesTakeTheConsolesWay)
{
    // With the level unset none of our functions print, yet Qt's messages below still do.
    QMResetCachedLogLevel();
    dw::ScopedConsoleCapture console;
    const QLoggingCategory qtCategory("qt.qpa.fake");
    // Control characters and bidirectional format characters in Qt's text come back written as
    // backslash escapes, as the expected texts below show.
    qWarning("the platform said \x1b]0;owned\x07 about %s", "gnp.exe\u202e");
    qCWarning(qtCategory, "a font named \u009b2J\u2066");
    const QList<dw::ScopedConsoleCapture::Line> lines = console.categorizedLines();
    ASSERT_EQ(lines.size(), 2);
    // A message from no category of its own is named "qt", while one from a QLoggingCategory keeps
    // that category's name.
    EXPECT_EQ(lines[0].category, QStringLiteral("qt"));
    EXPECT_EQ(lines[0].text, QStringLiteral("the platform said \\x1b]0;owned\\x07 about gnp.exe\\u202e"));
    EXPECT_EQ(lines[1].category, QStringLiteral("qt.qpa.fake"));
    EXPECT_EQ(lines[1].text, QStringLiteral("a font named \\x9b2J\\u2066"));
}
