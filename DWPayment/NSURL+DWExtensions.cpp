#include "DWPayment/NSURL+DWExtensions.h"

#include "DWPayment/DWPError.h"
#include "platform/network/HttpClient.h"

#include <QFileInfo>

namespace dw::payment {

namespace {
constexpr int kReachabilityTimeoutSeconds = 13;
} // namespace

bool isReachable(const QUrl& url, const std::atomic<bool>* cancel)
{
    if (url.isLocalFile()) {
        const QFileInfo file(url.toLocalFile());
        return file.isFile() && file.isReadable();
    }
    dw::HttpRequest request;
    request.method = "HEAD";
    request.url = url.toString(QUrl::FullyEncoded);
    request.followRedirects = true;
    request.connectTimeoutSeconds = kReachabilityTimeoutSeconds;
    request.inactivityTimeoutSeconds = kReachabilityTimeoutSeconds;
    // The buyer waits for the answer: a server that sends from address to address, or answers a
    // line now and then, is given up within the same time as one that never answers.
    request.totalTimeoutSeconds = kReachabilityTimeoutSeconds;
    request.remoteName = DWPLocalized("the store’s server");
    request.cancel = cancel;
    // Ask the server itself, not a cache on the way.
    request.headerFields = {{"Cache-Control", "no-cache"}, {"Pragma", "no-cache"}};
    const dw::HttpResponse response = dw::HttpClient().send(request);
    return response.ok() && response.status == 200;
}

} // namespace dw::payment
