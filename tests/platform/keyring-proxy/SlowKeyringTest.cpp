// A keyring that answers one kind of call late (tests/support/SilentKeyringSession.h, holding back
// the answers of that call in front of scripts/keyring-session's keyring until the call has passed
// its first limit): every keychain call that meets it is told slow at its limit, waits on, and takes
// the answer when it comes.

#include "platform/keychain/Keychain.h"
#include "platform/keychain/KeychainItems.h"
#include "platform/keychain/KeyringCallForTesting.h"
#include "tests/support/SilentKeyringSession.h"
#include "tests/support/SlowKeyringTold.h"

#include <QTest>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

namespace {

using dw::Keychain::GenericItem;
using dw::Keychain::ItemAttributes;
using dw::Keychain::KeychainFailure;

constexpr int kEventWaitMilliseconds = 240000;

const QString kService = QStringLiteral("Quillmart slow keyring test");

ItemAttributes itemAttributes(const QString& id)
{
    return {{QStringLiteral("description"), kService},
            {QStringLiteral("service"), kService},
            {QStringLiteral("generic"), id},
            {QStringLiteral("account"), QStringLiteral("ann")}};
}

// The test's items, as the keyring holds them now.
std::vector<GenericItem> testItems()
{
    KeychainFailure failure;
    const auto items = dw::Keychain::findGenericItems({{QStringLiteral("description"), kService}}, &failure);
    EXPECT_TRUE(items) << failure.message.toStdString();
    return items.value_or(std::vector<GenericItem>());
}

class SlowKeyring : public dw::test::SilentKeyringSuite
{
protected:
    ~SlowKeyring() override
    {
        (void)setKeyringMode("forward 0");
        removeAll();
    }

    // The test's item and passwords, and no others, stored while the keyring answers at once.
    void storeTestItems()
    {
        ASSERT_TRUE(setKeyringMode("forward 0"));
        removeAll();
        KeychainFailure failure;
        EXPECT_TRUE(dw::Keychain::storeGenericItem(itemAttributes(QStringLiteral("first")), QStringLiteral("ann"),
                                                   QStringLiteral("secret-1"), &failure))
            << failure.message.toStdString();
        QString error;
        EXPECT_TRUE(dw::Keychain::setGenericPassword(kService, QStringLiteral("ann"), QStringLiteral("password-1"),
                                                     kService, &error))
            << error.toStdString();
        EXPECT_TRUE(dw::Keychain::setInternetPassword(m_server, QStringLiteral("ftp-1"), kService, &error))
            << error.toStdString();
    }

    void removeAll()
    {
        KeychainFailure failure;
        for (const GenericItem& item : testItems())
            EXPECT_TRUE(dw::Keychain::deleteGenericItem(item, &failure)) << failure.message.toStdString();
        EXPECT_TRUE(dw::Keychain::removeGenericPassword(kService, QStringLiteral("ann")));
        EXPECT_TRUE(dw::Keychain::removeInternetPassword(m_server));
    }

    const dw::Keychain::InternetKey m_server{
        QStringLiteral("slow-keyring.example"), QStringLiteral("ann"), QStringLiteral("ftp"), 21, {}};
};

} // namespace

