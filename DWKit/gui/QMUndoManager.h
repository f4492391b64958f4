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
//
// A change the seller is still making (typing in a field the focus has not left, in the pane or in
// the preview) is the newest step although nothing was pushed for it yet: its owner offers it as a
// pending step (addPendingSteps). The Edit menu names it, and undo, redo and every push settle it
// first (its owner pushes it), so that the history keeps the seller's steps in the order they were
// made, whatever has the focus when the key is pressed.
//
//     history->addPendingSteps(this, [this] { return typedFieldName(); }, [this] { pushTypedField(); });

#include <QList>
#include <QPointer>
#include <QUndoStack>
#include <functional>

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
    // The name of the step undo would undo ("Title", "Convert Description to HTML"): the pending
    // step's, else the open event group's, else the last command's; empty when it has none. The
    // Edit menu shows it.
    QString undoActionName() const;
    QString redoActionName() const { return canRedoStep() ? redoText() : QString(); }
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

    // What the Undo and Redo of a window may act on: a pushed step, the event's open group or a
    // pending step (for undo); a step undone with no pending step newer than it (for redo).
    bool canUndoStep() const;
    bool canRedoStep() const;

    // A source of pending steps, until its owner is gone: `pendingName` names its pending step
    // (empty when it has none) and `settle` pushes it onto this history.
    void addPendingSteps(QObject* owner, std::function<QString()> pendingName, std::function<void()> settle);
    // The name of the newest pending step; empty when there is none.
    QString pendingStepName() const;
    // Every source pushes its pending step now.
    void settlePendingSteps();

    // A field whose typing its owner records as steps of a document's history: Undo and Redo take
    // that history there, never the field's own.
    static void setRecordedByHistory(QObject* field);
    static bool isRecordedByHistory(const QObject* field);
    // A widget that takes Undo and Redo itself, although what it takes back is a step of a
    // document's history (the preview, whose page walks its own history of the typing being
    // done first): the Edit menu names the history's step there, not a field's "Typing".
    static void setNamedByHistory(QObject* receiver);
    static bool isNamedByHistory(const QObject* receiver);

Q_SIGNALS:
    // A step was undone or done again: the listing changed under whatever was watching it.
    void stepApplied();

private:
    struct PendingSource
    {
        QPointer<QObject> owner;
        std::function<QString()> pendingName;
        std::function<void()> settle;
    };

    void openEventGroup(const QString& text);
    void scheduleClose();

    bool m_groupsByEvent = true;
    bool m_eventGroupOpen = false;
    QString m_eventGroupName;
    bool m_closePosted = false;
    int m_callerMacroDepth = 0;
    QList<PendingSource> m_pendingSources;
    bool m_settling = false;
};
