// The seller's sign-in stored by the application delegate in a real gnome-keyring of the test's own
// (tests/support/KeyringDaemonSession.h), with eBay on loopback: in a session whose keyring has no
// default keyring yet, the sign-in's token makes it (or, its prompt dismissed, is named and kept
// until it can be stored); in a keyring that comes back locked, a sign-in repeated after dismissed
// prompts leaves the account one item, whose new token is the one eBay gets, and a kept token never
// replaces one stored since; and a prompt left unanswered at the start's read is named as such.

#include "../../model/FakeCategoryData.h"
#include "../DocumentTestFakes.h"
#include "../ShellTestSupport.h"

#include "DWKit/DWOperation/DWNSOperation.h"
#include "Operations/QMAccountManager.h"
#include "Operations/QMKeychainAccess.h"
#include "model/QMApplicationDefaults.h"
#include "model/QMPreferencesManager.h"
#include "platform/core/UserDefaults.h"
#include "platform/keychain/KeyringCallForTesting.h"
#include "platform/text/StyledText.h"
#include "shell/QMBAppController.h"
#include "shell/QMBDocument.h"
#include "shell/QMBDocumentController.h"
#include "shell/QMIntroPanelController.h"
#include "shell/QMIntroPanelControllerForTesting.h"
#include "tests/support/BusMonitor.h"
#include "tests/support/KeyringDaemonSession.h"
#include "tests/support/ScriptedAlertPresenter.h"
#include "tests/support/ShownAlertBoxes.h"
#include "tests/support/TemporaryXdg.h"
#include "tests/support/ebay/FakeTradingApi.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QUuid>
#include <algorithm>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>
#include <thread>

namespace {

QByteArray fetchTokenReply(const QString& token)
{
    return R"(<?xml version="1.0" encoding="UTF-8"?><FetchTokenResponse xmlns="urn:ebay:apis:eBLBaseComponents">)"
           "<Ack>Success</Ack><eBayAuthToken>" +
           token.toUtf8() +
           "</eBayAuthToken><HardExpirationTime>2031-05-13T19:33:08.000Z</HardExpirationTime></FetchTokenResponse>";
}

QByteArray getUserReply(const char* userID)
{
    return QByteArray(R"(<?xml version="1.0" encoding="UTF-8"?><GetUserResponse )"
                      R"(xmlns="urn:ebay:apis:eBLBaseComponents"><Ack>Success</Ack><User><Site>US</Site><UserID>)") +
           userID + "</UserID></User></GetUserResponse>";
}

// A token no message on the bus could hold by chance.
QString newToken(const char* name)
{
    return QStringLiteral("token-%1-").arg(QLatin1String(name)) + QUuid::createUuid().toString(QUuid::Id128);
}

// The application delegate with eBay on loopback, as at a seller's sign-in: it takes the fetched
// token when the fetch ends and stores it in the keyring.
class SignIns
{
public:
    SignIns()
    {
        EXPECT_TRUE(registerApplicationDefaults(dw::UserDefaults::standard()));
        QMPreferencesManager::sharedInstance().setDefaultLocation(QStringLiteral("Hamburg"));
        m_ebay.useFixtureReplies();
        m_application->registerForOperationNotifications();
        // Another delegate, made and dropped: the windows' operations go to the shared manager,
        // whose connectors reach the loopback eBay.
        (void)QMBAppController::create();
        connectTheOperationManager(m_connectors);
        auto& center = dw::NotificationCenter::defaultCenter();
        m_observation = dw::ScopedObservation(
            center, center.addObserver(QLatin1String(kQMAccountsChangedNotification), nullptr,
                                       [this](const dw::Notification& note) {
                                           if (note.userInfo.contains(QStringLiteral("accountID")))
                                               m_stores.append(note.userInfo);
                                       }));
    }
    ~SignIns() { dw::test::waitForOperationQueues(); }

    // The seller signs in to the account: eBay gives `token`, which the delegate stores. Returns
    // once the store's notice has come: its error, null when the token was stored.
    std::optional<QString> signIn(const QString& accountID, const char* userID, const QString& token)
    {
        m_ebay.setReply(QStringLiteral("FetchToken"), fetchTokenReply(token));
        m_ebay.setReply(QStringLiteral("GetUser"), getUserReply(userID));
        const qsizetype before = m_stores.size();
        QMOperationManager::sharedQMOperationManager()->addFetchTokenOperationForSessionID(
            QStringLiteral("session-") + token, QStringLiteral("New Account"), accountID, true);
        return storedAfter(before);
    }

