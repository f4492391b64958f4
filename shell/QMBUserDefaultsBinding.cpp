/*
 * Keeps widgets and user-defaults keys in step both ways. Each bind call appends a Binding (a
 * guarded pointer to the control, the key and two flags), connects the control's change signal to
 * write() and calls show() once to fill the control. show() and write() pick their conversion by
 * the control's concrete class. m_showing is raised during show(), so the signals that setText,
 * setChecked and the like emit do not come back through write(). Changes of the defaults reach
 * defaultsChanged() through the observer the constructor adds, moved onto this object's thread
 * when they come from another.
 */
#include "shell/QMBUserDefaultsBinding.h"

#include "panels/QMLocalizedAmounts.h"

#include "model/widgets/QMAmountField.h"
#include "platform/core/MainThread.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QThread>

QMBUserDefaultsBinding::QMBUserDefaultsBinding(QObject* parent, dw::UserDefaults* defaults)
    : QObject(parent), m_defaults(defaults)
{
    // The observer is registered with this object as its owner, which is the handle the destructor
    // removes it by.
    dw::NotificationCenter::defaultCenter().addObserver(
        QLatin1String(dw::kUserDefaultsDidChangeNotification), nullptr,
        [this](const dw::Notification& note) {
            // A notification without a "key" entry gives an empty key, which matches only a
            // binding made for the empty key.
            const QString key = note.userInfo.value(QStringLiteral("key")).toString();
            // Upload threads write the picture counter; the controls live on the main thread.
            if (QThread::currentThread() == thread())
                defaultsChanged(key);
            else
                dw::postToMain(this, [this, key] { defaultsChanged(key); });
        },
        this);
}

dw::UserDefaults& QMBUserDefaultsBinding::defaults() const
{
    // Resolved at each call rather than at construction, so with no defaults given, whatever the
    // standard defaults are at that moment is read and written.
    return m_defaults ? *m_defaults : dw::UserDefaults::standard();
}

QMBUserDefaultsBinding::~QMBUserDefaultsBinding()
{
    // Once removed, a later change notification no longer reaches this object's handler.
    dw::NotificationCenter::defaultCenter().removeObserversOwnedBy(this);
}

void QMBUserDefaultsBinding::bindText(QLineEdit* field, const QString& key)
{
    m_bindings.append({field, key});
    // A copy is captured rather than a reference into m_bindings: a later append may reallocate
    // the list, while the copy's QPointer still goes null when the control is destroyed.
    const Binding binding = m_bindings.last();
    // editingFinished comes on Return or loss of focus, so the key is not written on each
    // keystroke.
    connect(field, &QLineEdit::editingFinished, this, [this, binding] { write(binding); });
    show(binding);
}

void QMBUserDefaultsBinding::bindAmount(QLineEdit* field, const QString& key)
{
    // inverted false, amount true: only for such a binding do show() and write() convert between
    // the stored form and the typed form.
    m_bindings.append({field, key, false, true});
    const Binding binding = m_bindings.last();
    // Text that is no amount is refused at the field, which shows the stored amount again before
    // it is written.
    new QMAmountField(
        field, [this, key] { return defaults().stringForKey(key); }, &qm::typedTextFromStoredAmount);
    connect(field, &QLineEdit::editingFinished, this, [this, binding] { write(binding); });
    show(binding);
}

void QMBUserDefaultsBinding::bindCheckBox(QAbstractButton* checkBox, const QString& key, bool inverted)
{
    m_bindings.append({checkBox, key, inverted});
    const Binding binding = m_bindings.last();
    // toggled is emitted for the setChecked in show() too; m_showing turns that back in write().
    connect(checkBox, &QAbstractButton::toggled, this, [this, binding] { write(binding); });
    show(binding);
}

void QMBUserDefaultsBinding::bindInteger(QSpinBox* spinBox, const QString& key)
{
    m_bindings.append({spinBox, key});
    const Binding binding = m_bindings.last();
    // valueChanged is emitted for each arrow step and each typed digit, so the key is written on
    // each.
    connect(spinBox, &QSpinBox::valueChanged, this, [this, binding] { write(binding); });
    show(binding);
}

void QMBUserDefaultsBinding::bindTag(QComboBox* popUp, const QString& key)
{
    m_bindings.append({popUp, key});
    const Binding binding = m_bindings.last();
    // activated is emitted only for the user's choice, not for the setCurrentIndex in show().
    connect(popUp, &QComboBox::activated, this, [this, binding] { write(binding); });
    show(binding);
}

