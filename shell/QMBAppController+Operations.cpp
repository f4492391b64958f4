// The application delegate's reports of the application-wide operations: progress panels while
// eBay data or a token is fetched, and the alerts when they end.
#include "shell/QMBAppController.h"

#include "DWCoreDataEbayDataClasses/SQCategoryDataManager.h"
#include "DWKit/DWOperation/DWNSOperation.h"
#include "DWKit/widgets/QMProgressPanelController.h"
#include "Operations/QMFetchTokenOperation.h"
#include "Operations/QMGetEbayDataOperation.h"
#include "Operations/QMGetEbayDataVersionsOperation.h"
#include "Operations/QMGetProductSearchResultsOperation.h"
#include "model/QMCategoryDataSource.h"
#include "model/QMErrorEnvelope.h"
#include "model/QMPreferencesManager.h"
#include "platform/core/AlertPresenter.h"
#include "platform/core/Clock.h"
#include "platform/core/Localization.h"

#include <typeinfo>

namespace {

// Classes are told apart exactly, not by kind: a subclass is not an application-wide operation.
template<class T>
bool isExactly(const DWNSOperation& operation)
{
    return typeid(operation) == typeid(T);
}

// The three exact types that operationStarted may give a panel. operationEnded only looks one up
// for these. A run that opened no panel (silent, or a token fetched under the assistant) finds
// nothing to take.
bool showsProgressPanel(const DWNSOperation& operation)
{
    return isExactly<QMGetEbayDataVersionsOperation>(operation) || isExactly<QMGetEbayDataOperation>(operation) ||
           isExactly<QMFetchTokenOperation>(operation);
}

// Only the title is localized here. The text is used as given, so callers pass text they localized
// themselves or a message from the server unchanged.
dw::AlertRequest alertWith(dw::AlertRequest::Style style, const char* title, const QString& text)
{
    dw::AlertRequest alert;
    alert.style = style;
    alert.messageText = dw::localized(title);
    alert.informativeText = text;
    return alert;
}

} // namespace

void QMBAppController::registerForOperationNotifications()
{
    // A second call returns here, so each notification keeps a single observer and never runs
    // operationStarted or operationEnded twice for one operation.
    if (!m_operationObservations.empty())
        return;
    auto& center = dw::NotificationCenter::defaultCenter();
    // The null object means the observers hear these notifications from every sender, and the
    // operation is told apart later by its class.
    m_operationObservations.emplace_back(
        center, center.addObserver(QLatin1String(DWNSNotificationOperation_ended), nullptr,
                                   [this](const dw::Notification& note) { operationEnded(note); }));
    m_operationObservations.emplace_back(
        center, center.addObserver(QLatin1String(DWNSNotificationOperation_started), nullptr,
                                   [this](const dw::Notification& note) { operationStarted(note); }));
}

void QMBAppController::operationStarted(const dw::Notification& notification)
{
    // A notification whose object is not a DWNSOperation gives an empty pointer and is ignored.
    const auto operation = notification.object.shared<DWNSOperation>();
    if (!operation)
        return;
    // The two eBay data kinds open a panel unless run silent. The token fetch opens one unless the
    // assistant is shown. Other operations get none.
    if (isExactly<QMGetEbayDataVersionsOperation>(*operation)) {
        if (!static_cast<const QMGetEbayDataVersionsOperation&>(*operation).runSilent())
            createProgressPanelControllerForOperation(operation.get(), dw::localized("Progress"),
                                                      dw::localized("Getting eBay Data Versions..."), true);
    } else if (isExactly<QMGetEbayDataOperation>(*operation)) {
        if (!static_cast<const QMGetEbayDataOperation&>(*operation).runSilent())
            createProgressPanelControllerForOperation(operation.get(), dw::localized("Progress"),
                                                      dw::localized("Getting Category Tree..."), true);
    } else if (isExactly<QMFetchTokenOperation>(*operation)) {
        // The assistant shows its own progress.
        if (!m_introWindowIsShown)
            createProgressPanelControllerForOperation(operation.get(), dw::localized("Progress"),
                                                      dw::localized("Getting eBay Token..."), true);
    }
}

