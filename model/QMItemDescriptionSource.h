#pragma once
// Where the add-item request builder gets the description it sends to eBay: the description
// generator of the description layer, which lays the seller's text, pictures, videos and footer
// into the listing's design. The description layer installs its generator at start.
//
// Until then (tools, tests of the lower layers) the built-in source answers the listing's own
// description as HTML, without design, pictures or footer. Main thread, like the listing.
//
//     QMItemDescriptionSource::install(std::make_shared<GeneratorDescriptionSource>());
//     const QString html = QMItemDescriptionSource::installed()->eBayDescriptionForItem(item);

#include <QString>
#include <memory>

class QMEbayItem;

class QMItemDescriptionSource
{
public:
    // eBay's bound on an item's description (Item.Description), in characters, markup included:
    // the whole page that is sent, design, pictures and footer with the seller's text.
    static constexpr qsizetype kMaximumEBayDescriptionLength = 500000;

    virtual ~QMItemDescriptionSource() = default;

    // The page sent to eBay, and whether the seller's own text in it is empty once its
    // placeholders are merged and it is sanitised: the listing's check refuses such a page as it
    // refuses an empty description, whatever the design and footer around it hold.
    struct Page
    {
        QString html;
        bool sellerTextEmpty = false;
    };
    virtual Page eBayPageForItem(const QMEbayItem& item) const;
    QString eBayDescriptionForItem(const QMEbayItem& item) const { return eBayPageForItem(item).html; }

    // The installed source, or the built-in one; never null.
    static std::shared_ptr<const QMItemDescriptionSource> installed();
    // Null goes back to the built-in source.
    static void install(std::shared_ptr<const QMItemDescriptionSource> source);
};
