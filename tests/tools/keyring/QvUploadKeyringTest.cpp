// qv-upload with the seller's eBay account stored in the keyring, which then fails, is locked, dies
// during a call, is not running, keeps silent or answers late (tests/support/SilentKeyringSession.h,
// in front of scripts/keyring-session's keyring): the seller reads what the keyring did and what to
// do, never that they must sign in again, and a late answer is taken.

#include "platform/core/UserDefaults.h"
#include "platform/keychain/KeychainItems.h"
#include "tests/support/EventGuard.h"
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
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <vector>

namespace {

using dw::test::ProgramRun;

// A tool that waits 26 s for each of its late calls; a loaded machine may take far longer.
constexpr int kToolWaitMilliseconds = 240000;

const QString kTokenDescription = QStringLiteral("Quillmart Vodar eBay Token");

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
        // The seller's account, stored in the application while the keyring answered at once.
        EXPECT_TRUE(setKeyringMode("forward 0"));
        removeAccounts();
        dw::Keychain::KeychainFailure failure;
        EXPECT_TRUE(dw::Keychain::createGenericItem({{QStringLiteral("account"), QStringLiteral("anna")},
                                                     {QStringLiteral("generic"), QStringLiteral("account-anna")},
                                                     {QStringLiteral("description"), kTokenDescription},
                                                     {QStringLiteral("service"), kTokenDescription}},
                                                    QStringLiteral("anna"), QStringLiteral("token-anna"), &failure))
            << failure.message.toStdString();
        // Where the seller is, site 77's stores where a download puts them, and a listing of it.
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
    ~QvUploadKeyring() override
    {
        (void)setKeyringMode("forward 0");
        removeAccounts();
    }

    QStringList verifyArguments() const
    {
        return {QStringLiteral("--api"), m_ebay.url(), QStringLiteral("--verify-only"), m_document};
    }

    dw::test::TemporaryXdg m_xdg;
    QTemporaryDir m_dir;
    QString m_document;
    dw::test::FakeTradingApi m_ebay;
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

// A keyring that answers one of the calls the tool makes later than D-Bus's own 25 s call limit is
// still waited for, and its account used: four sellers' tools at once, each with its own late call.
TEST_F(QvUploadKeyring, AnAnswerLaterThanTheBusLimitIsTaken)
{
    const QList<QByteArray> lateCalls{"OpenSession", "SearchItems", "GetSecrets", "GetAll"};
    ASSERT_TRUE(setKeyringMode("spread 26000 " + lateCalls.join(',')));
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
        EXPECT_FALSE(errors.contains(QLatin1String("no token"))) << errors.toStdString();
    }
    for (const QByteArray& call : lateCalls)
        EXPECT_GT(lateAnswers(call), 0) << call.toStdString() << " was never late";
    const auto verified = m_ebay.requests(QStringLiteral("VerifyAddItem"));
    ASSERT_EQ(verified.size(), size_t(lateCalls.size()));
    for (const auto& request : verified)
        EXPECT_TRUE(request.xml.contains("token-anna")) << "with the account the keyring gave";
}

// A keyring that keeps silent is slow, not absent: the tool says that it waits for it, and does not
// take the stored account for none.
TEST_F(QvUploadKeyring, ASilentKeyringIsWaitedFor)
{
    ASSERT_TRUE(setKeyringMode("silent"));
    QProcess tool;
    tool.start(dw::test::builtTool(QStringLiteral("qv-upload")), verifyArguments());
    QByteArray errors;
    const bool waiting = QTest::qWaitFor(
        [&] {
            errors += tool.readAllStandardError();
            return errors.contains("Waiting on for it.") || tool.state() == QProcess::NotRunning;
        },
        dw::test::kEventGuardMilliseconds);
    EXPECT_TRUE(waiting && tool.state() == QProcess::Running) << errors.toStdString();
    EXPECT_TRUE(errors.contains("The keyring did not answer within 5 seconds.")) << errors.toStdString();
    EXPECT_FALSE(errors.contains("no token")) << errors.toStdString();
    tool.kill();
    tool.waitForFinished();
}
