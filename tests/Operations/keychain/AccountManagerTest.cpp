/*
 * Tests QMAccountManager against the real Secret Service keyring, with a dw::test::TemporaryXdg
 * alive for each test. The Accounts fixture clears token and credentials items before and after
 * each test. It also records the userInfo of every accounts-changed notification in m_changes, so
 * tests can count and inspect them. Two QMKeychainAccess subclasses make stores fail, either
 * always or while a flag is set; managers built on them exercise the failure and Try Again paths,
 * while m_manager on the shared keychain reads back what landed in the keyring. makeBeside writes
 * items straight through libsecret to set up keyring states the manager does not make itself.
 * store() spins the event loop until a background store's completion callback runs.
 */
#include "Operations/QMAccountManager.h"
#include "Operations/QMKeychainAccess.h"
#include "model/DWEbayPreferencesManager.h"
#include "platform/core/ConsoleOutput.h"
#include "platform/core/NotificationCenter.h"
#include "platform/keychain/KeychainItems.h"
#include "tests/support/EventGuard.h"
#include "tests/support/TemporaryXdg.h"

#include <QProcess>
#include <QSet>
#include <QTest>
#include <gtest/gtest.h>
#include <libsecret/secret.h>

namespace {

// The description of token items; makeBeside also uses it as their service attribute, and
// itemCount counts only items carrying it.
const QString kTokens = QLatin1String(kQMKeychainTokenDescription);

// A keychain whose stores fail, as a full or vanished keyring would.
class FailingKeychain : public QMKeychainAccess
{
public:
    // Reports a failure with kind Other and never touches the keyring, so any insert through a
    // manager built on it fails while items stored earlier stay as they were.
    bool createNewGenericPasswordItemForAccountName(const QString&, const QString&, const QString&, const QString&,
                                                    QString* error, dw::Keychain::KeychainFailure::Kind* kind) override
    {
        // Both out-parameters are optional; each is written only when non-null.
        if (error)
            *error = localizedErrorForKeychainServicesResultCode(-25307);
        if (kind)
            *kind = dw::Keychain::KeychainFailure::Other;
        return false;
    }
};

// A keychain whose stores fail while `failing` is set (a locked keyring whose prompt was
// dismissed), and work as the real one otherwise.
class KeychainFailingWhileSet : public QMKeychainAccess
{
public:
    // With failing unset the call falls through to the base class, so stores then reach the real
    // keyring. The flag is atomic because the test's thread flips it between background stores.
    bool createNewGenericPasswordItemForAccountName(const QString& name, const QString& accountID,
                                                    const QString& description, const QString& token, QString* error,
                                                    dw::Keychain::KeychainFailure::Kind* kind) override
    {
        if (!failing)
            return QMKeychainAccess::createNewGenericPasswordItemForAccountName(name, accountID, description, token,
                                                                                error, kind);
        if (error)
            *error = QStringLiteral("The keyring is locked.");
        if (kind)
            *kind = dw::Keychain::KeychainFailure::Other;
        return false;
    }
    // Starts false, so a fresh instance behaves like the base class until a test sets it.
    std::atomic<bool> failing = false;
};

// An account's item made beside any of equal attributes, as an older release made them.
bool makeBeside(const QString& name, const QString& accountID, const QString& token)
{
    // One GError serves all three calls. Each later call is skipped once an earlier one returned
    // null, so error holds at most one failure and is freed once below.
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    // SECRET_COLLECTION_NONE opens the default collection without loading its items, since none
    // are read here.
    SecretCollection* collection = service ? secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT,
                                                                              SECRET_COLLECTION_NONE, nullptr, &error)
                                           : nullptr;
    // The table owns its keys and values and frees them with g_free, which is why each one
    // inserted below is a g_strdup copy.
    GHashTable* attributes = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
    // account carries the name and generic the account ID; StoringATokenAgain finds these items
    // through itemsForAccountID and reads the name back through attribute("account").
    const std::pair<const char*, QString> values[] = {{"xdg:schema", QStringLiteral("org.quillmart.Vodar.GenericItem")},
                                                      {"description", kTokens},
                                                      {"service", kTokens},
                                                      {"account", name},
                                                      {"generic", accountID}};
    // The UTF-8 buffer is a temporary that lives only until the end of the statement, so g_strdup
    // must copy it before then.
    for (const auto& [key, value] : values)
        g_hash_table_insert(attributes, g_strdup(key), g_strdup(value.toUtf8().constData()));
    // A length of -1 takes the text as NUL-terminated; secret_value_new copies it, which matters
    // because the source buffer is a temporary.
    SecretValue* secret = secret_value_new(token.toUtf8().constData(), -1, "text/plain");
    // SECRET_ITEM_CREATE_NONE adds a new item even when one with equal attributes exists, which is
    // what lets a test put two items of one account side by side. The name doubles as the item's
    // label.
    SecretItem* item = collection ? secret_item_create_sync(collection, nullptr, attributes, name.toUtf8().constData(),
                                                            secret, SECRET_ITEM_CREATE_NONE, nullptr, &error)
                                  : nullptr;
    // The error is reported without aborting, so the cleanup below still runs; the false return
    // then lets the caller's ASSERT stop the test.
    if (error) {
        ADD_FAILURE() << error->message;
        g_error_free(error);
    }
    secret_value_unref(secret);
    g_hash_table_unref(attributes);
    // Each object is released once; a null left by a skipped or failed call is passed over.
    for (gpointer object : {gpointer(item), gpointer(collection), gpointer(service)}) {
        if (object)
            g_object_unref(object);
    }
    // After the unref the pointer is only compared with null, never dereferenced.
    return item != nullptr;
}

