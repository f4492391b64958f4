#pragma once
// Listings the program moves to another eBay site on the seller's word (a new default site with
// "Update Documents", a document from another site opened with "Convert"): each keeps what the new
// site takes, and what it cannot keep is named, listing by listing, in one alert afterwards. The
// prices stay the numbers they were (a price in one currency is no price in another) and are
// named when the currency changed with the site; shipping services the new site does not offer
// are removed and named with their fees, so that no service goes without a word. Main thread.
//
//     QMBSiteChange change;
//     for (const auto& item : items)
//         change.moveListing(*item, siteID, [&] { copyLocationDefaults(item); });
//     change.tell(window);   // nothing to tell: no alert

#include <QString>
#include <QStringList>
#include <functional>

class QMEbayItem;
class QWidget;

class QMBSiteChange
{
public:
    // Moves the listing to the site, takes out the shipping services that site does not offer,
    // then lets `copyLocationDefaults` give it the site's location and currency (the services go
    // first, so that nothing down that road removes them unnamed).
    void moveListing(QMEbayItem& item, qint64 siteID, const std::function<void()>& copyLocationDefaults);

    bool hasNothingToTell() const { return m_currencies.isEmpty() && m_removedServices.isEmpty(); }
    // "Prices Not Converted" when a currency changed, else "Shipping Services Removed" when a
    // service went; the title and the text of the alert that tell() shows.
    QString title() const;
    QString informativeText() const;
    // Runs the alert on the window, when there is anything to tell.
    void tell(QWidget* parent) const;

private:
    QStringList m_currencies;
    QStringList m_removedServices;
};
