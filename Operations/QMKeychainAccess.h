#pragma once
// The keychain items of the application: one generic-password item per eBay account (the token
// as password, the account name and ID as attributes) and one per PayPal address (its API
// credentials). Items are found by account ID plus description, and listed by description.
//
// Every call with an error out-parameter clears it first and, on failure, sets it to a user text
// ("Error while accessing the Keychain: …"); results are false, null or nullopt then. Nothing here
// raises. The calls block on D-Bus: any thread, never with a lock held that the main thread needs.
// The last account list is cached until an item is created, changed or deleted through this
// object; the cache is replaced as a whole under a short lock.
//
//     QString error;
//     auto& keychain = QMKeychainAccess::sharedQMKeychainAccess();
//     if (!keychain.createNewGenericPasswordItemForAccountName(name, id, kQMKeychainTokenDescription, token, &error))
//         showKeychainError(error);

#include "platform/keychain/KeychainItems.h"

#include <QList>
#include <QStringList>
#include <QVariantMap>
#include <memory>
#include <mutex>
#include <optional>

inline constexpr const char* kQMKeychainTokenDescription = "Quillmart Vodar eBay Token";
inline constexpr const char* kQMKeychainPayPalCredentialsDescription = "Quillmart PayPal Credentials";

class QMKeychainAccess
{
public:
    static QMKeychainAccess& sharedQMKeychainAccess();
    static QMKeychainAccess& sharedInstance() { return sharedQMKeychainAccess(); }

    virtual ~QMKeychainAccess() = default;
    QMKeychainAccess(const QMKeychainAccess&) = delete;
    QMKeychainAccess& operator=(const QMKeychainAccess&) = delete;

    bool canAccessDefaultKeychainWithOutError(QString* error);
    // Stores the item through the keyring's own store: an item with equal attributes (the same
    // name, ID and description) is replaced in place, in one step; a keyring without a default
    // keyring makes one (the desktop asks the seller to choose its password). `kind`, when given,
    // says what kind of failure it was.
    virtual bool createNewGenericPasswordItemForAccountName(const QString& accountName, const QString& accountID,
                                                            const QString& description, const QString& password,
                                                            QString* error,
                                                            dw::Keychain::KeychainFailure::Kind* kind = nullptr);
    bool changePassword(const QString& password, const QString& accountID, const QString& description, QString* error);
    bool changeAccountName(const QString& accountName, const QString& accountID, const QString& description,
                           QString* error);
    // Gives every item of the description that has no account ID a new UUID; true even when
    // single items fail.
    bool updateKeychainItemsWithDescription(const QString& description, QString* error);
    // The first item with that account ID and description.
    std::optional<dw::Keychain::GenericItem> getItemForAccountID(const QString& accountID, const QString& description,
                                                                 QString* error);
    // Every item with that account ID and description.
    std::optional<std::vector<dw::Keychain::GenericItem>> itemsForAccountID(const QString& accountID,
                                                                            const QString& description, QString* error);
    // Every item of the description. `kind`, when given, says what kind of failure it was.
    std::optional<std::vector<dw::Keychain::GenericItem>>
    itemsWithDescription(const QString& description, QString* error,
                         dw::Keychain::KeychainFailure::Kind* kind = nullptr);
    // Null when there is no such item.
    QString passwordForItemWithAccountID(const QString& accountID, const QString& description, QString* error);
    std::optional<QStringList> allPasswordsWithDescription(const QString& description, QString* error);
    // One map per account with a password: "token", "name" ("Untitled Account" for an empty name),
    // "modDate" (when its token was stored) and, when the item has one, "accountID"; the account
    // made first comes first (then by name). Items that share an account ID are one account, the
    // item stored last. An item another program deletes while the list is read is left out.
    std::optional<QList<QVariantMap>>
    allAccountDescriptionsWithDescription(const QString& description, QString* error,
                                          dw::Keychain::KeychainFailure::Kind* kind = nullptr);
    // The list allAccountDescriptionsWithDescription() would give from its cache, without asking
    // the keychain; null when it has none.
    std::shared_ptr<const QList<QVariantMap>> cachedAccountDescriptions() const;
    bool removeItemWithAccountID(const QString& accountID, const QString& description, QString* error);
    // Deletes items a search gave; the first failure is reported and the rest are still tried.
    bool removeItems(const std::vector<dw::Keychain::GenericItem>& items, QString* error);

    // "Error while accessing the Keychain: %@" with the text of the code.
    static QString localizedErrorForKeychainServicesResultCode(int code);
    // "Error while accessing the Keychain: <text>", for a failure no code says (the keyring's words).
    static QString localizedErrorWithText(const QString& text);
    // What the user can do about a failure of that kind, in words ("Unlock the keyring, then try
    // again."); null where nothing is to be done (none, an item not found, the quit).
    static QString localizedRemedyForFailure(dw::Keychain::KeychainFailure::Kind kind);
    // The keychain result code that stands for a failure of the Secret Service.
    static int resultCodeForFailure(const dw::Keychain::KeychainFailure& failure);

    // Forgets the cached account list (tests; another process may have changed the keychain).
    void clearCache();

protected:
    // Tests make their own to inject failures; the program uses the shared one.
    QMKeychainAccess() = default;

private:
    bool report(const dw::Keychain::KeychainFailure& failure, QString* error) const;

    mutable std::mutex m_cacheMutex;
    std::shared_ptr<const QList<QVariantMap>> m_cachedAccountDescriptions;
    quint64 m_cacheGeneration = 0; // counts the clearings, so that a read older than one is not kept
};
