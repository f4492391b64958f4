/*
 * Builds and sends the multipart request for eBay's UploadSiteHostedPictures call, and turns the
 * HTTP outcome into an ImageUploadReply. sendImageUploadRequest reads the picture file and stamps
 * the request with the file's name and the connector's token. It serializes the request, wraps the
 * XML and the file bytes with imageUploadRequestBody, and sends them synchronously through the
 * calling thread's HttpClient. Progress notifications go to the main thread before and after that
 * blocking send. Logged request text passes through withoutToken first.
 */
#include "Operations/DWEbayConnector+ImageUpload.h"

#include "DWEBay2/DWEbayConnector.h"
#include "DWEBay2/types/EBayUploadSiteHostedPicturesRequestType.h"
#include "DWEBay2/types/EBayXMLRequesterCredentialsType.h"
#include "DWKit/NSNotificationCenter+DWExtensions.h"
#include "platform/core/ConsoleOutput.h"
#include "platform/core/DWFormat.h"
#include "platform/core/Localization.h"
#include "platform/network/HttpClient.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace {

// The request text as it may be logged: the token element's contents cut out; without a closing
// tag everything after the opening one goes.
QString withoutToken(const QString& xml)
{
    const QString opening = QStringLiteral("<eBayAuthToken>");
    const QString closing = QStringLiteral("</eBayAuthToken>");
    const qsizetype start = xml.indexOf(opening);
    if (start < 0)
        return xml;
    // The search for the closing tag starts at the opening one, so an earlier closing tag is never
    // matched; "a<eBayAuthToken>T</eBayAuthToken>b" becomes "a<eBayAuthToken></eBayAuthToken>b".
    const qsizetype end = xml.indexOf(closing, start);
    const QString head = xml.left(start + opening.size());
    return end < 0 ? head : head + xml.mid(end);
}

// Posts kDWEPSProgressNotification with total and progress in its user info; one blocking send
// gives no finer steps, so the caller reports half before it and all after.
void postProgress(double total, double progress)
{
    dw::postNotificationNameToMainThread(
        dw::NotificationCenter::defaultCenter(), QLatin1String(kDWEPSProgressNotification), {},
        {{QStringLiteral("total"), total}, {QStringLiteral("progress"), progress}}, true);
}

} // namespace

