// The session's object path (secret_service_get_session_dbus_path), by which it is closed, and the
// search and unlock by object path are in libsecret's D-Bus path interface.
#define SECRET_API_SUBJECT_TO_CHANGE
#include "SecretServiceClient_p.h"

#include "KeyringCall_p.h"
#include "platform/core/ConsoleOutput.h"
#include "platform/core/Localization.h"
#include "platform/keychain/Keychain.h"

#include <memory>
#include <utility>

namespace dw::Keychain {

namespace {

struct ObjectUnref
{
    void operator()(gpointer object) const { g_object_unref(object); }
};
using Item = std::unique_ptr<SecretItem, ObjectUnref>;
using Collection = std::unique_ptr<SecretCollection, ObjectUnref>;

struct ValueUnref
{
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using Value = std::unique_ptr<SecretValue, ValueUnref>;

// A list of items that libsecret hands out, each held.
class ItemList
{
public:
    explicit ItemList(GList* items = nullptr) : m_items(items) {}
    ~ItemList() { g_list_free_full(m_items, g_object_unref); }
    ItemList(ItemList&& other) noexcept : m_items(std::exchange(other.m_items, nullptr)) {}
    ItemList& operator=(ItemList&& other) noexcept
    {
        std::swap(m_items, other.m_items);
        return *this;
    }
    ItemList(const ItemList&) = delete;
    ItemList& operator=(const ItemList&) = delete;

    GList* list() const { return m_items; }
    // Takes the item's reference.
    void append(SecretItem* item) { m_items = g_list_append(m_items, item); }

private:
    GList* m_items;
};

// A null-terminated list of D-Bus object paths that libsecret hands out, held.
class Paths
{
public:
    explicit Paths(gchar** paths) : m_paths(paths) {}
    ~Paths() { g_strfreev(m_paths); }
    Paths(Paths&& other) noexcept : m_paths(std::exchange(other.m_paths, nullptr)) {}
    Paths& operator=(Paths&& other) noexcept
    {
        std::swap(m_paths, other.m_paths);
        return *this;
    }
    Paths(const Paths&) = delete;
    Paths& operator=(const Paths&) = delete;

    gchar** paths() const { return m_paths; }
    bool isEmpty() const { return !m_paths || !m_paths[0]; }

private:
    gchar** m_paths;
};

// The attribute table libsecret's calls take, its strings owned for the duration of one call.
class Attributes
{
public:
    explicit Attributes(const ItemAttributes& attributes)
        : m_table(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free))
    {
        for (auto it = attributes.begin(); it != attributes.end(); ++it)
            g_hash_table_insert(m_table, g_strdup(it.key().toUtf8().constData()),
                                g_strdup(it.value().toUtf8().constData()));
    }
    ~Attributes() { g_hash_table_unref(m_table); }
    Attributes(const Attributes&) = delete;
    Attributes& operator=(const Attributes&) = delete;

