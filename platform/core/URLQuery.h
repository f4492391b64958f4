#pragma once
// A URL's query as a map: the one reader that the kit (the preview's commands) and the store (its
// pages' commands) share. Pure; any thread.
//
//     const QVariantMap query = dw::parsedQuery(QUrl(QStringLiteral("qv://host/x?a=1&b")));   // a = "1", b = ""

#include <QUrl>
#include <QVariantMap>

namespace dw {

// The query split at "&" and each part at "="; a part without "=" maps to ""; extra "=" fields
// are ignored; a later key wins. Nothing is percent-decoded ("x=%20" keeps "%20"). No query gives
// an empty map, an empty query one entry "" = "".
QVariantMap parsedQuery(const QUrl& url);

} // namespace dw
