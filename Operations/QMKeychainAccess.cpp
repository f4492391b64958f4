/*
 * Wraps the platform keyring's generic password items for the program's accounts. Each item
 * carries the attributes account (the name), generic (the account ID), description and service,
 * with the token as its password. Lookups, stores, changes and removals go straight to
 * dw::Keychain, and report() turns a failure into a localized error text. The account-description
 * list is cached behind m_cacheMutex. Each method that writes or removes items clears the cache
 * and bumps a generation counter, so a list read while such a change happens is returned but not
 * kept.
 */
#include "Operations/QMKeychainAccess.h"

#include "platform/core/ConsoleOutput.h"
#include "platform/core/Localization.h"

#include <QDateTime>
#include <QUuid>
#include <algorithm>
#include <utility>

using dw::Keychain::GenericItem;
using dw::Keychain::ItemAttributes;
using dw::Keychain::KeychainFailure;

namespace {

struct ResultCodeText
{
    int code;
    const char* text;
};

// The keychain's result codes, as the program has always worded them.
constexpr ResultCodeText kResultCodeTexts[] = {
    {-25319, "The preference domain specified is invalid."},
    {-25318, "The attempt to create a certificate chain failed."},
    {-25317, "The data is not modifiable."},
    {-25316, "The data is not available."},
    {-25315, "User interaction is required."},
    {-25314, "There is no policy module available."},
    {-25313, "There is no certificate module available."},
    {-25312, "There is no storage module available."},
    {-25311, "The key size is not allowed."},
    {-25310, "The version is incorrect."},
    {-25309, "The attribute is read-only."},
    {-25308, "Interaction with the security server is not allowed."},
    {-25307, "A default keychain does not exist."},
    {-25306, "The keychain item class does not exist."},
    {-25305, "The search reference is invalid."},
    {-25304, "The item reference is invalid."},
    {-25303, "The attribute does not exist."},
    {-25302, "The data is too large for this particular data type."},
    {-25301, "The buffer is too small."},
    {-25300, "The item cannot be found."},
    {-25299, "The item already exists."},
    {-25298, "The callback is not valid."},
    {-25297, "More than one callback of the same name exists."},
    {-25296, "A keychain with the same name already exists."},
    {-25295, "The keychain is not valid."},
    {-25294, "The keychain does not exist."},
    {-25293, "Authorization/authentication failed."},
    {-25292, "Read-only error"},
    {-25291, "No trust results are available."},
    {-25264, "MAC verification failed during PKCS12 import."},
    {-25263, "No trust settings were found."},
    {-25262, "The trust settings are invalid."},
    {-25261, "The password reference was invalid."},
    {-25260, "Passphrase is required for import/export."},
    {-25259, "An attempt was made to import multiple private keys."},
    {-25258, "Key material must be wrapped for export."},
    {-25257, "Unknown format in import."},
    {-25256, "Import/export format unsupported."},
    {-25245, "No trust results are available."},
    {-25244, "An invalid attempt to change the owner of an item."},
    {-25243, "The specified item has no access control."},
    {-25242, "The trust setting is invalid."},
    {-25241, "The policy specified cannot be found."},
    {-25240, "The access control list is not in standard simple form."},
};

constexpr int kItemNotFound = -25300;

// Carries over only these four attributes, and only those that are not empty, as the base for
// rewriting an item's attributes; any other attribute of the item is not in the result.
ItemAttributes attributesOf(const GenericItem& item)
{
    ItemAttributes attributes;
    for (const char* name : {"service", "account", "generic", "description"}) {
        const QString value = item.attribute(QLatin1String(name));
        if (!value.isEmpty())
            attributes.insert(QLatin1String(name), value);
    }
    return attributes;
}

// The account's name as the list gives it.
QString nameOf(const GenericItem& item)
{
    const QString name = item.attribute(QStringLiteral("account"));
    // An item whose account attribute is missing or empty is listed under the localized "Untitled
    // Account".
    return name.isEmpty() ? dw::localized("Untitled Account") : name;
}

// When the item's password was stored last: its change where the keyring dates one, else its
// making; now where the keyring says neither.
QDateTime storedLast(const GenericItem& item)
{
    if (item.modificationDate().isValid())
        return item.modificationDate();
    return item.creationDate().isValid() ? item.creationDate() : QDateTime::currentDateTimeUtc();
}

} // namespace

QMKeychainAccess& QMKeychainAccess::sharedQMKeychainAccess()
{
    // A function-local static: constructed once on the first call, even when threads race to make
    // that call.
    static QMKeychainAccess instance;
    return instance;
}

