/*
 * Answers whether a previously uploaded address still serves. It sends one HEAD request with a
 * 20-second limit on connecting, on inactivity and in total, and does not follow redirects. A 2xx
 * answer, or a response that is not ok(), lets the upload record be reused. An unusable address
 * gives false.
 */
#include "Operations/QMHTTPAdapter.h"

#include "platform/network/HttpClient.h"

#include <QUrl>
#include <optional>

QMHTTPAdapter& QMHTTPAdapter::sharedAdapter()
{
    // Function-local static: created on first call and shared for the life of the program.
    static QMHTTPAdapter adapter;
    return adapter;
}

namespace {

std::optional<dw::HttpResponse> headOf(const QString& address)
{
    // An empty address, one that fails strict parsing, or one without a host gives nullopt. The
    // caller then returns false without any network traffic.
    if (address.isEmpty())
        return std::nullopt;
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    dw::HttpRequest request;
    request.method = "HEAD";
    request.url = address;
    request.connectTimeoutSeconds = QMHTTPAdapter::kTimeoutSeconds;
    request.inactivityTimeoutSeconds = QMHTTPAdapter::kTimeoutSeconds;
    request.totalTimeoutSeconds = QMHTTPAdapter::kTimeoutSeconds;
    // Redirects are not followed: an answer from another address counts as missing anyway.
    request.followRedirects = false;
    return dw::HttpClient().send(request);
}

bool answersItself(const dw::HttpResponse& response)
{
    return response.ok() && response.status >= 200 && response.status <= 299;
}

} // namespace

bool QMHTTPAdapter::addressCanServeAgain(const QString& address) const
{
    const auto response = headOf(address);
    // nullopt gives false. Otherwise a response that is not ok() gives true. An ok() response must
    // carry a 2xx status, so a 404 or a 301 gives false.
    return response && (answersItself(*response) || !response->ok());
}
