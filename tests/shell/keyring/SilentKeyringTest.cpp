// A keyring that never answers (tests/support/SilentKeyringSession.h): the main thread never waits
// for the account list or the proxy's account, and the program draws its document window and
// tells the seller.

#include "Operations/QMAccountManager.h"
#include "Operations/QMKeychainAccess.h"
#include "model/QMApplicationDefaults.h"
#include "model/QMPreferencesManager.h"
#include "platform/core/BackgroundWork.h"
#include "platform/core/BackgroundWorkForTesting.h"
#include "platform/core/ConsoleOutput.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "platform/keychain/Keychain.h"
#include "platform/keychain/KeyringCallForTesting.h"
#include "shell/QMBPreferencesPanelController.h"
#include "tests/support/LampDocumentOpening.h"
#include "tests/support/ProgramOpening.h"
#include "tests/support/ScriptedAlertPresenter.h"
#include "tests/support/SilentKeyringSession.h"
#include "tests/support/TemporaryXdg.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <utility>

namespace {

constexpr int kEventWaitMilliseconds = 240000;

// The process and the programs it starts use the silent keyring's bus from the start.
class SilentKeyring : public dw::test::SilentKeyringSuite
{
protected:
    // What a test left waiting on the keyring ends with it: a call that gave up later would end the
    // next test's calls on the same keyring with it (libsecret shares its session among them).
    void TearDown() override
    {
        const dw::Keychain::ScopedKeyringCallsGivingUp givingUp;
        dw::waitForBackgroundWork();
    }
};

// Waits for `done` while every keyring call, waiting or made meanwhile, finds its limit passed, and
// then its patience: a keyring that never answers, however long it would be waited for. The calls
// give up by themselves, whether or not the main thread is free to ask them again.
bool waitGivingUpEveryCall(const std::function<bool()>& done)
{
    const dw::Keychain::ScopedKeyringCallsGivingUp givingUp;
    return QTest::qWaitFor(done, kEventWaitMilliseconds);
}

} // namespace

TEST_F(SilentKeyring, TheMainThreadNeverWaitsForTheAccountsAndTheSellerIsTold)
{
    const dw::Keychain::ScopedKeyringCallLimit limit(std::chrono::seconds(3));
    QMKeychainAccess::sharedQMKeychainAccess().clearCache();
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

    // The answer comes at once, from what is known (nothing yet), while a worker asks the keyring.
    EXPECT_TRUE(manager.accountDescriptions().isEmpty());
    EXPECT_TRUE(manager.tokenForAccountID(manager.defaultAccountID()).isEmpty());
    EXPECT_TRUE(manager.keyringProblem().startsWith(QStringLiteral("The keyring has not answered yet. If the desktop "
                                                                   "asks for the keyring’s password, answer it")))
        << manager.keyringProblem().toStdString();

    ASSERT_TRUE(QTest::qWaitFor([&] { return !told.isEmpty(); }, kEventWaitMilliseconds));
    ASSERT_EQ(told.size(), 1);
    const QString error = told.first().value(QStringLiteral("error")).toString();
    EXPECT_TRUE(error.startsWith(
        QStringLiteral("Error while accessing the Keychain: The keyring did not answer within 3 seconds. If the")))
        << error.toStdString();
    EXPECT_EQ(manager.keyringProblem(), error);
    EXPECT_EQ(changes, 0);

    // Asked again, the main thread still has its answer at once; the read goes on waiting for the
    // keyring, whose answer is taken whenever it comes, and the seller is not told twice.
    EXPECT_FALSE(manager.hasAccount());
    EXPECT_EQ(manager.keyringProblem(), error);
    EXPECT_EQ(told.size(), 1);
}