    // The next store's notice after the `before` first ones: its error, null when stored.
    std::optional<QString> storedAfter(qsizetype before)
    {
        if (!QTest::qWaitFor([&] { return m_stores.size() > before; }, dw::test::kEventGuardMilliseconds))
            return std::nullopt;
        return m_stores.at(before).value(QStringLiteral("error")).toString();
    }
    qsizetype stores() const { return m_stores.size(); }

    dw::test::FakeTradingApi& ebay() { return m_ebay; }
    QMBAppController& application() { return *m_application; }

private:
    dw::test::FakeTradingApi m_ebay;
    std::shared_ptr<dw::test::FakeConnectors> m_connectors = std::make_shared<dw::test::FakeConnectors>(m_ebay.url());
    std::shared_ptr<QMBAppController> m_application = QMBAppController::create();
    QList<QVariantMap> m_stores;
    dw::ScopedObservation m_observation;
};

// The items of the account in the keyring, read afresh.
std::vector<dw::Keychain::GenericItem> itemsOf(const QString& accountID)
{
    QString error;
    const auto items = QMKeychainAccess::sharedQMKeychainAccess().itemsForAccountID(
        accountID, QLatin1String(kQMKeychainTokenDescription), &error);
    EXPECT_TRUE(items) << error.toStdString();
    return items.value_or(std::vector<dw::Keychain::GenericItem>());
}

class FirstKeyringSignIn : public dw::test::FirstKeyringDaemonSuite
{
protected:
    dw::test::TemporaryXdg m_xdg;
    dw::test::ScriptedAlertPresenter m_alerts;
};

class LockedKeyringSignIn : public dw::test::KeyringDaemonSuite
{
protected:
    dw::test::TemporaryXdg m_xdg;
    dw::test::ScriptedAlertPresenter m_alerts;
};

class UnansweredKeyringPrompt : public dw::test::KeyringDaemonSuite
{
protected:
    dw::test::TemporaryXdg m_xdg;
    dw::test::ScriptedAlertPresenter m_alerts;
};

} // namespace

// A desktop session started without the login keyring: the sign-in's token makes the default
// keyring as it is stored, the seller choosing its password at the desktop's prompt. With the
// prompt dismissed the seller reads why, and the token eBay gave is kept: "Try Again" stores it,
// without a new sign-in.
TEST_F(FirstKeyringSignIn, TheTokenMakesTheKeyringOrIsKeptUntilItCanBeStored)
{
    SignIns signIns;
    const struct Row
    {
        const char* name;
        bool dismissedFirst; // the new keyring's prompt dismissed before its password is chosen
    } rows[] = {{"the password chosen", false}, {"the prompt dismissed, then Try Again", true}};
    int notTaken = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(keyring().removeDefaultKeyring()) << "no keyring to keep the token in yet";
        // Where the keyring could not read the password it was given, its prompt ends as if
        // dismissed: the seller tries again from the alert, and chooses the password again.
        notTaken = keyring().passwordsNotTaken();
        const int notTakenBefore = notTaken;
        m_alerts.setWhileOpen([&notTaken](const dw::AlertRequest&) {
            EXPECT_TRUE(keyring().promptsClosed());
            if (keyring().passwordsNotTaken() > notTaken) {
                notTaken = keyring().passwordsNotTaken();
                EXPECT_TRUE(keyring().answerNextPrompt(dw::test::KeyringDaemonSession::kPassword));
            }
        });
        if (row.dismissedFirst) {
            ASSERT_TRUE(keyring().dismissNextPrompt());
            m_alerts.answer(0); // "Try Again", once the dismissed prompt has closed
        }
        ASSERT_TRUE(keyring().answerNextPrompt(dw::test::KeyringDaemonSession::kPassword));
        m_alerts.clear();
        const QString accountID = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QString token = newToken("anna");
        const qsizetype before = signIns.stores();
        const auto first = signIns.signIn(accountID, "anna_kamera", token);
        ASSERT_TRUE(first);
        // A notice for each store that failed (the prompt dismissed, and each password the keyring
        // could not read), each followed by the store the seller tried again, the last one stored.
        const auto failures = [&] {
            return qsizetype(keyring().passwordsNotTaken()) - notTakenBefore + (row.dismissedFirst ? 1 : 0);
        };
        if (row.dismissedFirst) {
            EXPECT_TRUE(first->contains(QLatin1String("There is no keyring to keep it in yet, and none was made: the "
                                                      "keyring took no password for the new keyring.")))
                << first->toStdString();
            ASSERT_FALSE(m_alerts.alerts().isEmpty());
            const QString told = m_alerts.alerts().first().informativeText;
            for (const char* words :
                 {"none was made", "choose a password for the new keyring", "Quillmart keeps the token eBay gave"})
                EXPECT_TRUE(told.contains(QLatin1String(words))) << words << "\n" << told.toStdString();
        }
        auto last = first;
        for (qsizetype index = before; last && !last->isNull() && index - before < failures();)
            last = signIns.storedAfter(++index);
        ASSERT_TRUE(last);
        EXPECT_TRUE(last->isNull()) << last->toStdString();
        EXPECT_EQ(m_alerts.titles(), QStringList(failures(), QStringLiteral("Keychain Error")));
        EXPECT_TRUE(keyring().promptsAnswered()) << "the desktop asked for the new keyring's password";
        const auto items = itemsOf(accountID);
        ASSERT_EQ(items.size(), 1U);
        EXPECT_EQ(items.front().password(), token);
        EXPECT_EQ(items.front().attribute(QStringLiteral("account")), QStringLiteral("anna_kamera"));
    }
}

