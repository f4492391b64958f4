/*
 * A card holds model values that take effect at once and presentation values that drawing uses.
 * Each model setter stores its value, then moves the matching presentation value through a
 * QPropertyAnimation that writes it by property name. Each presentation setter emits changed().
 * Until setPresented(true), values jump instead of gliding. setNeedsDisplay() draws the frame and
 * the picture's centred square into m_contents at twice the card's size; the frame comes from a
 * frame image made once. The testing helpers stop the animations and snap the presentation values
 * to the model values.
 */
#include "ProgressAnimationView/QMProgressItemLayer.h"
#include "ProgressAnimationView/QMProgressItemLayerForTesting.h"

#include "platform/widgets/ApplicationImage.h"

#include <QPainter>
#include <QPropertyAnimation>

namespace {

// The frame image and the photo's square in it, made on the first drawing and kept for the
// process.
struct FrameArt
{
    // The "Picture" application image, rendered at kContentsScale pixels per point.
    QImage frame;
    // The photo's square in points, y counted upward, found from the frame's device-independent
    // size.
    QRectF maxPhotoRect;
};

// Cards are drawn with two pixels a point, so they stay sharp when the stage brings them closer
// and on a high-density screen; the frame is rendered at that many pixels.
constexpr qreal kContentsScale = 2;

// The static is built on the first call only, so every card shares one frame image.
const FrameArt& frameArt()
{
    static const FrameArt art = [] {
        FrameArt made;
        made.frame = dw::applicationImage(QStringLiteral("Picture"), kContentsScale);
        made.maxPhotoRect = QMProgressItemLayer::maxPhotoRectForFrameSize(made.frame.deviceIndependentSize());
        return made;
    }();
    return art;
}

} // namespace

// The animations are children of the layer and die with it. Their property names must match the
// Q_PROPERTY declarations, or setProperty() finds nothing to write.
QMProgressItemLayer::QMProgressItemLayer(QObject* parent)
    : QObject(parent), m_positionAnimation(new QPropertyAnimation(this, "presentationPosition", this)),
      m_zAnimation(new QPropertyAnimation(this, "presentationZPosition", this)),
      m_opacityAnimation(new QPropertyAnimation(this, "presentationOpacity", this)),
      m_obscurityAnimation(new QPropertyAnimation(this, "presentationObscurity", this))
{
    // With the default 114×130 bounds, the card starts centred at (57, 65), and drawing starts
    // there too.
    m_position = m_bounds.center();
    m_presentationPosition = m_position;
    for (QPropertyAnimation* animation : {m_positionAnimation, m_zAnimation, m_opacityAnimation, m_obscurityAnimation})
        animation->setDuration(kAnimationDuration);
}

QMProgressItemLayer::~QMProgressItemLayer() = default;

void QMProgressItemLayer::animate(QPropertyAnimation* animation, const QVariant& from, const QVariant& to)
{
    // Stopping first keeps an earlier, unfinished glide from overwriting the new value on its next
    // tick.
    animation->stop();
    if (!m_presented || from == to) {
        // Goes through the property, so the presentation setter runs and changed() is emitted even
        // without animating.
        setProperty(animation->propertyName().constData(), to);
        return;
    }
    // The start is the current presentation value, so an interrupted glide carries on from where
    // the card stands.
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->start();
}

void QMProgressItemLayer::setPosition(const QPointF& position)
{
    // The model value is stored before animating, so getters and tests see the target at once.
    m_position = position;
    animate(m_positionAnimation, m_presentationPosition, position);
}

void QMProgressItemLayer::setZPosition(qreal zPosition)
{
    m_zPosition = zPosition;
    animate(m_zAnimation, m_presentationZPosition, zPosition);
}

void QMProgressItemLayer::setOpacity(qreal opacity)
{
    m_opacity = opacity;
    animate(m_opacityAnimation, m_presentationOpacity, opacity);
}

void QMProgressItemLayer::setObscurity(qreal obscurity)
{
    m_obscurity = obscurity;
    animate(m_obscurityAnimation, m_presentationObscurity, obscurity);
}

