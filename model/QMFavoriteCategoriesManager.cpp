/*
 * Keeps the user's favourite eBay categories per site in one keyed archive,
 * "FavoriteCategories.data" in the application support folder. The archive holds one map from the
 * site ID as decimal text to that site's list; each change reads the whole map, replaces one
 * site's entry and writes the whole map back. Read problems are logged and yield an empty map.
 */
#include "model/QMFavoriteCategoriesManager.h"

#include "model/QMFavoriteCategoriesManagerForTesting.h"

#include "DWKit/NSBundle+DWExtensions.h"
#include "DWKit/NSFileManager+DWExtensions.h"
#include "DWKit/QMLog.h"

#include "platform/archive/KeyedArchiver.h"
#include "platform/archive/KeyedUnarchiver.h"
#include "platform/core/DWFormat.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Site 77 becomes the key "77"; reading and writing must build keys the same way.
QString siteKey(qint64 siteID)
{
    return dw::format(QStringLiteral("%ld"), qlonglong(siteID));
}

} // namespace

QMFavoriteCategoriesManager& QMFavoriteCategoriesManager::sharedInstance()
{
    static QMFavoriteCategoriesManager instance;
    return instance;
}

// Assigning a fresh instance drops the cached folder, so the next call looks it up again.
void QMFavoriteCategoriesManagerForTesting::resetSharedInstance()
{
    QMFavoriteCategoriesManager::sharedInstance() = QMFavoriteCategoriesManager();
}

// Looked up once and cached; the null check means only a never-set path triggers the lookup.
QString QMFavoriteCategoriesManager::savedFavoriteCategoriesFolder() const
{
    if (m_folder.isNull())
        m_folder = QDir::cleanPath(dw::applicationSupportFolder());
    return m_folder;
}

QString QMFavoriteCategoriesManager::savedFavoriteCategoriesFile() const
{
    return QDir(savedFavoriteCategoriesFolder()).filePath(QStringLiteral("FavoriteCategories.data"));
}

// A missing file is simply no favourites; an unreadable file, or one whose root is not a map, is
// logged and also gives an empty map.
QVariantMap QMFavoriteCategoriesManager::favoriteCategories() const
{
    const QString path = savedFavoriteCategoriesFile();
    if (!QFileInfo::exists(path))
        return QVariantMap();
    QString problem;
    const auto root = dw::KeyedUnarchiver::unarchiveObjectWithFile(path, &problem);
    if (!root || root->typeId() != QMetaType::QVariantMap) {
        QMLogError("cannot read the favourite categories in %@: %@", path,
                   root ? QStringLiteral("the file holds no dictionary") : problem);
        return QVariantMap();
    }
    return root->toMap();
}

// A site without an entry gives an empty list.
QVariantList QMFavoriteCategoriesManager::favoriteCategoriesForSiteID(qint64 siteID) const
{
    return favoriteCategories().value(siteKey(siteID)).toList();
}

// If the file cannot be read, the map starts empty and the save leaves only this site's entry.
bool QMFavoriteCategoriesManager::setFavoriteCategories(const QVariantList& favorites, qint64 siteID)
{
    QVariantMap all = favoriteCategories();
    all.insert(siteKey(siteID), favorites);
    return saveFavoriteCategories(all);
}

// A plain file at the folder path fails before any attempt to create the folder.
bool QMFavoriteCategoriesManager::saveFavoriteCategories(const QVariantMap& favorites)
{
    const QString folder = savedFavoriteCategoriesFolder();
    const QFileInfo info(folder);
    if (info.exists() && !info.isDir()) {
        QMLog("ERROR: Cannot create directory because plain file exists at path %@", folder);
        return false;
    }
    if (!info.exists() && !dw::createDirectoryRecursiveAtPath(folder)) {
        QMLogError("cannot create the folder %@", folder);
        return false;
    }
    QString problem;
    if (!dw::KeyedArchiver::archiveRootObject(favorites, savedFavoriteCategoriesFile(), &problem)) {
        QMLogError("cannot save the favourite categories: %@", problem);
        return false;
    }
    return true;
}
