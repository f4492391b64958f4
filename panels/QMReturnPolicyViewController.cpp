/*
 * Builds a dialog that edits the return policy of one or more listings, fills it from the first
 * listing and the site description manager, and writes it into every listing on OK. The
 * constructor creates the widgets and then calls updateUI, which records for each of the three
 * choices whether the first listing's site supports it and hides the label and popup of each
 * unsupported row. setReturnPoliciesInItems later writes only the supported choices, while the
 * accepted flag and the details text are always written. Each popup entry carries its option code
 * as item data, and that code, not the shown name, is what gets stored.
 */
#include "panels/QMReturnPolicyViewController.h"

#include "model/QMEbayItem.h"
#include "model/QMListingSiteFit.h"
#include "model/QMSiteDescriptionManager.h"

#include "platform/core/DWAssert.h"
#include "platform/core/Localization.h"
#include "platform/widgets/DialogButtons.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

QMReturnPolicyViewController::QMReturnPolicyViewController(const QList<std::shared_ptr<QMEbayItem>>& items,
                                                           QWidget* parent)
    : QDialog(parent), m_items(items)
{
    // updateUI reads m_items.first(), which needs at least one listing.
    DW_ASSERT(!items.isEmpty(), "Can not run QMReturnPolicyViewController with zero items");
    setObjectName(QStringLiteral("returnPolicyView"));
    setWindowTitle(dw::localized("Return Policy"));

    m_returnsAcceptedCheckbox = new QCheckBox(dw::localized("Returns accepted"), this);
    m_returnsAcceptedCheckbox->setObjectName(QStringLiteral("returnsAcceptedCheckbox"));

    auto* grid = new QGridLayout;
    grid->setColumnStretch(1, 1);
    // Adds a label and popup as the grid's next row and fills the given member list with both, so
    // updateUI can show or hide the pair together.
    auto addChoice = [&](const char* title, const QString& name, QList<QWidget*>& row) {
        auto* label = new QLabel(dw::localized(title), this);
        auto* popup = new QComboBox(this);
        popup->setObjectName(name);
        popup->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        // The buddy lets the label's mnemonic move focus to the popup.
        label->setBuddy(popup);
        const int line = grid->rowCount();
        grid->addWidget(label, line, 0, Qt::AlignRight);
        grid->addWidget(popup, line, 1, Qt::AlignLeft);
        row = {label, popup};
        return popup;
    };
    m_shippingCostPopup = addChoice("Return shipping paid by:", QStringLiteral("shippingCostPopup"), m_shippingCostRow);
    m_returnsWithinPopup =
        addChoice("Item must be returned within:", QStringLiteral("returnsWithinPopup"), m_returnsWithinRow);
    m_refundOptionPopup = addChoice("Refund given as:", QStringLiteral("refundOptionPopup"), m_refundOptionRow);

    auto* detailsLabel = new QLabel(dw::localized("Return policy details:"), this);
    m_detailsView = new QPlainTextEdit(this);
    m_detailsView->setObjectName(QStringLiteral("detailsView"));
    // Tab moves to the next control instead of typing a tab into the text.
    m_detailsView->setTabChangesFocus(true);
    // Tall enough for about five lines of text.
    m_detailsView->setMinimumHeight(m_detailsView->fontMetrics().lineSpacing() * 5);
    detailsLabel->setBuddy(m_detailsView);

    const auto buttons = dw::DialogButtons::okCancel(this);
    connect(buttons.ok, &QPushButton::clicked, this, &QMReturnPolicyViewController::doOK);
    connect(buttons.cancel, &QPushButton::clicked, this, &QMReturnPolicyViewController::doCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_returnsAcceptedCheckbox);
    layout->addLayout(grid);
    layout->addWidget(detailsLabel);
    // The stretch factor gives the details view any extra height of the dialog.
    layout->addWidget(m_detailsView, 1);
    layout->addWidget(buttons.box);
    setMinimumWidth(460);

    updateUI();
}

QMReturnPolicyViewController::~QMReturnPolicyViewController() = default;

bool QMReturnPolicyViewController::runSheetForItems(const QList<std::shared_ptr<QMEbayItem>>& items,
                                                    QWidget* parentWindow)
{
    // On the stack: exec() blocks until the dialog closes, and the dialog is destroyed on return.
    // Without a parent there is no window to be modal to, so the whole application is blocked
    // instead.
    QMReturnPolicyViewController sheet(items, parentWindow);
    sheet.setWindowModality(parentWindow ? Qt::WindowModal : Qt::ApplicationModal);
    return sheet.exec() == QDialog::Accepted;
}