    GHashTable* table() const { return m_table; }

private:
    GHashTable* m_table;
};

void fail(KeychainFailure* failure, KeychainFailure::Kind kind, const QString& words)
{
    if (failure)
        *failure = {kind, QStringLiteral("keychain: %1").arg(words)};
}

bool failLocked(KeychainFailure* failure)
{
    fail(failure, KeychainFailure::Locked, localized("The keyring is locked."));
    return false;
}

Value secretValue(const QByteArray& secret)
{
    return Value(secret_value_new(secret.constData(), gssize(secret.size()), "text/plain"));
}

ItemAttributes attributesOf(SecretItem* item)
{
    ItemAttributes attributes;
    GHashTable* table = secret_item_get_attributes(item);
    if (!table)
        return attributes;
    GHashTableIter iter;
    gpointer name = nullptr;
    gpointer value = nullptr;
    g_hash_table_iter_init(&iter, table);
    while (g_hash_table_iter_next(&iter, &name, &value))
        attributes.insert(QString::fromUtf8(static_cast<const char*>(name)),
                          QString::fromUtf8(static_cast<const char*>(value)));
    g_hash_table_unref(table);
    return attributes;
}

bool hasSecret(SecretItem* item)
{
    SecretValue* secret = secret_item_get_secret(item);
    if (!secret)
        return false;
    secret_value_unref(secret);
    return true;
}

// A prompt that ended without an answer: the call's limit passed while the user was asked, or the
// program quits. libsecret ends such a prompt by dismissing it, which completes the call without an
// error: named here as what it was, never taken for the user's answer.
bool endedUnanswered(const KeyringCall& call, KeychainFailure* failure)
{
    if (call.kind() != KeyringCall::Kind::Prompt || (!call.timedOut() && !call.stopped()))
        return false;
    if (failure)
        *failure = {call.kindOf(nullptr), QStringLiteral("keychain: %1").arg(call.describe(nullptr))};
    return true;
}

// libsecret's own completion of a prompt takes one that ends with no answer and no error (dismissed,
// as at the end of a call's limit) for a failure, returns no error for it, and so never completes
// the call that waits for it. This completes such a prompt as dismissed: the service's prompts go
// through it.
void promptCompleted(GObject* prompt, GAsyncResult* result, gpointer data)
{
    auto* task = static_cast<GTask*>(data);
    GError* error = nullptr;
    GVariant* answer = secret_prompt_perform_finish(SECRET_PROMPT(prompt), result, &error);
    if (error)
        g_task_return_error(task, error);
    else
        g_task_return_pointer(task, answer, reinterpret_cast<GDestroyNotify>(g_variant_unref));
    g_object_unref(task);
}

void promptAsync(SecretService* service, SecretPrompt* prompt, const GVariantType* answerType,
                 GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data)
{
    GTask* task = g_task_new(service, cancellable, callback, data);
    secret_prompt_perform(prompt, nullptr, answerType, cancellable, promptCompleted, task);
}

GVariant* promptFinish(SecretService*, GAsyncResult* result, GError** error)
{
    return static_cast<GVariant*>(g_task_propagate_pointer(G_TASK(result), error));
}

void serviceClassInit(gpointer serviceClass, gpointer)
{
    auto* service = static_cast<SecretServiceClass*>(serviceClass);
    service->prompt_async = promptAsync;
    service->prompt_finish = promptFinish;
}

// The Secret Service object of our operations: libsecret's, with the completion of prompts above.
GType serviceType()
{
    static const GType type =
        g_type_register_static_simple(SECRET_TYPE_SERVICE, "DwKeychainSecretService", sizeof(SecretServiceClass),
                                      serviceClassInit, sizeof(SecretService), nullptr, GTypeFlags(0));
    return type;
}

// The default collection, unlocked (the user may be asked): null with the failure, NoDefaultKeychain
// when the keyring has none.
Collection unlockedDefaultCollection(SecretService* service, KeychainFailure* failure)
{
    Collection collection;
    {
        const KeyringCall call;
        GError* error = nullptr;
        collection.reset(secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE,
                                                          call.cancellable(), &error));
        if (takeFailure(error, call, failure))
            return nullptr;
    }
    if (!collection) {
        fail(failure, KeychainFailure::NoDefaultKeychain, QStringLiteral("there is no default keyring"));
        return nullptr;
    }
    if (!secret_collection_get_locked(collection.get()))
        return collection;
    // The keyring asks the user for its password: a prompt's wait.
    const KeyringCall call(KeyringCall::Kind::Prompt);
    GError* error = nullptr;
    GList unlock{collection.get(), nullptr, nullptr};
    (void)secret_service_unlock_sync(service, &unlock, call.cancellable(), nullptr, &error);
    if (takeFailure(error, call, failure) || endedUnanswered(call, failure))
        return nullptr;
    // A prompt dismissed: the collection stays locked.
    if (secret_collection_get_locked(collection.get())) {
        failLocked(failure);
        return nullptr;
    }
    return collection;
}

FoundItem foundItem(SecretItem* item)
{
    FoundItem found;
    found.path = QByteArray(g_dbus_proxy_get_object_path(G_DBUS_PROXY(item)));
    found.attributes = attributesOf(item);
    gchar* label = secret_item_get_label(item);
    found.label = QString::fromUtf8(label);
    g_free(label);
    if (const guint64 created = secret_item_get_created(item); created > 0)
        found.created = QDateTime::fromSecsSinceEpoch(qint64(created), Qt::UTC);
    if (const guint64 modified = secret_item_get_modified(item); modified > 0)
        found.modified = QDateTime::fromSecsSinceEpoch(qint64(modified), Qt::UTC);
    if (SecretValue* secret = secret_item_get_secret(item)) {
        gsize length = 0;
        const gchar* bytes = secret_value_get(secret, &length);
        found.secret = QByteArray(bytes, qsizetype(length));
        secret_value_unref(secret);
    }
    return found;
}

} // namespace

