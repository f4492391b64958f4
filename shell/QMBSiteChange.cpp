#include "shell/QMBSiteChange.h"

#include "model/QMEbayItem.h"
#include "model/QMSiteDescriptionManager.h"
#include "platform/core/AlertPresenter.h"
#include "platform/core/DWFormat.h"
#include "platform/core/Localization.h"

#include <algorithm>

namespace {

using Kind = QMListingSiteFit::Kind;

// One paragraph per kind of value taken out, each line naming its listing.
struct Section
{
    Kind kind;
    const char* text;
};
// The country and the amounts first: the closing word on Undo is about the values after them.
constexpr Section kSections[] = {
    {Kind::Country,
     "These listings were saved with a country this program does not know, so they take another, which Undo does "
     "not change: please check the country before you list."},
    {Kind::Amount,
     "An older release saved these amounts as they were typed. They are read as you would type them here and "
     "kept so: please check them before you list."},
    {Kind::ShippingService,
     "The eBay site does not offer these shipping services, so they were removed from the listings: please choose "
     "the site's services before you list."},
    {Kind::PaymentOption,
     "The eBay site does not offer these payment options, so they were removed from the listings:"},
    {Kind::ListingUpgrade,
     "The eBay site does not offer these listing upgrades, so they were removed from the listings:"},
    {Kind::Duration, "The eBay site does not offer these durations, so the listings take another:"},
    {Kind::ReturnTerm, "The eBay site has no such return terms, so they were removed from the listings:"},
};

bool isCountry(const QMListingSiteFit::Change& change)
{
    return change.kind == Kind::Country;
}

// What Undo cannot put back as it was: a country no listing can hold, and an amount, which any
// reader reads as the seller is told, whatever text holds it.
bool staysAfterUndo(const QMListingSiteFit::Change& change)
{
    return change.kind == Kind::Country || change.kind == Kind::Amount;
}

} // namespace

void QMBSiteChange::moveListing(QMEbayItem& item, qint64 siteID, const std::function<void()>& copyLocationDefaults)
{
    const auto& sites = QMSiteDescriptionManager::sharedInstance();
    const qint64 siteBefore = item.siteID();
    const qint64 currencyBefore = item.currency();
    const QString currencyNameBefore = sites.currencyNameForCurrencyID(currencyBefore, siteBefore);
    item.setSiteID(int(siteID));
    if (copyLocationDefaults)
        copyLocationDefaults();
    if (item.currency() != currencyBefore) {
        m_currencies << dw::format(dw::localized("“%1$@”: %2$@ before, %3$@ now"), QMListingSiteFit::listingName(item),
                                   currencyNameBefore, sites.currencyNameForCurrencyID(item.currency(), siteID));
    }
    for (const auto& change : QMListingSiteFit::fitToItsSite(item, siteBefore)) {
        if (change.kind == Kind::Currency)
            m_currencies << change.text;
        else
            m_changes << change;
    }
}

bool QMBSiteChange::fitListing(QMEbayItem& item)
{
    const auto changes = QMListingSiteFit::fitToItsSite(item);
    for (const auto& change : changes) {
        if (change.kind == Kind::Currency)
            m_currencies << change.text;
        else
            m_changes << change;
    }
    return !changes.isEmpty();
}

QString QMBSiteChange::title() const
{
    if (!m_currencies.isEmpty())
        return dw::localized("Prices Not Converted");
    if (std::all_of(m_changes.cbegin(), m_changes.cend(), isCountry))
        return dw::localized("Country Not Known");
    if (std::all_of(m_changes.cbegin(), m_changes.cend(), staysAfterUndo))
        return dw::localized("Amounts Read as Typed");
    const bool services = std::any_of(m_changes.cbegin(), m_changes.cend(),
                                      [](const auto& change) { return change.kind == Kind::ShippingService; });
    return services ? dw::localized("Shipping Services Removed") : dw::localized("Not Offered by the eBay Site");
}

QString QMBSiteChange::informativeText() const
{
    QStringList parts;
    if (!m_currencies.isEmpty()) {
        // The amounts stand as they were typed: a price of 120.00 in one currency is no price of
        // 120.00 in another, and the seller is told to check them rather than shown a converted
        // listing that is not.
        parts << dw::localized("The eBay site lists in another currency. The prices of these listings were kept as "
                               "numbers and not converted: please check every price and shipping cost before you "
                               "list.") +
                     QStringLiteral("\n\n") + m_currencies.join(u'\n');
    }
    for (const Section& section : kSections) {
        QStringList lines;
        for (const auto& change : m_changes) {
            if (change.kind == section.kind)
                lines << change.text;
        }
        if (!lines.isEmpty())
            parts << dw::localized(section.text) + QStringLiteral("\n\n") + lines.join(u'\n');
    }
    // A country code the program does not know is not in the listing to be put back, and an amount
    // put back as it was typed would read as it does now.
    if (m_undoable && (!m_currencies.isEmpty() || !std::all_of(m_changes.cbegin(), m_changes.cend(), staysAfterUndo)))
        parts << dw::localized("Edit ▸ Undo puts them back.");
    return parts.join(QStringLiteral("\n\n"));
}

void QMBSiteChange::tell(QWidget* parent) const
{
    if (hasNothingToTell())
        return;
    dw::AlertRequest alert;
    alert.style = dw::AlertRequest::Style::Warning;
    alert.messageText = title();
    alert.informativeText = informativeText();
    alert.buttons << dw::localized("OK");
    alert.parentWindow = parent;
    dw::alertPresenter().runModal(alert);
}
