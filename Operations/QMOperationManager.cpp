/*
 * Builds the operations for the application's eBay calls and puts them on two queues: a
 * single-threaded one, which runs one operation at a time, for token fetches and item
 * recommendations, and a multi-threaded one, sized from the user defaults, for the rest. Each
 * operation gets a connector factory that holds the delegate weakly and makes its connector only
 * when the operation runs. A listing becomes an envelope that chains a verification, the picture
 * uploads that depend on it and the listing call that depends on them. Verifications are built
 * ahead on the main thread from placeholder picture addresses, so that a worker does not wait for
 * the main thread. Most adders assert that they run on the main thread.
 */
#include "Operations/QMOperationManager.h"

#include "model/QMCategoryAnswerRecord.h"

#include "DWEBay2/DWEbayConnector.h"
#include "Operations/QMAddDunmerrowImageOperation.h"
#include "Operations/QMAddEPSImageOperation.h"
#include "Operations/QMAddItemOperation.h"
#include "Operations/QMFetchTokenOperation.h"
#include "Operations/QMGetEbayDataOperation.h"
#include "Operations/QMGetEbayDataVersionsOperation.h"
#include "Operations/QMGetItemRecommendationsOperation.h"
#include "Operations/QMGetProductSearchResultsOperation.h"
#include "Operations/QMGetSessionIDOperation.h"
#include "Operations/QMPicturePreparationPool.h"
#include "Operations/QMSimpleAddItemRequestFactory.h"
#include "Operations/QMVerifyAddItemOperationEnvelope.h"
#include "model/QMAccountDataSource.h"
#include "model/QMCategoryAnswerRecord.h"
#include "model/QMEbayImage.h"
#include "model/QMEbayItem.h"
#include "model/QMPreferencesManager.h"
#include "model/QMSiteDescriptionManager.h"
#include "platform/core/DWAssert.h"
#include "platform/core/MainThread.h"
#include "platform/core/UserDefaults.h"

#include <QSet>
#include <QThread>
#include <algorithm>

namespace {

// Where the placeholder addresses of pictures not yet uploaded point; only their paths matter.
constexpr const char* kPlaceholderEPSHost = "https://i.ebayimg.com";
// The host for placeholder addresses when generated EPS addresses are off; see
// itemTypeForVerifyAddItemFromQMItem().
constexpr const char* kPlaceholderOwnHost = "https://www.quillmart.com";

} // namespace

QMOperationManager::QMOperationManager()
{
    // A width of one makes this queue run its operations one after another, so two token fetches
    // never overlap.
    m_singleThreadedOperationQueue.setMaxConcurrentOperationCount(1);
    // The multi-threaded queue's width is read once, here; a change in the defaults takes effect
    // in a new manager.
    m_multiThreadedOperationQueue.setMaxConcurrentOperationCount(maxConcurrentOperationsFromDefaults());
    m_monitor.registerOperationQueue(&m_singleThreadedOperationQueue);
    m_monitor.registerOperationQueue(&m_multiThreadedOperationQueue);
}

QMOperationManager::~QMOperationManager()
{
    // The queues are unregistered in the reverse order of their registration in the constructor.
    m_monitor.unregisterOperationQueue(&m_multiThreadedOperationQueue);
    m_monitor.unregisterOperationQueue(&m_singleThreadedOperationQueue);
}

std::shared_ptr<QMOperationManager> QMOperationManager::sharedQMOperationManager()
{
    // A function-local static: it is made once, on the first call, and lives until the program
    // ends.
    static const std::shared_ptr<QMOperationManager> shared = create();
    return shared;
}

// weak_from_this(), which the adders pass to operations and envelopes, needs the manager to be
// owned by a shared_ptr, so instances come from here.
std::shared_ptr<QMOperationManager> QMOperationManager::create()
{
    return std::shared_ptr<QMOperationManager>(new QMOperationManager());
}

int QMOperationManager::maxConcurrentOperationsFromDefaults()
{
    const qint64 width = dw::UserDefaults::standard().integerForKey(QLatin1String(kQMMaxConcurrentOperationsKey));
    // A value below one falls back to the default width, and a larger one is capped: 0 gives
    // kQMDefaultMaxConcurrentOperations, 8 gives 8 and 5000 gives 1024.
    return width < 1 ? kQMDefaultMaxConcurrentOperations : int(std::min<qint64>(width, 1024));
}