SecretServiceClient::SecretServiceClient() = default;

SecretServiceClient::~SecretServiceClient()
{
    if (m_service) {
        // Without waiting for an answer: a keyring that no longer answers drops the session when
        // the connection ends.
        auto* proxy = G_DBUS_PROXY(m_service);
        if (const gchar* session = secret_service_get_session_dbus_path(m_service))
            g_dbus_connection_call(g_dbus_proxy_get_connection(proxy), g_dbus_proxy_get_name(proxy), session,
                                   "org.freedesktop.Secret.Session", "Close", nullptr, nullptr,
                                   G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, nullptr, nullptr);
        g_object_unref(m_service);
    }
    if (m_context) {
        g_main_context_pop_thread_default(m_context);
        g_main_context_unref(m_context);
    }
}

bool SecretServiceClient::connect(KeychainFailure* failure)
{
    if (const QString problem = keyringSessionProblem(); !problem.isNull()) {
        fail(failure, KeychainFailure::NoSession, problem);
        return false;
    }
    // What the service object listens for on the bus comes to a context of the operation's own,
    // never to the main thread's, and goes with it.
    m_context = g_main_context_new();
    g_main_context_push_thread_default(m_context);
    // A service of the operation's own, not libsecret's shared one: a call that gives up on it
    // cancels no other thread's. Its session is open once it is: encrypted where the keyring offers
    // it.
    const KeyringCall call;
    GError* error = nullptr;
    m_service =
        secret_service_open_sync(serviceType(), nullptr, SECRET_SERVICE_OPEN_SESSION, call.cancellable(), &error);
    return !takeFailure(error, call, failure) && m_service;
}

bool SecretServiceClient::unlockMatching(const ItemAttributes& attributes, KeychainFailure* failure)
{
    // A keyring read again from its files while locked (gnome-keyring after a restart) keeps an
    // item's kind from view until it is unlocked: its "xdg:schema" reads as the generic one, while
    // its other attributes still match. Asked with its kind, such a keyring finds nothing, which
    // would read as no item at all and ask nobody to unlock it; asked without, it finds the item,
    // locked.
    ItemAttributes probe = attributes;
    probe.remove(QStringLiteral("xdg:schema"));
    const Attributes table(probe.isEmpty() ? attributes : probe);
    // The paths of the matching items that the keyring keeps locked.
    const auto findLocked = [&]() -> std::optional<Paths> {
        const KeyringCall call;
        GError* error = nullptr;
        gchar** unlocked = nullptr;
        gchar** locked = nullptr;
        (void)secret_service_search_for_dbus_paths_sync(m_service, nullptr, table.table(), call.cancellable(),
                                                        &unlocked, &locked, &error);
        g_strfreev(unlocked);
        Paths found(locked);
        if (takeFailure(error, call, failure))
            return std::nullopt;
        return found;
    };
    std::optional<Paths> locked = findLocked();
    if (!locked)
        return false;
    if (locked->isEmpty())
        return true;
    {
        // The keyring asks the user for its password: a prompt's wait.
        const KeyringCall call(KeyringCall::Kind::Prompt);
        GError* error = nullptr;
        (void)secret_service_unlock_dbus_paths_sync(m_service, const_cast<const gchar**>(locked->paths()),
                                                    call.cancellable(), nullptr, &error);
        if (takeFailure(error, call, failure) || endedUnanswered(call, failure))
            return false;
    }
    // A prompt dismissed, or a keyring that would not: what stays locked has no secret to give.
    locked = findLocked();
    return locked && (locked->isEmpty() || failLocked(failure));
}

