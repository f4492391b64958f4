/*
 * Swaps parts of the process environment for test-owned values and puts them back. TemporaryXdg
 * points HOME, the XDG folders and TMPDIR into one temporary directory. ScopedEnv sets or unsets
 * one variable, and DesktopWithoutBrowser holds several ScopedEnvs. Each one saves the value it
 * finds, as nullopt when the variable is unset, and writes that value back on destruction. The
 * fixture helpers read files under the folder named by QV_TEST_DATA.
 */
#include "tests/support/TemporaryXdg.h"

#include "platform/core/UserDefaults.h"
#include "platform/core/UserDefaultsForTesting.h"

#include <QDir>
#include <QFile>
#include <cstdlib>
#include <gtest/gtest.h>

namespace dw::test {

namespace {

// Returns nullopt rather than an empty array for an unset variable, so that restoring can tell an
// unset variable from one set to an empty value.
std::optional<QByteArray> currentValue(const char* name)
{
    if (const char* v = std::getenv(name))
        return QByteArray(v);
    return std::nullopt;
}

void setEnvValue(const QByteArray& name, const std::optional<QByteArray>& value)
{
    if (value)
        setenv(name.constData(), value->constData(), 1);
    else
        unsetenv(name.constData());
}

} // namespace

TemporaryXdg::TemporaryXdg() : m_dir(QDir::tempPath() + QStringLiteral("/qv-xdg-XXXXXX"))
{
    const QByteArray root = m_dir.path().toUtf8();
    const std::pair<const char*, QByteArray> values[] = {
        {"HOME", root + "/home"},
        {"XDG_DATA_HOME", root + "/data"},
        {"XDG_CONFIG_HOME", root + "/config"},
        {"XDG_CACHE_HOME", root + "/cache"},
        {"TMPDIR", root + "/tmp"},
        {"XDG_RUNTIME_DIR", root + "/run"},
    };
    for (const auto& [name, value] : values) {
        // Saved before it changes; the destructor writes every saved value back and unsets those
        // that were unset.
        m_saved[name] = currentValue(name);
        // Each folder exists before its variable names it.
        QDir().mkpath(QString::fromUtf8(value));
        setEnvValue(name, value);
    }
    // Reset once the variables point at the new folders, and again in the destructor once they
    // point back.
    UserDefaultsForTesting::resetStandard();
}

TemporaryXdg::~TemporaryXdg()
{
    // Runs in the body, before m_dir is destroyed, so the environment is restored while the
    // temporary folder still exists.
    for (const auto& [name, value] : m_saved)
        setEnvValue(name, value);
    UserDefaultsForTesting::resetStandard();
}

ScopedEnv::ScopedEnv(const char* name, const std::optional<QByteArray>& value)
    : m_name(name), m_previous(currentValue(name))
{
    setEnvValue(m_name, value);
}

ScopedEnv::~ScopedEnv()
{
    setEnvValue(m_name, m_previous);
}

DesktopWithoutBrowser::DesktopWithoutBrowser(const std::optional<QByteArray>& browser)
{
    for (const char* name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "GNOME_DESKTOP_SESSION_ID", "KDE_FULL_SESSION",
                             "MATE_DESKTOP_SESSION_ID"})
        m_env.push_back(std::make_unique<ScopedEnv>(name, std::nullopt));
    m_env.push_back(std::make_unique<ScopedEnv>("BROWSER", browser));
}

QString fixturePath(const QString& relativePath)
{
    return qEnvironmentVariable("QV_TEST_DATA") + u'/' + relativePath;
}

QByteArray fixture(const QString& relativePath)
{
    QFile file(fixturePath(relativePath));
    if (!file.open(QIODevice::ReadOnly)) {
        // A non-fatal failure: the test goes on with an empty array.
        ADD_FAILURE() << "missing fixture " << file.fileName().toStdString() << " (tests/data, named by QV_TEST_DATA)";
        return QByteArray();
    }
    return file.readAll();
}

} // namespace dw::test