// Codes not in the table fall back to the unknown-error text; that includes 0 and the -1 that
// resultCodeForFailure gives unmapped kinds. The chosen text is localized, then put into the
// framing sentence in place of "%@".
QString QMKeychainAccess::localizedErrorForKeychainServicesResultCode(int code)
{
    QString text = dw::localized("Unknown Keychain Access Error");
    for (const auto& entry : kResultCodeTexts) {
        if (entry.code == code) {
            text = dw::localized(entry.text);
            break;
        }
    }
    return dw::localized("Error while accessing the Keychain: %@").replace(QLatin1String("%@"), text);
}

QString QMKeychainAccess::localizedErrorWithText(const QString& text)
{
    return dw::localized("Error while accessing the Keychain: %@").replace(QLatin1String("%@"), text);
}

// Kinds with a fixed code map to it and None gives 0. Every other kind gives -1, which report()
// treats as a keyring failure best told in the failure's own message.
int QMKeychainAccess::resultCodeForFailure(const KeychainFailure& failure)
{
    switch (failure.kind) {
    case KeychainFailure::NotFound:
        return kItemNotFound;
    case KeychainFailure::Locked:
        return -25308;
    case KeychainFailure::NoDefaultKeychain:
        return -25307;
    case KeychainFailure::None:
        return 0;
    case KeychainFailure::PromptUnanswered:
    case KeychainFailure::NoAnswer:
    case KeychainFailure::NoSession:
    case KeychainFailure::Absent:
    case KeychainFailure::Died:
    case KeychainFailure::Quitting:
    case KeychainFailure::Other:
        break;
    }
    return -1;
}

// None, NotFound and Quitting get an empty string, meaning no advice is shown.
QString QMKeychainAccess::localizedRemedyForFailure(KeychainFailure::Kind kind)
{
    switch (kind) {
    case KeychainFailure::Locked:
        return dw::localized("Unlock the keyring (the desktop asks for its password, or its passwords and keys "
                             "application unlocks it), then try again.");
    case KeychainFailure::NoSession:
    case KeychainFailure::Absent:
        return dw::localized("Start the desktop’s keyring (log in to a desktop session that runs one), then try "
                             "again.");
    case KeychainFailure::Died:
        return dw::localized("Start the desktop’s keyring again (or log in again), then try again.");
    case KeychainFailure::NoAnswer:
        return dw::localized("If the desktop asks for the keyring’s password, answer it; otherwise start the "
                             "desktop’s keyring again, then try again.");
    case KeychainFailure::PromptUnanswered:
        return dw::localized("Try again, and give the keyring its password when the desktop asks for it.");
    case KeychainFailure::NoDefaultKeychain:
        return dw::localized("Try again, and choose a password for the new keyring when the desktop asks for one.");
    case KeychainFailure::Other:
        return dw::localized("Try again; if the keyring fails again, start it again.");
    case KeychainFailure::None:
    case KeychainFailure::NotFound:
    case KeychainFailure::Quitting:
        break;
    }
    return {};
}

// Fills error only when one is given, and always returns false, so callers write "done ||
// report(...)" and still return false on failure. Locked, NoDefaultKeychain and any kind without a
// code use the failure's own message when it has one, with everything up to and including the
// first ": " cut off, so "A: B" reads "B". All other failures, and those without a message, get
// the table text for their code.
bool QMKeychainAccess::report(const KeychainFailure& failure, QString* error) const
{
    if (!error)
        return false;
    const bool keyrings = failure.kind == KeychainFailure::Locked ||
                          failure.kind == KeychainFailure::NoDefaultKeychain || resultCodeForFailure(failure) == -1;
    if (keyrings && !failure.message.isEmpty()) {
        // No code says it as the keyring's own words do ("The keyring did not answer within ...", a
        // locked keyring, one gone from the bus or not running, no session to reach it on, a prompt
        // left unanswered, no keyring made to keep the item in).
        QString text = failure.message;
        text.remove(0, text.indexOf(QLatin1String(": ")) + 2);
        *error = localizedErrorWithText(text);
        return false;
    }
    *error = localizedErrorForKeychainServicesResultCode(resultCodeForFailure(failure));
    return false;
}

// Hands out the shared list itself, so a reader keeps a valid list even after clearCache() drops
// the cache's reference to it.
std::shared_ptr<const QList<QVariantMap>> QMKeychainAccess::cachedAccountDescriptions() const
{
    std::lock_guard lock(m_cacheMutex);
    return m_cachedAccountDescriptions;
}

// Called after each write or removal whether or not it worked; the generation bump stops a listing
// that began earlier from caching its result.
void QMKeychainAccess::clearCache()
{
    std::lock_guard lock(m_cacheMutex);
    m_cachedAccountDescriptions.reset();
    ++m_cacheGeneration;
}

// The failure's details are dropped; any failure gets the same fixed text.
bool QMKeychainAccess::canAccessDefaultKeychainWithOutError(QString* error)
{
    if (error)
        error->clear();
    KeychainFailure failure;
    if (dw::Keychain::canAccessDefaultCollection(&failure))
        return true;
    if (error)
        *error = dw::localized("Could not read and write to the default keychain.");
    return false;
}

