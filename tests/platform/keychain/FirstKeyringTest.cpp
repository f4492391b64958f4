// A real gnome-keyring in which no keyring has been made yet, as in a desktop session started
// without the login keyring (tests/support/KeyringDaemonSession.h): every kind of item the program
// keeps makes the default keyring as it is stored, the desktop asking the user to choose the new
// keyring's password; a dismissed prompt is named and stores nothing, and a prompt left unanswered
// is named as such.

#include "platform/keychain/Keychain.h"
#include "platform/keychain/KeychainItems.h"
#include "platform/keychain/KeyringCallForTesting.h"
#include "tests/support/EventGuard.h"
#include "tests/support/KeyringDaemonSession.h"

#include <QTest>
#include <QUuid>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

namespace {

const QString kLabel = QStringLiteral("Quillmart Vodar eBay Token");

// One kind of item the program keeps: stored with its secret (false with the keyring's words),
// and read back (null when there is none).
struct Kind
{
    const char* name;
    std::function<bool(const QString& secret, QString* error)> store;
    std::function<QString()> read;
};

std::vector<Kind> kindsOfItems(const QString& service)
{
    const dw::Keychain::InternetKey ftp{service, QStringLiteral("ann"), QStringLiteral("ftp"), 0, {}};
    const dw::Keychain::ItemAttributes account{{QStringLiteral("description"), service},
                                               {QStringLiteral("service"), service},
                                               {QStringLiteral("account"), QStringLiteral("anna")},
                                               {QStringLiteral("generic"), QStringLiteral("account-anna")}};
    return {
        {"a generic password",
         [=](const QString& secret, QString* error) {
             return dw::Keychain::setGenericPassword(service, QStringLiteral("ann"), secret, kLabel, error);
         },
         [=] { return dw::Keychain::genericPassword(service, QStringLiteral("ann")).value_or(QString()); }},
        {"an internet password",
         [=](const QString& secret, QString* error) {
             return dw::Keychain::setInternetPassword(ftp, secret, QStringLiteral("FTP"), error);
         },
         [=] { return dw::Keychain::internetPassword(ftp).value_or(QString()); }},
        {"an account's token",
         [=](const QString& secret, QString* error) {
             dw::Keychain::KeychainFailure failure;
             const bool stored = dw::Keychain::storeGenericItem(account, QStringLiteral("anna"), secret, &failure);
             if (!stored && error)
                 *error = failure.message;
             if (!stored && failure.kind != dw::Keychain::KeychainFailure::NoDefaultKeychain &&
                 failure.kind != dw::Keychain::KeychainFailure::PromptUnanswered)
                 ADD_FAILURE() << "failed as " << failure.kind;
             return stored;
         },
         [=] {
             dw::Keychain::KeychainFailure failure;
             const auto items = dw::Keychain::findGenericItems(account, &failure);
             return items && items->size() == 1 ? items->front().password() : QString();
         }},
    };
}

class FirstKeyring : public dw::test::FirstKeyringDaemonSuite
{};

class FirstKeyringLeftUnanswered : public dw::test::FirstKeyringDaemonSuite
{};

} // namespace

TEST_F(FirstKeyring, EveryKindOfItemMakesTheKeyringOrNamesWhyNone)
{
    const QString service = QStringLiteral("qv-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    for (const Kind& kind : kindsOfItems(service)) {
        for (const bool answered : {false, true}) {
            SCOPED_TRACE(std::string(kind.name) + (answered ? ", the new keyring's password chosen" : ", dismissed"));
            ASSERT_TRUE(keyring().removeDefaultKeyring()) << "no keyring to keep it in yet";
            const QString secret = QStringLiteral("secret-") + QUuid::createUuid().toString(QUuid::Id128);
            QString error;
            bool stored = false;
            // Where the keyring could not read the password it was given, the user tries again.
            for (int notTaken = keyring().passwordsNotTaken(), tries = 0; tries < 4; ++tries) {
                ASSERT_TRUE(answered ? keyring().answerNextPrompt(dw::test::KeyringDaemonSession::kPassword)
                                     : keyring().dismissNextPrompt());
                error.clear();
                stored = kind.store(secret, &error);
                if (stored || keyring().passwordsNotTaken() == notTaken)
                    break;
                notTaken = keyring().passwordsNotTaken();
            }
            EXPECT_EQ(stored, answered) << error.toStdString();
            EXPECT_TRUE(keyring().promptsAnswered()) << "the desktop asked for the new keyring's password";
            if (answered) {
                EXPECT_EQ(kind.read(), secret);
            } else {
                EXPECT_TRUE(error.contains(QLatin1String("There is no keyring to keep it in yet, and none was made: "
                                                         "the keyring took no password for the new keyring.")))
                    << error.toStdString();
                EXPECT_EQ(kind.read(), QString()) << "nothing was stored";
            }
        }
    }
}

// The user has gone away from the prompt: the store fails saying that the password was not given,
// not that the keyring did not answer. (The prompter stays at its prompt: a test process of its own.)
TEST_F(FirstKeyringLeftUnanswered, APromptLeftUnansweredIsNamedSo)
{
    const QString service = QStringLiteral("qv-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    ASSERT_TRUE(keyring().holdNextPrompt());
    QString error;
    std::atomic<bool> ended = false;
    bool stored = true;
    std::thread worker([&] {
        stored = kindsOfItems(service).back().store(QStringLiteral("secret"), &error);
        ended = true;
    });
    // The prompt's limit (two minutes) passes once the prompt is shown.
    const bool shown = QTest::qWaitFor([&] { return keyring().promptShown(); }, dw::test::kEventGuardMilliseconds);
    if (shown)
        dw::Keychain::passKeyringCallLimitsNow();
    const bool endedInTime = QTest::qWaitFor([&] { return ended.load(); }, dw::test::kEventGuardMilliseconds);
    if (!endedInTime)
        dw::Keychain::passKeyringCallLimitsNow();
    worker.join();
    ASSERT_TRUE(shown);
    EXPECT_TRUE(endedInTime);
    EXPECT_FALSE(stored);
    EXPECT_EQ(error,
              QStringLiteral("keychain: The keyring asked for a password, which was not given within 120 seconds."));
}
