#pragma once
// The purchases whose outcome the gateway has not told yet, kept on disk so that a quit, a crash or
// a kill never loses a payment: the next start asks the gateway about each (DWPaymentController::
// settleUnfinishedPurchases). A purchase is kept from the moment the gateway created it, before its
// payment page opens (a purchase that cannot be kept gets no payment page), and marked PayNow
// before anything the buyer does on that page may leave for the gateway: from then on only the
// gateway's state ends it. It goes when the gateway has told a final state (paid, failed, aborted,
// unknown) and the buyer has been told, or when an unpaid purchase's abort was taken.
//
// One small file in the program's private data folder (0700), rewritten atomically; it holds the
// gateway's transaction numbers only, never what the buyer typed. Every change reads, changes and
// writes the file under an exclusive lock on the lock file beside it (flock), so two processes
// never lose each other's purchases. Another program that holds that lock and does not let go
// (stopped, stuck) is waited for a moment at most, and never on the main thread: the change then
// fails, naming it. A file that cannot be read is never written over: a damaged one (not the list
// this class writes) is moved aside, its transaction numbers are taken over and named in the log;
// one that cannot be read at all fails the change. Any thread.
//
// Every purchase names the process that keeps it: that process holds a lock on a file of its own
// beside the list for as long as it runs (the kernel drops it at a kill). A start asks only about
// the purchases left behind (`recordsLeftBehind`), never about another running program's, which
// are still on its payment page or waiting for its gateway.
//
//     if (!DWPUnsettledPurchases::remember(id, DWPUnsettledPurchases::Stage::PaymentPage)) ... // tell, no page
//     ... DWPUnsettledPurchases::forget(id);   // a final state told, or the unpaid purchase aborted

#include "DWPayment/DWPaymentExport.h"

#include <QList>
#include <QString>

class DWPAYMENT_EXPORT DWPUnsettledPurchases
{
public:
    DWPUnsettledPurchases() = delete;

    enum class Stage {
        PaymentPage, // created: the gateway's payment page is offered, nothing sent from it yet
        PayNow,      // the buyer's "Pay now" (or anything else from the page) may have reached the gateway,
                     // or the gateway would not take back a purchase it called open
    };
    struct Record
    {
        QString transactionID;
        Stage stage = Stage::PaymentPage;
        QString owner{}; // the process that keeps it (empty: none known)
    };

    // What the gateway's payment state says of a purchase: Open ("pending" or anything else) is no
    // verdict (a payment may be under way, or waits for its confirmation); Unpaid ("unpaid") is
    // open with nothing paid and nothing under way (no payment reached the gateway, or it declined
    // or refused it), which the buyer may still pay or the gateway take back; the other four are
    // final.
    enum class Outcome { Open, Unpaid, Paid, Failed, Aborted, UnknownToGateway };
    static Outcome outcomeOfState(const QString& state);
    // What the buyer is told of a final outcome: a headline, and a text that names the purchase.
    static QString outcomeHeadline(Outcome outcome);
    static QString outcomeText(Outcome outcome, const QString& transactionID);
    // What the buyer is told of a purchase whose payment may have gone through when the gateway
    // answers but will not tell its state: only the store's support can look the number up.
    static QString stateRefusedText(const QString& transactionID);

    // Keeps the purchase at `stage`; a purchase already at PayNow stays there. False (and the
    // reason in `error`) when it could not be written.
    [[nodiscard]] static bool remember(const QString& transactionID, Stage stage, QString* error = nullptr);
    static bool forget(const QString& transactionID);
    static QList<Record> records();
    // The purchases no other running process keeps: this process's own, and those of processes
    // that have ended.
    static QList<Record> recordsLeftBehind();
    static QString filePath();
};
