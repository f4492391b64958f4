// The seller's eBay account stored in the keyring, which then answers slowly or fails
// (tests/support/SilentKeyringSession.h, in front of scripts/keyring-session's keyring): a slow
// keyring's answer is still taken, and a failing one is named where the account is needed, never
// taken for an account that is not there.

#include "../ShellTestSupport.h"

#include "Operations/QMAccountManager.h"
#include "Operations/QMKeychainAccess.h"
#include "model/QMApplicationDefaults.h"
#include "model/QMEbayItemValidator.h"
#include "model/QMPreferencesManager.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "platform/keychain/Keychain.h"
#include "shell/QMBPreferencesPanelController.h"
#include "tests/support/ScriptedAlertPresenter.h"
#include "tests/support/SilentKeyringSession.h"
#include "tests/support/TemporaryXdg.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <thread>

namespace {

constexpr int kEventWaitMilliseconds = 240000;

class KeyringProxy : public dw::test::SilentKeyringSuite
{
protected:
    KeyringProxy()
    {
        EXPECT_TRUE(registerApplicationDefaults(dw::UserDefaults::standard()));
        QMPreferencesManager::sharedInstance().setDefaultLocation(QStringLiteral("Hamburg"));
        // The seller's account, stored while the keyring still answers at once.
        EXPECT_TRUE(setKeyringMode("forward 0"));
        dw::test::clearEbayTokens();
        std::thread worker([] {
            QString error;
            EXPECT_TRUE(QMAccountManager().insertToken(QStringLiteral("token-anna"), QStringLiteral("account-anna"),
                                                       QStringLiteral("anna"), &error))
                << error.toStdString();
        });
        worker.join();
        QMKeychainAccess::sharedQMKeychainAccess().clearCache();
    }
    ~KeyringProxy() override
    {
        (void)setKeyringMode("forward 0");
        dw::test::clearEbayTokens();
    }

    dw::test::TemporaryXdg m_xdg;
    dw::test::ScriptedAlertPresenter m_alerts;
};

} // namespace

// A keyring that answers every call after its limit is slow, not absent: the seller hears that it
// has not answered, and the account is used once it has.
TEST_F(KeyringProxy, ASlowKeyringsAccountsAreUsedWhenTheyCome)
{
    const dw::Keychain::ScopedKeyringCallLimit limit(std::chrono::seconds(1));
    ASSERT_TRUE(setKeyringMode("forward 2000"));
    QList<QVariantMap> told;
    int changes = 0;
    auto& center = dw::NotificationCenter::defaultCenter();
    const dw::ScopedObservation toldObservation(
        center, center.addObserver(QLatin1String(kQMKeyringDidNotAnswerNotification), nullptr,
                                   [&](const dw::Notification& note) { told.append(note.userInfo); }));
    const dw::ScopedObservation changeObservation(
        center, center.addObserver(QLatin1String(kQMAccountsChangedNotification), nullptr,
                                   [&](const dw::Notification&) { ++changes; }));
    QMAccountManager manager;

    EXPECT_FALSE(manager.hasAccount()) << "nothing known yet";
    EXPECT_FALSE(manager.keyringProblem().isEmpty()) << "unknown, not none";
    ASSERT_TRUE(QTest::qWaitFor([&] { return changes > 0; }, kEventWaitMilliseconds));
    ASSERT_EQ(told.size(), 1) << "the seller heard that the keyring is slow";
    EXPECT_TRUE(told.first().value(QStringLiteral("noAnswer")).toBool());
    EXPECT_TRUE(told.first().value(QStringLiteral("error")).toString().contains(QLatin1String("did not answer")));
    EXPECT_EQ(manager.tokenForAccountID(QStringLiteral("account-anna")), QStringLiteral("token-anna"));
    EXPECT_EQ(manager.defaultAccountID(), QStringLiteral("account-anna"));
    EXPECT_TRUE(manager.keyringProblem().isEmpty());
}

// A keyring that fails every call leaves the stored account unknown: the launch's word names the
// failure, Verify names it instead of asking for a new authorization, and so does Preferences.
TEST_F(KeyringProxy, AFailingKeyringIsNamedAtVerifyAndInPreferences)
{
    ASSERT_TRUE(setKeyringMode("fail"));
    QList<QVariantMap> told;
    auto& center = dw::NotificationCenter::defaultCenter();
    const dw::ScopedObservation toldObservation(
        center, center.addObserver(QLatin1String(kQMKeyringDidNotAnswerNotification), nullptr,
                                   [&](const dw::Notification& note) { told.append(note.userInfo); }));
    const auto manager = QMAccountManager::sharedQMAccountManager();
    QMAccountManager::installAsModelSource(manager);
    manager->readAccountsInBackground();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !told.isEmpty(); }, kEventWaitMilliseconds));
    ASSERT_EQ(told.size(), 1);
    EXPECT_FALSE(told.first().value(QStringLiteral("noAnswer")).toBool());
    const QString failure = told.first().value(QStringLiteral("error")).toString();
    EXPECT_TRUE(failure.contains(QLatin1String("The keyring failed"))) << failure.toStdString();
    EXPECT_EQ(manager->keyringProblem(), failure);

    QMEbayItemValidator validator;
    m_alerts.answer(0);
    EXPECT_FALSE(validator.checkIfTokenExists());
    ASSERT_EQ(m_alerts.titles(), QStringList{QStringLiteral("The keyring could not be read")});
    EXPECT_TRUE(m_alerts.alerts().first().informativeText.contains(failure))
        << m_alerts.alerts().first().informativeText.toStdString();

    QMBPreferencesPanelController window;
    EXPECT_EQ(window.findChild<QLabel*>(QStringLiteral("accountNameField"))->text(),
              QStringLiteral("Your eBay accounts could not be read from the keyring"));
    const QLabel* why = window.findChild<QLabel*>(QStringLiteral("accountCountField"));
    EXPECT_FALSE(why->isHidden());
    EXPECT_TRUE(why->text().contains(failure)) << why->text().toStdString();
    EXPECT_FALSE(window.findChild<QPushButton*>(QStringLiteral("authorizeButton"))->isEnabled());
    EXPECT_EQ(told.size(), 1) << "said once";
    QMAccountManager::installAsModelSource(nullptr);
}
