/*
 * Builds the server paths of the store files and their version texts from the downloader's format
 * and schema numbers, and fetches them from each base address in turn. Every fetch, store file or
 * version text, goes through the one exchange loop in dataForRemoteResource. That loop resets,
 * then records, lastProblem, lastFailure and lastStatus as it goes, so they describe only the
 * latest call. stringForRemoteResource narrows the size cap to kMaximumVersionBytes and turns the
 * bytes into text for the version getters.
 */
#include "DWCoreDataEbayDataClasses/SQEbayDataDownloader.h"

#include "DWCoreDataEbayDataClasses/SQEbayDataDownloaderForTesting.h"

#include "DWKit/QMLog.h"
#include "platform/core/CocoaNumbers.h"
#include "platform/core/DWAssert.h"
#include "platform/core/Localization.h"
#include "platform/core/UserDefaults.h"
#include "platform/network/HttpClient.h"

#include <QUrl>

namespace {

// The server as the seller can look it up: its host, and its port when the address names one.
QString serverName(const QString& address)
{
    const QUrl url(address);
    return url.port() >= 0 ? QStringLiteral("%1:%2").arg(url.host()).arg(url.port()) : url.host();
}

// Why one server gave no file, naming the server and what it did.
QString problemOfServer(const dw::HttpResponse& response, const QString& address)
{
    const QString server = serverName(address);
    // This is called only for a reply with no content. An ok reply with a 2xx status here
    // therefore had an empty body, and any other ok status is an error answer.
    if (response.ok()) {
        return response.status >= 200 && response.status < 300
                   ? dw::localized("The category download server %1 sent an empty file.").arg(server)
                   : dw::localized("The category download server %1 answered with an error (HTTP %2).")
                         .arg(server)
                         .arg(response.status);
    }
    // A transport failure without a refused certificate is worded here with the server named.
    // Bounds, refused certificates and other failures keep their own errorText.
    if (response.failure == dw::HttpResponse::Failure::Transport && !response.certificateRefused)
        return dw::localized("No file came from the category download server %1: %2").arg(server, response.errorText);
    // The texts of a bound or a refused certificate name the server as "the category download
    // server" already; the address is added.
    return QStringLiteral("%1 (%2)").arg(response.errorText, server);
}

} // namespace

SQEbayDataDownloader::SQEbayDataDownloader() = default;

QString SQEbayDataDownloader::categoryTreeRemoteRecourcePathForSiteID(const QString& siteID) const
{
    // With the defaults (format 2, schema 2) and site "77" this gives
    // "CategoryData/v2/Categories_v2.site77.sqlite.gz".
    return QStringLiteral("CategoryData/v%1/Categories_v%2.site%3.sqlite.gz")
        .arg(m_categoryFileFormatVersion)
        .arg(m_coreDataCategoriesSchemaVersion)
        .arg(siteID);
}

QString SQEbayDataDownloader::characteristicSetsRemoteRecourcePathForSiteID(const QString& siteID) const
{
    return QStringLiteral("CharacteristicSets/v%1/CharacteristicSets_v%2.site%3.sqlite.gz")
        .arg(m_characteristicSetsFileFormatVersion)
        .arg(m_coreDataCharacteristicSetsSchemaVersion)
        .arg(siteID);
}

QString SQEbayDataDownloader::categoryTreeVersionRemotePathForSiteID(const QString& siteID) const
{
    // The version path carries the format version but no schema version, so stores of different
    // schemas share one version number per site.
    return QStringLiteral("CategoryData/v%1/Categories.site%2.version").arg(m_categoryFileFormatVersion).arg(siteID);
}

QString SQEbayDataDownloader::attributeDataVersionRemotePathForSiteID(const QString& siteID) const
{
    return QStringLiteral("CharacteristicSets/v%1/CharacteristicSets.site%2.version")
        .arg(m_characteristicSetsFileFormatVersion)
        .arg(siteID);
}

QByteArray SQEbayDataDownloader::categoryTreeDataForSiteID(const QString& siteID) const
{
    return dataForRemoteResource(categoryTreeRemoteRecourcePathForSiteID(siteID));
}

QByteArray SQEbayDataDownloader::characteristicSetsDataForSiteID(const QString& siteID) const
{
    return dataForRemoteResource(characteristicSetsRemoteRecourcePathForSiteID(siteID));
}

