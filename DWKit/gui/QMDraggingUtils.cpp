/*
 * Turns a dragged picture into a file in the temporary folder, or tells whether a drag carries
 * one. draggedImage tries TIFF, PNG and JPEG in that order and keeps the first with bytes,
 * unchanged; failing those, it encodes the drag's image as PNG. pathToDraggedPasteboardImage names
 * the file by a UUID and that kind's extension. hasDraggedImage only checks what is offered, so it
 * can answer yes where no file results.
 */
#include "DWKit/gui/QMDraggingUtils.h"

#include "DWKit/NSString+DWExtensions.h"
#include "DWKit/QMLog.h"
#include "platform/core/AtomicFile.h"
#include "platform/core/Paths.h"

#include <QBuffer>
#include <QImage>
#include <QMimeData>

namespace {

struct DraggedFormat
{
    const char* mimeType;
    const char* extension;
};
// Order decides: the first format offered with bytes wins.
constexpr DraggedFormat kDraggedFormats[] = {
    {"image/tiff", "tiff"},
    {"image/png", "png"},
    {"image/jpeg", "jpg"},
};

// The picture's bytes and the extension that names their kind; empty when the drag has none.
std::pair<QByteArray, QString> draggedImage(const QMimeData* dragData)
{
    if (!dragData)
        return {};
    for (const DraggedFormat& format : kDraggedFormats) {
        const QString type = QString::fromLatin1(format.mimeType);
        if (!dragData->hasFormat(type))
            continue;
        QByteArray bytes = dragData->data(type);
        // A format can be announced yet carry no bytes; the next one is tried then.
        if (!bytes.isEmpty())
            return {std::move(bytes), QString::fromLatin1(format.extension)};
    }
    if (!dragData->hasImage())
        return {};
    const QImage image = qvariant_cast<QImage>(dragData->imageData());
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // An image that is null or fails to encode gives an empty result, as no picture.
    if (image.isNull() || !buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return {};
    return {std::move(bytes), QStringLiteral("png")};
}

} // namespace

QString QMDraggingUtils::pathToDraggedPasteboardImage(const QMimeData* dragData)
{
    const auto [bytes, extension] = draggedImage(dragData);
    if (bytes.isEmpty())
        return QString();
    const QString folder = dw::paths::temporaryFolder();
    if (folder.isNull())
        return QString();
    QString path = folder + dw::UUID() + u'.' + extension;
    QString error;
    // On failure the reason goes to the log and the caller gets an empty path.
    if (!dw::writeFileAtomically(path, bytes, &error)) {
        QMLogError("%@", error);
        return QString();
    }
    return path;
}

bool QMDraggingUtils::hasDraggedImage(const QMimeData* dragData)
{
    if (!dragData)
        return false;
    for (const DraggedFormat& format : kDraggedFormats)
        if (dragData->hasFormat(QString::fromLatin1(format.mimeType)))
            return true;
    return dragData->hasImage();
}
