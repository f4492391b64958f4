#pragma once
// Downloads a site's category store, its characteristic-sets (item specifics) store or both from
// the maker's download server and puts them in place of the site's old ones. No eBay call is made:
// the connector only names the site.
//
// The files come through the installed QMEbayDataSource, gzip-compressed (every gzip layer is
// inflated). A store that cannot be had, inflated or saved fills the error envelope and marks the
// activity-log entry "failure"; when the category store fails, the characteristic sets are not
// fetched (downloadCharacteristicSets reads false afterwards).
//
//     auto operation = std::make_shared<QMGetEbayDataOperation>(factory, true, true);
//     operation->setRunSilent(true);
//     envelopeQueue.addOperation(operation);
//
// The eBay data operations (Operations/QMGetEbayDataOperation.h, QMGetEbayDataVersionsOperation.h)
// live below the category stores, so they reach the download server and the category data manager
// through QMEbayDataSource, which DWCoreDataEbayDataClasses fills (SQEbayDataSource::install());
// until then nothing is fetched. A downloaded store that the manager refuses to save counts as a
// failed download.

#include "Operations/QMGenericEbayNSOperation.h"

#include <atomic>
#include <mutex>

class QMGetEbayDataOperation : public QMGenericEbayNSOperation
{
public:
    QMGetEbayDataOperation(const QMEbayConnectorFactory& connectorFactory, bool downloadCategoryTree,
                           bool downloadCharacteristicSets);

    QString name() const override;
    QString operationDescription() const override;

    bool runSilent() const { return m_runSilent; }
    void setRunSilent(bool silent) { m_runSilent = silent; }
    bool downloadCategoryTree() const { return m_downloadCategoryTree; }
    void setDownloadCategoryTree(bool download) { m_downloadCategoryTree = download; }
    bool downloadCharacteristicSets() const { return m_downloadCharacteristicSets; }
    void setDownloadCharacteristicSets(bool download) { m_downloadCharacteristicSets = download; }
    // The largest store kept once inflated: several times the largest site's, so that a download
    // that claims to unpack to more is refused instead of filling the memory. Tests lower it
    // (QMGetEbayDataOperationForTesting.h).
    static constexpr qint64 kMaximumStoreBytes = qint64(512) << 20;

    // What the first store that could not be had met, for telling the seller the cause: the
    // download server never answered, it answered with an error (failureStatus() its status, 0
    // when the answer was cut off), or what it sent is no store that could be put in place.
    enum class Failure { None, ServerUnreachable, ServerError, UnusableData };
    Failure failure() const { return m_failure; }
    int failureStatus() const { return m_failureStatus; }
    // The same in the seller's words when the download said more: the server named and what it did
    // (a redirection loop, a bound, a refused certificate…). Empty when it said nothing more.
    QString failureCause() const;

protected:
    void internalMain() override;

private:
    friend class QMGetEbayDataOperationForTesting;

    void reportFailure(const QString& message, const QMLogEntryPtr& entry);
    void noteFailure(bool downloaded, const QString& cause);

    std::atomic<bool> m_runSilent = false;
    std::atomic<bool> m_downloadCategoryTree;
    std::atomic<bool> m_downloadCharacteristicSets;
    qint64 m_maximumStoreBytes = kMaximumStoreBytes;
    std::atomic<Failure> m_failure = Failure::None;
    std::atomic<int> m_failureStatus = 0;
    mutable std::mutex m_failureCauseMutex;
    QString m_failureCause;
};
