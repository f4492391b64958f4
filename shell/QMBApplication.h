#pragma once
// The application object. Its one addition to the platform's: the editing commands "selectAll:"
// and "paste:", when they are aimed at the front document's description view, go to that
// document's HTML editor, which selects within the description and may refuse a paste; "undo:"
// and "redo:" go to the history of the document whose window they come from (the application's
// outside any document) when the focused field has nothing of its own to take back or do again. Every other action takes the ordinary way (dw::sendActionOrdinarily).
// Main thread.
//
// The editor's owner installs the route once the description editor exists:
//
//     QMBApplication::setDescriptionEditorRoute(std::make_shared<DescriptionEditorRoute>());

#include <QApplication>
#include <QString>
#include <memory>

class QMUndoManager;

// What the front document's description editor answers for the two routed commands.
class QMBDescriptionEditorRoute
{
public:
    virtual ~QMBDescriptionEditorRoute() = default;
    // Whether the receiver the ordinary dispatch would choose (or, when none would, the focus
    // widget) is the description view of the front-most document.
    virtual bool isFrontDescriptionView(QObject* target) const = 0;
    virtual void selectAll(QObject* sender) = 0;
    // False refuses the paste.
    virtual bool shouldPasteWithSender(QObject* sender) = 0;
};

class QMBApplication : public QApplication
{
    Q_OBJECT

public:
    // Installs sendAction() as the dispatcher of every menu and toolbar action.
    QMBApplication(int& argc, char** argv);
    ~QMBApplication() override;

    // The application's dispatch of an action such as "paste:" (see above); true when it was taken.
    // Callable without a QMBApplication (tests).
    static bool sendAction(const QString& action, QObject* target, QObject* sender);

    // The receiver in the focus chain that has a step of its own to take back ("undo:") or do again
    // ("redo:"): a text field only while its own history holds one (never one whose typing the
    // document records as its steps), any other receiver of the action always. Null when there is none; the window's history takes the action then.
    static QObject* ownHistoryReceiver(const QString& action, QObject* target = nullptr);
    // The history a window's Undo and Redo act on: that of the document the object belongs to (a
    // control, a menu or its item, a sheet on the document), else the application's.
    static QMUndoManager* undoManagerFor(const QObject* object);

    // An assertion (or another exception) that escapes an event handler ends that event with a
    // console line instead of the program.
    bool notify(QObject* receiver, QEvent* event) override;

    // Null removes the route: every action then takes the ordinary way.
    static void setDescriptionEditorRoute(std::shared_ptr<QMBDescriptionEditorRoute> route);
    static std::shared_ptr<QMBDescriptionEditorRoute> descriptionEditorRoute();
};
