#pragma once
// Sending a picture to eBay's "UploadSiteHostedPictures" call: a multipart body with the request
// document and the picture's bytes, posted with the connector's endpoint, header fields and token.
//
//     auto request = EBayUploadSiteHostedPicturesRequestType::uploadSiteHostedPicturesRequestType();
//     request->setPictureSet(QStringLiteral("Standard"));
//     const auto reply = dw::sendImageUploadRequest(connector, request, copyPath, cancelFlag);
//     if (!reply) ...                                 // no answer (console line says why)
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

// Sets the request's picture name and credentials and sends it with the file; the reply's bytes,
// nullopt on a transport error or when the file cannot be read. `problem`, when given, is then set
// to a sentence for the seller when there is more to say than "a network error": the file that
// cannot be read (named), a bound that stopped the exchange, a certificate that was refused.
// `deadlineSeconds` (above 0) ends the send sooner than the connector's own limit would.
std::optional<QByteArray>
sendImageUploadRequest(DWEbayConnector& connector,
                       const std::shared_ptr<EBayUploadSiteHostedPicturesRequestType>& request, const QString& filePath,
                       const std::atomic<bool>* cancel = nullptr, QString* problem = nullptr, int deadlineSeconds = 0);

// "The picture file “PATH” could not be read: REASON." for a picture that is missing or unreadable.
QString unreadablePictureMessage(const QString& path, const QString& reason = QString());

} // namespace dw
