#include "panels/QMAddItemOperationEnvelopeProgressItem.h"

#include "Operations/QMAddItemOperationEnvelope.h"
#include "model/QMEbayItem.h"
#include "platform/core/BackgroundWork.h"
#include "platform/core/MainThread.h"
#include "platform/widgets/ApplicationImage.h"

#include <QGuiApplication>
#include <QPointer>
#include <QThreadPool>

namespace {

QImage noPicture()
{
    return dw::applicationImage(QStringLiteral("NoPicture"), qApp->devicePixelRatio());
}

} // namespace

std::shared_ptr<QMAddItemOperationEnvelopeProgressItem>
QMAddItemOperationEnvelopeProgressItem::itemWithEnvelope(const QMAddItemOperationEnvelope& envelope)
{
    auto item = std::make_shared<QMAddItemOperationEnvelopeProgressItem>();
    item->setEnvelopeStatus(envelope.status());
    item->m_uuid = envelope.envelopeUuid();
    // An envelope made without its listing, or of a listing without pictures, has no picture: the
    // card shows the placeholder.
    const std::optional<QString>& file = envelope.galleryPictureFile();
    if (!file || file->isEmpty()) {
        item->m_image = noPicture();
        return item;
    }
    // The picture is read on a worker, a few cards at a time, and comes to the card when it is
    // there; until then the card shows its frame alone. One that cannot be read shows the
    // placeholder, as a listing without a picture does.
    static QThreadPool* const cards = dw::newBackgroundPool(2);
    const QPointer<QMAddItemOperationEnvelopeProgressItem> card(item.get());
    dw::startInBackgroundPool(*cards, [card, file = *file] {
        const QImage picture = QMEbayItem::imageForProgressAnimation(file);
        dw::postToMain(card.data(), [card, picture] {
            if (card)
                card->setImage(picture.isNull() ? noPicture() : picture);
        });
    });
    return item;
}

std::optional<uint> QMAddItemOperationEnvelopeProgressItem::itemStatusForEnvelopeStatus(int envelopeStatus)
{
    static constexpr uint kItemStatus[] = {0, 1, 2, 3, 5, 6, 4};
    if (envelopeStatus < 0 || envelopeStatus > 6)
        return std::nullopt;
    return kItemStatus[envelopeStatus];
}

void QMAddItemOperationEnvelopeProgressItem::setImage(const QImage& image)
{
    m_image = image;
    Q_EMIT imageChanged();
}

void QMAddItemOperationEnvelopeProgressItem::setStatus(uint status)
{
    m_status = status;
    Q_EMIT statusChanged();
}

void QMAddItemOperationEnvelopeProgressItem::setEnvelopeStatus(int envelopeStatus)
{
    if (const auto status = itemStatusForEnvelopeStatus(envelopeStatus))
        setStatus(*status);
}
