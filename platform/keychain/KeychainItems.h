#pragma once
// Generic-password items of the keychain handled one by one: found by any of their attributes,
// stored, given a new password, new attributes or a new label, and deleted, each through the
// handle a search gave.
//
// The plain calls of Keychain.h keep one item per key; these calls serve records that the caller
// keys itself (the eBay accounts). A store replaces an item with equal attributes in place, in one
// step (a failed store leaves it as it was); items the caller keys otherwise (an account under
// another name) are the caller's to delete once their successor is stored. Items carry the
// attributes "service", "account", "generic" and "description"; a search matches every attribute
// given and ignores the others.
//
// Every call is synchronous and blocks on D-Bus within the limits of Keychain.h (a keyring that
// does not answer fails it as NoAnswer); call from a worker, never from the main thread nor with
// a lock held that the main thread needs. Failures return false / nullopt and fill a
// KeychainFailure, whose kind says what stood in the way and whose message never contains a
// secret. A search gives every item with its secret or fails: an item the keyring keeps locked, or
// whose secret it does not hand out, fails it, never comes back without its password. An item that
// another program deletes while the search reads it is left out (and said on the console), never
// a failure of the search.
//
//     dw::Keychain::KeychainFailure failure;
//     auto items = dw::Keychain::findGenericItems({{"description", "Tokens"}}, &failure);
//     if (items && !items->empty())
//         dw::Keychain::deleteGenericItem(items->front(), &failure);

#include <QDateTime>
#include <QMap>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace dw::Keychain {

struct KeychainFailure
{
    enum Kind {
        None,
        NotFound,          // the item (or the collection) is gone
        Locked,            // the keyring stayed locked
        PromptUnanswered,  // the keyring asked the user for a password, which was not given in time
        NoDefaultKeychain, // the Secret Service has no default collection, and none was made
        NoAnswer,          // the keyring did not answer within the call's limit (Keychain.h)
        NoSession,         // there is no D-Bus session to reach the keyring on (Keychain.h)
        Absent,            // no keyring runs on the session's bus
        Died,              // the keyring left the bus during the call
        Quitting,          // the thread's stop flag cancelled the call (ScopedKeyringStop)
        Other,
    };
    Kind kind = None;
    QString message;
};

using ItemAttributes = QMap<QString, QString>;

// One item as a search found it; its values are those of the moment of the search.
class GenericItem
{
public:
    GenericItem();
    ~GenericItem();
    GenericItem(const GenericItem&);
    GenericItem& operator=(const GenericItem&);

    // The attribute's text; empty when the item lacks it.
    QString attribute(const QString& name) const;
    QString label() const;
    // Invalid when the keyring does not say.
    QDateTime creationDate() const;
    // When the item's password, attributes or label last changed; invalid when the keyring does not
    // say.
    QDateTime modificationDate() const;
    // The secret as the keyring gave it (empty when the item holds none).
    QString password() const;
    // Whether both stand for one item of the keychain, whichever searches gave them.
    bool isSameItemAs(const GenericItem& other) const;

    struct Private;

private:
    friend struct GenericItemAccess;
    std::shared_ptr<Private> d;
};

// The items whose attributes include all those given, in the keyring's order, with their
// passwords read (the keyring is unlocked when needed; a keyring that stays locked is a failure).
std::optional<std::vector<GenericItem>> findGenericItems(const ItemAttributes& match, KeychainFailure* failure);
// Stores the item in the default collection, replacing an item with equal attributes there in
// place. The collection is unlocked where the keyring keeps it locked, and made where the keyring
// has none (the desktop asks the user for its password, or to choose one for the new keyring);
// NoDefaultKeychain when none was made.
[[nodiscard]] bool storeGenericItem(const ItemAttributes& attributes, const QString& label, const QString& password,
                                    KeychainFailure* failure);
[[nodiscard]] bool setGenericItemPassword(const GenericItem& item, const QString& password, KeychainFailure* failure);
// Replaces all attributes of the item and, when label is not null, its label.
[[nodiscard]] bool setGenericItemAttributes(const GenericItem& item, const ItemAttributes& attributes,
                                            const QString& label, KeychainFailure* failure);
// True when the item is gone afterwards, also when another program deleted it first.
[[nodiscard]] bool deleteGenericItem(const GenericItem& item, KeychainFailure* failure);
// The default collection exists and is unlocked (unlocking it when needed).
[[nodiscard]] bool canAccessDefaultCollection(KeychainFailure* failure);

} // namespace dw::Keychain
