/*
 * Turns one item attribute into an editable row: a factory picks a concrete subclass from the
 * attribute's type and from the input type of its presentation instruction, and the base class
 * builds the shared row layout. The row has a fixed-width label on the left, a control area that
 * the subclass fills in buildControls, and a smaller secondary-coloured message underneath.
 * loadNib builds the row once and then runs awakeFromNib, which sets the label and message and
 * then calls the subclass hooks installAllowedValues and installInitialValues. It then enables or
 * disables the principal control. Validation runs the attribute's rules against selectedValues and
 * marks the label red on the first failure. The controller owns the row widget until the widget
 * gets a parent.
 */
#include "specifics/QMAttributeViewController.h"

#include "specifics/QMCheckboxAttributeViewController.h"
#include "specifics/QMDateAttributeViewController.h"
#include "specifics/QMPopupAttributeViewController.h"
#include "specifics/QMSingleCheckboxAttributeViewController.h"
#include "specifics/QMTextAreaAttributeViewController.h"
#include "specifics/QMTextFieldAttributeViewController.h"

#include "DWKit/QMLog.h"
#include "platform/core/NotificationCenter.h"
#include "platform/widgets/ReadableColors.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <type_traits>

namespace {

// The width a row is laid out at before its column gives it the real one; the column keeps the
// height and follows its own width.
constexpr int kInitialRowWidth = 560;
// Fixed width of the label column; a longer label wraps onto more lines instead of widening the
// column.
constexpr int kLabelWidth = 170;

// Values of the presentation instruction's inputType(); a missing instruction is treated as 0,
// which matches none of them.
enum InputType : qint64 {
    kPopupInputType = 1,
    kCheckboxInputType = 2,
    kTextFieldInputType = 3,
    kTextAreaInputType = 4,
    kRadioInputType = 5,
    kMultipleCheckboxInputType = 6,
};
// Compared with attribute->type() before any input type is looked at, so a date attribute always
// gets the date controller, whatever its instruction says.
constexpr qint64 kDateAttributeType = 3;
// An attribute with a rule of this type gets a '*' after its label.
constexpr quint64 kRequiredRuleType = 3;

} // namespace

// Returns null for a null attribute and, after logging, for an unknown input type. For example, a
// checkbox input type with exactly one allowed value gives a single checkbox, and with three
// values gives the list controller. Radio also gets the list controller, which reads input type 5
// itself.
std::unique_ptr<QMAttributeViewController> QMAttributeViewController::controllerForAttribute(
    const SQAttributePtr& attribute, const QList<SQAttributeValuePtr>& allowedValues,
    const std::optional<ValueList>& initialValues, const SQAttributePresentationInstructionPtr& presentationInstruction,
    const SQAttributeSetPtr& attributeSet, const StorePtr& dataStore)
{
    if (!attribute)
        return nullptr;
    // The std::type_identity tag only carries the class to build, so every subclass is constructed
    // with the same six arguments.
    const auto make = [&](auto kind) -> std::unique_ptr<QMAttributeViewController> {
        return std::make_unique<typename decltype(kind)::type>(attribute, allowedValues, initialValues,
                                                               presentationInstruction, attributeSet, dataStore);
    };
    if (attribute->type() == kDateAttributeType)
        return make(std::type_identity<QMDateAttributeViewController>());
    // Without an instruction this stays nullopt, so value_or(0) falls to the default branch and
    // the log shows "(null)" rather than a number.
    const std::optional<qint64> inputType =
        presentationInstruction ? std::optional(presentationInstruction->inputType()) : std::nullopt;
    switch (inputType.value_or(0)) {
    case kPopupInputType:
        return make(std::type_identity<QMPopupAttributeViewController>());
    case kCheckboxInputType:
    case kMultipleCheckboxInputType:
        if (allowedValues.size() == 1)
            return make(std::type_identity<QMSingleCheckboxAttributeViewController>());
        return make(std::type_identity<QMCheckboxAttributeViewController>());
    case kTextFieldInputType:
        return make(std::type_identity<QMTextFieldAttributeViewController>());
    case kTextAreaInputType:
        return make(std::type_identity<QMTextAreaAttributeViewController>());
    case kRadioInputType:
        return make(std::type_identity<QMCheckboxAttributeViewController>());
    default:
        QMLog("unknown attribute input type: %@ for attribute %@",
              inputType ? QString::number(*inputType) : QStringLiteral("(null)"), attribute->label());
        return nullptr;
    }
}

// A null attribute or any visibility other than 1 leaves the controller inactive, so
// updateActivityState disables its control.
QMAttributeViewController::QMAttributeViewController(SQAttributePtr attribute, QList<SQAttributeValuePtr> allowedValues,
                                                     std::optional<ValueList> initialValues,
                                                     SQAttributePresentationInstructionPtr presentationInstruction,
                                                     SQAttributeSetPtr attributeSet, StorePtr dataStore)
    : m_attribute(std::move(attribute)), m_allowedValues(std::move(allowedValues)),
      m_initialValues(std::move(initialValues)), m_presentationInstruction(std::move(presentationInstruction)),
      m_attributeSet(std::move(attributeSet)), m_dataStore(std::move(dataStore)),
      m_isActive(m_attribute && m_attribute->visibility() == 1)
{}

QMAttributeViewController::~QMAttributeViewController()
{
    // A row that no column has taken is still ours.
    if (m_attributeView && !m_attributeView->parent())
        delete m_attributeView;
}

