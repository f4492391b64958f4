#pragma once
// Membership of the EU and of the euro area by ISO 3166 country code, ignoring case, and the
// territories of member states outside the EU's VAT area that have region codes of their own (the
// Canary Islands IC, Ceuta and Melilla EA, ...): those are no member states here, so their buyers
// pay in dollars without EU VAT. The lists are data (resources/DWPayment/EUCountries.plist,
// compiled into the library). Any thread.

#include "DWPayment/DWPaymentExport.h"

#include <QString>
#include <QStringList>

class DWPAYMENT_EXPORT DWPEuroTester
{
public:
    DWPEuroTester() = delete;

    static bool isCountryCodeInEU(const QString& countryCode);
    static bool isCountryCodeInEuroRegion(const QString& countryCode);
    static bool isCountryCodeOutsideVatArea(const QString& countryCode);

    // The lists in their order.
    static const QStringList& euCountryCodes();
    static const QStringList& euroAreaCountryCodes();
    static const QStringList& outsideVatAreaCodes();
};
