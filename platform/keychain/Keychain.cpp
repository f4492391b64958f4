#include "platform/keychain/Keychain.h"

#include "SecretServiceClient_p.h"

namespace dw::Keychain {

namespace {

// Each kind of item keeps its kind among its attributes, under the name and with the value of the
// schema libsecret stored it under at first: the items stored before are found by them.
const QString kKindAttribute = QStringLiteral("xdg:schema");

ItemAttributes genericAttributes(const QString& service, const QString& account)
{
    return {{kKindAttribute, QStringLiteral("org.quillmart.Vodar.GenericPassword")},
            {QStringLiteral("service"), service},
            {QStringLiteral("account"), account}};
}

ItemAttributes internetAttributes(const QString& server, const QString& protocol, int port)
{
    return {{kKindAttribute, QStringLiteral("org.quillmart.Vodar.InternetPassword")},
            {QStringLiteral("server"), server},
            {QStringLiteral("protocol"), protocol},
            {QStringLiteral("port"), QString::number(port)}};
}

ItemAttributes internetAttributes(const InternetKey& key)
{
    ItemAttributes attributes = internetAttributes(key.server, key.protocol, key.port);
    attributes.insert(QStringLiteral("account"), key.account);
    attributes.insert(QStringLiteral("path"), key.path);
    return attributes;
}

bool report(const KeychainFailure& failure, QString* error)
{
    if (error)
        *error = failure.message;
    return false;
}

// The first item found (one the keyring keeps unlocked before a locked one, which is unlocked,
// where the user may be asked) with its secret; nullopt, with `error` untouched, when there is none.
std::optional<FoundItem> firstItem(const ItemAttributes& attributes, QString* error)
{
    SecretServiceClient keyring;
    KeychainFailure failure;
    std::optional<QList<FoundItem>> found;
    if (keyring.connect(&failure))
        found = keyring.search(attributes, SecretServiceClient::Search::FirstWithSecret, &failure);
    if (!found) {
        report(failure, error);
        return std::nullopt;
    }
    if (found->isEmpty())
        return std::nullopt;
    return found->first();
}

std::optional<QString> lookup(const ItemAttributes& attributes, QString* error)
{
    QString why;
    const auto item = firstItem(attributes, &why);
    if (!item) {
        if (error)
            *error = why.isNull() ? QStringLiteral("keychain: no such item") : why;
        return std::nullopt;
    }
    return QString::fromUtf8(item->secret);
}

bool store(const ItemAttributes& attributes, const QString& password, const QString& label, QString* error)
{
    SecretServiceClient keyring;
    KeychainFailure failure;
    if (!keyring.connect(&failure) || !keyring.store(attributes, label, password.toUtf8(), &failure))
        return report(failure, error);
    return true;
}

bool clear(const ItemAttributes& attributes, QString* error)
{
    SecretServiceClient keyring;
    KeychainFailure failure;
    // An item the keyring keeps locked is unlocked to go too: it would stay otherwise.
    std::optional<QList<FoundItem>> found;
    if (keyring.connect(&failure))
        found = keyring.search(attributes, SecretServiceClient::Search::All, &failure);
    if (!found)
        return report(failure, error);
    for (const FoundItem& item : *found) {
        // Deleted by another program meanwhile is gone as well.
        if (!keyring.deleteItem(item.path, &failure) && failure.kind != KeychainFailure::NotFound)
            return report(failure, error);
    }
    return true;
}

} // namespace

std::optional<QString> genericPassword(const QString& service, const QString& account, QString* error)
{
    return lookup(genericAttributes(service, account), error);
}

bool setGenericPassword(const QString& service, const QString& account, const QString& password, const QString& label,
                        QString* error)
{
    return store(genericAttributes(service, account), password, label, error);
}

bool removeGenericPassword(const QString& service, const QString& account, QString* error)
{
    return clear(genericAttributes(service, account), error);
}

std::optional<QString> internetPassword(const InternetKey& key, QString* error)
{
    return lookup(internetAttributes(key), error);
}

bool setInternetPassword(const InternetKey& key, const QString& password, const QString& label, QString* error)
{
    return store(internetAttributes(key), password, label, error);
}

bool removeInternetPassword(const InternetKey& key, QString* error)
{
    return clear(internetAttributes(key), error);
}

std::optional<InternetCredentials> internetCredentials(const QString& server, const QString& protocol, int port,
                                                       QString* error)
{
    const auto item = firstItem(internetAttributes(server, protocol, port), error);
    if (!item)
        return std::nullopt;
    const auto account = item->attributes.constFind(QStringLiteral("account"));
    if (account == item->attributes.constEnd())
        return std::nullopt;
    return InternetCredentials{*account, QString::fromUtf8(item->secret)};
}

} // namespace dw::Keychain
