// The application delegate stores a fetched token in a real keychain (run in a D-Bus session with
// an unlocked keyring).
#include "../ShellTestSupport.h"

#include "DWKit/DWOperation/DWNSOperation.h"
#include "DWKit/DWOperation/DWNSOperationQueue.h"
#include "Operations/QMAccountManager.h"
#include "Operations/QMFetchTokenOperation.h"
#include "model/QMApplicationDefaults.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "shell/QMBAppController.h"
#include "tests/support/EventGuard.h"
#include "tests/support/ScriptedAlertPresenter.h"
#include "tests/support/TemporaryXdg.h"
#include "tests/support/ebay/FakeTradingApi.h"

#include <QTest>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <vector>

TEST(FetchedToken, IsStoredUnderTheUsersIDOrElseTheNameTheSellerGave)
{
    dw::test::TemporaryXdg xdg;
    dw::test::ScriptedAlertPresenter alerts;
    EXPECT_TRUE(registerApplicationDefaults(dw::UserDefaults::standard()));
    dw::test::clearEbayTokens();
    dw::test::FakeTradingApi ebay;
    ebay.useFixtureReplies();
    // A GetUser reply whose Ack is Failure. Rows whose getUserFails is set give it to the loopback
    // eBay in place of the fixture's successful user record.
    const QByteArray failedGetUser =
        R"(<?xml version="1.0" encoding="UTF-8"?><GetUserResponse xmlns="urn:ebay:apis:eBLBaseComponents">)"
        "<Ack>Failure</Ack><Errors><ShortMessage>Busy.</ShortMessage><LongMessage>Try again later.</LongMessage>"
        "<ErrorCode>10007</ErrorCode><SeverityCode>Error</SeverityCode></Errors></GetUserResponse>";
    // One controller serves every row. It has been registered for operation notifications, so it
    // is the one that takes each fetched token and stores it.
    const auto controller = QMBAppController::create();
    // The intro panel service is swapped for a callback that does nothing, so the row that calls
    // showIntroWindow needs no panel on screen.
    controller->services().showIntroPanel = [](QMBAppController&) {};
    controller->registerForOperationNotifications();
    const auto connectors = std::make_shared<dw::test::FakeConnectors>(ebay.url());
    const auto manager = QMOperationManager::sharedQMOperationManager();
    // This shared account manager is the one read back after each fetch to see which name and
    // token ended up under account-9.
    const auto accounts = QMAccountManager::sharedQMAccountManager();

    // One case of the fetch. getUser asks the operation to run GetUser, getUserFails swaps in the
    // failed reply, assistant shows the intro window first, and alerts lists the alert titles
    // expected in order.
    struct Row
    {
        const char* name;
        bool getUser;
        bool getUserFails;
        bool assistant;
        QString storedName; // null: nothing stored
        QStringList alerts;
    } rows[] = {
        {"with the user record", true, false, false, QStringLiteral("anna_kamera"), {}},
        {"user record failed", true, true, false, QString(), {QStringLiteral("eBay Error")}},
        {"user record failed, during the assistant", true, true, true, QStringLiteral("ann from the panel"), {}},
    };
    // Each row starts with no eBay tokens in the keyring, so a token or name stored under
    // account-9 by an earlier row cannot pass for this row's result.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        dw::test::clearEbayTokens();
        alerts.clear();
        // Only the failing rows replace the GetUser reply. The first row, with the fixture's
        // reply, runs before either of them.
        if (row.getUserFails)
            ebay.setReply(QStringLiteral("GetUser"), failedGetUser);
        if (row.assistant)
            controller->showIntroWindow();
        bool ended = false;
        auto& center = dw::NotificationCenter::defaultCenter();
        // The observation is scoped to one iteration, so each row's flag is set only by the fetch
        // it started.
        const dw::ScopedObservation observation(
            center, center.addObserver(
                        QLatin1String(DWNSNotificationOperation_ended), nullptr, [&](const dw::Notification& note) {
                            // Many operations post the ended notification; only a
                            // QMFetchTokenOperation ending counts, so other operations on the
                            // queues cannot end the wait early.
                            if (std::dynamic_pointer_cast<QMFetchTokenOperation>(note.object.shared<DWNSOperation>()))
                                ended = true;
                        }));
        // The connectors are handed to the shared manager again on each row so the fetch reaches
        // the loopback eBay.
        manager->setDelegate(connectors);
        // The name given here stands in the keyring only when no user ID is fetched. Row 3 expects
        // it because GetUser fails while the assistant runs; row 1 expects the fixture's user ID
        // instead.
        manager->addFetchTokenOperationForSessionID(QStringLiteral("session-1"), QStringLiteral("ann from the panel"),
                                                    QStringLiteral("account-9"), row.getUser);
        ASSERT_TRUE(QTest::qWaitFor([&] { return ended; }, dw::test::kEventGuardMilliseconds));
        // The store notifies before the manager has reread the keyring, so the checks wait for
        // that read.
        dw::test::waitForAccountsRead();
        // A null storedName and an empty token go together: for "user record failed" both hold,
        // and the name check below then expects a null QString as well.
        EXPECT_EQ(!accounts->tokenForAccountID(QStringLiteral("account-9")).isEmpty(), !row.storedName.isNull());
        EXPECT_EQ(accounts->nameForAccountID(QStringLiteral("account-9")), row.storedName);
        EXPECT_EQ(alerts.titles(), row.alerts);
    }
    dw::test::clearEbayTokens();
    // The queues are drained before the test ends so no fetch outlives the fake eBay and the
    // controller.
    dw::test::waitForOperationQueues();
}