// The description is stored both as description and as service. The cache is cleared and kind is
// filled whether or not the store worked.
bool QMKeychainAccess::createNewGenericPasswordItemForAccountName(const QString& accountName, const QString& accountID,
                                                                  const QString& description, const QString& password,
                                                                  QString* error, KeychainFailure::Kind* kind)
{
    if (error)
        error->clear();
    const ItemAttributes attributes{{QStringLiteral("account"), accountName},
                                    {QStringLiteral("generic"), accountID},
                                    {QStringLiteral("description"), description},
                                    {QStringLiteral("service"), description}};
    KeychainFailure failure;
    const bool stored = dw::Keychain::storeGenericItem(attributes, accountName, password, &failure);
    clearCache();
    if (kind)
        *kind = failure.kind;
    return stored || report(failure, error);
}

// An empty result is a success with no error text; only a failed search returns nullopt with the
// error filled.
std::optional<std::vector<GenericItem>> QMKeychainAccess::itemsForAccountID(const QString& accountID,
                                                                            const QString& description, QString* error)
{
    if (error)
        error->clear();
    KeychainFailure failure;
    auto items = dw::Keychain::findGenericItems(
        {{QStringLiteral("generic"), accountID}, {QStringLiteral("description"), description}}, &failure);
    if (!items)
        report(failure, error);
    return items;
}

std::optional<std::vector<GenericItem>>
QMKeychainAccess::itemsWithDescription(const QString& description, QString* error, KeychainFailure::Kind* kind)
{
    if (error)
        error->clear();
    KeychainFailure failure;
    auto items = dw::Keychain::findGenericItems({{QStringLiteral("description"), description}}, &failure);
    if (!items)
        report(failure, error);
    if (kind)
        *kind = failure.kind;
    return items;
}

// Of several matches, the first one the keyring returns is used. No match at all is reported as
// the item-not-found code, so error gets that table text.
std::optional<GenericItem> QMKeychainAccess::getItemForAccountID(const QString& accountID, const QString& description,
                                                                 QString* error)
{
    const auto items = itemsForAccountID(accountID, description, error);
    if (!items)
        return std::nullopt;
    if (items->empty()) {
        report({KeychainFailure::NotFound, {}}, error);
        return std::nullopt;
    }
    return items->front();
}

bool QMKeychainAccess::changePassword(const QString& password, const QString& accountID, const QString& description,
                                      QString* error)
{
    const auto item = getItemForAccountID(accountID, description, error);
    if (!item)
        return false;
    KeychainFailure failure;
    const bool changed = dw::Keychain::setGenericItemPassword(*item, password, &failure);
    clearCache();
    return changed || report(failure, error);
}

bool QMKeychainAccess::changeAccountName(const QString& accountName, const QString& accountID,
                                         const QString& description, QString* error)
{
    const auto item = getItemForAccountID(accountID, description, error);
    if (!item)
        return false;
    // Starting from the item's own attributes keeps its ID, description and service; only the
    // account name changes.
    ItemAttributes attributes = attributesOf(*item);
    attributes.insert(QStringLiteral("account"), accountName);
    KeychainFailure failure;
    const bool changed = dw::Keychain::setGenericItemAttributes(*item, attributes, accountName, &failure);
    clearCache();
    return changed || report(failure, error);
}

