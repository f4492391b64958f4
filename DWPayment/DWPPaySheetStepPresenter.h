#pragma once
// The pay sheet's steps: which of the four step views the window shows, the change from one to
// the next (staged with fixed delays so that the window's frame animation and the swap of views do
// not overlap, with a still image standing in for a web view while it moves), the Next and
// Previous buttons, the two total boxes and the last step's wait for the gateway's confirmation,
// polled every 3 s.
//
// Owned by its DWPPaySheetController, whose window it lays out. It reaches the sheet only through
// DWPPaySheetHost: it asks the sheet's form whether Next may leave the form, reads the transaction,
// posts and ends the sheet there, and hands the pages' work to the web bridge. Main thread.

#include "DWPayment/DWPPaymentPageRequests.h"
#include "DWPayment/DWPUnsettledPurchases.h"

#include <QList>
#include <QObject>
#include <QRect>
#include <optional>

class DWPPaySheetFocus;
class DWPPaySheetHost;
class DWPPaySheetWebBridge;
class QDialog;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class QVariantAnimation;
class QWebEngineView;
class QWidget;

namespace dw {
class PacedWindowResize;
}

class DWPPaySheetStepPresenter : public QObject
{
    Q_OBJECT

public:
    // The window's frame animation; the step views swap at fixed multiples of it.
    static constexpr int kFrameAnimationMilliseconds = 250;

    DWPPaySheetStepPresenter(DWPPaySheetHost& host, DWPPaySheetWebBridge& web);
    ~DWPPaySheetStepPresenter() override;

    // Lays out the sheet: the placeholder of the step views, the four views and the buttons.
    void buildWindow();
    // Stops the window's frame animation for good (the sheet goes).
    void dropFrameAnimation();

    int step() const { return m_step; }
    // True while the frame animation runs, and afterwards until the window has the animation's last
    // size: a window manager may confirm earlier frames after the last one was asked for.
    bool isWindowResizing() const;
    bool isChangingStep() const { return m_isChangingStep; }
    QWidget* viewAtStep(int step) const { return m_viewAtStep.value(step); }
    QWidget* placeholderView() const { return m_placeholderView; }
    QPushButton* nextButton() const { return m_nextBtn; }
    QPushButton* previousButton() const { return m_prevBtn; }
    QLabel* finalText() const { return m_finalText; }
    bool isStillImageShown() const;
    QString totalBoxText(int box) const;
    bool hasRunningTimer() const;
    void stopTimers();
    void setPollIntervalMilliseconds(int milliseconds);

    // Starts at the store page.
    void start();

