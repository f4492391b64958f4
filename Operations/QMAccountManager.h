#pragma once
// The eBay accounts of the application: each is a token item in the keychain (QMKeychainAccess)
// under the account's name and ID; the default account's ID lives in the preferences, and each
// account's PayPal address and Skype ID in the user defaults ("PayPalEmailAddressPrefix.<ID>",
// "SkypeIDPrefix.<ID>"). The PayPal API credentials of an address are a keychain item of their
// own, an XML property list.
//
// One account, one item. Storing a token first reads what it replaces (a keyring that cannot be
// read stores nothing), then stores it through the keyring's own store, in place where an item
// holds the same name and ID (a store that fails leaves the account as it was), and only then
// deletes the items it replaces and any other item of the account ID. Every insert posts
// "QMAccountsChangedNotification" with the account ID under "accountID" (and the error text under
// "error" when it failed); so does a successful removal by account ID, and the list's read when it
// changed, both without "accountID": an observer that waits for a token stored looks for its
// account ID. Tokens never reach the console: failures log only the keychain's error text.
//
// Any thread. The main thread of a program with windows never waits for the keyring: it sees the
// account list read last (the keychain's cached list, else the one read before), and where that is
// not current a worker reads it again and "QMAccountsChangedNotification" follows on the main
// thread once the list it gives differs (or ends a failure). The worker waits for a slow keyring
// (ScopedKeyringPatience): past Keychain.h's limit the seller hears that it has not answered, and
// the list is still taken when it comes. A read that fails in any way (no answer at all, a locked
// keyring, a prompt left unanswered, one gone from the bus or failing, no D-Bus session; not the
// quit) and a slow one post "QMKeyringDidNotAnswerNotification" on the main thread, with the error
// text under "error" and under "noAnswer" whether a call still waits for a keyring that has not
// answered yet (only a slow one's word: a read that has failed waits no more), once until a read
// succeeds again;
// keyringProblem() says it meanwhile: the accounts are unknown then, not none. On any other thread the list is
// read from the keychain under the manager's lock, within the keychain's limits (so is it on a
// command-line tool's main thread). Writes (tokens, names, removals, PayPal credentials) call the
// keychain on the calling thread: call them from a worker, or, from a window, through the
// ...InBackground variants, whose keyring calls run on a worker and whose notification and answer
// follow on the main thread.
//
//     auto manager = QMAccountManager::sharedQMAccountManager();
//     QString error;
//     if (!manager->insertToken(token, user.userID(), user.userID(), &error))
//         alert(QStringLiteral("Keychain Error"), error);
//     QMAccountManager::installAsModelSource(manager);   // the listing model reads tokens here
//
// eBay accounts (Operations/QMAccountManager.h over QMKeychainAccess.h) are generic-password items
// of the Secret Service under the schema "org.quillmart.Vodar.GenericItem" with the attributes
// "account" (name), "generic" (account ID), "description" and "service", handled one by one through
// platform/keychain/KeychainItems.h. A token is stored in place of the item of the same name and
// ID, or as a new item; the items it replaces (same ID, or under another ID the same name where that
// name is eBay's user ID) are deleted
// only afterwards, so a failed store keeps the old token. The Secret Service lists items in no
// lasting order, so the account list is sorted by creation date (then name): the first account,
// which becomes the default, stays the same. The manager installs itself as the model's
// QMAccountDataSource (installAsModelSource).

#include "model/QMAccountDataSource.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

inline constexpr const char* kQMAccountsChangedNotification = "QMAccountsChangedNotification";
inline constexpr const char* kQMKeyringDidNotAnswerNotification = "QMKeyringDidNotAnswerNotification";

class QComboBox;
class QMKeychainAccess;

class QMAccountManager : public QMAccountDataSource
{
public:
    // The manager of the shared keychain access.
    QMAccountManager();
    // A manager over another keychain access, which must outlive it (tests).
    explicit QMAccountManager(QMKeychainAccess& keychain);
    // Waits for a read of the account list that still runs.
    ~QMAccountManager() override;
    QMAccountManager(const QMAccountManager&) = delete;
    QMAccountManager& operator=(const QMAccountManager&) = delete;

