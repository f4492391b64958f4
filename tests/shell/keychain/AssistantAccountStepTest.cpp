// The first-start assistant's account step on its real window, with a real keyring (run in a D-Bus
// session with an unlocked keyring) and eBay on loopback: the seller means to authorize now, and
// the step goes on only once the token of that sign-in is in the keyring, never because the
// accounts were read at the start.
#include "../ShellTestSupport.h"

#include "DWKit/DWOperation/DWNSOperation.h"
#include "Operations/QMAccountManager.h"
#include "Operations/QMFetchTokenOperation.h"
#include "Operations/QMKeychainAccess.h"
#include "model/QMApplicationDefaults.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "shell/QMBAppController.h"
#include "shell/QMIntroPanelController.h"
#include "shell/QMIntroPanelControllerForTesting.h"
#include "tests/support/EventGuard.h"
#include "tests/support/ScriptedAlertPresenter.h"
#include "tests/support/TemporaryXdg.h"
#include "tests/support/ebay/FakeTradingApi.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

TEST(AssistantAccountStep, GoesOnOnlyWithTheTokenOfTheSellersSignIn)
{
    dw::test::TemporaryXdg xdg;
    dw::test::ScriptedAlertPresenter alerts;
    EXPECT_TRUE(registerApplicationDefaults(dw::UserDefaults::standard()));
    dw::test::clearEbayTokens();
    dw::test::FakeTradingApi ebay;
    ebay.useFixtureReplies();
    // The application delegate takes the token when the fetch ends and stores it, as at a first
    // start. A second one, made and dropped, leaves the windows' operations to the shared manager,
    // whose connectors reach the loopback eBay.
    const auto application = QMBAppController::create();
    application->registerForOperationNotifications();
    (void)QMBAppController::create();
    const auto connectors = std::make_shared<dw::test::FakeConnectors>(ebay.url());
    QMOperationManager::sharedQMOperationManager()->setDelegate(connectors);
    const auto accounts = QMAccountManager::sharedQMAccountManager();
    QMAccountManager::installAsModelSource(accounts);

    application->showIntroWindow();
    auto& assistant = QMIntroPanelController::sharedQMIntroPanelController();
    QMIntroPanelControllerForTesting::setCloseHandler(assistant, [] {});
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&assistant, dw::test::kEventGuardMilliseconds));
    QTest::keyClick(&assistant, Qt::Key_Return);
    ASSERT_EQ(assistant.currentViewIndex(), QMIntroPanelController::TokenStep);
    // The seller means to authorize now.
    assistant.authorizeLaterCheckbox()->setFocus();
    QTest::keyClick(assistant.authorizeLaterCheckbox(), Qt::Key_Space);
    ASSERT_FALSE(assistant.authorizeLater());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !assistant.sessionID().isEmpty(); }, dw::test::kEventGuardMilliseconds));

    // The start's first read of the keyring, which holds no account, ends while the step is shown.
    int changes = 0;
    auto& center = dw::NotificationCenter::defaultCenter();
    const dw::ScopedObservation changed(center,
                                        center.addObserver(QLatin1String(kQMAccountsChangedNotification), nullptr,
                                                           [&](const dw::Notification&) { ++changes; }));
    QMKeychainAccess::sharedQMKeychainAccess().clearCache();
    const auto atTheStart = std::make_shared<QMAccountManager>();
    atTheStart->readAccountsInBackground();
    ASSERT_TRUE(QTest::qWaitFor([&] { return changes > 0; }, dw::test::kEventGuardMilliseconds));
    QCoreApplication::processEvents();
    EXPECT_EQ(assistant.currentViewIndex(), QMIntroPanelController::TokenStep) << "no account yet";
    EXPECT_FALSE(assistant.tokenDownloaded());
    EXPECT_FALSE(assistant.nextButton()->isEnabled());
    QTest::keyClick(&assistant, Qt::Key_Return);
    EXPECT_EQ(assistant.currentViewIndex(), QMIntroPanelController::TokenStep);

    // The browser comes back from eBay's sign-in page: the token is fetched, stored in the keyring,
    // and the step goes on with it.
    ASSERT_TRUE(application->openUrl(QLatin1String(kQMCallbackURLScheme) + QStringLiteral("://") +
                                     QMBAppController::callbackHost()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return assistant.currentViewIndex() == QMIntroPanelController::SiteStep; },
                                dw::test::kEventGuardMilliseconds))
        << assistant.passwordUsernameErrorTextField()->text().toStdString();
    EXPECT_TRUE(assistant.tokenDownloaded());
    QMKeychainAccess::sharedQMKeychainAccess().clearCache();
    const auto stored = QMKeychainAccess::sharedQMKeychainAccess().itemsWithDescription(
        QLatin1String(kQMKeychainTokenDescription), nullptr);
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->size(), 1U);
    EXPECT_EQ(stored->front().attribute(QStringLiteral("account")), QStringLiteral("anna_kamera"));
    EXPECT_FALSE(stored->front().password().isEmpty());
    EXPECT_TRUE(alerts.titles().isEmpty()) << alerts.titles().join(u'|').toStdString();

    assistant.hide();
    dw::test::waitForOperationQueues();
    QMAccountManager::installAsModelSource(nullptr);
    dw::test::clearEbayTokens();
}
