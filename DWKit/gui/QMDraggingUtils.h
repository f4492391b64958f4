#pragma once
// Saving a picture dropped on a document to a file that the listing can refer to.
//
// Main thread (the drop arrives there).
//
//     const QString path = QMDraggingUtils::pathToDraggedPasteboardImage(event->mimeData());
//     if (!path.isNull()) addPicture(path);

#include <QString>

class QMimeData;

class QMDraggingUtils
{
public:
    // Writes the dragged picture's data atomically to the temporary folder as "<new UUID>.<kind>"
    // and returns that path. The data is taken in the first form the drag offers: TIFF
    // ("image/tiff", ".tiff"), PNG ("image/png", ".png") or JPEG ("image/jpeg", ".jpg") as
    // browsers and picture viewers drag them, else a picture of the application's own
    // (QMimeData::imageData()) written as PNG. nil when the drag holds no picture data (nothing is
    // written then) or the file cannot be written. The data is not read here: the listing refuses a
    // file that holds no picture when it takes it.
    static QString pathToDraggedPasteboardImage(const QMimeData* dragData);
    // Whether the drag holds picture data in one of those forms.
    static bool hasDraggedImage(const QMimeData* dragData);
};
