#pragma once
// What the program changes in listings on its own, told listing by listing in one alert afterwards:
// listings moved to another eBay site on the seller's word (a new default site with "Update
// Documents", a document from another site opened with "Convert"), and listings opened with values
// their site does not offer (a document of an older release or of another machine). Each keeps
// what its site takes (QMListingSiteFit); what it cannot keep is named with the listing, so that no
// shipping service, payment option, upgrade, duration, return term, currency or country goes
// without a word, and neither does an amount an older release kept as typed. The prices stay the numbers they were (a price in one currency is no price in
// another) and are named when the currency changed with the site. Main thread.
//
//     QMBSiteChange change;
//     for (const auto& item : items)
//         change.moveListing(*item, siteID, [&] { copyLocationDefaults(item); });
//     change.tell(window);   // nothing to tell: no alert

#include "model/QMListingSiteFit.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class QMEbayItem;
class QWidget;

class QMBSiteChange
{
public:
    // `undoable`: the changes are one step of their document's history, and the alert says so.
    explicit QMBSiteChange(bool undoable = false) : m_undoable(undoable) {}

    // Moves the listing to the site, lets `copyLocationDefaults` give it the site's location and
    // currency, then takes out what that site does not offer.
    void moveListing(QMEbayItem& item, qint64 siteID, const std::function<void()>& copyLocationDefaults);
    // Takes out of a listing opened on its own site what the site does not offer; true when
    // anything changed.
    bool fitListing(QMEbayItem& item);

    bool hasNothingToTell() const { return m_currencies.isEmpty() && m_changes.isEmpty(); }
    // "Prices Not Converted" when a currency changed with a site, else "Country Not Known" when
    // only countries changed, else "Amounts Read as Typed" when only those and amounts did, else
    // "Shipping Services Removed" when a service went, else "Not Offered by the eBay Site"; the
    // title and the text of the alert that tell() shows.
    QString title() const;
    QString informativeText() const;
    // Runs the alert on the window, when there is anything to tell.
    void tell(QWidget* parent) const;

private:
    QStringList m_currencies;
    QList<QMListingSiteFit::Change> m_changes;
    bool m_undoable = false;
};
