#include "model/widgets/QMAmountField.h"

#include "model/QMTypedAmount.h"

#include <QLabel>
#include <QLineEdit>
#include <algorithm>

QMAmountField::QMAmountField(QLineEdit* field, std::function<QString()> stored,
                             std::function<QString(const QString&)> shown)
    : QObject(field), m_field(field), m_stored(std::move(stored)), m_shown(std::move(shown))
{
    connect(field, &QLineEdit::textEdited, this, &QMAmountField::textEdited);
    connect(field, &QLineEdit::editingFinished, this, [this] { finish(); });
}

QMAmountField::~QMAmountField()
{
    // The note belongs to the window, which may outlive the field.
    delete m_note.data();
}

QLabel* QMAmountField::note() const
{
    return m_note;
}

void QMAmountField::textEdited(const QString& text)
{
    if (!m_typing) {
        m_before = m_stored ? m_stored() : QString();
        m_typing = true;
    }
    hideNote();
    const QMTypedAmount amount = QMTypedAmount::read(text);
    if (amount.isEmpty())
        Q_EMIT amountEdited(QStringLiteral(""));
    else
        Q_EMIT amountEdited(amount.isReadable() ? amount.stored() : m_before);
}

bool QMAmountField::finish()
{
    if (!m_typing || !m_field)
        return true;
    m_typing = false;
    const QMTypedAmount amount = QMTypedAmount::read(m_field->text());
    if (amount.isReadable() || amount.isEmpty())
        return true;
    m_field->setText(m_shown ? m_shown(m_before) : m_before);
    m_field->setModified(false);
    showNote(amount.refusal());
    m_refusalUnseen = true;
    Q_EMIT amountRefused(m_before);
    return false;
}

void QMAmountField::showNote(const QString& text)
{
    QWidget* window = m_field->window();
    if (!m_note) {
        m_note = new QLabel(window);
        m_note->setObjectName(m_field->objectName() + QStringLiteral("Refusal"));
        m_note->setTextFormat(Qt::PlainText);
        m_note->setWordWrap(true);
        m_note->setFrameShape(QFrame::Box);
        m_note->setMargin(3);
        m_note->setAutoFillBackground(true);
        m_note->setBackgroundRole(QPalette::ToolTipBase);
        m_note->setForegroundRole(QPalette::ToolTipText);
    }
    m_note->setText(text);
    // Under the field, within the window; above it where the window ends first.
    const QPoint below = m_field->mapTo(window, QPoint(0, m_field->height() + 2));
    const int width = std::max(m_field->width(), std::min(window->width() - below.x() - 4, 360));
    m_note->setFixedWidth(std::min(width, window->width() - 8));
    m_note->setFixedHeight(m_note->heightForWidth(m_note->width()));
    QPoint at(std::clamp(below.x(), 4, std::max(4, window->width() - m_note->width() - 4)), below.y());
    if (at.y() + m_note->height() > window->height())
        at.setY(m_field->mapTo(window, QPoint(0, 0)).y() - m_note->height() - 2);
    m_note->move(at);
    m_note->raise();
    m_note->show();
}

void QMAmountField::hideNote()
{
    if (m_note)
        m_note->hide();
}
