#pragma once
// Uploads one picture of a listing to eBay's picture service ("UploadSiteHostedPictures").
//
// A picture uploaded before in the same size, whose stored address still answers a HEAD
// request, is not sent again. Otherwise the image transformer's upload copy is sent; while no
// answer comes or it cannot be read (the service cannot be reached, the connection is cut, an
// error page), it is sent again after pauses that grow (kRetryWaitSeconds, about a minute in all),
// so that a short outage passes; a pause is spent outside the queue's slots
// (DWNSOperation::continueAfter()), so that other listings' uploads go on meanwhile, and a cancel
// ends it at once. What cannot pass (a refused
// certificate, an answer too large, a file that cannot be read) is not sent again. Then the upload
// fails with a row that names the picture and the cause (a silence is told as such: nothing was
// received). All sends of one picture share one deadline (kPictureDeadlineSeconds): a picture
// service that takes the picture and never answers holds the listing that long at most, and the
// error then says that the service did not answer. eBay's own errors are reported as eBay sent
// them. The pauses and the deadline count the network's time (dw::networkDuration()).
//
//     auto operation = std::make_shared<QMAddEPSImageOperation>(connectorFactory);
//     operation->setItemInfo(itemSnapshot);
//     operation->setImageInfo(pictureSnapshot);
//     queue.addOperation(operation);
//
// Runs on a worker thread of the envelope's queue.

#include "Operations/QMGenericAddImageOperation.h"

#include <QDeadlineTimer>
#include <array>
#include <chrono>
#include <memory>
#include <optional>

namespace dw {
struct ImageUploadReply;
}

class QMAddEPSImageOperation : public QMGenericAddImageOperation
{
public:
    using QMGenericAddImageOperation::QMGenericAddImageOperation;

    QString name() const override;
    QString operationDescription() const override;

    // The picture reduced to the picture service's size (the transformer's EPS copy).
    std::function<QString()> uploadCopyMaker() const override;
    // An empty reply, or one that is no UploadSiteHostedPictures response.
    static bool receivedDataIndicatesTimout(const std::optional<QByteArray>& data);

    // The host name that upload records of this service carry.
    static constexpr const char* kEPSServerName = "api.ebay.com";
    // The pauses before the second, third, ... send of a picture that got no answer, in seconds.
    static constexpr std::array<int, 6> kRetryWaitSeconds = {1, 2, 4, 8, 16, 30};
    static constexpr int kMaximumSends = int(kRetryWaitSeconds.size()) + 1;
    // The time all sends of one picture may take together.
    static constexpr int kPictureDeadlineSeconds = 180;

protected:
    void internalMain() override;

private:
    struct Sending;
    // The picture's address on eBay's picture service, or null; nullopt when it is sent again
    // after a pause (internalMain() then runs again and carries on with sendPicture()).
    std::optional<QString> uploadImage();
    std::optional<QString> sendPicture();
    void completeWithNetworkError(const std::optional<QByteArray>& data, const QMLogEntryPtr& entry);
    void completeWithNoAnswer(int deadlineSeconds, const QMLogEntryPtr& entry);
    void completeWithProblem(const QString& message, bool nothingReceived, const QMLogEntryPtr& entry);
    // Completes the upload with the last send's reply (`answered`: a reply that reads as the
    // service's): the picture's address, kept in its upload `record` when there is one, or null
    // with the failure told.
    QString completeWithReply(const dw::ImageUploadReply& sent, bool answered,
                              const std::shared_ptr<QMImageUploadInformation>& record, const QMLogEntryPtr& entry);

    // What the sends of the picture keep across pauses; set once the first send is due. Only the
    // operation's run (one worker at a time) touches it.
    std::shared_ptr<Sending> m_sending;
};
