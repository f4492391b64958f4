#include "DWPayment/DWPPaySheetStepPresenter.h"

#include "DWPayment/DWPGateway.h"
#include "DWPayment/DWPLog.h"
#include "DWPayment/DWPPaySheetFocus.h"
#include "DWPayment/DWPPaySheetHost.h"
#include "DWPayment/DWPPaySheetWebBridge.h"
#include "DWPayment/DWPServerConnection.h"
#include "DWPayment/DWPUnsettledPurchases.h"
#include "DWPayment/DWPaymentController.h"

#include "platform/core/AlertPresenter.h"
#include "platform/core/BackgroundWork.h"
#include "platform/core/DWAssert.h"
#include "platform/widgets/PacedWindowResize.h"

#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWebEngineView>
#include <algorithm>
#include <atomic>
#include <memory>

namespace {
constexpr int kStepCount = 4;
constexpr int kStepDelayMilliseconds = 300;
constexpr int kResizeRetryMilliseconds = 100;
// How long the window may take to reach the animation's last size before the sheet goes on anyway
// (a window manager that refuses the size must not hold Next for good).
constexpr int kFrameSettleMilliseconds = 1000;
// Each step view's own size: the window takes it when the step is shown.
constexpr QSize kStorePageSize(560, 420);
constexpr QSize kPaymentPageSize(560, 560);
constexpr QSize kFinalStepSize(560, 260);
constexpr int kTotalBoxHeight = 46;
} // namespace

DWPPaySheetStepPresenter::DWPPaySheetStepPresenter(DWPPaySheetHost& host, DWPPaySheetWebBridge& web)
    : m_host(host), m_web(web)
{
    m_webTimer = new QTimer(this);
    m_webTimer->setInterval(3000);
    connect(m_webTimer, &QTimer::timeout, this, &DWPPaySheetStepPresenter::timedFinalStep);
}

DWPPaySheetStepPresenter::~DWPPaySheetStepPresenter()
{
    dropFrameAnimation();
}

QDialog* DWPPaySheetStepPresenter::sheet() const
{
    return m_host.sheetWindow();
}

void DWPPaySheetStepPresenter::dropFrameAnimation()
{
    // A resize still running would report its end while the sheet's widgets go.
    delete m_frameAnimation;
    m_frameAnimation = nullptr;
    delete m_frameResize;
    m_frameResize = nullptr;
}

void DWPPaySheetStepPresenter::stopTimers()
{
    m_webTimer->stop();
}

void DWPPaySheetStepPresenter::start()
{
    composeAndSetTotalBackgroundForImageView(m_totalImageView1);
    composeAndSetTotalBackgroundForImageView(m_totalImageView2);
    m_step = 0;
    showViewAtCurrentStepMovingForwards(true);
}

void DWPPaySheetStepPresenter::setFormTotalBox(QLabel* box, QLabel* text)
{
    m_totalImageView1 = box;
    m_totalText1 = text;
}

bool DWPPaySheetStepPresenter::hasRunningTimer() const
{
    return m_webTimer->isActive();
}

void DWPPaySheetStepPresenter::setPollIntervalMilliseconds(int milliseconds)
{
    m_webTimer->setInterval(milliseconds);
}

void DWPPaySheetStepPresenter::buildWindow()
{
    auto* layout = new QVBoxLayout(sheet());
    // The placeholder holds the view of the current step alone, so the window can take each
    // step's own size.
    m_placeholderView = new QWidget(sheet());
    auto* placeholderLayout = new QVBoxLayout(m_placeholderView);
    placeholderLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_placeholderView, 1);
    m_viewAtStep = {m_web.buildBomStep(), m_host.buildBuyerInputStep(), m_web.buildIframeStep(),
                    buildCongratulationStep()};
    // What assistive technology reads out when a page has the focus.
    m_web.bomWebView()->setAccessibleName(DWPLocalized("Your shopping cart"));
    m_web.paymentWebView()->setAccessibleName(DWPLocalized("Payment page"));
    m_totalImageView2 = totalBox(&m_totalText2);
    m_totalImageView2->setParent(sheet());
    m_totalImageView2->hide();
    const QSize sizes[] = {kStorePageSize, QSize(kStorePageSize.width(), m_viewAtStep[1]->sizeHint().height()),
                           kPaymentPageSize, kFinalStepSize};
    for (int index = 0; index < kStepCount; ++index) {
        m_viewAtStep[index]->setParent(sheet());
        m_viewAtStep[index]->hide();
        m_viewAtStep[index]->resize(sizes[index]);
    }

    auto* buttons = new QHBoxLayout;
    m_prevBtn = new QPushButton(DWPLocalized("Cancel"), sheet());
    m_nextBtn = new QPushButton(DWPLocalized("Next Step"), sheet());
    m_nextBtn->setDefault(true);
    buttons->addWidget(m_prevBtn);
    buttons->addStretch(1);
    buttons->addWidget(m_nextBtn);
    layout->addLayout(buttons);
    connect(m_prevBtn, &QPushButton::clicked, this, &DWPPaySheetStepPresenter::previousAction);
    connect(m_nextBtn, &QPushButton::clicked, this, [this] {
        if (m_step == kStepCount - 1)
            m_host.quitAction();
        else
            nextAction();
    });
    m_focus = new DWPPaySheetFocus(sheet(), m_prevBtn, m_nextBtn);
    m_focus->setParent(this);

    // The window takes each frame of the animation only once it has painted the one before at the
    // size the window system gave it, so its growing edge never shows rows it has not painted.
    m_frameResize = new dw::PacedWindowResize(sheet());
    m_frameAnimation = new QVariantAnimation(this);
    m_frameAnimation->setDuration(kFrameAnimationMilliseconds);
    m_frameAnimation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_frameAnimation, &QVariantAnimation::valueChanged, m_frameResize,
            [this](const QVariant& frame) { m_frameResize->setFrame(frame.toRect()); });
    m_frameSettleTimer = new QTimer(this);
    m_frameSettleTimer->setSingleShot(true);
    m_frameSettleTimer->setInterval(kFrameSettleMilliseconds);
    connect(m_frameSettleTimer, &QTimer::timeout, this, [this] { m_isFrameSettling = false; });
    connect(m_frameAnimation, &QVariantAnimation::stateChanged, this, [this](QAbstractAnimation::State state) {
        m_isWindowResizing = state == QAbstractAnimation::Running;
        m_isFrameSettling = !m_isWindowResizing;
        if (m_isFrameSettling)
            m_frameSettleTimer->start();
        else
            m_frameSettleTimer->stop();
    });
    sheet()->resize(kStorePageSize + QSize(24, 60));
}