// Members are constructed in declaration order: m_xdg before m_manager, and m_observation last. So
// the constructor body's clearKeychain and every manager call run with the temporary XDG
// environment in place.
class Accounts : public ::testing::Test
{
protected:
    Accounts()
    {
        clearKeychain();
        // m_observation is declared after m_changes, so it is destroyed first, ahead of the list
        // its lambda appends to. Because the clear above runs before it is set up, nothing from
        // that clear reaches m_changes.
        m_observation =
            dw::ScopedObservation(dw::NotificationCenter::defaultCenter(),
                                  dw::NotificationCenter::defaultCenter().addObserver(
                                      QLatin1String(kQMAccountsChangedNotification), nullptr,
                                      [this](const dw::Notification& note) { m_changes.append(note.userInfo); }));
    }
    // Clearing again here leaves the keyring empty for the next test, whatever this one stored or
    // failed to remove.
    ~Accounts() override { clearKeychain(); }

    // Removes the token items and the credentials items, with errors ignored. It then drops the
    // shared cache, so the next read goes to the keyring.
    static void clearKeychain()
    {
        auto& keychain = QMKeychainAccess::sharedQMKeychainAccess();
        for (const char* description : {kQMKeychainTokenDescription, kQMKeychainPayPalCredentialsDescription}) {
            // A failed listing yields an empty result and is skipped, leaving that description's
            // items in place.
            if (const auto items = keychain.itemsWithDescription(QLatin1String(description), nullptr))
                (void)keychain.removeItems(*items, nullptr);
        }
        keychain.clearCache();
    }

    // -1 marks a failed read, so it can never match an expected count such as 0 or 1.
    static int itemCount()
    {
        const auto items = QMKeychainAccess::sharedQMKeychainAccess().itemsWithDescription(kTokens, nullptr);
        return items ? int(items->size()) : -1;
    }

    // The ASSERT only returns from this helper, not from the calling test. A successful insert
    // must also leave error empty.
    void insert(const QString& token, const QString& id, const QString& name)
    {
        QString error;
        ASSERT_TRUE(m_manager.insertToken(token, id, name, &error)) << error.toStdString();
        EXPECT_TRUE(error.isEmpty());
    }