void QMOperationManager::setDelegate(const std::weak_ptr<QMOperationManagerDelegate>& delegate)
{
    // The delegate is held weakly so that the manager does not keep it alive; the assertion asks
    // for a live one when it is set.
    DW_ASSERT(!delegate.expired(), "QMOperationManager delegate does not respond to standardEbayConnector");
    m_delegate = delegate;
}

void QMOperationManager::stopAllOperationQueues()
{
    // Cancels on both queues and waits for nothing; operations already running end as their own
    // cancellation checks allow.
    m_singleThreadedOperationQueue.cancelAllOperations();
    m_multiThreadedOperationQueue.cancelAllOperations();
}

void QMOperationManager::removeFinishedOrCanceledEnvelope(const DWNSOperationEnvelopePtr& envelope)
{
    m_multiThreadedOperationQueue.removeFinishedOrCanceledEnvelope(envelope);
}

void QMOperationManager::addMultiThreadedOperation(const DWNSOperationPtr& operation)
{
    m_multiThreadedOperationQueue.addOperation(operation);
}

// VeryHigh moves the operation ahead of the operations still waiting on the queue; the calling
// thread blocks until it has finished.
void QMOperationManager::runOperationSynchronously(const DWNSOperationPtr& operation)
{
    operation->setQueuePriority(DWNSOperation::VeryHigh);
    m_multiThreadedOperationQueue.addOperation(operation);
    operation->waitUntilFinished();
}

QString QMOperationManager::tokenForAccountID(const QString& accountID)
{
    // With no account data source installed the token is null, and the operations go out without
    // one.
    const auto accounts = QMAccountDataSource::installed();
    if (!accounts)
        return QString();
    // No account named: the seller's default one.
    return accounts->tokenForAccountID(accountID.isEmpty() ? accounts->defaultAccountID() : accountID);
}

QMEbayConnectorFactory QMOperationManager::connectorFactory(const QString& token, bool pictureService,
                                                            qint64 siteID) const
{
    // The delegate is locked only when the connector is made, so the supplier's current connector
    // is used and an operation made earlier does not keep the delegate alive. A null connector is
    // returned as it is. A siteID below zero leaves the site the supplier set.
    return [delegate = m_delegate, token, pictureService, siteID]() -> std::unique_ptr<DWEbayConnector> {
        const auto supplier = delegate.lock();
        DW_ASSERT(supplier != nullptr, "Need delegate");
        auto connector = pictureService ? supplier->pictureServiceConnector() : supplier->standardEbayConnector();
        if (connector) {
            connector->setToken(token);
            if (siteID >= 0)
                connector->setSiteID(siteID);
        }
        return connector;
    };
}

QMCategoryDataState QMOperationManager::addGetProductSearchResultsOperationForItem(const QMEbayItem& item,
                                                                                   const QStringList& queryStrings)
{
    dw::assertMainThread();
    QList<qint64> categoryIDs{item.category()};
    // The second category is asked about only when it is set, that is, above zero.
    if (item.category2() > 0)
        categoryIDs << item.category2();
    // Without a characteristic-set provider the answer counts as given, with no sets.
    const auto sets = m_searchCharacteristicSets ? m_searchCharacteristicSets(categoryIDs, item.siteID())
                                                 : QMCategoryAnswer<QStringList>::answered({});
    // When the category data is not yet answered, nothing is queued and its state goes back to the
    // caller, who can ask again.
    if (!sets.isAnswered())
        return sets.state();
    const QStringList& setIDs = sets.value();
    const auto accounts = QMAccountDataSource::installed();
    // The search always uses the default account's token, whatever account the item names.
    const QString token = accounts ? accounts->tokenForAccountID(accounts->defaultAccountID()) : QString();
    m_multiThreadedOperationQueue.addOperation(std::make_shared<QMGetProductSearchResultsOperation>(
        connectorFactory(token, false, item.siteID()), item.uniqueID(), queryStrings, setIDs));
    return QMCategoryDataState::Answered;
}

