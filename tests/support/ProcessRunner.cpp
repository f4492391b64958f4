/*
 * Runs a program to its end, feeding it the given input and returning its exit code, standard
 * output and standard error; builtTool names a tool's binary under QV_BUILD_DIR.
 */
#include "tests/support/ProcessRunner.h"
#include "tests/support/EventGuard.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace dw::test {

ProgramRun runProgram(const QString& program, const QStringList& arguments, const QByteArray& input)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(dw::test::kEventGuardMilliseconds)) {
        ADD_FAILURE() << "cannot start " << program.toStdString() << ": " << process.errorString().toStdString();
        return {};
    }
    process.write(input);
    process.closeWriteChannel();
    // Two minutes at most; one that overruns is killed and reaped, and the test gets a failure and
    // a default-made ProgramRun.
    if (!process.waitForFinished(120000)) {
        ADD_FAILURE() << program.toStdString() << " did not finish: " << process.errorString().toStdString();
        process.kill();
        process.waitForFinished();
        return {};
    }
    // A crashed program reports -1, not Qt's signal number.
    return ProgramRun{process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                      process.readAllStandardOutput(), process.readAllStandardError()};
}

QString builtTool(const QString& name)
{
    // For example, "qv-listing" gives "$QV_BUILD_DIR/tools/qv-listing/qv-listing".
    return qEnvironmentVariable("QV_BUILD_DIR") + QStringLiteral("/tools/") + name + u'/' + name;
}

} // namespace dw::test
