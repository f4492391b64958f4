#include "SecretServiceClient_p.h"

#include "KeyringCall_p.h"
#include "platform/core/Localization.h"
#include "platform/keychain/Keychain.h"

#include <memory>
#include <mutex>
#include <utility>

namespace dw::Keychain {

namespace {

constexpr const char* kServicePath = "/org/freedesktop/secrets";
constexpr const char* kServiceInterface = "org.freedesktop.Secret.Service";
constexpr const char* kCollectionInterface = "org.freedesktop.Secret.Collection";
constexpr const char* kItemInterface = "org.freedesktop.Secret.Item";
constexpr const char* kPromptInterface = "org.freedesktop.Secret.Prompt";
constexpr const char* kSessionInterface = "org.freedesktop.Secret.Session";
constexpr const char* kPropertiesInterface = "org.freedesktop.DBus.Properties";
// The default collection at a path that names it whether the keyring has made it yet or not.
constexpr const char* kDefaultCollectionAlias = "/org/freedesktop/secrets/aliases/default";

// The connection the keychain's calls share, kept for the process's later calls until it closes.
std::mutex s_busMutex;
GDBusConnection* s_bus = nullptr;

struct VariantUnref
{
    void operator()(GVariant* variant) const { g_variant_unref(variant); }
};
using Reply = std::unique_ptr<GVariant, VariantUnref>;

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

// One call to the keyring within its own limits: the reply, or null with the failure.
Reply callKeyring(GDBusConnection* bus, KeyringCall::Kind kind, const char* path, const char* interface,
                  const char* method, GVariant* parameters, const char* replyType, KeychainFailure* failure)
{
    const KeyringCall call(kind);
    GError* error = nullptr;
    Reply reply(call.invoke(bus, path, interface, method, parameters, G_VARIANT_TYPE(replyType), &error));
    if (takeFailure(error, call, failure))
        return nullptr;
    return reply;
}

Reply child(const Reply& reply, gsize index)
{
    return Reply(g_variant_get_child_value(reply.get(), index));
}

GVariant* attributesVariant(const ItemAttributes& attributes)
{
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a{ss}"));
    for (auto it = attributes.begin(); it != attributes.end(); ++it)
        g_variant_builder_add(&builder, "{ss}", it.key().toUtf8().constData(), it.value().toUtf8().constData());
    return g_variant_builder_end(&builder);
}

ItemAttributes attributesOf(GVariant* table)
{
    ItemAttributes attributes;
    GVariantIter iter;
    const gchar* name = nullptr;
    const gchar* value = nullptr;
    g_variant_iter_init(&iter, table);
    while (g_variant_iter_next(&iter, "{&s&s}", &name, &value))
        attributes.insert(QString::fromUtf8(name), QString::fromUtf8(value));
    return attributes;
}

GVariant* pathsVariant(const QList<QByteArray>& paths)
{
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("ao"));
    for (const QByteArray& path : paths)
        g_variant_builder_add(&builder, "o", path.constData());
    return g_variant_builder_end(&builder);
}

QList<QByteArray> pathsOf(GVariant* list)
{
    QList<QByteArray> paths;
    GVariantIter iter;
    const gchar* path = nullptr;
    g_variant_iter_init(&iter, list);
    while (g_variant_iter_next(&iter, "&o", &path))
        paths.append(QByteArray(path));
    return paths;
}

QByteArray pathOf(const Reply& reply, gsize index)
{
    return QByteArray(g_variant_get_string(child(reply, index).get(), nullptr));
}

// A secret as the Secret Service takes it: in a plain session, its bytes as they are.
GVariant* secretVariant(const QByteArray& session, const QByteArray& secret)
{
    return g_variant_new("(o@ay@ays)", session.constData(), g_variant_new_array(G_VARIANT_TYPE_BYTE, nullptr, 0),
                         g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, secret.constData(), gsize(secret.size()), 1),
                         "text/plain");
}

// What a prompt's Completed signal told, shared with GDBus's delivery of it, which may come after
// the wait for it has ended.
struct PromptState
{
    ~PromptState()
    {
        if (result)
            g_variant_unref(result);
    }
    bool done = false;
    bool dismissed = false;
    GVariant* result = nullptr;
};

void promptCompleted(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                     gpointer data)
{
    PromptState& state = **static_cast<std::shared_ptr<PromptState>*>(data);
    if (state.done || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(bv)")))
        return;
    gboolean dismissed = FALSE;
    g_variant_get(parameters, "(bv)", &dismissed, &state.result);
    state.dismissed = dismissed;
    state.done = true;
}

void forgetPromptState(gpointer data)
{
    delete static_cast<std::shared_ptr<PromptState>*>(data);
}

void wakeContext(GCancellable*, gpointer context)
{
    g_main_context_wakeup(static_cast<GMainContext*>(context));
}

} // namespace