// The same at a first start, in the assistant's account step on its real window: the step says
// why the token was not stored and that it is kept, and Next stores it once the seller chooses the
// new keyring's password; only then does the step go on.
TEST_F(FirstKeyringSignIn, TheAssistantStoresTheKeptTokenAtNext)
{
    SignIns signIns;
    const QString token = newToken("anna");
    signIns.ebay().setReply(QStringLiteral("FetchToken"), fetchTokenReply(token));
    ASSERT_TRUE(keyring().removeDefaultKeyring()) << "no keyring to keep the token in yet";
    ASSERT_TRUE(keyring().dismissNextPrompt());
    ASSERT_TRUE(keyring().answerNextPrompt(dw::test::KeyringDaemonSession::kPassword));
    signIns.application().showIntroWindow();
    auto& assistant = QMIntroPanelController::sharedQMIntroPanelController();
    QMIntroPanelControllerForTesting::setCloseHandler(assistant, [] {});
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&assistant, dw::test::kEventGuardMilliseconds));
    QTest::keyClick(&assistant, Qt::Key_Return);
    ASSERT_EQ(assistant.currentViewIndex(), QMIntroPanelController::TokenStep);
    assistant.authorizeLaterCheckbox()->setFocus();
    QTest::keyClick(assistant.authorizeLaterCheckbox(), Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !assistant.sessionID().isEmpty(); }, dw::test::kEventGuardMilliseconds));

    // Back from eBay's sign-in page: the token is fetched, and the keyring's prompt dismissed.
    const qsizetype before = signIns.stores();
    ASSERT_TRUE(signIns.application().openUrl(QLatin1String(kQMCallbackURLScheme) + QStringLiteral("://") +
                                              QMBAppController::callbackHost()));
    const auto dismissed = signIns.storedAfter(before);
    ASSERT_TRUE(dismissed);
    EXPECT_FALSE(dismissed->isNull());
    QCoreApplication::processEvents();
    EXPECT_EQ(assistant.currentViewIndex(), QMIntroPanelController::TokenStep);
    const QString said = assistant.passwordUsernameErrorTextField()->text();
    for (const char* words : {"none was made", "choose a password for the new keyring",
                              "Quillmart keeps the token eBay gave: “Next” stores it, without a new sign-in."})
        EXPECT_TRUE(said.contains(QString::fromUtf8(words))) << words << "\n" << said.toStdString();
    ASSERT_TRUE(assistant.nextButton()->isEnabled());

    // Next, once the dismissed prompt has closed: the kept token is stored, the new keyring's
    // password chosen, with no new sign-in.
    ASSERT_TRUE(keyring().promptsClosed());
    const std::size_t fetches = signIns.ebay().requests(QStringLiteral("FetchToken")).size();
    // Where the keyring could not read the password it was given, the step says the token was not
    // stored, as after a dismissed prompt: the seller presses Next again, choosing the password again.
    for (int notTaken = keyring().passwordsNotTaken(), tries = 0; tries < 4; ++tries) {
        const qsizetype stores = signIns.stores();
        QTest::keyClick(&assistant, Qt::Key_Return);
        const auto outcome = signIns.storedAfter(stores);
        ASSERT_TRUE(outcome);
        if (outcome->isNull() || keyring().passwordsNotTaken() == notTaken)
            break;
        notTaken = keyring().passwordsNotTaken();
        ASSERT_TRUE(keyring().answerNextPrompt(dw::test::KeyringDaemonSession::kPassword));
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return assistant.currentViewIndex() == QMIntroPanelController::SiteStep; },
                                dw::test::kEventGuardMilliseconds))
        << assistant.passwordUsernameErrorTextField()->text().toStdString();
    EXPECT_EQ(signIns.ebay().requests(QStringLiteral("FetchToken")).size(), fetches);
    EXPECT_TRUE(keyring().promptsAnswered());
    QMKeychainAccess::sharedQMKeychainAccess().clearCache();
    const auto items = QMKeychainAccess::sharedQMKeychainAccess().itemsWithDescription(
        QLatin1String(kQMKeychainTokenDescription), nullptr);
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 1U);
    EXPECT_EQ(items->front().password(), token);
    EXPECT_TRUE(m_alerts.titles().isEmpty()) << "the assistant said it in its step";
    assistant.hide();
}