std::shared_ptr<QMGetSessionIDOperation> QMOperationManager::addGetSessionIDOperation()
{
    dw::assertMainThread();
    // Asking for a session ID needs no token; the RuName comes from the preferences.
    auto operation = std::make_shared<QMGetSessionIDOperation>(connectorFactory(QString()));
    operation->setRuName(QMPreferencesManager::sharedInstance().ruName());
    m_multiThreadedOperationQueue.addOperation(operation);
    // The operation is returned so that the caller can read the session ID once it has finished.
    return operation;
}

void QMOperationManager::addFetchTokenOperationForSessionID(const QString& sessionID, const QString& accountName,
                                                            const QString& accountID, bool executeGetUserRequest)
{
    dw::assertMainThread();
    // Every caller needs the user record to know the account's site, so it is always read.
    (void)executeGetUserRequest;
    auto operation = std::make_shared<QMFetchTokenOperation>(connectorFactory(QString()));
    operation->setSessionID(sessionID);
    operation->setAccountName(accountName);
    operation->setAccountID(accountID);
    operation->setExecuteGetUserRequest(true);
    m_singleThreadedOperationQueue.addOperation(operation);
}

void QMOperationManager::addFetchTokenOperationForUser(const QString& username, const QString& secretID,
                                                       const QString& accountName, const QString& accountID,
                                                       bool executeGetUserRequest)
{
    dw::assertMainThread();
    // Unlike the session-ID path, this one passes executeGetUserRequest through as given.
    auto operation = std::make_shared<QMFetchTokenOperation>(connectorFactory(QString()));
    operation->setUsername(username);
    operation->setSecretID(secretID);
    operation->setAccountName(accountName);
    operation->setAccountID(accountID);
    operation->setExecuteGetUserRequest(executeGetUserRequest);
    m_singleThreadedOperationQueue.addOperation(operation);
}

void QMOperationManager::addGetCurrenteBayDataVersionsOperationSilent(bool silent)
{
    dw::assertMainThread();
    // An empty account ID makes tokenForAccountID() use the default account.
    m_multiThreadedOperationQueue.addOperation(
        std::make_shared<QMGetEbayDataVersionsOperation>(connectorFactory(tokenForAccountID(QString())), silent));
}

void QMOperationManager::addGetCurrenteBayDataOperationForSiteID(qint64 siteID, bool includingCategoryTree,
                                                                 bool characteristicSets, bool runSilent)
{
    dw::assertMainThread();
    auto operation = std::make_shared<QMGetEbayDataOperation>(
        connectorFactory(tokenForAccountID(QString()), false, siteID), includingCategoryTree, characteristicSets);
    operation->setRunSilent(runSilent);
    m_multiThreadedOperationQueue.addOperation(operation);
}

void QMOperationManager::addGetItemRecommendationsOperationForAccountID(const QString& accountID,
                                                                        const QMEbayItem& item)
{
    dw::assertMainThread();
    auto operation = std::make_shared<QMGetItemRecommendationsOperation>(
        connectorFactory(tokenForAccountID(accountID), false, item.siteID()), item.infoDictionaryForOperations(),
        accountID);
    operation->setCategoryID(item.category());
    // On the single-threaded queue, so recommendation calls run one at a time, after any token
    // fetch queued before them.
    m_singleThreadedOperationQueue.addOperation(operation);
}

