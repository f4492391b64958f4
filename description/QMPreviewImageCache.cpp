/*
 * Keeps, for the whole process, which pictures' scaled preview copies may be shown again and where
 * each copy lives, with one list and path map for normal size and another pair for supersize. Each
 * invalidation (a new size or a removed ID) raises one process-wide count, which lets a copy asked
 * for earlier be refused. A copy path is answered only while its ID stays in the matching valid
 * list.
 */
#include "description/QMPreviewImageCache.h"

#include "model/QMEbayImage.h"
#include "model/QMEbayItem.h"

namespace {
// Lives outside any instance, so the count never goes back when a cache is made anew.
quint64 s_changes = 0;
} // namespace

quint64 QMPreviewImageCache::changeCount()
{
    return s_changes;
}

QMPreviewImageCache& QMPreviewImageCache::sharedCache()
{
    static QMPreviewImageCache cache;
    return cache;
}

QMPreviewImageCache::QMPreviewImageCache()
{
    // This first invalidation raises the count, so the count a caller reads is never 0.
    invalidateCache();
}

void QMPreviewImageCache::invalidateCache()
{
    ++s_changes;
    m_validImageIDs = QStringList();
    m_validSupersizeImageIDs = QStringList();
    m_copies.clear();
    m_supersizeCopies.clear();
}

void QMPreviewImageCache::setLastSize(const QSizeF& size)
{
    if (size == m_lastSize)
        return;
    // Example: going from 500x375 to 500x376 empties both lists, while setting 500x375 twice keeps
    // them.
    invalidateCache();
    m_lastSize = size;
}

void QMPreviewImageCache::addValidImageID(const QString& imageID, const QString& copyPath)
{
    if (!m_validImageIDs.contains(imageID))
        m_validImageIDs << imageID;
    // A null path still marks the ID valid, but copyPathForImageID() then answers null for it.
    if (!copyPath.isNull())
        m_copies.insert(imageID, copyPath);
}

void QMPreviewImageCache::addValidSupersizeImageID(const QString& imageID, const QString& copyPath)
{
    if (!m_validSupersizeImageIDs.contains(imageID))
        m_validSupersizeImageIDs << imageID;
    if (!copyPath.isNull())
        m_supersizeCopies.insert(imageID, copyPath);
}

QString QMPreviewImageCache::copyPathForImageID(const QString& imageID, bool supersize) const
{
    const QStringList& valid = supersize ? m_validSupersizeImageIDs : m_validImageIDs;
    if (!valid.contains(imageID))
        return QString();
    return (supersize ? m_supersizeCopies : m_copies).value(imageID);
}

void QMPreviewImageCache::removeValidImageID(const QString& imageID)
{
    ++s_changes;
    m_validImageIDs.removeAll(imageID);
    m_validSupersizeImageIDs.removeAll(imageID);
    m_copies.remove(imageID);
    m_supersizeCopies.remove(imageID);
}

void QMPreviewImageCache::invalidateImageIDsForItem(const QMEbayItem& item)
{
    for (const auto& picture : item.images()) {
        // Only file pictures are keyed by a file path; each removal raises the count once.
        if (picture && !picture->isURLBased())
            removeValidImageID(picture->imageFilePath());
    }
}
