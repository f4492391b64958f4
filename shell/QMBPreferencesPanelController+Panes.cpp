// The panes of the preferences window and its toolbar, laid out in code.
#include "shell/QMBPreferencesPanelController.h"

#include "DWKit/widgets/NSToolbar+DWExtensions.h"
#include "model/QMPreferencesManager.h"
#include "model/QMSiteDescriptionManager.h"
#include "model/widgets/QMCommonPrefsController.h"
#include "platform/core/CocoaNumbers.h"
#include "platform/core/Localization.h"
#include "platform/widgets/ApplicationImage.h"
#include "platform/widgets/ReadableColors.h"
#include "shell/QMBUserDefaultsBinding.h"

#include <QActionGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// eBay's page counters (the listing's counterType).
constexpr std::pair<const char*, int> kCounters[] = {
    {"No counter", 0}, {"Basic style", 1}, {"Retro style", 2}, {"Hidden", 3}};
// Each title is paired with the tag that the picture-size popup keeps as item data, and the
// binding stores that tag under "ImageSizePopupTag". The row order is the popup order.
// fillImageSizePopup walks the table from the top and can drop the first two rows (tags 199 and
// 200).
constexpr std::pair<const char*, int> kImageSizes[] = {{"Original size", 199},
                                                       {"1024 × 768 pixels", 200},
                                                       {"800 × 600 pixels", 201},
                                                       {"640 × 480 pixels", 202},
                                                       {"400 × 300 pixels", 203}};
// The popup stores the system constant of the chosen row under "ImageUploadingSystem", not its
// position. Moving rows changes only the order shown, never the values saved.
constexpr std::pair<const char*, int> kUploadSystems[] = {
    {"eBay Picture Services", kQMImageUploadingSystemEPS},
    {"MobileMe", kQMImageUploadingSystemDotMac},
    {"Own FTP Server", kQMImageUploadingSystemOwnFTPServer},
    {"Own WebDAV Server", kQMImageUploadingSystemWebDAVServer},
    {"Quillmart Picture Server", kQMImageUploadingSystemDunmerrowImageServer}};

// One toolbar entry. The strings are untranslated keys: buildToolbar passes the three texts
// through dw::localized and the image name through dw::applicationIcon.
struct PaneItem
{
    // Becomes the action's object name, and toolbarItemForPane finds the action by it. Each entry
    // therefore needs its own identifier.
    const char* identifier;
    // The action's text. The button shows mnemonicLabel instead, so the two must name the same
    // thing.
    const char* label;
    // The label with its mnemonic: Alt and the letter show the pane.
    const char* mnemonicLabel;
    const char* toolTip;
    const char* image;
};
// In pane-index order: the toolbar maps a pane index to its item through this list.
constexpr PaneItem kPaneItems[] = {
    {"General", "General", "&General", "Set General Preferences", "PrefsGeneral"},
    {"ItemDefaults", "New Templates", "&New Templates", "Set Defaults for newly created Auction Templates",
     "PrefsItem"},
    {"Token", "Account", "&Account", "Manage your eBay Account and the Security Token", "PrefsToken"},
    {"Categories", "Categories", "&Categories", "Update eBay Categories Data", "PrefsCategories"},
    {"Update", "Update", "&Update", "Set Update Preferences", "PrefsUpdate"},
    {"ImageServer", "Image Server", "&Image Server", "Set Image Server Preferences", "PrefsImageServer"},
};
// The order the toolbar shows its items in; -1 is a separator.
constexpr int kToolbarOrder[] = {0, -1, 1, 5, 2, 3, 4};

// The pane starts without a parent. It is deleted with the window only once it is placed in a
// widget hierarchy. Its object name lets findChild and tests reach it.
QWidget* paneWidget(const char* objectName)
{
    auto* pane = new QWidget;
    pane->setObjectName(QLatin1String(objectName));
    return pane;
}

// Plain text keeps a '<' or '&' in a translation from being read as markup. Word wrap lets the
// explanation fold to the pane's width instead of widening the window.
QLabel* noteLabel(const QString& text)
{
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    dw::useSecondaryTextColor(label);
    return label;
}