struct SecretServiceClient::Prompted
{
    ~Prompted()
    {
        if (result)
            g_variant_unref(result);
    }
    bool dismissed = false;
    GVariant* result = nullptr; // the prompt's result, when there was a prompt
};

SecretServiceClient::SecretServiceClient() = default;

SecretServiceClient::~SecretServiceClient()
{
    if (!m_bus)
        return;
    // Without waiting for an answer: a keyring that no longer answers drops the session when the
    // connection ends.
    if (!m_session.isEmpty())
        g_dbus_connection_call(m_bus, "org.freedesktop.secrets", m_session.constData(), kSessionInterface, "Close",
                               nullptr, nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, nullptr, nullptr);
    g_object_unref(m_bus);
}

bool SecretServiceClient::connect(KeychainFailure* failure)
{
    if (const QString problem = keyringSessionProblem(); !problem.isNull()) {
        fail(failure, KeychainFailure::NoSession, problem);
        return false;
    }
    {
        std::lock_guard lock(s_busMutex);
        if (s_bus && !g_dbus_connection_is_closed(s_bus)) {
            m_bus = G_DBUS_CONNECTION(g_object_ref(s_bus));
            return true;
        }
    }
    const KeyringCall call;
    GError* error = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, call.cancellable(), &error);
    GDBusConnection* bus = address ? g_dbus_connection_new_for_address_sync(
                                         address,
                                         GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                         nullptr, call.cancellable(), &error)
                                   : nullptr;
    g_free(address);
    if (takeFailure(error, call, failure))
        return false;
    // A connection of the keychain's own: the session bus going away fails the calls on it, where
    // GLib's shared connection would end the program.
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    m_bus = bus;
    std::lock_guard lock(s_busMutex);
    if (s_bus)
        g_object_unref(s_bus);
    s_bus = G_DBUS_CONNECTION(g_object_ref(bus));
    return true;
}

bool SecretServiceClient::openSession(KeychainFailure* failure)
{
    const Reply reply = callKeyring(m_bus, KeyringCall::Kind::Ordinary, kServicePath, kServiceInterface, "OpenSession",
                                    g_variant_new("(sv)", "plain", g_variant_new_string("")), "(vo)", failure);
    if (!reply)
        return false;
    m_session = pathOf(reply, 1);
    return true;
}

std::optional<FoundItems> SecretServiceClient::search(const ItemAttributes& attributes, KeychainFailure* failure)
{
    const Reply reply = callKeyring(m_bus, KeyringCall::Kind::Ordinary, kServicePath, kServiceInterface, "SearchItems",
                                    g_variant_new("(@a{ss})", attributesVariant(attributes)), "(aoao)", failure);
    if (!reply)
        return std::nullopt;
    return FoundItems{pathsOf(child(reply, 0).get()), pathsOf(child(reply, 1).get())};
}

bool SecretServiceClient::unlock(const QList<QByteArray>& objects, KeychainFailure* failure)
{
    if (objects.isEmpty())
        return true;
    // A keyring may hold the call while it asks the user.
    const Reply reply = callKeyring(m_bus, KeyringCall::Kind::Prompt, kServicePath, kServiceInterface, "Unlock",
                                    g_variant_new("(@ao)", pathsVariant(objects)), "(aoo)", failure);
    if (!reply)
        return false;
    QList<QByteArray> unlocked = pathsOf(child(reply, 0).get());
    Prompted answer;
    if (!runPrompt(pathOf(reply, 1), &answer, failure))
        return false;
    if (answer.result && g_variant_is_of_type(answer.result, G_VARIANT_TYPE("ao")))
        unlocked += pathsOf(answer.result);
    for (const QByteArray& object : objects) {
        if (!unlocked.contains(object))
            return failLocked(failure);
    }
    return true;
}

std::optional<QHash<QByteArray, QByteArray>> SecretServiceClient::secrets(const QList<QByteArray>& items,
                                                                          KeychainFailure* failure)
{
    QHash<QByteArray, QByteArray> secrets;
    if (items.isEmpty())
        return secrets;
    const Reply reply =
        callKeyring(m_bus, KeyringCall::Kind::Ordinary, kServicePath, kServiceInterface, "GetSecrets",
                    g_variant_new("(@aoo)", pathsVariant(items), m_session.constData()), "(a{o(oayays)})", failure);
    if (!reply)
        return std::nullopt;
    const Reply all = child(reply, 0);
    GVariantIter iter;
    const gchar* path = nullptr;
    GVariant* secret = nullptr;
    g_variant_iter_init(&iter, all.get());
    while (g_variant_iter_next(&iter, "{&o@(oayays)}", &path, &secret)) {
        const Reply value(g_variant_get_child_value(secret, 2));
        g_variant_unref(secret);
        gsize length = 0;
        const auto* bytes = static_cast<const char*>(g_variant_get_fixed_array(value.get(), &length, 1));
        secrets.insert(QByteArray(path), QByteArray(bytes, qsizetype(length)));
    }
    // A keyring leaves out the secrets of the items it keeps locked.
    for (const QByteArray& item : items) {
        if (!secrets.contains(item)) {
            failLocked(failure);
            return std::nullopt;
        }
    }
    return secrets;
}

