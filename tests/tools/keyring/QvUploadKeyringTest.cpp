// qv-upload with the seller's eBay account stored in the keyring, which then fails, is locked, dies
// during a call, is not running, keeps silent or answers late (tests/support/SilentKeyringSession.h,
// in front of scripts/keyring-session's keyring), or comes back locked from its files (a real
// gnome-keyring of the test's own, tests/support/KeyringDaemonSession.h): the seller reads what the
// keyring did and what to do, never that they must sign in again, a late answer within the bus's
// limit is taken, and a locked keyring asks for its password.

#include "platform/core/UserDefaults.h"
#include "platform/keychain/KeychainItems.h"
#include "tests/support/BusMonitor.h"
#include "tests/support/EventGuard.h"
#include "tests/support/KeyringDaemonSession.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/SilentKeyringSession.h"
#include "tests/support/TemporaryXdg.h"
#include "tests/support/ebay/FakeTradingApi.h"
#include "tests/support/ebay/Site77Listing.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <vector>

namespace {

using dw::test::ProgramRun;

// A tool that waits 25 s for a keyring that never answers; a loaded machine may take far longer.
constexpr int kToolWaitMilliseconds = 240000;

const QString kTokenDescription = QStringLiteral("Quillmart Vodar eBay Token");

// The seller's account, stored in the application.
void storeAccount(const QString& token)
{
    dw::Keychain::KeychainFailure failure;
    EXPECT_TRUE(dw::Keychain::storeGenericItem({{QStringLiteral("account"), QStringLiteral("anna")},
                                                {QStringLiteral("generic"), QStringLiteral("account-anna")},
                                                {QStringLiteral("description"), kTokenDescription},
                                                {QStringLiteral("service"), kTokenDescription}},
                                               QStringLiteral("anna"), token, &failure))
        << failure.message.toStdString();
}

// Where the seller is, site 77's stores where a download puts them, a listing of it, and the eBay
// that verifies it.
class SellerListing
{
public:
    SellerListing()
    {
        dw::UserDefaults::standard().setObject(QStringLiteral("Austin"), QStringLiteral("location"));
        for (const char* kind : {"Categories", "Attributes"}) {
            const QString folder = m_xdg.path(QStringLiteral("data/QuillmartVodar/%1").arg(QLatin1String(kind)));
            EXPECT_TRUE(QDir().mkpath(folder));
            const QString name = QStringLiteral("%1.site77.sqlite").arg(QLatin1String(kind));
            EXPECT_TRUE(QFile::copy(QString::fromUtf8(DW_TOOLS_TEST_STORES "/") + name, folder + u'/' + name));
        }
        const QString fields = m_dir.filePath(QStringLiteral("lamp.json"));
        QFile json(fields);
        EXPECT_TRUE(json.open(QIODevice::WriteOnly));
        json.write(QJsonDocument(dw::test::site77ListingFields()).toJson());
        json.close();
        m_document = m_dir.filePath(QStringLiteral("lamp.qvlisting"));
        const ProgramRun created = dw::test::runProgram(dw::test::builtTool(QStringLiteral("qv-listing")),
                                                        {QStringLiteral("create"), fields, m_document});
        EXPECT_EQ(created.exitCode, 0) << created.errors.toStdString();
        m_ebay.setReply(QStringLiteral("VerifyAddItem"),
                        R"(<?xml version="1.0" encoding="UTF-8"?><VerifyAddItemResponse )"
                        R"(xmlns="urn:ebay:apis:eBLBaseComponents"><Ack>Success</Ack></VerifyAddItemResponse>)");
    }

    QStringList verifyArguments() const
    {
        return {QStringLiteral("--api"), m_ebay.url(), QStringLiteral("--verify-only"), m_document};
    }
    dw::test::FakeTradingApi& ebay() { return m_ebay; }

private:
    dw::test::TemporaryXdg m_xdg;
    QTemporaryDir m_dir;
    QString m_document;
    dw::test::FakeTradingApi m_ebay;
};

// qv-upload run to its end while this thread serves the fake eBay: its exit code (-1 when it did not
// end normally) and what it wrote on standard error.
std::pair<int, QString> runUpload(const QStringList& arguments)
{
    QProcess tool;
    tool.start(dw::test::builtTool(QStringLiteral("qv-upload")), arguments);
    EXPECT_TRUE(QTest::qWaitFor([&] { return tool.state() == QProcess::NotRunning; }, kToolWaitMilliseconds));
    return {tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1,
            QString::fromUtf8(tool.readAllStandardError())};
}

// The test's account item goes (the keyring's others stay, another test's among them).
void removeAccounts()
{
    dw::Keychain::KeychainFailure failure;
    const auto items = dw::Keychain::findGenericItems({{QStringLiteral("description"), kTokenDescription},
                                                       {QStringLiteral("generic"), QStringLiteral("account-anna")}},
                                                      &failure);
    ASSERT_TRUE(items) << failure.message.toStdString();
    for (const auto& item : *items)
        EXPECT_TRUE(dw::Keychain::deleteGenericItem(item, &failure)) << failure.message.toStdString();
}

class QvUploadKeyring : public dw::test::SilentKeyringSuite
{
protected:
    QvUploadKeyring()
    {
        // Stored while the keyring answered at once.
        EXPECT_TRUE(setKeyringMode("forward 0"));
        removeAccounts();
        storeAccount(QStringLiteral("token-anna"));
    }
    ~QvUploadKeyring() override
    {
        (void)setKeyringMode("forward 0");
        removeAccounts();
    }

