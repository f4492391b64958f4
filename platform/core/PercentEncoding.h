#pragma once
// Percent escapes in UTF-8, the one encoder and decoder that the kit's and the store's string
// extensions both use. Pure functions; any thread.
//
//     dw::percentEncoded(QStringLiteral("a b&c"), true);    // "a%20b&c"
//     dw::percentEncoded(QStringLiteral("a b&c"), false);   // "a%20b%26c"
//     dw::percentDecoded(QStringLiteral("x%20y"));          // "x y"

#include <QString>

namespace dw {

// The text's UTF-8 bytes with every byte escaped ("%2F", upper-case digits) but the unreserved
// characters (letters, digits, "-", ".", "_", "~") and, with `keepReserved`, the reserved ones
// (":/?#[]@!$&'()*+,;="). Never null.
QString percentEncoded(const QString& text, bool keepReserved);

// Every escape decoded as UTF-8. Null for null, for an escape that is not "%" and two hexadecimal
// digits, and for decoded bytes that are not valid UTF-8.
QString percentDecoded(const QString& text);

} // namespace dw
