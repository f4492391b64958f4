#pragma once
// Picture operations of the listing pipeline: decoding with the camera's orientation applied,
// measuring, reducing and resampling to the upload size, thumbnails, canvases, rotation by
// quarter turns, centred drawing, and writing JPEG files.
//
// Images are QImage; sizes are in points (QImage::deviceIndependentSize(), one point per pixel
// unless reducedImageOfSize() made the points larger), bitmap sizes in pixels. Every operation
// returns a new image and leaves its argument alone. Sizes below one point are logged as warnings
// and processed all the same (giving a null image where no pixel is left). Any thread: nothing
// here touches a window or the screen.
//
//     const QImage picture = dw::imageWithContentsOfFile(path);    // upright, whatever the camera wrote
//     const QImage upload = dw::reducedAndResampledImageOfMaximumSize(picture, QSizeF(1600, 1600));
//     if (!dw::writeAsJPEGToPath(upload, target)) ...

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QSizeF>
#include <QString>

namespace dw {

// The picture in `data` (null when it is none), turned upright by its EXIF orientation and in sRGB
// (convertedToSRGB()). A file holding several pictures (pages, icon sizes) gives its largest one. A
// JPEG stored in ink (CMYK, YCCK) is shown in the colours its ICC profile gives, as a
// colour-managed viewer shows it (by the plain formula such a viewer falls back to without one).
QImage imageWithData(const QByteArray& data);
QImage imageWithContentsOfFile(const QString& path);

// The picture in the file turned upright and in sRGB, decoded no larger than `bound` needs: reduced
// proportionally to fit within it (Qt::KeepAspectRatio) or to just cover it
// (Qt::KeepAspectRatioByExpanding), never enlarged. A single picture is decoded straight at that
// size (the reader asks the decoder for it: libjpeg-turbo scales a JPEG in its transform by 1/2,
// 1/4 or 1/8 and only the rest is smoothed), so a camera's picture is never decoded whole only to
// be thrown away; a file of several pictures gives its largest, decoded whole and then reduced. A
// progressive JPEG holds its coefficients while it is decoded, but reduced to an eighth only marks
// of them where a block gives one pixel. Null when the file holds no picture.
QImage reducedImageWithContentsOfFile(const QString& path, const QSizeF& bound,
                                      Qt::AspectRatioMode mode = Qt::KeepAspectRatio);
// The size reducedImageWithContentsOfFile() gives a picture of `size`, in whole pixels, at least
// one each way.
QSize reducedPictureSize(const QSize& size, const QSizeF& bound, Qt::AspectRatioMode mode = Qt::KeepAspectRatio);

// The picture's colours as a colour-managed viewer shows them, in sRGB: a picture that carries
// another colour profile (a phone's Display P3, a raw converter's ProPhoto or Adobe RGB) has it
// applied, and then carries none. What the program draws, shows and writes of a picture is made
// from it so, for the windows, JPEG files and eBay read pixels as sRGB. A picture without a
// profile is taken for sRGB and returned as it is.
QImage convertedToSRGB(QImage image);

// Whether the file is a JPEG stored in ink (CMYK or YCCK), by its header: only a viewer that
// applies its profile shows its colours (most pages and services show others), so a copy that
// leaves the program is decoded and written in sRGB, never carried as it is.
bool isInkJpegFile(const QString& path);

// The pixel size of the picture's bitmap; zero for a null image.
QSize largestBitmapImageRepSize(const QImage& image);

// Where drawCenteredInRect() draws: scaled to fit `rect` (up or down), centred, its origin on
// whole points plus half a point. An empty rectangle when nothing would be drawn.
QRectF centeredDrawingRect(const QSizeF& imageSize, const QRectF& rect);
void drawCenteredInRect(QPainter& painter, const QImage& image, const QRectF& rect,
                        QPainter::CompositionMode operation = QPainter::CompositionMode_SourceOver,
                        qreal fraction = 1.0, const QColor& frameColor = QColor());

// A new 8-bit RGBA bitmap of `size` (truncated to whole pixels) with the picture stretched over it
// with smooth interpolation.
QImage resampledImageOfSize(const QImage& image, const QSizeF& size);
// Reduced proportionally to fit `maximumSize`, from the bitmap's pixel size, then resampled (also
// when it fits already): 3000 x 2000 within 1600 x 1600 gives 1600 x 1066.
QImage reducedAndResampledImageOfMaximumSize(const QImage& image, const QSizeF& maximumSize);
// The same picture with its size in points reduced proportionally to fit; the pixels stay.
QImage reducedImageOfSize(const QImage& image, const QSizeF& maximumSize);

// An image of `size` with the picture drawn centred (drawCenteredInRect) on transparency.
QImage thumbnailOfSize(const QImage& image, const QSizeF& size);
// An image of `size` filled with `background` and the picture drawn centred on it.
QImage imageWithCanvasSize(const QImage& image, const QSizeF& size, const QColor& background);
// The picture stretched over an image of `size` (the aspect ratio is not kept).
QImage scaledImageWithSize(const QImage& image, const QSizeF& size,
                           Qt::TransformationMode interpolation = Qt::SmoothTransformation);

// Rotated about its centre by `degrees`, counter-clockwise for a positive angle. 90 and -90 swap
// width and height; other angles keep the size and cut off the corners that leave it.
QImage rotateByAngle(const QImage& image, double degrees);

// Writes the picture as a JPEG file at quality 80 (transparent parts on white, colours in sRGB),
// atomically;
// false when the image is null, the file's folder does not exist (it is not made) or the file
// cannot be written.
[[nodiscard]] bool writeAsJPEGToPath(const QImage& image, const QString& path);
// The same without the flush to disk, for copies that are made again from their source (upload
// copies, thumbnails): after a crash the file may be empty, but never half-written under its name.
[[nodiscard]] bool writeAsJPEGCopyToPath(const QImage& image, const QString& path);

} // namespace dw