// The seller's writes from a window (a token after sign-in, an account deleted) wait for the
// keyring on a worker: the main thread goes on, and a write the keyring did not answer is said to
// have failed, never taken for done.
TEST_F(SilentKeyring, WritesFromAWindowWaitOnAWorkerAndAFailureIsTold)
{
    const dw::Keychain::ScopedKeyringCallLimit limit(std::chrono::seconds(3));
    using Start = void (*)(QMAccountManager&, QObject*, QMAccountManager::WriteDone);
    const struct Row
    {
        const char* name;
        Start start;
        bool changeNotified; // the account list's observers hear of the failure too
    } rows[] = {
        {"token stored after sign-in",
         [](QMAccountManager& manager, QObject* context, QMAccountManager::WriteDone done) {
             manager.insertTokenInBackground(QStringLiteral("token-1"), QStringLiteral("account-1"),
                                             QStringLiteral("anna"), {QMAccountManager::nextSignInOrder(), true},
                                             context, std::move(done));
         },
         true},
        {"account deleted",
         [](QMAccountManager& manager, QObject* context, QMAccountManager::WriteDone done) {
             manager.removeAccountInBackground(QStringLiteral("account-1"), context, std::move(done));
         },
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QMKeychainAccess::sharedQMKeychainAccess().clearCache();
        QMAccountManager manager;
        QObject context;
        QStringList changeErrors;
        auto& center = dw::NotificationCenter::defaultCenter();
        const dw::ScopedObservation changeObservation(
            center, center.addObserver(QLatin1String(kQMAccountsChangedNotification), nullptr,
                                       [&](const dw::Notification& note) {
                                           changeErrors.append(note.userInfo.value(QStringLiteral("error")).toString());
                                       }));
        const dw::ScopedConsoleCapture console;
        std::optional<std::pair<bool, QString>> answer;
        row.start(manager, &context, [&](bool done, const QString& error) { answer.emplace(done, error); });
        EXPECT_FALSE(answer.has_value());

        ASSERT_TRUE(waitGivingUpEveryCall([&] { return answer.has_value(); }));
        EXPECT_FALSE(answer->first);
        EXPECT_TRUE(answer->second.contains(QLatin1String("did not answer"))) << answer->second.toStdString();
        EXPECT_EQ(changeErrors, row.changeNotified ? QStringList{answer->second} : QStringList());
        EXPECT_FALSE(console.contains(QStringLiteral("keyring call on the main thread")))
            << console.lines().join(QLatin1Char('\n')).toStdString();
    }
}

// The proxy's account in the preferences is read and stored by a worker too: the pane is drawn at
// once and says that the keyring did not answer, and a store the keyring did not answer is said to
// have failed, in the pane and in an alert, never taken for done.
TEST_F(SilentKeyring, ThePreferencesProxyAccountWaitsOnAWorkerAndAFailureIsTold)
{
    const dw::Keychain::ScopedKeyringCallLimit limit(std::chrono::seconds(3));
    const dw::test::TemporaryXdg xdg;
    ASSERT_TRUE(registerApplicationDefaults(dw::UserDefaults::standard()));
    QMPreferencesManager::sharedInstance().setDefaultLocation(QStringLiteral("Hamburg"));
    const dw::test::ScopedEnv https("https_proxy", QByteArrayLiteral("http://proxy.example:3128"));
    const dw::test::ScopedEnv upper("HTTPS_PROXY", std::nullopt);
    dw::UserDefaults::standard().setInteger(QMBPreferencesPanelController::ImageServerPane,
                                            QLatin1String(kQMLastSelectedPreferencesPaneKey));
    dw::test::ScriptedAlertPresenter alerts;
    const dw::ScopedConsoleCapture console;

    QMBPreferencesPanelController window;
    auto* status = window.findChild<QLabel*>(QStringLiteral("proxyStatusField"));
    EXPECT_EQ(status->text(), QStringLiteral("Reading the proxy's account from your keyring…"));
    ASSERT_TRUE(waitGivingUpEveryCall([&] { return status->text().contains(QLatin1String("did not answer")); }))
        << status->text().toStdString() << '\n'
        << console.lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(status->text().startsWith(QLatin1String("The proxy's account could not be read")))
        << status->text().toStdString();

    window.findChild<QLineEdit*>(QStringLiteral("proxyUserField"))->setText(QStringLiteral("anna"));
    window.findChild<QLineEdit*>(QStringLiteral("proxyPasswordField"))->setText(QStringLiteral("s3cret"));
    std::optional<std::pair<bool, QString>> answer;
    QString error;
    ASSERT_TRUE(window.storeProxyAccount(&error, [&](bool stored, const QString& failure) {
        answer.emplace(stored, failure);
    })) << error.toStdString();
    EXPECT_FALSE(answer.has_value());
    ASSERT_TRUE(waitGivingUpEveryCall([&] { return answer.has_value(); }));
    EXPECT_FALSE(answer->first);
    EXPECT_TRUE(answer->second.contains(QLatin1String("did not answer"))) << answer->second.toStdString();
    EXPECT_EQ(status->text(), answer->second);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !alerts.titles().isEmpty(); }, kEventWaitMilliseconds));
    EXPECT_EQ(alerts.titles(), QStringList{QStringLiteral("The proxy's account was not stored")});
    EXPECT_EQ(alerts.alerts().first().informativeText, answer->second);
    EXPECT_FALSE(console.contains(QStringLiteral("keyring call on the main thread")))
        << console.lines().join(QLatin1Char('\n')).toStdString();
}