    // A store in the background, waited for: whether it stored, and its words.
    static std::pair<bool, QString> store(const std::function<void(QMAccountManager::WriteDone)>& write)
    {
        // The callback fills outcome, and qWaitFor pumps events until it does. If the guard time
        // runs out, the EXPECT fails and the result is {false, empty}, which also fails a caller
        // expecting success.
        std::optional<std::pair<bool, QString>> outcome;
        write([&](bool done, const QString& error) { outcome.emplace(done, error); });
        EXPECT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, dw::test::kEventGuardMilliseconds));
        return outcome.value_or(std::pair<bool, QString>{false, QString()});
    }

    // Declared first so that it outlives and precedes every keychain use by the members after it.
    dw::test::TemporaryXdg m_xdg;
    QMAccountManager m_manager;
    QList<QVariantMap> m_changes;
    dw::ScopedObservation m_observation;
};

} // namespace

// Same ID and name replace the item; the same name under a new ID also replaces it, so "ann" keeps
// one account.
TEST_F(Accounts, InsertingReplacesTheItemOfTheSameIDOrOfTheSameName)
{
    insert(QStringLiteral("token-1"), QStringLiteral("id-1"), QStringLiteral("ann"));
    insert(QStringLiteral("token-2"), QStringLiteral("id-1"), QStringLiteral("ann"));
    EXPECT_EQ(itemCount(), 1);
    EXPECT_EQ(m_manager.tokenForAccountID(QStringLiteral("id-1")), QStringLiteral("token-2"));

    // Authorised again under the same name, with a new ID: the old item goes.
    insert(QStringLiteral("token-3"), QStringLiteral("id-2"), QStringLiteral("ann"));
    insert(QStringLiteral("token-4"), QStringLiteral("id-3"), QStringLiteral("bob"));
    EXPECT_EQ(m_manager.accountIDs(), (QStringList{QStringLiteral("id-2"), QStringLiteral("id-3")}));
    EXPECT_EQ(m_manager.tokenForAccountName(QStringLiteral("ann")), QStringLiteral("token-3"));
    // Four inserts, four notifications: each insert posts exactly one change.
    EXPECT_EQ(m_changes.size(), 4);

    // Removing the ID removes the name with it and posts a fifth change.
    m_manager.removeAccountWithAccountID(QStringLiteral("id-2"));
    EXPECT_FALSE(m_manager.hasAccountWithName(QStringLiteral("ann")));
    EXPECT_TRUE(m_manager.hasAccountWithAccountID(QStringLiteral("id-3")));
    EXPECT_EQ(m_changes.size(), 5);
}

// The manager on FailingKeychain posts to the same default center, so its failed insert shows up
// in m_changes as a second change whose error entry matches the returned message.
TEST_F(Accounts, AFailedStoreKeepsTheOldTokenAndLogsNoToken)
{
    dw::ScopedConsoleCapture console;
    insert(QStringLiteral("old-secret-token"), QStringLiteral("id-1"), QStringLiteral("ann"));

    FailingKeychain failing;
    QMAccountManager manager(failing);
    QString error;
    EXPECT_FALSE(
        manager.insertToken(QStringLiteral("new-secret-token"), QStringLiteral("id-1"), QStringLiteral("ann"), &error));
    EXPECT_TRUE(
        error.startsWith(QStringLiteral("Error while accessing the Keychain: A default keychain does not exist.")))
        << error.toStdString();
    ASSERT_EQ(m_changes.size(), 2);
    EXPECT_EQ(m_changes.last().value(QStringLiteral("error")).toString(), error);

    // The shared cache is dropped so the old token is read from the keyring itself, proving the
    // failed store left the item intact.
    QMKeychainAccess::sharedQMKeychainAccess().clearCache();
    EXPECT_EQ(m_manager.tokenForAccountID(QStringLiteral("id-1")), QStringLiteral("old-secret-token"));
    EXPECT_EQ(itemCount(), 1);
    // "secret-token" is part of both tokens, so this rejects any log line naming either one.
    for (const QString& line : console.lines())
        EXPECT_FALSE(line.contains(QLatin1String("secret-token"))) << line.toStdString();
}