// The seller signs in again while the keyring is locked, dismisses its password prompt twice and
// gives the password the third time: each dismissed store is named as a locked keyring and stores
// nothing, and the one that succeeds replaces the account's token in place: one item, and the new
// token is the one eBay gets. The tokens cross the bus in no message.
TEST_F(LockedKeyringSignIn, ASignInRepeatedAfterDismissedPromptsLeavesOneItemWithTheNewToken)
{
    SignIns signIns;
    dw::test::BusMonitor monitor;
    ASSERT_TRUE(monitor.start()) << monitor.problem().toStdString();
    const QString accountID = QStringLiteral("account-anna");
    const QString oldToken = newToken("old");
    const auto first = signIns.signIn(accountID, "anna", oldToken);
    ASSERT_TRUE(first && first->isNull());
    QMPreferencesManager::sharedInstance().setDefaultAccountID(accountID);

    ASSERT_TRUE(keyring().stopKeyring());
    ASSERT_TRUE(keyring().dismissNextPrompt());
    ASSERT_TRUE(keyring().dismissNextPrompt());
    ASSERT_TRUE(keyring().answerNextPrompt(dw::test::KeyringDaemonSession::kPassword));
    QStringList sentTokens;
    QString stored;
    for (int attempt = 0; attempt < 3 && stored.isNull(); ++attempt) {
        SCOPED_TRACE(attempt);
        // The seller signs in again once the dismissed prompt has closed.
        ASSERT_TRUE(keyring().promptsClosed());
        m_alerts.clear();
        m_alerts.answer(1); // "Cancel": the seller signs in again instead
        const QString token = newToken("renewed");
        sentTokens << token;
        const auto outcome = signIns.signIn(accountID, "anna", token);
        ASSERT_TRUE(outcome);
        if (outcome->isNull()) {
            stored = token;
            EXPECT_EQ(attempt, 2) << "stored only once the password was given";
            EXPECT_TRUE(m_alerts.titles().isEmpty());
        } else {
            EXPECT_TRUE(outcome->contains(QLatin1String("The keyring is locked."))) << outcome->toStdString();
            EXPECT_EQ(m_alerts.titles(), QStringList{QStringLiteral("Keychain Error")});
        }
    }
    EXPECT_TRUE(keyring().promptsAnswered()) << "three prompts, each asked for";
    ASSERT_FALSE(stored.isNull());
    const auto items = itemsOf(accountID);
    ASSERT_EQ(items.size(), 1U) << "one account, one item";
    EXPECT_EQ(items.front().password(), stored);

    // Verify sends the account's token: the new one.
    ScopedCategoryData categories;
    categories->addCategory(0, categoryWithConditions(100, std::nullopt));
    signIns.ebay().setReply(QStringLiteral("VerifyAddItem"),
                            R"(<?xml version="1.0" encoding="UTF-8"?><VerifyAddItemResponse )"
                            R"(xmlns="urn:ebay:apis:eBLBaseComponents"><Ack>Success</Ack></VerifyAddItemResponse>)");
    QMKeychainAccess::sharedQMKeychainAccess().clearCache();
    const auto accounts = std::make_shared<QMAccountManager>();
    QMAccountManager::installAsModelSource(accounts);
    dw::test::ScriptedAlertPresenter verifyAlerts;
    auto* document = QMBDocumentController::sharedDocumentController().openUntitledDocumentAndDisplay(false);
    auto& item = *document->item();
    item.setTitle(QStringLiteral("Brass lamp"));
    item.setCategory(100);
    item.setItemDescriptionString(dw::StyledText(QStringLiteral("Solid brass.")));
    shipWithTheSitesFirstService(item, QStringLiteral("0"));
    item.setPaymentOptions({QStringLiteral("MOCashiers")});
    document->findChild<QAction*>(QStringLiteral("verifyAuctionAction"))->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !verifyAlerts.titles().isEmpty(); }, dw::test::kEventGuardMilliseconds));
    EXPECT_EQ(verifyAlerts.titles(), QStringList{QStringLiteral("Verification passed")});
    const auto sent = signIns.ebay().requests(QStringLiteral("VerifyAddItem"));
    ASSERT_EQ(sent.size(), 1U);
    EXPECT_TRUE(sent.back().xml.contains(stored.toUtf8())) << "the new token";
    EXPECT_FALSE(sent.back().xml.contains(oldToken.toUtf8()));
    dw::test::waitForOperationQueues();
    QCoreApplication::processEvents();
    delete document;
    QMAccountManager::installAsModelSource(nullptr);
    for (const QString& token : sentTokens + QStringList{oldToken})
        EXPECT_FALSE(monitor.seen().contains(token.toUtf8())) << "a token crossed the bus in clear";
}