QWidget* DWPPaySheetStepPresenter::buildCongratulationStep()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addStretch(1);
    m_finalText = new QLabel(DWPLocalized("Thank you! Waiting for the confirmation of your payment…"), page);
    m_finalText->setWordWrap(true);
    m_finalText->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_finalText);
    m_finalSpinner = new QProgressBar(page);
    m_finalSpinner->setRange(0, 0);
    m_finalSpinner->setTextVisible(false);
    layout->addWidget(m_finalSpinner);
    layout->addStretch(1);
    return page;
}

void DWPPaySheetStepPresenter::configurePrevBtnAtStep()
{
    switch (m_step) {
    case 0:
        m_prevBtn->setText(m_web.isShowingAlternatePaymentMethods() ? DWPLocalized("Back") : DWPLocalized("Cancel"));
        m_prevBtn->setEnabled(true);
        m_prevBtn->show();
        break;
    case 1:
        m_prevBtn->setText(DWPLocalized("Previous Step"));
        m_prevBtn->setEnabled(true);
        m_prevBtn->show();
        break;
    case 2:
        break; // the payment page disables and enables it
    default:
        m_prevBtn->hide();
        m_prevBtn->setEnabled(false);
        break;
    }
}

void DWPPaySheetStepPresenter::configureNextBtnAtStep()
{
    switch (m_step) {
    case 0:
        m_nextBtn->setText(DWPLocalized("Next Step"));
        m_nextBtn->setEnabled(false); // the store page enables it when the cart is not empty
        m_nextBtn->setVisible(!m_web.isShowingAlternatePaymentMethods());
        break;
    case 1:
        m_nextBtn->setText(DWPLocalized("Next Step"));
        m_nextBtn->setEnabled(true);
        m_nextBtn->show();
        break;
    case 2:
        m_nextBtn->setEnabled(false);
        m_nextBtn->hide();
        break;
    default:
        m_nextBtn->setText(DWPLocalized("Quit."));
        m_nextBtn->setEnabled(false);
        m_nextBtn->hide();
        break;
    }
}

bool DWPPaySheetStepPresenter::isWindowResizing() const
{
    if (m_isWindowResizing || (m_frameResize && m_frameResize->isPending()))
        return true;
    // Only the size matters to the layout, and a window manager may place the window elsewhere.
    return m_isFrameSettling && m_frameAnimation && sheet()->size() != m_frameAnimation->endValue().toRect().size();
}

void DWPPaySheetStepPresenter::nextAction()
{
    // A step change still under way would otherwise be overtaken by a second click.
    if (m_host.hasEnded() || isWindowResizing() || m_isChangingStep || m_step >= kStepCount - 1)
        return;
    // The form decides whether its step may be left.
    if (m_step == 1 && !m_host.formLetsNextGoOn())
        return;
    ++m_step;
    showViewAtCurrentStepMovingForwards(true);
}

void DWPPaySheetStepPresenter::previousAction()
{
    if (m_host.hasEnded() || isWindowResizing() || m_isChangingStep)
        return;
    if (m_step == 3)
        return; // no way back from the last step: the buyer has paid
    m_host.stopWaitingForChecks();
    if (m_step == 2 && m_paymentPageShown) {
        paymentPageEnded(PageEnd::StepBack);
        return;
    }
    // No page of the gateway's was shown: the buyer cannot have paid.
    cancelTransaction();
    if (m_step == 0 && !m_web.isShowingAlternatePaymentMethods()) {
        m_host.postNotification(DWPUserDidCancelPaymentSheetInternal);
        m_host.quitAction();
        return;
    }
    if (m_step == 0) {
        m_web.leaveAlternatePaymentMethods();
        ++m_step;
    } else if (m_step == 2) {
        m_host.hideFormIndicators();
    }
    --m_step;
    showViewAtCurrentStepMovingForwards(false);
}

