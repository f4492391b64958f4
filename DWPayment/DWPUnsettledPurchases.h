#pragma once
// The purchases whose outcome the gateway has not told yet, kept on disk so that a quit, a crash or
// a kill never loses a payment: the next start asks the gateway about each (DWPaymentController::
// settleUnfinishedPurchases). A purchase is kept from the moment the gateway created it (the buyer
// may pay on its page) and marked paid when the buyer has paid ("Pay now" led to the gateway's
// return page); it goes when the gateway has confirmed the payment or taken the purchase's abort.
//
// One small file in the program's private data folder (0700), rewritten atomically; it holds the
// gateway's transaction numbers only, never what the buyer typed. A file that cannot be read keeps
// nothing; one that cannot be written is logged. Any thread (one lock).
//
//     DWPUnsettledPurchases::remember(id, DWPUnsettledPurchases::Stage::PaymentPage);
//     ... DWPUnsettledPurchases::forget(id);   // paid and confirmed, or aborted

#include "DWPayment/DWPaymentExport.h"

#include <QList>
#include <QString>

class DWPAYMENT_EXPORT DWPUnsettledPurchases
{
public:
    DWPUnsettledPurchases() = delete;

    enum class Stage {
        PaymentPage, // created: the gateway's payment page was offered
        Paid,        // the buyer has paid and waits for the gateway's confirmation
    };
    struct Record
    {
        QString transactionID;
        Stage stage = Stage::PaymentPage;
    };

    // Keeps the purchase at `stage`; a purchase already marked paid stays paid. False when it
    // could not be written.
    static bool remember(const QString& transactionID, Stage stage);
    static void forget(const QString& transactionID);
    static QList<Record> records();
    static QString filePath();
};
