#pragma once
// An undo history: each listing document keeps one of its own (its settings pane, its description
// editor and its commands push onto it, and its window's Edit menu undoes and names only its
// steps); the application's history (sharedQMUndoManager) serves only what belongs to no document.
//
// It groups by event: the first change pushed while handling an event opens a group, and the
// group closes when control is back in the event loop, so one user action that changes several
// values (a pasted price that also switches the format, a conversion that sets two fields) is one
// undo step. Macros of the caller's own nest inside that group. A field's change is a step of its
// own (pushSeparateStep), never merged with another change of the same event: leaving a field by
// clicking a tick box is two steps. Push, undo and redo through this class (not through a plain
// QUndoStack pointer), so that an open group is closed before undo.
//
// Main thread.
//
//     document->undoManager()->push(command.release());
//
// QUndoStack has no virtual hooks, so push, undo, redo, macros and clear are redeclared on
// QMUndoManager: callers use it, not a plain QUndoStack*.

#include <QUndoStack>

class QMUndoManager : public QUndoStack
{
    Q_OBJECT

public:
    explicit QMUndoManager(QObject* parent = nullptr);
    ~QMUndoManager() override;

    // The application's history, for what belongs to no document; made on first use and kept for
    // the life of the process.
    static QMUndoManager* sharedQMUndoManager();

    bool groupsByEvent() const { return m_groupsByEvent; }
    // Switching it off closes the open group.
    void setGroupsByEvent(bool groupsByEvent);
    bool isEventGroupOpen() const { return m_eventGroupOpen; }
    // The name of the step undo would undo ("Typing", "Convert Description to HTML"): the open
    // event group's, else the last command's; empty when it has none. The Edit menu shows it.
    QString undoActionName() const;
    QString redoActionName() const { return redoText(); }
    // Closes the event's group now (nothing when none is open, or while a macro of the caller's
    // own is still open inside it).
    void closeEventGroup();

    // Takes ownership of the command, as QUndoStack::push does.
    void push(QUndoCommand* command);
    // The command as a step of its own: the event's open group is closed first and the command
    // opens none (inside a macro of the caller's own it joins that macro). Takes ownership.
    void pushSeparateStep(QUndoCommand* command);
    void beginMacro(const QString& text);
    void endMacro();
    void undo();
    void redo();
    // Drops the whole history, an open group included.
    void clear();

private:
    void openEventGroup(const QString& text);
    void scheduleClose();

    bool m_groupsByEvent = true;
    bool m_eventGroupOpen = false;
    QString m_eventGroupName;
    bool m_closePosted = false;
    int m_callerMacroDepth = 0;
};