std::shared_ptr<QMVerifyAddItemOperationEnvelope> QMOperationManager::addVerifyAddItemOperationsForEbayItems(
    const QList<std::shared_ptr<QMEbayItem>>& items, const QString& accountID, const QString& eventUniqueID,
    bool showFeePanel, bool showProgressPanel, bool runningFromStartAuctionsPanel,
    std::optional<QMCategoryDataSource::Deadline> categoryDataDeadline)
{
    dw::assertMainThread();
    // An empty list yields null and queues nothing.
    if (items.isEmpty())
        return nullptr;
    const bool useEPS = QMPreferencesManager::sharedInstance().useEPS();
    const auto& sites = QMSiteDescriptionManager::sharedInstance();
    // The factory is made once, so the token is looked up once for every item of the run.
    const auto factory = connectorFactory(tokenForAccountID(accountID));
    QList<DWNSOperationPtr> verifications;
    for (const auto& item : items) {
        auto verify =
            std::make_shared<QMVerifyAddItemOperation>(factory, item->infoDictionaryForOperations(), accountID);
        verify->setDelegate(weak_from_this());
        verify->setCurrencyName(sites.currencyNameForCurrencyID(item->currency(), item->siteID()));
        verify->setUseGeneratedEPSImageURLs(useEPS);
        verify->setRunningFromStartAuctionsPanel(runningFromStartAuctionsPanel);
        // The deadline limits how long each verification waits for category data; without one, the
        // record's own setting stands.
        if (categoryDataDeadline)
            verify->categoryAnswers()->setDeadline(*categoryDataDeadline);
        verifications << verify;
    }
    auto envelope = std::make_shared<QMVerifyAddItemOperationEnvelope>(verifications);
    envelope->setEventUniqueID(eventUniqueID);
    envelope->setShowFeePanel(showFeePanel);
    envelope->setRunningFromStartAuctionsPanel(runningFromStartAuctionsPanel);
    envelope->setShowProgressPanel(showProgressPanel);
    m_multiThreadedOperationQueue.addOperationEnvelope(envelope);
    return envelope;
}

// For each item, unless it is scheduled, the chain is: verification, then picture uploads that
// depend on it, then the listing call that depends on every upload. A scheduled item has no
// verification, so its uploads or its listing call start it.
QList<std::shared_ptr<QMAddItemOperationEnvelope>> QMOperationManager::addAddItemOperationsForEbayItems(
    const QList<std::shared_ptr<QMEbayItem>>& items, int imageUploadSystem, bool showProgressPanel,
    bool suppressErrorMessages, bool suppressSwitchingToAuctions, bool scheduled, const QString& accountID,
    std::optional<QMCategoryDataSource::Deadline> categoryDataDeadline)
{
    dw::assertMainThread();
    QList<std::shared_ptr<QMAddItemOperationEnvelope>> envelopes;
    if (items.isEmpty())
        return envelopes;
    const bool useEPS = QMPreferencesManager::sharedInstance().useEPS();
    const QString token = tokenForAccountID(accountID);
    const auto factory = connectorFactory(token);
    bool picturesToUpload = false;
    for (const auto& item : items) {
        const QVariantMap info = item->infoDictionaryForOperations();
        std::shared_ptr<QMVerifyAddItemOperation> verify;
        if (!scheduled) {
            verify = std::make_shared<QMVerifyAddItemOperation>(factory, info, accountID);
            verify->setDelegate(weak_from_this());
            verify->setUseGeneratedEPSImageURLs(useEPS);
            // Queued verifications are remembered weakly, in order, so that
            // buildVerificationsAhead() can build their item types before workers reach them.
            m_verificationsInLine.push_back(verify);
        }
        auto add = std::make_shared<QMAddItemOperation>(factory, info, accountID, scheduled, !scheduled);
        add->setSuppressErrorMessage(suppressErrorMessages);
        // The listing call is built from what the verification was built from.
        const auto answers = verify ? verify->categoryAnswers() : QMCategoryAnswerRecord::make();
        if (categoryDataDeadline)
            answers->setDeadline(*categoryDataDeadline);
        add->setCategoryAnswers(answers);

        QList<std::shared_ptr<QMGenericAddImageOperation>> uploads;
        QList<std::shared_ptr<QMEbayImage>> pictures;
        for (const auto& picture : item->imagesToBeUploadedIncludeVariationImages()) {
            // contains() compares the shared pointers, so a picture that appears both among the
            // item's pictures and a variation's is uploaded once.
            if (pictures.contains(picture))
                continue;
            auto upload =
                addImageOperationForImageUploadSystem(imageUploadSystem, *item, picture, token, suppressErrorMessages);
            // The copy to send is made ahead on the preparation pool, in the order of the
            // listings, while the calls before it go over the network.
            if (!upload->imageStandardizedImageFilePath().isEmpty()) {
                // A null maker leaves the upload to prepare its own copy when it runs.
                if (auto make = upload->preparationMaker())
                    upload->setPreparedCopy(QMPicturePreparationPool::shared().prepare(std::move(make)));
            }
            if (verify)
                upload->addDependency(verify);
            add->addDependency(upload);
            uploads << upload;
            pictures << picture;
        }
        picturesToUpload = picturesToUpload || !uploads.isEmpty();

        // The envelope's first stage is the verification when there is one, else every upload,
        // else the listing call alone.
        QList<DWNSOperationPtr> firstStage;
        if (verify)
            firstStage << verify;
        else if (!uploads.isEmpty())
            for (const auto& upload : uploads)
                firstStage << upload;
        else
            firstStage << add;
        auto envelope = std::make_shared<QMAddItemOperationEnvelope>(firstStage);
        envelope->setDelegate(weak_from_this());
        envelope->setAddImageOperations(uploads, pictures);
        envelope->setVerifyAddItemOperation(verify);
        envelope->setShowProgressPanel(showProgressPanel);
        envelope->setAuctionItemOperation(add);
        envelope->setSuppressSwitchingToAuctions(suppressSwitchingToAuctions);
        envelope->setScheduledOperation(scheduled);
        envelope->setSuppressErrorMessage(suppressErrorMessages);
        envelopes << envelope;
    }
    // The total is summed before any envelope is queued, so every envelope reports progress over
    // the whole run: two envelopes of three stages each both get 6.
    unsigned overall = 0;
    for (const auto& envelope : envelopes)
        overall += envelope->stageCount();
    // The first verifications' requests are built before a worker asks for them: a worker that
    // took one would otherwise wait in its send slot for the main thread.
    buildVerificationsAhead();
    for (const auto& envelope : envelopes) {
        envelope->setOverallStageCount(overall);
        m_multiThreadedOperationQueue.addOperationEnvelope(envelope);
    }
    // Expired uploaded pictures are cleaned up only when this run uploads pictures itself.
    if (picturesToUpload)
        removeExpiredUploadedPictures();
    return envelopes;
}