SecretServiceClient::ItemRead SecretServiceClient::itemAt(const char* path, SecretItem** item, KeychainFailure* failure)
{
    const KeyringCall call;
    GError* error = nullptr;
    *item = secret_item_new_for_dbus_path_sync(m_service, path, SECRET_ITEM_NONE, call.cancellable(), &error);
    if (error && call.kindOf(error) == KeychainFailure::NotFound) {
        g_error_free(error);
        return ItemRead::Gone;
    }
    if (takeFailure(error, call, failure) || !*item) {
        if (*item)
            g_object_unref(*item);
        *item = nullptr;
        return ItemRead::Failed;
    }
    return ItemRead::Read;
}

SecretServiceClient::ItemRead SecretServiceClient::secretOf(SecretItem* item, KeychainFailure* failure)
{
    const KeyringCall call;
    GError* error = nullptr;
    (void)secret_item_load_secret_sync(item, call.cancellable(), &error);
    if (error && call.kindOf(error) == KeychainFailure::NotFound) {
        g_error_free(error);
        return ItemRead::Gone;
    }
    if (takeFailure(error, call, failure))
        return ItemRead::Failed;
    // Locked again meanwhile, or a secret the keyring keeps back: never an item without it.
    if (secret_item_get_locked(item) || !hasSecret(item)) {
        failLocked(failure);
        return ItemRead::Failed;
    }
    return ItemRead::Read;
}

std::optional<QList<FoundItem>> SecretServiceClient::search(const ItemAttributes& attributes, Search what,
                                                            KeychainFailure* failure)
{
    if (!unlockMatching(attributes, failure))
        return std::nullopt;
    const Attributes table(attributes);
    const bool all = what == Search::All || what == Search::AllWithSecrets;
    const bool secrets = what == Search::FirstWithSecret || what == Search::AllWithSecrets;
    std::optional<Paths> unlocked;
    {
        const KeyringCall call;
        GError* error = nullptr;
        gchar** open = nullptr;
        gchar** locked = nullptr;
        (void)secret_service_search_for_dbus_paths_sync(m_service, nullptr, table.table(), call.cancellable(), &open,
                                                        &locked, &error);
        unlocked.emplace(open);
        const Paths lockedAgain(locked);
        if (takeFailure(error, call, failure))
            return std::nullopt;
        // Locked again since it was unlocked: what stays locked has no secret to give.
        if (!lockedAgain.isEmpty()) {
            failLocked(failure);
            return std::nullopt;
        }
    }
    // Another program may store or delete items of the same kind at any time: an item the keyring
    // named a moment ago may be gone by the time it is read. Such an item is left out (and said),
    // never taken for a failure of the whole search.
    const auto leaveOut = [](const char* path) {
        consoleWrite(
            QStringLiteral("keychain: left out the item %1, which went while it was read").arg(QLatin1String(path)));
    };
    ItemList items;
    for (gchar** path = unlocked->paths(); path && *path; ++path) {
        SecretItem* item = nullptr;
        const ItemRead read = itemAt(*path, &item, failure);
        if (read == ItemRead::Failed)
            return std::nullopt;
        if (read == ItemRead::Gone) {
            leaveOut(*path);
            continue;
        }
        items.append(item);
        if (!all && !secrets)
            break;
    }
    if (secrets && items.list()) {
        // All at once: an item gone meanwhile, or one the keyring did not hand out, is read again
        // by itself below.
        const KeyringCall call;
        GError* error = nullptr;
        (void)secret_item_load_secrets_sync(items.list(), call.cancellable(), &error);
        if (error && call.kindOf(error) == KeychainFailure::NotFound)
            g_clear_error(&error);
        if (takeFailure(error, call, failure))
            return std::nullopt;
    }
    QList<FoundItem> found;
    for (GList* node = items.list(); node; node = node->next) {
        auto* item = SECRET_ITEM(node->data);
        if (secret_item_get_locked(item)) {
            failLocked(failure);
            return std::nullopt;
        }
        if (secrets && !hasSecret(item)) {
            const ItemRead read = secretOf(item, failure);
            if (read == ItemRead::Failed)
                return std::nullopt;
            if (read == ItemRead::Gone) {
                leaveOut(g_dbus_proxy_get_object_path(G_DBUS_PROXY(item)));
                continue;
            }
        }
        found.append(foundItem(item));
        if (!all)
            break;
    }
    return found;
}