void QMBAppController::createProgressPanelControllerForOperation(const DWNSOperation* operation, const QString& title,
                                                                 const QString& message, bool indeterminate)
{
    // Every caller in this file passes true for indeterminate, so the bar animates without a known
    // end. The panel is keyed by the operation's address, and the map holds the only pointer this
    // file keeps.
    std::shared_ptr<QMProgressPanelController> panel =
        QMProgressPanelController::progressPanelWithTitle(title, message, QString());
    panel->progressBar()->setIndeterminate(indeterminate);
    panel->progressBar()->startAnimation();
    m_progressPanels.emplace(operation, std::move(panel));
}

QMProgressPanelController* QMBAppController::progressPanelForOperation(const DWNSOperation* operation) const
{
    // An operation with no panel yields an empty pointer, so callers get null. The pointer
    // returned does not own the panel, which lives in m_progressPanels until operationEnded takes
    // it.
    const auto panel = m_progressPanels.value(operation);
    return panel.get();
}

void QMBAppController::operationEnded(const dw::Notification& notification)
{
    const auto operation = notification.object.shared<DWNSOperation>();
    if (!operation)
        return;
    // The panel is dismissed before the handlers below queue any alert. take() removes the entry,
    // so a later lookup for the same address finds nothing.
    if (showsProgressPanel(*operation)) {
        if (const auto panel = m_progressPanels.take(operation.get()))
            panel->dismissSheet();
    }
    if (isExactly<QMGetEbayDataVersionsOperation>(*operation)) {
        handleGetEbayDataVersionsOperation(static_cast<const QMGetEbayDataVersionsOperation&>(*operation));
    } else if (isExactly<QMGetEbayDataOperation>(*operation)) {
        handleGetEbayDataOperation(static_cast<const QMGetEbayDataOperation&>(*operation));
    } else if (isExactly<QMGetProductSearchResultsOperation>(*operation)) {
        const auto& search = static_cast<const QMGetProductSearchResultsOperation&>(*operation);
        if (shouldDisplayErrorForOperation(search))
            showFirstErrorFromEnvelope(search.errorEnvelope());
    } else if (isExactly<QMFetchTokenOperation>(*operation)) {
        handleFetchTokenOperation(static_cast<const QMFetchTokenOperation&>(*operation));
    }
}

bool QMBAppController::shouldDisplayErrorForOperation(const QMGenericEbayNSOperation& operation) const
{
    const auto envelope = operation.errorEnvelope();
    // Each condition must hold. For example, an envelope with an error stays silent while the
    // assistant is shown, or when the operation asks to suppress its message.
    return envelope && envelope->hasError() && !operation.suppressErrorMessage() && !m_introWindowIsShown;
}

void QMBAppController::showFirstErrorFromEnvelope(const std::shared_ptr<QMErrorEnvelope>& envelope)
{
    if (!envelope || !envelope->hasError())
        return;
    // Only the first error's message is shown; any further errors in the envelope are not.
    dw::AlertRequest alert =
        alertWith(dw::AlertRequest::Style::Warning, "eBay Error", envelope->firstError()->message());
    alert.buttons = {dw::localized("OK")};
    dw::queueAlert(alert);
}

void QMBAppController::showResourceDownloadError(const QMGenericEbayNSOperation& operation)
{
    // The operation's error names the download server and what it did: "check your connection"
    // would send the seller after a fault that may be the server's.
    const auto errors = operation.errorEnvelope();
    QString text = dw::localized("An error occurred while downloading the eBay category information.");
    // The server's message is added after a blank line only when there is one. An empty message
    // leaves the generic sentence alone.
    if (errors && errors->firstError() && !errors->firstError()->message().isEmpty())
        text += QStringLiteral("\n\n") + errors->firstError()->message();
    dw::AlertRequest alert = alertWith(dw::AlertRequest::Style::Warning, "Resource Download Error", text);
    alert.buttons = {dw::localized("OK")};
    dw::queueAlert(alert);
}

void QMBAppController::handleGetEbayDataOperation(const QMGetEbayDataOperation& operation)
{
    // A failed download is no check: the next start tries again. (The assistant reports it itself.)
    if (operation.errorOccurred()) {
        if (!m_introWindowIsShown)
            showResourceDownloadError(operation);
        return;
    }
    // Reached only on success, so a failed download leaves the last check date as it was and
    // categoryCheckIsDue can call for another check.
    QMPreferencesManager::sharedInstance().setCategoriesLastCheckDate(dw::now());
    // A category tree that came in changes what the documents' category fields say as well.
    if ((operation.downloadCategoryTree() || operation.downloadCharacteristicSets()) &&
        m_services.updateAttributeSetNames)
        m_services.updateAttributeSetNames();
}

