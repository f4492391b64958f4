#pragma once
// The store library's logging category ("dw.payment"), and how its lines keep the buyer's data
// out. Its lines (qCWarning(lcPayment) and the like) take the console log's way, as every library's
// do: Qt's rules, then the level of "logLevel", then the console, named by the category
// (platform/core/ConsoleLog.h).
//
// Never log tokens, payment data or what the buyer typed (name, address, e-mail, VAT ID). A text
// from outside (the gateway's answers and error texts, the VAT service's faults, the store's and
// the payment page's contents, a parser's or a service's message) may quote the buyer in any
// spelling a server chooses (capitals, transliterated, percent-encoded, escaped, spaced out), so it
// is never logged as text: a line gives the exchange's kind, status, sizes and codes, and a
// document only with every field withheld but those the store knows to hold none of the buyer's
// data. A value that support needs to recognise is masked (its prefix and length).
//
//     qCInfo(lcPayment) << "VAT: checking ID:" << dw::payment::maskedForLog(vatId, 2);   // "DE*********"
//     qCWarning(lcPayment) << "server says:" << dw::payment::withheldForLog(serverText);  // "[57 characters]"
//     qCDebug(lcPayment) << dw::payment::documentForLog(answer); // "TransactionCreateResponse{ack=success ...}"

#include "DWPayment/DWPaymentExport.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <QString>
#include <QUrl>

Q_DECLARE_LOGGING_CATEGORY(lcPayment)

namespace dw::payment {

// `value` with every character after the first `keep` replaced by "*": the length stays, for
// support (a VAT ID one digit short), the value goes. Null stays null.
DWPAYMENT_EXPORT QString maskedForLog(const QString& value, qsizetype keep = 0);

// A text from outside as a log line holds it: its size only ("[57 characters]").
DWPAYMENT_EXPORT QString withheldForLog(QStringView text);

// A value of a field that holds codes (a state, an ID, an amount, an element's name): itself when
// it has the form of one (letters, digits, "_", ".", ":" and "-", no blank, at most 64
// characters), else withheld. Only for fields known to hold no text of the buyer's.
DWPAYMENT_EXPORT QString codeForLog(QStringView code);

// A detail of the store's own errors: each names its kind first and quotes anything from outside
// (an address, a page, a root name, a parser's message) only after its first ": ", which is
// withheld.
DWPAYMENT_EXPORT QString detailForLog(const QString& detail);

// An address as a log line holds it: its scheme, host and port only. A gateway chooses its pages'
// paths and queries, and may put the buyer in them.
DWPAYMENT_EXPORT QString hostForLog(const QUrl& url);

// An XML document exchanged with the gateway: its root and, in document order, every element with
// text, as name=text for the fields that hold none of the buyer's data (acknowledgement, IDs,
// states, amounts, codes) and name=[size] for all others (the buyer's data the store sent, error
// texts, addresses, payloads). A document that does not parse gives its size only.
DWPAYMENT_EXPORT QString documentForLog(const QByteArray& document);

} // namespace dw::payment
