// A keyring that never answers (a service that owns "org.freedesktop.secrets" on a D-Bus session
// of the tests' own and drops every call, as a keyring stuck behind an unlock prompt does): every
// keychain call is told slow at its limit, waits on, and gives up at the end of its patience saying
// why, or at once when the program quits.

#include "platform/keychain/Keychain.h"
#include "platform/keychain/KeychainItems.h"
#include "platform/keychain/KeyringCallForTesting.h"
#include "tests/support/SilentKeyringSession.h"
#include "tests/support/SlowKeyringTold.h"

#include <QTest>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace {

constexpr int kEventWaitMilliseconds = 240000;

class SilentKeyring : public dw::test::SilentKeyringSuite
{};

} // namespace

TEST_F(SilentKeyring, EveryKeychainCallIsToldSlowAtItsLimitThenGivesUpAndSaysWhy)
{
    // A limit far beyond any delivery: each call's limit passes when the test says so, once the
    // keyring has the call (and keeps silent), never before it got there.
    const dw::Keychain::ScopedKeyringCallLimit limit(std::chrono::seconds(100));
    const dw::test::SlowKeyringTold told;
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
                 return dw::Keychain::storeGenericItem({{QStringLiteral("description"), QStringLiteral("x")}},
                                                       QStringLiteral("ann"), QStringLiteral("secret"), failure);
             });
         }},
        {"the default keyring", [&] { return items(dw::Keychain::canAccessDefaultCollection); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const int before = droppedCalls();
        std::atomic<bool> ended = false;
        QString error;
        std::thread worker([&] {
            error = row.call();
            ended = true;
        });
        // It is the keyring that was asked and keeps silent, not a call refused on the way.
        EXPECT_TRUE(QTest::qWaitFor([&] { return droppedCalls() > before || ended; }, kEventWaitMilliseconds));
        EXPECT_FALSE(ended) << "the call ended before its limit";
        const qsizetype toldBefore = told.all().size();
        dw::Keychain::passKeyringCallLimitsNow();
        EXPECT_TRUE(QTest::qWaitFor([&] { return told.all().size() > toldBefore; }, kEventWaitMilliseconds));
        EXPECT_EQ(told.all().mid(toldBefore),
                  QStringList{QStringLiteral("The keyring did not answer within 100 seconds.")});
        // Told slow, the call goes on waiting for the answer, until its patience is up.
        EXPECT_FALSE(ended) << "a slow keyring was taken for an absent one";
        dw::Keychain::passKeyringCallLimitsNow();
        EXPECT_TRUE(QTest::qWaitFor([&] { return ended.load(); }, kEventWaitMilliseconds));
        worker.join();
        EXPECT_TRUE(error.contains(QLatin1String("The keyring did not answer within 100 seconds")))
            << error.toStdString();
    }
}

// While the tests give up on the keyring, a call made afterwards, on a thread nobody serves, is
// told slow and gives up by itself: nothing has to pass its limit again once it has begun.
TEST_F(SilentKeyring, ACallMadeWhileGivingUpEndsByItself)
{
    const dw::Keychain::ScopedKeyringCallLimit limit(std::chrono::seconds(100));
    const dw::test::SlowKeyringTold told;
    QString error;
    {
        const dw::Keychain::ScopedKeyringCallsGivingUp givingUp;
        std::thread worker([&] {
            EXPECT_FALSE(
                dw::Keychain::genericPassword(QStringLiteral("Quillmart test"), QStringLiteral("ann"), &error));
        });
        worker.join();
    }
    EXPECT_TRUE(error.contains(QLatin1String("The keyring did not answer within 100 seconds"))) << error.toStdString();
    EXPECT_EQ(told.all(), QStringList{QStringLiteral("The keyring did not answer within 100 seconds.")});
}

// A quit does not wait for the keyring: a call whose thread's stop flag rises is cancelled at once
// and says why, long before its limit.
TEST_F(SilentKeyring, ACallEndsAtOnceWhenItsStopFlagRises)
{
    const dw::Keychain::ScopedKeyringCallLimit limit(std::chrono::seconds(120));
    const auto stop = std::make_shared<std::atomic<bool>>(false);
    const int before = droppedCalls();
    std::atomic<bool> ended = false;
    dw::Keychain::KeychainFailure failure;
    std::thread worker([&] {
        const dw::Keychain::ScopedKeyringStop scope(stop);
        EXPECT_FALSE(dw::Keychain::findGenericItems({{QStringLiteral("description"), QStringLiteral("x")}}, &failure));
        ended = true;
    });
    // The call reached the keyring, which keeps silent.
    EXPECT_TRUE(QTest::qWaitFor([&] { return droppedCalls() > before; }, kEventWaitMilliseconds));
    EXPECT_FALSE(ended);
    stop->store(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ended.load(); }, kEventWaitMilliseconds));
    worker.join();
    EXPECT_NE(failure.kind, dw::Keychain::KeychainFailure::NoAnswer) << "a quit, not a keyring that did not answer";
    EXPECT_TRUE(failure.message.contains(QLatin1String("The program is quitting."))) << failure.message.toStdString();
}
