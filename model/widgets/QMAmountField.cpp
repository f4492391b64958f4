/*
 * Turns a line edit's typing into amounts read by QMTypedAmount, and puts the stored amount back
 * when the seller leaves text that cannot be read. The first edit of a typing run captures the
 * stored amount in m_before. finish() ends the run and, on refusal, restores that amount and shows
 * a label in the field's window. An event filter on the field and its ancestors moves the label
 * while m_noteStands holds, and the next edit clears that flag.
 */
#include "model/widgets/QMAmountField.h"

#include "model/QMTypedAmount.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <algorithm>

// Parented to the field, so it is deleted with it; the bool that finish() returns is dropped on
// editingFinished.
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
    // Captured only at a run's first edit, so every unreadable text in the run falls back to the
    // amount from before the run, not to an earlier half-typed one.
    if (!m_typing) {
        m_before = m_stored ? m_stored() : QString();
        m_typing = true;
    }
    hideNote();
    const QMTypedAmount amount = QMTypedAmount::read(text);
    // Empty text gives an empty amount rather than m_before, so clearing the field clears the
    // amount.
    if (amount.isEmpty())
        Q_EMIT amountEdited(QStringLiteral(""));
    else
        Q_EMIT amountEdited(amount.isReadable() ? amount.stored() : m_before);
}

bool QMAmountField::finish()
{
    // Returns true when nothing was typed since the last finish or the field is gone, so a
    // repeated editingFinished refuses nothing twice.
    if (!m_typing || !m_field)
        return true;
    m_typing = false;
    const QMTypedAmount amount = QMTypedAmount::read(m_field->text());
    if (amount.isReadable() || amount.isEmpty())
        return true;
    // setText does not emit textEdited, so putting the amount back starts no new run;
    // setModified(false) marks the text as set by the program.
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
    // Built once, at the first refusal; the filters go on the field and every ancestor up to the
    // window, each once.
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
        // The note stays with its field when the field's pane scrolls or the window changes size.
        for (QWidget* widget = m_field; widget; widget = widget->parentWidget()) {
            widget->installEventFilter(this);
            if (widget == window)
                break;
        }
    }
    m_note->setText(text);
    m_noteStands = true;
    placeNote();
    m_note->raise();
}

bool QMAmountField::eventFilter(QObject* watched, QEvent* event)
{
    const auto type = event->type();
    // Acts only while a refusal stands: hiding the field hides the note, and a move or resize of
    // any watched widget places it again.
    if (m_note && m_noteStands) {
        if (watched == m_field && type == QEvent::Hide)
            m_note->hide();
        else if (type == QEvent::Move || type == QEvent::Resize || (watched == m_field && type == QEvent::Show))
            placeNote();
    }
    return QObject::eventFilter(watched, event);
}

void QMAmountField::placeNote()
{
    QWidget* window = m_field->window();
    // Where the field can be seen: the pane it scrolls in, else the window.
    QRect room = window->rect();
    for (QWidget* widget = m_field->parentWidget(); widget && widget != window; widget = widget->parentWidget()) {
        if (auto* pane = qobject_cast<QAbstractScrollArea*>(widget)) {
            room = QRect(pane->viewport()->mapTo(window, QPoint(0, 0)), pane->viewport()->size());
            break;
        }
    }
    // Keeps the note 4 pixels inside the room on each side.
    room.adjust(4, 0, -4, 0);
    const QRect field(m_field->mapTo(window, QPoint(0, 0)), m_field->size());
    if (!m_field->isVisible() || !room.intersects(field)) {
        m_note->hide();
        return;
    }
    m_note->show();
    // One line where the room allows, never wider than the room; a longer text wraps.
    const int frame = 2 * (m_note->frameWidth() + m_note->margin()) + m_note->indent() + 4;
    const int line = m_note->fontMetrics().horizontalAdvance(m_note->text()) + frame;
    // For example, with a room 300 wide, a field 100 wide and a text 180 wide, the note is 180
    // wide; with a text 400 wide it is 300 and wraps.
    const int width = std::min(std::max(line, field.width()), std::max(room.width(), field.width()));
    const QSize size(width, m_note->heightForWidth(width));
    if (m_note->size() != size || m_note->minimumSize() != size)
        m_note->setFixedSize(size);
    // Ends where the field ends, within the room.
    const int x = std::clamp(field.right() + 1 - width, room.left(), std::max(room.left(), room.right() + 1 - width));
    const QRect below(QPoint(x, field.bottom() + 3), m_note->size());
    const QRect above(QPoint(x, field.top() - 3 - m_note->height()), m_note->size());
    // Under the field, unless it would hide the control the seller went on to (Tab goes down) or
    // leave the room; above it then.
    const QWidget* focus = QApplication::focusWidget();
    const QRect next = focus && focus != m_field && focus->window() == window
                           ? QRect(focus->mapTo(window, QPoint(0, 0)), focus->size())
                           : QRect();
    const bool belowFits = below.bottom() <= room.bottom() && !below.intersects(next);
    const bool aboveFits = above.top() >= room.top() && !above.intersects(next);
    // When neither place fits, the note goes below.
    m_note->move(belowFits || !aboveFits ? below.topLeft() : above.topLeft());
}

void QMAmountField::hideNote()
{
    m_noteStands = false;
    // Null before the first refusal.
    if (m_note)
        m_note->hide();
}
