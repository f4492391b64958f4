#pragma once
// What tests observe and steer of the pay sheet beyond what the buyer reaches: the buyer form's
// hidden parts, the totals and step views, the timers and the payment page's events. The program
// and the tools never include this header.

#include "DWPayment/DWPaymentExport.h"

#include <QByteArray>
#include <QString>

class DWPPaySheetController;
class QPushButton;
class QUrl;

class DWPAYMENT_EXPORT DWPPaySheetControllerForTesting
{
public:
    // Whether the line under the form that says what is missing or wrong is shown.
    static bool isUDIStatusLineShown(const DWPPaySheetController& sheet);
    // Whether the VAT ID fields are shown (a buyer of a VAT country may give one).
    static bool areVATFieldsShown(const DWPPaySheetController& sheet);

    // The text of total box 1 (the form) or 2 (payment and wait) while it is shown, else empty.
    static QString totalBoxText(const DWPPaySheetController& sheet, int box);
    // A still image stands in for a web view (during a step change).
    static bool isStillImageShown(const DWPPaySheetController& sheet);
    // The button that goes back a step (on the store page it cancels or leaves the other methods).
    static QPushButton* previousButton(const DWPPaySheetController& sheet);

    // The payment-state poll or the store page's rebuild is pending.
    static bool hasRunningTimer(const DWPPaySheetController& sheet);
    // The payment state is asked for this often at the last step (3 s unless a test sets it).
    static void setPollIntervalMilliseconds(DWPPaySheetController& sheet, int milliseconds);

    // The page's answer to a payment-page load, fed a document as if the payment view had loaded it.
    static void paymentPageLoaded(DWPPaySheetController& sheet, const QUrl& url, const QString& html);
    // A navigation in the payment view; `leavesThePage` when it may carry "Pay now" to the gateway.
    static bool paymentPageNavigation(DWPPaySheetController& sheet, const QUrl& url, bool leavesThePage = true);
    // How often a request of its payment pages of this method and path (without a query) passed the
    // sheet's watch (the request interceptor every request of the page passes before it leaves)
    // over the sheet's life, to set beside what reached the gateway.
    static int requestsSeenByTheWatch(const DWPPaySheetController& sheet, const QByteArray& method,
                                      const QString& path);
};
