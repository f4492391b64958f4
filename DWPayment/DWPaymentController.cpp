/*
 * Opens the pay sheet for a catalogue address or for a transaction the host built, and passes on
 * each notification the sheet posts. When a delegate was set at opening, a notification goes to
 * the delegate's matching method; otherwise it is reposted without its leading underscore, with
 * the controller as sender. Without a host window, the opening call runs a nested event loop until
 * the sheet reports the modal-run response or is destroyed. Data fetched by
 * fetchExternalDataForProductIDs stays in m_prefetchedDataDict, which is handed to each new sheet
 * and feeds productInfos, vatRate and prices. settleUnfinishedPurchases queries the gateway on a
 * worker and raises the alerts in a completion step.
 */
#include "DWPayment/DWPaymentController.h"

#include "DWPayment/DWPEuroTester.h"
#include "DWPayment/DWPGateway.h"
#include "DWPayment/DWPLog.h"
#include "DWPayment/DWPPaySheetController.h"
#include "DWPayment/DWPServerConnection.h"
#include "DWPayment/DWPUnsettledPurchases.h"
#include "DWPayment/DWPUserDataOracle.h"
#include "DWPayment/NSNumber+DWPExtensions.h"
#include "DWPayment/NSString+DWPExtensions.h"

#include "platform/core/AlertPresenter.h"
#include "platform/core/BackgroundWork.h"
#include "platform/core/DWAssert.h"
#include "platform/core/NotificationCenter.h"

#include <QEventLoop>
#include <QSet>
#include <atomic>
#include <memory>

DWPaymentController::DWPaymentController(QWidget* window, DWPaymentDelegate* delegate)
    : m_window(window), m_delegate(delegate)
{}

DWPaymentController::~DWPaymentController()
{
    // Observers go first: their lambdas capture this, and none may fire while or after the
    // controller is torn down.
    dw::NotificationCenter::defaultCenter().removeObserversOwnedBy(this);
    // The sheet is deleted at once; when it is already gone, the QPointer yields null and the
    // delete does nothing.
    delete m_currentPayWindowController.data();
}

std::unique_ptr<DWPaymentController>
DWPaymentController::newPaySheetOnWindow(QWidget* window, const QUrl& shoppingCartURL,
                                         const QUrl& alternatePaymentMethodsHTMLURL, DWPaymentDelegate* delegate)
{
    // An invalid address gives null here rather than a controller with no sheet, since
    // showPaySheetForShoppingCartURL would silently ignore it.
    if (!shoppingCartURL.isValid()) {
        qCWarning(lcPayment) << "WARNING - invalid [nil] shopping cart plistURL";
        return nullptr;
    }
    auto controller = std::make_unique<DWPaymentController>(window, delegate);
    controller->showPaySheetForShoppingCartURL(shoppingCartURL, alternatePaymentMethodsHTMLURL);
    return controller;
}

std::unique_ptr<DWPaymentController> DWPaymentController::newPaySheetOnWindow(QWidget* window,
                                                                              const DWPTransactionPtr& transaction)
{
    // No delegate is passed, so every sheet notification is reposted under its public name.
    auto controller = std::make_unique<DWPaymentController>(window);
    controller->showPaySheetForTransaction(transaction);
    return controller;
}

void DWPaymentController::showPaySheetForShoppingCartURL(const QUrl& shoppingCartURL,
                                                         const QUrl& alternatePaymentMethodsHTMLURL)
{
    if (shoppingCartURL.isValid())
        showPaySheet(nullptr, shoppingCartURL, alternatePaymentMethodsHTMLURL);
}

void DWPaymentController::showPaySheetForTransaction(const DWPTransactionPtr& transaction)
{
    if (transaction)
        showPaySheet(transaction, QUrl(), QUrl());
}