std::optional<ItemProperties> SecretServiceClient::properties(const QByteArray& item, KeychainFailure* failure)
{
    const Reply reply = callKeyring(m_bus, KeyringCall::Kind::Ordinary, item.constData(), kPropertiesInterface,
                                    "GetAll", g_variant_new("(s)", kItemInterface), "(a{sv})", failure);
    if (!reply)
        return std::nullopt;
    ItemProperties properties;
    GVariantIter iter;
    const gchar* name = nullptr;
    GVariant* value = nullptr;
    const Reply all = child(reply, 0);
    g_variant_iter_init(&iter, all.get());
    while (g_variant_iter_next(&iter, "{&sv}", &name, &value)) {
        const Reply held(value);
        const QByteArray property(name);
        if (property == "Attributes" && g_variant_is_of_type(value, G_VARIANT_TYPE("a{ss}")))
            properties.attributes = attributesOf(value);
        else if (property == "Label" && g_variant_is_of_type(value, G_VARIANT_TYPE_STRING))
            properties.label = QString::fromUtf8(g_variant_get_string(value, nullptr));
        else if (property == "Created" && g_variant_is_of_type(value, G_VARIANT_TYPE_UINT64) &&
                 g_variant_get_uint64(value) > 0)
            properties.created = QDateTime::fromSecsSinceEpoch(qint64(g_variant_get_uint64(value)), Qt::UTC);
    }
    return properties;
}

std::optional<QByteArray> SecretServiceClient::defaultCollection(KeychainFailure* failure)
{
    const Reply alias = callKeyring(m_bus, KeyringCall::Kind::Ordinary, kServicePath, kServiceInterface, "ReadAlias",
                                    g_variant_new("(s)", "default"), "(o)", failure);
    if (!alias)
        return std::nullopt;
    const QByteArray collection = pathOf(alias, 0);
    if (collection == "/") {
        fail(failure, KeychainFailure::NoDefaultKeychain, QStringLiteral("there is no default keyring"));
        return std::nullopt;
    }
    const Reply locked = callKeyring(m_bus, KeyringCall::Kind::Ordinary, collection.constData(), kPropertiesInterface,
                                     "Get", g_variant_new("(ss)", kCollectionInterface, "Locked"), "(v)", failure);
    if (!locked)
        return std::nullopt;
    const Reply value = child(locked, 0);
    const Reply flag(g_variant_get_variant(value.get()));
    const bool isLocked =
        !g_variant_is_of_type(flag.get(), G_VARIANT_TYPE_BOOLEAN) || g_variant_get_boolean(flag.get());
    if (isLocked && !unlock({collection}, failure))
        return std::nullopt;
    return collection;
}

bool SecretServiceClient::createItem(const QByteArray& collection, const ItemAttributes& attributes,
                                     const QString& label, const QByteArray& secret, bool replace,
                                     KeychainFailure* failure)
{
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&properties, "{sv}", "org.freedesktop.Secret.Item.Label",
                          g_variant_new_string(label.toUtf8().constData()));
    g_variant_builder_add(&properties, "{sv}", "org.freedesktop.Secret.Item.Attributes", attributesVariant(attributes));
    const Reply reply =
        callKeyring(m_bus, KeyringCall::Kind::Ordinary, collection.constData(), kCollectionInterface, "CreateItem",
                    g_variant_new("(@a{sv}@(oayays)b)", g_variant_builder_end(&properties),
                                  secretVariant(m_session, secret), gboolean(replace)),
                    "(oo)", failure);
    if (!reply)
        return false;
    Prompted answer;
    if (!runPrompt(pathOf(reply, 1), &answer, failure))
        return false;
    return !answer.dismissed || failLocked(failure);
}

