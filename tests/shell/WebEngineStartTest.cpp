// The web engine refuses the administrator while its sandbox is on, and ends the process from
// within its start-up: the program asks first and tells the seller why, instead of dying.
#include "shell/QMBWebEngineStart.h"

#include <gtest/gtest.h>

// Each row gives a user ID, environment entries, command-line arguments and whether a refusal is
// expected. User ID 0 is root.
TEST(WebEngineStart, RootWithTheSandboxOnIsToldWhyAndWhatToDo)
{
    const struct
    {
        const char* name;
        uid_t user;
        QStringList environment;
        QStringList arguments;
        bool refused;
    } rows[] = {
        {"a user", 1000, {}, {}, false},
        {"root", 0, {}, {}, true},
        {"root, the sandbox switched off", 0, {QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX=1")}, {}, false},
        {"root, the engine's flag",
         0,
         {QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu --no-sandbox")},
         {},
         false},
        {"root, the flag on the command line",
         0,
         {},
         {QStringLiteral("--webEngineArgs"), QStringLiteral("--no-sandbox")},
         false},
        {"root, the flag where the engine does not read it", 0, {}, {QStringLiteral("--no-sandbox")}, true},
        {"root, another flag", 0, {QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS=--no-sandboxes")}, {}, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QProcessEnvironment environment;
        for (const QString& entry : row.environment)
            environment.insert(entry.section(u'=', 0, 0), entry.section(u'=', 1));
        // An empty reason means the start is allowed.
        const QString reason = QMBWebEngineStart::refusal(row.user, environment, row.arguments);
        EXPECT_EQ(!reason.isEmpty(), row.refused) << reason.toStdString();
        if (row.refused) {
            // Each refusal must name root, the sandbox, running as one's own user, and the
            // variable that turns the sandbox off.
            for (const char* told :
                 {"administrator (root)", "sandbox", "as your own user", "QTWEBENGINE_DISABLE_SANDBOX=1"})
                EXPECT_TRUE(reason.contains(QLatin1String(told))) << told;
        }
    }
}
