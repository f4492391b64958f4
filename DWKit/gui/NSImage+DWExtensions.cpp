#include "DWKit/gui/NSImage+DWExtensions.h"

#include "DWKit/gui/NSImage+DWJpeg_p.h"
#include "DWKit/gui/PictureMemoryReservation.h"
#include "platform/core/AtomicFile.h"
#include "platform/core/CocoaNumbers.h"
#include "platform/core/ConsoleOutput.h"
#include "platform/core/MainThread.h"
#include "platform/core/RegularFile.h"

#include <QBuffer>
#include <QColorSpace>
#include <QColorTransform>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageIOPlugin>
#include <QImageReader>
#include <QImageWriter>
#include <QPluginLoader>
#include <QScopeGuard>
#include <QTransform>
#include <cmath>
#include <memory>
#include <unistd.h>

namespace dw {

namespace {

constexpr int kJpegQuality = 80;

QString sizeText(const QSizeF& size)
{
    return QStringLiteral("{%1, %2}").arg(numberText(size.width()), numberText(size.height()));
}

void warnWhenTooSmall(const QSizeF& size, const char* message)
{
    if (size.width() < 1 || size.height() < 1)
        consoleWrite(QString::fromLatin1(message) + sizeText(size));
}

// A transparent bitmap of `size` in points, or a null image when no whole pixel is left.
QImage blankImage(const QSizeF& size)
{
    const int width = int(size.width());
    const int height = int(size.height());
    if (width < 1 || height < 1)
        return QImage();
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// The bytes a picture decoded by Qt's reader takes, within its allocation limit; none without one.
qint64 readersLargestBytes()
{
    return qint64(std::max(0, QImageReader::allocationLimit())) * 1024 * 1024;
}

// The picture the reader is at, as it is stored (not turned by a camera's tag). A JPEG is decoded
// by the kit's own decoder (NSImage+DWJpeg_p.h), which Qt's reader also uses libjpeg for: it
// shows ink (CMYK) in the colours its profile gives, and decodes a progressive picture reduced to
// an eighth without holding all of its coefficients.
QImage readStored(QImageReader& reader)
{
    QIODevice* device = reader.device();
    if (reader.format() == "jpeg" && device && !device->isSequential() && device->seek(0))
        return jpeg::decodedJpeg(*device, reader.scaledSize(), readersLargestBytes());
    return reader.read();
}

// The picture the reader is at, as it is shown: its colours in sRGB, turned upright by its
// camera's tag. Qt's reader turns a picture itself, but the picture it turns loses its colour
// profile (a phone's picture held upright would be read as sRGB): the colours are converted first
// and the turn made here, as the reader makes it (mirrored, then turned a quarter clockwise). A
// picture of another kind than JPEG counts what it holds for that (its pixels, turned twice) in the
// process's budget of picture memory; a JPEG's decoder counts its own, and a reservation is never
// made while another is held, which could wait for each other.
QImage readShown(QImageReader& reader)
{
    const QImageIOHandler::Transformations stored = reader.transformation();
    const QSize size = reader.scaledSize().isValid() ? reader.scaledSize() : reader.size();
    const qint64 pixels = size.isValid() && reader.format() != "jpeg" ? qint64(size.width()) * size.height() : 0;
    const PictureMemoryReservation held(pixels * 4 * (stored == QImageIOHandler::TransformationNone ? 1 : 2));
    reader.setAutoTransform(false);
    QImage image = convertedToSRGB(readStored(reader));
    if (image.isNull() || stored == QImageIOHandler::TransformationNone)
        return image;
    if (stored == QImageIOHandler::TransformationRotate270)
        return image.transformed(QTransform().rotate(270));
    image.mirror(stored.testFlag(QImageIOHandler::TransformationMirror),
                 stored.testFlag(QImageIOHandler::TransformationFlip));
    if (stored & QImageIOHandler::TransformationRotate90)
        image = image.transformed(QTransform().rotate(90));
    return image;
}

QImage readLargest(QImageReader& reader)
{
    QImage largest;
    qint64 largestArea = -1;
    const int count = std::max(1, reader.imageCount());
    for (int i = 0; i < count; ++i) {
        if (i > 0 && !reader.jumpToNextImage())
            break;
        QImage image = readShown(reader);
        if (image.isNull())
            continue;
        const qint64 area = qint64(image.width()) * image.height();
        if (area > largestArea) {
            largest = std::move(image);
            largestArea = area;
        }
    }
    return largest;
}

// The largest JPEG file whose header isInkJpegFile() reads: the header only is read.
constexpr qint64 kLargestJpegHeaderFile = qint64(1) << 30;

// The largest picture file reducedImageWithContentsOfFile() opens itself (an ordinary file, checked
// before it is read): a camera's JPEG is well within it. Anything larger is left to the reader.
constexpr qint64 kLargestPictureOpened = qint64(16) << 20;

// A single picture decoded at its reduced size; null when the file is none or holds several.
QImage decodedAtReducedSize(const QString& path, const QSizeF& bound, Qt::AspectRatioMode mode)
{
    const int fd = openRegularFile(path, kLargestPictureOpened);
    const auto closing = qScopeGuard([fd] {
        if (fd >= 0)
            ::close(fd);
    });
    // The decoder is given the picture's bytes whole: fed from a file, Qt's reader hands libjpeg
    // 4 KB at a time, too little for libjpeg-turbo's fast Huffman path for most of each part, so
    // that a camera picture took an eighth more instructions to decode, and a read call per 4 KB
    // besides. A worker reads them into its own reused block: a fresh picture-sized buffer for
    // each picture cost more in page faults than the decode saved. The main thread, which reads
    // a picture now and then, keeps no such block for the life of the program.
    QByteArray bytes;
    if (fd >= 0 && !isMainThread())
        bytes = readOpenFileIntoThreadBlock(fd, kLargestPictureOpened).value_or(QByteArray());
    QBuffer held(&bytes);
    QFile file;
    QImageReader reader;
    if (!bytes.isEmpty() && held.open(QIODevice::ReadOnly))
        reader.setDevice(&held);
    else if (fd >= 0 && file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        reader.setDevice(&file);
    else
        reader.setFileName(path);
    reader.setAutoTransform(true);
    if (!reader.canRead() || reader.imageCount() > 1)
        return {};
    const QSize stored = reader.size();
    if (!stored.isValid())
        return {};
    // The reader scales before it turns the picture upright.
    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
    const QSize upright = turned ? stored.transposed() : stored;
    const QSize size = reducedPictureSize(upright, bound, mode);
    if (size.width() < upright.width() || size.height() < upright.height())
        reader.setScaledSize(turned ? size.transposed() : size);
    return readShown(reader);
}

} // namespace

QImage convertedToSRGB(QImage image)
{
    const QColorSpace profile = image.colorSpace();
    if (image.isNull() || !profile.isValid() || profile == QColorSpace(QColorSpace::SRgb))
        return image;
    if (!profile.transformationToColorSpace(QColorSpace::SRgb).isIdentity())
        image.convertToColorSpace(QColorSpace::SRgb);
    // Pixels in sRGB carry no profile: a writer that copies the picture's profile would otherwise
    // tag sRGB values as the old space, and every picture of ours reads the same.
    image.setColorSpace(QColorSpace());
    return image;
}

QSize reducedPictureSize(const QSize& size, const QSizeF& bound, Qt::AspectRatioMode mode)
{
    QSizeF reduced = size;
    if (mode == Qt::KeepAspectRatioByExpanding) {
        if (reduced.width() > bound.width() && reduced.height() > bound.height()) {
            const double factor = std::max(bound.width() / reduced.width(), bound.height() / reduced.height());
            // Rounded up, so that the side that meets the bound is not a pixel short of it.
            constexpr double kSlack = 1e-6;
            return QSize(std::max(1, int(std::ceil(reduced.width() * factor - kSlack))),
                         std::max(1, int(std::ceil(reduced.height() * factor - kSlack))));
        }
    } else {
        // A second pass takes off what rounding left above the bound.
        for (int pass = 0; pass < 2; ++pass) {
            if (reduced.width() > bound.width() || reduced.height() > bound.height()) {
                const double factor = std::min(bound.width() / reduced.width(), bound.height() / reduced.height());
                reduced *= factor;
            }
        }
    }
    return QSize(std::max(1, int(reduced.width())), std::max(1, int(reduced.height())));
}

QImage reducedImageWithContentsOfFile(const QString& path, const QSizeF& bound, Qt::AspectRatioMode mode)
{
    // Smooth (area-averaging) reduction: resampling a large picture by bilinear drawing would alias.
    QImage image = decodedAtReducedSize(path, bound, mode);
    if (!image.isNull())
        return image;
    image = imageWithContentsOfFile(path);
    if (image.isNull())
        return image;
    const QSize size = reducedPictureSize(image.size(), bound, mode);
    if (size == image.size())
        return image;
    return image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage imageWithData(const QByteArray& data)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return readLargest(reader);
}

QImage imageWithContentsOfFile(const QString& path)
{
    QImageReader reader(path);
    return readLargest(reader);
}

bool isInkJpegFile(const QString& path)
{
    const int fd = openRegularFile(path, kLargestJpegHeaderFile);
    if (fd < 0)
        return false;
    const bool ink = jpeg::fileStoresInk(fd);
    ::close(fd);
    return ink;
}

QSize largestBitmapImageRepSize(const QImage& image)
{
    return image.isNull() ? QSize(0, 0) : image.size();
}

QRectF centeredDrawingRect(const QSizeF& imageSize, const QRectF& rect)
{
    if (imageSize.width() <= 0 || imageSize.height() <= 0)
        return QRectF();
    const double factor = std::min(rect.width() / imageSize.width(), rect.height() / imageSize.height());
    const double width = std::floor(imageSize.width() * factor);
    const double height = std::floor(imageSize.height() * factor);
    if (width <= 0 || height <= 0)
        return QRectF();
    const double x = std::floor(rect.x() + (rect.width() - width) * 0.5) + 0.5;
    const double y = std::floor(rect.y() + (rect.height() - height) * 0.5) + 0.5;
    return QRectF(x, y, width, height);
}

void drawCenteredInRect(QPainter& painter, const QImage& image, const QRectF& rect, QPainter::CompositionMode operation,
                        qreal fraction, const QColor& frameColor)
{
    const QRectF target = centeredDrawingRect(image.deviceIndependentSize(), rect);
    if (target.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setCompositionMode(operation);
    painter.setOpacity(fraction);
    painter.drawImage(target, image);
    if (frameColor.isValid()) {
        painter.setOpacity(1.0);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setPen(QPen(frameColor, 1.0));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(target);
    }
    painter.restore();
}

QImage resampledImageOfSize(const QImage& image, const QSizeF& size)
{
    QImage bitmap = blankImage(size);
    if (bitmap.isNull() || image.isNull())
        return bitmap;
    QPainter painter(&bitmap);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(QPointF(0, 0), bitmap.size()), image);
    painter.end();
    return bitmap.convertToFormat(QImage::Format_ARGB32);
}

QImage reducedAndResampledImageOfMaximumSize(const QImage& image, const QSizeF& maximumSize)
{
    QSizeF size = largestBitmapImageRepSize(image);
    if (size.width() > maximumSize.width()) {
        const double factor = std::min(maximumSize.width() / size.width(), maximumSize.height() / size.height());
        size *= factor;
    }
    if (size.height() > maximumSize.height()) {
        const double factor = std::min(maximumSize.width() / size.width(), maximumSize.height() / size.height());
        size *= factor;
    }
    return resampledImageOfSize(image, size);
}

QImage reducedImageOfSize(const QImage& image, const QSizeF& maximumSize)
{
    const QSizeF size = image.deviceIndependentSize();
    if (image.isNull() || (size.width() <= maximumSize.width() && size.height() <= maximumSize.height()))
        return image;
    const double factor = std::min(maximumSize.width() / size.width(), maximumSize.height() / size.height());
    if (factor <= 0)
        return image;
    QImage reduced = image;
    reduced.setDevicePixelRatio(image.devicePixelRatio() / factor);
    return reduced;
}

QImage thumbnailOfSize(const QImage& image, const QSizeF& size)
{
    warnWhenTooSmall(size, "-[NSImage (DWExtensions_Private) thumbnailOfSize:]warning: image size too small: ");
    QImage thumbnail = blankImage(size);
    if (thumbnail.isNull())
        return thumbnail;
    QPainter painter(&thumbnail);
    drawCenteredInRect(painter, image, QRectF(QPointF(0, 0), size));
    return thumbnail;
}

QImage imageWithCanvasSize(const QImage& image, const QSizeF& size, const QColor& background)
{
    warnWhenTooSmall(size,
                     "-[NSImage (DWExtensions_Private) imageWithCanvasSize:backgroundColor:] warning -- image size too "
                     "small: ");
    QImage canvas = blankImage(size);
    if (canvas.isNull())
        return canvas;
    QPainter painter(&canvas);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter.fillRect(QRectF(QPointF(0, 0), size), background);
    drawCenteredInRect(painter, image, QRectF(QPointF(0, 0), size));
    return canvas;
}

QImage scaledImageWithSize(const QImage& image, const QSizeF& size, Qt::TransformationMode interpolation)
{
    warnWhenTooSmall(size, "-[NSImage (DWExtensions_Private) scaledImageWithSize:useInterpolation:] warning -- image "
                           "size too small: ");
    QImage scaled = blankImage(size);
    if (scaled.isNull())
        return scaled;
    QPainter painter(&scaled);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, interpolation == Qt::SmoothTransformation);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QRectF(QPointF(0, 0), size), image);
    return scaled;
}

QImage rotateByAngle(const QImage& image, double degrees)
{
    if (degrees == 0)
        return image.copy();
    const QSizeF size = image.deviceIndependentSize();
    const bool quarter = degrees == 90 || degrees == -90;
    const QSizeF newSize = quarter ? size.transposed() : size;
    warnWhenTooSmall(newSize, "-[NSImage (DWExtensions_Private) rotateByAngle:] warning -- image size too small: ");
    QImage rotated = blankImage(newSize);
    if (rotated.isNull())
        return rotated;
    QPainter painter(&rotated);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, std::fmod(degrees, 90.0) != 0);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.translate(newSize.width() * 0.5, newSize.height() * 0.5);
    // The image's y axis points down, so a counter-clockwise turn is a negative angle here.
    painter.rotate(-degrees);
    painter.translate(-size.width() * 0.5, -size.height() * 0.5);
    painter.drawImage(QRectF(QPointF(0, 0), size), image);
    return rotated;
}