// Used for values the program writes (account, versions, summaries). They can be selected for
// copying but not edited, and are shown as plain text whatever they contain.
QLabel* valueLabel(const char* objectName)
{
    auto* label = new QLabel;
    label->setObjectName(QLatin1String(objectName));
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// A sunken horizontal rule between groups of settings inside a pane.
QFrame* separator()
{
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// AllNonFixedFieldsGrow stretches every field to the column width except those with a fixed size
// policy. A numberField therefore keeps its own width inside a form.
QFormLayout* formLayout()
{
    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setHorizontalSpacing(12);
    form->setVerticalSpacing(8);
    return form;
}

// Passing the pane to the constructor installs the layout on it. Callers only add rows, and the
// trailing addStretch in each pane keeps the rows at the top.
QVBoxLayout* paneLayout(QWidget* pane)
{
    auto* layout = new QVBoxLayout(pane);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(12);
    return layout;
}

// A check box in front of the control it switches on.
QWidget* switchedRow(QCheckBox* checkBox, QWidget* control)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(checkBox);
    // A control of limited width (an amount, a number of days) stays beside its check box.
    const bool narrow =
        control->maximumWidth() < QWIDGETSIZE_MAX || control->sizePolicy().horizontalPolicy() == QSizePolicy::Fixed;
    // A narrow control gets stretch factor 0 and the trailing stretch takes the spare width. For
    // example, amountField caps its width at 120, so that check is true, and numberField is Fixed.
    // The design template popup has neither, so it gets factor 1 and fills the row.
    layout->addWidget(control, narrow ? 0 : 1);
    if (narrow)
        layout->addStretch(1);
    // From here on the control is enabled exactly while its box is checked.
    QObject::connect(checkBox, &QCheckBox::toggled, control, &QWidget::setEnabled);
    // toggled is emitted only on a change. The state the box already has, possibly set by a
    // binding made before this call, must be applied once by hand.
    control->setEnabled(checkBox->isChecked());
    return row;
}

// A summary text with the button that edits it.
QWidget* summaryRow(QLabel* summary, QPushButton* button)
{
    // The summary gets stretch factor 1 and the button its size hint. The row is one form field.
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    summary->setWordWrap(true);
    summary->setTextFormat(Qt::PlainText);
    // Without a minimum width, a wrapping label can shrink to a very narrow column of short lines.
    // 260 pixels keeps a summary readable.
    summary->setMinimumWidth(260);
    layout->addWidget(summary, 1);
    // Top alignment keeps the button level with the first line of the summary when the summary
    // wraps over several lines.
    layout->addWidget(button, 0, Qt::AlignTop);
    return row;
}

// The 120-pixel cap makes switchedRow treat the field as narrow, so it stays beside its check box.
// Amounts are right-aligned.
QLineEdit* amountField(const char* objectName)
{
    auto* field = new QLineEdit;
    field->setObjectName(QLatin1String(objectName));
    field->setMaximumWidth(120);
    field->setAlignment(Qt::AlignRight);
    return field;
}

// A number with its unit ("3 business days"): as wide as its longest text at the desktop's font,
// no wider, so that a larger font never cuts the unit.
QSpinBox* numberField(const char* objectName, int minimum, int maximum, const QString& suffix)
{
    auto* field = new QSpinBox;
    field->setObjectName(QLatin1String(objectName));
    field->setRange(minimum, maximum);
    field->setSuffix(suffix);
    // A Fixed horizontal policy makes the width equal the size hint. QSpinBox computes that hint
    // from its longest text, the maximum plus the suffix, so neither the form nor switchedRow
    // stretches or squeezes it.
    field->setSizePolicy(QSizePolicy::Fixed, field->sizePolicy().verticalPolicy());
    return field;
}

// Check boxes and buttons get object names so that they can be found with findChild by name.
QCheckBox* checkBox(const QString& title, const char* objectName)
{
    auto* box = new QCheckBox(title);
    box->setObjectName(QLatin1String(objectName));
    return box;
}

QPushButton* pushButton(const QString& title, const char* objectName)
{
    auto* button = new QPushButton(title);
    button->setObjectName(QLatin1String(objectName));
    return button;
}

} // namespace

