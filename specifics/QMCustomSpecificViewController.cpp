/*
 * Drives one row of custom item specifics. loadNib builds the activation checkbox, the name field,
 * an editable value box and a remove button. Signal handlers write the seller's edits straight
 * into the name, value and activation members, so the getters always reflect the row. The remove
 * button only posts a notification and leaves the deletion to whoever listens. The row widget is
 * deleted with the controller only while it has no parent.
 */
#include "specifics/QMCustomSpecificViewController.h"
#include "specifics/QMCustomSpecificViewControllerForTesting.h"

#include "platform/core/Localization.h"
#include "platform/core/NotificationCenter.h"
#include "platform/widgets/PlainText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

namespace {

constexpr int kInitialRowWidth = 560;
constexpr int kNameWidth = 170;

} // namespace

// Only wraps the constructor; the row starts activated.
std::unique_ptr<QMCustomSpecificViewController>
QMCustomSpecificViewController::specificsControllerForName(const QString& name, const QString& value,
                                                           const QStringList& suggestedValues, bool canChangeName,
                                                           bool showActivationCheckbox)
{
    return std::make_unique<QMCustomSpecificViewController>(name, value, suggestedValues, canChangeName,
                                                            showActivationCheckbox);
}

QMCustomSpecificViewController::QMCustomSpecificViewController(QString name, QString value, QStringList suggestedValues,
                                                               bool canChangeName, bool showActivationCheckbox)
    : m_specificName(std::move(name)), m_value(std::move(value)), m_suggestedValues(std::move(suggestedValues)),
      m_canChangeSpecificName(canChangeName), m_showActivationCheckbox(showActivationCheckbox)
{}

QMCustomSpecificViewController::~QMCustomSpecificViewController()
{
    if (m_view && !m_view->parent())
        delete m_view;
}

// Builds once; later calls return at once.
void QMCustomSpecificViewController::loadNib()
{
    if (m_view)
        return;
    m_view = new QWidget;
    m_view->setObjectName(QStringLiteral("customSpecificRow"));
    auto* row = new QHBoxLayout(m_view);
    row->setContentsMargins(12, 4, 8, 4);
    row->setSpacing(8);

    m_activationCheckbox = new QCheckBox(m_view);
    m_activationCheckbox->setObjectName(QStringLiteral("activationCheckbox"));
    m_activationCheckbox->setToolTip(dw::localized("Apply this detail to the listings"));
    // Starts from m_valueActivated, which is true unless setValueActivated changed it before the
    // row was built.
    m_activationCheckbox->setChecked(m_valueActivated);
    // When the checkbox is hidden, the row stays activated unless code sets it otherwise.
    m_activationCheckbox->setVisible(m_showActivationCheckbox);
    // toggled also fires for setChecked, so setValueActivated and a click both keep the member in
    // step.
    connect(m_activationCheckbox, &QCheckBox::toggled, this, [this](bool on) { m_valueActivated = on; });
    row->addWidget(m_activationCheckbox);

    m_nameField = new QLineEdit(m_specificName, m_view);
    m_nameField->setObjectName(QStringLiteral("nameField"));
    m_nameField->setFixedWidth(kNameWidth);
    m_nameField->setPlaceholderText(dw::localized("Name"));
    // textEdited fires only for typing, so setting the text from code does not write back into
    // m_specificName.
    connect(m_nameField, &QLineEdit::textEdited, this, [this](const QString& text) { m_specificName = text; });
    row->addWidget(m_nameField);

    m_valueBox = new QComboBox(m_view);
    m_valueBox->setObjectName(QStringLiteral("valueBox"));
    m_valueBox->setEditable(true);
    // Typed text is not added to the suggestion list.
    m_valueBox->setInsertPolicy(QComboBox::NoInsert);
    m_valueBox->lineEdit()->setPlaceholderText(dw::localized("Value"));
    m_valueBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    row->addWidget(m_valueBox, 1);

    m_removeButton = new QToolButton(m_view);
    m_removeButton->setObjectName(QStringLiteral("removeButton"));
    m_removeButton->setText(QStringLiteral("\u2212"));
    m_removeButton->setToolTip(dw::localized("Remove this detail"));
    m_removeButton->setAutoRaise(true);
    // The row does not delete itself; the list that observes the notification does.
    connect(m_removeButton, &QToolButton::clicked, this, &QMCustomSpecificViewController::remove);
    row->addWidget(m_removeButton);

    // awakeFromNib: the suggested values, then the stored value on top of them.
    updateValueComboBox();
    m_valueBox->setEditText(m_value);
    connect(m_valueBox, &QComboBox::editTextChanged, this, [this](const QString& text) { m_value = text; });
    if (!m_canChangeSpecificName) {
        // A name that eBay suggests is a label, not a field.
        m_nameField->setReadOnly(true);
        m_nameField->setFrame(false);
        m_nameField->setFocusPolicy(Qt::NoFocus);
        m_nameField->setBackgroundRole(QPalette::Window);
        m_nameField->setToolTip(dw::plainToolTip(m_specificName));
    }
    // Initial size only; the list gives the row its real width later.
    m_view->resize(kInitialRowWidth, row->sizeHint().height());
}

// Does nothing before loadNib. Once the text change is connected, restoring the shown text writes
// the same text back into m_value.
void QMCustomSpecificViewController::updateValueComboBox()
{
    if (!m_valueBox)
        return;
    const QString shown = m_valueBox->currentText();
    m_valueBox->addItems(m_suggestedValues);
    // Drops the list without scrolling for all the suggestions; an empty list still allows one
    // visible item.
    m_valueBox->setMaxVisibleItems(std::max(1, int(m_suggestedValues.size())));
    // Adding items must not replace what the row shows.
    m_valueBox->setEditText(shown);
}

// The controller is the notification's object, so the list's observer can match it to the row.
void QMCustomSpecificViewController::remove()
{
    dw::NotificationCenter::defaultCenter().post(kQMRemoveCustomSpecificViewControllerNotification,
                                                 dw::NotificationObject::of(this));
}

// Before loadNib only the member changes, and loadNib shows it later. The box is only touched when
// its text differs, which avoids a redundant change signal.
void QMCustomSpecificViewController::setValue(const QString& value)
{
    m_value = value;
    if (m_valueBox && m_valueBox->currentText() != value)
        m_valueBox->setEditText(value);
}

// setChecked triggers the toggled handler, which stores the same value again.
void QMCustomSpecificViewController::setValueActivated(bool activated)
{
    m_valueActivated = activated;
    if (m_activationCheckbox)
        m_activationCheckbox->setChecked(activated);
}

// Null until loadNib has built the row.
QCheckBox* QMCustomSpecificViewControllerForTesting::activationCheckbox(const QMCustomSpecificViewController& row)
{
    return row.m_activationCheckbox;
}

QToolButton* QMCustomSpecificViewControllerForTesting::removeButton(const QMCustomSpecificViewController& row)
{
    return row.m_removeButton;
}

// Before the row is built only the member changes; loadNib then fills the field from it.
void QMCustomSpecificViewControllerForTesting::setSpecificName(QMCustomSpecificViewController& row, const QString& name)
{
    row.m_specificName = name;
    if (row.m_nameField && row.m_nameField->text() != name)
        row.m_nameField->setText(name);
}
