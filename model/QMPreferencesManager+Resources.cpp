// The preferences store's enciphered resources: the eBay developer keys, the settings of the
// services the program uses and its page templates. Deciphering them takes libcrypto, which the
// model's desktop part brings (QMResourceDecipherer).

#include "model/QMPreferencesManager.h"
#include "model/QMPreferencesManagerForTesting.h"

#include "model/QMResourceDecipherer.h"

#include "DWKit/QMLog.h"

#include "platform/archive/PropertyList.h"
#include "platform/core/DWAssert.h"
#include "platform/core/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>
#include <mutex>

namespace {

// Shared by every preferences object. The mutex guards the folder and both caches. Failures are
// never cached, so a resource that did not decrypt is tried again on the next request.
struct Resources
{
    std::mutex mutex;
    QString folder = QStringLiteral(":/enciphered/");
    QHash<QString, QVariantMap> tables; // only tables that decrypted
    QHash<QString, QString> texts;      // only texts that decrypted
};

Resources& resources()
{
    // A function-local static is built once, on first use, and C++ makes that initialisation
    // thread-safe.
    static Resources instance;
    return instance;
}

// An unopenable file and an empty one both give an empty array, and callers treat either as
// missing.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The plaintext of an enciphered resource; nullopt (and a console line naming the resource, never
// its contents) when it is missing or does not decrypt with the program's key.
std::optional<QByteArray> decryptedResource(const QString& folder, const QString& name)
{
    // For example, the default folder and the name "prodKey" give ":/enciphered/prodKey.enc".
    const QString path = folder + name + QStringLiteral(".enc");
    const QByteArray enciphered = readAll(path);
    if (enciphered.isEmpty()) {
        QMLogError("enciphered resource %@ is missing", name);
        return std::nullopt;
    }
    // The key always comes from the built-in resource folder, not from r.folder, so a folder set
    // for testing changes only the enciphered files.
    const QByteArray key = readAll(QStringLiteral(":/enciphered/ResourceKey.der"));
    if (key.isEmpty()) {
        QMLogError("the key of the enciphered resources is missing");
        return std::nullopt;
    }
    std::optional<QByteArray> plain = QMResourceDecipherer::installed()->decipher(key, enciphered);
    if (!plain)
        QMLogError("enciphered resource %@ does not decrypt", name);
    return plain;
}

std::optional<QVariantMap> decryptedTable(const QString& folder, const QString& name)
{
    const std::optional<QByteArray> plain = decryptedResource(folder, name);
    if (!plain)
        return std::nullopt;
    // Only a property list whose root is a dictionary is accepted; any other root, or unreadable
    // data, yields nullopt.
    const std::optional<QVariant> table = dw::plist::read(*plain);
    if (!table || table->typeId() != QMetaType::QVariantMap) {
        QMLogError("Could not decrypt %@: it holds no dictionary", name);
        return std::nullopt;
    }
    return table->toMap();
}

// Decrypted once and kept; a table that does not decrypt is asked for again next time.
QVariantMap cachedTable(const char* name)
{
    Resources& r = resources();
    const QString key = QString::fromLatin1(name);
    // The lock is held through decryption, so concurrent requests for a table are serialised and
    // the first successful one fills the cache for the rest.
    std::lock_guard lock(r.mutex);
    if (const auto it = r.tables.constFind(key); it != r.tables.constEnd())
        return *it;
    const std::optional<QVariantMap> table = decryptedTable(r.folder, key);
    if (!table)
        return QVariantMap();
    r.tables.insert(key, *table);
    return *table;
}

QString textOfMap(const QVariantMap& map, const char* key)
{
    const QVariant value = map.value(QString::fromLatin1(key));
    // A value of another type, such as a number, gives an empty string rather than a conversion.
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

// The contents of a file a user default names, when it exists.
std::optional<QString> overridingFile(const dw::UserDefaults& defaults, const char* key)
{
    // A leading "~" is expanded against the home folder: "~/t.html" becomes the home path followed
    // by "/t.html". Forms like "~name" are left as they are.
    QString path = defaults.stringForKey(QString::fromLatin1(key));
    if (path.startsWith(QStringLiteral("~/")) || path == QStringLiteral("~"))
        path = QDir::homePath() + path.mid(1);
    path = QDir::cleanPath(path);
    if (path.isEmpty() || path == QStringLiteral(".") || !QFileInfo(path).isFile())
        return std::nullopt;
    QFile file(path);
    // From here on the file exists. An open failure or invalid UTF-8 returns an empty string, not
    // nullopt, so the caller uses that empty text instead of the deciphered one.
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(file.readAll());
    return utf8.hasError() ? QString() : text;
}

} // namespace

void QMPreferencesManagerForTesting::setEncipheredResourceFolder(const QString& folder)
{
    Resources& r = resources();
    std::lock_guard lock(r.mutex);
    // A trailing slash is added when missing: "/tmp/enc" becomes "/tmp/enc/". Both caches are
    // cleared so that the next read comes from the new folder.
    r.folder = folder.endsWith(u'/') ? folder : folder + u'/';
    r.tables.clear();
    r.texts.clear();
}

// Developer keys

QString QMPreferencesManager::appID() const
{
    // In the sandbox the compiled-in constants are used and nothing is deciphered. AppID, CertID
    // and DevID otherwise come from the "prodKey" table.
    return isRunningInSandbox() ? QString::fromLatin1(kQMSandboxAppID) : textOfMap(decryptedIDDictionary(), "AppID");
}

QString QMPreferencesManager::certID() const
{
    return isRunningInSandbox() ? QString::fromLatin1(kQMSandboxCertID) : textOfMap(decryptedIDDictionary(), "CertID");
}

QString QMPreferencesManager::devID() const
{
    return isRunningInSandbox() ? QString::fromLatin1(kQMSandboxDevID) : textOfMap(decryptedIDDictionary(), "DevID");
}

// Enciphered tables

QVariantMap QMPreferencesManager::decryptedIDDictionary() const
{
    return cachedTable("prodKey");
}

QVariantMap QMPreferencesManager::decryptedImageserverDictionary() const
{
    return cachedTable("imageserver");
}

QVariantMap QMPreferencesManager::decryptedYouTubeDictionary() const
{
    return cachedTable("youtube");
}

QVariantMap QMPreferencesManager::decryptedAffiliateDictionary() const
{
    return cachedTable("affiliate");
}

QVariantMap QMPreferencesManager::decryptedTwitterDictionary() const
{
    return cachedTable("twitter");
}

std::optional<QVariantMap> QMPreferencesManager::decryptedReturnPolicyMigration() const
{
    // Only the folder is read under the lock. This table is deciphered anew on every call and is
    // never cached.
    Resources& r = resources();
    QString folder;
    {
        std::lock_guard lock(r.mutex);
        folder = r.folder;
    }
    return decryptedTable(folder, QStringLiteral("ReturnPolicyMigration"));
}

QString QMPreferencesManager::decryptedStringFromFileAtPath(const QString& name) const
{
    DW_ASSERT(!name.isEmpty(), "no filename in decryptedStringFromFileAtPath");
    Resources& r = resources();
    std::lock_guard lock(r.mutex);
    if (const auto it = r.texts.constFind(name); it != r.texts.constEnd())
        return *it;
    // The mutex guards the text cache as well as the table cache, so text and table decryption
    // never run at the same time.
    const std::optional<QByteArray> plain = decryptedResource(r.folder, name);
    if (!plain)
        return QString();
    // On invalid UTF-8 nothing is cached, so the next request deciphers the resource again.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(*plain);
    if (utf8.hasError()) {
        QMLogError("enciphered resource %@ is no UTF-8 text", name);
        return QString();
    }
    r.texts.insert(name, text);
    return text;
}

QString QMPreferencesManager::dunmerrowFreeImageServerUsername() const
{
    // A missing key, or a table that did not decrypt, converts to an empty string.
    return valueForDunmerrowFreeImageServerKey(QStringLiteral("username")).toString();
}

QString QMPreferencesManager::dunmerrowFreeImageServerPassword() const
{
    return valueForDunmerrowFreeImageServerKey(QStringLiteral("password")).toString();
}

QVariant QMPreferencesManager::valueForDunmerrowFreeImageServerKey(const QString& key) const
{
    return decryptedImageserverDictionary().value(key);
}

QVariant QMPreferencesManager::dunmerrowFreeImageServerInfoURLs() const
{
    return decryptedImageserverDictionary().value(QStringLiteral("serverInfoURLs"));
}

QVariant QMPreferencesManager::twitterConsumerKey() const
{
    return decryptedTwitterDictionary().value(QStringLiteral("ConsumerKey"));
}

QVariant QMPreferencesManager::twitterConsumerSecret() const
{
    return decryptedTwitterDictionary().value(QStringLiteral("ConsumerSecret"));
}

// Page templates

QString QMPreferencesManager::googleMapsTemplate() const
{
    return decryptedStringFromFileAtPath(QStringLiteral("googleMaps"));
}

QString QMPreferencesManager::dlTemplate() const
{
    return decryptedStringFromFileAtPath(QStringLiteral("DLDescriptionTemplate"));
}

void QMPreferencesManager::cachePreviewTemplate() const
{
    // Both texts are deciphered ahead of use to fill the cache, and the results are discarded.
    decryptedStringFromFileAtPath(QStringLiteral("previewTemplate"));
    decryptedStringFromFileAtPath(QStringLiteral("previewJavascript"));
}

QString QMPreferencesManager::previewTemplate() const
{
    // An override file is read from disk on every call and is never cached. It takes precedence
    // over the deciphered template.
    if (const std::optional<QString> text = overridingFile(defaults(), "unencodedPreviewTemplatePath"))
        return *text;
    return decryptedStringFromFileAtPath(QStringLiteral("previewTemplate"));
}

QString QMPreferencesManager::webEditingPreviewJavascript() const
{
    if (const std::optional<QString> text = overridingFile(defaults(), "unencodedJavascriptTemplatePath"))
        return *text;
    // The override's default key is checked before the cached deciphered script is used.
    return decryptedStringFromFileAtPath(QStringLiteral("previewJavascript"));
}