namespace dw {

QByteArray imageUploadRequestBody(const QByteArray& xml, const QString& fileName, const QByteArray& fileBytes)
{
    const QByteArray boundary = kDWImageUploadBoundary;
    const QByteArray name = fileName.toUtf8();
    QByteArray body;
    // The 512 extra bytes leave room for the part headers and delimiters, which sit around the XML
    // and the file bytes.
    body.reserve(fileBytes.size() + xml.size() + 512);
    body += "--" + boundary + "\r\n";
    body += "Content-Disposition: form-data; name=\"XML Payload\"\r\n";
    body += "Content-Type: text/xml; charset=\"utf-8\"\r\n\r\n";
    body += xml;
    body += "\r\n--" + boundary + "\r\n";
    // The file's UTF-8 name is both the part's name and its filename.
    body += "Content-Disposition: form-data; name=\"" + name + "\"; filename=\"" + name + "\"\r\n";
    body += "Content-Type: application/octet-stream\r\n";
    body += "Content-Transfer-Encoding: binary\r\n\r\n";
    body += fileBytes;
    body += "--" + boundary + "--\r\n";
    return body;
}

ImageUploadReply sendImageUploadRequest(DWEbayConnector& connector,
                                        const std::shared_ptr<EBayUploadSiteHostedPicturesRequestType>& request,
                                        const QString& filePath, const std::atomic<bool>* cancel, int deadlineSeconds)
{
    ImageUploadReply sent;
    QFile file(filePath);
    // An unreadable file ends the call before anything is sent: body stays nullopt and final is
    // set, since sending again would read the same file.
    if (!file.open(QIODevice::ReadOnly)) {
        dw::consoleWrite(dw::format("-[DWEbayConnector sendImageUploadRequest:filePath:] cannot read %@", filePath));
        // The file is the program's copy of the picture, whose own name the caller gives.
        sent.problem = dw::localized("Its copy for the upload could not be read: %1.").arg(file.errorString());
        sent.final = true;
        return sent;
    }
    const QString fileName = QFileInfo(filePath).fileName();
    // Name and credentials must be set before xmlRequestData, because the token and picture name
    // are serialized into the XML.
    request->setPictureName(fileName);
    auto credentials = EBayXMLRequesterCredentialsType::xMLRequesterCredentialsType();
    credentials->setEBayAuthToken(connector.token());
    request->setRequesterCredentials(credentials);

    const QByteArray xml = request->xmlRequestData();
    if (connector.loggingEnabled())
        dw::consoleWrite(withoutToken(QString::fromUtf8(xml)));

    dw::HttpRequest http;
    http.url = connector.APIURL();
    connector.setHeaderFieldsForRequest(http);
    dw::setHeaderValue(http.headerFields, "X-EBAY-API-CALL-NAME", "UploadSiteHostedPictures");
    // A comma before "boundary", as eBay's picture service has always been sent it.
    dw::setHeaderValue(http.headerFields, "Content-Type",
                       QByteArray("multipart/form-data, boundary=") + kDWImageUploadBoundary);
    http.body = imageUploadRequestBody(xml, fileName, file.readAll());
    dw::setHeaderValue(http.headerFields, "Content-Length", QByteArray::number(http.body.size()));
    // A connector time-out of 0 or less falls back to 60 s, which then sets the inactivity limit,
    // the rate window and, times kTotalTimeOutWindows, the total limit.
    const int timeout = connector.requestTimeOut() > 0 ? int(connector.requestTimeOut()) : 60;
    http.inactivityTimeoutSeconds = timeout;
    // The deadlines of every eBay call (DWEbayConnector): a trickle cannot hold the upload open.
    http.rateWindowSeconds = timeout;
    http.minimumBytesPerWindow = DWEbayConnector::kMinimumBytesPerWindow;
    http.totalTimeoutSeconds = DWEbayConnector::kTotalTimeOutWindows * timeout;
    // With deadlineSeconds 30, the total and connect limits each become at most 30 s; at 0 or
    // below, the connector's limits stand.
    if (deadlineSeconds > 0) {
        http.totalTimeoutSeconds = std::min(http.totalTimeoutSeconds, deadlineSeconds);
        http.connectTimeoutSeconds = std::min(http.connectTimeoutSeconds, deadlineSeconds);
    }
    http.maximumBodyBytes = connector.maximumReplyBytes();
    http.remoteName = dw::localized("eBay’s image server");
    http.cancel = cancel;

    // The body's length is used as the progress total, so the two posts report 50% and 100% of the
    // bytes sent.
    const double length = double(http.body.size());
    postProgress(length, length / 2);
    const dw::HttpResponse response = dw::HttpClient::forCurrentThread().send(http);
    postProgress(length, length);

    if (connector.loggingEnabled())
        dw::consoleWrite(QString::fromUtf8(response.body));
    if (!response.ok()) {
        dw::consoleWrite(dw::format("-[DWEbayConnector sendImageUploadRequest:filePath:] sendSynchronousRequest "
                                    "returned error: %@ (data length: %lu)",
                                    response.errorText, qulonglong(response.body.size())));
        using Failure = dw::HttpResponse::Failure;
        // A cancel leaves problem empty and is final; TooLarge means bytes did arrive, so
        // nothingReceived stays false, and it is final; a refused certificate is final yet counts
        // as nothing received; any other failure can be retried.
        const bool cancelled = response.failure == Failure::Cancelled;
        if (!cancelled)
            sent.problem = response.errorText;
        sent.nothingReceived = !cancelled && response.failure != Failure::TooLarge;
        sent.final = cancelled || response.failure == Failure::TooLarge || response.certificateRefused;
        return sent;
    }
    // A non-2xx answer still hands back its body, so the caller can read eBay's error document
    // beside the status sentence.
    if (response.status < 200 || response.status > 299)
        sent.problem = dw::unsuccessfulStatusText(http.remoteName, response.status);
    sent.body = response.body;
    return sent;
}

} // namespace dw
