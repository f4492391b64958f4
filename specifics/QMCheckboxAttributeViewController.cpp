/*
 * Lets the seller tick values in a scrolling list that holds one button per allowed value. The
 * selection is kept only as the list of identifiers in m_selectedValueIDs. A click goes through
 * setObjectValue, which updates that list, calls reloadData to refresh or rebuild the buttons, and
 * posts the change notification. installAllowedValues and installInitialValues both end in
 * reloadData. selectedValues maps the identifiers back through the allowed values, so it reports
 * them in the order of the allowed values.
 */
#include "specifics/QMCheckboxAttributeViewController.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Same input type that the factory sends to this class as radio.
constexpr qint64 kRadioInputType = 5;
// Longer lists scroll inside the row rather than making it taller than a screen.
constexpr int kMaximumVisibleRows = 6;

} // namespace

bool QMCheckboxAttributeViewController::isRadioAttribute() const
{
    return presentationInstruction() && presentationInstruction()->inputType() == kRadioInputType;
}

void QMCheckboxAttributeViewController::buildControls(QHBoxLayout* controlArea)
{
    // Parented to attributeView(), which loadNib sets before it calls buildControls.
    m_tableView = new QScrollArea(attributeView());
    m_tableView->setObjectName(QStringLiteral("tableView"));
    // The rows widget follows the area's width; without horizontal scrolling, long titles are not
    // scrolled sideways.
    m_tableView->setWidgetResizable(true);
    m_tableView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* rows = new QWidget;
    rows->setObjectName(QStringLiteral("tableRows"));
    rows->setBackgroundRole(QPalette::Base);
    m_rowsLayout = new QVBoxLayout(rows);
    m_rowsLayout->setContentsMargins(6, 4, 6, 4);
    m_rowsLayout->setSpacing(2);
    // The trailing stretch keeps the buttons packed at the top; reloadData inserts each button
    // before it by index.
    m_rowsLayout->addStretch();
    m_tableView->setWidget(rows);

    // The height fits the values the attribute starts with; a dependency only ever narrows them.
    const int shown = std::clamp(int(allowedValues().size()), 1, kMaximumVisibleRows);
    // A row's height is measured from a throwaway checkbox plus the layout spacing.
    const int rowHeight = QCheckBox(QStringLiteral("X")).sizeHint().height() + m_rowsLayout->spacing();
    // The 8 pixels match the rows layout's top and bottom margins (4 + 4).
    m_tableView->setFixedHeight(shown * rowHeight + 8 + 2 * m_tableView->frameWidth());
    controlArea->addWidget(m_tableView, 1);
    // Disabling the scroll area as the principal control also disables every button inside it.
    setPrincipalControl(m_tableView);
}

// Returns an invalid QVariant for a row out of range or for any column other than "name" and
// "state".
QVariant QMCheckboxAttributeViewController::objectValue(const QString& column, int row) const
{
    if (row < 0 || row >= numberOfRows())
        return {};
    const auto& value = allowedValues().at(row);
    if (column == QLatin1String("name"))
        return titleOfValue(*value);
    if (column == QLatin1String("state"))
        return m_selectedValueIDs.contains(value->identifier());
    return {};
}

// A radio click replaces the whole selection with one identifier, so clicking a radio button that
// is already on leaves it on. A checkbox click toggles its identifier, and removeAll also drops
// any duplicates.
void QMCheckboxAttributeViewController::setObjectValue(int row)
{
    if (row < 0 || row >= numberOfRows())
        return;
    const QString identifier = allowedValues().at(row)->identifier();
    if (isRadioAttribute())
        m_selectedValueIDs = {identifier};
    else if (m_selectedValueIDs.contains(identifier))
        m_selectedValueIDs.removeAll(identifier);
    else
        m_selectedValueIDs.append(identifier);
    // Re-applies every check state, which radio buttons need because they are not auto-exclusive
    // here.
    reloadData();
    postValueChangedNotification();
}

// Keeps the existing buttons when their count and titles still match the rows; otherwise it
// rebuilds them all. In both cases it then sets every button's check state from the selection.
void QMCheckboxAttributeViewController::reloadData()
{
    if (!m_rowsLayout)
        return;
    // Titles are compared too, so a list narrowed to a different set of the same size is still
    // rebuilt.
    bool sameRows = m_buttons.size() == numberOfRows();
    for (int row = 0; sameRows && row < numberOfRows(); ++row)
        sameRows =
            m_buttons.at(row) && m_buttons.at(row)->text() == objectValue(QStringLiteral("name"), row).toString();
    if (!sameRows) {
        // A dependency cascade started by a click here may narrow these very values: the clicked
        // button must outlive its own signal.
        for (const auto& button : std::as_const(m_buttons)) {
            if (!button)
                continue;
            m_rowsLayout->removeWidget(button);
            // Hidden at once, since deleteLater only removes it once control returns to the event
            // loop.
            button->hide();
            button->deleteLater();
        }
        m_buttons.clear();
        for (int row = 0; row < numberOfRows(); ++row) {
            QAbstractButton* button = nullptr;
            const QString title = objectValue(QStringLiteral("name"), row).toString();
            if (isRadioAttribute()) {
                auto* radio = new QRadioButton(title);
                // The controller decides which button is on.
                radio->setAutoExclusive(false);
                button = radio;
            } else {
                button = new QCheckBox(title);
            }
            button->setObjectName(QStringLiteral("valueButton%1").arg(row));
            // The row index is captured by value; because the buttons are rebuilt whenever the
            // rows change, each index stays matched to its value.
            connect(button, &QAbstractButton::clicked, this, [this, row] { setObjectValue(row); });
            m_rowsLayout->insertWidget(row, button);
            m_buttons.append(button);
        }
    }
    for (int row = 0; row < numberOfRows(); ++row)
        m_buttons.at(row)->setChecked(objectValue(QStringLiteral("state"), row).toBool());
}

void QMCheckboxAttributeViewController::installAllowedValues()
{
    reloadData();
}

// A nullopt initial value selects nothing. Identifiers that are not among the allowed values are
// kept but never shown or reported.
void QMCheckboxAttributeViewController::installInitialValues()
{
    m_selectedValueIDs.clear();
    if (initialValues()) {
        for (const QMEbayAttributeValue& value : *initialValues())
            m_selectedValueIDs.append(value.identifier());
    }
    reloadData();
}

// Always returns a list, possibly empty, never nullopt.
std::optional<QMAttributeViewController::ValueList> QMCheckboxAttributeViewController::selectedValues() const
{
    ValueList values;
    for (const auto& value : allowedValues()) {
        if (m_selectedValueIDs.contains(value->identifier()))
            values.append(valueFromAllowedValue(*value));
    }
    return values;
}
