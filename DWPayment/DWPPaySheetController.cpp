#include "DWPayment/DWPPaySheetController.h"

#include "DWPayment/DWPPaySheetControllerForTesting.h"

#include "DWPayment/DWPGateway.h"
#include "DWPayment/DWPLog.h"
#include "DWPayment/DWPPaySheetStepPresenter.h"
#include "DWPayment/DWPPaySheetWebBridge.h"
#include "DWPayment/DWPServerConnection.h"
#include "DWPayment/DWPStoreWidgets.h"
#include "DWPayment/DWPUserDefaultsKeys.h"
#include "DWPayment/DWPXml.h"
#include "DWPayment/DWPaymentController.h"

#include "platform/core/AlertPresenter.h"
#include "platform/core/BackgroundWork.h"
#include "platform/core/DWAssert.h"
#include "platform/core/MainThread.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineView>
#include <atomic>
#include <memory>

DWPPaySheetController* DWPPaySheetController::newPaymentSheetOnWindow(QWidget* window, const QUrl& shoppingCartURL,
                                                                      const QUrl& alternatePaymentMethodsHTMLURL,
                                                                      const QVariantMap& prefetchedData,
                                                                      DWPaymentDelegate* delegate)
{
    auto* sheet =
        new DWPPaySheetController(window, shoppingCartURL, alternatePaymentMethodsHTMLURL, prefetchedData, delegate);
    QTimer::singleShot(130, sheet, [sheet] { sheet->showOnWindow(); });
    return sheet;
}

DWPPaySheetController::DWPPaySheetController(QWidget* window, const QUrl& shoppingCartURL,
                                             const QUrl& alternatePaymentMethodsHTMLURL,
                                             const QVariantMap& prefetchedData, DWPaymentDelegate* delegate)
    : QDialog(window), m_delegate(delegate), m_hostWindow(window),
      m_web(std::make_unique<DWPPaySheetWebBridge>(static_cast<DWPPaySheetHost&>(*this), shoppingCartURL,
                                                   alternatePaymentMethodsHTMLURL, prefetchedData)),
      m_steps(std::make_unique<DWPPaySheetStepPresenter>(static_cast<DWPPaySheetHost&>(*this), *m_web))
{
    m_web->setStepPresenter(m_steps.get());
    connect(m_steps.get(), &DWPPaySheetStepPresenter::stepShown, this, &DWPPaySheetController::stepShown);
    connect(m_web.get(), &DWPPaySheetWebBridge::storePageReady, this, &DWPPaySheetController::storePageReady);
    connect(m_web.get(), &DWPPaySheetWebBridge::paymentWaitShown, this, &DWPPaySheetController::paymentWordsShown);
    connect(m_steps.get(), &DWPPaySheetStepPresenter::finalTextShown, this, &DWPPaySheetController::paymentWordsShown);
    setWindowTitle(DWPLocalized("Dunmerrow Store"));
    m_steps->buildWindow();
    m_formBaseHeight = m_buyerInputStep->height();
}

DWPPaySheetController::~DWPPaySheetController()
{
    dw::NotificationCenter::defaultCenter().removeObserversOwnedBy(this);
    m_steps->dropFrameAnimation();
    // Answers of scripts still running come back as the pages go; they are for nobody now.
    m_ended = true;
    // The web views go here, while this object is whole, rather than with the widget base's
    // children.
    m_web->deleteWebViews();
}

int DWPPaySheetController::step() const
{
    return m_steps->step();
}

bool DWPPaySheetController::isWindowResizing() const
{
    return m_steps->isWindowResizing();
}

bool DWPPaySheetController::isChangingStep() const
{
    return m_steps->isChangingStep();
}

QRect DWPPaySheetController::calculateFrameToResizePlaceHolderViewToFitFrameRect(const QRect& frame) const
{
    return m_steps->calculateFrameToResizePlaceHolderViewToFitFrameRect(frame);
}

QWidget* DWPPaySheetController::viewAtStep(int step) const
{
    return m_steps->viewAtStep(step);
}

QWidget* DWPPaySheetController::placeholderView() const
{
    return m_steps->placeholderView();
}

QString DWPPaySheetControllerForTesting::totalBoxText(const DWPPaySheetController& sheet, int box)
{
    return sheet.m_steps->totalBoxText(box);
}

bool DWPPaySheetControllerForTesting::isStillImageShown(const DWPPaySheetController& sheet)
{
    return sheet.m_steps->isStillImageShown();
}