    static std::shared_ptr<QMAccountManager> sharedQMAccountManager();
    static void installAsModelSource(const std::shared_ptr<QMAccountManager>& manager);
    // Every other keyring call of the process that passes its limit and waits on (a token stored, a
    // picture server's password, the proxy's account) is told as the slow read of the list is:
    // "QMKeyringDidNotAnswerNotification" with "noAnswer" on the main thread, once until a read
    // succeeds again, while the manager lives. The program with windows installs its manager at
    // launch; null gives the words back to the console (Keychain.h).
    static void installAsSlowKeyringListener(const std::shared_ptr<QMAccountManager>& manager);

    QString defaultAccountID() const override;
    QString defaultAccountToken() const;

    // Token, account ID and name must not be null (DW_ASSERT). True when the new item was stored.
    bool insertToken(const QString& token, const QString& accountID, const QString& accountName, QString* error);
    bool insertToken(const QString& token, const QString& accountID, const QString& accountName,
                     const QString& keychainDescription, QString* error);
    void removeAccountWithAccountID(const QString& accountID);
    // What a write on a worker gives the main thread: whether it was done, else the keyring's error.
    using WriteDone = std::function<void(bool done, const QString& error)>;
    // What a sign-in tells the store of its token besides the token.
    struct SignIn
    {
        // Its place in the order the seller started sign-ins (nextSignInOrder() when it started).
        quint64 order = 0;
        // Whether the account name is eBay's user ID (the user record was read). A name given for
        // want of one (the assistant's "Default Account", the panel's "New Account") names no eBay
        // user: the token replaces no account by it, and it is stored made unique among the
        // accounts' names ("Default Account 2"), so that no later store by name takes it for
        // another account.
        bool nameIsUserID = true;
    };
    // insertToken and removeAccountWithAccountID with their keyring calls on a worker (a quit
    // cancels them); the notification, then `done`, follow on the main thread, `done` only while
    // `context` lives. Main thread.
    void insertTokenInBackground(const QString& token, const QString& accountID, const QString& accountName,
                                 SignIn signIn, QPointer<const QObject> context, WriteDone done);
    // The next place in the order of sign-ins, taken when a sign-in starts (a token fetch is made
    // as the seller asks for the token): of two sign-ins of one account, the one the seller started
    // last stands, whichever eBay answered last. insertToken takes its place as it is called.
    // Process-wide; any thread.
    static quint64 nextSignInOrder();
    void removeAccountInBackground(const QString& accountID, QPointer<const QObject> context, WriteDone done);
    // A token that insertTokenInBackground could not store is kept, in memory only, until it is
    // stored or the program ends: eBay gives a token once per sign-in, and the seller can make the
    // keyring able to take it (unlock it, choose a password for a new one) and store it again
    // without signing in again. False when none is kept for the account ID (none failed, or it was
    // stored or dropped since). Main thread.
    //
    // A kept token never replaces a newer one: every token given to store keeps the place its
    // sign-in took when it started, and a store is refused when the token of a sign-in started later
    // has been stored since for the same account ID or user ID (a kept token stored again after the
    // seller signed in anew, or a sign-in's fetch that eBay answered after a later one's). The
    // refused token is dropped, and the store fails with words that say so. Token stores run one at
    // a time.
    bool hasKeptToken(const QString& accountID) const;
    bool storeKeptTokenInBackground(const QString& accountID, QPointer<const QObject> context, WriteDone done);
    void removeAllAccountWithAccountName(const QString& accountName, const QString& description);

