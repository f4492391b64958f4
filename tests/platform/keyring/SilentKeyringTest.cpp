// A keyring that never answers (a service that owns "org.freedesktop.secrets" on a D-Bus session
// of the tests' own and drops every call, as a keyring stuck behind an unlock prompt does): every
// keychain call gives up within its limit and says why.

#include "platform/keychain/Keychain.h"
#include "platform/keychain/KeychainItems.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

constexpr int kEventWaitMilliseconds = 240000;

// The tests' own session bus, which activates nothing, and the silent service on it. The tests'
// process uses it from the start (GLib's connection to the session bus is made on first use,
// after the suite has set the address).
class SilentKeyring : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_folder = std::make_unique<QTemporaryDir>();
        const QString config = s_folder->filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                                  "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                  "<busconfig><type>session</type><listen>unix:dir=%1</listen>"
                                  "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                                  "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
                       .arg(s_folder->path())
                       .toUtf8());
        file.close();
        s_bus = std::make_unique<QProcess>();
        s_bus->start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + config,
                                                     QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        ASSERT_TRUE(QTest::qWaitFor([] { return s_bus->canReadLine(); }, kEventWaitMilliseconds))
            << s_bus->readAllStandardError().toStdString();
        const QByteArray address = s_bus->readLine().trimmed();
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);

        s_service = std::make_unique<QProcess>();
        QObject::connect(s_service.get(), &QProcess::readyReadStandardOutput,
                         [] { s_said += s_service->readAllStandardOutput(); });
        s_service->start(qEnvironmentVariable("QV_BUILD_DIR") +
                         QStringLiteral("/tests/support/keyring/dw_silent_secret_service"));
        ASSERT_TRUE(QTest::qWaitFor([] { return s_said.contains("ready\n"); }, kEventWaitMilliseconds))
            << s_service->readAllStandardError().toStdString();
    }

    static void TearDownTestSuite()
    {
        if (s_service) {
            s_service->closeWriteChannel();
            s_service->waitForFinished();
        }
        if (s_bus) {
            s_bus->terminate();
            s_bus->waitForFinished();
        }
        s_service.reset();
        s_bus.reset();
        s_folder.reset();
    }

    static int droppedCalls() { return int(s_said.count("call ")); }

    static std::unique_ptr<QTemporaryDir> s_folder;
    static std::unique_ptr<QProcess> s_bus;
    static std::unique_ptr<QProcess> s_service;
    static QByteArray s_said;
};

std::unique_ptr<QTemporaryDir> SilentKeyring::s_folder;
std::unique_ptr<QProcess> SilentKeyring::s_bus;
std::unique_ptr<QProcess> SilentKeyring::s_service;
QByteArray SilentKeyring::s_said;

} // namespace

TEST_F(SilentKeyring, EveryKeychainCallGivesUpWithinItsLimitAndSaysWhy)
{
    const dw::Keychain::ScopedKeyringCallLimit limit(std::chrono::milliseconds(300));
    const QString service = QStringLiteral("Quillmart test");
    const dw::Keychain::InternetKey key{
        QStringLiteral("pictures.example"), QStringLiteral("ann"), QStringLiteral("ftp"), 21, {}};
    const auto items = [](const std::function<bool(dw::Keychain::KeychainFailure*)>& call) {
        dw::Keychain::KeychainFailure failure;
        EXPECT_FALSE(call(&failure));
        EXPECT_EQ(failure.kind, dw::Keychain::KeychainFailure::NoAnswer);
        return failure.message;
    };
    const struct
    {
        const char* name;
        std::function<QString()> call;
    } rows[] = {
        {"a generic password",
         [&] {
             QString error;
             EXPECT_FALSE(dw::Keychain::genericPassword(service, QStringLiteral("ann"), &error));
             return error;
         }},
        {"storing a generic password",
         [&] {
             QString error;
             EXPECT_FALSE(dw::Keychain::setGenericPassword(service, QStringLiteral("ann"), QStringLiteral("secret"),
                                                           service, &error));
             return error;
         }},
        {"removing a generic password",
         [&] {
             QString error;
             EXPECT_FALSE(dw::Keychain::removeGenericPassword(service, QStringLiteral("ann"), &error));
             return error;
         }},
        {"an internet password",
         [&] {
             QString error;
             EXPECT_FALSE(dw::Keychain::internetPassword(key, &error));
             return error;
         }},
        {"storing an internet password",
         [&] {
             QString error;
             EXPECT_FALSE(dw::Keychain::setInternetPassword(key, QStringLiteral("secret"), service, &error));
             return error;
         }},
        {"internet credentials",
         [&] {
             QString error;
             EXPECT_FALSE(dw::Keychain::internetCredentials(key.server, key.protocol, key.port, &error));
             return error;
         }},
        {"the account items",
         [&] {
             return items([](dw::Keychain::KeychainFailure* failure) {
                 return dw::Keychain::findGenericItems({{QStringLiteral("description"), QStringLiteral("x")}}, failure)
                     .has_value();
             });
         }},
        {"a new account item",
         [&] {
             return items([](dw::Keychain::KeychainFailure* failure) {
                 return dw::Keychain::createGenericItem({{QStringLiteral("description"), QStringLiteral("x")}},
                                                        QStringLiteral("ann"), QStringLiteral("secret"), failure);
             });
         }},
        {"the default keyring", [&] { return items(dw::Keychain::canAccessDefaultCollection); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const int before = droppedCalls();
        const QString error = row.call();
        EXPECT_TRUE(error.contains(QLatin1String("The keyring did not answer within 300 milliseconds")))
            << error.toStdString();
        // It was the keyring that was asked and kept silent, not a call refused on the way.
        EXPECT_TRUE(QTest::qWaitFor([&] { return droppedCalls() > before; }, kEventWaitMilliseconds));
    }
}