    QStringList verifyArguments() const { return m_seller.verifyArguments(); }

    SellerListing m_seller;
    dw::test::FakeTradingApi& m_ebay = m_seller.ebay();
};

} // namespace

// Whatever stands between the tool and the stored account is named as the keyring's, with what the
// seller can do about it.
TEST_F(QvUploadKeyring, TheSellerReadsWhatTheKeyringDid)
{
    const struct Row
    {
        const char* name;
        QByteArray keyring;
        bool session;     // a D-Bus session to reach the keyring on
        QStringList said; // on standard error
    } rows[] = {
        {"a keyring that fails", "fail", true, {QStringLiteral("The keyring failed"), QStringLiteral("Try again")}},
        {"a locked keyring",
         "locked",
         true,
         {QStringLiteral("The keyring is locked."), QStringLiteral("Unlock the keyring")}},
        {"a keyring that dies while the secrets are read",
         "die GetSecrets",
         true,
         {QStringLiteral("The keyring stopped during the call."), QStringLiteral("Start the desktop’s keyring again")}},
        {"a keyring that dies at the search",
         "die SearchItems",
         true,
         {QStringLiteral("The keyring stopped during the call."), QStringLiteral("Start the desktop’s keyring again")}},
        {"no keyring running",
         "absent",
         true,
         {QStringLiteral("No keyring runs in this desktop session."), QStringLiteral("Start the desktop’s keyring")}},
        {"no D-Bus session",
         "forward 0",
         false,
         {QStringLiteral("There is no D-Bus session"), QStringLiteral("Start the desktop’s keyring")}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(setKeyringMode(row.keyring));
        const size_t verifiedBefore = m_ebay.requests(QStringLiteral("VerifyAddItem")).size();
        std::optional<dw::test::ScopedEnv> noBus;
        if (!row.session)
            noBus.emplace("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
        const ProgramRun run =
            dw::test::runProgram(dw::test::builtTool(QStringLiteral("qv-upload")), verifyArguments());
        noBus.reset();
        const QString errors = QString::fromUtf8(run.errors);
        EXPECT_FALSE(errors.contains(QLatin1String("sign in"))) << errors.toStdString();
        EXPECT_FALSE(errors.contains(QLatin1String("no token"))) << errors.toStdString();
        const auto verified = m_ebay.requests(QStringLiteral("VerifyAddItem"));
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(errors.contains(QStringLiteral("qv-upload: the eBay account cannot be read from the desktop’s "
                                                   "keyring: ")))
            << errors.toStdString();
        for (const QString& words : row.said)
            EXPECT_TRUE(errors.contains(words)) << words.toStdString() << "\n" << errors.toStdString();
        EXPECT_EQ(verified.size(), verifiedBefore) << "nothing went to eBay";
    }
}

// A keyring that answers one of the calls the tool makes after its first limit, within the bus's, is
// waited for, and its account used: four sellers' tools at once, each with its own late call.
TEST_F(QvUploadKeyring, AnAnswerPastTheFirstLimitIsTaken)
{
    const QList<QByteArray> lateCalls{"OpenSession", "SearchItems", "GetSecrets", "GetAll"};
    ASSERT_TRUE(setKeyringMode("spread 8000 " + lateCalls.join(',')));
    std::vector<std::unique_ptr<QProcess>> tools;
    for (qsizetype i = 0; i < lateCalls.size(); ++i) {
        tools.push_back(std::make_unique<QProcess>());
        tools.back()->start(dw::test::builtTool(QStringLiteral("qv-upload")), verifyArguments());
    }
    // The fake eBay answers on this thread meanwhile.
    for (const auto& tool : tools) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return tool->state() == QProcess::NotRunning; }, kToolWaitMilliseconds));
        const QString errors = QString::fromUtf8(tool->readAllStandardError());
        EXPECT_EQ(tool->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(tool->exitCode(), 0) << errors.toStdString();
        EXPECT_TRUE(errors.contains(QLatin1String("The keyring did not answer within 5 seconds. Waiting on for it.")))
            << errors.toStdString();
        EXPECT_FALSE(errors.contains(QLatin1String("no token"))) << errors.toStdString();
    }
    for (const QByteArray& call : lateCalls)
        EXPECT_GT(lateAnswers(call), 0) << call.toStdString() << " was never late";
    const auto verified = m_ebay.requests(QStringLiteral("VerifyAddItem"));
    ASSERT_EQ(verified.size(), size_t(lateCalls.size()));
    for (const auto& request : verified)
        EXPECT_TRUE(request.xml.contains("token-anna")) << "with the account the keyring gave";
}