namespace {

// The seller's sign-ins as the delegate meets them: each fetch made (its sign-in started) in the
// order given, and eBay answering them in another, each session with a token of its own.
class SignInsAnsweredOutOfOrder
{
public:
    // Each instance prepares a fresh controller, an empty keyring and a FetchToken responder, so
    // one row's sign-ins cannot see another row's tokens.
    explicit SignInsAnsweredOutOfOrder(bool assistant)
    {
        EXPECT_TRUE(registerApplicationDefaults(dw::UserDefaults::standard()));
        dw::test::clearEbayTokens();
        m_controller->services().showIntroPanel = [](QMBAppController&) {};
        m_controller->registerForOperationNotifications();
        if (assistant)
            m_controller->showIntroWindow();
        // Each FetchToken reply carries a token made from the request's own session ID. For
        // example, a request with <SessionID>session-1</SessionID> gives start just past the
        // opening tag, mid returns "session-1", and the token is "token-of-session-1".
        m_ebay.setResponder(QStringLiteral("FetchToken"), [](const dw::test::TradingApiRequest& request) {
            const qsizetype start = request.xml.indexOf("<SessionID>") + qsizetype(qstrlen("<SessionID>"));
            const QByteArray session = request.xml.mid(start, request.xml.indexOf("</SessionID>") - start);
            return dw::test::FakeHttpReply{
                .body = R"(<?xml version="1.0" encoding="UTF-8"?><FetchTokenResponse )"
                        R"(xmlns="urn:ebay:apis:eBLBaseComponents"><Ack>Success</Ack><eBayAuthToken>token-of-)" +
                        session + "</eBayAuthToken></FetchTokenResponse>"};
        });
        auto& center = dw::NotificationCenter::defaultCenter();
        m_observation = dw::ScopedObservation(
            center, center.addObserver(QLatin1String(kQMAccountsChangedNotification), nullptr,
                                       [this](const dw::Notification& note) {
                                           // Only account notifications that name an accountID
                                           // count as a store. The recorded text is the "error"
                                           // value, which is empty when the store succeeded.
                                           if (note.userInfo.contains(QStringLiteral("accountID")))
                                               m_stores << note.userInfo.value(QStringLiteral("error")).toString();
                                       }));
    }
    // Draining the queues here lets any queued fetch finish while m_ebay, m_connectors and the
    // controller still exist.
    ~SignInsAnsweredOutOfOrder() { dw::test::waitForOperationQueues(); }
    SignInsAnsweredOutOfOrder(const SignInsAnsweredOutOfOrder&) = delete;
    SignInsAnsweredOutOfOrder& operator=(const SignInsAnsweredOutOfOrder&) = delete;

