// The preferences window with a real keyring (run in a D-Bus session with an unlocked keyring).
#include "../ShellTestSupport.h"

#include "Operations/QMAccountManager.h"
#include "Operations/QMProxyManager.h"
#include "model/QMApplicationDefaults.h"
#include "model/QMPreferencesManager.h"
#include "platform/core/Paths.h"
#include "platform/core/UserDefaults.h"
#include "platform/keychain/Keychain.h"
#include "shell/QMBPreferencesPanelController.h"
#include "shell/QMBPreferencesPanelControllerForTesting.h"
#include "tests/support/EventGuard.h"
#include "tests/support/ScriptedAlertPresenter.h"
#include "tests/support/TemporaryXdg.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <optional>
#include <utility>

namespace {

// Fixture for tests that use the desktop's keyring: each test gets registered application
// defaults, "Hamburg" as the default location, a temporary directory tree it can scan, and
// scripted alerts, and it starts and ends with no eBay tokens stored.
class PreferencesKeychain : public ::testing::Test
{
protected:
    PreferencesKeychain()
    {
        // The window's panes read these defaults, so registering them must not fail.
        EXPECT_TRUE(registerApplicationDefaults(dw::UserDefaults::standard()));
        QMPreferencesManager::sharedInstance().setDefaultLocation(QStringLiteral("Hamburg"));
        // Tokens are cleared here and again in the destructor, so one test's accounts never show
        // up in another test.
        dw::test::clearEbayTokens();
    }
    ~PreferencesKeychain() override { dw::test::clearEbayTokens(); }

    // The proxy test searches every file under this root for the password.
    dw::test::TemporaryXdg m_xdg;
    // Alerts answer from the queue filled by answer(), and titles() lists every alert that was
    // shown.
    dw::test::ScriptedAlertPresenter m_alerts;
};

} // namespace

// Two stored accounts with account-b as the default: the window must open on bert, and deleting
// bert must fall back to anna.
TEST_F(PreferencesKeychain, SeveralAccountsShowTheDefaultOne)
{
    const auto accounts = QMAccountManager::sharedQMAccountManager();
    QString error;
    ASSERT_TRUE(
        accounts->insertToken(QStringLiteral("token-a"), QStringLiteral("account-a"), QStringLiteral("anna"), &error))
        << error.toStdString();
    ASSERT_TRUE(
        accounts->insertToken(QStringLiteral("token-b"), QStringLiteral("account-b"), QStringLiteral("bert"), &error))
        << error.toStdString();
    accounts->setPayPalAddress(QStringLiteral("bert@example.com"), QStringLiteral("account-b"));
    QMPreferencesManager::sharedInstance().setDefaultAccountID(QStringLiteral("account-b"));
    // The window is built only after the accounts are read, so it shows the stored accounts and
    // not the state before reading.
    dw::test::waitForAccountsRead();

    QMBPreferencesPanelController window;
    EXPECT_EQ(window.accountID(), QStringLiteral("account-b"));
    EXPECT_EQ(window.findChild<QLabel*>(QStringLiteral("accountNameField"))->text(), QStringLiteral("bert"));
    EXPECT_EQ(window.findChild<QLineEdit*>(QStringLiteral("paypalAddressTextField"))->text(),
              QStringLiteral("bert@example.com"));
    EXPECT_EQ(window.findChild<QPushButton*>(QStringLiteral("authorizeButton"))->text(), QStringLiteral("Refresh..."));
    EXPECT_TRUE(window.findChild<QPushButton*>(QStringLiteral("deleteAccountButton"))->isEnabled());
    // The count label is visible only while there is more than one account.
    EXPECT_FALSE(window.findChild<QLabel*>(QStringLiteral("accountCountField"))->isHidden());

    // Deleting the shown account shows the other one.
    m_alerts.answer(0);
    // The queued answer 0 is what lets the "Delete Account?" confirmation go on to the deletion.
    window.deleteAccount();
    EXPECT_EQ(m_alerts.titles(), QStringList{QStringLiteral("Delete Account?")});
    // The window shows the list once a worker has read it again.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.accountID() == QStringLiteral("account-a"); },
                                dw::test::kEventGuardMilliseconds));
    EXPECT_EQ(window.findChild<QLabel*>(QStringLiteral("accountNameField"))->text(), QStringLiteral("anna"));
    // With one account left the count label is hidden again.
    EXPECT_TRUE(window.findChild<QLabel*>(QStringLiteral("accountCountField"))->isHidden());
}