// A keyring that keeps silent is slow, not absent: the tool says that it waits for it, and once the
// bus's limit has passed, that the keyring did not answer, never that the seller has no account.
TEST_F(QvUploadKeyring, ASilentKeyringIsWaitedForUpToTheBusLimitAndNamed)
{
    ASSERT_TRUE(setKeyringMode("silent"));
    const auto [exitCode, errors] = runUpload(verifyArguments());
    EXPECT_EQ(exitCode, 1);
    EXPECT_TRUE(errors.contains(QLatin1String("The keyring did not answer within 5 seconds. Waiting on for it.")))
        << errors.toStdString();
    EXPECT_TRUE(errors.contains(QStringLiteral("qv-upload: the eBay account cannot be read from the desktop’s "
                                               "keyring: Error while accessing the Keychain: The keyring did not "
                                               "answer")))
        << errors.toStdString();
    EXPECT_FALSE(errors.contains(QLatin1String("no token"))) << errors.toStdString();
    EXPECT_TRUE(m_ebay.requests(QStringLiteral("VerifyAddItem")).empty());
}

namespace {

// The seller's account in a real gnome-keyring of the test's own, which is then restarted from its
// files with the keyring locked.
class QvUploadLockedKeyring : public dw::test::KeyringDaemonSuite
{
protected:
    QvUploadLockedKeyring() { storeAccount(m_token); }

    // A token no message on the bus could hold by chance.
    const QString m_token = QStringLiteral("token-anna-") + QUuid::createUuid().toString(QUuid::Id128);
    SellerListing m_seller;
};

} // namespace

// A keyring that comes back locked asks the seller for its password through the desktop's prompt:
// given, the stored account is used; dismissed, the tool names the locked keyring and what to do,
// never that the seller must sign in again. The token crosses the bus in no message.
TEST_F(QvUploadLockedKeyring, AsksForThePasswordAndNamesAKeyringLeftLocked)
{
    dw::test::BusMonitor monitor;
    ASSERT_TRUE(monitor.start()) << monitor.problem().toStdString();
    const struct Row
    {
        const char* name;
        bool answered;    // the password given at the prompt, else the prompt dismissed
        QStringList said; // on standard error
    } rows[] = {
        {"the password given", true, {}},
        {"the prompt dismissed",
         false,
         {QStringLiteral("The keyring is locked."), QStringLiteral("Unlock the keyring")}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(keyring().stopKeyring());
        ASSERT_TRUE(row.answered ? keyring().answerNextPrompt(dw::test::KeyringDaemonSession::kPassword)
                                 : keyring().dismissNextPrompt());
        const size_t verifiedBefore = m_seller.ebay().requests(QStringLiteral("VerifyAddItem")).size();
        const auto [exitCode, errors] = runUpload(m_seller.verifyArguments());
        EXPECT_TRUE(keyring().promptsAnswered()) << "the keyring asked for its password";
        EXPECT_FALSE(errors.contains(QLatin1String("sign in"))) << errors.toStdString();
        EXPECT_FALSE(errors.contains(QLatin1String("no token"))) << errors.toStdString();
        for (const QString& words : row.said)
            EXPECT_TRUE(errors.contains(words)) << words.toStdString() << "\n" << errors.toStdString();
        const auto verified = m_seller.ebay().requests(QStringLiteral("VerifyAddItem"));
        ASSERT_EQ(verified.size(), verifiedBefore + (row.answered ? 1 : 0)) << errors.toStdString();
        EXPECT_EQ(exitCode, row.answered ? 0 : 1) << errors.toStdString();
        if (row.answered) {
            EXPECT_TRUE(verified.back().xml.contains(m_token.toUtf8())) << "with the account the keyring gave";
        }
    }
    EXPECT_FALSE(monitor.seen().contains(m_token.toUtf8())) << "the token crossed the bus in clear";
}