bool SecretServiceClient::unlockDefaultCollection(KeychainFailure* failure)
{
    return unlockedDefaultCollection(m_service, failure) != nullptr;
}

bool SecretServiceClient::store(const ItemAttributes& attributes, const QString& label, const QByteArray& secret,
                                KeychainFailure* failure)
{
    // Whether the store may wait for the user: libsecret has a locked collection unlocked (the
    // keyring asks for its password) and a missing one made (the desktop asks the user to choose a
    // password for the new keyring), each a prompt's wait. An unlocked one is an ordinary call's.
    enum class Default { Unlocked, Locked, Missing } state = Default::Missing;
    {
        const KeyringCall call;
        GError* error = nullptr;
        const Collection collection(secret_collection_for_alias_sync(
            m_service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, call.cancellable(), &error));
        if (takeFailure(error, call, failure))
            return false;
        if (collection)
            state = secret_collection_get_locked(collection.get()) ? Default::Locked : Default::Unlocked;
    }
    const Attributes table(attributes);
    const Value value = secretValue(secret);
    const KeyringCall call(state == Default::Unlocked ? KeyringCall::Kind::Ordinary : KeyringCall::Kind::Prompt);
    GError* error = nullptr;
    // An item with equal attributes is replaced in place, in one step: the old password survives a
    // failed store.
    const bool stored = secret_service_store_sync(m_service, nullptr, table.table(), SECRET_COLLECTION_DEFAULT,
                                                  label.toUtf8().constData(), value.get(), call.cancellable(), &error);
    // The keyring had no default collection and made none: its prompt to choose the new keyring's
    // password ended without one, and the store found no collection at the default one's address.
    // The prompt may have been dismissed, or answered: gnome-keyring ends it as dismissed when it
    // cannot read the password its prompter sent (their key exchange fails once in 256), so the
    // words say only that the keyring took none.
    if (error && state == Default::Missing && call.kindOf(error) == KeychainFailure::NotFound) {
        g_error_free(error);
        fail(failure, KeychainFailure::NoDefaultKeychain,
             localized("There is no keyring to keep it in yet, and none was made: the keyring took no password for "
                       "the new keyring."));
        return false;
    }
    return !takeFailure(error, call, failure) && !endedUnanswered(call, failure) && (stored || failLocked(failure));
}

bool SecretServiceClient::setSecret(const QByteArray& path, const QByteArray& secret, KeychainFailure* failure)
{
    const KeyringCall call;
    GError* error = nullptr;
    const Item item(
        secret_item_new_for_dbus_path_sync(m_service, path.constData(), SECRET_ITEM_NONE, call.cancellable(), &error));
    if (item) {
        const Value value = secretValue(secret);
        (void)secret_item_set_secret_sync(item.get(), value.get(), call.cancellable(), &error);
    }
    return !takeFailure(error, call, failure);
}

bool SecretServiceClient::setAttributes(const QByteArray& path, const ItemAttributes& attributes, const QString& label,
                                        KeychainFailure* failure)
{
    const KeyringCall call;
    GError* error = nullptr;
    const Item item(
        secret_item_new_for_dbus_path_sync(m_service, path.constData(), SECRET_ITEM_NONE, call.cancellable(), &error));
    if (item) {
        const Attributes table(attributes);
        if (secret_item_set_attributes_sync(item.get(), nullptr, table.table(), call.cancellable(), &error) &&
            !label.isNull())
            (void)secret_item_set_label_sync(item.get(), label.toUtf8().constData(), call.cancellable(), &error);
    }
    return !takeFailure(error, call, failure);
}

bool SecretServiceClient::deleteItem(const QByteArray& path, KeychainFailure* failure)
{
    const KeyringCall call;
    GError* error = nullptr;
    const Item item(
        secret_item_new_for_dbus_path_sync(m_service, path.constData(), SECRET_ITEM_NONE, call.cancellable(), &error));
    // False without an error: the keyring's prompt for it was dismissed.
    const bool deleted = item && secret_item_delete_sync(item.get(), call.cancellable(), &error);
    return !takeFailure(error, call, failure) && (deleted || failLocked(failure));
}

} // namespace dw::Keychain
