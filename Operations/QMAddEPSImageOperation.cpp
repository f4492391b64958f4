/*
 * Uploads one listing picture to eBay's picture service, with the work split across runs of the
 * operation. On the first run, internalMain() calls uploadImage(). That either answers from the
 * upload cache or builds the request and upload copy, keeps them in m_sending and calls
 * sendPicture(). sendPicture() sends until a reply reads as a response, the send limit or deadline
 * is reached, or a cancel comes; when it schedules a pause it returns nullopt, and the next run
 * resumes from m_sending. Every outcome ends in completeImageOperationWithError(), with a null
 * message on success or cancel.
 */
#include "Operations/QMAddEPSImageOperation.h"

#include "Operations/QMAddEPSImageOperationForTesting.h"

#include "DWEBay2/DWEbayConnector.h"
#include "DWEBay2/types/EBaySiteHostedPictureDetailsType.h"
#include "DWEBay2/types/EBayUploadSiteHostedPicturesRequestType.h"
#include "DWEBay2/types/EBayUploadSiteHostedPicturesResponseType.h"
#include "DWKit/DWOperation/DWNSOperationQueue.h"
#include "Operations/DWEbayConnector+ImageUpload.h"
#include "Operations/QMEbayImageTransformer.h"
#include "Operations/QMHTTPAdapter.h"
#include "Operations/QMImageUploadInformationManager.h"
#include "platform/core/ConsoleOutput.h"
#include "platform/core/DWAssert.h"
#include "platform/core/DWFormat.h"
#include "platform/core/Localization.h"
#include "platform/network/HttpClient.h"

#include <QDeadlineTimer>
#include <algorithm>
#include <atomic>
#include <chrono>

namespace {

// Zero or less means no override. The value is read once per picture, when its sending state is
// made, so a change affects only uploads that have not started.
std::atomic<int> g_pictureDeadlineSeconds{0};

// The time all sends of one picture may take together, in the network's seconds.
int pictureDeadlineSeconds()
{
    return g_pictureDeadlineSeconds > 0 ? g_pictureDeadlineSeconds.load()
                                        : QMAddEPSImageOperation::kPictureDeadlineSeconds;
}

// What is left of the deadline, in the network's seconds (which the tests shorten), at least one.
int networkSecondsLeft(const QDeadlineTimer& deadline)
{
    // The remaining time is rounded up to whole milliseconds and then divided, rounding up, by one
    // network second. With 1000 ms per second and 2500 ms left, (2500 + 999) / 1000 gives 3; an
    // expired deadline gives 0 ms and is raised to 1.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline.remainingTimeAsDuration());
    // At least one millisecond, so the division below never divides by zero.
    const qint64 second = std::max<qint64>(1, dw::networkDuration(1).count());
    return int(std::max<qint64>(1, (left.count() + second - 1) / second));
}

// The upload record of a picture sent to the picture service in the listing's size.
void describeUploadRecord(QMImageUploadInformation& record, bool supersize)
{
    record.setImageSize(supersize ? QStringLiteral("SuperSize_1000") : QStringLiteral("Normal_1000"));
    record.setUploadMethod(QLatin1String(kQMUploadMethodEPS));
    record.setServerName(QLatin1String(QMAddEPSImageOperation::kEPSServerName));
    record.setRemoteDirectoryPath(QStringLiteral("kQMEPSRemoteDirectoryPath"));
}

// The request for the picture in the listing's size with the seller's watermarks.
auto pictureUploadRequest(bool supersize, qint64 watermarkType)
{
    auto request = EBayUploadSiteHostedPicturesRequestType::uploadSiteHostedPicturesRequestType();
    request->setPictureSystemVersion(2);
    request->setPictureSet(supersize ? QStringLiteral("Supersize") : QStringLiteral("Standard"));
    // A watermark type of 3 adds both marks, 1 adds only User, 2 adds only Icon, and any other
    // value (0 for a missing key) adds none.
    if (watermarkType == 1 || watermarkType == 3)
        request->addPictureWatermark(QStringLiteral("User"));
    if (watermarkType == 2 || watermarkType == 3)
        request->addPictureWatermark(QStringLiteral("Icon"));
    return request;
}

// The address eBay gave the picture in its reply, or empty.
QString pictureAddressIn(const EBayUploadSiteHostedPicturesResponseType& response)
{
    // A reply without picture details yields an empty address, which completeWithReply() treats as
    // a network error.
    const auto& details = response.siteHostedPictureDetails();
    return details ? details->fullURL() : QString();
}

} // namespace

