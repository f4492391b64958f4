/*
 * Uploads files to a WebDAV server through one dw::HttpClient kept in Private, together with the
 * account, the proxy settings, the progress handler and the cancel flag. connectToURI() stores the
 * account and proxy and then makes sure the folder exists. uploadFile() reads the local file,
 * makes sure the target folder exists again, and PUTs the bytes under a percent-encoded name.
 * Every request is built by Private::request(), so the account and proxy stored by connectToURI()
 * are used by later uploads. fail() turns each failure into text, which is written to the console
 * only while logging is enabled.
 */
#include "Operations/QMWebDAVAdapter.h"

#include "platform/core/ConsoleOutput.h"
#include "platform/core/DWFormat.h"
#include "platform/core/Localization.h"
#include "platform/network/HttpClient.h"

#include <QFile>
#include <QUrl>
#include <algorithm>
#include <mutex>

struct QMWebDAVAdapter::Private
{
    dw::HttpClient client;
    QString user;
    QString password;
    QString proxy;
    QString proxyUsername;
    QString proxyPassword;
    std::function<void(qint64, qint64)> progress;
    // The flag is only pointed to, not owned; it is copied into each request when the request is
    // built.
    const std::atomic<bool>* cancel = nullptr;

    // Every request gets the same time-outs, answer cap, proxy and cancel flag from here.
    dw::HttpRequest request(const QByteArray& method, const QString& url) const
    {
        dw::HttpRequest request;
        request.method = method;
        request.url = url;
        request.connectTimeoutSeconds = kConnectTimeoutSeconds;
        request.inactivityTimeoutSeconds = kInactivityTimeoutSeconds;
        request.maximumBodyBytes = kMaximumAnswerBytes;
        request.remoteName = dw::localized("the picture server");
        request.proxy = proxy;
        request.proxyUserName = proxyUsername;
        request.proxyPassword = proxyPassword;
        request.cancel = cancel;
        // Basic authorization is the base64 of "user:password": user "a" and password "b" give
        // "Basic YTpi". An empty user sends no Authorization field at all.
        if (!user.isEmpty())
            request.headerFields.push_back({"Authorization", "Basic " + (user + u':' + password).toUtf8().toBase64()});
        return request;
    }

    // The folder's status: 207 (or another 2xx) when it exists.
    dw::HttpResponse propfind(const QString& url)
    {
        dw::HttpRequest find = request("PROPFIND", url);
        // Depth 0 asks about the folder itself and not about its children.
        find.headerFields.push_back({"Depth", "0"});
        find.headerFields.push_back({"Content-Type", "application/xml; charset=\"utf-8\""});
        find.body = R"(<?xml version="1.0" encoding="utf-8"?><D:propfind xmlns:D="DAV:"><D:prop>)"
                    R"(<D:resourcetype/></D:prop></D:propfind>)";
        return client.send(find);
    }

    // Makes the folder and every missing folder above it, from the top down; a 405 answers a
    // folder that exists already.
    bool makeFolders(const QString& folderURL, QString* error)
    {
        // Only a transport failure, a 2xx or a 404 is handled; any other status fails here without
        // trying MKCOL.
        const dw::HttpResponse found = propfind(folderURL);
        if (!found.ok())
            return fail(found, error);
        if (found.status / 100 == 2)
            return true;
        if (found.status != 404)
            return fail(found, error);
        QUrl url(folderURL);
        const QStringList segments = url.path().split(u'/', Qt::SkipEmptyParts);
        QString path;
        for (const QString& segment : segments) {
            path += u'/' + segment;
            url.setPath(path + u'/');
            const dw::HttpResponse made = client.send(request("MKCOL", url.toString()));
            // Each level that exists already answers 405, so the walk continues past it.
            if (!made.ok() || (made.status / 100 != 2 && made.status != 405))
                return fail(made, error);
        }
        return true;
    }