void DWPaymentController::showPaySheet(const DWPTransactionPtr& transaction, const QUrl& shoppingCartURL,
                                       const QUrl& alternatePaymentMethodsHTMLURL)
{
    // At least one source is needed; with both, the transaction is stored and the URLs are still
    // passed to the sheet.
    DW_ASSERT(transaction || shoppingCartURL.isValid(), "transaction || plistURL");
    // The transaction stays in the shared data dictionary for later openings, until
    // fetchExternalDataForProductIDs clears it.
    if (transaction)
        m_prefetchedDataDict.insert(QString::fromLatin1(DWPTransactionDataKey), QVariant::fromValue(transaction));
    auto& center = dw::NotificationCenter::defaultCenter();
    // The previous sheet's observers are dropped before it is replaced, so none of its late
    // notifications reach the delegate or get reposted.
    center.removeObserversOwnedBy(this);
    // The previous sheet is only scheduled for deletion; its destroyed signal later ends a modal
    // loop that was still waiting on it.
    if (m_currentPayWindowController)
        m_currentPayWindowController->deleteLater();
    m_currentPayWindowController = DWPPaySheetController::newPaymentSheetOnWindow(
        m_window, shoppingCartURL, alternatePaymentMethodsHTMLURL, m_prefetchedDataDict, m_delegate);
    DWPPaySheetController* sheet = m_currentPayWindowController;
    if (!sheet)
        return;
    // The stored title is applied here only when there is no host window.
    if (!m_window && !m_payWindowTitle.isNull())
        sheet->setWindowTitle(m_payWindowTitle);

    // Relay or repost is decided now, once: a delegate set later does not change it.
    const bool relay = m_delegate != nullptr;
    // An empty name observes every notification the sheet posts. Passing this as owner lets
    // removeObserversOwnedBy drop the observer with the controller or with the next sheet.
    center.addObserver(
        QString(), sheet,
        [this, relay](const dw::Notification& notification) {
            if (relay)
                callDelegateForNotification(notification.name, notification.userInfo);
            else
                repostSheetNotification(notification.name, notification.userInfo);
        },
        this);

    // With a host window the call returns at once, and the sheet runs on its own.
    if (m_window)
        return;
    // Without a host window the store is modal: keep the application turning until the sheet ends.
    QEventLoop loop;
    int response = 0;
    // Every end code is recorded, but only kDWPaySheetDidEndModalRunResponse (2000) stops the
    // loop.
    QObject::connect(sheet, &DWPPaySheetController::sheetDidEnd, &loop, [&loop, &response](int code) {
        response = code;
        if (code == kDWPaySheetDidEndModalRunResponse)
            loop.quit();
    });
    // A destroyed sheet also ends the loop; the QPointer then reads null, so the while condition
    // below fails too.
    QObject::connect(sheet, &QObject::destroyed, &loop, &QEventLoop::quit);
    // The loop is re-entered only while this sheet is still current and has not reported 2000. A
    // new showPaySheet during the run replaces the pointer, so the old run ends once its sheet is
    // destroyed.
    while (response != kDWPaySheetDidEndModalRunResponse && m_currentPayWindowController == sheet)
        loop.exec();
}

