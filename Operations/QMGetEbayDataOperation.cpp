#include "Operations/QMGetEbayDataOperation.h"

#include "Operations/QMGetEbayDataOperationForTesting.h"

#include "DWEBay2/DWEbayConnector.h"
#include "DWKit/NSData+DWExtensions.h"
#include "Operations/QMEbayDataSource.h"
#include "model/QMSiteDescriptionManager.h"
#include "platform/core/ConsoleOutput.h"
#include "platform/core/DWFormat.h"
#include "platform/core/Localization.h"

QMGetEbayDataOperation::QMGetEbayDataOperation(const QMEbayConnectorFactory& connectorFactory,
                                               bool downloadCategoryTree, bool downloadCharacteristicSets)
    : QMGenericEbayNSOperation(connectorFactory), m_downloadCategoryTree(downloadCategoryTree),
      m_downloadCharacteristicSets(downloadCharacteristicSets)
{}

QString QMGetEbayDataOperation::name() const
{
    return dw::localized("Get eBay Data");
}

QString QMGetEbayDataOperation::operationDescription() const
{
    return dw::localized("Getting Categories");
}

void QMGetEbayDataOperation::reportFailure(const QString& message, const QMLogEntryPtr& entry)
{
    setErrorEnvelope(QMErrorEnvelope::errorEnvelopeWithMessage(message, QString(), name()));
    dw::consoleWrite(dw::format("%@ failed: %@", QStringLiteral("QMGetEbayDataOperation"), message));
    setState(QLatin1String(kQMLogEntryStateFailure), entry);
}

void QMGetEbayDataOperation::noteFailure(bool downloaded, const QString& cause)
{
    if (m_failure != Failure::None)
        return;
    {
        std::lock_guard lock(m_failureCauseMutex);
        m_failureCause = cause;
    }
    const auto source = QMEbayDataSource::installed();
    if (downloaded) {
        m_failure = Failure::UnusableData;
    } else if (source->lastDownloadFailure() == QMEbayDataSource::DownloadFailure::ErrorAnswer) {
        m_failure = Failure::ServerError;
        m_failureStatus = source->lastDownloadStatus();
    } else {
        m_failure = Failure::ServerUnreachable;
    }
}

QString QMGetEbayDataOperation::failureCause() const
{
    std::lock_guard lock(m_failureCauseMutex);
    return m_failureCause;
}

namespace {

// The store file with every gzip layer taken off; empty, with the reason when there is one, when
// a layer does not inflate or the store would grow past its bound.
QByteArray inflated(const QByteArray& download, qint64 maximumBytes, QString* problem)
{
    if (download.isEmpty())
        return {};
    return dw::inflateGzipWhilePossible(download, maximumBytes, problem).value_or(QByteArray());
}

QString withProblem(const QString& message, const QString& problem)
{
    return problem.isEmpty() ? message : message + QStringLiteral(": ") + problem;
}

// The site as the seller chose it ("eBay Germany"); by its number only where the site table does
// not know it.
QString failedCategoriesOfSite(qint64 siteID)
{
    const QString name = QMSiteDescriptionManager::sharedInstance().nameForSiteWithID(siteID);
    if (name.isEmpty())
        return dw::format(dw::localized("Error while getting categories for site %ld"), siteID);
    return dw::format(dw::localized("Error while getting categories for eBay %@"), name);
}

} // namespace

void QMGetEbayDataOperation::internalMain()
{
    const auto source = QMEbayDataSource::installed();
    const qint64 siteID = connector()->siteID();
    const QString site = QString::number(siteID);
    auto entry = QMLogEntry::getCategoryDataLogEntryForSiteID(siteID);
    addLogEntry(entry);

    // A store that arrives but cannot be put in place is as much a failure as one that never
    // arrives: the site would keep its old data while the log said the download succeeded.
    if (downloadCategoryTree()) {
        const QByteArray download = source->categoryTreeDataForSiteID(site);
        QString problem = source->lastDownloadProblem();
        const QByteArray data = inflated(download, m_maximumStoreBytes, &problem);
        if (data.isEmpty() || !source->saveCategoryTreeFileData(data, siteID)) {
            noteFailure(!download.isEmpty(), problem);
            reportFailure(withProblem(failedCategoriesOfSite(siteID), problem), entry);
            setDownloadCharacteristicSets(false);
        }
    }
    if (downloadCharacteristicSets()) {
        const QByteArray download = source->characteristicSetsDataForSiteID(site);
        QString problem = source->lastDownloadProblem();
        const QByteArray data = inflated(download, m_maximumStoreBytes, &problem);
        if (data.isEmpty() || !source->saveCharacteristicSetsFileData(data, siteID)) {
            noteFailure(!download.isEmpty(), problem);
            reportFailure(withProblem(dw::localized("Error while getting attribute data"), problem), entry);
        }
    }
    setSuccessStateForLogEntry(entry);
}

void QMGetEbayDataOperationForTesting::setMaximumStoreBytes(QMGetEbayDataOperation& operation, qint64 bytes)
{
    operation.m_maximumStoreBytes = bytes;
}
