/*
 * Adapts SQEbayDataDownloader to the QMEbayDataSource interface that the eBay data operations
 * call. Each fetch builds a fresh downloader and runs one request through fetched(). It then
 * copies that downloader's last problem, failure and status into thread-local slots, which the
 * lastDownload getters read back. A getter therefore reports the latest fetch made on the calling
 * thread. Saves bypass the downloader and go to the shared QMCategoryDataManager.
 */
#include "DWCoreDataEbayDataClasses/SQEbayDataSource.h"

#include "DWCoreDataEbayDataClasses/SQCategoryDataManager.h"
#include "DWCoreDataEbayDataClasses/SQEbayDataDownloader.h"

namespace {

// The source is shared by the operations' workers; each asks after its own last download.
thread_local QString t_lastProblem;
// These read None, no problem and status 0 until this thread's first fetch.
thread_local QMEbayDataSource::DownloadFailure t_lastFailure = QMEbayDataSource::DownloadFailure::None;
thread_local int t_lastStatus = 0;

SQEbayDataDownloader downloader()
{
    SQEbayDataDownloader result;
    // Only the categories schema is set; the file format versions and the characteristic sets
    // schema keep the downloader's defaults.
    result.setCoreDataCategoriesSchemaVersion(kSQCategoriesDatabaseSchemaVersion);
    return result;
}

template<class Fetch>
auto fetched(const Fetch& fetch)
{
    const SQEbayDataDownloader source = downloader();
    auto result = fetch(source);
    // These are copied after every fetch, success included, so a successful fetch clears what an
    // earlier failed one left.
    t_lastProblem = source.lastProblem();
    t_lastStatus = source.lastStatus();
    switch (source.lastFailure()) {
    case SQEbayDataDownloader::Failure::None:
        t_lastFailure = QMEbayDataSource::DownloadFailure::None;
        break;
    case SQEbayDataDownloader::Failure::Unreachable:
        t_lastFailure = QMEbayDataSource::DownloadFailure::Unreachable;
        break;
    case SQEbayDataDownloader::Failure::ErrorAnswer:
        t_lastFailure = QMEbayDataSource::DownloadFailure::ErrorAnswer;
        break;
    }
    return result;
}

} // namespace

void SQEbayDataSource::install()
{
    // A new shared instance is handed over. The class holds no state of its own; the download
    // records live in the thread-local slots.
    QMEbayDataSource::install(std::make_shared<SQEbayDataSource>());
}

QByteArray SQEbayDataSource::categoryTreeDataForSiteID(const QString& siteID)
{
    return fetched([&](const SQEbayDataDownloader& source) { return source.categoryTreeDataForSiteID(siteID); });
}

QByteArray SQEbayDataSource::characteristicSetsDataForSiteID(const QString& siteID)
{
    return fetched([&](const SQEbayDataDownloader& source) { return source.characteristicSetsDataForSiteID(siteID); });
}

qint64 SQEbayDataSource::categoryTreeVersionForSiteID(const QString& siteID)
{
    return fetched([&](const SQEbayDataDownloader& source) { return source.categoryTreeVersionForSiteID(siteID); });
}

qint64 SQEbayDataSource::attributeDataVersionForSiteID(const QString& siteID)
{
    return fetched([&](const SQEbayDataDownloader& source) { return source.attributeDataVersionForSiteID(siteID); });
}

bool SQEbayDataSource::saveCategoryTreeFileData(const QByteArray& data, qint64 siteID)
{
    return QMCategoryDataManager::sharedQMCategoryDataManager()->saveCategoryTreeFileData(data, siteID);
}

bool SQEbayDataSource::saveCharacteristicSetsFileData(const QByteArray& data, qint64 siteID)
{
    return QMCategoryDataManager::sharedQMCategoryDataManager()->saveCharacteristicSetsFileData(data, siteID);
}

QString SQEbayDataSource::lastDownloadProblem() const
{
    return t_lastProblem;
}

QMEbayDataSource::DownloadFailure SQEbayDataSource::lastDownloadFailure() const
{
    return t_lastFailure;
}

int SQEbayDataSource::lastDownloadStatus() const
{
    return t_lastStatus;
}
