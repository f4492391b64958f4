// The seller's eBay account stored in the keyring, which then answers slowly or fails
// (tests/support/SilentKeyringSession.h, in front of scripts/keyring-session's keyring): a slow
// keyring's answer is still taken, and a failing one is named where the account is needed, never
// taken for an account that is not there.

#include "../../model/FakeCategoryData.h"
#include "../DocumentTestFakes.h"
#include "../ShellTestSupport.h"

#include "DWKit/widgets/QMProgressPanelController.h"
#include "Operations/QMAccountManager.h"
#include "Operations/QMKeychainAccess.h"
#include "Operations/QMProxyManager.h"
#include "model/QMApplicationDefaults.h"
#include "model/QMEbayItemValidator.h"
#include "model/QMPreferencesManager.h"
#include "platform/core/ConsoleOutput.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "platform/keychain/Keychain.h"
#include "platform/keychain/KeyringCallForTesting.h"
#include "platform/text/StyledText.h"
#include "shell/QMBDocument.h"
#include "shell/QMBDocumentController.h"
#include "shell/QMBDocumentSubmission.h"
#include "shell/QMBDocumentSubmissionForTesting.h"
#include "shell/QMBPreferencesPanelController.h"
#include "tests/support/ScriptedAlertPresenter.h"
#include "tests/support/SilentKeyringSession.h"
#include "tests/support/TemporaryXdg.h"
#include "tests/support/ebay/FakeTradingApi.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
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

    struct PastTheLimits
    {
        int calls = 0;          // the calls held past their limit
        bool toldFirst = false; // the seller was told before the first answer came
    };
    // A keyring slow beyond every limit, for as long as the program needs it (the keyring holding
    // every answer: "hold"), until `ended`: each call the keyring has held since `held` (its
    // lateAnswers() before the calls began) is passed its limit, the first one's answer is let go
    // once `told` (the seller has heard of the slow keyring), and each answer then goes back; every
    // answer is let go at the end. No call is answered within its limit, and none waits longer
    // than it must.
    static PastTheLimits answerEachCallPastItsLimit(int held, const std::function<bool()>& ended,
                                                    const std::function<bool()>& told)
    {
        PastTheLimits past;
        while (QTest::qWaitFor([&] { return lateAnswers() > held || ended(); }, kEventWaitMilliseconds) &&
               lateAnswers() > held) {
            held = lateAnswers();
            dw::Keychain::passFirstKeyringCallLimitsNow();
            if (past.calls++ == 0)
                past.toldFirst = QTest::qWaitFor(told, kEventWaitMilliseconds) && !ended();
            if (!setKeyringMode("let go"))
                break;
        }
        EXPECT_TRUE(setKeyringMode("release")) << "nothing is held back once the program is done";
        return past;
    }

    dw::test::TemporaryXdg m_xdg;
    dw::test::ScriptedAlertPresenter m_alerts;
};

} // namespace

// A keyring that answers every call after its limit is slow, not absent: the seller hears that it
// has not answered, and the account is used once it has.
TEST_F(KeyringProxy, ASlowKeyringsAccountsAreUsedWhenTheyCome)
{
    // Long enough never to pass by itself.
    const dw::Keychain::ScopedKeyringCallLimit limit(std::chrono::seconds(100));
    ASSERT_TRUE(setKeyringMode("hold"));
    const int held = lateAnswers();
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
    const PastTheLimits past = answerEachCallPastItsLimit(
        held, [&] { return changes > 0; }, [&] { return !told.isEmpty(); });
    EXPECT_GT(past.calls, 0);
    EXPECT_TRUE(past.toldFirst) << "the seller heard of the keyring before its answer came";
    ASSERT_GT(changes, 0);
    ASSERT_EQ(told.size(), 1) << "the seller heard that the keyring is slow";
    EXPECT_TRUE(told.first().value(QStringLiteral("noAnswer")).toBool());
    EXPECT_TRUE(told.first().value(QStringLiteral("error")).toString().contains(QLatin1String("did not answer")));
    EXPECT_EQ(manager.tokenForAccountID(QStringLiteral("account-anna")), QStringLiteral("token-anna"));
    EXPECT_EQ(manager.defaultAccountID(), QStringLiteral("account-anna"));
    EXPECT_TRUE(manager.keyringProblem().isEmpty());
}