// A sign-in whose store failed keeps its token for Try Again, which never replaces the token of
// a later sign-in; once the seller has removed that later account, nothing newer stands stored and
// Try Again stores the kept token.
TEST_F(Accounts, AKeptTokenIsStoredAgainOnceTheNewerAccountWasRemoved)
{
    // The braced pair handed to each insert is a sign-in order from nextSignInOrder and a flag
    // marking the name as the user's ID. Here the earlier sign-in fails and keeps its token; the
    // later one of the same name succeeds and is then removed, so Try Again finds nothing newer
    // and stores "earlier".
    KeychainFailingWhileSet keychain;
    QMAccountManager manager(keychain);
    QObject context;
    keychain.failing = true;
    EXPECT_FALSE(store([&](auto done) {
                     manager.insertTokenInBackground(QStringLiteral("earlier"), QStringLiteral("id-1"),
                                                     QStringLiteral("ann"), {QMAccountManager::nextSignInOrder(), true},
                                                     &context, std::move(done));
                 }).first);
    // hasKeptToken is what Try Again relies on: a failed background store still holds its token.
    ASSERT_TRUE(manager.hasKeptToken(QStringLiteral("id-1")));
    keychain.failing = false;
    EXPECT_TRUE(store([&](auto done) {
                    manager.insertTokenInBackground(QStringLiteral("later"), QStringLiteral("id-2"),
                                                    QStringLiteral("ann"), {QMAccountManager::nextSignInOrder(), true},
                                                    &context, std::move(done));
                }).first);
    manager.removeAccountWithAccountID(QStringLiteral("id-2"));
    // The later account replaced nothing of id-1, and once it is removed the keyring holds no
    // token items.
    ASSERT_EQ(itemCount(), 0);

    const auto again = store([&](auto done) {
        // The return value says a store was started; its outcome comes through done.
        EXPECT_TRUE(manager.storeKeptTokenInBackground(QStringLiteral("id-1"), &context, std::move(done)));
    });
    EXPECT_TRUE(again.first) << again.second.toStdString();
    QMKeychainAccess::sharedQMKeychainAccess().clearCache();
    // m_manager reads through the shared keychain, so after the cache is cleared this shows what
    // the keyring really holds.
    EXPECT_EQ(m_manager.tokenForAccountID(QStringLiteral("id-1")), QStringLiteral("earlier"));
    EXPECT_EQ(itemCount(), 1);
}