// Gives each item of the description that lacks an account ID a new one, an upper-case UUID
// without braces; items that already have one are left alone. Returns true once the items could be
// listed, even when some could not be changed.
bool QMKeychainAccess::updateKeychainItemsWithDescription(const QString& description, QString* error)
{
    const auto items = itemsWithDescription(description, error);
    if (!items)
        return false;
    for (const auto& item : *items) {
        if (!item.attribute(QStringLiteral("generic")).isEmpty())
            continue;
        ItemAttributes attributes = attributesOf(item);
        attributes.insert(QStringLiteral("generic"), QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
        KeychainFailure failure;
        // One item that cannot be changed must not keep the others from their ID.
        (void)dw::Keychain::setGenericItemAttributes(item, attributes, QString(), &failure);
    }
    clearCache();
    return true;
}

// A null string when the item cannot be found or read; error then holds the reason set by
// getItemForAccountID.
QString QMKeychainAccess::passwordForItemWithAccountID(const QString& accountID, const QString& description,
                                                       QString* error)
{
    const auto item = getItemForAccountID(accountID, description, error);
    return item ? item->password() : QString();
}

// Items with an empty password are left out; nullopt comes back only when listing the items fails.
std::optional<QStringList> QMKeychainAccess::allPasswordsWithDescription(const QString& description, QString* error)
{
    const auto items = itemsWithDescription(description, error);
    if (!items)
        return std::nullopt;
    QStringList passwords;
    for (const auto& item : *items) {
        if (!item.password().isEmpty())
            passwords.append(item.password());
    }
    return passwords;
}

// A cached list is returned at once, with kind left at None. Otherwise the generation is noted
// before the keychain is read outside the lock, so a write made meanwhile can be detected at the
// end.
std::optional<QList<QVariantMap>> QMKeychainAccess::allAccountDescriptionsWithDescription(const QString& description,
                                                                                          QString* error,
                                                                                          KeychainFailure::Kind* kind)
{
    if (error)
        error->clear();
    if (kind)
        *kind = KeychainFailure::None;
    quint64 generation = 0;
    {
        std::lock_guard lock(m_cacheMutex);
        if (m_cachedAccountDescriptions)
            return *m_cachedAccountDescriptions;
        generation = m_cacheGeneration;
    }
    const auto items = itemsWithDescription(description, error, kind);
    if (!items)
        return std::nullopt;
    // One account, one item: where items share an account ID (a store of an older release left the
    // replaced item, or its removal failed), the one stored last is the account, never the token it
    // replaced.
    std::vector<const GenericItem*> accounts;
    for (const auto& item : *items) {
        // An item that cannot be read, or carries no token, is no account.
        if (item.password().isEmpty())
            continue;
        const QString accountID = item.attribute(QStringLiteral("generic"));
        // Items with an empty account ID never match, so each of them stays an account of its own.
        const auto same = std::find_if(accounts.begin(), accounts.end(), [&](const GenericItem* account) {
            return !accountID.isEmpty() && account->attribute(QStringLiteral("generic")) == accountID;
        });
        if (same == accounts.end()) {
            accounts.push_back(&item);
            continue;
        }
        dw::consoleWrite(QStringLiteral("keychain: the account %1 has more than one item; the one stored last is used")
                             .arg(accountID));
        // Only a strictly later date replaces the kept item; with equal dates the item met first
        // stays.
        if (storedLast(item) > storedLast(**same))
            *same = &item;
    }
    // The Secret Service hands items out in no lasting order; the account made first comes first, so
    // that the default account and the account menus stay the same from one start to the next, also
    // when an account's token is stored again.
    const auto made = [](const GenericItem& item) {
        return item.creationDate().isValid() ? item.creationDate() : storedLast(item);
    };
    // Ties on date fall to the name; stable_sort keeps the keyring's order for items that are
    // equal in both.
    std::stable_sort(accounts.begin(), accounts.end(), [&](const GenericItem* a, const GenericItem* b) {
        if (made(*a) != made(*b))
            return made(*a) < made(*b);
        return nameOf(*a) < nameOf(*b);
    });
    auto descriptions = std::make_shared<QList<QVariantMap>>();
    for (const GenericItem* item : accounts) {
        QVariantMap account;
        account.insert(QStringLiteral("token"), item->password());
        account.insert(QStringLiteral("name"), nameOf(*item));
        // When the token was stored: a token stored again under the same name and ID replaces the
        // item's password in place, which the keyring dates as the item's change, not its making.
        account.insert(QStringLiteral("modDate"), storedLast(*item));
        const QString accountID = item->attribute(QStringLiteral("generic"));
        if (!accountID.isEmpty())
            account.insert(QStringLiteral("accountID"), accountID);
        descriptions->append(account);
    }
    // An item changed while the list was read (another thread stored or removed one): the list
    // may be from before, and is not kept for later readers.
    std::lock_guard lock(m_cacheMutex);
    // Example: a listing notes generation 4, another thread changes a password, and clearCache()
    // makes it 5. The listing still returns its result but leaves the cache empty, so the next
    // call reads the keychain again.
    if (generation == m_cacheGeneration)
        m_cachedAccountDescriptions = descriptions;
    return *descriptions;
}

// Removes only the first matching item; other items with the same account ID stay in the keyring.
bool QMKeychainAccess::removeItemWithAccountID(const QString& accountID, const QString& description, QString* error)
{
    const auto item = getItemForAccountID(accountID, description, error);
    if (!item)
        return false;
    return removeItems({*item}, error);
}

// Tries every item even after a failure. Error keeps only the first failure's text, because once
// removedAll is false report() is no longer called. The cache is cleared whatever the outcome, and
// the result is true only when every removal worked.
bool QMKeychainAccess::removeItems(const std::vector<GenericItem>& items, QString* error)
{
    if (error)
        error->clear();
    bool removedAll = true;
    for (const auto& item : items) {
        KeychainFailure failure;
        if (!dw::Keychain::deleteGenericItem(item, &failure) && removedAll)
            removedAll = report(failure, error);
    }
    clearCache();
    return removedAll;
}
