#pragma once
// The desktop's Secret Service through libsecret, the desktop's own client of it, for one keychain
// operation: a service object of the operation's own on the session bus, with the session that
// secrets travel in. libsecret opens that session encrypted
// (dh-ietf1024-sha256-aes128-cbc-pkcs7) wherever the keyring offers it, so that no secret crosses
// the bus in clear, and it is closed when the object goes. A locked item is unlocked through the
// keyring's own prompt, as libsecret does it (the desktop asks the user for the keyring's password).
//
// Every libsecret call runs within a KeyringCall of its own (KeyringCall_p.h): its cancellable and
// limits, a stop flag, and the session bus's own limit of a D-Bus call (25 s), which libsecret keeps
// for each call it makes. Private to the keychain files.
//
//     SecretServiceClient keyring;
//     KeychainFailure failure;
//     std::optional<QList<FoundItem>> found;
//     if (keyring.connect(&failure))
//         found = keyring.search({{"xdg:schema", "org.example.Password"}, {"account", "ann"}},
//                                SecretServiceClient::Search::All, &failure);
//
// Each operation makes one and drops it when done, on the thread that made it: any thread but a
// window's main thread (see Keychain.h); every call blocks. Failures return false / nullopt and
// fill `failure` (when given) with the kind and the words of KeyringCall::describe; no failure's
// words hold a secret.

#include "platform/keychain/KeychainItems.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <gio/gio.h>
#include <libsecret/secret.h>
#include <optional>

namespace dw::Keychain {

// One item as a search found it, unlocked.
struct FoundItem
{
    QByteArray path;           // its D-Bus object path, by which it is changed or deleted later
    ItemAttributes attributes; // as stored, "xdg:schema" among them
    QString label;
    QDateTime created;  // invalid when the keyring does not say
    QDateTime modified; // when its secret, attributes or label last changed; invalid when not said
    QByteArray secret;  // empty unless the search read the secrets
};

class SecretServiceClient
{
public:
    SecretServiceClient();
    ~SecretServiceClient();
    SecretServiceClient(const SecretServiceClient&) = delete;
    SecretServiceClient& operator=(const SecretServiceClient&) = delete;

    // Reaches the Secret Service and opens the session. False, NoSession, when there is no bus to
    // reach it on (no bus is launched for it, see keyringSessionProblem()).
    bool connect(KeychainFailure* failure);

    enum class Search {
        First,           // the first item found (one the keyring keeps unlocked before a locked one)
        FirstWithSecret, // that, with its secret
        All,             // every item found
        AllWithSecrets,  // every item, with their secrets
    };
    // The items whose attributes include all those given, each unlocked first where the keyring
    // keeps it locked (the user may be asked). False, Locked, when any stays locked (a prompt
    // dismissed) or the keyring withholds a secret asked for: an item never comes back locked, nor
    // without its secret. An item that goes while it is read (another program deleted it after the
    // keyring named it) is left out, and said on the console: another program's write never fails
    // the whole search.
    std::optional<QList<FoundItem>> search(const ItemAttributes& attributes, Search what, KeychainFailure* failure);

    // Stores the item in the default collection through libsecret's own store, which replaces an
    // item with equal attributes there in place, in one step, has the keyring unlock the collection
    // where it is locked (the user may be asked for its password) and, where the keyring has none,
    // has it make one (the desktop asks the user to choose the new keyring's password).
    // NoDefaultKeychain when none was made (that prompt dismissed), PromptUnanswered when the user
    // left a prompt unanswered.
    bool store(const ItemAttributes& attributes, const QString& label, const QByteArray& secret,
               KeychainFailure* failure);
    // The default collection exists and is unlocked, unlocking it where needed.
    bool unlockDefaultCollection(KeychainFailure* failure);

    // Changes of an item a search gave, by its path. NotFound when it is gone.
    bool setSecret(const QByteArray& item, const QByteArray& secret, KeychainFailure* failure);
    // Replaces all its attributes and, when `label` is not null, its label.
    bool setAttributes(const QByteArray& item, const ItemAttributes& attributes, const QString& label,
                       KeychainFailure* failure);
    bool deleteItem(const QByteArray& item, KeychainFailure* failure);

private:
    // What became of an item the keyring named: read, gone meanwhile (another program deleted it),
    // or a failure.
    enum class ItemRead { Read, Gone, Failed };
    // The item at `path`, held in `item`.
    ItemRead itemAt(const char* path, SecretItem** item, KeychainFailure* failure);
    // The item's secret read again by itself, where reading it with the others gave none.
    ItemRead secretOf(SecretItem* item, KeychainFailure* failure);

    // Unlocks the items the attributes match that the keyring keeps locked (the user may be asked):
    // false, Locked, when any stays locked.
    bool unlockMatching(const ItemAttributes& attributes, KeychainFailure* failure);

    GMainContext* m_context = nullptr;
    SecretService* m_service = nullptr;
};

} // namespace dw::Keychain