namespace {

// Qt's image writer, asked for JPEG, loads one image plugin after another until one answers that it
// writes JPEG: WebP, SVG, TIFF and their libraries come first, some ten milliseconds in a
// program that has just started. The JPEG plugin, loaded once, is asked directly; the writer stays
// for a Qt whose JPEG support is built in or named otherwise.
QImageIOPlugin* jpegPlugin()
{
    static QImageIOPlugin* const plugin = [] {
        static QPluginLoader loader(QStringLiteral("imageformats/qjpeg"));
        return qobject_cast<QImageIOPlugin*>(loader.instance());
    }();
    return plugin;
}

// A JPEG writer at quality 80 into `buffer`: the plugin's own handler, else Qt's writer.
class JpegWriter
{
public:
    explicit JpegWriter(QBuffer* buffer)
    {
        if (QImageIOPlugin* plugin = jpegPlugin();
            plugin && (plugin->capabilities(buffer, "jpeg") & QImageIOPlugin::CanWrite)) {
            m_handler.reset(plugin->create(buffer, "jpeg"));
        }
        if (m_handler) {
            m_handler->setOption(QImageIOHandler::Quality, kJpegQuality);
        } else {
            m_writer = std::make_unique<QImageWriter>(buffer, "jpeg");
            m_writer->setQuality(kJpegQuality);
        }
    }

