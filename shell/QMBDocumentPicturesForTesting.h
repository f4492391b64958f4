#pragma once
// What tests observe of a document's picture work, to wait for it; the program and the tools never
// include this header (the program is told through the document's changes).

#include "shell/QMBDocumentPictures.h"

class QMBDocumentPicturesForTesting
{
public:
    // Whether files given to addPictureFiles() are still to join the listing.
    static bool isAddingPictures(const QMBDocumentPictures& pictures) { return !pictures.m_additions.empty(); }
    // Whether pictures given to turnPictures() are still to change.
    static bool isTurningPictures(const QMBDocumentPictures& pictures) { return !pictures.m_turns.empty(); }
    // The copies made join the listing as one step, in the place of `replaced` when given, and the
    // failures are told: what addPictureFiles() does on the main thread once its worker has copied
    // the files, for a caller that copied them itself.
    static void addCopiedPictures(QMBDocumentPictures& pictures, const QList<QMBDocumentPictures::FileCopy>& copies,
                                  const std::shared_ptr<QMEbayImage>& replaced)
    {
        pictures.joinCopies(copies, QList<std::shared_ptr<QMEbayImage>>(copies.size(), replaced));
    }
};