// Whatever keeps the stored account from the windows (a keyring that fails, is locked, dies while
// the secrets are read, is not running or never answers) leaves it unknown, not absent: the launch's
// word names it, and Verify and Preferences name it and say what to do, never asking for a new
// authorization.
TEST_F(KeyringProxy, EveryKeyringFailureIsNamedAtVerifyAndInPreferences)
{
    const struct Row
    {
        const char* name;
        QByteArray keyring;
        bool giveUp; // every call's limit and patience end as soon as it waits
        QStringList said;
    } rows[] = {
        {"a keyring that fails", "fail", false, {QStringLiteral("The keyring failed"), QStringLiteral("Try again")}},
        {"a locked keyring",
         "locked",
         false,
         {QStringLiteral("The keyring is locked."), QStringLiteral("Unlock the keyring")}},
        {"a keyring that dies while the secrets are read",
         "die GetSecrets",
         false,
         {QStringLiteral("The keyring stopped during the call."), QStringLiteral("Start the desktop’s keyring again")}},
        {"no keyring running",
         "absent",
         false,
         {QStringLiteral("No keyring runs in this desktop session."), QStringLiteral("Start the desktop’s keyring")}},
        {"a keyring that never answers",
         "silent",
         true,
         {QStringLiteral("The keyring did not answer within 25 seconds."),
          QStringLiteral("If the desktop asks for the keyring’s password, answer it")}},
    };
    QList<QVariantMap> told;
    auto& center = dw::NotificationCenter::defaultCenter();
    const dw::ScopedObservation toldObservation(
        center, center.addObserver(QLatin1String(kQMKeyringDidNotAnswerNotification), nullptr,
                                   [&](const dw::Notification& note) { told.append(note.userInfo); }));
    const auto manager = QMAccountManager::sharedQMAccountManager();
    QMAccountManager::installAsModelSource(manager);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(setKeyringMode(row.keyring));
        QMKeychainAccess::sharedQMKeychainAccess().clearCache();
        std::optional<dw::Keychain::ScopedKeyringCallsGivingUp> givingUp;
        if (row.giveUp)
            givingUp.emplace();
        manager->readAccountsInBackground();
        ASSERT_TRUE(QTest::qWaitFor([&] { return manager->keyringProblem().contains(row.said.first()); },
                                    kEventWaitMilliseconds))
            << manager->keyringProblem().toStdString();
        const QString problem = manager->keyringProblem();
        for (const QString& words : row.said)
            EXPECT_TRUE(problem.contains(words)) << words.toStdString() << "\n" << problem.toStdString();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !told.isEmpty(); }, kEventWaitMilliseconds));
        EXPECT_EQ(told.size(), 1) << "the launch's word, once";

        QMEbayItemValidator validator;
        m_alerts.clear();
        m_alerts.answer(0);
        EXPECT_FALSE(validator.checkIfTokenExists());
        ASSERT_EQ(m_alerts.titles(), QStringList{QStringLiteral("The keyring could not be read")});
        EXPECT_TRUE(m_alerts.alerts().first().informativeText.contains(problem))
            << m_alerts.alerts().first().informativeText.toStdString();

        QMBPreferencesPanelController window;
        EXPECT_EQ(window.findChild<QLabel*>(QStringLiteral("accountNameField"))->text(),
                  QStringLiteral("Your eBay accounts could not be read from the keyring"));
        const QLabel* why = window.findChild<QLabel*>(QStringLiteral("accountCountField"));
        EXPECT_FALSE(why->isHidden());
        EXPECT_TRUE(why->text().contains(problem)) << why->text().toStdString();
        EXPECT_FALSE(window.findChild<QPushButton*>(QStringLiteral("authorizeButton"))->isEnabled());
        // The window's read, if it asked again, ends before the keyring changes.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return !manager->whenAccountsAreRead(&window, [] {}); }, kEventWaitMilliseconds));
    }
    const QString first = told.first().value(QStringLiteral("error")).toString();
    EXPECT_TRUE(first.contains(QLatin1String("The keyring failed"))) << first.toStdString();
    EXPECT_FALSE(told.first().value(QStringLiteral("noAnswer")).toBool());
    QMAccountManager::installAsModelSource(nullptr);
}