void QMReturnPolicyViewController::updateUI()
{
    // All values come from the first listing only; on OK the other listings receive them too,
    // replacing their own.
    const QMEbayItem& item = *m_items.first();
    const auto& sites = QMSiteDescriptionManager::sharedInstance();
    const qint64 siteID = item.siteID();
    m_returnsAcceptedCheckbox->setChecked(item.returnPolicyAccepted());
    m_detailsView->setPlainText(item.returnPolicyDescription());

    // Unsupported popups are not refilled, only hidden, so they keep whatever entries they had.
    auto fill = [siteID](bool supported, const QVariantList& options, QComboBox* popup, const QString& current,
                         const QList<QWidget*>& row) {
        if (supported)
            setOptions(options, popup, current, siteID);
        for (QWidget* widget : row)
            widget->setVisible(supported);
    };
    m_supportsShippingCostPaidBy = sites.supportsReturnPolicyShippingCostPaidByOnSiteID(siteID);
    fill(m_supportsShippingCostPaidBy, sites.returnPolicyShippingCostPaidByOptionsForSiteID(siteID),
         m_shippingCostPopup, item.returnPolicyShippingCostPaidByOption(), m_shippingCostRow);
    m_supportsReturnsWithin = sites.supportsReturnPolicyReturnsWithinOnSiteID(siteID);
    fill(m_supportsReturnsWithin, sites.returnPolicyReturnsWithinOptionsForSiteID(siteID), m_returnsWithinPopup,
         item.returnPolicyReturnsWithinOption(), m_returnsWithinRow);
    m_supportsRefundDetails = sites.supportsReturnPolicyRefundDetailsOnSiteID(siteID);
    fill(m_supportsRefundDetails, sites.returnPolicyRefundDetailsOptionsForSiteID(siteID), m_refundOptionPopup,
         item.returnPolicyRefundOption(), m_refundOptionRow);
    // Done after hiding rows, so the dialog fits only the rows that remain visible.
    adjustSize();
}

void QMReturnPolicyViewController::setOptions(const QVariantList& options, QComboBox* popup,
                                              const QString& selectedOption, qint64 siteID)
{
    // Cleared first so that repeated fills do not pile up entries.
    popup->clear();
    // Stays 0 when the listing holds no value, so an empty term shows the list's first option, and
    // OK stores that option.
    int selected = 0;
    for (const QVariant& entry : options) {
        const QVariantMap option = entry.toMap();
        const QString code = option.value(QStringLiteral("option")).toString();
        // The shown name is localized; the item data keeps the site's code unchanged.
        popup->addItem(dw::localized(option.value(QStringLiteral("name")).toString()), code);
        if (code == selectedOption)
            selected = popup->count() - 1;
    }
    // A term the site's list lacks (a listing of another site or release) shows, and stays, as the
    // listing holds it: eBay's rules move faster than our list, and eBay's check answers for it.
    // Shown as the list's first, it would go for that one at OK unseen.
    if (!selectedOption.isEmpty() && popup->findData(selectedOption) < 0) {
        // Added only when the code matches no entry, so a known code is never listed twice.
        popup->addItem(QMListingSiteFit::returnTermName(selectedOption, siteID), selectedOption);
        selected = popup->count() - 1;
    }
    // An empty list with no held value leaves nothing selected; currentData() is then invalid, and
    // OK reads it as an empty code.
    popup->setCurrentIndex(popup->count() > 0 ? selected : -1);
}

void QMReturnPolicyViewController::setReturnPoliciesInItems()
{
    // Read once before the loop, so every listing receives the same values.
    const bool accepted = m_returnsAcceptedCheckbox->isChecked();
    const QString details = m_detailsView->toPlainText();
    const QString shippingCost = m_shippingCostPopup->currentData().toString();
    const QString returnsWithin = m_returnsWithinPopup->currentData().toString();
    const QString refund = m_refundOptionPopup->currentData().toString();
    for (const auto& item : m_items) {
        item->setReturnPolicyAccepted(accepted);
        item->setReturnPolicyDescription(details);
        // A hidden choice is skipped, so each listing keeps its own value for it.
        if (m_supportsShippingCostPaidBy)
            item->setReturnPolicyShippingCostPaidByOption(shippingCost);
        if (m_supportsReturnsWithin)
            item->setReturnPolicyReturnsWithinOption(returnsWithin);
        if (m_supportsRefundDetails)
            item->setReturnPolicyRefundOption(refund);
    }
}

void QMReturnPolicyViewController::doOK()
{
    setReturnPoliciesInItems();
    // Writing comes before accept(), so a true result from runSheetForItems means the listings
    // already hold the edits.
    accept();
}

void QMReturnPolicyViewController::doCancel()
{
    // Nothing has been written before OK, so closing here leaves every listing as it was.
    reject();
}
