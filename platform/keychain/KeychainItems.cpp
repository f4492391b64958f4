#include "platform/keychain/KeychainItems.h"

#include "SecretServiceClient_p.h"

namespace dw::Keychain {

struct GenericItem::Private
{
    QByteArray path; // the item's D-Bus object path
    ItemAttributes attributes;
    QString label;
    QDateTime created;
    QString password;
};

struct GenericItemAccess
{
    static GenericItem make(const QByteArray& path)
    {
        GenericItem result;
        result.d = std::make_shared<GenericItem::Private>();
        result.d->path = path;
        return result;
    }
    static GenericItem::Private& data(const GenericItem& item) { return *item.d; }
    // The item's path; empty, with a failure, for an item no search gave.
    static QByteArray handle(const GenericItem& item, KeychainFailure* failure)
    {
        if (item.d && !item.d->path.isEmpty())
            return item.d->path;
        if (failure)
            *failure = {KeychainFailure::NotFound, QStringLiteral("keychain: no such item")};
        return {};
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

// The items' kind among their attributes, as libsecret stored it: the items stored before are
// found by it.
ItemAttributes withKind(ItemAttributes attributes)
{
    attributes.insert(QStringLiteral("xdg:schema"), QStringLiteral("org.quillmart.Vodar.GenericItem"));
    return attributes;
}

} // namespace

std::optional<std::vector<GenericItem>> findGenericItems(const ItemAttributes& match, KeychainFailure* failure)
{
    SecretServiceClient keyring;
    if (!keyring.connect(failure) || !keyring.openSession(failure))
        return std::nullopt;
    const std::optional<FoundItems> found = keyring.search(withKind(match), failure);
    // Unlocked, and every secret read, or a failure: an item never comes back without its secret.
    if (!found || !keyring.unlock(found->locked, failure))
        return std::nullopt;
    const QList<QByteArray> paths = found->unlocked + found->locked;
    const auto secrets = keyring.secrets(paths, failure);
    if (!secrets)
        return std::nullopt;
    std::vector<GenericItem> items;
    for (const QByteArray& path : paths) {
        const std::optional<ItemProperties> properties = keyring.properties(path, failure);
        if (!properties)
            return std::nullopt;
        GenericItem item = GenericItemAccess::make(path);
        GenericItem::Private& data = GenericItemAccess::data(item);
        data.attributes = properties->attributes;
        data.label = properties->label;
        data.created = properties->created;
        data.password = QString::fromUtf8(secrets->value(path));
        items.push_back(item);
    }
    return items;
}

bool createGenericItem(const ItemAttributes& attributes, const QString& label, const QString& password,
                       KeychainFailure* failure)
{
    SecretServiceClient keyring;
    if (!keyring.connect(failure))
        return false;
    const std::optional<QByteArray> collection = keyring.defaultCollection(failure);
    return collection && keyring.openSession(failure) &&
           keyring.createItem(*collection, withKind(attributes), label, password.toUtf8(), false, failure);
}

bool setGenericItemPassword(const GenericItem& item, const QString& password, KeychainFailure* failure)
{
    const QByteArray path = GenericItemAccess::handle(item, failure);
    SecretServiceClient keyring;
    return !path.isEmpty() && keyring.connect(failure) && keyring.openSession(failure) &&
           keyring.setSecret(path, password.toUtf8(), failure);
}

bool setGenericItemAttributes(const GenericItem& item, const ItemAttributes& attributes, const QString& label,
                              KeychainFailure* failure)
{
    const QByteArray path = GenericItemAccess::handle(item, failure);
    SecretServiceClient keyring;
    if (path.isEmpty() || !keyring.connect(failure) || !keyring.setAttributes(path, withKind(attributes), failure))
        return false;
    return label.isNull() || keyring.setLabel(path, label, failure);
}

bool deleteGenericItem(const GenericItem& item, KeychainFailure* failure)
{
    const QByteArray path = GenericItemAccess::handle(item, failure);
    SecretServiceClient keyring;
    return !path.isEmpty() && keyring.connect(failure) && keyring.deleteItem(path, failure);
}

bool canAccessDefaultCollection(KeychainFailure* failure)
{
    SecretServiceClient keyring;
    return keyring.connect(failure) && keyring.defaultCollection(failure).has_value();
}

} // namespace dw::Keychain
