#pragma once
// The pay sheet by keyboard: what Return does and where the focus goes, on every step.
//
// The sheet's keys are decided here, the same on every style and desktop theme. Return goes to the
// sheet's default button (Next Step; Quit at the last step) whatever button, check box or menu has
// the focus, so a Return never presses Cancel or Previous Step nor ticks a box; text fields, the
// terms' link and the pages keep their own Return. Space presses the focused control. Escape closes
// the sheet, also from inside a page.
//
// When a step begins, the focus goes to its first control. While the step has none yet (its page
// still loading), the sheet itself holds the focus, and the first control that shows takes it.
// Until the buyer presses a key or clicks, the focus stays the step's, whatever Qt does with it.
//
// Qt moves the focus on by itself when the control that holds it is disabled or hidden ("Check
// again" while its check runs, Next while the form waits for its checks, a page that waits for the
// gateway): the buyer's next key would go to a control they never chose, a check box that Space
// ticks or a Cancel. Here the focus goes back instead, to the control before it in the Tab order
// (never to the sheet's Cancel or Previous Step: then the sheet holds it), and returns to the
// control when it is back, unless the buyer has moved it meanwhile.
//
// Made by the step presenter once the window is laid out; it lives as long as the sheet. Main
// thread.

#include <QObject>
#include <QPointer>

class QDialog;
class QKeyEvent;
class QPushButton;
class QWidget;

class DWPPaySheetFocus : public QObject
{
    Q_OBJECT

public:
    // `previous` and `next` are the sheet's own buttons; `next` is its default button.
    DWPPaySheetFocus(QDialog* sheet, QPushButton* previous, QPushButton* next);
    ~DWPPaySheetFocus() override;

    // The step is about to change: its view goes, and the sheet holds the focus meanwhile.
    void stepEnds();
    // The step whose view is `view` has begun: the focus goes to its first control.
    void stepBegins(QWidget* view);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void focusChanged(QWidget* old, QWidget* now);
    // Return and Escape pressed on `target`, a widget of the sheet: true when the sheet took them.
    bool takeSheetKey(QWidget* target, QKeyEvent* event);
    // A control the buyer may reach by Tab: shown, enabled, in the sheet.
    bool isReachable(const QWidget* widget) const;
    QWidget* firstControlIn(const QWidget* view) const;
    // Where the current step's focus belongs: its first control; at a step that has none, not even
    // a page to come, its default button.
    QWidget* stepControl() const;
    QWidget* controlBefore(QWidget* control) const;
    // Nothing but the sheet holds the focus.
    bool isFocusOnNoControl() const;
    void placeFocus(QWidget* target);
    // Before the buyer's first key or click of the step: the focus back on the step's control.
    void keepStepFocus();

    QDialog* m_sheet;
    QPushButton* m_previous;
    QPushButton* m_next;
    QPointer<QWidget> m_view;      // the current step's view, null while the step changes
    QPointer<QWidget> m_displaced; // a control the focus was taken from, until it is back
    QPointer<QWidget> m_parkedOn;  // where the focus went meanwhile (null: the sheet)
    bool m_placing = false;        // the focus is being moved here
    bool m_buyerHasActed = false;  // a key or a click since the step began
};