bool DWPPaySheetStepPresenter::cancelTransaction()
{
    // A purchase that may have been paid is never aborted: the buyer would have paid for nothing.
    if (m_payNowKept || !m_host.transaction() || m_host.transaction()->transactionID().isEmpty())
        return false;
    const QString transactionID = m_host.transaction()->transactionID();
    const QUrl gateway = m_host.gatewayURL();
    // Fire and forget: nothing comes back to the sheet, and a quit does not wait for a gateway that
    // does not answer. Once the gateway has taken the abort there is nothing left to settle; until
    // then the purchase stays on disk and the next start asks about it again.
    auto stop = std::make_shared<std::atomic<bool>>(false);
    dw::runInBackground(
        [transactionID, gateway, stop] {
            DWPServerConnection connection(gateway);
            connection.setCancelFlag(stop.get());
            DWPError error;
            if (connection.abortTransactionWithID(transactionID, &error) && error.isNull())
                DWPUnsettledPurchases::forget(transactionID);
        },
        stop);
    m_host.transaction()->setTransactionID(QString());
    return true;
}

void DWPPaySheetStepPresenter::showViewAtCurrentStepMovingForwards(bool forwards)
{
    // A web view does not take part in the window's animation well: while the step changes, a still
    // image of it stands in, and is taken away again when its step returns.
    QWidget* storeSuperview = m_web.bomWebView()->parentWidget();
    QWidget* paymentSuperview = m_web.paymentWebView()->parentWidget();
    switch (m_step) {
    case 0:
        removeSubstitutedImageViewForWebView(m_web.bomWebView(), storeSuperview);
        break;
    case 1:
        if (forwards)
            substituteImageViewForWebView(m_web.bomWebView(), storeSuperview);
        else
            substituteImageViewForWebView(m_web.paymentWebView(), paymentSuperview);
        break;
    case 2:
        removeSubstitutedImageViewForWebView(m_web.paymentWebView(), paymentSuperview);
        break;
    case 3:
        substituteImageViewForWebView(m_web.paymentWebView(), paymentSuperview);
        break;
    default:
        qCWarning(lcPayment).noquote() << QStringLiteral("unknown step: %1").arg(m_step);
        return;
    }
    m_focus->stepEnds();
    m_isChangingStep = true;
    const int step = m_step;
    QTimer::singleShot(kStepDelayMilliseconds, this, [this, step] {
        if (!m_host.hasEnded() && m_step == step)
            showViewAtStep();
    });
}

void DWPPaySheetStepPresenter::showViewAtStep()
{
    QWidget* view = m_viewAtStep[m_step];
    const QRect frame = calculateFrameToResizePlaceHolderViewToFitFrameRect(QRect(QPoint(), view->size()));
    m_isWindowResizing = true;
    takeViewFromPlaceholder();
    QTimer::singleShot(kFrameAnimationMilliseconds * 11 / 10, this, [this, frame] {
        if (!m_host.hasEnded())
            animateWindowFrame(frame);
    });
    const int step = m_step;
    QTimer::singleShot(kFrameAnimationMilliseconds * 22 / 10, this, [this, step] { activateViewAtStep(step); });
}

void DWPPaySheetStepPresenter::activateViewAtStep(int step)
{
    if (m_host.hasEnded() || step != m_step)
        return;
    if (isWindowResizing()) {
        QTimer::singleShot(kResizeRetryMilliseconds, this, [this, step] { activateViewAtStep(step); });
        return;
    }
    takeViewFromPlaceholder();
    QWidget* view = m_viewAtStep[step];
    if (step == 2 || step == 3) {
        // The payment page and the wait share the second total box.
        if (QWidget* previous = m_totalImageView2->parentWidget(); previous && previous->layout())
            previous->layout()->removeWidget(m_totalImageView2);
        static_cast<QVBoxLayout*>(view->layout())->insertWidget(0, m_totalImageView2);
        m_totalImageView2->show();
    }
    m_placeholderView->layout()->addWidget(view);
    view->show();
    m_isChangingStep = false;
    actOnViewAtStep();
    m_focus->stepBegins(view);
    Q_EMIT stepShown(step);
}

void DWPPaySheetStepPresenter::takeViewFromPlaceholder()
{
    QLayout* placeholderLayout = m_placeholderView->layout();
    while (QLayoutItem* item = placeholderLayout->takeAt(0)) {
        if (QWidget* view = item->widget())
            view->hide(); // keeps its size: the window takes it when the step comes back
        delete item;
    }
}

QRect DWPPaySheetStepPresenter::calculateFrameToResizePlaceHolderViewToFitFrameRect(const QRect& frame) const
{
    sheet()->layout()->activate();
    QRect window = sheet()->geometry();
    const int dh = frame.height() - m_placeholderView->height();
    const int dw = frame.width() - m_placeholderView->width();
    // The top edge stays where it is and the window stays centred.
    window.setHeight(window.height() + dh);
    window.setWidth(window.width() + dw);
    window.moveLeft(window.left() - dw / 2);
    return window;
}