void QMBAppController::handleGetEbayDataVersionsOperation(const QMGetEbayDataVersionsOperation& operation)
{
    if (operation.errorOccurred()) {
        if (!m_introWindowIsShown)
            showResourceDownloadError(operation);
        return;
    }
    // An operation with a connector is compared for that connector's site; one without uses the
    // default site.
    const qint64 siteID = operation.connector() ? operation.connector()->siteID()
                                                : QMPreferencesManager::sharedInstance().defaultSiteID();
    // Stored before the comparison, so an unreadable store or up-to-date data count as a completed
    // check as much as new data does.
    QMPreferencesManager::sharedInstance().setCategoriesLastCheckDate(dw::now());

    const qint64 treeVersion = operation.categoryTreeVersion();
    const qint64 setsVersion = operation.attributeDataVersion();
    const auto categories = QMCategoryDataManager::sharedQMCategoryDataManager();
    // The alert callbacks hold only a weak pointer, so a pending alert keeps no controller alive.
    // Each callback does nothing once the controller is gone.
    const auto self = weak_from_this();
    const auto upToDate = categories->categoryTreeVersion(treeVersion, setsVersion, siteID);
    // A store another program holds (or a newer release's) has a version, only not one this check
    // can read now: not outdated. A silent check says nothing; the next one compares again.
    if (!upToDate.isAnswered()) {
        if (!operation.runSilent()) {
            dw::AlertRequest alert = alertWith(dw::AlertRequest::Style::Warning, "Category Data Busy",
                                               QMCategoryDataSource::textForState(upToDate.state()));
            // Replaces the title alertWith set, so the alert shows the state's own title over the
            // state's text.
            alert.messageText = QMCategoryDataSource::titleForState(upToDate.state());
            alert.buttons = {dw::localized("OK")};
            dw::queueAlert(alert);
        }
        return;
    }
    if (upToDate.value()) {
        if (operation.runSilent())
            return;
        dw::AlertRequest alert = alertWith(dw::AlertRequest::Style::Informational, "eBay Data Up To Date",
                                           dw::localized("Your eBay Data is up to date."));
        // Index 1 is "Download anyway", which fetches both the tree and the sets for the same
        // site.
        alert.buttons = {dw::localized("OK"), dw::localized("Download anyway")};
        dw::queueAlert(alert, [self, siteID](dw::AlertResponse response) {
            if (const auto controller = self.lock(); controller && response.buttonIndex == 1)
                controller->downloadeBayDataIncludingCategoryTree(true, true, siteID);
        });
        return;
    }
    // Newer data is offered even after a silent check: the seller should know.
    dw::AlertRequest alert =
        alertWith(dw::AlertRequest::Style::Informational, "New eBay Data Available",
                  dw::localized("There is new data available on the eBay server. Do you want to download it now?"));
    alert.buttons = {dw::localized("Download"), dw::localized("Cancel")};
    // Index 0 is "Download". The stores are read again when the button is pressed, not taken from
    // upToDate, so only what still differs then is fetched.
    dw::queueAlert(alert, [self, siteID, treeVersion, setsVersion](dw::AlertResponse response) {
        const auto controller = self.lock();
        if (!controller || response.buttonIndex != 0)
            return;
        const auto stores = QMCategoryDataManager::sharedQMCategoryDataManager();
        // What could not be read now is fetched too: the new data replaces whatever it is.
        const auto differs = [](const QMCategoryAnswer<qint64>& local, qint64 remote) {
            // For example, local 5 against remote 6 gives true, 6 against 6 gives false, and an
            // unanswered local gives true. If both come out false,
            // downloadeBayDataIncludingCategoryTree returns without queueing anything.
            return !local.isAnswered() || local.value() != remote;
        };
        controller->downloadeBayDataIncludingCategoryTree(
            differs(stores->categoryTreeVersionForSiteID(siteID), treeVersion),
            differs(stores->attributesDataVersionForSiteID(siteID), setsVersion), siteID);
    });
}