void DWPaymentController::callDelegateForNotification(const QString& name, const QVariantMap& userInfo)
{
    if (!m_delegate)
        return;
    // Only names with the internal "_DWP" prefix are handled. Anything else is logged and dropped,
    // so no public name is relayed back.
    if (!name.startsWith(u"_DWP")) {
        qCWarning(lcPayment).noquote() << "WARN - DWPaymentController did get non-internal notification to repost:"
                                       << name;
        return;
    }
    // The transaction is null once the sheet is gone.
    DWPTransaction* transaction = m_currentPayWindowController ? m_currentPayWindowController->transaction() : nullptr;
    const QString& nameText = name;
    if (nameText == QLatin1String(DWPUserDidOpenPaymentSheetInternal))
        m_delegate->userDidOpenPaymentSheetForPaymentController(this);
    else if (nameText == QLatin1String(DWPUserDidCancelPaymentSheetInternal))
        m_delegate->userDidCancelPaymentSheetForPaymentController(this);
    else if (nameText == QLatin1String(DWPUserDidReachFinalStepOnPaymentSheetInternal))
        m_delegate->userDidReachFinalStepOnPaymentSheetForPaymentController(this);
    else if (nameText == QLatin1String(DWPUserDidFinishPaymentSheetInternal))
        m_delegate->userDidFinishPaymentSheetForPaymentController(this);
    else if (nameText == QLatin1String(DWPUserDidCompleteTransactionInternal))
        m_delegate->paymentControllerUserDidCompleteTransaction(this, transaction,
                                                                userInfo.value(QString::fromLatin1(DWPPayloadKey)));
    else if (nameText == QLatin1String(DWPServerConfirmedTransactionInternal))
        m_delegate->paymentControllerServerConfirmedTransaction(this, transaction,
                                                                userInfo.value(QString::fromLatin1(DWPPayloadKey)));
    else if (nameText == QLatin1String(DWPErrorOccurredOnServerInternal))
        m_delegate->paymentControllerErrorOccurredOnServer(this, userInfo);
    else if (nameText == QLatin1String(DWPErrorOccurredInternal))
        m_delegate->paymentControllerErrorOccurred(this, userInfo);
    else
        qCWarning(lcPayment).noquote() << "WARN - DWPaymentController did get unknown internal notification:" << name;
}

void DWPaymentController::repostSheetNotification(const QString& name, const QVariantMap& userInfo)
{
    if (!name.startsWith(u"_DWP")) {
        qCWarning(lcPayment).noquote() << "WARN - DWPaymentController did get non-internal notification to repost:"
                                       << name;
        return;
    }
    // Dropping the first character turns, for example, "_DWPErrorOccurred" into
    // "DWPErrorOccurred", the public name from the header.
    dw::NotificationCenter::defaultCenter().post(name.mid(1), dw::NotificationObject::of(this), userInfo);
}

