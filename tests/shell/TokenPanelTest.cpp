/*
 * Tests the token panel against a fake Trading API that the shared operation manager reaches
 * through fake connectors, with defaults that include an RuName registered first. Most tests go
 * through runPanel, which opens the panel modally and acts on it from inside its own loop once a
 * session ID has arrived. They then count the FetchToken requests the fake recorded, after
 * draining the operation queues, to prove that exactly one fetch happened or none did. The log
 * manager is reset before and after each test, so no test sees another's log state.
 */
#include "DWEBay2/DWEbayConnector.h"
#include "DWKit/QMLogManager.h"
#include "DWKit/QMLogManagerForTesting.h"
#include "Operations/QMOperationManager.h"
#include "ShellTestSupport.h"
#include "model/QMApplicationDefaults.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "platform/widgets/DesktopServices.h"
#include "platform/widgets/DesktopServicesForTesting.h"
#include "shell/QMBAppController.h"
#include "shell/QMTokenPanelController.h"
#include "shell/QMTokenPanelControllerForTesting.h"
#include "tests/support/DrainMainThread.h"
#include "tests/support/EventGuard.h"
#include "tests/support/ScriptedAlertPresenter.h"
#include "tests/support/TemporaryXdg.h"
#include "tests/support/ebay/FakeTradingApi.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// The panel against the fake Trading API, through the process's operation manager.
class TokenPanel : public ::testing::Test
{
protected:
    TokenPanel()
    {
        // Resetting first means log entries from an earlier test in the process are not carried
        // into this one.
        QMLogManagerForTesting::resetSharedInstance();
        m_ebay.useFixtureReplies();
        EXPECT_TRUE(registerApplicationDefaults(dw::UserDefaults::standard()));
        dw::UserDefaults::standard().registerDefaults(
            {{QStringLiteral("eBayRuName"), QStringLiteral("Quillmart-RuName")}});
        // Every operation started after this line goes to the fake's URL, so no request leaves the
        // process.
        QMOperationManager::sharedQMOperationManager()->setDelegate(m_connectors);
    }
    ~TokenPanel() override
    {
        // Waiting here, before the members are destroyed, keeps a queued operation from running
        // after the fake it talks to is gone.
        dw::test::waitForOperationQueues();
        QMLogManagerForTesting::resetSharedInstance();
    }

    // Counts only what the fake has received so far, so a fetch still in flight is not counted.
    std::size_t fetches() const { return m_ebay.requests(QStringLiteral("FetchToken")).size(); }

    // Runs the panel; `whileOpen` acts on it once its session has arrived.
    void runPanel(const std::function<void(QMTokenPanelController&)>& whileOpen)
    {
        // A zero-delay timer fires only once the modal loop of the call below is running, so the
        // active modal widget is the panel by then.
        QTimer::singleShot(0, [&] {
            auto* panel = qobject_cast<QMTokenPanelController*>(QApplication::activeModalWidget());
            ASSERT_TRUE(panel);
            // However the test fails in here, the panel closes: its loop would wait for ever.
            const auto closing = qScopeGuard([panel] {
                if (panel->isVisible())
                    panel->reject();
            });
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return !panel->sessionID().isEmpty(); }, dw::test::kEventGuardMilliseconds));
            whileOpen(*panel);
        });
        // Blocks until the panel is rejected or closes itself; the timer above runs inside this
        // call.
        QMTokenPanelController::runTokenPanelModalForAccountName(QStringLiteral("New Account"),
                                                                 QStringLiteral("account-1"), true);
    }

    dw::test::TemporaryXdg m_xdg;
    dw::test::FakeTradingApi m_ebay;
    // Its initializer reads m_ebay, so it must stay declared after m_ebay.
    std::shared_ptr<dw::test::FakeConnectors> m_connectors = std::make_shared<dw::test::FakeConnectors>(m_ebay.url());
};

} // namespace

// The button is enabled only while both an account name and a session ID are present.
TEST_F(TokenPanel, ButtonNeedsANameAndASession)
{
    QMTokenPanelController panel;
    panel.setAllowsAccountNameEditing(true);
    panel.setAccountName(QStringLiteral("ann"));
    EXPECT_FALSE(panel.authorizeOrFetchButton()->isEnabled());
    // qWaitFor keeps the event loop running, so the fake's reply can arrive and set the session
    // ID.
    panel.startGetSessionIDOperation();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel.sessionID().isEmpty(); }, dw::test::kEventGuardMilliseconds));
    EXPECT_TRUE(panel.authorizeOrFetchButton()->isEnabled());

    // The field is emptied by keystrokes, not by setAccountName, so the button is updated through
    // the same path the seller's typing takes.
    panel.accountNameField()->selectAll();
    QTest::keyClick(panel.accountNameField(), Qt::Key_Backspace);
    EXPECT_FALSE(panel.authorizeOrFetchButton()->isEnabled());
    QTest::keyClicks(panel.accountNameField(), QStringLiteral("bob"));
    EXPECT_TRUE(panel.authorizeOrFetchButton()->isEnabled());
    EXPECT_EQ(panel.accountName(), QStringLiteral("bob"));
}

