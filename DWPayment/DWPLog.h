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

// `text` with each of `values` masked wherever it stands, without regard to case (a server may
// quote an address in its own case). Values shorter than 3 characters are left: they name nobody,
// and masking them would mask every such run of letters in the line.
DWPAYMENT_EXPORT QString textWithoutValues(const QString& text, const QStringList& values);

} // namespace dw::payment