bool SecretServiceClient::storeInDefaultCollection(const ItemAttributes& attributes, const QString& label,
                                                   const QByteArray& secret, KeychainFailure* failure)
{
    KeychainFailure first;
    if (createItem(kDefaultCollectionAlias, attributes, label, secret, true, &first))
        return true;
    if (first.kind == KeychainFailure::Locked) {
        const std::optional<QByteArray> collection = defaultCollection(failure);
        return collection && createItem(*collection, attributes, label, secret, true, failure);
    }
    if (first.kind != KeychainFailure::NotFound) {
        if (failure)
            *failure = first;
        return false;
    }
    // A keyring without a default collection yet: one is made, as the desktop's own tools do.
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&properties, "{sv}", "org.freedesktop.Secret.Collection.Label",
                          g_variant_new_string(localized("Default keyring").toUtf8().constData()));
    const Reply made =
        callKeyring(m_bus, KeyringCall::Kind::Ordinary, kServicePath, kServiceInterface, "CreateCollection",
                    g_variant_new("(@a{sv}s)", g_variant_builder_end(&properties), "default"), "(oo)", failure);
    if (!made)
        return false;
    QByteArray collection = pathOf(made, 0);
    Prompted answer;
    if (!runPrompt(pathOf(made, 1), &answer, failure))
        return false;
    if (answer.dismissed)
        return failLocked(failure);
    if (answer.result && g_variant_is_of_type(answer.result, G_VARIANT_TYPE_OBJECT_PATH))
        collection = QByteArray(g_variant_get_string(answer.result, nullptr));
    if (collection.isEmpty() || collection == "/")
        collection = kDefaultCollectionAlias;
    return createItem(collection, attributes, label, secret, true, failure);
}

bool SecretServiceClient::setSecret(const QByteArray& item, const QByteArray& secret, KeychainFailure* failure)
{
    return bool(callKeyring(m_bus, KeyringCall::Kind::Ordinary, item.constData(), kItemInterface, "SetSecret",
                            g_variant_new("(@(oayays))", secretVariant(m_session, secret)), "()", failure));
}

bool SecretServiceClient::setAttributes(const QByteArray& item, const ItemAttributes& attributes,
                                        KeychainFailure* failure)
{
    return bool(callKeyring(m_bus, KeyringCall::Kind::Ordinary, item.constData(), kPropertiesInterface, "Set",
                            g_variant_new("(ssv)", kItemInterface, "Attributes", attributesVariant(attributes)), "()",
                            failure));
}

bool SecretServiceClient::setLabel(const QByteArray& item, const QString& label, KeychainFailure* failure)
{
    return bool(
        callKeyring(m_bus, KeyringCall::Kind::Ordinary, item.constData(), kPropertiesInterface, "Set",
                    g_variant_new("(ssv)", kItemInterface, "Label", g_variant_new_string(label.toUtf8().constData())),
                    "()", failure));
}

bool SecretServiceClient::deleteItem(const QByteArray& item, KeychainFailure* failure)
{
    const Reply reply = callKeyring(m_bus, KeyringCall::Kind::Ordinary, item.constData(), kItemInterface, "Delete",
                                    nullptr, "(o)", failure);
    if (!reply)
        return false;
    Prompted answer;
    if (!runPrompt(pathOf(reply, 0), &answer, failure))
        return false;
    return !answer.dismissed || failLocked(failure);
}

bool SecretServiceClient::runPrompt(const QByteArray& prompt, Prompted* answer, KeychainFailure* failure)
{
    if (prompt.isEmpty() || prompt == "/")
        return true;
    // The user may take long to answer.
    const KeyringCall call(KeyringCall::Kind::Prompt);
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    const auto state = std::make_shared<PromptState>();
    // Before the prompt is shown: its answer may come before the call that shows it returns.
    const guint subscription = g_dbus_connection_signal_subscribe(
        m_bus, nullptr, kPromptInterface, "Completed", prompt.constData(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        promptCompleted, new std::shared_ptr<PromptState>(state), forgetPromptState);
    GError* error = nullptr;
    const Reply shown(
        call.invoke(m_bus, prompt.constData(), kPromptInterface, "Prompt", g_variant_new("(s)", ""), nullptr, &error));
    if (shown) {
        // The call's limits cancel the wait for the user.
        const gulong woken = g_cancellable_connect(call.cancellable(), G_CALLBACK(wakeContext), context, nullptr);
        while (!state->done && !g_cancellable_is_cancelled(call.cancellable()))
            g_main_context_iteration(context, TRUE);
        g_cancellable_disconnect(call.cancellable(), woken);
        if (!state->done) {
            // Not left on the user's screen for a call that has ended.
            g_dbus_connection_call(m_bus, "org.freedesktop.secrets", prompt.constData(), kPromptInterface, "Dismiss",
                                   nullptr, nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, nullptr, nullptr);
            error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_CANCELLED, "The keyring's prompt was not answered.");
        }
    }
    g_dbus_connection_signal_unsubscribe(m_bus, subscription);
    while (g_main_context_iteration(context, FALSE)) {
    }
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    if (takeFailure(error, call, failure))
        return false;
    answer->dismissed = state->dismissed;
    answer->result = std::exchange(state->result, nullptr);
    return true;
}

} // namespace dw::Keychain