    // A sign-in started: its fetch is made, for eBay to answer later. `userID` null: GetUser fails.
    void start(const QString& session, const QString& accountID, const QString& accountName, const char* userID)
    {
        // The connector factory holds its own copy of the connectors pointer. The operation is
        // only built and recorded here; it reaches eBay when answer queues it.
        auto operation = std::make_shared<QMFetchTokenOperation>(
            [connectors = m_connectors] { return connectors->standardEbayConnector(); });
        operation->setSessionID(session);
        operation->setAccountName(accountName);
        operation->setAccountID(accountID);
        operation->setExecuteGetUserRequest(true);
        m_started.push_back({operation, userID});
    }
    // eBay answers the `index`th sign-in started; returns the store's error (empty: stored).
    std::optional<QString> answer(std::size_t index)
    {
        // at() throws for an index that no sign-in was started with.
        const auto& [operation, userID] = m_started.at(index);
        // The GetUser reply is set just before this sign-in's operation is queued, and each answer
        // waits for its store before the next reply is set. That way every operation's GetUser
        // sees the user ID of its own sign-in.
        m_ebay.setReply(QStringLiteral("GetUser"),
                        userID ? QByteArray(R"(<?xml version="1.0" encoding="UTF-8"?><GetUserResponse )"
                                            R"(xmlns="urn:ebay:apis:eBLBaseComponents"><Ack>Success</Ack><User>)"
                                            "<Site>US</Site><UserID>") +
                                     userID + "</UserID></User></GetUserResponse>"
                               : QByteArray(R"(<?xml version="1.0" encoding="UTF-8"?><GetUserResponse )"
                                            R"(xmlns="urn:ebay:apis:eBLBaseComponents"><Ack>Failure</Ack><Errors>)"
                                            "<ShortMessage>Busy.</ShortMessage><ErrorCode>10007</ErrorCode>"
                                            "<SeverityCode>Error</SeverityCode></Errors></GetUserResponse>"));
        // The store caused by this answer is the first entry added after this count. Returning
        // m_stores.at(before) picks that one even if later stores arrive during the wait.
        const qsizetype before = m_stores.size();
        m_queue.addOperation(operation);
        if (!QTest::qWaitFor([&] { return m_stores.size() > before; }, dw::test::kEventGuardMilliseconds))
            return std::nullopt;
        return m_stores.at(before);
    }

private:
    dw::test::FakeTradingApi m_ebay;
    // Members are built in declaration order, so m_ebay exists before its URL is taken here.
    std::shared_ptr<dw::test::FakeConnectors> m_connectors = std::make_shared<dw::test::FakeConnectors>(m_ebay.url());
    std::shared_ptr<QMBAppController> m_controller = QMBAppController::create();
    DWNSOperationQueue m_queue;
    // Each pair is a prepared but unqueued operation and the user ID its GetUser reply should
    // carry; a null ID selects the failing reply.
    std::vector<std::pair<std::shared_ptr<QMFetchTokenOperation>, const char*>> m_started;
    QStringList m_stores;
    dw::ScopedObservation m_observation;
};

} // namespace