// A call made on a window's thread (which a fault could bring about) gives up at its limit: the
// windows stop drawing that long, never for the patience a worker's call has.
TEST_F(SilentKeyring, ACallOnTheWindowsThreadGivesUpAtItsLimit)
{
    const dw::Keychain::ScopedKeyringCallLimit limit(std::chrono::seconds(1));
    std::atomic<int> told = 0;
    const dw::Keychain::SlowKeyringListener previous =
        dw::Keychain::setSlowKeyringListener([&told](const QString&) { ++told; });
    QString error;
    EXPECT_FALSE(dw::Keychain::genericPassword(QStringLiteral("Quillmart test"), QStringLiteral("ann"), &error));
    dw::Keychain::setSlowKeyringListener(previous);
    EXPECT_TRUE(error.contains(QLatin1String("did not answer within 1 seconds"))) << error.toStdString();
    EXPECT_EQ(told.load(), 0) << "a window's call is not slow but given up";
}

// The quit stops the account read where it waits for the keyring, rather than wait for the
// keyring's limit (two minutes where it may prompt).
TEST_F(SilentKeyring, AQuitDoesNotWaitForTheKeyring)
{
    const dw::Keychain::ScopedKeyringCallLimit limit(std::chrono::seconds(120));
    QMKeychainAccess::sharedQMKeychainAccess().clearCache();
    QMAccountManager manager;
    const int before = droppedCalls();
    manager.readAccountsInBackground();
    ASSERT_TRUE(QTest::qWaitFor([&] { return droppedCalls() > before; }, kEventWaitMilliseconds));

    dw::stopBackgroundWork(); // as the application's quit does
    const QString problem = manager.keyringProblem();
    EXPECT_FALSE(problem.isEmpty());
    EXPECT_FALSE(problem.contains(QLatin1String("did not answer"))) << problem.toStdString();
}

TEST_F(SilentKeyring, TheProgramDrawsItsWindowAndTellsTheSeller)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X server with a window manager";
    const dw::test::TemporaryXdg xdg;
    QString error;
    const auto lamp = dw::test::lampDocumentOpening(xdg, &error);
    ASSERT_TRUE(lamp) << error.toStdString();
    dw::test::ProgramOpening::Options options = *lamp;
    options.returningSeller = true;
    dw::test::ProgramOpening opening(options);
    ASSERT_TRUE(opening.start()) << opening.endDescription().toStdString();
    const auto log = [&] {
        QFile file(options.home + QStringLiteral("/state/QuillmartVodar/console.log"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    // The message spans lines, each written as it comes: the wait is for its last one.
    const QByteArray told = "Quillmart cannot verify or list items on eBay";
    ASSERT_TRUE(QTest::qWaitFor([&] { return (opening.isDone() && log().contains(told)) || opening.hasEnded(); },
                                kEventWaitMilliseconds));
    EXPECT_FALSE(opening.hasEnded()) << opening.endDescription().toStdString();
    const QByteArray said = log();
    // The window showed its picture, and the seller heard what waits for the keyring; the main
    // thread never waited for it.
    EXPECT_TRUE(said.contains("shows all 1 pictures")) << said.toStdString();
    EXPECT_TRUE(said.contains("The keyring does not answer")) << said.toStdString();
    EXPECT_FALSE(said.contains("keyring call on the main thread")) << said.toStdString();
    EXPECT_GT(droppedCalls(), 0);
    opening.stop();
}
