#pragma once
// A shared listing: a listing that a document holds under the class name "QMBJEBayItem". It has
// nothing of its own; the preview, the description generator and the editing proxy give it no
// drop zones for pictures. The program makes none itself: it comes from a document, keeps its class
// through every copy (copy() is an archive round trip) and goes back into the document under its
// class name. Main thread, as every listing.
//
//     if (QMBJEBayItem::isSharedListing(item.get())) ...   // no drop zones

#include "model/QMEbayItem.h"

class QMBJEBayItem : public QMEbayItem
{
    Q_OBJECT

public:
    QMBJEBayItem() = default;

    QStringList archiveClassChain() const override
    {
        return {QStringLiteral("QMBJEBayItem"), QStringLiteral("QMEbayItem"), QStringLiteral("NSObject")};
    }
    // Registers the class with the unarchiver; QMEbayItem::registerArchiveClasses() calls it.
    static void registerArchiveClass();

    // Whether the listing is a shared one; false for null.
    static bool isSharedListing(const QMEbayItem* item);

private:
    explicit QMBJEBayItem(DecodingTag tag) : QMEbayItem(tag) {}
};
