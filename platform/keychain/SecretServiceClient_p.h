#pragma once
// The desktop's Secret Service spoken to over the session bus, one D-Bus call at a time, each
// within the limits of its own KeyringCall (KeyringCall_p.h). Nothing here waits on GDBus's own
// 25 s call limit: a D-Bus proxy loads its properties within that limit however long its caller
// would wait (libsecret makes such proxies for every item it finds), so no proxy is made, and
// every call is an explicit one that only its KeyringCall bounds. Secrets travel in a plain
// session: the session bus is the user's own, and every keyring offers it. Private to the keychain
// files.
//
//     SecretServiceClient keyring;
//     KeychainFailure failure;
//     std::optional<FoundItems> found;
//     if (keyring.connect(&failure) && keyring.openSession(&failure))
//         found = keyring.search({{"xdg:schema", "org.example.Password"}, {"account", "ann"}}, &failure);
//
// Each operation makes one and drops it when done (its session is closed then). Any thread but a
// window's main thread (see Keychain.h); every call blocks. Failures return false / nullopt and fill
// `failure` (when given) with the kind and the words of KeyringCall::describe.

#include "platform/keychain/KeychainItems.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <gio/gio.h>
#include <optional>

namespace dw::Keychain {

// The D-Bus object paths of the items a search found, each list in the keyring's order.
struct FoundItems
{
    QList<QByteArray> unlocked;
    QList<QByteArray> locked;
};

struct ItemProperties
{
    ItemAttributes attributes; // as stored, "xdg:schema" among them
    QString label;
    QDateTime created; // invalid when the keyring does not say
};

class SecretServiceClient
{
public:
    SecretServiceClient();
    ~SecretServiceClient();
    SecretServiceClient(const SecretServiceClient&) = delete;
    SecretServiceClient& operator=(const SecretServiceClient&) = delete;

    // Reaches the session bus; false, NoSession, when there is none to reach the keyring on (no bus
    // is launched for it, see keyringSessionProblem()).
    bool connect(KeychainFailure* failure);
    // Opens the session that secrets travel in (needed by secrets(), createItem() and setSecret()).
    bool openSession(KeychainFailure* failure);

    // The items whose attributes include all those given.
    std::optional<FoundItems> search(const ItemAttributes& attributes, KeychainFailure* failure);
    // Unlocks the items or collections, where the user may be asked; false, Locked, when any stays
    // locked (a prompt dismissed, a keyring that refused).
    bool unlock(const QList<QByteArray>& objects, KeychainFailure* failure);
    // The secret of each item, by its path; false, Locked, when the keyring withholds any (an item
    // is never left without its secret while the read succeeds).
    std::optional<QHash<QByteArray, QByteArray>> secrets(const QList<QByteArray>& items, KeychainFailure* failure);
    std::optional<ItemProperties> properties(const QByteArray& item, KeychainFailure* failure);

    // The path of the default collection, unlocked (the user may be asked); NoDefaultKeychain
    // when there is none.
    std::optional<QByteArray> defaultCollection(KeychainFailure* failure);
    // A new item in the collection, replacing one with equal attributes when `replace`.
    bool createItem(const QByteArray& collection, const ItemAttributes& attributes, const QString& label,
                    const QByteArray& secret, bool replace, KeychainFailure* failure);
    // createItem() into the default collection that replaces its equal: unlocked when locked, and
    // made when the keyring has none yet.
    bool storeInDefaultCollection(const ItemAttributes& attributes, const QString& label, const QByteArray& secret,
                                  KeychainFailure* failure);
    bool setSecret(const QByteArray& item, const QByteArray& secret, KeychainFailure* failure);
    bool setAttributes(const QByteArray& item, const ItemAttributes& attributes, KeychainFailure* failure);
    bool setLabel(const QByteArray& item, const QString& label, KeychainFailure* failure);
    bool deleteItem(const QByteArray& item, KeychainFailure* failure);

private:
    struct Prompted;
    // Runs the keyring's prompt at `prompt` (none at "/") and waits for the user's answer: its
    // result when completed, null when dismissed.
    bool runPrompt(const QByteArray& prompt, Prompted* answer, KeychainFailure* failure);

    GDBusConnection* m_bus = nullptr;
    QByteArray m_session;
};

} // namespace dw::Keychain
