#pragma once
// What tests observe of the pay sheet's buyer form; the program and the tools never include this
// header (the buyer sees the form itself).

#include "DWPayment/DWPaymentExport.h"

class DWPPaySheetController;

class DWPAYMENT_EXPORT DWPPaySheetControllerForTesting
{
public:
    // Whether the line under the form that says what is missing or wrong is shown.
    static bool isUDIStatusLineShown(const DWPPaySheetController& sheet);
    // Whether the VAT ID fields are shown (a buyer of a VAT country may give one).
    static bool areVATFieldsShown(const DWPPaySheetController& sheet);
};
