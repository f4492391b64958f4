#include "shell/QMBSiteChange.h"

#include "model/QMEBayBussinessLogic.h"
#include "model/QMEbayItem.h"
#include "model/QMSiteDescriptionManager.h"
#include "platform/core/AlertPresenter.h"
#include "platform/core/DWFormat.h"
#include "platform/core/Localization.h"

namespace {

QString listingName(const QMEbayItem& item)
{
    const QString title = item.title().trimmed();
    return title.isEmpty() ? dw::localized("Untitled listing") : title;
}

} // namespace

void QMBSiteChange::moveListing(QMEbayItem& item, qint64 siteID, const std::function<void()>& copyLocationDefaults)
{
    const auto& sites = QMSiteDescriptionManager::sharedInstance();
    const qint64 siteBefore = item.siteID();
    const qint64 currencyBefore = item.currency();
    const QString currencyNameBefore = sites.currencyNameForCurrencyID(currencyBefore, siteBefore);
    item.setSiteID(int(siteID));
    const auto removed = QMEBayBussinessLogic::removeUnsupportedShippingOptionsFromItem(item);
    if (copyLocationDefaults)
        copyLocationDefaults();
    const QString name = listingName(item);
    if (item.currency() != currencyBefore) {
        m_currencies << dw::format(dw::localized("“%1$@”: %2$@ before, %3$@ now"), name, currencyNameBefore,
                                   sites.currencyNameForCurrencyID(item.currency(), siteID));
    }
    for (const auto& service : removed) {
        // Named as the seller chose it, on the site it was chosen on; an ID that site does not
        // know either is named as it is stored.
        QString serviceName =
            sites.serviceNameForShippingServiceID(service.serviceID, siteBefore, service.international);
        if (serviceName.isEmpty())
            serviceName = service.serviceID;
        const QString fee = QMEbayItem::formatMoneyValue(service.fee).toString();
        m_removedServices << dw::format(service.international ? dw::localized("“%1$@”: %2$@ at %3$@ (international)")
                                                              : dw::localized("“%1$@”: %2$@ at %3$@"),
                                        name, serviceName, fee);
    }
}

QString QMBSiteChange::title() const
{
    return m_currencies.isEmpty() ? dw::localized("Shipping Services Removed") : dw::localized("Prices Not Converted");
}

QString QMBSiteChange::informativeText() const
{
    QStringList parts;
    if (!m_currencies.isEmpty()) {
        // The amounts stand as they were typed: a price of 120.00 in one currency is no price of
        // 120.00 in another, and the seller is told to check them rather than shown a converted
        // listing that is not.
        parts << dw::localized("The new eBay site lists in another currency. The prices of these listings were kept "
                               "as numbers and not converted: please check every price and shipping cost before you "
                               "list.") +
                     QStringLiteral("\n\n") + m_currencies.join(u'\n');
    }
    if (!m_removedServices.isEmpty()) {
        parts << dw::localized("The new eBay site does not offer these shipping services, so they were removed from "
                               "the listings: please choose the site's services before you list.") +
                     QStringLiteral("\n\n") + m_removedServices.join(u'\n');
    }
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
