/*
 * Registers how a shared listing is rebuilt from an archive, and tells shared listings apart by
 * their dynamic type.
 */
#include "model/QMBJEBayItem.h"

#include "platform/archive/KeyedUnarchiver.h"

#include <exception>

void QMBJEBayItem::registerArchiveClass()
{
    dw::KeyedUnarchiver::registerClass(
        QStringLiteral("QMBJEBayItem"), [](dw::KeyedUnarchiver& coder) -> dw::ArchivedObjectPtr {
            // As the plain listing is read: data that breaks a precondition fails this read only.
            try {
                // The decoding constructor is private, so the object is built with new inside the
                // class's own function rather than with make_shared.
                std::shared_ptr<QMBJEBayItem> item(new QMBJEBayItem(DecodingTag{}));
                item->initWithCoder(coder);
                return item;
            } catch (const std::exception& e) {
                coder.failWithError(QStringLiteral("listing cannot be read: ") + QString::fromUtf8(e.what()));
                return nullptr;
            }
        });
}

bool QMBJEBayItem::isSharedListing(const QMEbayItem* item)
{
    return dynamic_cast<const QMBJEBayItem*>(item) != nullptr;
}