void QMBPreferencesPanelController::buildToolbar()
{
    // The toolbar's object name is how toolbarItemForPane finds it again later.
    auto* toolbar = new QToolBar;
    toolbar->setObjectName(QStringLiteral("PreferencesToolBar"));
    toolbar->setMovable(false);
    toolbar->setFloatable(false);
    toolbar->setContextMenuPolicy(Qt::PreventContextMenu);
    toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    toolbar->setIconSize(QSize(32, 32));
    // An exclusive group unchecks the other actions when one is checked, so the toolbar always
    // marks a single pane.
    m_toolbarGroup = new QActionGroup(this);
    m_toolbarGroup->setExclusive(true);
    // Toolbar position and pane index differ. With the order {0, -1, 1, 5, 2, 3, 4} the toolbar
    // shows General, a separator, New Templates, Image Server, Account, Categories and Update,
    // while Image Server keeps pane index 5.
    for (const int index : kToolbarOrder) {
        if (index < 0) {
            toolbar->addSeparator();
            continue;
        }
        const PaneItem& item = kPaneItems[index];
        // The action is parented to the toolbar and deleted with it.
        auto* action = new QAction(dw::localized(item.label), toolbar);
        action->setObjectName(QLatin1String(item.identifier));
        // The item's button shows this text, its mnemonic underlined (the action's own text would
        // lose it).
        action->setIconText(dw::localized(item.mnemonicLabel));
        action->setToolTip(dw::localized(item.toolTip));
        action->setIcon(dw::applicationIcon(QLatin1String(item.image)));
        action->setCheckable(true);
        // The action carries its pane index, so the pane can be read off it without knowing its
        // place in the toolbar.
        action->setProperty(dw::kTagProperty, index);
        m_toolbarGroup->addAction(action);
        toolbar->addAction(action);
        // A click on an item asks for its pane; the check may refuse and put the selection back.
        connect(action, &QAction::triggered, this, [this, index] { changeToViewAtIndex(index, true); });
    }
    addToolBar(Qt::TopToolBarArea, toolbar);

    // The panes from the keyboard too (the toolbar's items take no focus): Ctrl+Tab and
    // Ctrl+Page Down show the next pane in the toolbar's order, Ctrl+Shift+Tab and Ctrl+Page Up the
    // one before, round the ends.
    const auto stepKeys = [this](const char* name, const QList<QKeySequence>& keys, int step) {
        // The step actions belong to the controller and are added to it with addAction. Their
        // shortcuts only fire for a widget they are added to, so they work anywhere in the window
        // without a visible button.
        auto* action = new QAction(this);
        action->setObjectName(QLatin1String(name));
        action->setShortcuts(keys);
        connect(action, &QAction::triggered, this, [this, step] { showNeighbouringPane(step); });
        addAction(action);
    };
    stepKeys("nextPaneAction", {QKeySequence(Qt::CTRL | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_PageDown)}, 1);
    // A key event names Shift with Tab as Backtab, but the shortcuts look the keys of the display
    // up as Ctrl+Shift+Tab (and Ctrl+Backtab, which would make a second, ambiguous match).
    stepKeys("previousPaneAction",
             {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab),
              QKeySequence(Qt::CTRL | Qt::Key_PageUp)},
             -1);
}

// Goes through changeToViewAtIndex with the same argument as a toolbar click, so a refused change
// behaves the same from the keyboard.
void QMBPreferencesPanelController::showNeighbouringPane(int step)
{
    // The toolbar order without separators, {0, 1, 5, 2, 3, 4}. Steps follow what the seller sees,
    // not the pane indices.
    QList<int> order;
    for (const int index : kToolbarOrder) {
        if (index >= 0)
            order.append(index);
    }
    const auto count = int(order.size());
    // indexOf gives -1 when the current pane is not in the list. It is clamped to the first
    // position.
    const int at = std::max(0, int(order.indexOf(m_currentPane)));
    // step % count keeps the step inside (-count, count), and adding count makes the sum
    // non-negative before the final modulo. For example, from General at position 0 with step -1:
    // (0 - 1 + 6) % 6 = 5, which is Update (pane 4). From Image Server at position 2 with step 1
    // the result is position 3, Account (pane 2).
    changeToViewAtIndex(order.at((at + step % count + count) % count), true);
}

void QMBPreferencesPanelController::focusFirstFieldOfPane()
{
    // value() gives nullptr for a pane that has not been made. Nothing then gets the focus.
    QWidget* pane = m_views.value(m_currentPane);
    if (!pane)
        return;
    // The focus chain holds the pane's controls in the order Tab visits them.
    for (QWidget* widget = pane->nextInFocusChain(); widget && widget != pane; widget = widget->nextInFocusChain()) {
        // The widget must lie inside the pane, since the chain continues into the toolbar and
        // other panes. It must also be visible relative to the pane, so this works before the
        // window shows, and be enabled and accept Tab. Labels with no focus policy are passed
        // over.
        if (pane->isAncestorOf(widget) && widget->isVisibleTo(pane) && widget->isEnabled() &&
            (widget->focusPolicy() & Qt::TabFocus) != 0) {
            widget->setFocus(Qt::TabFocusReason);
            return;
        }
    }
    // A pane none of whose controls can act now (the accounts while the keyring cannot be read)
    // takes the focus itself: with none in the window, the keys that leave the pane went nowhere.
    pane->setFocus(Qt::TabFocusReason);
}