void DWPPaySheetStepPresenter::animateWindowFrame(const QRect& frame)
{
    m_frameAnimation->stop();
    m_frameAnimation->setStartValue(sheet()->geometry());
    m_frameAnimation->setEndValue(frame);
    m_frameAnimation->start();
}

void DWPPaySheetStepPresenter::substituteImageViewForWebView(QWebEngineView* webView, QWidget* superview)
{
    if (!superview || webView->isHidden())
        return;
    auto* still = new QLabel(superview);
    still->setObjectName(QStringLiteral("stillImage"));
    still->setPixmap(webView->grab());
    still->setGeometry(webView->geometry());
    still->show();
    still->raise();
    // The web view goes at the next turn, once the image stands in front of it.
    const QPointer<QWebEngineView> view(webView);
    QTimer::singleShot(0, this, [view] {
        if (view)
            view->hide();
    });
}

void DWPPaySheetStepPresenter::removeSubstitutedImageViewForWebView(QWebEngineView* webView, QWidget* superview)
{
    if (!superview)
        return;
    // Each web view has a superview of its own, so its stills are all there are. They are not told
    // apart by frame: the picture may have been taken while the page was being measured in
    // another size.
    Q_UNUSED(webView);
    qDeleteAll(superview->findChildren<QLabel*>(QStringLiteral("stillImage"), Qt::FindDirectChildrenOnly));
}

bool DWPPaySheetStepPresenter::isStillImageShown() const
{
    for (QWebEngineView* view : {m_web.bomWebView(), m_web.paymentWebView()})
        if (!view->parentWidget()
                 ->findChildren<QLabel*>(QStringLiteral("stillImage"), Qt::FindDirectChildrenOnly)
                 .isEmpty())
            return true;
    return false;
}

QLabel* DWPPaySheetStepPresenter::totalBox(QLabel** text)
{
    // The box's picture is composed for its width (composeAndSetTotalBackgroundForImageView), the
    // total is written over its middle.
    auto* box = new QLabel;
    box->setFixedHeight(kTotalBoxHeight);
    box->setMinimumWidth(220);
    box->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    box->installEventFilter(this);
    *text = new QLabel(box);
    (*text)->setAlignment(Qt::AlignCenter);
    QFont font = (*text)->font();
    font.setBold(true);
    (*text)->setFont(font);
    (*text)->setStyleSheet(QStringLiteral("color: #1d2d55; background: transparent;"));
    return box;
}

bool DWPPaySheetStepPresenter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize && (watched == m_totalImageView1 || watched == m_totalImageView2))
        composeAndSetTotalBackgroundForImageView(static_cast<QLabel*>(watched));
    return QObject::eventFilter(watched, event);
}

void DWPPaySheetStepPresenter::composeAndSetTotalBackgroundForImageView(QLabel* view)
{
    if (!view)
        return;
    const QPixmap background(QStringLiteral(":/DWPayment/TOTAL-BG.png"));
    const QPixmap left(QStringLiteral(":/DWPayment/TOTAL-BGLeft.png"));
    const QPixmap center(QStringLiteral(":/DWPayment/TOTAL-BGCenter.png"));
    const QPixmap right(QStringLiteral(":/DWPayment/TOTAL-BGRight.png"));
    const QSize bounds = view->size();
    const int innerWidth = bounds.width() - 48;
    const int innerHeight = std::max(left.height(), right.height());
    if (innerWidth <= left.width() + right.width() || bounds.height() < innerHeight + 13)
        return;
    // The pill: the middle repeated between the two caps.
    QPixmap inner(innerWidth, innerHeight);
    inner.fill(Qt::transparent);
    {
        QPainter painter(&inner);
        painter.drawTiledPixmap(QRect(left.width(), 0, innerWidth - 2 * left.width(), innerHeight), center);
        painter.drawPixmap(0, 0, left);
        painter.drawPixmap(innerWidth - right.width(), 0, right);
    }
    // On the box's ground, 24 points in from the sides and 13 up from the bottom.
    QPixmap outer(bounds);
    outer.fill(Qt::transparent);
    {
        QPainter painter(&outer);
        painter.drawTiledPixmap(QRect(QPoint(), bounds), background);
        painter.drawPixmap(24, bounds.height() - 13 - innerHeight, inner);
    }
    view->setPixmap(outer);
    QLabel* text = view == m_totalImageView1 ? m_totalText1 : m_totalText2;
    if (text)
        text->setGeometry(24, bounds.height() - 13 - innerHeight, innerWidth, innerHeight);
}

void DWPPaySheetStepPresenter::updateTotalBoxes()
{
    const QString total = m_host.transaction() && m_host.transaction()->shoppingCart()
                              ? DWPLocalized("Total: %1").arg(m_host.transaction()->finalPriceStringValue())
                              : QString();
    for (QLabel* text : {m_totalText1, m_totalText2})
        if (text)
            text->setText(total);
}

QString DWPPaySheetStepPresenter::totalBoxText(int box) const
{
    const QLabel* view = box == 1 ? m_totalImageView1 : m_totalImageView2;
    const QLabel* text = box == 1 ? m_totalText1 : m_totalText2;
    return view && text && view->isVisibleTo(sheet()) ? text->text() : QString();
}