// Every other kind of keyring call takes a slow keyring's answer too, after the seller has heard
// that the keyring has not answered; a keyring that fails is said as such, never taken for done.
// The slow keyring holds the answer to each call until that call's limit has passed, however long
// that takes: no call is ever answered within its limit, and none waits longer than it must.
TEST_F(KeyringProxy, EveryKindOfKeyringCallTakesASlowAnswerAndSaysAFailure)
{
    // Long enough never to pass by itself.
    const dw::Keychain::ScopedKeyringCallLimit limit(std::chrono::seconds(100));
    struct Outcome
    {
        bool done = false;
        QString said;
    };
    const QString proxy = QStringLiteral("proxy.example");
    const struct Row
    {
        const char* name;
        std::function<Outcome()> call; // on a worker, as the program makes it
    } rows[] = {
        {"a token stored after sign-in",
         [] {
             Outcome outcome;
             outcome.done = QMAccountManager().insertToken(QStringLiteral("token-bob"), QStringLiteral("account-bob"),
                                                           QStringLiteral("bob"), &outcome.said);
             return outcome;
         }},
        {"a token renewed",
         [] {
             Outcome outcome;
             outcome.done = QMAccountManager().setToken(QStringLiteral("token-anna-2"), QStringLiteral("account-anna"),
                                                        &outcome.said);
             return outcome;
         }},
        {"PayPal's credentials stored and read",
         [] {
             const QVariantMap credentials{{QStringLiteral("username"), QStringLiteral("anna")},
                                           {QStringLiteral("password"), QStringLiteral("pw")},
                                           {QStringLiteral("signature"), QStringLiteral("sig")}};
             QMAccountManager manager;
             manager.setPaypalAPICredentials(credentials, QStringLiteral("anna@example.com"));
             return Outcome{
                 manager.paypalAPICredentialsForPaypalEmail(QStringLiteral("anna@example.com")) == credentials, {}};
         }},
        {"a picture server's password stored and read",
         [] {
             auto& preferences = QMPreferencesManager::sharedInstance();
             Outcome outcome;
             outcome.done = preferences.setFTPPassword(QStringLiteral("ftp-pw"), QStringLiteral("ftp.example"),
                                                       QStringLiteral("anna"), &outcome.said) &&
                            preferences.FTPPasswordForServer(QStringLiteral("ftp.example"), QStringLiteral("anna")) ==
                                QLatin1String("ftp-pw");
             return outcome;
         }},
        {"a WebDAV password stored and read",
         [] {
             auto& preferences = QMPreferencesManager::sharedInstance();
             const QString address = QStringLiteral("https://dav.example/pictures");
             Outcome outcome;
             outcome.done =
                 preferences.setWebDAVPassword(QStringLiteral("dav-pw"), address, QStringLiteral("anna"),
                                               &outcome.said) &&
                 preferences.webDAVPasswordForURL(address, QStringLiteral("anna")) == QLatin1String("dav-pw");
             return outcome;
         }},
        {"the proxy's account stored and read for an upload",
         [proxy] {
             Outcome outcome;
             const dw::Keychain::InternetKey key{proxy, QStringLiteral("anna"), QStringLiteral("htsx"), 3128, {}};
             outcome.done = dw::Keychain::setInternetPassword(key, QStringLiteral("proxy-pw"), proxy, &outcome.said) &&
                            QMProxyManager::sharedProxyManager()
                                    .passwordAndAccountNameForProxyserver(proxy, 3128, true)
                                    .value(QStringLiteral("password")) == QLatin1String("proxy-pw");
             return outcome;
         }},
    };
    const struct Mode
    {
        const char* name;
        QByteArray keyring;
        bool slow;
    } modes[] = {{"answering past every limit", "hold", true}, {"failing", "fail", false}};
    for (const Mode& mode : modes) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(mode.name) + ": " + row.name);
            ASSERT_TRUE(setKeyringMode(mode.keyring));
            QMKeychainAccess::sharedQMKeychainAccess().clearCache();
            // The program's word for a slow keyring, as its launch installs it.
            const auto listening = std::make_shared<QMAccountManager>();
            QMAccountManager::installAsSlowKeyringListener(listening);
            QList<QVariantMap> told;
            auto& center = dw::NotificationCenter::defaultCenter();
            const dw::ScopedObservation toldObservation(
                center, center.addObserver(QLatin1String(kQMKeyringDidNotAnswerNotification), nullptr,
                                           [&](const dw::Notification& note) { told.append(note.userInfo); }));
            const dw::ScopedConsoleCapture console;
            Outcome outcome;
            std::atomic<bool> ended = false;
            const int held = lateAnswers();
            std::thread worker([&] {
                outcome = row.call();
                ended = true;
            });
            PastTheLimits past;
            if (mode.slow)
                past = answerEachCallPastItsLimit(
                    held, [&] { return ended.load(); }, [&] { return !told.isEmpty(); });
            const bool endedInTime = QTest::qWaitFor([&] { return ended.load(); }, kEventWaitMilliseconds);
            worker.join();
            ASSERT_TRUE(endedInTime);
            if (mode.slow) {
                EXPECT_TRUE(outcome.done) << outcome.said.toStdString() << "\n"
                                          << console.lines().join(QLatin1Char('\n')).toStdString();
                EXPECT_GT(past.calls, 0);
                EXPECT_TRUE(past.toldFirst) << "the seller heard of the keyring before its answer came";
                QCoreApplication::processEvents();
                ASSERT_EQ(told.size(), 1) << "the seller heard it once";
                EXPECT_TRUE(told.first().value(QStringLiteral("noAnswer")).toBool());
                EXPECT_TRUE(told.first()
                                .value(QStringLiteral("error"))
                                .toString()
                                .contains(QLatin1String("did not answer within 100 seconds")));
            } else {
                EXPECT_FALSE(outcome.done);
                const QString said = outcome.said + console.lines().join(QLatin1Char('\n'));
                EXPECT_TRUE(said.contains(QLatin1String("The keyring failed"))) << said.toStdString();
            }
            QMAccountManager::installAsSlowKeyringListener(nullptr);
        }
    }
}

