#include "shell/QMBApplication.h"

#include "DWKit/gui/QMUndoManager.h"
#include "DWKit/widgets/NSMenu+DWExtensions.h"
#include "platform/core/ConsoleOutput.h"
#include "shell/QMBDocument.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTextEdit>
#include <exception>

namespace {

std::shared_ptr<QMBDescriptionEditorRoute>& installedRoute()
{
    static std::shared_ptr<QMBDescriptionEditorRoute> route;
    return route;
}

} // namespace

QMBApplication::QMBApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    dw::setActionDispatcher(&QMBApplication::sendAction);
}

QMBApplication::~QMBApplication()
{
    dw::setActionDispatcher({});
}

bool QMBApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& failure) {
        dw::consoleWrite(QStringLiteral("An event handler failed: %1").arg(QString::fromUtf8(failure.what())));
    }
    return false;
}

QObject* QMBApplication::ownHistoryReceiver(const QString& action, QObject* target)
{
    QObject* receiver = dw::targetForAction(action, target);
    // A field of the settings pane has its typing recorded as the document's steps: the newest
    // step of the document is taken there, not the field's older typing.
    if (QMUndoManager::isRecordedByHistory(receiver))
        return nullptr;
    const bool undo = action == QLatin1String("undo:");
    if (const auto* field = qobject_cast<const QLineEdit*>(receiver))
        return (undo ? field->isUndoAvailable() : field->isRedoAvailable()) ? receiver : nullptr;
    const QTextDocument* text = nullptr;
    if (const auto* edit = qobject_cast<const QTextEdit*>(receiver))
        text = edit->document();
    else if (const auto* plain = qobject_cast<const QPlainTextEdit*>(receiver))
        text = plain->document();
    if (text)
        return (undo ? text->isUndoAvailable() : text->isRedoAvailable()) ? receiver : nullptr;
    return receiver;
}

QMUndoManager* QMBApplication::undoManagerFor(const QObject* object)
{
    for (const QObject* link = object; link; link = link->parent()) {
        if (const auto* document = qobject_cast<const QMBDocument*>(link))
            return document->undoManager();
    }
    return QMUndoManager::sharedQMUndoManager();
}

void QMBApplication::setDescriptionEditorRoute(std::shared_ptr<QMBDescriptionEditorRoute> route)
{
    installedRoute() = std::move(route);
}

std::shared_ptr<QMBDescriptionEditorRoute> QMBApplication::descriptionEditorRoute()
{
    return installedRoute();
}

bool QMBApplication::sendAction(const QString& action, QObject* target, QObject* sender)
{
    const bool selectAll = action == QLatin1String("selectAll:");
    const bool paste = action == QLatin1String("paste:");
    const auto route = installedRoute();
    if (route && (selectAll || paste)) {
        QObject* chosen = dw::targetForAction(action, target);
        if (!chosen)
            chosen = target ? target : QApplication::focusWidget();
        if (chosen && route->isFrontDescriptionView(chosen)) {
            if (selectAll) {
                route->selectAll(sender);
                return true;
            }
            if (!route->shouldPasteWithSender(sender))
                return false;
        }
    }
    // A field with nothing of its own to take back (and every field whose typing the document
    // records) leaves Undo to its document's history: after Tab, the title typed a moment ago is
    // there, not in the field that has the focus now.
    const bool undoOrRedo = action == QLatin1String("undo:") || action == QLatin1String("redo:");
    if (undoOrRedo) {
        if (QObject* own = ownHistoryReceiver(action, target))
            return dw::sendActionOrdinarily(action, own, sender);
    } else if (dw::sendActionOrdinarily(action, target, sender)) {
        return true;
    }
    if (undoOrRedo) {
        // A sheet edits a copy of the listing's terms and writes it back on OK: the listing must
        // not change under it.
        if (QApplication::activeModalWidget())
            return false;
        QObject* origin = sender ? sender : QApplication::focusWidget();
        QMUndoManager* undo = undoManagerFor(origin ? origin : QApplication::activeWindow());
        if (action == QLatin1String("undo:") ? !undo->canUndoStep() : !undo->canRedoStep())
            return false;
        if (action == QLatin1String("undo:"))
            undo->undo();
        else
            undo->redo();
        return true;
    }
    return false;
}