void DWPPaySheetStepPresenter::actOnViewAtStep()
{
    configurePrevBtnAtStep();
    configureNextBtnAtStep();
    switch (m_step) {
    case 0:
        m_web.showPreparingStorePage();
        break;
    case 1:
        DW_ASSERT(m_host.transaction(), "transaction shouldn't be nil");
        DW_ASSERT(m_host.transaction()->shoppingCart(), "shoppingCart shouldn't be nil");
        m_host.formStepBegins();
        break;
    case 2:
        DW_ASSERT(m_host.transaction(), "transaction shouldn't be nil");
        DW_ASSERT(m_host.transaction()->shoppingCart(), "shoppingCart shouldn't be nil");
        m_web.showConnectingPaymentPage();
        QTimer::singleShot(kStepDelayMilliseconds, this, [this] {
            if (!m_host.hasEnded() && m_step == 2)
                m_web.displayPaymentFrame();
        });
        break;
    default:
        // Reached from the page, something went out from it: unless the gateway has told its final
        // word on the way here, and the purchase is gone from the disk.
        if (!m_settled)
            (void)keepAsPossiblyPaid();
        m_waitAfterPage = true;
        m_finalText->setTextInteractionFlags(Qt::TextSelectableByMouse);
        if (m_outcomeUnknownShown)
            showPaymentOutcomeUnknown();
        m_host.postNotification(DWPUserDidReachFinalStepOnPaymentSheetInternal);
        m_finalRetryCounter = 0;
        if (m_settled) {
            // The gateway told its final word on the way here.
            m_finalSpinner->hide();
            m_nextBtn->setEnabled(true);
            m_nextBtn->show();
        } else if (!m_webTimer->isActive()) {
            m_webTimer->start();
        }
        break;
    }
}

QString DWPPaySheetStepPresenter::waitingWords() const
{
    return DWPLocalized("It seems our server is taking its time. If you don’t want to wait, you can quit now and "
                        "contact our customer support. Please include the transaction numbers you have been given in "
                        "the previous screen, and/or mention this number: %1.")
        .arg(m_host.transaction() ? m_host.transaction()->transactionID() : QString());
}

void DWPPaySheetStepPresenter::timedFinalStep()
{
    if (m_host.hasEnded() || m_settled)
        return;
    if (m_step == 3 && !m_isChangingStep && ++m_finalRetryCounter == 4 && !m_outcomeUnknownShown) {
        m_nextBtn->setEnabled(true);
        m_nextBtn->show();
        m_finalText->setTextInteractionFlags(Qt::TextSelectableByMouse);
        showFinalText(waitingWords());
    }
    // The page is the buyer's still (a bank may ask them something on it): the words go below it.
    if (m_step == 2 && !m_isChangingStep && m_answerAwaited && ++m_answerWaitTicks == 4)
        m_web.showPaymentWait(waitingWords());
    askPaymentState();
}

void DWPPaySheetStepPresenter::payNowOutChanged()
{
    const bool out = m_web.mayPayNowBeOut();
    if (out != m_answerAwaited) {
        m_answerAwaited = out;
        m_answerWaitTicks = 0;
        if (!out)
            m_web.showPaymentWait(QString());
    }
    if (m_step == 2 && m_paymentPageShown && !m_settled)
        m_prevBtn->setEnabled(m_pageLetsGoBack && mayGoBack());
}

bool DWPPaySheetStepPresenter::mayPayNowBeOut() const
{
    return m_waitAfterPage || m_web.mayPayNowBeOut();
}

void DWPPaySheetStepPresenter::setPageLetsGoBack(bool lets)
{
    m_pageLetsGoBack = lets;
    payNowOutChanged();
}

void DWPPaySheetStepPresenter::askPaymentStateNow()
{
    // One question at a time; one called for meanwhile follows the answer, so that it covers what
    // was sent in between.
    if (m_pollOut) {
        m_askAgain = true;
        return;
    }
    askPaymentState();
}

void DWPPaySheetStepPresenter::askPaymentState()
{
    // One question at a time: a slow gateway is not asked again before it answered.
    if (m_pollOut || m_host.hasEnded() || !m_host.transaction() || m_host.transaction()->transactionID().isEmpty())
        return;
    m_pollOut = true;
    m_askAgain = false;
    const QString transactionID = m_host.transaction()->transactionID();
    const QUrl gateway = m_host.gatewayURL();
    // The answer speaks for what the page had sent when the question left.
    const quint64 covering = m_web.questionCovers();
    const QPointer<const QObject> guard(this);
    struct Answer
    {
        DWPError error;
        QByteArray payload;
        QString state;
        bool refused = false;
    };
    auto answer = std::make_shared<Answer>();
    // Quitting cuts the question short; its answer is dropped then anyway.
    auto stop = std::make_shared<std::atomic<bool>>(false);
    const auto work = [answer, stop, gateway, transactionID] {
        DWPServerConnection connection(gateway);
        connection.setCancelFlag(stop.get());
        answer->state = connection.paymentStateForTransactionID(transactionID, &answer->payload, &answer->error);
        answer->refused = connection.wasRefused(answer->error);
    };
    const auto done = [this, answer, transactionID, covering] {
        m_pollOut = false;
        if (!answer->error.isNull())
            // A silent or refusing gateway says nothing about the payment.
            qCWarning(lcPayment).noquote() << QStringLiteral("payment state of %1 not known yet (error code %2)")
                                                  .arg(transactionID)
                                                  .arg(answer->error.underlyingError().code());
        // A refusal is an answer too, but no state: the buyer is told whom to ask.
        if (answer->error.isNull() || answer->refused)
            m_stateRefused = answer->refused;
        paymentStateAnswered(transactionID, answer->error.isNull(), answer->state, answer->payload, covering);
        if (m_askAgain)
            askPaymentState();
    };
    dw::runInBackground(guard, work, done, stop);
}