    // Always returns false, so callers can return its result directly. A null error pointer is
    // allowed.
    static bool fail(const dw::HttpResponse& response, QString* error)
    {
        if (error) {
            if (!response.ok())
                *error = response.errorText;
            else if (response.status == 401 || response.status == 403)
                *error =
                    dw::format("The picture server refused the account (HTTP status %ld).", qlonglong(response.status));
            else
                *error = dw::format("The picture server answered with HTTP status %ld.", qlonglong(response.status));
        }
        return false;
    }
};

QMWebDAVAdapter::QMWebDAVAdapter() : d(std::make_unique<Private>()) {}

QMWebDAVAdapter::~QMWebDAVAdapter() = default;

std::shared_ptr<QMWebDAVAdapter> QMWebDAVAdapter::webDAVAdapter()
{
    return std::make_shared<QMWebDAVAdapter>();
}

// The account is stored before makeFolders() runs, so PROPFIND and MKCOL carry it. It stays stored
// even when connecting fails.
bool QMWebDAVAdapter::connectToURI(const QString& uri, const QString& user, const QString& password,
                                   const QString& proxyServer, const QString& proxyUsername,
                                   const QString& proxyPassword, QString* error)
{
    d->user = user;
    d->password = password;
    d->proxy = proxyServer;
    d->proxyUsername = proxyUsername;
    d->proxyPassword = proxyPassword;
    // A local string, so the log line gets the reason even when the caller passes no error
    // pointer.
    QString failure;
    const bool connected = d->makeFolders(uri, &failure);
    if (m_loggingEnabled)
        dw::consoleWrite(dw::format("WebDAV connect to %@: %@", uri, connected ? QStringLiteral("ok") : failure));
    if (!connected && error)
        *error = failure;
    return connected;
}

bool QMWebDAVAdapter::uploadFile(const QString& localPath, const QString& folderURI, const QString& remoteFileName,
                                 QString* error)
{
    // The file is opened before any network call, so an unreadable file costs no exchange with the
    // server.
    QFile file(localPath);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = dw::localized("The picture's copy for the upload could not be read: %1.").arg(file.errorString());
        return false;
    }
    QString failure;
    // Each upload repeats the PROPFIND, plus MKCOL for any missing levels.
    if (!d->makeFolders(folderURI, &failure)) {
        if (error)
            *error = failure;
        return false;
    }
    QString target = folderURI;
    if (!target.endsWith(u'/'))
        target += u'/';
    // The name is percent-encoded: "a b.jpg" becomes "a%20b.jpg".
    dw::HttpRequest put = d->request("PUT", target + QString::fromUtf8(QUrl::toPercentEncoding(remoteFileName)));
    put.headerFields.push_back({"Content-Type", "application/octet-stream"});
    put.body = file.readAll();
    // A large picture on a slow link may rightly take longer than an answer: the total grows with it.
    put.totalTimeoutSeconds +=
        int(std::min<qint64>(put.body.size() / kSlowestUploadBytesPerSecond, qint64(24) * 60 * 60));
    // The progress handler is attached only to PUT requests, so connecting reports no progress.
    put.uploadProgress = d->progress;
    const dw::HttpResponse response = d->client.send(put);
    // A 3xx or 4xx answer counts as a failure, just as a transport error does.
    const bool stored = response.ok() && response.status / 100 == 2;
    if (!stored)
        Private::fail(response, &failure);
    if (m_loggingEnabled)
        dw::consoleWrite(dw::format("WebDAV upload of %@ to %@: %@", remoteFileName, folderURI,
                                    stored ? QStringLiteral("ok") : failure));
    if (!stored && error)
        *error = failure;
    return stored;
}

void QMWebDAVAdapter::setProgressHandler(std::function<void(qint64, qint64)> handler)
{
    d->progress = std::move(handler);
}

// Requests copy the pointer when they are built, so a new flag applies from the next request on.
void QMWebDAVAdapter::setCancelFlag(const std::atomic<bool>* flag)
{
    d->cancel = flag;
}