bool DWPPaySheetControllerForTesting::hasRunningTimer(const DWPPaySheetController& sheet)
{
    return sheet.m_steps->hasRunningTimer() || sheet.m_web->hasRunningTimer();
}

void DWPPaySheetControllerForTesting::setPollIntervalMilliseconds(DWPPaySheetController& sheet, int milliseconds)
{
    sheet.m_steps->setPollIntervalMilliseconds(milliseconds);
}

int DWPPaySheetControllerForTesting::requestsSeenByTheWatch(const DWPPaySheetController& sheet,
                                                            const QByteArray& method, const QString& path)
{
    return sheet.m_web->requestsSeen().value(QString::fromLatin1(method.toUpper()) + u' ' + path);
}

void DWPPaySheetController::nextAction()
{
    m_steps->nextAction();
}

void DWPPaySheetController::previousAction()
{
    m_steps->previousAction();
}

QWebEngineView* DWPPaySheetController::bomWebView() const
{
    return m_web->bomWebView();
}

QWebEngineView* DWPPaySheetController::paymentWebView() const
{
    return m_web->paymentWebView();
}

QPushButton* DWPPaySheetController::nextButton() const
{
    return m_steps->nextButton();
}

QPushButton* DWPPaySheetControllerForTesting::previousButton(const DWPPaySheetController& sheet)
{
    return sheet.m_steps->previousButton();
}

QLabel* DWPPaySheetController::finalText() const
{
    return m_steps->finalText();
}

void DWPPaySheetController::handleStorePageCommand(const QString& command, const QVariantMap& query)
{
    m_web->handleStorePageCommand(command, query);
}

void DWPPaySheetControllerForTesting::paymentPageLoaded(DWPPaySheetController& sheet, const QUrl& url,
                                                        const QString& html)
{
    sheet.m_web->paymentPageLoaded(url, html);
}

bool DWPPaySheetControllerForTesting::paymentPageNavigation(DWPPaySheetController& sheet, const QUrl& url,
                                                            bool leavesThePage)
{
    return sheet.m_web->paymentPageNavigation(url, leavesThePage);
}

bool DWPPaySheetController::formLetsNextGoOn()
{
    // The field being edited ends its editing, and keeps the focus: when the form stays, the buyer
    // goes on from where they were.
    if (QWidget* focus = focusWidget(); focus && focus != this) {
        const bool byKeyboard = testAttribute(Qt::WA_KeyboardFocusChange); // its focus stays drawn
        focus->clearFocus();
        focus->setFocus(Qt::OtherFocusReason);
        setAttribute(Qt::WA_KeyboardFocusChange, byKeyboard);
    }
    // A check still running is no verdict on what the buyer typed: Next goes on by itself once
    // the checks have answered, and says meanwhile what it waits for. A VAT check that the buyer
    // does not need (no VAT ID given) holds nothing.
    if (nextMustWaitForChecks()) {
        m_nextWaitsForChecks = true;
        m_steps->nextButton()->setEnabled(false);
        setStatusLine(DWPLocalized("Please wait while we check your entries…"));
        return false;
    }
    if (m_nextWaitsForChecks) {
        m_nextWaitsForChecks = false;
        m_steps->nextButton()->setEnabled(true);
        setStatusLine(QString());
    }
    const int state = validateUDI();
    if (state == DWPUDIError) {
        m_isFirstUDIWarning = true;
        showUDIStatusIndicators(true);
        return false;
    }
    if (state == DWPUDIWarning && m_isFirstUDIWarning) {
        showUDIStatusIndicators(true);
        m_isFirstUDIWarning = false;
        return false;
    }
    if (state != DWPUDIValid && state != DWPUDIWarning) {
        showUDIStatusIndicators(true);
        return false;
    }
    return true;
}

void DWPPaySheetController::formStepBegins()
{
    // A form with warnings only stops Next once again.
    m_isFirstUDIWarning = true;
    showUDIStatusIndicators(false);
}

void DWPPaySheetController::hideFormIndicators()
{
    showUDIStatusIndicators(false);
}

void DWPPaySheetController::stopWaitingForChecks()
{
    if (!m_nextWaitsForChecks)
        return;
    m_nextWaitsForChecks = false;
    m_steps->nextButton()->setEnabled(true);
}

void DWPPaySheetController::resumeNextAfterChecks()
{
    // Next takes the waiting back itself; of several announcements only the first gets there.
    if (m_ended || step() != 1 || !m_nextWaitsForChecks)
        return;
    // The status line that told the buyer to wait may still be making room.
    if (isWindowResizing() || isChangingStep()) {
        QTimer::singleShot(100, this, &DWPPaySheetController::resumeNextAfterChecks);
        return;
    }
    nextAction();
}