void DWPPaySheetStepPresenter::paymentStateAnswered(const QString& transactionID, bool answered, const QString& state,
                                                    const QByteArray& payload, quint64 covering)
{
    // An answer about a purchase the sheet has let go (taken back, the buyer gone back to the
    // form) says nothing of the one it may have now.
    if (m_host.hasEnded() || m_settled || !m_host.transaction() ||
        m_host.transaction()->transactionID() != transactionID)
        return;
    using Outcome = DWPUnsettledPurchases::Outcome;
    const Outcome outcome = answered ? DWPUnsettledPurchases::outcomeOfState(state) : Outcome::Open;
    // What the page had sent when the question left is judged by the answer: "unpaid" lets it be
    // sent again, a payment under way or made keeps it from leaving again.
    if (answered && (outcome == Outcome::Unpaid || outcome == Outcome::Open || outcome == Outcome::Paid))
        m_web.gatewaySaid(outcome == Outcome::Unpaid ? DWPPaymentPageRequests::Word::Unpaid
                                                     : DWPPaymentPageRequests::Word::UnderWay,
                          covering);
    if (outcome == Outcome::Paid) {
        m_settled = true;
        m_webTimer->stop();
        QVariantMap userInfo{{QString::fromLatin1(DWPTransactionIdKey), transactionID}};
        if (!payload.isNull())
            userInfo.insert(QString::fromLatin1(DWPPayloadKey), payload);
        m_host.postNotification(DWPServerConfirmedTransactionInternal, userInfo);
        // The buyer is told in so many words; the record goes only once that is under way.
        dw::AlertRequest alert;
        alert.style = dw::AlertRequest::Style::Informational;
        alert.messageText = DWPUnsettledPurchases::outcomeHeadline(outcome);
        alert.informativeText = DWPUnsettledPurchases::outcomeText(outcome, transactionID);
        alert.buttons = {DWPLocalized("OK")};
        dw::queueAlert(alert);
        (void)DWPUnsettledPurchases::forget(transactionID);
        m_host.endSheet();
        return;
    }
    if (outcome == Outcome::Failed || outcome == Outcome::Aborted || outcome == Outcome::UnknownToGateway) {
        // A final word: the purchase is over and nothing is left to ask or to abort.
        m_settled = true;
        m_webTimer->stop();
        (void)DWPUnsettledPurchases::forget(transactionID);
        if (m_pageEnding && !mayPayNowBeOut()) {
            // Nothing had left the page: the buyer goes where they were going.
            if (m_host.transaction())
                m_host.transaction()->setTransactionID(QString());
            finishPageEnding();
            return;
        }
        showFinalOutcome(outcome, transactionID);
        return;
    }
    if (outcome == Outcome::Unpaid) {
        // Nothing was paid, and nothing is on its way: the purchase may be taken back, and a page
        // that is still there is the buyer's again (a declined card may be replaced).
        if (m_pageEnding && !m_web.mayPayNowBeOut()) {
            abortUnpaidPurchase();
            return;
        }
        if (m_waitAfterPage) {
            abortUnpaidPurchase();
            return;
        }
        payNowOutChanged();
        return;
    }
    // No verdict: "pending", or no answer.
    payNowOutChanged();
    if (mayPayNowBeOut()) {
        // The payment may be on its way: only the gateway's final word ends the wait. What the buyer
        // reads follows the gateway's last word (a refusal names whom to ask).
        if (m_pageEnding) {
            // It said unpaid before, and now that a payment is under way after all.
            outcomeUnknownAfterThePage();
            return;
        }
        if ((!answered || m_outcomeUnknownShown || m_outcomeAsked) && m_step == 3)
            showPaymentOutcomeUnknown();
        return;
    }
    if (!m_pageEnding)
        return;
    // Nothing has left the page (or the gateway said unpaid of all it sent) when it ended.
    if (answered) {
        abortUnpaidPurchase();
        return;
    }
    // No word from the gateway: the purchase stays on disk and the next start asks again.
    if (m_host.transaction())
        m_host.transaction()->setTransactionID(QString());
    finishPageEnding();
}