qint64 SQEbayDataDownloader::categoryTreeVersionForSiteID(const QString& siteID) const
{
    return dw::integerValue(stringForRemoteResource(categoryTreeVersionRemotePathForSiteID(siteID)));
}

qint64 SQEbayDataDownloader::attributeDataVersionForSiteID(const QString& siteID) const
{
    return dw::integerValue(stringForRemoteResource(attributeDataVersionRemotePathForSiteID(siteID)));
}

QByteArray SQEbayDataDownloader::allVersionsData() const
{
    return dataForRemoteResource(QStringLiteral("CategoryData/AllVersions.plist.gz"));
}

QStringList SQEbayDataDownloader::resourceBaseURLs() const
{
    // With an empty list, dataForRemoteResource tries no base and returns empty data, with
    // lastFailure Unreachable and no lastProblem.
    return dw::UserDefaults::standard().stringArrayForKey(QStringLiteral("SQEbayDataDownloadBaseURLs"));
}

void SQEbayDataDownloaderForTesting::setTimeouts(SQEbayDataDownloader& downloader, int connectSeconds,
                                                 int inactivitySeconds)
{
    downloader.m_connectTimeoutSeconds = connectSeconds;
    downloader.m_inactivityTimeoutSeconds = inactivitySeconds;
}

QByteArray SQEbayDataDownloader::dataForRemoteResource(const QString& relativePath, qint64 maximumBytes) const
{
    DW_ASSERT(!m_downloadToFile, "Do not use if downloadToFile is YES");
    // Reset on every call so that lastProblem, lastFailure and lastStatus never carry over from an
    // earlier fetch.
    m_lastProblem.clear();
    // Until a server answers, none could be reached.
    m_lastFailure = Failure::Unreachable;
    m_lastStatus = 0;
    QByteArray data;
    dw::HttpClient client;
    for (const QString& base : resourceBaseURLs()) {
        const QString address = QStringLiteral("%1/%2").arg(base, relativePath);
        QMLog("trying to download data from URL: %@", address);
        dw::HttpRequest request;
        request.url = address;
        request.connectTimeoutSeconds = m_connectTimeoutSeconds;
        request.inactivityTimeoutSeconds = m_inactivityTimeoutSeconds;
        request.followRedirects = true;
        request.maximumBodyBytes = maximumBytes;
        request.remoteName = dw::localized("the category download server");
        // Only store files get the hour-long total bound: the default cap of 128 MiB exceeds 64
        // KiB. Version texts are fetched with exactly kMaximumVersionBytes and leave
        // totalTimeoutSeconds as the request sets it.
        if (maximumBytes > kMaximumVersionBytes)
            request.totalTimeoutSeconds = kStoreFileTotalTimeoutSeconds;
        const dw::HttpResponse response = client.send(request);
        // The reason a base gave no content is kept when the next gives none either.
        if (!response.ok() || response.status < 200 || response.status >= 300 || response.body.isEmpty())
            m_lastProblem = problemOfServer(response, address);
        // A nonzero status means the server answered. Once one base has answered, lastFailure
        // stays ErrorAnswer with that status, even if a later base is unreachable.
        if (response.status != 0) {
            m_lastFailure = Failure::ErrorAnswer;
            m_lastStatus = response.status;
        }
        // An error page is no store file: only a successful answer counts as content.
        data = response.ok() && response.status >= 200 && response.status < 300 ? response.body : QByteArray();
        // On content every failure record is cleared, including a problem left by an earlier base,
        // and the later bases are not tried.
        if (!data.isEmpty()) {
            m_lastProblem.clear();
            m_lastFailure = Failure::None;
            m_lastStatus = 0;
            QMLog("downloaded %lu bytes from URL: %@", qulonglong(data.size()), address);
            return data;
        }
    }
    // Reached only when no base gave content, so the data returned here is empty.
    return data;
}

QString SQEbayDataDownloader::stringForRemoteResource(const QString& relativePath) const
{
    const QByteArray data = dataForRemoteResource(relativePath, kMaximumVersionBytes);
    // Empty data gives a null QString, which the version getters pass on to dw::integerValue. This
    // happens whether no base answered or one sent an empty body.
    if (data.isEmpty())
        return {};
    QString text = QString::fromUtf8(data);
    QMLog("QMEbayDownloader: got string %@ for %@ resource", text, relativePath);
    return text;
}
