#pragma once
// Country names in the buyer's language, for the store form's country menu. The names come from the
// ICU locale data the system carries. Any thread.
//
//     const QMap<QString, QString> names = dw::countryCodesAndNamesForLanguage(QStringLiteral("fr"));
//     names.value(QStringLiteral("DE"));   // "Allemagne"

#include "DWPayment/DWPaymentExport.h"

#include <QMap>
#include <QStringList>

namespace dw {

// Every ISO 3166 country code the system knows -> the country's name in that language: ICU's display
// name of the region, the code itself where the locale data has none. ICU also lists regions that
// are parts of another country with codes of their own (Diego Garcia, Tristan da Cunha, ...); a
// buyer lives in the country, so those are left out, except the territories outside the EU's VAT
// area (the Canary Islands, Ceuta and Melilla, DWPEuroTester), whose buyers pay no EU VAT and so
// must name them. A null language throws dw::InternalInconsistency.
DWPAYMENT_EXPORT QMap<QString, QString> countryCodesAndNamesForLanguage(const QString& isoCode);

// The codes of `names` in the order of their names by the collation of the language `isoCode`,
// without regard to case ("Égypte" before "Espagne" in French, 阿根廷 before 德国 in Chinese).
DWPAYMENT_EXPORT QStringList countryCodesSortedByName(const QMap<QString, QString>& names, const QString& isoCode);

// The names of that map, in no promised order.
DWPAYMENT_EXPORT QStringList countryNamesForLanguage(const QString& isoCode);

} // namespace dw