// The proxy user and password typed in the image server pane must reach the keychain only, and a
// later rename must replace the keychain entry instead of adding a second one.
TEST_F(PreferencesKeychain, ProxyPasswordGoesToTheKeychainOnly)
{
    const QString password = QStringLiteral("s3cret-proxy-pass");
    // The lowercase variable supplies the proxy host and port 3128, the same values used in the
    // keychain keys at the end. The uppercase variable is unset so it cannot compete.
    dw::test::ScopedEnv https("https_proxy", QByteArrayLiteral("http://proxy.example:3128"));
    dw::test::ScopedEnv upper("HTTPS_PROXY", std::nullopt);
    // Storing this pane index as the last selected one makes the new window open on the image
    // server pane.
    dw::UserDefaults::standard().setInteger(QMBPreferencesPanelController::ImageServerPane,
                                            QLatin1String(kQMLastSelectedPreferencesPaneKey));
    {
        QMBPreferencesPanelController window;
        auto* status = window.findChild<QLabel*>(QStringLiteral("proxyStatusField"));
        // The fields are filled in only after the status line reports the proxy, so the typed
        // values are not overwritten by the pane's own load.
        ASSERT_TRUE(QTest::qWaitFor([&] { return status->text().startsWith(QLatin1String("Pictures are")); },
                                    dw::test::kEventGuardMilliseconds))
            << status->text().toStdString();
        window.findChild<QLineEdit*>(QStringLiteral("proxyUserField"))->setText(QStringLiteral("anna"));
        window.findChild<QLineEdit*>(QStringLiteral("proxyPasswordField"))->setText(password);
        // Leaving the pane stores the account on a worker; the pane switches at once.
        window.changeToViewAtIndex(QMBPreferencesPanelController::UpdatePane, false);
        // The pane changes at once, even though the account is still being stored on a worker.
        EXPECT_EQ(QMBPreferencesPanelControllerForTesting::currentPaneIndex(window),
                  QMBPreferencesPanelController::UpdatePane);
        // The emptied password field shows that the worker has finished storing.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return window.findChild<QLineEdit*>(QStringLiteral("proxyPasswordField"))->text().isEmpty(); },
            dw::test::kEventGuardMilliseconds));
        EXPECT_TRUE(QTest::qWaitFor([&] { return status->text().startsWith(QLatin1String("Pictures are")); },
                                    dw::test::kEventGuardMilliseconds))
            << status->text().toStdString();
        // Instead of the password, the placeholder says where it is kept.
        EXPECT_EQ(window.findChild<QLineEdit*>(QStringLiteral("proxyPasswordField"))->placeholderText(),
                  QStringLiteral("Kept in your keyring"));
    }

    // The picture uploads find the account where they look for it.
    const QVariantMap proxy = QMProxyManager::sharedProxyManager().getHTTPProxySettingsForHTTPS(true);
    EXPECT_EQ(proxy.value(QStringLiteral("name")).toString(), QStringLiteral("anna"));
    EXPECT_EQ(proxy.value(QStringLiteral("password")).toString(), password);

    // Nothing of the password in the settings, in memory or on disk.
    ASSERT_TRUE(dw::UserDefaults::standard().synchronize());
    const QVariantMap settings = dw::UserDefaults::standard().dictionaryRepresentation();
    for (auto it = settings.cbegin(); it != settings.cend(); ++it)
        EXPECT_FALSE(it.value().toString().contains(password)) << it.key().toStdString();
    // The scan is recursive and includes hidden files, so no settings or cache file is skipped.
    QDirIterator files(m_xdg.root(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_FALSE(file.readAll().contains(password.toUtf8())) << file.fileName().toStdString();
    }

    // A new name replaces the old account rather than standing beside it.
    {
        // A new window loads the stored user name back from the keychain.
        QMBPreferencesPanelController window;
        auto* user = window.findChild<QLineEdit*>(QStringLiteral("proxyUserField"));
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return user->text() == QStringLiteral("anna"); }, dw::test::kEventGuardMilliseconds));
        user->setText(QStringLiteral("bert"));
        std::optional<std::pair<bool, QString>> answer;
        QString error;
        // A true return only means the store was started. The callback reports the result later,
        // which is why the test waits for answer.
        EXPECT_TRUE(window.storeProxyAccount(&error, [&](bool stored, const QString& failure) {
            answer.emplace(stored, failure);
        })) << error.toStdString();
        ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, dw::test::kEventGuardMilliseconds));
        EXPECT_TRUE(answer->first) << answer->second.toStdString();
        // A successful rename must not raise any alert.
        EXPECT_TRUE(m_alerts.titles().isEmpty());
    }
    const QVariantMap renamed = QMProxyManager::sharedProxyManager().getHTTPProxySettingsForHTTPS(true);
    EXPECT_EQ(renamed.value(QStringLiteral("name")).toString(), QStringLiteral("bert"));
    EXPECT_EQ(renamed.value(QStringLiteral("password")).toString(), password);
    // The key for the old name (host, user, protocol string, port) must no longer exist in the
    // keychain.
    EXPECT_FALSE(dw::Keychain::internetPassword(
        {QStringLiteral("proxy.example"), QStringLiteral("anna"), QStringLiteral("htsx"), 3128, QString()}));
    // The renamed entry is removed by hand so that no proxy password stays in the real keyring.
    dw::Keychain::removeInternetPassword(
        {QStringLiteral("proxy.example"), QStringLiteral("bert"), QStringLiteral("htsx"), 3128, QString()});
}
