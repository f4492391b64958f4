// The seller's eBay account in a real gnome-keyring of the test's own, restarted from its files with
// the keyring locked (tests/support/KeyringDaemonSession.h): Verify in the window has the keyring
// ask for its password, uses the account once it is given, and names the locked keyring when the
// prompt is dismissed, never asking for an authorization. The token crosses the bus in no message.

#include "../../model/FakeCategoryData.h"
#include "../DocumentTestFakes.h"
#include "../ShellTestSupport.h"

#include "Operations/QMAccountManager.h"
#include "Operations/QMKeychainAccess.h"
#include "model/QMApplicationDefaults.h"
#include "model/QMPreferencesManager.h"
#include "platform/core/UserDefaults.h"
#include "platform/text/StyledText.h"
#include "shell/QMBDocument.h"
#include "shell/QMBDocumentController.h"
#include "tests/support/BusMonitor.h"
#include "tests/support/KeyringDaemonSession.h"
#include "tests/support/ScriptedAlertPresenter.h"
#include "tests/support/TemporaryXdg.h"
#include "tests/support/ebay/FakeTradingApi.h"

#include <QAction>
#include <QDialog>
#include <QTest>
#include <QUuid>
#include <gtest/gtest.h>
#include <thread>

namespace {

class LockedKeyringWindow : public dw::test::KeyringDaemonSuite
{
protected:
    LockedKeyringWindow()
    {
        EXPECT_TRUE(registerApplicationDefaults(dw::UserDefaults::standard()));
        QMPreferencesManager::sharedInstance().setDefaultLocation(QStringLiteral("Hamburg"));
        // The seller's account, stored while the keyring is unlocked, as after a login.
        std::thread worker([this] {
            QString error;
            EXPECT_TRUE(
                QMAccountManager().insertToken(m_token, QStringLiteral("account-anna"), QStringLiteral("anna"), &error))
                << error.toStdString();
        });
        worker.join();
        QMPreferencesManager::sharedInstance().setDefaultAccountID(QStringLiteral("account-anna"));
    }

    // A token no message on the bus could hold by chance.
    const QString m_token = QStringLiteral("token-anna-") + QUuid::createUuid().toString(QUuid::Id128);
    dw::test::TemporaryXdg m_xdg;
    dw::test::ScriptedAlertPresenter m_alerts;
};

} // namespace

TEST_F(LockedKeyringWindow, VerifyAsksForThePasswordAndNamesAKeyringLeftLocked)
{
    dw::test::FakeTradingApi ebay;
    ebay.useFixtureReplies();
    ebay.setReply(QStringLiteral("VerifyAddItem"),
                  R"(<?xml version="1.0" encoding="UTF-8"?><VerifyAddItemResponse )"
                  R"(xmlns="urn:ebay:apis:eBLBaseComponents"><Ack>Success</Ack></VerifyAddItemResponse>)");
    const auto connectors = std::make_shared<dw::test::FakeConnectors>(ebay.url());
    connectTheOperationManager(connectors);
    ScopedCategoryData categories;
    categories->addCategory(0, categoryWithConditions(100, std::nullopt));
    dw::test::BusMonitor monitor;
    ASSERT_TRUE(monitor.start()) << monitor.problem().toStdString();
    const struct Row
    {
        const char* name;
        bool answered; // the password given at the prompt, else the prompt dismissed
        QStringList alerts;
        QString said; // in the alert
    } rows[] = {
        {"the password given", true, {QStringLiteral("Verification passed")}, {}},
        {"the prompt dismissed",
         false,
         {QStringLiteral("The keyring could not be read")},
         QStringLiteral("The keyring is locked.")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(keyring().stopKeyring());
        ASSERT_TRUE(row.answered ? keyring().answerNextPrompt(dw::test::KeyringDaemonSession::kPassword)
                                 : keyring().dismissNextPrompt());
        QMKeychainAccess::sharedQMKeychainAccess().clearCache();
        // Nothing read yet, as at the launch.
        const auto accounts = std::make_shared<QMAccountManager>();
        QMAccountManager::installAsModelSource(accounts);
        m_alerts.clear();
        const size_t sentBefore = ebay.requests(QStringLiteral("VerifyAddItem")).size();
        auto* document = QMBDocumentController::sharedDocumentController().openUntitledDocumentAndDisplay(false);
        auto& item = *document->item();
        item.setTitle(QStringLiteral("Brass lamp"));
        item.setCategory(100);
        item.setItemDescriptionString(dw::StyledText(QStringLiteral("Solid brass.")));
        shipWithTheSitesFirstService(item, QStringLiteral("0"));
        item.setPaymentOptions({QStringLiteral("MOCashiers")});

        document->findChild<QAction*>(QStringLiteral("verifyAuctionAction"))->trigger();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !m_alerts.titles().isEmpty(); }, dw::test::kEventGuardMilliseconds));
        EXPECT_TRUE(keyring().promptsAnswered()) << "the keyring asked for its password";
        EXPECT_EQ(m_alerts.titles(), row.alerts);
        if (!row.said.isEmpty()) {
            EXPECT_TRUE(m_alerts.alerts().first().informativeText.contains(row.said))
                << m_alerts.alerts().first().informativeText.toStdString();
        }
        const auto sent = ebay.requests(QStringLiteral("VerifyAddItem"));
        ASSERT_EQ(sent.size() - sentBefore, row.answered ? 1U : 0U);
        if (row.answered) {
            EXPECT_TRUE(sent.back().xml.contains(m_token.toUtf8())) << "with the account the keyring gave";
        }
        dw::test::waitForOperationQueues();
        QCoreApplication::processEvents();
        delete document;
        QMAccountManager::installAsModelSource(nullptr);
    }
    EXPECT_FALSE(monitor.seen().contains(m_token.toUtf8())) << "the token crossed the bus in clear";
}