void DWPPaySheetStepPresenter::abortUnpaidPurchase()
{
    if (m_abortOut)
        return;
    const QString transactionID = m_host.transaction() ? m_host.transaction()->transactionID() : QString();
    if (transactionID.isEmpty()) {
        if (m_pageEnding)
            finishPageEnding();
        return;
    }
    m_abortOut = true;
    const QUrl gateway = m_host.gatewayURL();
    auto taken = std::make_shared<bool>(false);
    // Quitting cuts the abort short: the purchase stays on disk, its outcome unknown.
    auto stop = std::make_shared<std::atomic<bool>>(false);
    const auto work = [transactionID, gateway, taken, stop] {
        DWPServerConnection connection(gateway);
        connection.setCancelFlag(stop.get());
        DWPError error;
        *taken = connection.abortTransactionWithID(transactionID, &error) && error.isNull();
        if (*taken) {
            (void)DWPUnsettledPurchases::forget(transactionID);
            return;
        }
        // A gateway that will not take back a purchase it called unpaid may have been paid
        // meanwhile: from now on only its state ends the purchase, and no start aborts it.
        QString why;
        if (!DWPUnsettledPurchases::remember(transactionID, DWPUnsettledPurchases::Stage::PayNow, &why))
            qCWarning(lcPayment).noquote()
                << QStringLiteral("WARNING - transaction %1 could not be marked as possibly paid: %2")
                       .arg(transactionID, why);
    };
    dw::runInBackground(
        QPointer<const QObject>(this), work, [this, taken] { abortAnswered(*taken); }, stop);
}

void DWPPaySheetStepPresenter::abortAnswered(bool taken)
{
    m_abortOut = false;
    if (m_host.hasEnded() || m_settled)
        return;
    const QString transactionID = m_host.transaction() ? m_host.transaction()->transactionID() : QString();
    if (m_pageEnding) {
        if (taken) {
            if (m_host.transaction())
                m_host.transaction()->setTransactionID(QString());
            finishPageEnding();
            return;
        }
        qCWarning(lcPayment).noquote()
            << QStringLiteral("the abort of %1 was not confirmed: its outcome is unknown").arg(transactionID);
        outcomeUnknownAfterThePage();
        return;
    }
    if (!m_waitAfterPage)
        return;
    if (taken) {
        // The page is over and nothing was paid: the buyer reads so.
        m_settled = true;
        m_webTimer->stop();
        showFinalOutcome(DWPUnsettledPurchases::Outcome::Aborted, transactionID);
        return;
    }
    // Paid meanwhile, perhaps: the wait goes on asking.
    qCWarning(lcPayment).noquote()
        << QStringLiteral("the abort of %1 was not confirmed: its outcome is unknown").arg(transactionID);
    showPaymentOutcomeUnknown();
}

void DWPPaySheetStepPresenter::outcomeUnknownAfterThePage()
{
    // The buyer reads that the payment may have gone through, and the sheet keeps asking.
    m_pageEnding.reset();
    m_web.paymentWebView()->setEnabled(true);
    m_outcomeUnknownShown = true;
    m_finalRetryCounter = 0;
    if (!m_webTimer->isActive())
        m_webTimer->start();
    goToTheWait();
}

void DWPPaySheetStepPresenter::paymentPageShown()
{
    m_paymentPageShown = true;
    m_payNowKept = false;
    m_waitAfterPage = false;
    m_pageLetsGoBack = true;
    m_settled = false;
    m_outcomeUnknownShown = false;
    m_outcomeAsked = false;
    m_stateRefused = false;
    m_answerAwaited = false;
    m_pageEnding.reset();
}

bool DWPPaySheetStepPresenter::keepAsPossiblyPaid()
{
    // A page whose end waits for the gateway's word may yet be aborted: nothing leaves it.
    if (m_pageEnding || !m_paymentPageShown || !m_host.transaction())
        return false;
    const QString transactionID = m_host.transaction()->transactionID();
    if (!m_payNowKept) {
        QString error;
        if (!DWPUnsettledPurchases::remember(transactionID, DWPUnsettledPurchases::Stage::PayNow, &error)) {
            // Paid but not kept, a kill would lose the payment: nothing leaves the page.
            dw::AlertRequest alert;
            alert.style = dw::AlertRequest::Style::Warning;
            alert.messageText = DWPLocalized("Your payment was not sent.");
            alert.informativeText = DWPLocalized("This computer could not keep a record of transaction %1 (%2), so "
                                                 "the payment was not sent and nothing was charged.")
                                        .arg(transactionID, error);
            alert.buttons = {DWPLocalized("OK")};
            dw::queueAlert(alert);
            return false;
        }
        m_payNowKept = true;
        showFinalText(DWPLocalized("Thank you! Waiting for the confirmation of your payment… Your "
                                   "transaction number is %1.")
                          .arg(transactionID));
        m_finalRetryCounter = 0;
    }
    if (m_step == 2)
        m_prevBtn->setEnabled(false);
    // The gateway is asked from now on: a page that never answers does not hold the outcome back.
    if (!m_webTimer->isActive())
        m_webTimer->start();
    return true;
}