void QMAddEPSImageOperationForTesting::setPictureDeadlineSeconds(int seconds)
{
    g_pictureDeadlineSeconds = seconds;
}

QString QMAddEPSImageOperation::name() const
{
    return dw::localized("Upload eBay Picture");
}

QString QMAddEPSImageOperation::operationDescription() const
{
    return dw::localized("Uploading picture to eBay");
}

// Outlives each run, so a resumed run continues with the same request, copy, deadline and count.
struct QMAddEPSImageOperation::Sending
{
    std::shared_ptr<EBayUploadSiteHostedPicturesRequestType> request;
    QString path;
    int deadlineSeconds = 0;
    // One deadline for every send of the picture: each send gets what is left of it.
    QDeadlineTimer deadline;
    // Sends made so far; it also picks the next pause and caps the loop at kMaximumSends.
    int sends = 0;
    // Only the last send's reply is kept; earlier ones are dropped.
    dw::ImageUploadReply sent;
    bool answered = false;
    // Null when upload records are not used; completeWithReply() then saves nothing.
    QMImageUploadInformationPtr record;
    QMLogEntryPtr entry;
};

void QMAddEPSImageOperation::internalMain()
{
    DW_ASSERT(!imageInfo().isEmpty(), "Need imageInfo");
    // m_sending is null only before the first send, so a resumed run skips the cache check and the
    // preparation of the copy.
    const std::optional<QString> address = m_sending ? sendPicture() : uploadImage();
    if (!address)
        return; // sent again after a pause
    // A null address (failure or cancel) is passed on as well, after the completion helper has
    // already recorded the outcome.
    setUploadedImageURL(*address);
    setProgress(1.0f);
}

std::function<QString()> QMAddEPSImageOperation::uploadCopyMaker() const
{
    // The source path and title are captured by value when the maker is asked for, so the returned
    // function does not read the operation later.
    return [source = imageStandardizedImageFilePath(), title = itemTitle()] {
        return QMEbayImageTransformer::sharedInstance()->pathToEPSImageFromImageAtPath(source, title);
    };
}

bool QMAddEPSImageOperation::receivedDataIndicatesTimout(const std::optional<QByteArray>& data)
{
    // No body, an empty body, or a body that does not parse as an UploadSiteHostedPictures
    // response all count as no answer and make the picture go again.
    if (!data || data->isEmpty())
        return true;
    return EBayUploadSiteHostedPicturesResponseType::requestWithXMLData(*data) == nullptr;
}

