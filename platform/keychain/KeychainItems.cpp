#include "platform/keychain/KeychainItems.h"

#include "KeyringCall_p.h"
#include "SecretAttributes_p.h"
#include "platform/keychain/Keychain.h"

#include <libsecret/secret.h>

namespace dw::Keychain {

struct GenericItem::Private
{
    ~Private()
    {
        if (item)
            g_object_unref(item);
    }
    SecretItem* item = nullptr;
    ItemAttributes attributes;
    QString label;
    QDateTime created;
    QString password;
};

struct GenericItemAccess
{
    static GenericItem make(SecretItem* item)
    {
        GenericItem result;
        result.d = std::make_shared<GenericItem::Private>();
        result.d->item = SECRET_ITEM(g_object_ref(item));
        // Its calls are bounded by the calls' limits, not by GDBus's 25 s (KeyringCall_p.h).
        g_dbus_proxy_set_default_timeout(G_DBUS_PROXY(item), G_MAXINT);
        return result;
    }
    static GenericItem::Private& data(const GenericItem& item) { return *item.d; }
    // The item's handle; null, with a failure, for an item no search gave.
    static SecretItem* handle(const GenericItem& item, KeychainFailure* failure)
    {
        if (item.d && item.d->item)
            return item.d->item;
        if (failure)
            *failure = {KeychainFailure::NotFound, QStringLiteral("keychain: no such item")};
        return nullptr;
    }
};

GenericItem::GenericItem() = default;
GenericItem::~GenericItem() = default;
GenericItem::GenericItem(const GenericItem&) = default;
GenericItem& GenericItem::operator=(const GenericItem&) = default;

QString GenericItem::attribute(const QString& name) const
{
    return d ? d->attributes.value(name) : QString();
}

QString GenericItem::label() const
{
    return d ? d->label : QString();
}

QDateTime GenericItem::creationDate() const
{
    return d ? d->created : QDateTime();
}

QString GenericItem::password() const
{
    return d ? d->password : QString();
}

namespace {

const SecretSchema* itemSchema()
{
    static const SecretSchema schema = {"org.quillmart.Vodar.GenericItem",
                                        SECRET_SCHEMA_NONE,
                                        {
                                            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                            {"generic", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                            {"description", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                        },
                                        0,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr};
    return &schema;
}

// The item's attributes as libsecret takes them.
class AttributeTable : public SecretAttributes
{
public:
    explicit AttributeTable(const ItemAttributes& attributes)
    {
        for (auto it = attributes.begin(); it != attributes.end(); ++it)
            add(it.key().toUtf8().constData(), it.value());
    }
};

void fail(KeychainFailure* failure, KeychainFailure::Kind kind, const QString& message)
{
    if (failure)
        *failure = {kind, message};
}

// The keyring service within the limit of an ordinary call: a keyring that does not answer at all
// fails here, before a call that may wait on the user's unlock prompt is made. libsecret keeps
// the service it found for the process's later calls.
SecretService* service(KeychainFailure* failure)
{
    if (const QString problem = keyringSessionProblem(); !problem.isNull()) {
        fail(failure, KeychainFailure::NoSession, QStringLiteral("keychain: %1").arg(problem));
        return nullptr;
    }
    const KeyringCall call;
    GError* gerror = nullptr;
    SecretService* result = openService(call, &gerror);
    if (takeFailure(gerror, call, failure))
        return nullptr;
    return result;
}

// The unlocked default collection (a reference the caller drops), or null.
SecretCollection* defaultCollection(SecretService* secretService, KeychainFailure* failure)
{
    GError* gerror = nullptr;
    SecretCollection* collection = nullptr;
    {
        const KeyringCall call;
        collection = secret_collection_for_alias_sync(secretService, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE,
                                                      call.cancellable(), &gerror);
        if (takeFailure(gerror, call, failure))
            return nullptr;
    }
    if (collection)
        g_dbus_proxy_set_default_timeout(G_DBUS_PROXY(collection), G_MAXINT);
    if (!collection) {
        fail(failure, KeychainFailure::NoDefaultKeychain, QStringLiteral("keychain: there is no default keyring"));
        return nullptr;
    }
    if (secret_collection_get_locked(collection)) {
        // The user may be asked to unlock it.
        const KeyringCall call(KeyringCall::Kind::Prompt);
        GList* objects = g_list_append(nullptr, collection);
        const gint unlocked = secret_service_unlock_sync(secretService, objects, call.cancellable(), nullptr, &gerror);
        g_list_free(objects);
        const bool failed = takeFailure(gerror, call, failure);
        if (!failed && unlocked < 1)
            fail(failure, KeychainFailure::Locked, QStringLiteral("keychain: the default keyring is locked"));
        if (failed || unlocked < 1) {
            g_object_unref(collection);
            return nullptr;
        }
    }
    return collection;
}

void readItem(GenericItem::Private& data)
{
    if (GHashTable* attributes = secret_item_get_attributes(data.item)) {
        GHashTableIter iter;
        gpointer key = nullptr;
        gpointer value = nullptr;
        g_hash_table_iter_init(&iter, attributes);
        while (g_hash_table_iter_next(&iter, &key, &value))
            data.attributes.insert(QString::fromUtf8(static_cast<const char*>(key)),
                                   QString::fromUtf8(static_cast<const char*>(value)));
        g_hash_table_unref(attributes);
    }
    if (gchar* label = secret_item_get_label(data.item)) {
        data.label = QString::fromUtf8(label);
        g_free(label);
    }
    if (const guint64 created = secret_item_get_created(data.item))
        data.created = QDateTime::fromSecsSinceEpoch(qint64(created), Qt::UTC);
    if (SecretValue* value = secret_item_get_secret(data.item)) {
        gsize length = 0;
        const gchar* bytes = secret_value_get(value, &length);
        data.password = QString::fromUtf8(bytes, qsizetype(length));
        secret_value_unref(value);
    }
}

} // namespace

std::optional<std::vector<GenericItem>> findGenericItems(const ItemAttributes& match, KeychainFailure* failure)
{
    SecretService* secretService = service(failure);
    if (!secretService)
        return std::nullopt;
    const AttributeTable table(match);
    GError* gerror = nullptr;
    GList* found = nullptr;
    {
        // libsecret's own unlocking and reading of the secrets would drop their failures (and
        // leave the items without a secret, as if they held none): both are done below instead.
        const KeyringCall call;
        found = secret_service_search_sync(secretService, itemSchema(), table.table(), SECRET_SEARCH_ALL,
                                           call.cancellable(), &gerror);
        if (takeFailure(gerror, call, failure)) {
            g_object_unref(secretService);
            return std::nullopt;
        }
    }
    const bool read = unlockAndReadSecrets(secretService, found, failure);
    g_object_unref(secretService);
    if (!read) {
        g_list_free_full(found, g_object_unref);
        return std::nullopt;
    }
    std::vector<GenericItem> items;
    for (GList* node = found; node; node = node->next) {
        GenericItem item = GenericItemAccess::make(SECRET_ITEM(node->data));
        readItem(GenericItemAccess::data(item));
        items.push_back(item);
    }
    g_list_free_full(found, g_object_unref);
    return items;
}

bool createGenericItem(const ItemAttributes& attributes, const QString& label, const QString& password,
                       KeychainFailure* failure)
{
    SecretService* secretService = service(failure);
    if (!secretService)
        return false;
    SecretCollection* collection = defaultCollection(secretService, failure);
    g_object_unref(secretService);
    if (!collection)
        return false;
    const AttributeTable table(attributes);
    const QByteArray secret = password.toUtf8();
    SecretValue* value = secret_value_new(secret.constData(), secret.size(), "text/plain");
    GError* gerror = nullptr;
    const KeyringCall call;
    SecretItem* item = secret_item_create_sync(collection, itemSchema(), table.table(), label.toUtf8().constData(),
                                               value, SECRET_ITEM_CREATE_NONE, call.cancellable(), &gerror);
    secret_value_unref(value);
    g_object_unref(collection);
    if (takeFailure(gerror, call, failure))
        return false;
    if (!item) {
        fail(failure, KeychainFailure::Other, QStringLiteral("keychain: the item could not be created"));
        return false;
    }
    g_object_unref(item);
    return true;
}

bool setGenericItemPassword(const GenericItem& item, const QString& password, KeychainFailure* failure)
{
    SecretItem* secretItem = GenericItemAccess::handle(item, failure);
    if (!secretItem)
        return false;
    const QByteArray secret = password.toUtf8();
    SecretValue* value = secret_value_new(secret.constData(), secret.size(), "text/plain");
    GError* gerror = nullptr;
    const KeyringCall call;
    secret_item_set_secret_sync(secretItem, value, call.cancellable(), &gerror);
    secret_value_unref(value);
    return !takeFailure(gerror, call, failure);
}

bool setGenericItemAttributes(const GenericItem& item, const ItemAttributes& attributes, const QString& label,
                              KeychainFailure* failure)
{
    SecretItem* secretItem = GenericItemAccess::handle(item, failure);
    if (!secretItem)
        return false;
    const AttributeTable table(attributes);
    GError* gerror = nullptr;
    {
        const KeyringCall call;
        secret_item_set_attributes_sync(secretItem, itemSchema(), table.table(), call.cancellable(), &gerror);
        if (takeFailure(gerror, call, failure))
            return false;
    }
    if (!label.isNull()) {
        const KeyringCall call;
        secret_item_set_label_sync(secretItem, label.toUtf8().constData(), call.cancellable(), &gerror);
        if (takeFailure(gerror, call, failure))
            return false;
    }
    return true;
}

bool deleteGenericItem(const GenericItem& item, KeychainFailure* failure)
{
    SecretItem* secretItem = GenericItemAccess::handle(item, failure);
    if (!secretItem)
        return false;
    GError* gerror = nullptr;
    const KeyringCall call;
    secret_item_delete_sync(secretItem, call.cancellable(), &gerror);
    return !takeFailure(gerror, call, failure);
}

bool canAccessDefaultCollection(KeychainFailure* failure)
{
    SecretService* secretService = service(failure);
    if (!secretService)
        return false;
    SecretCollection* collection = defaultCollection(secretService, failure);
    g_object_unref(secretService);
    if (!collection)
        return false;
    g_object_unref(collection);
    return true;
}

} // namespace dw::Keychain
