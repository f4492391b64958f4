/*
 * Shows an attribute with at most one allowed value as a checkbox beside a label carrying that
 * value's title. buildControls creates both widgets, so it must run before installAllowedValues
 * and installInitialValues, which use them. Clicking the box, or the label while the box is
 * enabled, posts a value change. selectedValues then reports the single value when the box is
 * checked.
 */
#include "specifics/QMSingleCheckboxAttributeViewController.h"

#include "platform/core/DWAssert.h"
#include "platform/widgets/PlainText.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <functional>

namespace {

// The value's name, which toggles the checkbox when clicked, as the box's own title would.
class ClickableLabel final : public QLabel
{
public:
    ClickableLabel(QWidget* parent, std::function<void()> clicked) : QLabel(parent), m_clicked(std::move(clicked)) {}

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        QLabel::mouseReleaseEvent(event);
        // Fires only for a left-button release inside the label, so pressing and then dragging off
        // cancels, as with a button.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_clicked();
    }

private:
    std::function<void()> m_clicked;
};

} // namespace

void QMSingleCheckboxAttributeViewController::buildControls(QHBoxLayout* controlArea)
{
    m_checkbox = new QCheckBox(attributeView());
    m_checkbox->setObjectName(QStringLiteral("checkbox"));
    m_nameField = new ClickableLabel(attributeView(), [this] {
        // An inactive attribute's box is disabled; its name does not change it either.
        if (m_checkbox->isEnabled())
            nameFieldClicked();
    });
    m_nameField->setObjectName(QStringLiteral("nameField"));
    m_nameField->setTextFormat(Qt::PlainText);
    controlArea->addWidget(m_checkbox);
    // A stretch of 1 gives the label the leftover width of the row.
    controlArea->addWidget(m_nameField, 1);
    connect(m_checkbox, &QCheckBox::clicked, this, &QMSingleCheckboxAttributeViewController::checkboxClicked);
    setPrincipalControl(m_checkbox);
}

void QMSingleCheckboxAttributeViewController::installAllowedValues()
{
    DW_ASSERT(allowedValues().size() <= 1, "more than one possible value for checkbox attributed detected");
    // With no allowed value the label stays blank.
    if (allowedValues().isEmpty())
        return;
    const QString title = titleOfValue(*allowedValues().first());
    m_nameField->setText(title);
    m_nameField->setToolTip(dw::plainToolTip(title));
}

void QMSingleCheckboxAttributeViewController::installInitialValues()
{
    if (!initialValues() || initialValues()->isEmpty() || allowedValues().isEmpty())
        return;
    // Only the first initial value is compared, by identifier, with the single allowed value.
    if (initialValues()->first().identifier() == allowedValues().first()->identifier())
        m_checkbox->setChecked(true);
}

void QMSingleCheckboxAttributeViewController::checkboxClicked()
{
    postValueChangedNotification();
}

void QMSingleCheckboxAttributeViewController::nameFieldClicked()
{
    // setChecked does not emit clicked, so checkboxClicked never runs here and the change is
    // posted directly.
    m_checkbox->setChecked(!m_checkbox->isChecked());
    postValueChangedNotification();
}

std::optional<QMAttributeViewController::ValueList> QMSingleCheckboxAttributeViewController::selectedValues() const
{
    // The null check covers calls made before buildControls; an unchecked box gives an empty list,
    // not nullopt.
    if (!m_checkbox || !m_checkbox->isChecked() || allowedValues().isEmpty())
        return ValueList();
    return ValueList{valueFromAllowedValue(*allowedValues().first())};
}