QAction* QMBPreferencesPanelController::toolbarItemForPane(int index) const
{
    // An index outside 0 to PaneCount - 1 gives nullptr rather than reading past kPaneItems.
    if (index < 0 || index >= PaneCount)
        return nullptr;
    // The lookup uses the identifier from kPaneItems, which buildToolbar also set as the action's
    // object name. Renaming one without the other breaks the match.
    return dw::itemWithIdentifier(findChild<QToolBar*>(QStringLiteral("PreferencesToolBar")),
                                  QLatin1String(kPaneItems[index].identifier));
}

QWidget* QMBPreferencesPanelController::makeGeneralView()
{
    auto* pane = paneWidget("generalView");
    // The site popup and location field are kept as members because later methods read them. The
    // currency, country and region popups are only handed to QMCommonPrefsController.
    m_sitePopup = new QComboBox;
    m_sitePopup->setObjectName(QStringLiteral("sitePopup"));
    auto* currencyPopup = new QComboBox;
    currencyPopup->setObjectName(QStringLiteral("currencyPopup"));
    auto* countryPopup = new QComboBox;
    countryPopup->setObjectName(QStringLiteral("countryPopup"));
    auto* regionPopup = new QComboBox;
    regionPopup->setObjectName(QStringLiteral("regionPopup"));
    auto* zipField = new QLineEdit;
    zipField->setObjectName(QStringLiteral("zipCodeField"));
    zipField->setMaximumWidth(160);
    m_locationField = new QLineEdit;
    m_locationField->setObjectName(QStringLiteral("locationField"));
    m_locationField->setPlaceholderText(dw::localized("Town or area, as buyers should see it"));
    // The zip code and location text are saved under these preference keys through the shared
    // bindings.
    m_bindings->bindText(zipField, QStringLiteral("zipCode"));
    m_bindings->bindText(m_locationField, QStringLiteral("location"));

    m_commonPrefsController = new QMCommonPrefsController(this);
    m_commonPrefsController->setSitePopup(m_sitePopup);
    m_commonPrefsController->setCurrencyPopup(currencyPopup);
    m_commonPrefsController->setCountryPopup(countryPopup);
    m_commonPrefsController->setRegionPopup(regionPopup);
    m_commonPrefsController->setLocationTextField(m_locationField);
    // awakeFromNib runs only after all five controls have been handed to the common controller.
    m_commonPrefsController->awakeFromNib();
    // Durations, payment and shipping summaries and the category versions follow the site.
    connect(m_sitePopup, &QComboBox::activated, this, [this] {
        fillDurationPopup();
        updatePaymentOptionsField();
        updateShippingOptionsField();
        updateCategoryVersionFields();
    });

    auto* markFees =
        checkBox(dw::localized("Mark the fields of options that cost extra fees"), "markExtraFeesCheckbox");
    m_bindings->bindCheckBox(markFees, QStringLiteral("markExtraFees"));
    // Each toggle of the box posts the highlight state, so the fields that mark extra fees can
    // follow it.
    connect(markFees, &QCheckBox::toggled, this,
            &QMBPreferencesPanelController::postHighlightableTextFieldStateNotification);
    m_feesColorButton = pushButton(dw::localized("Colour…"), "feesHighlightColorButton");
    connect(m_feesColorButton, &QPushButton::clicked, this, [this] {
        // The dialog opens on the current colour. A cancelled dialog returns an invalid colour,
        // which leaves the setting unchanged.
        const QColor color = QColorDialog::getColor(m_feesHighlightColor, this, dw::localized("Fee Highlight Colour"));
        if (color.isValid())
            setFeesHighlightColor(color);
    });
    // The colour button sits beside the fee box, and the stretch keeps both at the left edge.
    auto* feesRow = new QWidget;
    auto* feesLayout = new QHBoxLayout(feesRow);
    feesLayout->setContentsMargins(0, 0, 0, 0);
    feesLayout->addWidget(markFees);
    feesLayout->addWidget(m_feesColorButton);
    feesLayout->addStretch(1);

    auto* form = formLayout();
    form->addRow(dw::localized("eBay site:"), m_sitePopup);
    form->addRow(dw::localized("Currency:"), currencyPopup);
    form->addRow(dw::localized("Country:"), countryPopup);
    form->addRow(dw::localized("Region:"), regionPopup);
    form->addRow(dw::localized("ZIP code:"), zipField);
    form->addRow(dw::localized("Item location:"), m_locationField);
    auto* layout = paneLayout(pane);
    layout->addWidget(noteLabel(dw::localized("The eBay site you sell on and where your items are. New listings "
                                              "start with these settings.")));
    layout->addLayout(form);
    layout->addWidget(separator());
    layout->addWidget(feesRow);
    layout->addStretch(1);
    return pane;
}