std::optional<QString> QMAddEPSImageOperation::uploadImage()
{
    const QVariantMap item = itemInfo();
    const qint64 photoDisplayType = item.value(QStringLiteral("photoDisplayType")).toLongLong();
    const qint64 watermarkType = item.value(QStringLiteral("photoWatermarkType")).toLongLong();
    // Display types 2 and 3 select the supersize set; a missing key reads as 0 and selects the
    // standard set.
    const bool supersize = photoDisplayType == 2 || photoDisplayType == 3;
    auto entry = QMLogEntry::imageUploadLogEntryWithImageTitle(imageName());
    // Completes with no message and returns a null address, which internalMain() passes on.
    const auto finishCancelled = [&] {
        completeImageOperationWithError(QString(), QLatin1String(kQMErrorSourceEPS), entry);
        return QString();
    };

    QMImageUploadInformationPtr record;
    if (shouldUseImageInformations()) {
        record = newUploadRecord();
        addLogEntry(entry);
        describeUploadRecord(*record, supersize);
        if (isCancelled())
            return finishCancelled();
        auto& cache = QMImageUploadInformationManager::sharedInstance();
        // A stored record is reused only when its address is non-empty and still served. Otherwise
        // it is removed from the cache, and the new record takes its place once the upload
        // succeeds.
        if (auto stored = cache.uploadedImageInformationForNewImageInformation(*record)) {
            if (isCancelled())
                return finishCancelled();
            if (!stored->imageURL().isEmpty() &&
                QMHTTPAdapter::sharedAdapter().addressCanServeAgain(stored->imageURL())) {
                cache.saveFileForImageUploadInformation(stored);
                setUploadedImageURL(stored->imageURL());
                completeImageOperationWithError(QString(), QLatin1String(kQMErrorSourceEPS), entry);
                return stored->imageURL();
            }
            cache.removeUploadInformation(stored);
        }
    }

    auto request = pictureUploadRequest(supersize, watermarkType);
    const QString path = uploadCopy();
    // Checked before the path, so a cancel during the copy's preparation is reported as a cancel,
    // not as an unpreparable picture.
    if (isCancelled())
        return finishCancelled();
    if (path.isNull()) {
        // The message names the picture already, by the file the seller added it from.
        completeImageOperationWithError(unpreparablePictureMessage(imageName(), imageStandardizedImageFilePath()),
                                        QLatin1String(kQMErrorSourceEPS), entry);
        return QString();
    }

    m_sending = std::make_shared<Sending>();
    m_sending->request = request;
    m_sending->path = path;
    m_sending->deadlineSeconds = pictureDeadlineSeconds();
    // The deadline starts before the first send, so it covers every send and every pause between
    // them.
    m_sending->deadline = QDeadlineTimer(dw::networkDuration(m_sending->deadlineSeconds));
    m_sending->record = record;
    m_sending->entry = entry;
    return sendPicture();
}

std::optional<QString> QMAddEPSImageOperation::sendPicture()
{
    Sending& sending = *m_sending;
    // After a pause the task name says that the picture goes again: the seller sees why the
    // upload stood still.
    if (sending.sends > 0)
        setCurrentTaskName(dw::localized("eBay’s image server does not answer. Quillmart Vodar is trying again."));
    while (sending.sends < kMaximumSends && !isCancelled() && !sending.deadline.hasExpired()) {
        // Each send may wait only for what is left of the shared deadline.
        sending.sent = dw::sendImageUploadRequest(*connector(), sending.request, sending.path, cancelFlag(),
                                                  networkSecondsLeft(sending.deadline));
        ++sending.sends;
        if (!receivedDataIndicatesTimout(sending.sent.body)) {
            sending.answered = true;
            break;
        }
        dw::consoleWrite(dw::format("QMAddEPSImageOperation received timeout for image at path %@", sending.path));
        // A final reply carries a cause that another send cannot pass. After the last allowed
        // send, no pause follows either.
        if (sending.sent.final || sending.sends == kMaximumSends)
            break;
        // A picture that got no answer is sent again after a pause that grows, so that an outage
        // of the network or of the service that passes within about a minute does not fail the
        // listing. The pause never outlasts the picture's deadline, and it is spent outside the
        // queue's slots: a sleep in a slot held every other listing's uploads behind it.
        const int pauseSeconds = kRetryWaitSeconds[std::size_t(sending.sends - 1)];
        // With 20 seconds of the deadline left, a 30-second pause is cut to 20, and the loop then
        // stops on the expired deadline.
        const auto pause = std::min<std::chrono::nanoseconds>(dw::networkDuration(pauseSeconds),
                                                              sending.deadline.remainingTimeAsDuration());
        setCurrentTaskName(
            pauseSeconds == 1
                ? dw::localized("eBay’s image server does not answer. Quillmart Vodar tries again in 1 second.")
                : dw::localized("eBay’s image server does not answer. Quillmart Vodar tries again in %1 seconds.")
                      .arg(pauseSeconds));
        continueAfter(pause);
        // continueAfter() schedules another run; nullopt tells internalMain() to leave the
        // picture's address alone.
        return std::nullopt;
    }
    // No further send in this run: reading the answer and noting the picture's address need no
    // place among the calls under way.
    DWNSOperationQueue::leaveWidthForTheRestOfThisRun();
    // Clears the retry text so that a finished upload shows no stale pause message.
    if (!currentTaskName().isEmpty())
        setCurrentTaskName(QStringLiteral(""));
    if (isCancelled()) {
        completeImageOperationWithError(QString(), QLatin1String(kQMErrorSourceEPS), sending.entry);
        return QString();
    }
    // An expired deadline without an answer is reported as silence, even when the last send also
    // carried a problem. Without expiry, the send limit or a final problem leads to
    // completeWithReply().
    if (!sending.answered && sending.deadline.hasExpired()) {
        completeWithNoAnswer(sending.deadlineSeconds, sending.entry);
        return QString();
    }
    return completeWithReply(sending.sent, sending.answered, sending.record, sending.entry);
}

