/*
 * Wraps keyring items as GenericItem handles and runs each operation through a SecretServiceClient
 * made for that call. A search fills each item's shared Private with the found path, attributes,
 * label, dates and secret. Later calls find the item by its D-Bus path alone, so an item no search
 * gave fails with NotFound before any connection is tried. Every search, store and attribute
 * change adds the GenericItem kind attribute, so only items of that kind are matched or written.
 */
#include "platform/keychain/KeychainItems.h"

#include "SecretServiceClient_p.h"

namespace dw::Keychain {

struct GenericItem::Private
{
    QByteArray path; // the item's D-Bus object path
    ItemAttributes attributes;
    QString label;
    QDateTime created;
    QDateTime modified;
    QString password;
};

// The friend through which the free functions below build items and read their Private;
// GenericItem itself exposes no setters.
struct GenericItemAccess
{
    static GenericItem make(const QByteArray& path)
    {
        GenericItem result;
        result.d = std::make_shared<GenericItem::Private>();
        result.d->path = path;
        return result;
    }
    // Requires d to be set, as it is on every item built by make().
    static GenericItem::Private& data(const GenericItem& item) { return *item.d; }
    // The item's path; empty, with a failure, for an item no search gave.
    static QByteArray handle(const GenericItem& item, KeychainFailure* failure)
    {
        // A default-constructed item has no d; both that and an empty path count as no item.
        if (item.d && !item.d->path.isEmpty())
            return item.d->path;
        if (failure)
            *failure = {KeychainFailure::NotFound, QStringLiteral("keychain: no such item")};
        return {};
    }
};

GenericItem::GenericItem() = default;
GenericItem::~GenericItem() = default;
// Copying copies the shared pointer, so copies share one Private.
GenericItem::GenericItem(const GenericItem&) = default;
GenericItem& GenericItem::operator=(const GenericItem&) = default;

QString GenericItem::attribute(const QString& name) const
{
    // Each accessor answers an empty value on an item with no d instead of dereferencing it.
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

QDateTime GenericItem::modificationDate() const
{
    return d ? d->modified : QDateTime();
}

QString GenericItem::password() const
{
    return d ? d->password : QString();
}

bool GenericItem::isSameItemAs(const GenericItem& other) const
{
    // Two items without a path never compare as the same, even two default-constructed ones.
    return d && other.d && !d->path.isEmpty() && d->path == other.d->path;
}

namespace {

// The items' kind among their attributes, as the schema libsecret stored them under at first: the
// items stored before are found by it.
ItemAttributes withKind(ItemAttributes attributes)
{
    // insert overwrites any xdg:schema the caller passed, so a caller cannot reach items of
    // another kind.
    attributes.insert(QStringLiteral("xdg:schema"), QStringLiteral("org.quillmart.Vodar.GenericItem"));
    return attributes;
}

} // namespace

std::optional<std::vector<GenericItem>> findGenericItems(const ItemAttributes& match, KeychainFailure* failure)
{
    SecretServiceClient keyring;
    // Unlocked, and every secret read, or a failure: an item never comes back without its secret.
    std::optional<QList<FoundItem>> found;
    // When connect fails, found stays empty and the failure connect filled is what the caller
    // sees.
    if (keyring.connect(failure))
        found = keyring.search(withKind(match), SecretServiceClient::Search::AllWithSecrets, failure);
    if (!found)
        return std::nullopt;
    std::vector<GenericItem> items;
    for (const FoundItem& one : *found) {
        GenericItem item = GenericItemAccess::make(one.path);
        GenericItem::Private& data = GenericItemAccess::data(item);
        data.attributes = one.attributes;
        data.label = one.label;
        data.created = one.created;
        data.modified = one.modified;
        // The secret bytes are read as UTF-8, matching the toUtf8() used when storing.
        data.password = QString::fromUtf8(one.secret);
        items.push_back(item);
    }
    return items;
}

bool storeGenericItem(const ItemAttributes& attributes, const QString& label, const QString& password,
                      KeychainFailure* failure)
{
    SecretServiceClient keyring;
    return keyring.connect(failure) && keyring.store(withKind(attributes), label, password.toUtf8(), failure);
}

bool setGenericItemPassword(const GenericItem& item, const QString& password, KeychainFailure* failure)
{
    const QByteArray path = GenericItemAccess::handle(item, failure);
    SecretServiceClient keyring;
    // The path is checked first: an item without one fails with handle's NotFound, and no
    // connection is attempted.
    return !path.isEmpty() && keyring.connect(failure) && keyring.setSecret(path, password.toUtf8(), failure);
}

bool setGenericItemAttributes(const GenericItem& item, const ItemAttributes& attributes, const QString& label,
                              KeychainFailure* failure)
{
    const QByteArray path = GenericItemAccess::handle(item, failure);
    SecretServiceClient keyring;
    return !path.isEmpty() && keyring.connect(failure) &&
           keyring.setAttributes(path, withKind(attributes), label, failure);
}

bool deleteGenericItem(const GenericItem& item, KeychainFailure* failure)
{
    const QByteArray path = GenericItemAccess::handle(item, failure);
    if (path.isEmpty())
        return false;
    SecretServiceClient keyring;
    // A local failure, so that a NotFound from the delete can be dropped as success without
    // reaching the caller.
    KeychainFailure why;
    if (keyring.connect(&why) && keyring.deleteItem(path, &why))
        return true;
    // Deleted by another program meanwhile: what was asked for is done.
    if (why.kind == KeychainFailure::NotFound)
        return true;
    if (failure)
        *failure = why;
    return false;
}

bool canAccessDefaultCollection(KeychainFailure* failure)
{
    SecretServiceClient keyring;
    return keyring.connect(failure) && keyring.unlockDefaultCollection(failure);
}

} // namespace dw::Keychain