void QMBPreferencesPanelController::fillDurationPopup()
{
    const auto& preferences = QMPreferencesManager::sharedInstance();
    // The durations of the default site, keyed by day count as text, with "GTC" for until
    // cancelled. An empty map leaves the popup empty.
    const QVariantMap durations =
        QMSiteDescriptionManager::sharedInstance().itemDurationForSiteID(preferences.defaultSiteIDAsString());
    QList<std::pair<qint64, QString>> items;
    for (auto it = durations.cbegin(); it != durations.cend(); ++it) {
        // "GTC" (until cancelled) is kept as 1000 days, as listings store it.
        const qint64 days = it.key() == QLatin1String("GTC") ? 1000 : dw::integerValue(it.key());
        // Titles are looked up in the "ManualLocalizable" table.
        items.append({days, dw::localized(it.value().toString(), "ManualLocalizable")});
    }
    // QVariantMap orders its keys as text, so "10" would come before "3". Sorting the pairs by day
    // count gives, for example, 3, 5, 7, 10 and GTC as 1000, last. Equal counts fall back to the
    // title.
    std::sort(items.begin(), items.end());
    m_durationPopup->clear();
    for (const auto& [days, title] : items)
        m_durationPopup->addItem(title, QVariant(qlonglong(days)));
    // clear() dropped the item the binding had selected. The refresh applies the stored duration
    // to the new items. The binding was made on the still-empty popup in makeItemDefaultsView.
    m_bindings->refresh();
}

QWidget* QMBPreferencesPanelController::makeItemDefaultsView()
{
    auto* pane = paneWidget("itemDefaultsView");
    m_durationPopup = new QComboBox;
    m_durationPopup->setObjectName(QStringLiteral("durationPopup"));
    m_bindings->bindTag(m_durationPopup, QStringLiteral("defaultDuration"));
    fillDurationPopup();

    // These boxes have no title because the form row's caption labels them. switchedRow puts each
    // in front of the field it enables.
    auto* useStartingBid = checkBox(QString(), "useStartingBidCheckbox");
    auto* startingBid = amountField("minimumBidField");
    m_bindings->bindCheckBox(useStartingBid, QStringLiteral("useStartingBid"));
    m_bindings->bindAmount(startingBid, QStringLiteral("defaultMinimumBid"));
    auto* useBuyItNow = checkBox(QString(), "useBuyItNowCheckbox");
    auto* buyItNow = amountField("buyItNowPriceField");
    m_bindings->bindCheckBox(useBuyItNow, QStringLiteral("useBuyItNow"));
    m_bindings->bindAmount(buyItNow, QStringLiteral("defaultBuyItNowPrice"));
    auto* reservedPriceCheckbox = checkBox(QString(), "reservedPriceCheckbox");
    auto* reservedPriceTextField = amountField("reservedPriceTextField");
    m_bindings->bindCheckBox(reservedPriceCheckbox, QStringLiteral("useReservePrice"));
    m_bindings->bindAmount(reservedPriceTextField, QStringLiteral("reservePrice"));
    auto* privateListing =
        checkBox(dw::localized("Private listing (bidders stay anonymous)"), "privateAuctionCheckbox");
    m_bindings->bindCheckBox(privateListing, QStringLiteral("defaultPrivateAuction"));
    auto* useDispatchTime = checkBox(QString(), "useDispatchTimeMaxCheckbox");
    // Handling time is kept to 0 through 30 business days.
    auto* dispatchTime = numberField("dispatchTimeMaxField", 0, 30, dw::localized(" business days"));
    m_bindings->bindCheckBox(useDispatchTime, QStringLiteral("useDispatchTimeMax"));
    m_bindings->bindInteger(dispatchTime, QStringLiteral("dispatchTimeMax"));
    auto* counterPopup = new QComboBox;
    counterPopup->setObjectName(QStringLiteral("counterPopup"));
    // The popup keeps the counter value from kCounters as item data, and the binding stores that
    // value under "CounterType".
    for (const auto& [title, tag] : kCounters)
        counterPopup->addItem(dw::localized(title), tag);
    m_bindings->bindTag(counterPopup, QStringLiteral("CounterType"));

    // The payment, shipping and returns summaries are members because other methods, such as
    // updatePaymentOptionsField, write them. Each Edit button opens the matching editor.
    m_defaultPaymentOptionsField = valueLabel("defaultPaymentOptionsField");
    auto* payment = pushButton(dw::localized("Edit…"), "showPaymentPanelButton");
    connect(payment, &QPushButton::clicked, this, &QMBPreferencesPanelController::showPaymentPanel);
    m_defaultShippingOptionsField = valueLabel("defaultShippingOptionsField");
    auto* shipping = pushButton(dw::localized("Edit…"), "showShippingOptionsPanelButton");
    connect(shipping, &QPushButton::clicked, this, &QMBPreferencesPanelController::showShippingOptionsPanel);
    m_defaultReturnPolicyField = valueLabel("defaultReturnPolicyField");
    auto* returns = pushButton(dw::localized("Edit…"), "editReturnPoliciesButton");
    connect(returns, &QPushButton::clicked, this, &QMBPreferencesPanelController::editReturnPoliciesAction);

    auto* useDesign = checkBox(QString(), "useDesignTemplateCheckbox");
    m_bindings->bindCheckBox(useDesign, QStringLiteral("defaultUseDesignTemplate"));
    m_designTemplatePopup = new QComboBox;
    m_designTemplatePopup->setObjectName(QStringLiteral("designTemplatePopup"));
    // The design template popup has no binding. A choice made by the seller goes to
    // designTemplatePopupChanged.
    connect(m_designTemplatePopup, &QComboBox::activated, this,
            &QMBPreferencesPanelController::designTemplatePopupChanged);

    auto* form = formLayout();
    form->addRow(dw::localized("Duration:"), m_durationPopup);
    form->addRow(dw::localized("Starting bid:"), switchedRow(useStartingBid, startingBid));
    form->addRow(dw::localized("Buy It Now price:"), switchedRow(useBuyItNow, buyItNow));
    // Unlike the other captions, the reserve price caption is its own named label, so it can be
    // reached by its object name.
    auto* reservedPriceCaption = new QLabel(dw::localized("Reserve price:"));
    reservedPriceCaption->setObjectName(QStringLiteral("reservedPriceCaption"));
    form->addRow(reservedPriceCaption, switchedRow(reservedPriceCheckbox, reservedPriceTextField));
    form->addRow(dw::localized("Handling time:"), switchedRow(useDispatchTime, dispatchTime));
    form->addRow(dw::localized("Page counter:"), counterPopup);
    // An empty caption puts the private listing box in the field column, under the controls above
    // it.
    form->addRow(QString(), privateListing);
    form->addRow(dw::localized("Design template:"), switchedRow(useDesign, m_designTemplatePopup));
    auto* terms = formLayout();
    terms->addRow(dw::localized("Payment:"), summaryRow(m_defaultPaymentOptionsField, payment));
    terms->addRow(dw::localized("Shipping:"), summaryRow(m_defaultShippingOptionsField, shipping));
    terms->addRow(dw::localized("Returns:"), summaryRow(m_defaultReturnPolicyField, returns));

    auto* layout = paneLayout(pane);
    layout->addWidget(noteLabel(dw::localized("Every new listing starts with these settings.")));
    layout->addLayout(form);
    layout->addWidget(separator());
    layout->addLayout(terms);
    layout->addStretch(1);
    return pane;
}

