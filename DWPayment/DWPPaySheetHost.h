#pragma once
// What the pay sheet's two presenters (DWPPaySheetStepPresenter, DWPPaySheetWebBridge) may ask of
// the sheet that owns them: its window, the purchase, whether it has ended, its notifications, its
// end, and the hooks of its buyer-data form. The sheet (DWPPaySheetController) implements it and
// keeps everything else to itself, so a presenter never reaches into the sheet's state.
//
// The sheet alone holds the transaction: a presenter reads it here and hands a new one over with
// takeTransaction(). Main thread.

#include "DWPayment/DWPError.h"
#include "DWPayment/DWPTransaction.h"
#include "DWPayment/DWPaymentExport.h"

#include <QUrl>
#include <QVariantMap>

class DWPaymentDelegate;
class QDialog;
class QWidget;

class DWPAYMENT_EXPORT DWPPaySheetHost
{
public:
    virtual ~DWPPaySheetHost() = default;

    // The window the steps are laid out in.
    virtual QDialog* sheetWindow() = 0;
    // The purchase, null until a catalogue or the host's transaction has been read.
    virtual DWPTransaction* transaction() const = 0;
    // The sheet takes this purchase as its own (the previous one is let go).
    virtual void takeTransaction(const DWPTransactionPtr& transaction) = 0;
    // The cart's prices were set beneath the transaction (the gateway's product infos).
    virtual void cartPricesChanged() = 0;
    // Once ended, nothing is shown, polled or posted any more.
    virtual bool hasEnded() const = 0;
    virtual QUrl gatewayURL() const = 0;
    virtual DWPaymentDelegate* delegate() const = 0;

    // Posts on the default centre with the sheet as object.
    virtual void postNotification(const char* name, const QVariantMap& userInfo = {}) = 0;
    // The error's alert ends the sheet.
    virtual void postNotificationForError(const DWPError& error) = 0;
    // Quit: logs the transaction left and ends the sheet. endSheet() ends it without a word.
    virtual void quitAction() = 0;
    virtual void endSheet() = 0;

    // The buyer-data form: its view, whether Next may leave it (it shows what is missing when not),
    // its step beginning, and the buyer stepping back from it or from the payment page.
    virtual QWidget* buildBuyerInputStep() = 0;
    virtual bool formLetsNextGoOn() = 0;
    virtual void formStepBegins() = 0;
    virtual void stopWaitingForChecks() = 0;
    virtual void hideFormIndicators() = 0;
};