TEST_F(TokenPanel, CallbackWhileAskingToAuthorizeFetchesOnceAndCloses)
{
    runPanel([](QMTokenPanelController& panel) {
        EXPECT_EQ(panel.authorizeOrFetchButton()->text(), QStringLiteral("Authorize"));
        // The notification is posted twice in a row; the panel must start only one fetch.
        dw::NotificationCenter::defaultCenter().post(QLatin1String(kQMEbayTokenShouldBeFetchedNotification), {});
        dw::NotificationCenter::defaultCenter().post(QLatin1String(kQMEbayTokenShouldBeFetchedNotification), {});
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return fetches() == 1; }, dw::test::kEventGuardMilliseconds));
    const auto sent = m_ebay.requests(QStringLiteral("FetchToken"));
    EXPECT_TRUE(sent.at(0).xml.contains("<SessionID>"));
    // After the queues drain, a second fetch would already have reached the fake, so the count
    // below would catch it.
    dw::test::drainMainThread(dw::test::waitForOperationQueues);
    EXPECT_EQ(fetches(), 1u);
}

TEST_F(TokenPanel, CancelAfterAuthorizingFetchesNothing)
{
    // The opener reports success without starting a browser; the previous opener is put back after
    // the panel closes.
    const auto previous = dw::setDesktopURLOpener([](const QUrl&) { return true; });
    // Declared outside the lambda so the application outlives the panel's loop.
    decltype(QMBAppController::create()) application;
    runPanel([&application](QMTokenPanelController& panel) {
        // The sign-in address is the application's. Made once the session has come from the fake,
        // the application (which then serves the calls) sends nothing more before the fetch.
        application = QMBAppController::create();
        panel.authorizeOrFetchButton()->click();
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return panel.authorizeOrFetchButton()->text() == QStringLiteral("Fetch Token"); },
                            dw::test::kEventGuardMilliseconds));
        // Rejecting while the button reads "Fetch Token" must cancel without sending any request.
        panel.reject();
    });
    dw::setDesktopURLOpener(previous);
    dw::test::drainMainThread(dw::test::waitForOperationQueues);
    EXPECT_EQ(fetches(), 0u);
}

// "Fetch Token" only follows a sign-in page the browser shows: with the real xdg-open and no
// browser, or one that fails, the seller is told and the button stays "Authorize" for another try.
TEST_F(TokenPanel, AuthorizeSaysWhenNoBrowserShowsTheSignInPage)
{
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty()) << "xdg-utils is missing";
    dw::test::ScriptedAlertPresenter alerts;
    const struct
    {
        const char* name;
        std::optional<QByteArray> browser;
    } rows[] = {
        {"no browser", std::nullopt},
        {"a browser that fails", QStandardPaths::findExecutable(QStringLiteral("false")).toUtf8()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const dw::test::DesktopWithoutBrowser desktop(row.browser);
        alerts.clear();
        decltype(QMBAppController::create()) application;
        runPanel([&](QMTokenPanelController& panel) {
            // The sign-in address is the application's, which serves the eBay calls from then on:
            // made once the session has come from the fake.
            application = QMBAppController::create();
            QTest::mouseClick(panel.authorizeOrFetchButton(), Qt::LeftButton);
            EXPECT_FALSE(panel.authorizeOrFetchButton()->isEnabled()) << "one page at a time";
            EXPECT_TRUE(QTest::qWaitFor([&] { return !alerts.alerts().isEmpty(); }, dw::test::kEventGuardMilliseconds));
            if (!alerts.alerts().isEmpty()) {
                const auto told = alerts.alerts().first();
                EXPECT_EQ(told.messageText, QStringLiteral("Sign-In Page Not Available"));
                EXPECT_TRUE(told.informativeText.contains(QLatin1String("SessID=") + panel.sessionID()))
                    << told.informativeText.toStdString();
                EXPECT_TRUE(told.informativeText.contains(QLatin1String("no method available")))
                    << told.informativeText.toStdString();
            }
            EXPECT_EQ(panel.authorizeOrFetchButton()->text(), QStringLiteral("Authorize"));
            EXPECT_TRUE(panel.authorizeOrFetchButton()->isEnabled());
            panel.reject();
        });
        application.reset();
        QMOperationManager::sharedQMOperationManager()->setDelegate(m_connectors);
    }
    dw::test::drainMainThread(dw::test::waitForOperationQueues);
    EXPECT_EQ(fetches(), 0u);
}

TEST_F(TokenPanel, WithoutASessionTheButtonStaysDisabledAndThePanelSaysWhy)
{
    // The fake answers GetSessionID with status 500 and an empty body.
    m_ebay.setReply(QStringLiteral("GetSessionID"), QByteArray(), 500);
    QMTokenPanelController panel;
    panel.setAccountName(QStringLiteral("ann"));
    panel.startGetSessionIDOperation();
    // The status line already has text before the failed reply arrives.
    EXPECT_FALSE(QMTokenPanelControllerForTesting::statusField(panel)->text().isEmpty());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return QMTokenPanelControllerForTesting::statusField(panel)->text().contains(QStringLiteral("could not"));
        },
        dw::test::kEventGuardMilliseconds));
    EXPECT_FALSE(panel.authorizeOrFetchButton()->isEnabled());
}
