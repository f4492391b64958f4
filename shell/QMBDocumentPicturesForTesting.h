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
};
