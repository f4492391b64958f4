/*
 * Gives the add-item request builder a replaceable description source: a process-wide slot starts
 * with the built-in source, and install() swaps in another.
 */
#include "model/QMItemDescriptionSource.h"

#include "model/QMEbayItem.h"

#include "platform/core/Installable.h"

QMItemDescriptionSource::Page QMItemDescriptionSource::eBayPageForItem(const QMEbayItem& item) const
{
    // The built-in page is the listing's HTML description; the seller's text counts as empty when
    // the plain-text description is empty.
    return {item.itemDescriptionAsHTMLString(), item.itemDescriptionAsString().isEmpty()};
}

namespace {

dw::Installable<const QMItemDescriptionSource>& slot()
{
    static dw::Installable<const QMItemDescriptionSource> instance(std::make_shared<QMItemDescriptionSource>());
    return instance;
}

} // namespace

std::shared_ptr<const QMItemDescriptionSource> QMItemDescriptionSource::installed()
{
    return slot().installed();
}

void QMItemDescriptionSource::install(std::shared_ptr<const QMItemDescriptionSource> source)
{
    slot().install(std::move(source));
}