// Each call the keychain makes, answered late: the call is told slow once its limit passes, goes on
// waiting, and the answer is taken when it comes, with what it holds.
TEST_F(SlowKeyring, EveryCallTakesAnAnswerThatComesPastItsLimit)
{
    const dw::Keychain::ScopedKeyringCallLimit limit(std::chrono::seconds(100));
    const dw::test::SlowKeyringTold told;
    const auto readItems = [] {
        const std::vector<GenericItem> items = testItems();
        return items.size() == 1 && items.front().password() == QLatin1String("secret-1") &&
               items.front().attribute(QStringLiteral("generic")) == QLatin1String("first") &&
               items.front().label() == QLatin1String("ann");
    };
    const auto withItem = [](const std::function<bool(const GenericItem&, KeychainFailure*)>& change) {
        return [change] {
            const std::vector<GenericItem> items = testItems();
            KeychainFailure failure;
            const bool changed = !items.empty() && change(items.front(), &failure);
            EXPECT_TRUE(changed) << failure.message.toStdString();
            return changed;
        };
    };
    const struct
    {
        const char* name;
        QByteArray member;          // the call answered late
        std::function<bool()> call; // true when the call did its work
        std::function<bool()> done; // when given: true when the keyring shows the work done
    } rows[] = {
        {"the account items' session", "OpenSession", readItems, {}},
        {"the account items' search", "SearchItems", readItems, {}},
        {"the account items' secrets", "GetSecrets", readItems, {}},
        {"an account item's attributes, label and date", "GetAll", readItems, {}},
        {"a password's search",
         "SearchItems",
         [] { return dw::Keychain::genericPassword(kService, QStringLiteral("ann")) == QLatin1String("password-1"); },
         {}},
        {"an internet password's secret",
         "GetSecrets",
         [this] { return dw::Keychain::internetPassword(m_server) == QLatin1String("ftp-1"); },
         {}},
        {"internet credentials' account",
         "GetAll",
         [this] {
             const auto credentials =
                 dw::Keychain::internetCredentials(m_server.server, m_server.protocol, m_server.port);
             return credentials && credentials->account == QLatin1String("ann") &&
                    credentials->password == QLatin1String("ftp-1");
         },
         {}},
        {"the default keyring's name",
         "ReadAlias",
         [] {
             KeychainFailure failure;
             return dw::Keychain::canAccessDefaultCollection(&failure);
         },
         {}},
        {"whether the default keyring is locked",
         "GetAll",
         [] {
             KeychainFailure failure;
             return dw::Keychain::canAccessDefaultCollection(&failure);
         },
         {}},
        {"a new account item", "CreateItem",
         [] {
             KeychainFailure failure;
             return dw::Keychain::storeGenericItem(itemAttributes(QStringLiteral("second")), QStringLiteral("bob"),
                                                   QStringLiteral("secret-2"), &failure);
         },
         [] { return testItems().size() == 2; }},
        {"a password stored again", "CreateItem",
         [] {
             return dw::Keychain::setGenericPassword(kService, QStringLiteral("ann"), QStringLiteral("password-2"),
                                                     kService);
         },
         [] { return dw::Keychain::genericPassword(kService, QStringLiteral("ann")) == QLatin1String("password-2"); }},
        {"an account item's new password", "SetSecret", withItem([](const GenericItem& item, KeychainFailure* failure) {
             return dw::Keychain::setGenericItemPassword(item, QStringLiteral("secret-3"), failure);
         }),
         [] { return testItems().front().password() == QLatin1String("secret-3"); }},
        {"an account item's new name", "Set", withItem([](const GenericItem& item, KeychainFailure* failure) {
             ItemAttributes attributes = itemAttributes(QStringLiteral("first"));
             attributes.insert(QStringLiteral("account"), QStringLiteral("anna"));
             return dw::Keychain::setGenericItemAttributes(item, attributes, QStringLiteral("anna"), failure);
         }),
         [] {
             const std::vector<GenericItem> items = testItems();
             return items.size() == 1 && items.front().label() == QLatin1String("anna") &&
                    items.front().attribute(QStringLiteral("account")) == QLatin1String("anna");
         }},
        {"an account item removed", "Delete", withItem([](const GenericItem& item, KeychainFailure* failure) {
             return dw::Keychain::deleteGenericItem(item, failure);
         }),
         [] { return testItems().empty(); }},
        {"a password removed", "Delete",
         [] { return dw::Keychain::removeGenericPassword(kService, QStringLiteral("ann")); },
         [] { return !dw::Keychain::genericPassword(kService, QStringLiteral("ann")); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        storeTestItems();
        ASSERT_TRUE(setKeyringMode("hold " + row.member));
        const int before = lateAnswers(row.member);
        std::atomic<bool> ended = false;
        bool worked = false;
        std::thread worker([&] {
            worked = row.call();
            ended = true;
        });
        // The keyring has the call and holds its answer back.
        EXPECT_TRUE(QTest::qWaitFor([&] { return lateAnswers(row.member) > before || ended; }, kEventWaitMilliseconds));
        EXPECT_FALSE(ended) << "the call ended before the keyring had it";
        const qsizetype toldBefore = told.all().size();
        dw::Keychain::passKeyringCallLimitsNow();
        EXPECT_TRUE(QTest::qWaitFor([&] { return told.all().size() > toldBefore; }, kEventWaitMilliseconds));
        EXPECT_FALSE(ended) << "a slow keyring was taken for an absent one";
        ASSERT_TRUE(setKeyringMode("release"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return ended.load(); }, kEventWaitMilliseconds));
        worker.join();
        EXPECT_TRUE(worked);
        if (row.done) {
            EXPECT_TRUE(row.done());
        }
    }
}