void DWPaymentController::settleUnfinishedPurchases()
{
    using Outcome = DWPUnsettledPurchases::Outcome;
    // One entry per alert, filled on the worker and read in the completion step.
    struct Told
    {
        QString transactionID;
        Outcome outcome = Outcome::Open;
        QByteArray payload;
        bool refused = false; // the gateway answered, but would not tell the state
    };
    // The list is shared between the worker and the completion step, so both lambdas hold the same
    // object.
    auto told = std::make_shared<QList<Told>>();
    const QUrl gateway = dw::payment::gatewayURL();
    // The stop flag is given both to the connection and to runInBackground, so a cancelled run can
    // end the gateway requests.
    auto stop = std::make_shared<std::atomic<bool>>(false);
    const auto work = [told, gateway, stop] {
        // Read on the worker: another program may hold the list for a moment, or be stopped while
        // it holds it, and the window draws meanwhile.
        const QList<DWPUnsettledPurchases::Record> records = DWPUnsettledPurchases::recordsLeftBehind();
        if (records.isEmpty())
            return;
        DWPServerConnection connection(gateway);
        connection.setCancelFlag(stop.get());
        for (const auto& record : records) {
            DWPError error;
            QByteArray payload;
            const QString state = connection.paymentStateForTransactionID(record.transactionID, &payload, &error);
            // Any error while asking counts as Open, so the record is kept rather than settled on
            // a guess.
            const Outcome outcome = error.isNull() ? DWPUnsettledPurchases::outcomeOfState(state) : Outcome::Open;
            const bool refused = connection.wasRefused(error);
            const bool payNowOut = record.stage == DWPUnsettledPurchases::Stage::PayNow;
            // Two cases take this branch: Open at any stage other than PayNow, and Unpaid at any
            // stage.
            if ((outcome == Outcome::Open && !payNowOut) || outcome == Outcome::Unpaid) {
                // Left at the payment page with nothing sent from it while the gateway says it is
                // open, or the gateway says nothing was paid and nothing is under way: it takes its
                // transaction back. Without its word, the next start asks again.
                if (!error.isNull())
                    continue;
                DWPError abortError;
                // An abort counts only when the call returns true and also leaves no error.
                if (connection.abortTransactionWithID(record.transactionID, &abortError) && abortError.isNull()) {
                    DWPUnsettledPurchases::forget(record.transactionID);
                    // A buyer who may have sent a payment from the page hears that nothing was
                    // charged; one who sent nothing has nothing to hear.
                    if (payNowOut)
                        told->append({record.transactionID, Outcome::Aborted, {}});
                    continue;
                }
                // A gateway that will not take back a purchase it calls open may have been paid
                // meanwhile: the buyer hears so, and no start aborts it again.
                qCWarning(lcPayment).noquote()
                    << QStringLiteral("the abort of %1 was not confirmed: its outcome is the gateway's to tell")
                           .arg(record.transactionID);
                (void)DWPUnsettledPurchases::remember(record.transactionID, DWPUnsettledPurchases::Stage::PayNow);
                told->append({record.transactionID, Outcome::Open, {}});
                continue;
            }
            // An Open purchase that reaches this point was at PayNow. It is logged, then told as
            // still open.
            if (outcome == Outcome::Open)
                qCWarning(lcPayment).noquote()
                    << QStringLiteral("payment state of %1 still not known").arg(record.transactionID);
            // For example, a Failed record at a stage other than PayNow is forgotten silently,
            // while the same outcome at PayNow is told below.
            if (outcome != Outcome::Open && outcome != Outcome::Paid && !payNowOut) {
                // Nothing had left its page: there is nothing to tell the buyer.
                DWPUnsettledPurchases::forget(record.transactionID);
                continue;
            }
            // Entries arriving here are Paid at any stage, or any other outcome at PayNow. The
            // refused text applies only to the latter.
            told->append({record.transactionID, outcome, payload, refused && payNowOut});
        }
    };
    // Captures this, so it must run only while the controller lives; runInBackground is given a
    // QPointer to it.
    const auto done = [this, told] {
        for (const Told& purchase : *told) {
            dw::AlertRequest alert;
            alert.style = dw::AlertRequest::Style::Informational;
            alert.buttons = {DWPLocalized("OK")};
            alert.messageText = DWPUnsettledPurchases::outcomeHeadline(purchase.outcome);
            switch (purchase.outcome) {
            case Outcome::Paid: {
                alert.informativeText = DWPLocalized("The payment for transaction %1, which was still waiting for "
                                                     "its confirmation when the store last closed, has gone through.")
                                            .arg(purchase.transactionID);
                QVariantMap userInfo{{QString::fromLatin1(DWPTransactionIdKey), purchase.transactionID}};
                // The payload key is added only when the gateway sent one, so hosts can tell
                // "none" from an empty value.
                if (!purchase.payload.isNull())
                    userInfo.insert(QString::fromLatin1(DWPPayloadKey), purchase.payload);
                // Delegate or notification is chosen here per purchase. This differs from
                // showPaySheet, which fixes that choice when the sheet opens.
                if (m_delegate)
                    m_delegate->paymentControllerServerConfirmedTransaction(
                        this, nullptr, userInfo.value(QString::fromLatin1(DWPPayloadKey)));
                else
                    dw::NotificationCenter::defaultCenter().post(QString::fromLatin1(DWPServerConfirmedTransaction),
                                                                 dw::NotificationObject::of(this), userInfo);
                break;
            }
            case Outcome::Open:
                alert.informativeText =
                    purchase.refused
                        ? DWPUnsettledPurchases::stateRefusedText(purchase.transactionID)
                        : DWPLocalized("We could not learn yet whether your payment for transaction %1 went "
                                       "through. It may well have: please do not pay again. We ask our server "
                                       "again the next time the program starts; if you contact our customer "
                                       "support, please mention this number.")
                              .arg(purchase.transactionID);
                break;
            default:
                alert.informativeText = DWPUnsettledPurchases::outcomeText(purchase.outcome, purchase.transactionID);
                break;
            }
            // Open purchases are not forgotten below, so the next start asks about them again.
            dw::queueAlert(alert);
            // A final word goes from the list only once told: a controller gone before the answer
            // tells it next time.
            if (purchase.outcome != Outcome::Open)
                DWPUnsettledPurchases::forget(purchase.transactionID);
        }
    };
    dw::runInBackground(QPointer<const QObject>(this), work, done, stop);
}

