#pragma once
// The store library's logging category ("dw.payment"), and the masks that keep a buyer's data out
// of its lines. Its lines (qCWarning(lcPayment) and the like) take the console log's way, as every
// library's do: Qt's rules, then the level of "logLevel", then the console, named by the category
// (platform/core/ConsoleLog.h). Never log tokens, payment data or what the buyer typed (name,
// address, e-mail, VAT ID): a line that names such a value for support shows it masked.
//
//     qCInfo(lcPayment) << "VAT: checking ID:" << dw::payment::maskedForLog(vatId, 2);   // "DE*********"
//     qCWarning(lcPayment) << dw::payment::textWithoutValues(serverText, buyerValues);

#include "DWPayment/DWPaymentExport.h"

#include <QLoggingCategory>
#include <QStringList>

Q_DECLARE_LOGGING_CATEGORY(lcPayment)

namespace dw::payment {

// `value` with every character after the first `keep` replaced by "*": the length stays, for
// support (a VAT ID one digit short), the value goes. Null stays null.
DWPAYMENT_EXPORT QString maskedForLog(const QString& value, qsizetype keep = 0);

// `text` with the buyer's data masked in whatever form a server quotes it: every word of each of
// `values` (the buyer's name, street, city, postal code, e-mail address, VAT ID), without regard to
// case or accents and in any order or joining ("QUARRINGTON-VOSSBERG/ILSE" for "Ilse
// Quarrington-Vossberg", "MUELLER" for "Müller"), every e-mail address, and every run of four or
// more digits (card and account numbers, IDs, postal codes, telephone numbers), whatever the
// values. Each masked character becomes "*", so lengths stay for support. Single letters are left:
// they name nobody. Every text the library logs that came from the gateway, the store's pages or
// the VAT service passes here (or the line gives only codes and lengths).
DWPAYMENT_EXPORT QString textWithoutValues(const QString& text, const QStringList& values = {});

} // namespace dw::payment