QWidget* QMBPreferencesPanelController::makeTokenView()
{
    auto* pane = paneWidget("tokenView");
    m_accountNameField = valueLabel("accountNameField");
    m_tokenDownloadDateField = valueLabel("tokenDownloadDateField");
    m_accountCountField = noteLabel(QString());
    m_accountCountField->setObjectName(QStringLiteral("accountCountField"));
    // Authorizing asks for a new token through refreshToken.
    m_authorizeButton = pushButton(dw::localized("Authorize..."), "authorizeButton");
    connect(m_authorizeButton, &QPushButton::clicked, this, &QMBPreferencesPanelController::refreshToken);
    m_deleteAccountButton = pushButton(dw::localized("Delete Account"), "deleteAccountButton");
    connect(m_deleteAccountButton, &QPushButton::clicked, this, &QMBPreferencesPanelController::deleteAccount);
    m_paypalAddressTextField = new QLineEdit;
    m_paypalAddressTextField->setObjectName(QStringLiteral("paypalAddressTextField"));
    m_paypalAddressTextField->setPlaceholderText(dw::localized("name@example.com"));
    // editingFinished fires on Return or when the field loses focus. The address is passed on
    // without surrounding spaces.
    connect(m_paypalAddressTextField, &QLineEdit::editingFinished, this,
            [this] { setPaypalEmailAddress(m_paypalAddressTextField->text().trimmed()); });

    auto* buttons = new QWidget;
    auto* buttonsLayout = new QHBoxLayout(buttons);
    buttonsLayout->setContentsMargins(0, 0, 0, 0);
    buttonsLayout->addWidget(m_authorizeButton);
    buttonsLayout->addWidget(m_deleteAccountButton);
    buttonsLayout->addStretch(1);
    auto* form = formLayout();
    form->addRow(dw::localized("eBay account:"), m_accountNameField);
    form->addRow(dw::localized("Token obtained:"), m_tokenDownloadDateField);
    // The account count has no caption. It sits under the values above it as a note.
    form->addRow(QString(), m_accountCountField);
    form->addRow(QString(), buttons);
    form->addRow(dw::localized("PayPal address:"), m_paypalAddressTextField);
    auto* layout = paneLayout(pane);
    layout->addWidget(noteLabel(dw::localized(
        "Quillmart lists your items with an access token that eBay issues when you authorize Quillmart for your "
        "account. The token is kept in your keyring. Refresh it when eBay no longer accepts it.")));
    layout->addLayout(form);
    layout->addStretch(1);
    return pane;
}

