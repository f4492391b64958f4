#pragma once
// Sending a picture to eBay's "UploadSiteHostedPictures" call: a multipart body with the request
// document and the picture's bytes, posted with the connector's endpoint, header fields and token.
//
//     auto request = EBayUploadSiteHostedPicturesRequestType::uploadSiteHostedPicturesRequestType();
//     request->setPictureSet(QStringLiteral("Standard"));
//     const auto sent = dw::sendImageUploadRequest(connector, request, copyPath, cancelFlag);
//     if (!sent.body) ...                             // no answer: sent.problem says why
//
// On the caller's (worker) thread; blocks for the exchange, which has the connector's connect
// and inactivity time-outs. The token never reaches the console.

#include <QByteArray>
#include <QString>
#include <atomic>
#include <memory>
#include <optional>

class DWEbayConnector;
class EBayUploadSiteHostedPicturesRequestType;

inline constexpr const char* kDWEPSProgressNotification = "DWEPSProgressNotification";
inline constexpr const char* kDWImageUploadBoundary = "0xqUiLlMaRtbOuNdArY";

namespace dw {

// The body as eBay reads it: the XML part, then the file part, the closing delimiter straight
// after the file's last byte.
QByteArray imageUploadRequestBody(const QByteArray& xml, const QString& fileName, const QByteArray& fileBytes);

// What one send of a picture brought.
struct ImageUploadReply
{
    // The answer's bytes, whatever its status; nullopt when no answer came or nothing was sent.
    std::optional<QByteArray> body;
    // A sentence for the seller: the file that cannot be read (named), what ended the exchange (a
    // name that does not resolve, a refused or cut connection, a TLS failure, a bound), or the
    // status of an answer that is no success. Empty after a successful answer and after a cancel.
    QString problem;
    // Nothing came back at all: the server could not be reached or did not answer.
    bool nothingReceived = false;
    // Sending again cannot help: the file cannot be read, the server's certificate was refused, its
    // answer was too large, or the send was cancelled.
    bool final = false;
};

// Sets the request's picture name and credentials and sends it with the file.
// `deadlineSeconds` (above 0) ends the send sooner than the connector's own limit would.
ImageUploadReply sendImageUploadRequest(DWEbayConnector& connector,
                                        const std::shared_ptr<EBayUploadSiteHostedPicturesRequestType>& request,
                                        const QString& filePath, const std::atomic<bool>* cancel = nullptr,
                                        int deadlineSeconds = 0);

} // namespace dw
