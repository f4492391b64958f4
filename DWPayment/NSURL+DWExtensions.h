#pragma once
// The store's URL helper: whether a URL can be read now. (A URL's query is read by the platform's
// dw::parsedQuery, platform/core/URLQuery.h, which the kit uses too.)
//
//     if (dw::payment::isReachable(QUrl(QStringLiteral("https://store.example/catalog.plist")))) ...

#include "DWPayment/DWPaymentExport.h"

#include <QUrl>
#include <QVariantMap>
#include <atomic>

namespace dw::payment {

// A file URL: a readable file exists at its path. Any other URL: a HEAD request (redirects
// followed) ends in an HTTP status 200 within 13 s, redirects included. Every failure is false,
// without saying why; so is a raised `cancel`. Blocks for up to the time limit: worker threads only.
DWPAYMENT_EXPORT bool isReachable(const QUrl& url, const std::atomic<bool>* cancel = nullptr);

} // namespace dw::payment