// A sign-in whose name was given for want of eBay's user ID names no account: its Try Again, after
// another such sign-in of another account was stored under the same name, is neither refused for it
// nor replaces it, and is stored under a name of its own. A sign-in of eBay's user ID still is.
TEST_F(Accounts, AKeptTokenWithoutAUserIDIsRefusedOnlyForItsOwnAccount)
{
    // Each row runs a failed first sign-in (id-1), a stored second sign-in (id-2) under the same
    // accountName, then Try Again for id-1. Only when neither name is a user ID is the kept token
    // stored, under a name of its own ("Default Account 2"). In the other two rows id-1 ends with
    // no token.
    KeychainFailingWhileSet keychain;
    QMAccountManager manager(keychain);
    QObject context;
    const struct
    {
        const char* name;
        bool firstIsUserID;
        bool secondIsUserID;
        QString accountName;
        bool storedAgain;
        // Names expected after Try Again, one per account ID, in any order.
        QStringList names; // by account ID
    } rows[] = {
        {"names given for want of a user ID",
         false,
         false,
         QStringLiteral("Default Account"),
         true,
         {QStringLiteral("Default Account 2"), QStringLiteral("Default Account")}},
        {"eBay's user IDs", true, true, QStringLiteral("Default Account"), false, {QStringLiteral("Default Account")}},
        // A later sign-in whose GetUser failed was given the user ID as its name (a refresh).
        {"a user ID's earlier sign-in after a later one given that name",
         true,
         false,
         QStringLiteral("anna_kamera"),
         false,
         {QStringLiteral("anna_kamera")}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The same manager serves every row; clearing the keyring keeps one row's items out of the
        // next.
        clearKeychain();
        // first is drawn before second, so the failed sign-in is always the earlier of the two.
        const quint64 first = QMAccountManager::nextSignInOrder();
        const quint64 second = QMAccountManager::nextSignInOrder();
        keychain.failing = true;
        EXPECT_FALSE(store([&](auto done) {
                         manager.insertTokenInBackground(QStringLiteral("first"), QStringLiteral("id-1"),
                                                         row.accountName, {first, row.firstIsUserID}, &context,
                                                         std::move(done));
                     }).first);
        keychain.failing = false;
        EXPECT_TRUE(store([&](auto done) {
                        manager.insertTokenInBackground(QStringLiteral("second"), QStringLiteral("id-2"),
                                                        row.accountName, {second, row.secondIsUserID}, &context,
                                                        std::move(done));
                    }).first);
        const auto again = store([&](auto done) {
            EXPECT_TRUE(manager.storeKeptTokenInBackground(QStringLiteral("id-1"), &context, std::move(done)));
        });
        // storeKeptTokenInBackground still returns true when the store is refused; the refusal
        // shows only in the outcome.
        EXPECT_EQ(again.first, row.storedAgain) << again.second.toStdString();
        QMKeychainAccess::sharedQMKeychainAccess().clearCache();
        QStringList names;
        for (const QString& accountID : m_manager.accountIDs())
            names << m_manager.nameForAccountID(accountID);
        // The size check catches a name listed twice, which the set comparison on the next line
        // would hide; the sets ignore the order of accountIDs.
        EXPECT_EQ(names.size(), row.names.size());
        EXPECT_EQ(QSet<QString>(names.begin(), names.end()), QSet<QString>(row.names.begin(), row.names.end()));
        EXPECT_EQ(m_manager.tokenForAccountID(QStringLiteral("id-2")), QStringLiteral("second"));
        // A refused Try Again leaves id-1 without a token, so an empty QString is expected.
        EXPECT_EQ(m_manager.tokenForAccountID(QStringLiteral("id-1")),
                  row.storedAgain ? QStringLiteral("first") : QString());
    }
}

TEST_F(Accounts, ItemsAreListedWithTheirNameIDAndDate)
{
    // Items are stored directly, bypassing the manager. One has no account or generic attribute;
    // the other has both but an empty password.
    dw::Keychain::KeychainFailure failure;
    const dw::Keychain::ItemAttributes withoutID{{QStringLiteral("description"), kTokens},
                                                 {QStringLiteral("service"), kTokens}};
    ASSERT_TRUE(dw::Keychain::storeGenericItem(withoutID, QStringLiteral("old"), QStringLiteral("old-token"), &failure))
        << failure.message.toStdString();
    auto empty = withoutID;
    empty.insert(QStringLiteral("generic"), QStringLiteral("id-empty"));
    empty.insert(QStringLiteral("account"), QStringLiteral("carl"));
    ASSERT_TRUE(dw::Keychain::storeGenericItem(empty, QStringLiteral("carl"), QString(), &failure));

    auto accounts = m_manager.accountDescriptions();
    ASSERT_EQ(accounts.size(), 1); // the item without a password is no account
    // With no account attribute the listed name is Untitled Account, not the item's label old.
    EXPECT_EQ(accounts.first().value(QStringLiteral("name")).toString(), QStringLiteral("Untitled Account"));
    EXPECT_FALSE(accounts.first().contains(QStringLiteral("accountID")));
    EXPECT_TRUE(accounts.first().value(QStringLiteral("modDate")).toDateTime().isValid());

    // updateKeychainItems gives the item without an ID an account ID of 36 characters, after which
    // it is also the default account.
    m_manager.updateKeychainItems();
    accounts = m_manager.accountDescriptions();
    ASSERT_EQ(accounts.size(), 1);
    EXPECT_EQ(accounts.first().value(QStringLiteral("accountID")).toString().size(), 36);
    EXPECT_EQ(m_manager.defaultAccountToken(), QStringLiteral("old-token"));
}

TEST_F(Accounts, TheDefaultAccountFallsBackToTheFirstWithAToken)
{
    // With no items stored, both default lookups give null strings, not empty ones.
    EXPECT_TRUE(m_manager.defaultAccountID().isNull());
    EXPECT_TRUE(m_manager.defaultAccountToken().isNull());

    insert(QStringLiteral("token-1"), QStringLiteral("id-1"), QStringLiteral("ann"));
    insert(QStringLiteral("token-2"), QStringLiteral("id-2"), QStringLiteral("bob"));
    // A default naming no stored account falls back to the first account with a token, and the
    // fallback is written back to the preferences.
    DWEbayPreferencesManager::sharedInstance().setDefaultAccountID(QStringLiteral("id-gone"));
    EXPECT_EQ(m_manager.defaultAccountID(), QStringLiteral("id-1"));
    EXPECT_EQ(DWEbayPreferencesManager::sharedInstance().defaultAccountID(), QStringLiteral("id-1"));
    DWEbayPreferencesManager::sharedInstance().setDefaultAccountID(QStringLiteral("id-2"));
    EXPECT_EQ(m_manager.defaultAccountToken(), QStringLiteral("token-2"));
}

TEST_F(Accounts, RenamingAndChangingTheTokenKeepTheAccount)
{
    insert(QStringLiteral("token-1"), QStringLiteral("id-1"), QStringLiteral("ann"));
    QString error;
    // Both calls address the account by ID, and the ID stays the same across the rename and the
    // new token.
    ASSERT_TRUE(m_manager.setName(QStringLiteral("anna"), QStringLiteral("id-1"), &error)) << error.toStdString();
    ASSERT_TRUE(m_manager.setToken(QStringLiteral("token-2"), QStringLiteral("id-1"), &error));
    EXPECT_EQ(m_manager.nameForAccountID(QStringLiteral("id-1")), QStringLiteral("anna"));
    EXPECT_EQ(m_manager.tokenForAccountID(QStringLiteral("id-1")), QStringLiteral("token-2"));

    // An unknown ID fails, with the keychain's item-not-found text as the error.
    EXPECT_FALSE(m_manager.setName(QStringLiteral("x"), QStringLiteral("id-none"), &error));
    EXPECT_EQ(error, QStringLiteral("Error while accessing the Keychain: The item cannot be found."));
}

TEST_F(Accounts, SandboxModeShowsOnlySandboxAccounts)
{
    insert(QStringLiteral("t1"), QStringLiteral("id-1"), QStringLiteral("TESTUSER_ann"));
    insert(QStringLiteral("t2"), QStringLiteral("id-2"), QStringLiteral("sandboxbob"));
    insert(QStringLiteral("t3"), QStringLiteral("id-3"), QStringLiteral("carl"));
    auto namesOf = [](const QList<QVariantMap>& accounts) {
        QStringList names;
        for (const auto& account : accounts)
            names.append(account.value(QStringLiteral("name")).toString());
        return names;
    };
    auto& preferences = DWEbayPreferencesManager::sharedInstance();
    // The mode is a shared preference, so the test saves it and restores it at the end; EXPECT
    // failures do not return early, so the restore always runs.
    const bool wasSandbox = preferences.isRunningInSandbox();
    preferences.setIsRunningInSandbox(true);
    // The sandbox view takes TESTUSER_ann and sandboxbob, in insertion order; the other view takes
    // only carl.
    EXPECT_EQ(namesOf(m_manager.activeAccountDescriptions()),
              (QStringList{QStringLiteral("TESTUSER_ann"), QStringLiteral("sandboxbob")}));
    preferences.setIsRunningInSandbox(false);
    EXPECT_EQ(namesOf(m_manager.activeAccountDescriptions()), QStringList{QStringLiteral("carl")});
    preferences.setIsRunningInSandbox(wasSandbox);
}

TEST_F(Accounts, PayPalCredentialsLiveInTheirOwnItem)
{
    insert(QStringLiteral("t1"), QStringLiteral("id-1"), QStringLiteral("ann"));
    m_manager.setPayPalAddress(QStringLiteral("ann@example.com"), QStringLiteral("id-1"));
    EXPECT_EQ(m_manager.paypalAdresses(), QStringList{QStringLiteral("ann@example.com")});
    // An address alone does not make the credentials complete.
    EXPECT_FALSE(m_manager.haveCompletePaypalCredentialsForAccountID(QStringLiteral("id-1")));

    QVariantMap credentials{{QStringLiteral("username"), QStringLiteral("api-ann")},
                            {QStringLiteral("password"), QStringLiteral("pw")},
                            {QStringLiteral("signature"), QString()}};
    // An empty signature still leaves them incomplete; only once all three values are non-empty
    // does the check pass.
    m_manager.setPaypalAPICredentials(credentials, QStringLiteral("ann@example.com"));
    EXPECT_FALSE(m_manager.haveCompletePaypalCredentialsForAccountID(QStringLiteral("id-1")));
    credentials.insert(QStringLiteral("signature"), QStringLiteral("sig"));
    m_manager.setPaypalAPICredentials(credentials, QStringLiteral("ann@example.com"));
    // The stored map comes back whole, equal to the one set.
    EXPECT_EQ(m_manager.paypalAPICredentialsForPaypalEmail(QStringLiteral("ann@example.com")), credentials);
    EXPECT_TRUE(m_manager.haveCompletePaypalCredentialsForAccountID(QStringLiteral("id-1")));
    // The credentials are no account.
    EXPECT_EQ(m_manager.accountIDs(), QStringList{QStringLiteral("id-1")});
}

// One account, one item, whatever items of the account the keyring already holds (two of the same
// name and ID that a store of an older release left, one of the ID under the name the sign-in began
// with): the token stored again is the only item of its account ID, and the one the account gives.
TEST_F(Accounts, StoringATokenAgainLeavesTheAccountOneItemWithTheNewToken)
{
    // In each row, id-1 starts with one item per name in namesBefore, all with the old token. One
    // insert of new-token under nameStored must leave exactly one item, carrying the new token and
    // nameStored.
    const struct Row
    {
        const char* name;
        QStringList namesBefore; // items of account "id-1" before, each with an old token
        QString nameStored;
    } rows[] = {
        {"stored again under its name", {QStringLiteral("ann")}, QStringLiteral("ann")},
        {"two items an older release left", {QStringLiteral("ann"), QStringLiteral("ann")}, QStringLiteral("ann")},
        {"the user's ID from eBay in place of the name the sign-in began with",
         {QStringLiteral("Default Account")},
         QStringLiteral("ann")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts from an empty keyring, so only its own items are counted.
        clearKeychain();
        for (const QString& name : row.namesBefore)
            ASSERT_TRUE(makeBeside(name, QStringLiteral("id-1"), QStringLiteral("old-token")));
        // makeBeside adds rather than replaces, so two equal names give two items.
        ASSERT_EQ(itemCount(), row.namesBefore.size());
        insert(QStringLiteral("new-token"), QStringLiteral("id-1"), row.nameStored);
        const auto items =
            QMKeychainAccess::sharedQMKeychainAccess().itemsForAccountID(QStringLiteral("id-1"), kTokens, nullptr);
        ASSERT_TRUE(items);
        ASSERT_EQ(items->size(), 1U);
        EXPECT_EQ(items->front().password(), QStringLiteral("new-token"));
        EXPECT_EQ(items->front().attribute(QStringLiteral("account")), row.nameStored);
        EXPECT_EQ(m_manager.tokenForAccountID(QStringLiteral("id-1")), QStringLiteral("new-token"));
        // The last change must name id-1, even when the insert replaced items stored under another
        // name.
        EXPECT_EQ(m_changes.last().value(QStringLiteral("accountID")).toString(), QStringLiteral("id-1"))
            << "an observer waiting for this account's token hears it was stored";
    }
}

// The keyring still holds two items of one account (a store that could not remove the one it
// replaced): the account is the item stored last, listed once.
TEST_F(Accounts, AnAccountOfTwoItemsIsTheOneStoredLast)
{
    // Two items share the name and ID and differ only in token and date. The one the keyring dates
    // later must be the account, listed once.
    ASSERT_TRUE(makeBeside(QStringLiteral("ann"), QStringLiteral("id-1"), QStringLiteral("old-token")));
    // The keyring dates its items to the second: the second item is stored a second later.
    const QDateTime first = QDateTime::currentDateTimeUtc();
    // Polls until the epoch second moves on, which takes at most one second and stays within the
    // guard, so the two items get different dates.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return QDateTime::currentDateTimeUtc().toSecsSinceEpoch() > first.toSecsSinceEpoch(); },
                        dw::test::kEventGuardMilliseconds));
    ASSERT_TRUE(makeBeside(QStringLiteral("ann"), QStringLiteral("id-1"), QStringLiteral("new-token")));
    ASSERT_EQ(itemCount(), 2);
    const auto accounts = m_manager.accountDescriptions();
    ASSERT_EQ(accounts.size(), 1);
    EXPECT_EQ(accounts.first().value(QStringLiteral("token")).toString(), QStringLiteral("new-token"));
    EXPECT_EQ(m_manager.tokenForAccountID(QStringLiteral("id-1")), QStringLiteral("new-token"));
}