void DWPPaySheetStepPresenter::paymentPageEnded(PageEnd how)
{
    if (m_host.hasEnded())
        return;
    if (m_settled) {
        // The gateway has told its final word: the buyer may only leave.
        if (how == PageEnd::Close)
            m_host.endSheet();
        return;
    }
    if (!m_paymentPageShown) {
        // No page of the gateway's was shown: the buyer cannot have paid.
        if (how == PageEnd::Close)
            m_host.endSheet();
        return;
    }
    if (mayPayNowBeOut()) {
        if (how == PageEnd::StepBack)
            return; // not offered while a payment may be on its way
        // The page broke off or was closed before the gateway's answer: the buyer reads what the
        // gateway says of the payment. Words that it may have gone through wait for the gateway's
        // "under way", or for a gateway that does not answer.
        if (!m_outcomeUnknownShown) {
            m_outcomeAsked = true;
            showFinalText(DWPLocalized("We are asking our payment server whether your payment went through. Your "
                                       "transaction number is %1.")
                              .arg(m_host.transaction() ? m_host.transaction()->transactionID() : QString()));
        }
        goToTheWait();
        askPaymentStateNow();
        return;
    }
    if (m_pageEnding) {
        // A second close does not wait: the purchase stays on disk for the next start.
        if (how == PageEnd::Close)
            m_host.endSheet();
        return;
    }
    // Nothing may be out, but only the gateway's state may say the purchase is unpaid.
    m_pageEnding = how;
    m_prevBtn->setEnabled(false);
    m_web.paymentWebView()->setEnabled(false); // and nothing leaves it now
    askPaymentStateNow();
}

void DWPPaySheetStepPresenter::finishPageEnding()
{
    const PageEnd how = m_pageEnding.value_or(PageEnd::Close);
    const QString transactionID = m_host.transaction() ? m_host.transaction()->transactionID() : QString();
    m_pageEnding.reset();
    m_paymentPageShown = false;
    m_settled = false;
    // Nothing is left to ask about the purchase that was let go.
    m_webTimer->stop();
    m_askAgain = false;
    m_web.paymentWebView()->setEnabled(true);
    switch (how) {
    case PageEnd::StepBack:
        m_host.hideFormIndicators();
        --m_step;
        showViewAtCurrentStepMovingForwards(false);
        break;
    case PageEnd::Close:
        m_host.endSheet();
        break;
    case PageEnd::Failure:
        m_host.postNotificationForError(DWPError(
            DWPLocalized("The payment page could not be shown, and nothing was sent from it: nothing was charged."),
            QStringLiteral("payment page failed before anything left it")));
        break;
    }
}

void DWPPaySheetStepPresenter::sheetEnds()
{
    m_webTimer->stop();
    // A page that was shown leaves its purchase on disk: the next start asks the gateway.
    if (!m_paymentPageShown)
        cancelTransaction();
}

void DWPPaySheetStepPresenter::goToTheWait()
{
    m_waitAfterPage = true;
    if (m_outcomeUnknownShown && !m_settled)
        showPaymentOutcomeUnknown();
    if (m_step == 3)
        return;
    m_step = 3;
    showViewAtCurrentStepMovingForwards(true);
}

void DWPPaySheetStepPresenter::showFinalText(const QString& text)
{
    m_finalText->setText(text);
    Q_EMIT finalTextShown(text);
}

void DWPPaySheetStepPresenter::showPaymentOutcomeUnknown()
{
    m_outcomeUnknownShown = true;
    m_outcomeAsked = false;
    // The buyer may leave: the next start asks the gateway again.
    m_nextBtn->setEnabled(true);
    m_nextBtn->show();
    m_finalText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    const QString transactionID = m_host.transaction() ? m_host.transaction()->transactionID() : QString();
    if (m_stateRefused) {
        // Asking again would not help: only the store's people can look it up.
        showFinalText(DWPUnsettledPurchases::stateRefusedText(transactionID));
        return;
    }
    showFinalText(
        DWPLocalized("We could not learn yet whether your payment went through. It may well have: please do not pay "
                     "again. Your transaction number is %1. We keep asking our server and tell you as soon as we "
                     "know; if you quit now, we ask again the next time the program starts.")
            .arg(transactionID));
}

void DWPPaySheetStepPresenter::showFinalOutcome(DWPUnsettledPurchases::Outcome outcome, const QString& transactionID)
{
    m_outcomeUnknownShown = false;
    m_outcomeAsked = false;
    m_finalText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    showFinalText(DWPUnsettledPurchases::outcomeHeadline(outcome) + QLatin1Char(' ') +
                  DWPUnsettledPurchases::outcomeText(outcome, transactionID));
    m_finalSpinner->hide();
    if (m_step != 3) {
        goToTheWait();
        return;
    }
    m_nextBtn->setEnabled(true);
    m_nextBtn->show();
}

void DWPPaySheetStepPresenter::fitWindowToViewHeight(QWidget* view, int height)
{
    // The window's frame less its placeholder's height is the same at every moment of an animation,
    // so the frame worked out now is the frame for `height` at its end as well.
    const QRect frame = calculateFrameToResizePlaceHolderViewToFitFrameRect(QRect(0, 0, view->width(), height));
    const bool running = m_frameAnimation->state() == QAbstractAnimation::Running;
    if (running ? m_frameAnimation->endValue().toRect().size() == frame.size() : sheet()->size() == frame.size())
        return;
    animateWindowFrame(frame);
}