void DWPPaySheetController::showOnWindow()
{
    if (m_ended)
        return;
    // What the window's loading does: tell the host, pick the gateway, start at the store page.
    auto& center = dw::NotificationCenter::defaultCenter();
    for (const char* name : {DWPErrorOccurredOnServerInternal, DWPErrorOccurredInternal})
        center.addObserver(
            QString::fromLatin1(name), this,
            [this](const dw::Notification& notification) { handleErrorNotification(notification.userInfo); }, this);
    postNotification(DWPUserDidOpenPaymentSheetInternal);
    m_gatewayURL = dw::payment::gatewayURL();
    if (dw::UserDefaults::standard().boolForKey(QString::fromLatin1(dw::payment::DWPUserWantsNewsletter)))
        m_newsletterCheckbox->hide();

    if (m_hostWindow) {
        setWindowModality(Qt::WindowModal);
        open();
    } else {
        setWindowModality(Qt::ApplicationModal);
        show();
    }
    m_steps->start();
}

void DWPPaySheetController::quitAction()
{
    // Leaving the gateway's page is one of its ends: the gateway's state goes first.
    if (!m_ended && m_steps->step() == 2 && m_steps->isPaymentPageShown()) {
        m_steps->paymentPageEnded(DWPPaySheetStepPresenter::PageEnd::Close);
        return;
    }
    if (m_transaction && !m_transaction->transactionID().isEmpty())
        qCInfo(lcPayment).noquote() << QStringLiteral("leaving transaction: %1").arg(m_transaction->transactionID());
    endSheet();
}

void DWPPaySheetController::postNotification(const char* name, const QVariantMap& userInfo)
{
    dw::NotificationCenter::defaultCenter().post(QString::fromLatin1(name), dw::NotificationObject::of(this), userInfo);
}

void DWPPaySheetController::postNotificationForError(const DWPError& error)
{
    const QString name = error.userInfo().value(QString::fromLatin1(DWPNotificationNameKey)).toString();
    dw::NotificationCenter::defaultCenter().post(name.isEmpty() ? QString::fromLatin1(DWPErrorOccurredInternal) : name,
                                                 dw::NotificationObject::of(this), error.userInfo());
}

void DWPPaySheetController::handleErrorNotification(const QVariantMap& userInfo)
{
    if (m_ended)
        return;
    if (m_steps->isPaymentPageShown()) {
        // Once the gateway's page was shown, no failure ends the purchase or asks the buyer to pay
        // again: the gateway's state decides.
        qCWarning(lcPayment) << "--> DWP ERROR after the payment page was shown; the gateway is asked";
        m_steps->paymentPageEnded(DWPPaySheetStepPresenter::PageEnd::Failure);
        return;
    }
    // Nothing may poll or rebuild while the alert is up, nor after it.
    m_steps->stopTimers();
    m_web->stopTimers();
    QString message = userInfo.value(QString::fromLatin1(NSLocalizedDescriptionKey)).toString();
    if (message.isEmpty())
        message = DWPLocalized("The programmer didn’t even provide a description. Sorry.");
    if (!userInfo.value(QString::fromLatin1(DWPHostToldTheBuyerKey)).toBool() &&
        !(m_delegate && m_delegate->shouldHandleErrorSilently(userInfo))) {
        dw::AlertRequest alert;
        alert.style = dw::AlertRequest::Style::Informational;
        alert.messageText = DWPLocalized("We’re sorry, an error occurred.");
        alert.informativeText = message;
        alert.buttons = {DWPLocalized("OK")};
        dw::alertPresenter().runModal(alert);
    }
    // The message is the store's own; what came from outside (a server's texts, a page, a parser's
    // message) may quote what the buyer typed and is logged by its kind, code and size only.
    const QVariantMap underlying = userInfo.value(QString::fromLatin1(NSUnderlyingErrorKey)).toMap();
    const QVariantMap underlyingInfo = underlying.value(QStringLiteral("userInfo")).toMap();
    qCWarning(lcPayment).noquote()
        << QStringLiteral("--> DWP ERROR: %1\ndetailed desc: %2\nunderlying error: %3 %4, %5")
               .arg(
                   message,
                   dw::payment::detailForLog(userInfo.value(QString::fromLatin1(DWPDetailedDescriptionKey)).toString()),
                   dw::payment::codeForLog(underlying.value(QStringLiteral("domain")).toString()),
                   QString::number(underlying.value(QStringLiteral("code")).toLongLong()),
                   dw::payment::withheldForLog(
                       underlyingInfo.value(QString::fromLatin1(NSLocalizedDescriptionKey)).toString()));
    const QVariant serverTexts = userInfo.contains(QString::fromLatin1(DWPErrorInfoFromXmlDocKey))
                                     ? userInfo.value(QString::fromLatin1(DWPErrorInfoFromXmlDocKey))
                                     : underlyingInfo.value(QString::fromLatin1(DWPErrorInfoFromXmlDocKey));
    if (serverTexts.isValid()) {
        QStringList sizes;
        for (const QString& text : serverTexts.toStringList())
            sizes.append(dw::payment::withheldForLog(text));
        qCWarning(lcPayment).noquote() << "    server says:" << sizes.join(QLatin1String(", "));
    }
    endSheet();
}