void QMBUserDefaultsBinding::show(const Binding& binding)
{
    // A control that has been destroyed leaves its binding in the list with a null pointer; it is
    // skipped here and in write().
    if (!binding.control)
        return;
    // The previous state is saved and restored rather than cleared, so a show() reached from a
    // slot that an outer show() set off does not drop the guard early.
    const bool wasShowing = m_showing;
    m_showing = true;
    if (auto* field = qobject_cast<QLineEdit*>(binding.control)) {
        QString text = defaults().stringForKey(binding.key);
        if (binding.amount)
            text = qm::typedTextFromStoredAmount(text);
        // Set only when it differs, so an unchanged field keeps its cursor and undo history and
        // emits no textChanged.
        if (field->text() != text)
            field->setText(text);
    } else if (auto* checkBox = qobject_cast<QAbstractButton*>(binding.control)) {
        // The comparison with inverted flips the stored value: stored true shows checked when
        // inverted is false and unchecked when it is true.
        checkBox->setChecked(defaults().boolForKey(binding.key) != binding.inverted);
    } else if (auto* spinBox = qobject_cast<QSpinBox*>(binding.control)) {
        // The stored 64-bit integer is narrowed to int; setValue then clamps it to the spin box's
        // range.
        spinBox->setValue(int(defaults().integerForKey(binding.key)));
    } else if (auto* popUp = qobject_cast<QComboBox*>(binding.control)) {
        // findData gives -1 when no item carries the stored tag, and index -1 leaves nothing
        // selected.
        popUp->setCurrentIndex(popUp->findData(defaults().integerForKey(binding.key)));
    }
    m_showing = wasShowing;
}

void QMBUserDefaultsBinding::write(const Binding& binding)
{
    // While show() runs, the signals its setters emit end here without writing anything.
    if (m_showing || !binding.control)
        return;
    if (auto* field = qobject_cast<QLineEdit*>(binding.control)) {
        QString value = field->text();
        if (binding.amount) {
            // Only what the seller typed or pasted is read as typed: the field left as it showed
            // the stored amount stands for that amount, which stays as it is.
            if (!field->isModified())
                return;
            // Cleared before converting, so a second editingFinished for the same edit (Return,
            // then loss of focus) stops at the isModified test.
            field->setModified(false);
            value = qm::storedAmountFromTypedText(value);
            // A null result means the text is no amount; show() puts the stored amount back into
            // the field and nothing is written.
            if (value.isNull()) {
                show(binding);
                return;
            }
        }
        // The write is skipped only when the strings match and objectForKey gives a valid value; a
        // key whose value is invalid is written even when its string reads the same.
        if (defaults().stringForKey(binding.key) == value && defaults().objectForKey(binding.key).isValid()) {
            // The field is shown again even when nothing is written, so it displays the stored
            // amount in its display form rather than the text as typed.
            if (binding.amount)
                show(binding);
            return;
        }
        defaults().setObject(value, binding.key);
        if (binding.amount)
            show(binding);
    } else if (auto* checkBox = qobject_cast<QAbstractButton*>(binding.control)) {
        // This undoes the inversion in show(): an inverted box that is checked stores false.
        defaults().setBool(checkBox->isChecked() != binding.inverted, binding.key);
    } else if (auto* spinBox = qobject_cast<QSpinBox*>(binding.control)) {
        defaults().setInteger(spinBox->value(), binding.key);
    } else if (auto* popUp = qobject_cast<QComboBox*>(binding.control)) {
        const QVariant tag = popUp->currentData();
        // With no item selected, or an item that has no data, the key is left as it is.
        if (!tag.isValid())
            return;
        defaults().setInteger(tag.toLongLong(), binding.key);
    }
    // The handler runs only after a write; each early return above skips it.
    if (m_changed)
        m_changed(binding.key);
}

void QMBUserDefaultsBinding::commitEditing()
{
    // Only line edits wait for editingFinished; the other controls have already written on their
    // own signals. For amounts, write() also skips text the user has not modified.
    for (const Binding& binding : std::as_const(m_bindings)) {
        if (qobject_cast<QLineEdit*>(binding.control))
            write(binding);
    }
}

void QMBUserDefaultsBinding::refresh()
{
    for (const Binding& binding : std::as_const(m_bindings))
        show(binding);
}

void QMBUserDefaultsBinding::defaultsChanged(const QString& key)
{
    for (const Binding& binding : std::as_const(m_bindings)) {
        // A field being edited keeps what the user typed.
        if (binding.key != key ||
            (binding.control && binding.control->hasFocus() && qobject_cast<QLineEdit*>(binding.control)))
            continue;
        // Several bindings may share one key; each of them is shown again.
        show(binding);
    }
}