// A sign-in whose token the locked keyring did not take (its prompt dismissed) is told with the
// keyring's advice once, and its token kept; while that alert is open the seller signs in to the
// account again and gives the password, and only then answers the old alert's "Try Again": the kept
// token is older than the one stored since, so it stores nothing over it, and the seller reads
// that it was dropped. Under a new account ID for the same name (the sign-in repeated in the
// assistant, or in Preferences) and under the same ID. Read from the program's own alert boxes.
TEST_F(LockedKeyringSignIn, AKeptTokenNeverReplacesANewerOneStoredSince)
{
    SignIns signIns;
    const struct Row
    {
        const char* name;
        const char* userID;
        bool sameAccountID;
        const char* told;
    } rows[] = {
        {"a new account ID under the same name", "clara", false,
         "A newer sign-in to the eBay account “clara” has been stored since: Quillmart keeps its token, and has "
         "dropped the token of this earlier sign-in."},
        {"the same account ID", "dora", true, "a token of the account has been stored since."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString userID = QLatin1String(row.userID);
        const QString olderID = QStringLiteral("account-%1-older").arg(userID);
        const QString newerID = row.sameAccountID ? olderID : QStringLiteral("account-%1-newer").arg(userID);
        const QString older = newToken("older");
        const QString newer = newToken("newer");
        ASSERT_TRUE(keyring().stopKeyring());
        ASSERT_TRUE(keyring().dismissNextPrompt());
        dw::test::ShownAlertBoxes boxes({QStringLiteral("Try Again"), QStringLiteral("OK")});
        std::optional<QString> newerStored;
        boxes.setWhileOpen([&](const dw::test::ShownAlertBoxes::Shown& shown) {
            if (shown.title != QStringLiteral("Keychain Error") || newerStored)
                return;
            // Once the dismissed prompt has closed, the seller signs in again and unlocks the keyring.
            EXPECT_TRUE(keyring().promptsClosed());
            EXPECT_TRUE(keyring().answerNextPrompt(dw::test::KeyringDaemonSession::kPassword));
            newerStored = signIns.signIn(newerID, row.userID, newer).value_or(QStringLiteral("no store"));
        });
        const auto first = signIns.signIn(olderID, row.userID, older);
        ASSERT_TRUE(first);
        EXPECT_TRUE(first->contains(QLatin1String("The keyring is locked."))) << first->toStdString();
        ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.shown().size() >= 2; }, dw::test::kEventGuardMilliseconds));
        ASSERT_TRUE(newerStored);
        EXPECT_TRUE(newerStored->isNull()) << newerStored->toStdString();
        const auto& failed = boxes.shown().at(0);
        EXPECT_EQ(failed.title, QStringLiteral("Keychain Error"));
        EXPECT_EQ(failed.text.count(QLatin1String("try again"), Qt::CaseInsensitive), 1)
            << "the keyring's advice, once\n"
            << failed.text.toStdString();
        EXPECT_TRUE(failed.text.contains(QLatin1String("Quillmart keeps the token eBay gave")))
            << failed.text.toStdString();
        const auto& dropped = boxes.shown().at(1);
        EXPECT_EQ(dropped.title, QStringLiteral("Token Not Stored"));
        EXPECT_TRUE(dropped.text.contains(QString::fromUtf8(row.told))) << dropped.text.toStdString();
        EXPECT_EQ(boxes.shown().size(), 2);

        // The keyring holds the newer token alone for the account, and nothing kept is left to store.
        QMKeychainAccess::sharedQMKeychainAccess().clearCache();
        const auto items = QMKeychainAccess::sharedQMKeychainAccess().itemsWithDescription(
            QLatin1String(kQMKeychainTokenDescription), nullptr);
        ASSERT_TRUE(items);
        std::vector<dw::Keychain::GenericItem> ofTheAccount;
        std::copy_if(items->begin(), items->end(), std::back_inserter(ofTheAccount),
                     [&](const auto& item) { return item.attribute(QStringLiteral("account")) == userID; });
        ASSERT_EQ(ofTheAccount.size(), 1U) << "one account, one item";
        EXPECT_EQ(ofTheAccount.front().password(), newer);
        EXPECT_EQ(ofTheAccount.front().attribute(QStringLiteral("generic")), newerID);
        EXPECT_FALSE(QMAccountManager::sharedQMAccountManager()->hasKeptToken(olderID));
    }
}