// Of two sign-ins the seller started one after the other, the later one's token stands, whichever
// fetch eBay answered last: one answered after a later sign-in's token was stored is refused with
// its reason, for the same account and for the same eBay user under a new account. A name given
// for want of eBay's user ID (the assistant's, when GetUser fails) names no account: two such
// sign-ins, in either order, are two accounts under names of their own, and neither refuses nor
// replaces the other; a known user never replaces one either.
TEST(FetchedToken, TheSignInStartedLastStandsAndAnAccountWithoutAUserIDTakesNoOthersPlace)
{
    dw::test::TemporaryXdg xdg;
    dw::test::ScriptedAlertPresenter alerts;
    // A store that is refused reports this text as its error, and the same text is expected for
    // every refused row.
    const QString refused = QStringLiteral("A newer sign-in to the eBay account “anna_kamera” has been stored since: "
                                           "Quillmart keeps its token, and has dropped the token of this earlier "
                                           "sign-in.");
    struct SignIn
    {
        const char* accountID;
        const char* accountName;
        const char* userID; // null: GetUser fails
    };
    struct Row
    {
        const char* name;
        bool assistant;
        std::vector<SignIn> started;
        std::vector<std::size_t> answered;
        QStringList errors;                                      // per answer, in the order answered
        std::map<QString, std::pair<QString, QString>> accounts; // ID -> name, token
        QStringList alerts;
    };
    // Sessions are named by start index: the sign-in started second runs as session-1 and its
    // token is "token-of-session-1". In the fourth row, account-2 is answered first and keeps
    // "Default Account", and account-1, answered later, is stored as "Default Account 2".
    const Row rows[] = {
        {"the same account, the later sign-in answered first",
         false,
         {{"account-1", "anna_kamera", "anna_kamera"}, {"account-1", "anna_kamera", "anna_kamera"}},
         {1, 0},
         {QString(), refused},
         {{QStringLiteral("account-1"), {QStringLiteral("anna_kamera"), QStringLiteral("token-of-session-1")}}},
         {QStringLiteral("Token Not Stored")}},
        {"the same eBay user under a new account, the later sign-in answered first",
         false,
         {{"account-1", "New Account", "anna_kamera"}, {"account-2", "New Account", "anna_kamera"}},
         {1, 0},
         {QString(), refused},
         {{QStringLiteral("account-2"), {QStringLiteral("anna_kamera"), QStringLiteral("token-of-session-1")}}},
         {QStringLiteral("Token Not Stored")}},
        {"the same account, answered in order",
         false,
         {{"account-1", "anna_kamera", "anna_kamera"}, {"account-1", "anna_kamera", "anna_kamera"}},
         {0, 1},
         {QString(), QString()},
         {{QStringLiteral("account-1"), {QStringLiteral("anna_kamera"), QStringLiteral("token-of-session-1")}}},
         {}},
        {"two assistant sign-ins without a user record",
         true,
         {{"account-1", "Default Account", nullptr}, {"account-2", "Default Account", nullptr}},
         {1, 0},
         {QString(), QString()},
         {{QStringLiteral("account-1"), {QStringLiteral("Default Account 2"), QStringLiteral("token-of-session-0")}},
          {QStringLiteral("account-2"), {QStringLiteral("Default Account"), QStringLiteral("token-of-session-1")}}},
         {}},
        {"an assistant sign-in without a user record, then one of a known user",
         true,
         {{"account-1", "Default Account", nullptr}, {"account-2", "Default Account", "anna_kamera"}},
         {0, 1},
         {QString(), QString()},
         {{QStringLiteral("account-1"), {QStringLiteral("Default Account"), QStringLiteral("token-of-session-0")}},
          {QStringLiteral("account-2"), {QStringLiteral("anna_kamera"), QStringLiteral("token-of-session-1")}}},
         {}},
    };
    const auto accounts = QMAccountManager::sharedQMAccountManager();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        alerts.clear();
        // Each row gets a new fixture. The previous row's destructor has already drained its
        // queue, and the constructor clears the keyring.
        SignInsAnsweredOutOfOrder signIns(row.assistant);
        for (std::size_t index = 0; index < row.started.size(); ++index) {
            const SignIn& signIn = row.started.at(index);
            signIns.start(QStringLiteral("session-%1").arg(index), QLatin1String(signIn.accountID),
                          QLatin1String(signIn.accountName), signIn.userID);
        }
        QStringList errors;
        for (const std::size_t index : row.answered)
            errors << signIns.answer(index).value_or(QStringLiteral("no store"));
        EXPECT_EQ(errors, row.errors);
        dw::test::waitForAccountsRead();
        std::map<QString, std::pair<QString, QString>> stored;
        // Every account ID the manager holds is collected, so an account the row does not expect,
        // such as a refused account-1, fails the comparison.
        for (const QString& accountID : accounts->accountIDs())
            stored[accountID] = {accounts->nameForAccountID(accountID), accounts->tokenForAccountID(accountID)};
        EXPECT_EQ(stored, row.accounts);
        // Alerts can come after the store's notification, so the test waits until at least the
        // expected count has arrived before comparing titles exactly.
        EXPECT_TRUE(QTest::qWaitFor([&] { return alerts.titles().size() >= row.alerts.size(); },
                                    dw::test::kEventGuardMilliseconds));
        EXPECT_EQ(alerts.titles(), row.alerts);
    }
    // Tokens from the last row are removed so the keyring holds none of this test's accounts
    // afterwards.
    dw::test::clearEbayTokens();
}
