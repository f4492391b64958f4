/*
 * Prepares a test process and runs its tests. applyDefaultEnvironment fills in default variables
 * that the caller's environment overrides. runAllTests fails a run that selected no test and, on
 * request, a run in which any selected test skipped. ProcessSandbox points HOME, the XDG
 * directories and TMPDIR into one fresh directory and resets the standard user defaults when it is
 * made and when it ends. The mains call applyDefaultEnvironment before gtest and the application
 * start, then build the sandbox, then run.
 */
#include "TestEnvironment.h"

#include "platform/core/UserDefaults.h"
#include "platform/core/UserDefaultsForTesting.h"

#include <QDir>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace dw::test {

void applyDefaultEnvironment()
{
    // The list ends at a null entry, and each entry is split at its first '=' into name and value.
    for (const char* const* entry = kDefaultEnvironment; *entry; ++entry) {
        const QByteArray setting(*entry);
        const qsizetype equals = setting.indexOf('=');
        // The overwrite flag 0 lets a variable already set in the environment keep its value.
        setenv(setting.left(equals).constData(), setting.mid(equals + 1).constData(), 0);
    }
}

int runAllTests()
{
    // The run comes first: the count of selected tests and each test's result are read afterwards.
    const int result = RUN_ALL_TESTS();
    // A filter that selects nothing (a part of a split program whose tests were renamed) would pass
    // without running anything.
    if (::testing::UnitTest::GetInstance()->test_to_run_count() == 0) {
        std::fprintf(stderr, "[  FAILED  ] no test was selected to run\n");
        return 1;
    }
    const char* mustRun = std::getenv("QV_TESTS_MUST_RUN");
    // Unset, empty or "0" leaves gtest's own result; any other value turns each skipped test into
    // a failure.
    if (!mustRun || !*mustRun || std::string(mustRun) == "0")
        return result;
    std::vector<std::string> skipped;
    const ::testing::UnitTest& tests = *::testing::UnitTest::GetInstance();
    for (int suite = 0; suite < tests.total_test_suite_count(); ++suite) {
        const ::testing::TestSuite& group = *tests.GetTestSuite(suite);
        for (int test = 0; test < group.total_test_count(); ++test) {
            const ::testing::TestInfo& info = *group.GetTestInfo(test);
            // should_run leaves out tests the filter excluded, so only selected tests that skipped
            // themselves are counted.
            if (info.should_run() && info.result()->Skipped())
                skipped.push_back(std::string(group.name()) + '.' + info.name());
        }
    }
    for (const std::string& name : skipped)
        std::fprintf(stderr, "[  FAILED  ] %s did not run (skipped), and QV_TESTS_MUST_RUN asks every test to run\n",
                     name.c_str());
    return skipped.empty() ? result : 1;
}

ProcessSandbox::ProcessSandbox() : m_home(QDir::tempPath() + QStringLiteral("/qv-test-home-XXXXXX"))
{
    const QByteArray home = m_home.path().toUtf8();
    auto set = [&](const char* name, const char* relative) {
        const QByteArray value = home + relative;
        setenv(name, value.constData(), 1);
    };
    set("HOME", "");
    set("XDG_DATA_HOME", "/data");
    set("XDG_CONFIG_HOME", "/config");
    set("XDG_CACHE_HOME", "/cache");
    set("TMPDIR", "/tmp");
    set("XDG_RUNTIME_DIR", "/run");
    // Only the tmp and run directories are created here, the ones TMPDIR and XDG_RUNTIME_DIR name.
    QDir().mkpath(m_home.path() + QStringLiteral("/tmp"));
    QDir().mkpath(m_home.path() + QStringLiteral("/run"));
    // The fake servers listen on loopback; a proxy set on the machine must not swallow their requests.
    for (const char* name : {"no_proxy", "NO_PROXY"}) {
        const char* current = std::getenv(name);
        const QByteArray value =
            current && *current ? QByteArray(current) + ",127.0.0.1,localhost" : QByteArray("127.0.0.1,localhost");
        setenv(name, value.constData(), 1);
    }
    // Runs only after HOME and the XDG variables point into the sandbox; the destructor resets the
    // defaults again.
    UserDefaultsForTesting::resetStandard();
}

ProcessSandbox::~ProcessSandbox()
{
    UserDefaultsForTesting::resetStandard();
}

} // namespace dw::test