QWidget* QMBPreferencesPanelController::makeCategoriesView()
{
    auto* pane = paneWidget("categoriesView");
    m_categorySiteField = valueLabel("categorySiteField");
    m_categoryTreeVersionField = valueLabel("categoryTreeVersionField");
    m_csMappingsVersionField = valueLabel("csMappingsVersionField");
    m_attributeDataVersionField = valueLabel("attributeDataVersionField");
    // The check interval runs from 1 to 365 days.
    auto* interval = numberField("categoriesCheckIntervalField", 1, 365, dw::localized(" days"));
    m_bindings->bindInteger(interval, QStringLiteral("categoriesCheckInterval"));
    auto* check = pushButton(dw::localized("Check Now"), "checkForCategoriesButton");
    connect(check, &QPushButton::clicked, this, &QMBPreferencesPanelController::checkForCategories);
    auto* warnings = pushButton(dw::localized("Show All Warnings"), "showAllWarningsButton");
    connect(warnings, &QPushButton::clicked, this, &QMBPreferencesPanelController::showAllWarnings);

    auto* form = formLayout();
    form->addRow(dw::localized("eBay site:"), m_categorySiteField);
    form->addRow(dw::localized("Category tree version:"), m_categoryTreeVersionField);
    form->addRow(dw::localized("Item specifics mappings:"), m_csMappingsVersionField);
    form->addRow(dw::localized("Item specifics data:"), m_attributeDataVersionField);
    form->addRow(dw::localized("Look for new data every:"), interval);
    auto* checkRow = new QHBoxLayout;
    checkRow->addWidget(check);
    checkRow->addStretch(1);
    form->addRow(QString(), checkRow);
    auto* layout = paneLayout(pane);
    layout->addWidget(noteLabel(dw::localized(
        "Quillmart keeps eBay’s categories and item specifics of your site on this computer. A version of 0 means "
        "that the data has not been downloaded yet.")));
    layout->addLayout(form);
    layout->addWidget(separator());
    layout->addWidget(noteLabel(dw::localized("Warnings you chose not to see again appear again after this:")));
    layout->addWidget(warnings, 0, Qt::AlignLeft);
    layout->addStretch(1);
    // Runs last, after the four version labels exist, because it writes into them.
    updateCategoryVersionFields();
    return pane;
}

QWidget* QMBPreferencesPanelController::makeUpdateView()
{
    auto* pane = paneWidget("updateView");
    auto* checkAtStart =
        checkBox(dw::localized("Look for new versions when Quillmart starts"), "shouldCheckForUpdatesCheckbox");
    m_bindings->bindCheckBox(checkAtStart, QStringLiteral("shouldCheckForUpdates"));
    auto* background = checkBox(dw::localized("Download and install new versions without asking"),
                                "updaterDownloadInBackgroundCheckbox");
    m_bindings->bindCheckBox(background, QStringLiteral("updaterDownloadInBackground"));
    auto* systemInfo = checkBox(dw::localized("Include anonymous system information (system and program version)"),
                                "includeSystemInformationCheckbox");
    m_bindings->bindCheckBox(systemInfo, QStringLiteral("shouldIncludeSystemInformationForUpdates"));
    m_lastUpdateCheckField = valueLabel("lastUpdateCheckField");
    auto* check = pushButton(dw::localized("Check Now"), "checkForUpdatesButton");
    connect(check, &QPushButton::clicked, this, &QMBPreferencesPanelController::checkForUpdates);
    auto* row = new QHBoxLayout;
    row->addWidget(check);
    // The last check text takes the width the Check Now button leaves.
    row->addWidget(m_lastUpdateCheckField, 1);

    auto* layout = paneLayout(pane);
    layout->addWidget(checkAtStart);
    layout->addWidget(background);
    layout->addWidget(systemInfo);
    layout->addWidget(separator());
    layout->addLayout(row);
    layout->addStretch(1);
    return pane;
}