    // One map per account ("token", "name", "modDate", "accountID"), the oldest first; empty
    // when the keychain cannot be read. On the windows' thread, the list read last (see above).
    QList<QVariantMap> accountDescriptions() const;
    // Starts a read of the account list on a worker unless one runs (the program's launch starts
    // one at once, so that its window never waits for the keyring). Any thread.
    void readAccountsInBackground() const;
    // Why the accounts cannot be had now: the error of the last read when it failed, or that the
    // keyring has not answered the first read yet; null otherwise.
    QString keyringProblem() const override;
    bool whenAccountsAreRead(const QObject* context, std::function<void()> read) override;
    // Only sandbox accounts ("sandbox…", "TESTUSER_…") in sandbox mode, only the others otherwise.
    QList<QVariantMap> activeAccountDescriptions() const;
    QVariantMap accountDescriptionForAccountID(const QString& accountID) const;
    QString tokenForAccountID(const QString& accountID) const override;
    QString nameForAccountID(const QString& accountID) const;
    QDateTime tokenDownloadDateForAccountID(const QString& accountID) const;
    QString tokenForAccountName(const QString& accountName) const;
    bool setToken(const QString& token, const QString& accountID, QString* error);
    bool setName(const QString& name, const QString& accountID, QString* error);
    bool hasAccount() const;
    bool hasAccountWithAccountID(const QString& accountID) const;
    bool hasAccountWithName(const QString& accountName) const;
    QStringList accountIDs() const;

    QStringList paypalAdresses() const;
    void setPayPalAddress(const QString& address, const QString& accountID);
    QString payPalAddressForAccountID(const QString& accountID) const override;
    void setSkypeID(const QString& skypeID, const QString& accountID);
    QString skypeIDForAccountID(const QString& accountID) const;
    // Null when the address has no item or its text is no dictionary.
    QVariantMap paypalAPICredentialsForPaypalEmail(const QString& email) const;
    void setPaypalAPICredentials(const QVariantMap& credentials, const QString& email);
    bool haveCompletePaypalCredentialsForAccountID(const QString& accountID) const;

    void updateKeychainItems();

    // Fills a pop-up with the item "Default" (representing "EventsDefaultAccountID"), a separator
    // and one item per account (its name, representing its ID), and selects "Default".
    // Operations/widgets, library operations_widgets; main thread.
    void updateAccountsPopup(QComboBox* popup) const;

    // What the account list's read shares with its worker (QMAccountManager.cpp).
    struct ReadState;

private:
    QList<QVariantMap> accountsForMainThread() const;
    // `superseded` is set when the token of a later sign-in was stored for the account ID or user
    // ID, and nothing is stored.
    bool storeToken(const QString& token, const QString& accountID, const QString& accountName,
                    const QString& keychainDescription, SignIn signIn, bool* superseded, QString* error);
    void storeTokenInBackground(const QString& token, const QString& accountID, const QString& accountName,
                                SignIn signIn, QPointer<const QObject> context, WriteDone done);
    bool removeAccount(const QString& accountID, QString* error);
    // Forgets the order of the token stored under `key` in `orders`, and the same token's entry in
    // `others` (by ID and by name).
    void forgetStoredOrder(std::map<QString, quint64>& orders, std::map<QString, quint64>& others, const QString& key);
    // `storedAccountID`: the account of an insert, under "accountID".
    void postChange(const QString& error, const QString& storedAccountID = QString());
    struct Write
    {
        std::function<bool(QString* error)> run;   // on the worker
        bool failureChanges = false;               // a failed write posts the change notification too
        QString storedAccountID;                   // an insert's account, in the notification
        std::function<void(bool written)> settled; // main thread, first
    };
    void writeInBackground(Write write, QPointer<const QObject> context, WriteDone done);

    QMKeychainAccess& m_keychain;
    mutable std::mutex m_listMutex;
    std::shared_ptr<ReadState> m_read;
    // One token store at a time, so that a store's check against the later tokens stored and the
    // store itself are one step; under it, the order of the latest token stored per account ID and
    // per user ID (a name that is eBay's user ID).
    std::mutex m_storeMutex;
    std::map<QString, quint64> m_storedOrderByID;
    std::map<QString, quint64> m_storedOrderByName;
    struct KeptToken
    {
        QString token;
        QString accountName;
        SignIn signIn;
    };
    // Main thread: account ID -> the token the keyring did not take.
    std::map<QString, KeptToken> m_keptTokens;
};