QString QMAddEPSImageOperation::completeWithReply(const dw::ImageUploadReply& sent, bool answered,
                                                  const std::shared_ptr<QMImageUploadInformation>& record,
                                                  const QMLogEntryPtr& entry)
{
    const auto& reply = sent.body;
    // The problem text comes with the send, not from eBay, so it is shown only when no reply was
    // readable.
    if (!answered && !sent.problem.isEmpty()) {
        completeWithProblem(sent.problem, sent.nothingReceived, entry);
        return {};
    }
    if (!reply || reply->isEmpty()) {
        completeWithNetworkError(reply, entry);
        return {};
    }
    const auto response = EBayUploadSiteHostedPicturesResponseType::requestWithXMLData(*reply);
    if (!response) {
        completeWithNetworkError(reply, entry);
        return {};
    }
    // A Warning still carries a picture address and is taken as success.
    if (response->ack() == QLatin1String("Success") || response->ack() == QLatin1String("Warning")) {
        QString address = pictureAddressIn(*response);
        // A success without an address cannot be used in the listing and fails like an unreadable
        // reply.
        if (address.isEmpty()) {
            completeWithNetworkError(reply, entry);
            return {};
        }
        if (record) {
            record->setImageURL(address);
            QMImageUploadInformationManager::sharedInstance().addAndSaveImageUploadInformation(record);
        }
        setUploadedImageURL(address);
        completeImageOperationWithError(QString(), QLatin1String(kQMErrorSourceEPS), entry);
        return address;
    }
    // Any other ack is reported with eBay's own errors.
    completeOperationWithFailedResponse(response, entry);
    return {};
}

void QMAddEPSImageOperation::completeWithNoAnswer(int deadlineSeconds, const QMLogEntryPtr& entry)
{
    // From 120 seconds up, whole minutes are shown: 180 gives "3 minutes", and 150 gives "2
    // minutes" because the division drops the rest. Below that, 90 gives "90 seconds".
    const QString time = deadlineSeconds >= 120 ? dw::localized("%1 minutes").arg(deadlineSeconds / 60)
                                                : dw::localized("%1 seconds").arg(deadlineSeconds);
    completeImageOperationWithError(
        dw::format(dw::localized("The picture “%@” was not uploaded. eBay’s image server did not answer within %@, "
                                 "and the listing was not sent."),
                   imageName(), time),
        QLatin1String(kQMErrorSourceEPS), entry, true);
}

void QMAddEPSImageOperation::completeWithProblem(const QString& message, bool nothingReceived,
                                                 const QMLogEntryPtr& entry)
{
    // Each picture's row names it: several pictures that fail alike must not read as one.
    completeImageOperationWithError(
        dw::format(dw::localized("The picture “%@” was not uploaded. %@"), imageName(), message),
        QLatin1String(kQMErrorSourceEPS), entry, nothingReceived);
}

void QMAddEPSImageOperation::completeWithNetworkError(const std::optional<QByteArray>& data, const QMLogEntryPtr& entry)
{
    completeImageOperationWithError(
        dw::format(dw::localized("The picture “%@” was not uploaded. %@"), imageName(),
                   dw::localized("A network error occurred while trying to connect to eBay’s image server.")),
        QLatin1String(kQMErrorSourceEPS), entry, !data || data->isEmpty());
    // A body that arrived but could not be used goes to the console for diagnosis.
    if (data && !data->isEmpty())
        dw::consoleWrite(QString::fromUtf8(*data));
}