// The start's read of the accounts has the locked keyring ask for its password, and the seller
// leaves the prompt unanswered: once the prompt's time is up the seller reads that the password was
// not given, never that the keyring did not answer and is still waited for. (The prompter stays at
// its prompt: a test process of its own.)
TEST_F(UnansweredKeyringPrompt, IsNamedAsAPasswordNotGiven)
{
    std::thread worker([] {
        QString error;
        EXPECT_TRUE(QMAccountManager().insertToken(newToken("anna"), QStringLiteral("account-anna"),
                                                   QStringLiteral("anna"), &error))
            << error.toStdString();
    });
    worker.join();
    const auto application = QMBAppController::create();
    application->awakeFromNib();
    ASSERT_TRUE(keyring().stopKeyring());
    ASSERT_TRUE(keyring().holdNextPrompt());
    QMKeychainAccess::sharedQMKeychainAccess().clearCache();
    const auto accounts = std::make_shared<QMAccountManager>();
    accounts->readAccountsInBackground();
    const bool shown = QTest::qWaitFor([&] { return keyring().promptShown(); }, dw::test::kEventGuardMilliseconds);
    if (shown)
        dw::Keychain::passKeyringCallLimitsNow();
    const bool told = QTest::qWaitFor([&] { return !m_alerts.titles().isEmpty(); }, dw::test::kEventGuardMilliseconds);
    if (!told)
        dw::Keychain::passKeyringCallLimitsNow();
    ASSERT_TRUE(shown) << "the keyring asked for its password";
    ASSERT_TRUE(told);
    EXPECT_EQ(m_alerts.titles(), QStringList{QStringLiteral("The keyring could not be read")});
    const QString said = m_alerts.alerts().first().informativeText;
    for (const char* words : {"The keyring asked for a password, which was not given within 120 seconds.",
                              "give the keyring its password when the desktop asks for it"})
        EXPECT_TRUE(said.contains(QLatin1String(words))) << words << "\n" << said.toStdString();
    EXPECT_FALSE(said.contains(QLatin1String("goes on waiting"))) << said.toStdString();
    EXPECT_FALSE(accounts->keyringProblem().isEmpty()) << "the accounts are unknown, not none";
    QMAccountManager::installAsSlowKeyringListener(nullptr);
}
