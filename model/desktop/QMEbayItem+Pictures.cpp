// The pictures a listing shows: the one of its progress card and its state icon.

#include "model/QMEbayItem.h"

#include "DWKit/gui/NSImage+DWExtensions.h"
#include "model/desktop/QMResourcePicture.h"

#include <QImage>

QImage QMEbayItem::imageForProgressAnimation(const QString& pictureFile)
{
    if (pictureFile.isNull())
        return qmResourcePicture(QStringLiteral("NoPicture"));
    // Upright as the camera held it, as every other view shows the picture, and decoded no larger
    // than the card's square takes: a camera's whole picture is tens of megabytes for a card a
    // hundred points wide.
    return dw::reducedImageWithContentsOfFile(pictureFile,
                                              QSizeF(kProgressAnimationPictureSide, kProgressAnimationPictureSide),
                                              Qt::KeepAspectRatioByExpanding);
}

QImage QMEbayItem::imageForProgressAnimation() const
{
    return imageForProgressAnimation(pictureFileForProgressAnimation());
}

QImage QMEbayItem::stateIndicatorImage()
{
    QString text = state();
    if (!text.isEmpty() || itemID().isEmpty()) {
        updateItemState();
        text = state();
    } else {
        text = QStringLiteral("auctionItem");
    }
    return imageForState(text, useStoreListing() && storeItem(), buyItNow() && !useStartingBid());
}

QImage QMEbayItem::image()
{
    return stateIndicatorImage();
}

QImage QMEbayItem::imageForState(const QString& state, bool isStoreItem, bool isFixedPriceItem)
{
    return qmResourcePicture(imageNameForState(state, isStoreItem, isFixedPriceItem));
}