    // From the moment the gateway's payment page is shown, the purchase's outcome is the gateway's
    // to tell: every way the page ends (a failed load, an HTTP error, a dropped or hung answer,
    // Previous, closing) passes through paymentPageEnded(), which never aborts a purchase unless the
    // gateway has said it is unpaid (or, for a gateway that calls an untouched purchase pending,
    // that it is open while nothing was ever sent from the page). While something the page sent
    // since the buyer acted may carry "Pay now" (DWPPaymentPageRequests), going back is not offered,
    // the purchase is kept on disk as possibly paid, and the gateway is asked; its "unpaid" gives
    // the page back to the buyer, its "paid" ends the sheet. A page that ends meanwhile leads to the
    // last step, which says that the gateway is being asked, with the transaction number, and then
    // what it said: that the payment may have gone through only once it says a payment is under
    // way, or does not answer. It goes on asking.
    enum class PageEnd {
        Failure,  // the page or the answer to "Pay now" did not load, or was an error
        StepBack, // Previous
        Close,    // the window closed or the buyer quit
    };
    void paymentPageShown();
    bool isPaymentPageShown() const { return m_paymentPageShown; }
    // Something leaves the page that may carry "Pay now": marks the purchase on disk first (once).
    // False (the buyer told why) when it cannot be kept, or when the page is ending: then nothing
    // may leave.
    bool keepAsPossiblyPaid();
    // What the page sent may carry "Pay now", or no longer may (the gateway said unpaid): Previous,
    // and the words below the page, follow. A few seconds into it the page step says that the
    // server is taking its time, with the transaction number, and leaves the page as it is.
    void payNowOutChanged();
    // The payment may be out: from the page, or the page is over and the last step waits.
    bool mayPayNowBeOut() const;
    // The page's last document lets the buyer go back (an HTML page, not the return page).
    void setPageLetsGoBack(bool lets);
    // Going back from the payment page is offered: nothing may be out, and its end is not waiting
    // for the gateway's word.
    bool mayGoBack() const { return !mayPayNowBeOut() && !m_pageEnding; }
    // Asks the gateway for the purchase's state now (after the question still out, if one is).
    void askPaymentStateNow();
    void paymentPageEnded(PageEnd how);
    // The sheet ends: a purchase whose page was never shown is given back to the gateway; one
    // whose page was shown stays on disk for the next start to settle.
    void sheetEnds();
    // Aborts the gateway's transaction on a worker and forgets its number; false when there is
    // none. Only for a purchase whose page was never shown.
    bool cancelTransaction();
    void nextAction();
    void previousAction();
    void configurePrevBtnAtStep();
    void configureNextBtnAtStep();
    QRect calculateFrameToResizePlaceHolderViewToFitFrameRect(const QRect& frame) const;
    void animateWindowFrame(const QRect& frame);
    // The window gives `view` `height` points: one target, whatever the window is doing. A change
    // while another one animates replaces where that one goes; nothing is added to a size on its
    // way, so changes however fast end where the last one asked.
    void fitWindowToViewHeight(QWidget* view, int height);
    // The box of the form (1) and the one of the payment page and the wait (2).
    QLabel* totalBox(QLabel** text);
    void setFormTotalBox(QLabel* box, QLabel* text);
    void composeAndSetTotalBackgroundForImageView(QLabel* view);
    void updateTotalBoxes();

Q_SIGNALS:
    // The view of `step` is in the window and its step has begun.
    void stepShown(int step);
    // The last step's text says `text` now.
    void finalTextShown(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QDialog* sheet() const;
    QWidget* buildCongratulationStep();
    void showViewAtCurrentStepMovingForwards(bool forwards);
    void showViewAtStep();
    void activateViewAtStep(int step);
    void takeViewFromPlaceholder();
    void substituteImageViewForWebView(QWebEngineView* webView, QWidget* superview);
    void removeSubstitutedImageViewForWebView(QWebEngineView* webView, QWidget* superview);
    void actOnViewAtStep();
    void timedFinalStep();
    void askPaymentState();
    void paymentStateAnswered(const QString& transactionID, bool answered, const QString& state,
                              const QByteArray& payload, quint64 covering);
    // The page's end waited for the gateway's word and nothing had left the page: it goes on.
    void finishPageEnding();
    // The gateway says the purchase is unpaid (or open while nothing left its page): it is asked to
    // take it back; a page that was ending ends only once it has, and at the last step the buyer
    // reads that nothing was charged. An abort it refuses or does not answer leaves the purchase's
    // outcome unknown: it may have been paid after all.
    void abortUnpaidPurchase();
    void abortAnswered(bool taken);
    // The page ended while the gateway's word was awaited, and something may be out after all: the
    // outcome is unknown, and the last step says so and keeps asking.
    void outcomeUnknownAfterThePage();
    QString waitingWords() const;
    // The wait of the last step, shown from the payment page when the page ended.
    void goToTheWait();
    void showFinalText(const QString& text);
    void showPaymentOutcomeUnknown();
    void showFinalOutcome(DWPUnsettledPurchases::Outcome outcome, const QString& transactionID);

    DWPPaySheetHost& m_host;
    DWPPaySheetWebBridge& m_web;
    int m_step = 0;
    bool m_isWindowResizing = false;
    // Set when the frame animation stops, cleared once the settle time has passed.
    bool m_isFrameSettling = false;
    bool m_isChangingStep = false;
    bool m_pollOut = false;
    bool m_paymentPageShown = false;
    bool m_payNowKept = false;    // the purchase is kept on disk as possibly paid
    bool m_waitAfterPage = false; // the page is over, something may have left it: the last step waits
    bool m_pageLetsGoBack = true; // the page's last document is no return page
    bool m_askAgain = false;      // a question was called for while one was out
    bool m_outcomeUnknownShown = false;
    bool m_outcomeAsked = false; // the page ended with something out: the buyer reads that we ask
    bool m_stateRefused = false; // the gateway's last word on the state was a refusal to tell it
    bool m_abortOut = false;
    bool m_answerAwaited = false;        // what the page sent may carry "Pay now"
    qint64 m_answerWaitTicks = 0;        // poll ticks since then
    bool m_settled = false;              // the gateway told a final state: nothing more to ask
    std::optional<PageEnd> m_pageEnding; // waits for the gateway's word before it goes on
    qint64 m_finalRetryCounter = 0;
    QWidget* m_placeholderView = nullptr;
    QList<QWidget*> m_viewAtStep;
    QVariantAnimation* m_frameAnimation = nullptr;
    dw::PacedWindowResize* m_frameResize = nullptr;
    DWPPaySheetFocus* m_focus = nullptr; // where the keyboard's focus goes as the steps change
    QLabel* m_totalImageView1 = nullptr;
    QLabel* m_totalImageView2 = nullptr;
    QLabel* m_totalText1 = nullptr;
    QLabel* m_totalText2 = nullptr;
    QPushButton* m_nextBtn = nullptr;
    QPushButton* m_prevBtn = nullptr;
    QLabel* m_finalText = nullptr;
    QProgressBar* m_finalSpinner = nullptr;
    QTimer* m_webTimer = nullptr;
    QTimer* m_frameSettleTimer = nullptr;
};
