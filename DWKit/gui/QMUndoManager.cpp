#include "DWKit/gui/QMUndoManager.h"

#include <QCoreApplication>
#include <QScopedValueRollback>
#include <QThread>
#include <QVariant>

QMUndoManager::QMUndoManager(QObject* parent) : QUndoStack(parent) {}

QMUndoManager::~QMUndoManager() = default;

QMUndoManager* QMUndoManager::sharedQMUndoManager()
{
    static QMUndoManager stack;
    return &stack;
}

void QMUndoManager::setGroupsByEvent(bool groupsByEvent)
{
    if (!groupsByEvent)
        closeEventGroup();
    m_groupsByEvent = groupsByEvent;
}

void QMUndoManager::openEventGroup(const QString& text)
{
    // Without an event loop there is no end of an event to wait for: every change stands alone.
    if (!m_groupsByEvent || m_eventGroupOpen || !QCoreApplication::instance() ||
        QThread::currentThread() != QCoreApplication::instance()->thread())
        return;
    QUndoStack::beginMacro(text);
    m_eventGroupOpen = true;
    m_eventGroupName = text;
    scheduleClose();
}

QString QMUndoManager::undoActionName() const
{
    if (QString pending = pendingStepName(); !pending.isEmpty())
        return pending;
    return m_eventGroupOpen ? m_eventGroupName : undoText();
}

bool QMUndoManager::canUndoStep() const
{
    return canUndo() || m_eventGroupOpen || !pendingStepName().isEmpty();
}

bool QMUndoManager::canRedoStep() const
{
    // A pending step, once pushed, drops what was undone before it.
    return canRedo() && pendingStepName().isEmpty();
}

void QMUndoManager::addPendingSteps(QObject* owner, std::function<QString()> pendingName, std::function<void()> settle)
{
    m_pendingSources.append({owner, std::move(pendingName), std::move(settle)});
}

QString QMUndoManager::pendingStepName() const
{
    for (const PendingSource& source : m_pendingSources) {
        if (!source.owner)
            continue;
        if (QString name = source.pendingName(); !name.isEmpty())
            return name;
    }
    return QString();
}

void QMUndoManager::settlePendingSteps()
{
    if (m_settling)
        return;
    const QScopedValueRollback guard(m_settling, true);
    m_pendingSources.removeIf([](const PendingSource& source) { return !source.owner; });
    // A copy: a source may add another while it settles.
    const QList<PendingSource> sources = m_pendingSources;
    for (const PendingSource& source : sources) {
        if (source.owner)
            source.settle();
    }
}

void QMUndoManager::setRecordedByHistory(QObject* field)
{
    field->setProperty("dwRecordedByHistory", true);
}

bool QMUndoManager::isRecordedByHistory(const QObject* field)
{
    return field && field->property("dwRecordedByHistory").toBool();
}

void QMUndoManager::setNamedByHistory(QObject* receiver)
{
    receiver->setProperty("dwNamedByHistory", true);
}

bool QMUndoManager::isNamedByHistory(const QObject* receiver)
{
    return receiver && receiver->property("dwNamedByHistory").toBool();
}

void QMUndoManager::scheduleClose()
{
    if (m_closePosted)
        return;
    m_closePosted = true;
    // A posted call runs once the event that made the change has returned to the loop, and before
    // the loop can wait again.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_closePosted = false;
            closeEventGroup();
        },
        Qt::QueuedConnection);
}

void QMUndoManager::closeEventGroup()
{
    if (!m_eventGroupOpen || m_callerMacroDepth > 0)
        return;
    m_eventGroupOpen = false;
    QUndoStack::endMacro();
}

void QMUndoManager::push(QUndoCommand* command)
{
    settlePendingSteps();
    if (command)
        openEventGroup(command->text());
    QUndoStack::push(command);
}

void QMUndoManager::pushSeparateStep(QUndoCommand* command)
{
    settlePendingSteps();
    closeEventGroup();
    QUndoStack::push(command);
}

void QMUndoManager::beginMacro(const QString& text)
{
    settlePendingSteps();
    openEventGroup(text);
    ++m_callerMacroDepth;
    QUndoStack::beginMacro(text);
}

void QMUndoManager::endMacro()
{
    if (m_callerMacroDepth == 0)
        return;
    --m_callerMacroDepth;
    QUndoStack::endMacro();
    // The loop turned while the caller's macro was open (a dialog inside the action): the group
    // closes at the next turn instead.
    if (m_callerMacroDepth == 0 && m_eventGroupOpen)
        scheduleClose();
}

void QMUndoManager::undo()
{
    settlePendingSteps();
    closeEventGroup();
    if (!canUndo())
        return;
    QUndoStack::undo();
    Q_EMIT stepApplied();
}

void QMUndoManager::redo()
{
    settlePendingSteps();
    closeEventGroup();
    if (!canRedo())
        return;
    QUndoStack::redo();
    Q_EMIT stepApplied();
}

void QMUndoManager::clear()
{
    m_eventGroupOpen = false;
    m_callerMacroDepth = 0;
    QUndoStack::clear();
}