void QMBPreferencesPanelController::fillImageSizePopup(bool forDunmerrowServer)
{
    // The popup is emptied and refilled, so calling this again for the other server does not
    // duplicate sizes.
    m_serverImageSizePopup->clear();
    for (const auto& [title, tag] : kImageSizes) {
        // The maker's server takes no picture larger than 800 × 600.
        if (forDunmerrowServer && (tag == 199 || tag == 200))
            continue;
        m_serverImageSizePopup->addItem(dw::localized(title), tag);
    }
}

QWidget* QMBPreferencesPanelController::makeImageServerView()
{
    auto* pane = paneWidget("imageServerView");
    m_imageUploadSystemPopup = new QComboBox;
    m_imageUploadSystemPopup->setObjectName(QStringLiteral("imageUploadSystemPopup"));
    for (const auto& [title, tag] : kUploadSystems)
        m_imageUploadSystemPopup->addItem(dw::localized(title), tag);
    m_bindings->bindTag(m_imageUploadSystemPopup, QStringLiteral("ImageUploadingSystem"));
    connect(m_imageUploadSystemPopup, &QComboBox::activated, this,
            &QMBPreferencesPanelController::imageUploadSystemDidChange);
    m_imageSystemSummaryTextField = noteLabel(QString());
    m_imageSystemSummaryTextField->setObjectName(QStringLiteral("imageSystemSummaryTextField"));
    m_imageSystemSummaryTextField->setForegroundRole(QPalette::WindowText);
    // Three lines of room keep the pane from changing height when the summary of another system is
    // longer.
    m_imageSystemSummaryTextField->setMinimumHeight(m_imageSystemSummaryTextField->fontMetrics().lineSpacing() * 3);
    m_serverImageSizePopup = new QComboBox;
    m_serverImageSizePopup->setObjectName(QStringLiteral("serverImageSizePopup"));
    // All five sizes are present before the binding is made, so any stored tag has an item to
    // select.
    fillImageSizePopup(false);
    m_bindings->bindTag(m_serverImageSizePopup, QStringLiteral("ImageSizePopupTag"));

    m_proxyServerField = valueLabel("proxyServerField");
    m_proxyUserField = new QLineEdit;
    m_proxyUserField->setObjectName(QStringLiteral("proxyUserField"));
    m_proxyPasswordField = new QLineEdit;
    m_proxyPasswordField->setObjectName(QStringLiteral("proxyPasswordField"));
    // Password echo hides the typed characters.
    m_proxyPasswordField->setEchoMode(QLineEdit::Password);
    m_proxyStatusField = noteLabel(QString());
    m_proxyStatusField->setObjectName(QStringLiteral("proxyStatusField"));
    // The pane is as high as its layout when it is shown; the keyring's answer, longer than the
    // line shown while it is awaited, arrives later and must fit.
    m_proxyStatusField->setMinimumHeight(m_proxyStatusField->fontMetrics().lineSpacing() * 3);
    // Both fields share one handler: finishing an edit in either stores the account. The status
    // line changes only when storing fails, and then shows the error.
    for (QLineEdit* field : {m_proxyUserField, m_proxyPasswordField}) {
        connect(field, &QLineEdit::editingFinished, this, [this] {
            QString error;
            if (!storeProxyAccount(&error))
                m_proxyStatusField->setText(error);
        });
    }
    // The proxy server, account and status are grouped in their own box under the upload settings.
    auto* proxy = new QGroupBox(dw::localized("Proxy"));
    proxy->setObjectName(QStringLiteral("proxyBox"));
    auto* proxyForm = formLayout();
    proxyForm->addRow(dw::localized("Proxy server:"), m_proxyServerField);
    proxyForm->addRow(dw::localized("User name:"), m_proxyUserField);
    proxyForm->addRow(dw::localized("Password:"), m_proxyPasswordField);
    proxyForm->addRow(QString(), m_proxyStatusField);
    proxy->setLayout(proxyForm);

    auto* form = formLayout();
    form->addRow(dw::localized("Upload pictures to:"), m_imageUploadSystemPopup);
    form->addRow(QString(), m_imageSystemSummaryTextField);
    form->addRow(dw::localized("Picture size:"), m_serverImageSizePopup);
    auto* layout = paneLayout(pane);
    layout->addLayout(form);
    layout->addWidget(proxy);
    layout->addStretch(1);
    return pane;
}