std::shared_ptr<QMGenericAddImageOperation>
QMOperationManager::addImageOperationForImageUploadSystem(int imageUploadSystem, const QMEbayItem& item,
                                                          const std::shared_ptr<QMEbayImage>& image,
                                                          const QString& token, bool suppressErrorMessage)
{
    // Any value other than the Dunmerrow server falls through to EPS.
    DW_ASSERT(imageUploadSystem != kQMImageUploadingSystemDotMac,
              "MobileMe/.Mac no longer available as an image service");
    std::shared_ptr<QMGenericAddImageOperation> operation;
    if (imageUploadSystem == kQMImageUploadingSystemDunmerrowImageServer)
        operation = std::make_shared<QMAddDunmerrowImageOperation>(connectorFactory(token));
    else
        operation = std::make_shared<QMAddEPSImageOperation>(connectorFactory(token, true));
    operation->setItemInfo(item.infoDictionaryForOperations());
    QVariantMap imageInfo = image->infoDictionaryForOperations();
    // An index already in the image's info is kept. Otherwise its position among the item's own
    // pictures is used; a picture found only among the variations gets no index, because indexOf()
    // gives -1.
    if (!imageInfo.contains(QStringLiteral("index"))) {
        const qsizetype index = item.images().indexOf(image);
        if (index >= 0)
            imageInfo.insert(QStringLiteral("index"), qulonglong(index));
    }
    operation->setImageInfo(imageInfo);
    operation->setSuppressErrorMessage(suppressErrorMessage);
    return operation;
}

std::shared_ptr<QMEbayItem> QMOperationManager::itemWithUniqueID(const QString& uniqueID) const
{
    // Without an open-listings provider, or for an empty ID, there is nothing to search.
    if (!m_openListings || uniqueID.isEmpty())
        return nullptr;
    // A linear search over the open listings; the first match wins, and null entries are skipped.
    for (const auto& item : m_openListings()) {
        if (item && item->uniqueID() == uniqueID)
            return item;
    }
    return nullptr;
}