void DWPPaySheetController::endSheet()
{
    if (m_ended)
        return;
    // A purchase whose page was never shown goes back to the gateway; one whose page was shown is
    // the next start's to settle.
    m_steps->sheetEnds();
    m_ended = true;
    m_steps->stopTimers();
    m_web->stopTimers();
    postNotification(DWPUserDidFinishPaymentSheetInternal);
    dw::NotificationCenter::defaultCenter().removeObserversOwnedBy(this);
    hide();
    Q_EMIT sheetDidEnd(m_hostWindow ? 0 : kDWPaySheetDidEndModalRunResponse);
}

void DWPPaySheetController::closeEvent(QCloseEvent* event)
{
    quitAction();
    // At the payment page the window stays until the gateway has told what became of the purchase.
    if (m_ended)
        event->accept();
    else
        event->ignore();
}

void DWPPaySheetController::reject()
{
    quitAction();
}

void DWPPaySheetController::takeTransaction(const DWPTransactionPtr& transaction)
{
    if (transaction == m_transaction)
        return;
    if (m_transaction)
        m_transaction->disconnect(this);
    m_transaction = transaction;
    m_web->transactionReplaced();
    if (!m_transaction)
        return;
    connect(m_transaction.get(), &DWPTransaction::keyChanged, this, &DWPPaySheetController::transactionKeyChanged);
    populateCountryCodesAndNamesMenu();
    loadBuyerFieldsFromTransaction();
    localizeStringsInWindow();
    m_steps->updateTotalBoxes();
    if (m_transaction->isEUUser() && m_transaction->userCountry() != u"DE")
        showVATFields();
    else
        hideVATFields();
}

void DWPPaySheetController::cartPricesChanged()
{
    transactionKeyChanged(QStringLiteral("finalPrice"));
}

void DWPPaySheetController::transactionKeyChanged(const QString& key)
{
    if (key == u"userCountry" && m_countriesPopup) {
        // The menu follows the transaction, also when something else than the menu set the country.
        const int index = m_countriesPopup->findData(m_transaction->userCountry());
        if (index != m_countriesPopup->currentIndex())
            m_countriesPopup->setCurrentIndex(index);
    }
    if (key == u"userUsesVatId") {
        if (auto* usesVat = m_vatUserDataBox->findChild<QCheckBox*>(QStringLiteral("usesVatId"));
            usesVat && usesVat->isChecked() != m_transaction->userUsesVatId())
            usesVat->setChecked(m_transaction->userUsesVatId());
    }
    if (key == u"isEUUser" || key == u"userCountry") {
        if (m_transaction->isEUUser() && m_transaction->userCountry() != u"DE")
            showVATFields();
        else
            hideVATFields();
    } else if (key == u"isCheckingVat" || key == u"userUsesVatId" || key == u"userVatId") {
        showVatResult();
        // The status line below the form speaks of the VAT check's last answer, not an earlier one.
        if (!udiStatusText().isEmpty() && !m_transaction->isCheckingVat())
            showUDIStatusIndicators(true);
    } else if (key == u"isCheckingMail" || key == u"userMail") {
        showMailResult();
    }
    if ((key == u"isCheckingMail" || key == u"isCheckingVat" || key == u"userUsesVatId" || key == u"isEUUser") &&
        m_nextWaitsForChecks && !nextMustWaitForChecks() && step() == 1 && !m_ended) {
        QTimer::singleShot(0, this, &DWPPaySheetController::resumeNextAfterChecks);
    }
    if (key == u"finalPrice" || key == u"finalPriceStringValue")
        m_steps->updateTotalBoxes();
    if (key == u"finalPrice" || key == u"userHasToPayVAT")
        m_web->storePagePriceChanged(key);
}