void QMProgressItemLayer::setPresentationPosition(const QPointF& position)
{
    m_presentationPosition = position;
    Q_EMIT changed();
}

void QMProgressItemLayer::setPresentationZPosition(qreal zPosition)
{
    m_presentationZPosition = zPosition;
    Q_EMIT changed();
}

void QMProgressItemLayer::setPresentationOpacity(qreal opacity)
{
    m_presentationOpacity = opacity;
    Q_EMIT changed();
}

void QMProgressItemLayer::setPresentationObscurity(qreal obscurity)
{
    m_presentationObscurity = obscurity;
    Q_EMIT changed();
}

// True when at least one of the four animations is running.
bool QMProgressItemLayerForTesting::isAnimating(const QMProgressItemLayer& layer)
{
    for (const QPropertyAnimation* animation :
         {layer.m_positionAnimation, layer.m_zAnimation, layer.m_opacityAnimation, layer.m_obscurityAnimation}) {
        if (animation->state() == QAbstractAnimation::Running)
            return true;
    }
    return false;
}

void QMProgressItemLayerForTesting::finishAnimations(QMProgressItemLayer& layer)
{
    // The animations are stopped first, or a running one would overwrite the snapped values.
    for (QPropertyAnimation* animation :
         {layer.m_positionAnimation, layer.m_zAnimation, layer.m_opacityAnimation, layer.m_obscurityAnimation})
        animation->stop();
    layer.setPresentationPosition(layer.m_position);
    layer.setPresentationZPosition(layer.m_zPosition);
    layer.setPresentationOpacity(layer.m_opacity);
    layer.setPresentationObscurity(layer.m_obscurity);
}

QRectF QMProgressItemLayer::maxPhotoRectForFrameSize(const QSizeF& frameSize)
{
    // For a 114×130 frame: side 102, giving the square (6, 21, 102, 102), with 130 − 102 − 7 = 21.
    const qreal side = frameSize.width() - 12;
    return {6, frameSize.height() - side - 7, side, side};
}

QRectF QMProgressItemLayer::sourceSquareForPictureSize(const QSizeF& pictureSize)
{
    // For 300×200 the side is 200 and the square is (50, 0, 200, 200). When both sides are equal,
    // the height is taken.
    const qreal side = pictureSize.width() < pictureSize.height() ? pictureSize.width() : pictureSize.height();
    return {(pictureSize.width() - side) / 2, (pictureSize.height() - side) / 2, side, side};
}

void QMProgressItemLayer::setNeedsDisplay()
{
    const FrameArt& art = frameArt();
    const QSizeF size = m_bounds.size();
    // With the default bounds the image is 228×260 pixels, and the device-pixel ratio keeps
    // painting in points.
    QImage contents((size * kContentsScale).toSize(), QImage::Format_ARGB32_Premultiplied);
    contents.setDevicePixelRatio(kContentsScale);
    contents.fill(Qt::transparent);
    QPainter painter(&contents);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    // The frame at the card's origin, whole; the photo in the frame's square. The square is given
    // y-up; the painter counts down from the top.
    if (!art.frame.isNull())
        painter.drawImage(QRectF(QPointF(0, size.height() - art.frame.deviceIndependentSize().height()),
                                 art.frame.deviceIndependentSize()),
                          art.frame);
    // The photo is drawn only when the frame loaded, because its square is measured from the
    // frame.
    if (!m_image.isNull() && !art.frame.isNull()) {
        const QRectF square = art.maxPhotoRect;
        // Flips y-up into the painter's y-down: square y 21 and height 102 on a 130-high card give
        // top 7.
        const QRectF target(square.x(), size.height() - square.y() - square.height(), square.width(), square.height());
        painter.drawImage(target, m_image, sourceSquareForPictureSize(m_image.size()));
    }
    // The painter is ended before the image is kept, so all drawing is finished in it.
    painter.end();
    m_contents = contents;
    Q_EMIT changed();
}
