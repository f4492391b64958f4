#pragma once
// Gives one test its own empty HOME, XDG folders (the runtime folder too) and TMPDIR, and fresh
// standard user defaults; everything is put back when it goes.
//
//     TEST(Favourites, SurviveRestart) {
//         dw::test::TemporaryXdg xdg;
//         ... write, dw::UserDefaultsForTesting::resetStandard(), read again ...
//     }

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace dw::test {

class TemporaryXdg
{
public:
    TemporaryXdg();
    ~TemporaryXdg();
    TemporaryXdg(const TemporaryXdg&) = delete;
    TemporaryXdg& operator=(const TemporaryXdg&) = delete;

    QString root() const { return m_dir.path(); }
    QString path(const QString& relative) const { return m_dir.path() + u'/' + relative; }

private:
    QTemporaryDir m_dir;
    std::map<QByteArray, std::optional<QByteArray>> m_saved;
};

// Sets one environment variable for a scope (nullopt unsets it).
class ScopedEnv
{
public:
    ScopedEnv(const char* name, const std::optional<QByteArray>& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    QByteArray m_name;
    std::optional<QByteArray> m_previous;
};

// A desktop where no program shows pages, for the real xdg-open: no desktop session, and BROWSER
// unset (xdg-open finds no handler in the test's fresh home) or naming a program that fails.
class DesktopWithoutBrowser
{
public:
    explicit DesktopWithoutBrowser(const std::optional<QByteArray>& browser = std::nullopt);

private:
    std::vector<std::unique_ptr<ScopedEnv>> m_env;
};

// Reads a test fixture from tests/data (QV_TEST_DATA); fails the test when it is missing.
QByteArray fixture(const QString& relativePath);
QString fixturePath(const QString& relativePath);

} // namespace dw::test
