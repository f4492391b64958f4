#include "DWPayment/DWPPaySheetFocus.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QWebEngineView>
#include <QWidget>

DWPPaySheetFocus::DWPPaySheetFocus(QDialog* sheet, QPushButton* previous, QPushButton* next)
    : m_sheet(sheet), m_previous(previous), m_next(next)
{
    // A dialog's push button that has the focus takes Return for itself ("auto default"): a Return
    // on the store page pressed Cancel, which had the focus, although Next Step is the default. The
    // keys themselves are decided in takeSheetKey, whatever the style; this keeps Qt's own default
    // handling (a Return in a text field) on Next Step too.
    for (QPushButton* button : sheet->findChildren<QPushButton*>())
        button->setAutoDefault(false);
    connect(qApp, &QApplication::focusChanged, this, &DWPPaySheetFocus::focusChanged);
    // Controls come and go deep in the sheet, and a web view makes the widget that takes its focus
    // with its page: their showing and enabling are seen where every event passes.
    qApp->installEventFilter(this);
}

DWPPaySheetFocus::~DWPPaySheetFocus() = default;

void DWPPaySheetFocus::stepEnds()
{
    m_view = nullptr;
    m_displaced = nullptr;
    m_buyerHasActed = false;
    placeFocus(nullptr);
}

void DWPPaySheetFocus::stepBegins(QWidget* view)
{
    m_view = view;
    m_displaced = nullptr;
    m_buyerHasActed = false;
    placeFocus(stepControl());
}

bool DWPPaySheetFocus::isReachable(const QWidget* widget) const
{
    return widget && widget->window() == m_sheet && widget != m_sheet && widget->isVisible() && widget->isEnabled() &&
           (widget->focusPolicy() & Qt::TabFocus);
}

QWidget* DWPPaySheetFocus::firstControlIn(const QWidget* view) const
{
    if (!view)
        return nullptr;
    for (QWidget* widget = m_sheet->nextInFocusChain(); widget && widget != m_sheet;
         widget = widget->nextInFocusChain())
        if (view->isAncestorOf(widget) && isReachable(widget))
            return widget;
    return nullptr;
}

QWidget* DWPPaySheetFocus::stepControl() const
{
    if (QWidget* first = firstControlIn(m_view))
        return first;
    if (!m_view)
        return nullptr;
    // A step with a page or controls of its own waits for them (the page has not loaded yet);
    // only one without any (the wait for the gateway) has its default button.
    for (const QWidget* widget : m_view->findChildren<QWidget*>())
        if (qobject_cast<const QWebEngineView*>(widget) || (widget->focusPolicy() & Qt::TabFocus))
            return nullptr;
    return isReachable(m_next) ? m_next : nullptr;
}

QWidget* DWPPaySheetFocus::controlBefore(QWidget* control) const
{
    for (QWidget* widget = control->previousInFocusChain(); widget && widget != control;
         widget = widget->previousInFocusChain()) {
        if (!isReachable(widget))
            continue;
        // Space on Cancel would close the store, on Next go on: neither is the buyer's choice.
        return widget == m_previous || widget == m_next ? nullptr : widget;
    }
    return nullptr;
}

bool DWPPaySheetFocus::isFocusOnNoControl() const
{
    QWidget* focus = m_sheet->focusWidget();
    return !focus || focus == m_sheet || !isReachable(focus);
}

void DWPPaySheetFocus::placeFocus(QWidget* target)
{
    m_placing = true;
    (target ? target : m_sheet)->setFocus(Qt::OtherFocusReason);
    m_placing = false;
}

void DWPPaySheetFocus::keepStepFocus()
{
    if (!m_view || m_buyerHasActed || !m_sheet->isVisible() || !m_sheet->isActiveWindow())
        return;
    QWidget* control = stepControl();
    if (m_sheet->focusWidget() != (control ? control : m_sheet))
        placeFocus(control);
}