// Another program stores and deletes items of the same kind all the while the accounts are read
// (another start of the program, the upload tool): every read gives the seller's account, none
// fails because an item went while it was read.
TEST_F(Accounts, AReadGivesTheAccountsWhileAnotherProgramWritesTheKeyring)
{
    // The writer is a separate build product found through QV_BUILD_DIR. It is given the schema
    // name and the token description, so its items look like the manager's.
    insert(QStringLiteral("token-anna"), QStringLiteral("id-anna"), QStringLiteral("anna"));
    QProcess writer;
    writer.start(qEnvironmentVariable("QV_BUILD_DIR") + QStringLiteral("/tests/support/keyring/dw_keyring_writer"),
                 {QStringLiteral("org.quillmart.Vodar.GenericItem"), kTokens});
    // Waits for either the first line or the writer's exit. If it exits, the next check fails and
    // prints its error output.
    ASSERT_TRUE(QTest::qWaitFor([&] { return writer.canReadLine() || writer.state() == QProcess::NotRunning; },
                                dw::test::kEventGuardMilliseconds));
    ASSERT_EQ(writer.readLine(), QByteArray("writing\n")) << writer.readAllStandardError().toStdString();
    // Captured only once the writer is running, so only output from the reads is checked.
    const dw::ScopedConsoleCapture console;
    auto& keychain = QMKeychainAccess::sharedQMKeychainAccess();
    int failed = 0;
    // Each of the 150 reads clears the cache so it goes to the keyring while the writer works. A
    // failed read is counted and the loop moves on, so one failure does not hide later ones.
    for (int read = 0; read < 150; ++read) {
        keychain.clearCache();
        QString error;
        const auto accounts = keychain.allAccountDescriptionsWithDescription(kTokens, &error);
        if (!accounts) {
            ADD_FAILURE() << "read " << read << ": " << error.toStdString();
            ++failed;
            continue;
        }
        const bool hasAnna = std::any_of(accounts->begin(), accounts->end(), [](const QVariantMap& account) {
            return account.value(QStringLiteral("accountID")).toString() == QLatin1String("id-anna") &&
                   account.value(QStringLiteral("token")).toString() == QLatin1String("token-anna");
        });
        EXPECT_TRUE(hasAnna) << "read " << read;
    }
    // Closing the writer's input comes before the wait for it to finish; its output must then
    // start with "wrote ".
    writer.closeWriteChannel();
    ASSERT_TRUE(writer.waitForFinished(dw::test::kEventGuardMilliseconds));
    const QByteArray said = writer.readAllStandardOutput();
    EXPECT_TRUE(said.startsWith("wrote ")) << said.toStdString();
    EXPECT_EQ(failed, 0);
    // What was left out is named by its place in the keyring, never by its secret.
    for (const QString& line : console.lines()) {
        EXPECT_FALSE(line.contains(QLatin1String("other program's secret")) || line.contains(QLatin1String("token-")))
            << line.toStdString();
    }
    // Leaves no cached items from the writer for the next test.
    keychain.clearCache();
}