// The envelope is not used; the look-up is the same for every caller.
std::shared_ptr<QMEbayItem> QMOperationManager::itemWithUniqueID(const QMAddItemOperationEnvelope&,
                                                                 const QString& uniqueID)
{
    return itemWithUniqueID(uniqueID);
}

std::shared_ptr<QMEbayItem> QMOperationManager::itemWithUniqueID(const QMVerifyAddItemOperation&,
                                                                 const QString& uniqueID)
{
    return itemWithUniqueID(uniqueID);
}

std::shared_ptr<EBayItemType>
QMOperationManager::itemTypeForVerifyAddItemOperation(const QMVerifyAddItemOperation& operation, const QMEbayItem& item,
                                                      bool useGeneratedEPSImageURLs, const QString& accountID)
{
    // The operation's own answer record is passed on, so the verification reads the answers the
    // listing call will read later.
    return itemTypeForVerifyAddItemFromQMItem(item, useGeneratedEPSImageURLs, accountID, operation.categoryAnswers());
}

void QMOperationManager::verificationWillStart(const QMAddItemOperationEnvelope&)
{
    // Each verification that starts tops up the ones built ahead behind it.
    buildVerificationsAhead();
}

void QMOperationManager::buildVerificationsAhead()
{
    dw::assertMainThread();
    // The queue starts verifications in the order they were queued; each start builds ahead what
    // is needed to keep as many ready as run at once. The main thread is mostly idle during a run,
    // while each wait of a worker for it holds back a call.
    const int ahead = std::max(1, m_multiThreadedOperationQueue.maxConcurrentOperationCount());
    int ready = 0;
    for (auto it = m_verificationsInLine.begin(); it != m_verificationsInLine.end() && ready < ahead;) {
        const auto verify = it->lock();
        const bool over = !verify || verify->isCancelled() || verify->isFinished();
        // A verification that is gone, cancelled or finished, or one already running with its item
        // type, needs nothing more and leaves the line.
        if (over || (verify->isExecuting() && verify->itemType())) {
            it = m_verificationsInLine.erase(it);
            continue;
        }
        // A listing closed meanwhile, or a build that fails, is left to the call to report.
        if (!verify->itemType() && !verify->prepareItemTypeAhead()) {
            it = m_verificationsInLine.erase(it);
            continue;
        }
        // A running verification that still lacks its item type stays in the line but does not
        // count as ready.
        if (!verify->isExecuting())
            ++ready;
        ++it;
    }
}

std::shared_ptr<EBayItemType>
QMOperationManager::itemTypeForVerifyAddItemFromQMItem(const QMEbayItem& item, bool useGeneratedEPSImageURLs,
                                                       const QString& accountID,
                                                       const std::shared_ptr<QMCategoryAnswerRecord>& answers)
{
    dw::assertMainThread();
    // Variation pictures come after the item's own, and a position counts every entry of the
    // combined list, skipped ones included, so the numbers can have gaps.
    QList<std::shared_ptr<QMEbayImage>> pictures = item.images();
    pictures += item.allVariationProductImages();
    QMSimpleAddItemRequestFactory::UploadedPictureAddresses placeholders;
    QSet<const QMEbayImage*> seen;
    for (qsizetype position = 0; position < pictures.size(); ++position) {
        const auto& picture = pictures.at(position);
        // The same picture may appear in both lists; it gets one placeholder, so that its own
        // address is the one put back.
        if (!picture || picture->isURLBased() || seen.contains(picture.get()))
            continue;
        seen.insert(picture.get());
        const QString address =
            useGeneratedEPSImageURLs
                ? QLatin1String(kPlaceholderEPSHost) + QStringLiteral("/03/i/04/1c/97/cf_%1.JPG").arg(position)
                : QLatin1String(kPlaceholderOwnHost) + QStringLiteral("/testimage-%1.jpg").arg(position);
        // Each placeholder is paired with its picture so that the factory can tell which address
        // stands for which picture.
        placeholders.emplace_back(picture, address);
    }
    return QMSimpleAddItemRequestFactory::ebayItemForQMItem(item, accountID, placeholders, answers);
}