    bool write(const QImage& image) { return m_handler ? m_handler->write(image) : m_writer->write(image); }
    QString errorString() const { return m_writer ? m_writer->errorString() : QStringLiteral("the encoder failed"); }

private:
    std::unique_ptr<QImageIOHandler> m_handler;
    std::unique_ptr<QImageWriter> m_writer;
};

// The JPEG bytes of the picture at quality 80; empty (and a console line) when it cannot be encoded.
QByteArray encodedJPEG(const QImage& picture, const QString& path)
{
    // A JPEG of ours carries no profile: its pixels are what an sRGB screen shows.
    const QImage image = convertedToSRGB(picture);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    JpegWriter writer(&buffer);
    bool written = false;
    if (image.hasAlphaChannel()) {
        // JPEG has no transparency; left to the encoder, transparent parts would come out black.
        QImage flat(image.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        {
            QPainter painter(&flat);
            painter.drawImage(QRectF(flat.rect()), image, QRectF(image.rect()));
        }
        written = writer.write(flat);
    } else {
        // An opaque picture needs no white under it: the encoder reads its rows where they are (a
        // camera picture's copy is several megabytes). The view carries none of the picture's
        // texts or resolution, so the file is the one a drawn copy would give.
        const QImage rgb = image.format() == QImage::Format_RGB32 ? image : image.convertToFormat(QImage::Format_RGB32);
        const QImage view(rgb.constBits(), rgb.width(), rgb.height(), rgb.bytesPerLine(), QImage::Format_RGB32);
        written = writer.write(view);
    }
    if (!written) {
        consoleWrite(QStringLiteral("cannot encode JPEG for %1: %2").arg(path, writer.errorString()));
        return {};
    }
    return buffer.data();
}

bool writeJPEG(const QImage& image, const QString& path, bool flush)
{
    if (image.isNull())
        return false;
    const QByteArray bytes = encodedJPEG(image, path);
    if (bytes.isEmpty())
        return false;
    QString error;
    if (!(flush ? writeFileAtomically(path, bytes, &error) : writeCopyAtomically(path, bytes, &error))) {
        consoleWrite(error);
        return false;
    }
    return true;
}

} // namespace

bool writeAsJPEGToPath(const QImage& image, const QString& path)
{
    // Into a folder that is there, as the platform's atomic write does: a missing folder is no
    // place the caller meant, and making it would hide the caller's mistake.
    if (!QFileInfo(path).absoluteDir().exists()) {
        consoleWrite(QStringLiteral("cannot write %1: the folder does not exist").arg(path));
        return false;
    }
    return writeJPEG(image, path, true);
}

bool writeAsJPEGCopyToPath(const QImage& image, const QString& path)
{
    return writeJPEG(image, path, false);
}

} // namespace dw