// Only the first call builds anything; later calls return at once.
void QMAttributeViewController::loadNib()
{
    if (m_attributeView)
        return;
    auto* row = new QWidget;
    // The attribute's identifier makes each row's object name distinct.
    row->setObjectName(QStringLiteral("attributeRow%1").arg(m_attribute->identifier()));
    auto* grid = new QGridLayout(row);
    grid->setContentsMargins(12, 6, 12, 6);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(2);

    m_labelTextField = new QLabel(row);
    m_labelTextField->setObjectName(QStringLiteral("labelTextField"));
    // Names and messages from eBay's category data: shown as the text they are.
    m_labelTextField->setTextFormat(Qt::PlainText);
    m_labelTextField->setFixedWidth(kLabelWidth);
    m_labelTextField->setWordWrap(true);
    m_labelTextField->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // As tall as a one-line control, so that the label stands level with the control's first line.
    m_labelTextField->setMinimumHeight(QLineEdit().sizeHint().height());
    // Top alignment keeps the label level with the first line of a control that is taller than one
    // line, such as a list.
    grid->addWidget(m_labelTextField, 0, 0, Qt::AlignTop);

    auto* controlArea = new QHBoxLayout;
    controlArea->setSpacing(8);
    grid->addLayout(controlArea, 0, 1);
    // Only the control column stretches, so the label keeps its fixed width and the control takes
    // the rest of the row.
    grid->setColumnStretch(1, 1);

    m_bottomMessageField = new QLabel(row);
    m_bottomMessageField->setObjectName(QStringLiteral("bottomMessageField"));
    m_bottomMessageField->setTextFormat(Qt::PlainText);
    m_bottomMessageField->setWordWrap(true);
    QFont small = m_bottomMessageField->font();
    // The message font is 85% of the default size, e.g. 13 pt becomes 11.05 pt.
    small.setPointSizeF(small.pointSizeF() * 0.85);
    m_bottomMessageField->setFont(small);
    dw::useSecondaryTextColor(m_bottomMessageField);
    grid->addWidget(m_bottomMessageField, 1, 1);

    // Set before buildControls because subclasses parent their widgets to attributeView().
    m_attributeView = row;
    buildControls(controlArea);
    awakeFromNib();
    // When wrapped labels make the height depend on the width, the height is taken for the
    // 560-pixel initial width rather than from the plain size hint.
    row->resize(kInitialRowWidth,
                grid->hasHeightForWidth() ? grid->heightForWidth(kInitialRowWidth) : grid->sizeHint().height());
}

// The label is empty when it is hidden or blank. A visible label "Brand" with a required rule
// becomes "Brand*:".
void QMAttributeViewController::awakeFromNib()
{
    QString label;
    // Only whether the store gives the flag at all counts, not its value.
    if (m_attribute->hasLabelVisible() && !m_attribute->label().isEmpty()) {
        label = m_attribute->label();
        if (m_attribute->hasRuleWithType(kRequiredRuleType))
            label += QLatin1Char('*');
        label += QLatin1Char(':');
    }
    if (m_labelTextField)
        m_labelTextField->setText(label);
    if (m_bottomMessageField) {
        m_bottomMessageField->setText(m_attribute->messageBottom());
        // An empty message is hidden, so the row reserves no line for it.
        m_bottomMessageField->setVisible(!m_attribute->messageBottom().isEmpty());
    }
    // The label starts in the theme's colour.
    setLabelColor(QColor());
    // Allowed values are installed before initial values so the initial selection can be matched
    // against them. The activity state comes last so the control it enables already exists.
    installAllowedValues();
    installInitialValues();
    updateActivityState();
}

// Only the principal control is enabled or disabled; the label and message stay as they are.
void QMAttributeViewController::updateActivityState()
{
    if (m_principalControl)
        m_principalControl->setEnabled(m_isActive);
}

// The controller itself is the notification's object, so an observer can tell which row changed.
void QMAttributeViewController::postValueChangedNotification()
{
    dw::NotificationCenter::defaultCenter().post(kQMAttributeValueChangedNotification,
                                                 dw::NotificationObject::of(this));
}

// The red error colour replaces any colour set before, and clearing the error returns the label to
// the theme colour, not to that earlier colour.
void QMAttributeViewController::setIsErroneous(bool erroneous)
{
    m_isErroneous = erroneous;
    setLabelColor(erroneous ? QColor(Qt::red) : QColor());
}

// The colour is stored even before the label exists.
void QMAttributeViewController::setLabelColor(const QColor& color)
{
    m_labelColor = color;
    if (!m_labelTextField)
        return;
    // Without a colour of its own the label takes the theme's text colour, dark or light.
    if (!color.isValid()) {
        m_labelTextField->setPalette(QPalette());
        return;
    }
    QPalette palette = m_labelTextField->palette();
    palette.setColor(QPalette::WindowText, color);
    m_labelTextField->setPalette(palette);
}

// Clears any earlier error first, so a passing run removes a previous mark. It stops at the first
// failing rule and keeps that rule. With no selection, the rules see an empty list.
void QMAttributeViewController::validateAttributeRules()
{
    setIsErroneous(false);
    m_lastErroneousRule = nullptr;
    const ValueList values = selectedValues().value_or(ValueList());
    for (const auto& rule : m_attribute->validationRules()) {
        if (!rule->validateValues(values)) {
            setIsErroneous(true);
            m_lastErroneousRule = rule;
            return;
        }
    }
}

// The result carries the allowed value's integer identifier and name, with its display name copied
// on.
QMEbayAttributeValue QMAttributeViewController::valueFromAllowedValue(const SQAttributeValue& value)
{
    QMEbayAttributeValue chosen(value.integerIdentifier(), value.name());
    chosen.setDisplayName(value.displayName());
    return chosen;
}

// The display name when there is one, otherwise the plain name.
QString QMAttributeViewController::titleOfValue(const SQAttributeValue& value)
{
    return value.displayName().isEmpty() ? value.name() : value.displayName();
}