bool DWPaymentController::fetchExternalDataForProductIDs(const QStringList& productIds)
{
    DW_ASSERT(!productIds.isEmpty(), "[productIDs count] > 0");
    // Duplicate IDs are removed through a QSet, which does not keep the caller's order.
    const QStringList unique = QSet<QString>(productIds.cbegin(), productIds.cend()).values();
    DWPServerConnection connection(dw::payment::gatewayURL());
    DWPError error;
    std::optional<qint64> vat;
    QByteArray xslt;
    const auto infos = connection.productInfoForIds(unique, &vat, &xslt, &error);
    // All three parts are required. On any failure the stored data stays as it was, and the log
    // shows "(null)" when no error text came.
    if (!error.isNull() || !infos || !vat || xslt.isEmpty()) {
        qCWarning(lcPayment).noquote() << QStringLiteral("ERROR: could not fetch external data: %1")
                                              .arg(error.isNull()
                                                       ? QStringLiteral("(null)")
                                                       : dw::payment::detailForLog(error.detailedDescription()));
        return false;
    }
    // Clearing also drops a transaction that showPaySheet stored earlier.
    m_prefetchedDataDict.clear();
    m_prefetchedDataDict.insert(QString::fromLatin1(DWPProductInfosDataKey), *infos);
    m_prefetchedDataDict.insert(QString::fromLatin1(DWPVatRateDataKey), *vat);
    m_prefetchedDataDict.insert(QString::fromLatin1(DWPBomXSLTDataKey), xslt);
    return true;
}

QString DWPaymentController::currency() const
{
    // The currency follows the user's country: EUR inside the EU, USD everywhere else.
    return DWPEuroTester::isCountryCodeInEU(DWPUserDataOracle::userCountry()) ? QStringLiteral("EUR")
                                                                              : QStringLiteral("USD");
}

QVariantMap DWPaymentController::prices() const
{
    const QString code = currency();
    // A VAT rate is used only for EUR; for USD it is empty, so prices stay net.
    const std::optional<qint64> rate = code == u"EUR" ? dw::vatRateFromValue(vatRate()) : std::optional<qint64>();
    QVariantMap result;
    const QVariantMap infos = productInfos();
    for (auto it = infos.cbegin(); it != infos.cend(); ++it) {
        // The net price is read under the lowercased currency ("eur" or "usd") in each product's
        // map; a missing entry reads as 0.
        const qint64 net = it.value().toMap().value(code.toLower()).toLongLong();
        result.insert(it.key(), QStringLiteral("%1 %2").arg(
                                    code, dw::currencyValue(QString::number(dw::numberByApplyingVatRate(net, rate)))));
    }
    return result;
}

QVariantMap DWPaymentController::productInfos() const
{
    return m_prefetchedDataDict.value(QString::fromLatin1(DWPProductInfosDataKey)).toMap();
}

QVariant DWPaymentController::vatRate() const
{
    return m_prefetchedDataDict.value(QString::fromLatin1(DWPVatRateDataKey));
}

void DWPaymentController::setPayWindowTitle(const QString& title)
{
    m_payWindowTitle = title;
    // Unlike showPaySheet, this also retitles an open sheet when a host window exists.
    if (m_currentPayWindowController)
        m_currentPayWindowController->setWindowTitle(title);
}
