#pragma once
// Membership of the EU's VAT area and of the euro area by ISO 3166 country code, ignoring case.
// A country the VAT Directive treats as a member state (Monaco as France) counts as that state: its
// buyers pay as that state's do and its companies hold that state's VAT numbers. The territories of
// member states outside the VAT area (the Canary Islands IC, Ceuta and Melilla EA, ...; and those
// without a code of their own, Mount Athos and the like, under codes ISO 3166 leaves to its users)
// are no member states here, so their buyers pay in dollars without EU VAT. The lists are data
// (resources/DWPayment/EUCountries.plist, compiled into the library). Any thread.

#include "DWPayment/DWPaymentExport.h"

#include <QMap>
#include <QString>
#include <QStringList>

class DWPAYMENT_EXPORT DWPEuroTester
{
public:
    DWPEuroTester() = delete;

    static bool isCountryCodeInEU(const QString& countryCode);
    static bool isCountryCodeInEuroRegion(const QString& countryCode);
    static bool isCountryCodeOutsideVatArea(const QString& countryCode);
    // The member state whose VAT applies to the country: "FR" for "MC", the code itself (upper
    // case) otherwise.
    static QString vatStateForCountryCode(const QString& countryCode);
    // The code the gateway is sent for the buyer's country: an ISO 3166-1 assigned code. A
    // territory without one (a code ISO leaves to its users or only reserves) goes as its member
    // state, with the postal code telling the place; the VAT is decided here from the territory.
    static QString gatewayCountryCode(const QString& countryCode);
    // The territories without an ISO code: code -> name in `language` (English where there is none).
    static QMap<QString, QString> territoriesWithoutCode(const QString& language);

    // The lists in their order.
    static const QStringList& euCountryCodes();
    static const QStringList& euroAreaCountryCodes();
    static const QStringList& outsideVatAreaCodes();
};
