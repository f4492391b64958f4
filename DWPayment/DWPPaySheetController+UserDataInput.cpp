// The pay sheet's buyer-data form: its fields by tag, their checks, indicators and status line,
// the VAT fields and the terms line.
#include "DWPayment/DWPPaySheetController.h"

#include "DWPayment/DWPPaySheetControllerForTesting.h"

#include "DWPayment/DWPGateway.h"
#include "DWPayment/DWPLog.h"
#include "DWPayment/DWPMailTester.h"
#include "DWPayment/DWPPaySheetStepPresenter.h"
#include "DWPayment/DWPStoreWidgets.h"
#include "DWPayment/NSLocale+DWPExtensions.h"
#include "DWPayment/NSString+DWPExtensions.h"

#include "platform/archive/PropertyList.h"
#include "platform/core/DWAssert.h"
#include "platform/widgets/ReadableColors.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFormLayout>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

namespace {

constexpr const char* kTagProperty = "udiTag";
constexpr const char* kShownProperty = "udiShown";   // a control that grows the form is (being) shown
constexpr const char* kGrowthProperty = "udiGrowth"; // what the form grew by for it
// What the form grows by when the status line or the VAT fields appear.
constexpr int kFormSpacing = 6;
constexpr int kStatusLineGrowth = 30;
constexpr int kVatBoxGrowth = 33;
constexpr int kFadeMilliseconds = 200;

// Fades a control in (after showing it) or out (then hides it).
void fade(QWidget* widget, bool in, const std::function<void()>& done = {})
{
    auto* effect = new QGraphicsOpacityEffect(widget);
    widget->setGraphicsEffect(effect);
    if (in)
        widget->show();
    auto* animation = new QPropertyAnimation(effect, "opacity", widget);
    animation->setDuration(kFadeMilliseconds);
    animation->setStartValue(in ? 0.0 : 1.0);
    animation->setEndValue(in ? 1.0 : 0.0);
    QObject::connect(animation, &QPropertyAnimation::finished, widget, [widget, in, done] {
        widget->setGraphicsEffect(nullptr);
        if (!in && !widget->property(kShownProperty).toBool()) // unless it was asked back meanwhile
            widget->hide();
        if (done)
            done();
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}
constexpr const char* kKindProperty = "udiKind";
constexpr const char* kIndicatorProperty = "udiIndicator";

template<typename T>
T* tagged(T* widget, int tag, DWPUDIElementKind kind)
{
    widget->setProperty(kTagProperty, tag);
    widget->setProperty(kKindProperty, int(kind));
    return widget;
}

QLabel* indicator(int tag)
{
    auto* label = tagged(new QLabel, tag, DWPUDIIndicator);
    label->setFixedSize(18, 18);
    return label;
}

QProgressBar* spinner(int tag)
{
    auto* bar = tagged(new QProgressBar, tag, DWPUDISpinner);
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(40, 10);
    bar->hide();
    return bar;
}

// A status text takes room only while it says something.
void setStatus(QLabel* label, const QString& text)
{
    if (!label)
        return;
    label->setText(text);
    label->setVisible(!text.isEmpty());
}

QLabel* statusText(int tag)
{
    auto* label = tagged(new QLabel, tag, DWPUDIStatusText);
    label->hide();
    // The form keeps the line's room, so a status coming and going does not move the fields.
    QSizePolicy policy = label->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    label->setSizePolicy(policy);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    label->setFont(font);
    return label;
}

// A row of the address form: the input with its indicator and, for a field that is checked, a
// status line with a spinner under it.
void addFormRow(QFormLayout* form, const char* caption, int tag, QWidget* input, bool withStatus)
{
    // The caption names the field (its buddy) to assistive technology: the row's field is a
    // layout, which the form cannot name.
    auto* label = new QLabel(DWPLocalized(caption));
    label->setBuddy(input);
    auto* line = new QHBoxLayout;
    line->addWidget(input, 1);
    line->addWidget(indicator(tag));
    if (withStatus) {
        auto* column = new QVBoxLayout;
        column->addLayout(line);
        auto* statusLine = new QHBoxLayout;
        statusLine->addWidget(statusText(tag), 1);
        statusLine->addWidget(spinner(tag));
        column->addLayout(statusLine);
        form->addRow(label, column);
    } else {
        form->addRow(label, line);
    }
}

// The VAT field shows the longest form of a VAT ID whole (the Netherlands': two letters and twelve
// characters) in the font the desktop gives it: at a large font a field sized for a default font
// showed "912345678" of "FR99912345678".
void fitToLongestVatId(QLineEdit* edit)
{
    const QFontMetrics metrics(edit->font());
    // What the field's frame and margins take besides the text, from its own size for a text of
    // seventeen x's.
    const int chrome = edit->sizeHint().width() - metrics.horizontalAdvance(QLatin1Char('x')) * 17;
    const int cursor = edit->style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, edit);
    edit->setMinimumWidth(metrics.horizontalAdvance(QStringLiteral("NL123456789B01")) + chrome + cursor + 1);
}

// The first entries of the country menu, from the store's configuration.
QStringList speedDialCountries()
{
    static const QStringList codes = [] {
        QFile file(QStringLiteral(":/DWPayment/configuration.plist"));
        QString error;
        const auto value = file.open(QIODevice::ReadOnly) ? dw::plist::read(file.readAll(), &error) : std::nullopt;
        const QStringList configured = value && value->typeId() == QMetaType::QVariantMap
                                           ? value->toMap().value(QStringLiteral("speeddialCountries")).toStringList()
                                           : QStringList();
        return configured.isEmpty() ? QStringList{QStringLiteral("DE"), QStringLiteral("US"), QStringLiteral("GB"),
                                                  QStringLiteral("CA"), QStringLiteral("FR")}
                                    : configured;
    }();
    return codes;
}

} // namespace

QWidget* DWPPaySheetController::buildBuyerInputStep()
{
    m_buyerInputStep = new QWidget;
    auto* outer = new QVBoxLayout(m_buyerInputStep);
    outer->setSpacing(kFormSpacing);
    QLabel* totalText = nullptr;
    QLabel* total = m_steps->totalBox(&totalText);
    m_steps->setFormTotalBox(total, totalText);
    outer->addWidget(total);
    auto* heading = new QLabel(DWPLocalized("Please enter your address. We need it for your invoice."));
    heading->setWordWrap(true);
    outer->addWidget(heading);
    outer->addLayout(buildAddressForm());
    outer->addWidget(buildVatBox());
    outer->addLayout(buildTermsRow());
    outer->addLayout(buildNewsletterRow());
    outer->addWidget(buildStatusLine());
    outer->addStretch(1);
    return m_buyerInputStep;
}

QLineEdit* DWPPaySheetController::buyerLineEdit(int tag, void (DWPTransaction::*setter)(const QString&))
{
    auto* edit = tagged(new QLineEdit, tag, DWPUDIInput);
    connect(edit, &QLineEdit::textEdited, this, [this, edit, setter](const QString& text) {
        // A pasted control character would end up in the order document, which XML cannot
        // carry: the field shows what the order will hold.
        const QString clean = dw::stringByRemovingCharactersXMLCannotCarry(text);
        if (clean != text) {
            const qsizetype cursor = edit->cursorPosition() - (text.size() - clean.size());
            edit->setText(clean);
            edit->setCursorPosition(int(std::max<qsizetype>(0, cursor)));
        }
        if (m_transaction)
            (m_transaction.get()->*setter)(clean);
    });
    connect(edit, &QLineEdit::textEdited, this, [this, tag] {
        // Editing clears the field's indicator and what its check said.
        if (auto* image = qobject_cast<QLabel*>(udiElement(DWPUDIIndicator, tag))) {
            image->clear();
            image->setProperty(kIndicatorProperty, QString());
        }
        setStatus(qobject_cast<QLabel*>(udiElement(DWPUDIStatusText, tag)), QString());
    });
    return edit;
}

QFormLayout* DWPPaySheetController::buildAddressForm()
{
    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    addFormRow(form, "Name:", DWPUDINameTag, buyerLineEdit(DWPUDINameTag, &DWPTransaction::setUserName), false);
    // Every edit reaches the transaction at once, which checks the address again (only the latest
    // check counts); the result shows when the buyer leaves the field or the check answers.
    auto* mail = buyerLineEdit(DWPUDIMailTag, &DWPTransaction::setUserMail);
    connect(mail, &QLineEdit::editingFinished, this, &DWPPaySheetController::showMailResult);
    addFormRow(form, "E-mail:", DWPUDIMailTag, mail, true);
    m_countriesPopup = tagged(new QComboBox, DWPUDICountryTag, DWPUDIInput);
    connect(m_countriesPopup, &QComboBox::activated, this, [this] {
        if (m_transaction)
            m_transaction->setUserCountry(m_countriesPopup->currentData().toString());
    });
    addFormRow(form, "Country:", DWPUDICountryTag, m_countriesPopup, false);
    addFormRow(form, "Street:", DWPUDIStreetTag, buyerLineEdit(DWPUDIStreetTag, &DWPTransaction::setUserStreet), false);
    addFormRow(form, "City:", DWPUDICityTag, buyerLineEdit(DWPUDICityTag, &DWPTransaction::setUserCity), false);
    addFormRow(form, "ZIP code:", DWPUDIZipCodeTag, buyerLineEdit(DWPUDIZipCodeTag, &DWPTransaction::setUserZipCode),
               false);
    return form;
}

QWidget* DWPPaySheetController::buildVatBox()
{
    // One line, so that the form grows by a fixed amount when it appears.
    m_vatUserDataBox = new QFrame;
    auto* vatLayout = new QHBoxLayout(m_vatUserDataBox);
    vatLayout->setContentsMargins(0, 0, 0, 0);
    auto* usesVat = new QCheckBox(DWPLocalized("Company VAT ID:"));
    usesVat->setObjectName(QStringLiteral("usesVatId"));
    connect(usesVat, &QCheckBox::toggled, this, [this](bool on) {
        if (m_transaction)
            m_transaction->setUserUsesVatId(on);
    });
    vatLayout->addWidget(usesVat);
    auto* vatEdit = buyerLineEdit(DWPUDIVatTag, &DWPTransaction::setUserVatId);
    vatEdit->setAccessibleName(DWPLocalized("Company VAT ID"));
    fitToLongestVatId(vatEdit);
    connect(vatEdit, &QLineEdit::editingFinished, this, &DWPPaySheetController::showVatResult);
    vatLayout->addWidget(vatEdit, 2);
    vatLayout->addWidget(indicator(DWPUDIVatTag));
    vatLayout->addWidget(spinner(DWPUDIVatTag));
    vatLayout->addWidget(statusText(DWPUDIVatTag), 3);
    // The service failed: the buyer may have the number checked once more before paying VAT.
    auto* checkAgain = new QPushButton(DWPLocalized("Check again"));
    checkAgain->setObjectName(QStringLiteral("checkVatAgainButton"));
    checkAgain->setAutoDefault(false);
    checkAgain->hide();
    connect(checkAgain, &QPushButton::clicked, this, [this] {
        if (m_transaction)
            m_transaction->setUserVatId(m_transaction->userVatId());
    });
    vatLayout->addWidget(checkAgain);
    // The line is as high as its box and field need, and never less than the usual growth: at a
    // large desktop font a line of the usual height cut the field.
    const int height =
        std::max({kVatBoxGrowth - kFormSpacing, usesVat->sizeHint().height(), vatEdit->minimumSizeHint().height()});
    m_vatUserDataBox->setFixedHeight(height);
    m_vatUserDataBox->hide();
    return m_vatUserDataBox;
}

QLayout* DWPPaySheetController::buildTermsRow()
{
    auto* terms = new QHBoxLayout;
    m_tacCheckbox = tagged(new QCheckBox, DWPUDITacTag, DWPUDICheckbox);
    connect(m_tacCheckbox, &QCheckBox::toggled, this, [this] {
        if (auto* image = qobject_cast<QLabel*>(udiElement(DWPUDIIndicator, DWPUDITacTag))) {
            image->clear();
            image->setProperty(kIndicatorProperty, QString());
        }
    });
    m_tacTextField = new DWPLinkTextField;
    m_tacTextField->setClickDelegate([this](DWPLinkTextField*, bool onLink) {
        if (!onLink)
            m_tacCheckbox->toggle();
    });
    terms->addWidget(m_tacCheckbox);
    terms->addWidget(m_tacTextField, 1);
    terms->addWidget(indicator(DWPUDITacTag));
    return terms;
}

QLayout* DWPPaySheetController::buildNewsletterRow()
{
    auto* newsletter = new QHBoxLayout;
    m_newsletterCheckbox = tagged(new QCheckBox(DWPLocalized("Send me the newsletter with news and offers.")),
                                  DWPUDINewsletterTag, DWPUDICheckbox);
    connect(m_newsletterCheckbox, &QCheckBox::toggled, this, [this](bool on) {
        if (m_transaction)
            m_transaction->setUserWantsNewsletter(on);
    });
    newsletter->addWidget(m_newsletterCheckbox);
    return newsletter;
}

QWidget* DWPPaySheetController::buildStatusLine()
{
    m_udiStatusTextField = new QLabel;
    m_udiStatusTextField->setWordWrap(true);
    m_udiStatusTextField->setObjectName(QStringLiteral("udiStatusLine"));
    m_udiStatusTextField->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_udiStatusTextField->setFixedHeight(kStatusLineGrowth - kFormSpacing);
    // A red that reads on the theme's window, light or dark.
    QPalette statusColours = m_udiStatusTextField->palette();
    statusColours.setColor(QPalette::WindowText,
                           dw::readableTextColor(statusColours.color(QPalette::Window), QColor(0xa0, 0x10, 0x10)));
    m_udiStatusTextField->setPalette(statusColours);
    m_udiStatusTextField->hide();
    return m_udiStatusTextField;
}

void DWPPaySheetController::loadBuyerFieldsFromTransaction()
{
    const struct
    {
        int tag;
        QString value;
    } fields[] = {
        {DWPUDINameTag, m_transaction->userName()},       {DWPUDIMailTag, m_transaction->userMail()},
        {DWPUDIStreetTag, m_transaction->userStreet()},   {DWPUDICityTag, m_transaction->userCity()},
        {DWPUDIZipCodeTag, m_transaction->userZipCode()}, {DWPUDIVatTag, m_transaction->userVatId()},
    };
    for (const auto& field : fields)
        if (auto* edit = qobject_cast<QLineEdit*>(udiElement(DWPUDIInput, field.tag)))
            edit->setText(field.value);
    if (auto* usesVat = m_vatUserDataBox->findChild<QCheckBox*>(QStringLiteral("usesVatId")))
        usesVat->setChecked(m_transaction->userUsesVatId());
    const QSignalBlocker blocker(m_newsletterCheckbox);
    m_newsletterCheckbox->setChecked(m_transaction->userWantsNewsletter());
}

bool DWPPaySheetController::isValidUDITag(int tag)
{
    return tag >= DWPUDINameTag && tag < DWPUDIEndTag;
}

QString DWPPaySheetController::tagToName(int tag)
{
    static const char* const names[] = {
        "name", "e-mail", "country", "street", "city", "zip code", "VAT", "Terms & Conditions", "newsletter"};
    return isValidUDITag(tag) ? QString::fromLatin1(names[tag - DWPUDINameTag]) : QString();
}

QString DWPPaySheetController::stateToName(int state)
{
    switch (state) {
    case DWPUDIError:
        return QStringLiteral("error");
    case DWPUDIValid:
        return QStringLiteral("valid");
    case DWPUDIWarning:
        return QStringLiteral("warning");
    default:
        return QStringLiteral("__error: undefined state__");
    }
}

QWidget* DWPPaySheetController::udiElement(DWPUDIElementKind kind, int tag) const
{
    if (!isValidUDITag(tag)) {
        qCWarning(lcPayment).noquote() << QStringLiteral("WARNING: called udiElement for invalid tag: %1").arg(tag);
        return nullptr;
    }
    QWidget* found = nullptr;
    int count = 0;
    for (QWidget* widget : dw::deepSubviews(m_buyerInputStep)) {
        if (widget->property(kTagProperty).toInt() == tag && widget->property(kKindProperty).isValid() &&
            widget->property(kKindProperty).toInt() == int(kind)) {
            if (!found)
                found = widget;
            ++count;
        }
    }
    if (count > 1)
        qCWarning(lcPayment).noquote()
            << QStringLiteral("there should be at most one UDI element for element: %1 and tag: %2 (%3)")
                   .arg(kind)
                   .arg(tag)
                   .arg(tagToName(tag));
    return found;
}

int DWPPaySheetController::validateUDIForTag(int tag) const
{
    const auto* input = qobject_cast<const QLineEdit*>(udiElement(DWPUDIInput, tag));
    const QString text = input ? input->text() : QString();
    switch (tag) {
    case DWPUDINameTag: {
        if (text.isEmpty() || m_nameBlacklist.contains(text.toLower()))
            return DWPUDIError;
        // A letter of any script: buyers write their names in Greek, Cyrillic or Chinese too.
        const QList<uint> codePoints = text.toUcs4();
        return std::any_of(codePoints.cbegin(), codePoints.cend(), [](uint c) { return QChar::isLetter(c); })
                   ? DWPUDIValid
                   : DWPUDIError;
    }
    case DWPUDIMailTag:
        if (!m_transaction || m_transaction->isCheckingMail())
            return DWPUDIError;
        if (m_transaction->isMailValid())
            return DWPUDIValid;
        return DWPMailTester::isPlausibleMailAddress(m_transaction->userMail()) ? DWPUDIWarning : DWPUDIError;
    case DWPUDICountryTag:
    case DWPUDINewsletterTag:
        return DWPUDIValid;
    case DWPUDIVatTag:
        if (!m_transaction)
            return DWPUDIError;
        // A buyer who gives no VAT ID is not concerned by a check that runs for the country.
        if (!buyerNeedsVatCheck())
            return DWPUDIValid;
        if (m_transaction->isCheckingVat())
            return DWPUDIError;
        if (m_transaction->isVatValid())
            return DWPUDIValid;
        return m_transaction->vatErrorOnServer() ? DWPUDIWarning : DWPUDIError;
    case DWPUDITacTag:
        return m_tacCheckbox->isChecked() ? DWPUDIValid : DWPUDIError;
    default:
        return text.isEmpty() ? DWPUDIError : DWPUDIValid;
    }
}

bool DWPPaySheetController::buyerNeedsVatCheck() const
{
    return m_transaction && m_transaction->isEUUser() && m_transaction->userCountry() != u"DE" &&
           m_transaction->userUsesVatId();
}

bool DWPPaySheetController::nextMustWaitForChecks() const
{
    return m_transaction &&
           (m_transaction->isCheckingMail() || (m_transaction->isCheckingVat() && buyerNeedsVatCheck()));
}

int DWPPaySheetController::validateUDI(QVariantMap* detailedResults) const
{
    int overall = DWPUDIValid;
    for (int tag = DWPUDINameTag; tag < DWPUDIEndTag; ++tag) {
        const int state = validateUDIForTag(tag);
        if (detailedResults)
            detailedResults->insert(QString::number(tag), state);
        if (state != DWPUDIValid && overall != DWPUDIError)
            overall = state;
    }
    return overall;
}

void DWPPaySheetController::showUDIStatusIndicatorsForTag(int tag, int state)
{
    auto* image = qobject_cast<QLabel*>(udiElement(DWPUDIIndicator, tag));
    if (!image)
        return;
    if (tag == DWPUDIMailTag) {
        showMailResult();
        return;
    }
    if (tag == DWPUDIVatTag) {
        showVatResult();
        return;
    }
    const bool warning = state == DWPUDIWarning;
    image->setPixmap(
        style()->standardIcon(warning ? QStyle::SP_MessageBoxWarning : QStyle::SP_MessageBoxCritical).pixmap(16, 16));
    image->setProperty(kIndicatorProperty, warning ? QStringLiteral("warning") : QStringLiteral("error"));
}

namespace {
void setIndicator(QLabel* image, QStyle* style, const QString& kind)
{
    if (!image)
        return;
    if (kind.isEmpty())
        image->clear();
    else
        image->setPixmap(
            style->standardIcon(kind == u"warning" ? QStyle::SP_MessageBoxWarning : QStyle::SP_MessageBoxCritical)
                .pixmap(16, 16));
    image->setProperty(kIndicatorProperty, kind);
}
} // namespace

void DWPPaySheetController::showMailResult()
{
    if (!m_transaction)
        return;
    auto* image = qobject_cast<QLabel*>(udiElement(DWPUDIIndicator, DWPUDIMailTag));
    auto* bar = udiElement(DWPUDISpinner, DWPUDIMailTag);
    auto* status = qobject_cast<QLabel*>(udiElement(DWPUDIStatusText, DWPUDIMailTag));
    if (m_transaction->isCheckingMail()) {
        setIndicator(image, style(), QString());
        if (bar)
            bar->show();
        return;
    }
    if (bar)
        bar->hide();
    const QString kind = m_transaction->isMailValid()                                       ? QString()
                         : DWPMailTester::isPlausibleMailAddress(m_transaction->userMail()) ? QStringLiteral("warning")
                                                                                            : QStringLiteral("error");
    setIndicator(image, style(), kind);
    setStatus(status, m_transaction->mailStatusString());
}

void DWPPaySheetController::showVatResult()
{
    if (!m_transaction)
        return;
    auto* image = qobject_cast<QLabel*>(udiElement(DWPUDIIndicator, DWPUDIVatTag));
    auto* bar = udiElement(DWPUDISpinner, DWPUDIVatTag);
    auto* status = qobject_cast<QLabel*>(udiElement(DWPUDIStatusText, DWPUDIVatTag));
    // "Check again" shows only once the spinner has gone: showing a control lays the line out at
    // once, and the spinner and the button side by side widened the window.
    auto* checkAgain = m_vatUserDataBox->findChild<QPushButton*>(QStringLiteral("checkVatAgainButton"));
    const bool offerCheckAgain =
        m_transaction->userUsesVatId() && !m_transaction->isCheckingVat() && m_transaction->vatErrorOnServer();
    if (checkAgain && !offerCheckAgain)
        checkAgain->hide();
    if (!m_transaction->userUsesVatId()) {
        setIndicator(image, style(), QString());
        setStatus(status, QString());
        if (bar)
            bar->hide();
        return;
    }
    if (m_transaction->isCheckingVat()) {
        setIndicator(image, style(), QString());
        if (bar)
            bar->show();
        return;
    }
    if (bar)
        bar->hide();
    const QString kind = m_transaction->isVatValid()         ? QString()
                         : m_transaction->vatErrorOnServer() ? QStringLiteral("warning")
                                                             : QStringLiteral("error");
    setIndicator(image, style(), kind);
    // An ID that is not valid gets no words of its own from the check (only one for a country it
    // does not belong to): the field says it, so the buyer is not left to guess which entry the
    // form refused.
    QString words = m_transaction->vatStatusString();
    if (words.isEmpty() && kind == u"error" && !m_transaction->userVatId().trimmed().isEmpty())
        words = DWPLocalized("This VAT ID is not valid.");
    setStatus(status, words);
    if (checkAgain && offerCheckAgain)
        checkAgain->show();
}

int DWPPaySheetController::showUDIStatusIndicators(bool show)
{
    for (int tag = DWPUDINameTag; tag < DWPUDIEndTag; ++tag) {
        setIndicator(qobject_cast<QLabel*>(udiElement(DWPUDIIndicator, tag)), style(), QString());
        setStatus(qobject_cast<QLabel*>(udiElement(DWPUDIStatusText, tag)), QString());
    }
    if (!show) {
        setStatusLine(QString());
        return DWPUDIValid;
    }
    QVariantMap details;
    const int overall = validateUDI(&details);
    for (int tag = DWPUDINameTag; tag < DWPUDIEndTag; ++tag) {
        const int state = details.value(QString::number(tag)).toInt();
        if (state != DWPUDIValid)
            showUDIStatusIndicatorsForTag(tag, state);
    }

    QString text;
    auto stateOf = [&details](int tag) { return details.value(QString::number(tag)).toInt(); };
    if (overall == DWPUDIWarning) {
        const bool vat = stateOf(DWPUDIVatTag) == DWPUDIWarning;
        const bool mail = stateOf(DWPUDIMailTag) == DWPUDIWarning;
        if (vat) {
            // An ID the service could not check buys no exemption: the buyer learns the price with
            // VAT before going on, and how to have the ID checked once more.
            const QString currency = m_transaction->userCurrency();
            const QString net =
                dw::currencyCodeToSymbol(currency) + u' ' +
                dw::currencyValue(QString::number(
                    m_transaction->shoppingCart()->totalForCurrency(currency, std::nullopt).value_or(0)));
            text = DWPLocalized("We could not check your VAT ID: the EU's VAT number service did not answer. If you "
                                "go on, you pay VAT: %1 in all instead of %2. Click on “Check again” to have the ID "
                                "checked once more, or on the “Next Step” button again to pay with VAT.")
                       .arg(m_transaction->finalPriceStringValue(), net);
            if (mail)
                text = DWPLocalized("We could not verify the mail address.") + u' ' + text;
        } else {
            text = DWPLocalized("We could not verify %1. If you are sure that your input is correct, click on the "
                                "“Next Step” button again.")
                       .arg(DWPLocalized("the mail address"));
        }
    } else if (overall == DWPUDIError) {
        bool onlyTerms = stateOf(DWPUDITacTag) != DWPUDIValid;
        for (int tag = DWPUDINameTag; tag < DWPUDIEndTag; ++tag)
            if (tag != DWPUDITacTag && stateOf(tag) != DWPUDIValid)
                onlyTerms = false;
        text = onlyTerms ? DWPLocalized("You have to accept the Terms & Conditions to continue.")
                         : DWPLocalized("Please fill out all of the fields with valid inputs.");
    }
    setStatusLine(text);
    return overall;
}

QString DWPPaySheetController::udiStatusText() const
{
    return m_udiStatusTextField->text();
}

bool DWPPaySheetControllerForTesting::isUDIStatusLineShown(const DWPPaySheetController& sheet)
{
    return !sheet.m_udiStatusTextField->isHidden();
}

void DWPPaySheetController::setStatusLine(const QString& text)
{
    m_udiStatusTextField->setText(text);
    if (text.isEmpty()) {
        shrinkFormHiding(m_udiStatusTextField, kStatusLineGrowth);
        return;
    }
    // The line takes the height its text needs at the form's width (a warning runs to two lines,
    // a translation maybe to more), and never less than one line's room.
    const QMargins margins = m_buyerInputStep->layout()->contentsMargins();
    const int width = m_buyerInputStep->width() - margins.left() - margins.right();
    const int height = std::max(kStatusLineGrowth - kFormSpacing, m_udiStatusTextField->heightForWidth(width));
    m_udiStatusTextField->setFixedHeight(height);
    growFormShowing(m_udiStatusTextField, height + kFormSpacing);
}

bool DWPPaySheetController::isFormOnScreen() const
{
    return step() == 1 && !isChangingStep() && m_buyerInputStep->isVisible();
}

void DWPPaySheetController::growFormShowing(QWidget* control, int growth)
{
    if (control->property(kShownProperty).toBool()) {
        // Shown already: the form only follows a change of the control's height.
        if (control->property(kGrowthProperty).toInt() == growth)
            return;
        control->setProperty(kGrowthProperty, growth);
        fitFormToItsRows();
        return;
    }
    // The control counts as shown from here on, while it is still fading in.
    control->setProperty(kShownProperty, true);
    control->setProperty(kGrowthProperty, growth);
    if (!isFormOnScreen()) {
        control->show();
        fitFormToItsRows();
        return;
    }
    // The window makes room first; then the control fades in.
    fitFormToItsRows();
    const QPointer<QWidget> target(control);
    QTimer::singleShot(DWPPaySheetStepPresenter::kFrameAnimationMilliseconds, this, [target] {
        if (target && target->property(kShownProperty).toBool())
            fade(target, true);
    });
}

void DWPPaySheetController::shrinkFormHiding(QWidget* control, int /*growth*/)
{
    if (!control->property(kShownProperty).toBool())
        return;
    control->setProperty(kShownProperty, false);
    if (!isFormOnScreen()) {
        control->hide();
        fitFormToItsRows();
        return;
    }
    // The control fades out first; then the window gives its room back, unless the control was
    // asked back meanwhile (the form's target says so).
    const QPointer<DWPPaySheetController> self(this);
    fade(control, false, [self] {
        if (self)
            self->fitFormToItsRows();
    });
}

int DWPPaySheetController::formTargetHeight() const
{
    int height = m_formBaseHeight;
    for (const QWidget* control :
         {static_cast<QWidget*>(m_vatUserDataBox), static_cast<QWidget*>(m_udiStatusTextField)})
        if (control->property(kShownProperty).toBool())
            height += control->property(kGrowthProperty).toInt();
    return height;
}

void DWPPaySheetController::fitFormToItsRows()
{
    if (isFormOnScreen())
        m_steps->fitWindowToViewHeight(m_buyerInputStep, formTargetHeight());
    else
        m_buyerInputStep->resize(m_buyerInputStep->width(), formTargetHeight());
}

void DWPPaySheetController::showVATFields()
{
    growFormShowing(m_vatUserDataBox, m_vatUserDataBox->maximumHeight() + kFormSpacing);
}

void DWPPaySheetController::hideVATFields()
{
    shrinkFormHiding(m_vatUserDataBox, m_vatUserDataBox->maximumHeight() + kFormSpacing);
}

bool DWPPaySheetControllerForTesting::areVATFieldsShown(const DWPPaySheetController& sheet)
{
    return !sheet.m_vatUserDataBox->isHidden();
}

void DWPPaySheetController::localizeStringsInWindow()
{
    DW_ASSERT(m_tacTextField, "You forgot to bind the Terms & Conditions NSTextField to its outlet");
    QUrl terms = dw::payment::storeBaseURL();
    terms.setPath(QStringLiteral("/About/AGB.html"));
    const bool german = m_transaction && m_transaction->userLanguage().toLower() == u"de";
    terms.setFragment(german ? QStringLiteral("AGB") : QStringLiteral("Terms"));
    m_tacTextField->setStringValue(DWPLocalized("I accept the %@."), DWPLocalized("Terms & Conditions"),
                                   terms.toString());
    m_tacTextField->setURLToolTip(DWPLocalized("Click to see."));
    // The box has no text of its own: the line beside it says what it accepts.
    m_tacCheckbox->setAccessibleName(m_tacTextField->plainText());
}

void DWPPaySheetController::populateCountryCodesAndNamesMenu()
{
    if (!m_countriesPopup || !m_transaction)
        return;
    const QString language =
        m_transaction->userLanguage().isEmpty() ? QStringLiteral("en") : m_transaction->userLanguage();
    QMap<QString, QString> names = dw::countryCodesAndNamesForLanguage(language);
    const QSignalBlocker blocker(m_countriesPopup);
    m_countriesPopup->clear();
    for (const QString& code : speedDialCountries()) {
        // A code the locale data lacks has no name to show; it is left out.
        if (names.contains(code))
            m_countriesPopup->addItem(names.take(code), code);
    }
    m_countriesPopup->insertSeparator(m_countriesPopup->count());
    for (const QString& code : dw::countryCodesSortedByName(names, language))
        m_countriesPopup->addItem(names.value(code), code);
    m_countriesPopup->setCurrentIndex(m_countriesPopup->findData(m_transaction->userCountry()));
}