// Verify asked of a window while the keyring has not answered yet waits for it, saying so, and then
// goes on by itself: to eBay with the account the keyring gave, or to the keyring's failure once it
// has given up.
TEST_F(KeyringProxy, VerifyWaitsForALateKeyringAndThenGoesOnByItself)
{
    // Long enough never to pass by itself.
    const dw::Keychain::ScopedKeyringCallLimit limit(std::chrono::seconds(100));
    dw::test::FakeTradingApi ebay;
    ebay.useFixtureReplies();
    ebay.setReply(QStringLiteral("VerifyAddItem"),
                  R"(<?xml version="1.0" encoding="UTF-8"?><VerifyAddItemResponse )"
                  R"(xmlns="urn:ebay:apis:eBLBaseComponents"><Ack>Success</Ack></VerifyAddItemResponse>)");
    const auto connectors = std::make_shared<dw::test::FakeConnectors>(ebay.url());
    connectTheOperationManager(connectors);
    ScopedCategoryData categories;
    categories->addCategory(0, categoryWithConditions(100, std::nullopt));
    QMPreferencesManager::sharedInstance().setDefaultAccountID(QStringLiteral("account-anna"));
    int finished = 0;
    const dw::ScopedObservation finishedObservation = countFinishedEnvelopes(finished);
    const struct Row
    {
        const char* name;
        QByteArray keyring;
        bool giveUp; // every call's limit and patience end as soon as it waits
        QStringList alerts;
        size_t verifications;
    } rows[] = {
        {"a keyring answering past every limit", "hold", false, {QStringLiteral("Verification passed")}, 1},
        {"a keyring that never answers", "silent", true, {QStringLiteral("The keyring could not be read")}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(setKeyringMode(row.keyring));
        QMKeychainAccess::sharedQMKeychainAccess().clearCache();
        // Nothing read yet, as at the launch.
        const auto accounts = std::make_shared<QMAccountManager>();
        QMAccountManager::installAsModelSource(accounts);
        m_alerts.clear();
        finished = 0;
        const size_t sentBefore = ebay.requests(QStringLiteral("VerifyAddItem")).size();
        const int held = lateAnswers();
        auto* document = QMBDocumentController::sharedDocumentController().openUntitledDocumentAndDisplay(false);
        auto& item = *document->item();
        item.setTitle(QStringLiteral("Brass lamp"));
        item.setCategory(100);
        item.setItemDescriptionString(dw::StyledText(QStringLiteral("Solid brass.")));
        shipWithTheSitesFirstService(item, QStringLiteral("0"));
        item.setPaymentOptions({QStringLiteral("MOCashiers")});

        document->findChild<QAction*>(QStringLiteral("verifyAuctionAction"))->trigger();
        const QMProgressPanelController* waiting =
            QMBDocumentSubmissionForTesting::keyringWaitPanel(document->submission());
        ASSERT_TRUE(waiting) << m_alerts.titles().join(u'|').toStdString();
        EXPECT_EQ(waiting->messageField()->text(), QStringLiteral("Waiting for the keyring…"));
        EXPECT_TRUE(m_alerts.titles().isEmpty()) << m_alerts.titles().join(u'|').toStdString();

        std::optional<dw::Keychain::ScopedKeyringCallsGivingUp> givingUp;
        if (row.giveUp)
            givingUp.emplace();
        const auto alerted = [&] { return !m_alerts.titles().isEmpty(); };
        // The window said that it waits: that is what the seller is told.
        if (!row.giveUp) {
            EXPECT_GT(answerEachCallPastItsLimit(held, alerted, [] { return true; }).calls, 0);
        }
        ASSERT_TRUE(QTest::qWaitFor(alerted, kEventWaitMilliseconds));
        givingUp.reset();
        EXPECT_EQ(m_alerts.titles(), row.alerts);
        EXPECT_FALSE(QMBDocumentSubmissionForTesting::keyringWaitPanel(document->submission()));
        const auto sent = ebay.requests(QStringLiteral("VerifyAddItem"));
        ASSERT_EQ(sent.size() - sentBefore, row.verifications);
        if (row.verifications) {
            EXPECT_TRUE(sent.back().xml.contains("token-anna")) << "with the account the keyring gave";
        }
        dw::test::waitForOperationQueues();
        QCoreApplication::processEvents();
        delete document;
        QMAccountManager::installAsModelSource(nullptr);
    }
}
