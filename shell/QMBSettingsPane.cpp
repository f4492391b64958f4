#include "shell/QMBSettingsPane.h"

#include "model/widgets/QMListingTextLimitValidator.h"

#include "platform/core/Localization.h"
#include "platform/widgets/PlainText.h"
#include "platform/widgets/ReadableColors.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

template<class Widget>
Widget* named(Widget* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// How far a turn of pictures is: its text is its tool tip (what is being turned), shortened in its
// middle to the width the bar has when it is drawn, beside the percentage.
class PictureTurnProgressBar : public QProgressBar
{
public:
    using QProgressBar::QProgressBar;

    QString text() const override
    {
        const int percent = maximum() > minimum() ? (value() - minimum()) * 100 / (maximum() - minimum()) : 0;
        const QString percentage = dw::localized("%1%").arg(percent);
        const QFontMetrics metrics = fontMetrics();
        const int room = contentsRect().width() - metrics.horizontalAdvance(u' ' + QStringLiteral("100%")) -
                         metrics.averageCharWidth() * 2;
        return metrics.elidedText(toolTip(), Qt::ElideMiddle, std::max(room, metrics.averageCharWidth() * 8)) + u' ' +
               percentage;
    }
};

QLabel* sectionHeader(const char* title, QWidget* parent)
{
    auto* label = new QLabel(dw::localized(title), parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    label->setContentsMargins(0, 10, 0, 2);
    return label;
}

QLabel* fieldLabel(const char* title, QWidget* parent)
{
    auto* label = new QLabel(dw::localized(title), parent);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setMinimumWidth(72); // one column of labels down the pane
    return label;
}

// A label that shows a value: it wraps, and the seller can select its text. It keeps room for a
// word at its font, so that a larger desktop font widens the pane instead of cutting the words.
QLabel* valueField(const char* name, QWidget* parent)
{
    auto* label = named(new QLabel(parent), name);
    // Names from eBay's data, the seller's files and product search: shown as the text they are.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    label->setMinimumWidth(label->fontMetrics().horizontalAdvance(dw::localized("Category")));
    return label;
}

// A wrapping label breaks lines between words only, and cuts a word wider than itself where its
// edge falls ("Digitalkame"). Such a word is shown shortened with "…" instead, and the whole text
// is the field's tool tip (unless the field has one of its own, as a category's path). The text
// the controller set is kept, so that a wider field shows more of it again.
void elideWordsWiderThanTheField(QLabel* label)
{
    static const char* const kWhole = "dwWholeText";
    static const char* const kShown = "dwShownText";
    static const char* const kTip = "dwWholeTextTip";
    if (label->text() != label->property(kShown).toString())
        label->setProperty(kWhole, label->text());
    const QString whole = label->property(kWhole).toString();
    const QFontMetrics metrics = label->fontMetrics();
    // A field not on screen has no width of its own yet: it shows its text whole until it has.
    const int width = label->isVisible() ? label->contentsRect().width() : 0;
    bool elided = false;
    // Words as the label breaks them: at spaces, its line breaks kept.
    QStringList lines = whole.split(QLatin1Char('\n'));
    for (QString& line : lines) {
        QStringList words = line.split(QLatin1Char(' '));
        for (QString& word : words) {
            if (width > 0 && metrics.horizontalAdvance(word) > width) {
                word = metrics.elidedText(word, Qt::ElideRight, width);
                elided = true;
            }
        }
        line = words.join(QLatin1Char(' '));
    }
    const QString shown = lines.join(QLatin1Char('\n'));
    if (shown != label->text())
        label->setText(shown);
    label->setProperty(kShown, shown);
    const QString ownTip = label->property(kTip).toString();
    const bool tipIsOurs = !ownTip.isEmpty() && label->toolTip() == ownTip;
    if (elided && (label->toolTip().isEmpty() || tipIsOurs)) {
        label->setToolTip(dw::plainToolTip(whole));
        label->setProperty(kTip, label->toolTip());
    } else if (!elided && tipIsOurs) {
        label->setToolTip(QString());
        label->setProperty(kTip, QString());
    }
}

QToolButton* smallButton(const char* name, const QString& text, const char* toolTip, QWidget* parent)
{
    auto* button = named(new QToolButton(parent), name);
    button->setText(text);
    button->setToolTip(dw::localized(toolTip));
    button->setAutoRaise(false);
    return button;
}

QListWidget* checkList(const char* name, QWidget* parent)
{
    auto* list = named(new QListWidget(parent), name);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setFocusPolicy(Qt::NoFocus);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return list;
}

// A grid of labelled rows added to the pane's column: labels on the left, the fields stretching.
QGridLayout* addGrid(QVBoxLayout* column)
{
    auto* layout = new QGridLayout;
    layout->setHorizontalSpacing(6);
    layout->setVerticalSpacing(4);
    layout->setColumnStretch(1, 1);
    column->addLayout(layout);
    return layout;
}

// The title, subtitle and quantity.
void addItemSection(QMBSettingsPane* pane, QVBoxLayout* column)
{
    column->addWidget(sectionHeader("Item", pane));
    QGridLayout* item = addGrid(column);
    pane->titleLineEdit = named(new QLineEdit(pane), "titleLineEdit");
    pane->titleLineEdit->setValidator(new QMListingTextLimitValidator(pane->titleLineEdit, QStringLiteral("title")));
    pane->titleLineEdit->setPlaceholderText(dw::localized("What you are selling"));
    item->addWidget(fieldLabel("Title:", pane), 0, 0);
    item->addWidget(pane->titleLineEdit, 0, 1, 1, 2);
    pane->subTitleLineEdit = named(new QLineEdit(pane), "subTitleLineEdit");
    pane->subTitleLineEdit->setValidator(
        new QMListingTextLimitValidator(pane->subTitleLineEdit, QStringLiteral("subTitle")));
    pane->subTitleLineEdit->setPlaceholderText(dw::localized("Optional"));
    item->addWidget(fieldLabel("Subtitle:", pane), 1, 0);
    item->addWidget(pane->subTitleLineEdit, 1, 1, 1, 2);
    pane->quantitySpinBox = named(new QSpinBox(pane), "quantitySpinBox");
    pane->quantitySpinBox->setRange(1, 99999);
    item->addWidget(fieldLabel("Quantity:", pane), 2, 0);
    item->addWidget(pane->quantitySpinBox, 2, 1);
}

// The categories, item specifics, condition and catalogue product, each with its buttons.
void addCategorySection(QMBSettingsPane* pane, QVBoxLayout* column)
{
    column->addWidget(sectionHeader("Category", pane));
    QGridLayout* categories = addGrid(column);
    pane->categoryField = valueField("categoryField", pane);
    pane->categoryButton = named(new QPushButton(dw::localized("Choose…"), pane), "categoryButton");
    categories->addWidget(fieldLabel("Primary:", pane), 0, 0);
    categories->addWidget(pane->categoryField, 0, 1);
    categories->addWidget(pane->categoryButton, 0, 2);
    pane->category2Field = valueField("category2Field", pane);
    pane->category2Button = named(new QPushButton(dw::localized("Choose…"), pane), "category2Button");
    pane->removeCategory2Button =
        smallButton("removeCategory2Button", QStringLiteral("−"), "Remove the second category", pane);
    auto* category2Buttons = new QHBoxLayout;
    category2Buttons->setSpacing(2);
    category2Buttons->addWidget(pane->category2Button);
    category2Buttons->addWidget(pane->removeCategory2Button);
    categories->addWidget(fieldLabel("Second:", pane), 1, 0);
    categories->addWidget(pane->category2Field, 1, 1);
    categories->addLayout(category2Buttons, 1, 2);
    pane->attributeSetNamesField = valueField("attributeSetNamesField", pane);
    pane->editAttributesButton = named(new QPushButton(dw::localized("Edit…"), pane), "editAttributesButton");
    pane->removeAttributesButton =
        smallButton("removeAttributesButton", QStringLiteral("−"), "Remove all item specifics", pane);
    auto* attributeButtons = new QHBoxLayout;
    attributeButtons->setSpacing(2);
    attributeButtons->addWidget(pane->editAttributesButton);
    attributeButtons->addWidget(pane->removeAttributesButton);
    categories->addWidget(fieldLabel("Specifics:", pane), 2, 0);
    categories->addWidget(pane->attributeSetNamesField, 2, 1);
    categories->addLayout(attributeButtons, 2, 2);
    pane->conditionPopup = named(new QComboBox(pane), "conditionPopup");
    // It is disabled only when the categories offer no conditions, and then its "Not available"
    // informs: it reads as any text does, not faint as a control that cannot be used.
    dw::followPalette(pane->conditionPopup, [](QWidget* popup) {
        const QPalette current = popup->palette();
        bool same = true;
        QPalette own;
        for (const QPalette::ColorRole role : {QPalette::ButtonText, QPalette::Text, QPalette::Button}) {
            const QColor active = current.color(QPalette::Active, role);
            same = same && current.color(QPalette::Disabled, role) == active;
            own.setColor(QPalette::Disabled, role, active);
        }
        if (!same)
            popup->setPalette(own);
    });
    categories->addWidget(fieldLabel("Condition:", pane), 3, 0);
    categories->addWidget(pane->conditionPopup, 3, 1, 1, 2);
    pane->productField = valueField("productField", pane);
    pane->productSearchButton = named(new QPushButton(dw::localized("Find…"), pane), "productSearchButton");
    pane->productSearchButton->setToolTip(dw::localized("Link the listing with a product from eBay's catalog"));
    pane->removeProductButton =
        smallButton("removeProductButton", QStringLiteral("−"), "Remove the product information", pane);
    auto* productButtons = new QHBoxLayout;
    productButtons->setSpacing(2);
    productButtons->addWidget(pane->productSearchButton);
    productButtons->addWidget(pane->removeProductButton);
    categories->addWidget(fieldLabel("Product:", pane), 4, 0);
    categories->addWidget(pane->productField, 4, 1);
    categories->addLayout(productButtons, 4, 2);
}

// The duration, the prices with their check boxes, and the currency.
void addPriceSection(QMBSettingsPane* pane, QVBoxLayout* column)
{
    column->addWidget(sectionHeader("Format and Price", pane));
    QGridLayout* prices = addGrid(column);
    pane->durationPopup = named(new QComboBox(pane), "durationPopup");
    prices->addWidget(fieldLabel("Duration:", pane), 0, 0);
    prices->addWidget(pane->durationPopup, 0, 1, 1, 2);
    const auto priceRow = [&](int row, const char* checkName, const char* title, const char* editName) {
        auto* check = named(new QCheckBox(dw::localized(title), pane), checkName);
        auto* edit = named(new QLineEdit(pane), editName);
        edit->setAlignment(Qt::AlignRight);
        edit->setMaximumWidth(110);
        prices->addWidget(check, row, 0, 1, 2);
        prices->addWidget(edit, row, 2);
        return std::pair{check, edit};
    };
    std::tie(pane->startingBidCheckBox, pane->startingBidLineEdit) =
        priceRow(1, "startingBidCheckBox", "Starting bid", "startingBidLineEdit");
    std::tie(pane->buyItNowCheckBox, pane->buyItNowLineEdit) =
        priceRow(2, "buyItNowCheckBox", "Buy It Now", "buyItNowLineEdit");
    std::tie(pane->reservePriceCheckBox, pane->reservePriceLineEdit) =
        priceRow(3, "reservePriceCheckBox", "Reserve price", "reservePriceLineEdit");
    pane->currencyField = valueField("currencyField", pane);
    pane->currencyField->setAlignment(Qt::AlignRight);
    prices->addWidget(fieldLabel("Currency:", pane), 4, 0);
    prices->addWidget(pane->currencyField, 4, 1, 1, 2);
}

// The pictures and the buttons that act on them.
void addPictureSection(QMBSettingsPane* pane, QVBoxLayout* column)
{
    column->addWidget(sectionHeader("Pictures", pane));
    pane->picturesListView = named(new QListWidget(pane), "picturesListView");
    pane->picturesListView->setViewMode(QListView::IconMode);
    pane->picturesListView->setIconSize(QSize(64, 64));
    pane->picturesListView->setGridSize(QSize(84, 96));
    pane->picturesListView->setMovement(QListView::Static);
    pane->picturesListView->setResizeMode(QListView::Adjust);
    pane->picturesListView->setWrapping(true);
    pane->picturesListView->setWordWrap(true);
    pane->picturesListView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    pane->picturesListView->setFixedHeight(112);
    column->addWidget(pane->picturesListView);
    auto* pictureButtons = new QHBoxLayout;
    pictureButtons->setSpacing(2);
    pane->addImageButton = named(new QPushButton(dw::localized("Add…"), pane), "addImageButton");
    pane->removeImageButton =
        smallButton("removeImageButton", QStringLiteral("−"), "Remove the selected pictures", pane);
    pane->galleryImageButton =
        smallButton("galleryImageButton", dw::localized("Gallery"), "Mark as Gallery Image", pane);
    pane->rotateCounterClockwiseButton =
        smallButton("rotateCounterClockwiseButton", QStringLiteral("↺"), "Rotate Counter Clockwise", pane);
    pane->rotateClockwiseButton = smallButton("rotateClockwiseButton", QStringLiteral("↻"), "Rotate Clockwise", pane);
    pane->mediaBrowserButton = named(new QPushButton(dw::localized("Browse…"), pane), "mediaBrowserButton");
    pane->mediaBrowserButton->setToolTip(dw::localized("Show Images Browser"));
    pictureButtons->addWidget(pane->addImageButton);
    pictureButtons->addWidget(pane->removeImageButton);
    pictureButtons->addWidget(pane->galleryImageButton);
    pictureButtons->addWidget(pane->rotateCounterClockwiseButton);
    pictureButtons->addWidget(pane->rotateClockwiseButton);
    pictureButtons->addStretch(1);
    pictureButtons->addWidget(pane->mediaBrowserButton);
    column->addLayout(pictureButtons);
    pane->pictureTurnProgressBar = named<QProgressBar>(new PictureTurnProgressBar(pane), "pictureTurnProgressBar");
    pane->pictureTurnProgressBar->setRange(0, 100);
    pane->pictureTurnProgressBar->setTextVisible(true);
    pane->pictureTurnProgressBar->hide();
    column->addWidget(pane->pictureTurnProgressBar);
}

// The payment methods to check.
void addPaymentSection(QMBSettingsPane* pane, QVBoxLayout* column)
{
    column->addWidget(sectionHeader("Payment", pane));
    pane->paymentOptionsTableView = checkList("paymentOptionsTableView", pane);
    pane->paymentOptionsTableView->setFixedHeight(96);
    column->addWidget(pane->paymentOptionsTableView);
}

// Simple shipping on one page, the summary of any other on the other, and the options button.
void addShippingSection(QMBSettingsPane* pane, QVBoxLayout* column)
{
    column->addWidget(sectionHeader("Shipping", pane));
    pane->shippingOptionsTabView = named(new QStackedWidget(pane), "shippingOptionsTabView");
    auto* simple = new QWidget(pane->shippingOptionsTabView);
    auto* simpleLayout = new QGridLayout(simple);
    simpleLayout->setContentsMargins(0, 0, 0, 0);
    simpleLayout->setHorizontalSpacing(6);
    simpleLayout->setColumnStretch(0, 1);
    pane->domesticShippingCheckBox =
        named(new QCheckBox(dw::localized("Domestic shipping"), simple), "domesticShippingCheckBox");
    pane->domesticShippingFeeLineEdit = named(new QLineEdit(simple), "domesticShippingFeeLineEdit");
    pane->domesticShippingFeeLineEdit->setAlignment(Qt::AlignRight);
    pane->domesticShippingFeeLineEdit->setMaximumWidth(110);
    pane->domesticServicePopup = named(new QComboBox(simple), "domesticServicePopup");
    pane->domesticServicePopup->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    pane->domesticServicePopup->setMinimumContentsLength(12);
    simpleLayout->addWidget(pane->domesticShippingCheckBox, 0, 0);
    simpleLayout->addWidget(pane->domesticShippingFeeLineEdit, 0, 1);
    simpleLayout->addWidget(pane->domesticServicePopup, 1, 0, 1, 2);
    pane->shippingOptionsTabView->addWidget(simple);
    pane->shippingSummaryField = valueField("shippingSummaryField", pane->shippingOptionsTabView);
    pane->shippingSummaryField->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    pane->shippingOptionsTabView->addWidget(pane->shippingSummaryField);
    column->addWidget(pane->shippingOptionsTabView);
    pane->shippingOptionsButton =
        named(new QPushButton(dw::localized("Shipping Options…"), pane), "shippingOptionsButton");
    auto* shippingButtons = new QHBoxLayout;
    shippingButtons->addStretch(1);
    shippingButtons->addWidget(pane->shippingOptionsButton);
    column->addLayout(shippingButtons);
}

// The return policy and its button.
void addReturnSection(QMBSettingsPane* pane, QVBoxLayout* column)
{
    column->addWidget(sectionHeader("Returns", pane));
    QGridLayout* returns = addGrid(column);
    pane->returnPolicyField = valueField("returnPolicyField", pane);
    pane->returnPolicyButton = named(new QPushButton(dw::localized("Edit…"), pane), "returnPolicyButton");
    returns->addWidget(fieldLabel("Returns:", pane), 0, 0);
    returns->addWidget(pane->returnPolicyField, 0, 1);
    returns->addWidget(pane->returnPolicyButton, 0, 2);
}

// The listing upgrades to check and the counter.
void addUpgradeSection(QMBSettingsPane* pane, QVBoxLayout* column)
{
    column->addWidget(sectionHeader("Listing Upgrades", pane));
    pane->listingEnhancementsTableView = checkList("listingEnhancementsTableView", pane);
    pane->listingEnhancementsTableView->setFixedHeight(120);
    column->addWidget(pane->listingEnhancementsTableView);
    QGridLayout* counter = addGrid(column);
    pane->counterTypePopup = named(new QComboBox(pane), "counterTypePopup");
    counter->addWidget(fieldLabel("Counter:", pane), 0, 0);
    counter->addWidget(pane->counterTypePopup, 0, 1, 1, 2);
}

// A push button is kept at least 80 pixels wide by the style, whatever its text; the pane
// needs room for the text only, so that the pane's narrowest width (which the document gives
// it at a larger font) follows what its words need.
void keepButtonsAsNarrowAsTheirText(QMBSettingsPane* pane)
{
    for (QPushButton* button : pane->findChildren<QPushButton*>()) {
        QStyleOptionButton option;
        option.initFrom(button);
        const QSize text = button->fontMetrics().size(Qt::TextShowMnemonic, button->text());
        // Asked without its text, the style adds the button's margins and frame but no floor.
        const int needed = button->style()->sizeFromContents(QStyle::CT_PushButton, &option, text, button).width();
        button->setMinimumWidth(std::min(button->minimumSizeHint().width(), needed));
    }
}

} // namespace

QMBSettingsPane::QMBSettingsPane(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("auctionSettingsView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 4, 10, 12);
    column->setSpacing(2);

    addItemSection(this, column);
    addCategorySection(this, column);
    addPriceSection(this, column);
    addPictureSection(this, column);
    addPaymentSection(this, column);
    addShippingSection(this, column);
    addReturnSection(this, column);
    addUpgradeSection(this, column);

    column->addStretch(1);
    keepButtonsAsNarrowAsTheirText(this);
}

void QMBSettingsPane::fitHeight()
{
    for (QLabel* field : {categoryField, category2Field, attributeSetNamesField, productField, currencyField,
                          shippingSummaryField, returnPolicyField})
        elideWordsWiderThanTheField(field);
    // Wrapping texts (category paths, the shipping summary) need the height their width gives.
    const int height = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width()) : sizeHint().height();
    if (height != this->height() || minimumHeight() != height)
        setFixedHeight(height);
}

void QMBSettingsPane::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (event->size().width() != event->oldSize().width()) {
        fitHeight();
        Q_EMIT heightChanged();
    }
}