void DWPPaySheetFocus::focusChanged(QWidget* old, QWidget* now)
{
    if (m_placing || !m_sheet->isVisible())
        return;
    if (m_view && !m_buyerHasActed) {
        // Until the buyer acts, the focus is the step's, wherever Qt puts it: on the control after
        // one that went, on the window's first control (Cancel) when the window is activated again
        // after the control it had has gone (a page's view is replaced as the page loads), or on
        // none when the control that had it is destroyed (then once that is over).
        if (now && now->window() == m_sheet)
            keepStepFocus();
        else if (!now && old && (old == m_sheet || m_sheet->isAncestorOf(old)))
            QMetaObject::invokeMethod(this, &DWPPaySheetFocus::keepStepFocus, Qt::QueuedConnection);
        return;
    }
    if (!old || (old != m_sheet && !m_sheet->isAncestorOf(old)))
        return;
    if (!old->isVisible() || !old->isEnabled()) {
        // Qt moved the focus on from a control that went: it goes back instead. When the control
        // it was put on goes as well, the buyer's own control is still the one to return to.
        if (!m_displaced || old != m_parkedOn)
            m_displaced = old;
        QWidget* before = controlBefore(old);
        m_parkedOn = before;
        placeFocus(before);
        return;
    }
    if (!now || now->window() != m_sheet)
        return; // another window took the focus: the sheet gets it back as it was
    // The buyer moved the focus: the control that went does not take it back.
    m_displaced = nullptr;
}

bool DWPPaySheetFocus::takeSheetKey(QWidget* target, QKeyEvent* event)
{
    // Escape leaves the store from wherever the focus is. A page's view takes every key for its
    // page, which drops the keys it has no use for: the sheet would never see it.
    if (event->matches(QKeySequence::Cancel)) {
        m_sheet->reject();
        return true;
    }
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (!isReturn || (event->modifiers() & ~Qt::KeypadModifier))
        return false;
    // Some desktops' themes (GNOME's) have the focused button, check box or menu take Return as a
    // press: Return on Cancel closed the store, on the terms box it unticked them. On every theme a
    // Return on a control that a press would change means the step's default button, and nothing
    // while that is hidden or disabled. Text fields, the terms' link and the pages keep their own
    // Return (a field then hands it to the default button as well).
    if (!qobject_cast<QAbstractButton*>(target) && !qobject_cast<QComboBox*>(target))
        return false;
    if (m_next->isVisible() && m_next->isEnabled())
        m_next->click();
    return true;
}

bool DWPPaySheetFocus::eventFilter(QObject* watched, QEvent* event)
{
    if ((event->type() == QEvent::MouseButtonPress || event->type() == QEvent::KeyPress) && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == m_sheet)
        m_buyerHasActed = true;
    if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == m_sheet) {
        // A page hands the focus on at its end by itself, which the style does not take for a move
        // of the keyboard: the button it lands on would show no focus.
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
            m_sheet->setAttribute(Qt::WA_KeyboardFocusChange);
        return takeSheetKey(static_cast<QWidget*>(watched), key);
    }
    if ((event->type() != QEvent::Show && event->type() != QEvent::EnabledChange) || !watched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (widget->window() != m_sheet || !m_sheet->isVisible())
        return false;
    if (m_displaced && (widget == m_displaced || widget->isAncestorOf(m_displaced)) && isReachable(m_displaced)) {
        // The control the focus was taken from is back, and the buyer has not moved it meanwhile.
        QWidget* control = m_displaced;
        m_displaced = nullptr;
        placeFocus(control);
        return false;
    }
    // The step's first control has come (its page has loaded, its default button shows).
    if (m_view && !m_displaced && (isFocusOnNoControl() || !m_buyerHasActed))
        if (QWidget* first = stepControl(); first && first != m_sheet->focusWidget())
            placeFocus(first);
    return false;
}
