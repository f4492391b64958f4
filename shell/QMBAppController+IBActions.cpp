// The application delegate's menus and their commands: preferences, updates, the store, the two
// debug switches, the about panel and the widget page; and the store's calls back.
#include "shell/QMBAppController.h"

#include "DWKit/NSBundle+DWExtensions.h"
#include "DWKit/gui/QMUndoManager.h"
#include "DWKit/widgets/NSMenu+DWExtensions.h"
#include "DWPayment/DWPGateway.h"
#include "model/QMPreferencesManager.h"
#include "platform/core/AlertPresenter.h"
#include "platform/core/Localization.h"
#include "platform/core/MainThread.h"
#include "platform/core/Paths.h"
#include "platform/core/UserDefaults.h"
#include "platform/text/Sentences.h"
#include "platform/widgets/DesktopServices.h"
#include "shell/QMBAboutPanel.h"
#include "shell/QMBApplication.h"
#include "updater/QMUpdater.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextDocument>
#include <QTextEdit>
#include <QUrl>

namespace {

// The maker's web site, configuration like every vendor server.
constexpr const char* kWebSiteBaseURLKey = "QMWebSiteBaseURL";

constexpr const char* kShowPreferencesPanel = "showPreferencesPanel:";
constexpr const char* kCheckForUpdates = "checkForUpdates:";
constexpr const char* kShowPaymentPanel = "showPaymentPanel:";
constexpr const char* kToggleSandboxMode = "toggleSandboxMode:";
constexpr const char* kToggleAlwaysShowIntro = "toggleAlwaysShowIntro:";
constexpr const char* kOpenAboutPanel = "openAboutPanel:";
constexpr const char* kInstallWidget = "installWidget:";

// A text field keeps its own history of what was typed into it: its step is "Typing" while it has
// one to take back (or do again), else it has none to name.
QString typingStep(const QObject* receiver, bool undo)
{
    bool available = false;
    if (const auto* field = qobject_cast<const QLineEdit*>(receiver))
        available = undo ? field->isUndoAvailable() : field->isRedoAvailable();
    else if (const auto* text = qobject_cast<const QTextEdit*>(receiver))
        available = undo ? text->document()->isUndoAvailable() : text->document()->isRedoAvailable();
    else if (const auto* plain = qobject_cast<const QPlainTextEdit*>(receiver))
        available = undo ? plain->document()->isUndoAvailable() : plain->document()->isRedoAvailable();
    return available ? dw::localized("Typing") : QString();
}

// A text field, or a spin box's field, that has no step of its own to take back or do again.
bool takesTheKeysWithNothingToDo(QObject* watched, const QString& action, bool undo)
{
    if (QMUndoManager::isRecordedByHistory(watched))
        return true;
    if (const auto* spinBox = qobject_cast<QAbstractSpinBox*>(watched)) {
        const auto* field = spinBox->findChild<QLineEdit*>();
        return !field || !(undo ? field->isUndoAvailable() : field->isRedoAvailable());
    }
    const bool textField = qobject_cast<QLineEdit*>(watched) || qobject_cast<QTextEdit*>(watched) ||
                           qobject_cast<QPlainTextEdit*>(watched);
    return textField && !QMBApplication::ownHistoryReceiver(action);
}

// A text field (and the field of a spin box) takes the Undo and Redo keys for itself even when its
// own history is empty, and then does nothing with them; the keys go the way of the Edit menu's
// commands instead, which hand them to the window's history. So do the keys of a field whose typing
// the document records as its steps, whatever the field's own history holds.
class UndoKeyRoute final : public QObject
{
public:
    explicit UndoKeyRoute(QObject* parent) : QObject(parent) { setObjectName(QStringLiteral("undoKeyRoute")); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType() || watched != QApplication::focusWidget())
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool undo = key->matches(QKeySequence::Undo);
        if (!undo && !key->matches(QKeySequence::Redo))
            return false;
        const QString action = undo ? QStringLiteral("undo:") : QStringLiteral("redo:");
        if (!takesTheKeysWithNothingToDo(watched, action, undo))
            return false;
        (void)dw::sendAction(action, nullptr, nullptr);
        return true;
    }
};

void routeUndoKeysToTheMenus()
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!application || application->findChild<QObject*>(QStringLiteral("undoKeyRoute"), Qt::FindDirectChildrenOnly))
        return;
    application->installEventFilter(new UndoKeyRoute(application));
}

// The open menu shows whether there is anything to undo or redo: a receiver in the focus chain
// with a step of its own, else the history of the window's document (the application's in a
// window of no document). Once it closes both are enabled again, so that their keys keep
// reaching whatever has the focus then.
// Both name the step they would take back or do again: "Undo Typing" in a text field with a
// history of its own, the document history's name ("Undo Quantity", "Undo Convert Description
// to HTML") otherwise, the preview included.
void nameUndoAndRedoAsTheMenuOpens(QMenu* edit, QAction* undo, QAction* redo)
{
    QObject::connect(edit, &QMenu::aboutToShow, edit, [edit, undo, redo] {
        const QMUndoManager* history = QMBApplication::undoManagerFor(edit);
        QObject* undoReceiver = QMBApplication::ownHistoryReceiver(QStringLiteral("undo:"));
        QObject* redoReceiver = QMBApplication::ownHistoryReceiver(QStringLiteral("redo:"));
        undo->setEnabled(undoReceiver || history->canUndoStep());
        redo->setEnabled(redoReceiver || history->canRedoStep());
        const auto titled = [](const char* verb, const QString& name) -> QString {
            return name.isEmpty() ? dw::localized(verb) : dw::localized(verb).append(u' ').append(name);
        };
        const auto stepName = [history](const QObject* receiver, bool undoing) {
            if (!receiver || QMUndoManager::isNamedByHistory(receiver))
                return undoing ? history->undoActionName() : history->redoActionName();
            return typingStep(receiver, undoing);
        };
        undo->setText(titled("Undo", stepName(undoReceiver, true)));
        redo->setText(titled("Redo", stepName(redoReceiver, false)));
    });
    QObject::connect(edit, &QMenu::aboutToHide, edit, [undo, redo] {
        undo->setEnabled(true);
        redo->setEnabled(true);
    });
}

} // namespace

void QMBAppController::addApplicationMenus(QMenuBar* menuBar)
{
    if (!menuBar)
        return;
    const std::weak_ptr<QMBAppController> self = weak_from_this();
    const auto command = [&](QMenu* menu, const char* name, const char* title, const char* action,
                             const QKeySequence& shortcut, void (QMBAppController::*handler)()) {
        QAction* item = menu->addAction(dw::localized(title));
        item->setObjectName(QLatin1String(name));
        item->setProperty(dw::kActionProperty, QLatin1String(action));
        item->setShortcut(shortcut);
        QObject::connect(item, &QAction::triggered, item, [self, handler] {
            if (const auto controller = self.lock())
                (controller.get()->*handler)();
        });
        return item;
    };
    // Editing commands go to the focus widget through the application's dispatch, which hands
    // the description's select-all and paste to its editor.
    const auto editing = [&](QMenu* menu, const char* name, const char* title, const char* action,
                             const QKeySequence& shortcut) {
        QAction* item = menu->addAction(dw::localized(title));
        item->setObjectName(QLatin1String(name));
        item->setShortcut(shortcut);
        const QString actionName = QLatin1String(action);
        QObject::connect(item, &QAction::triggered, item,
                         [item, actionName] { (void)dw::sendAction(actionName, nullptr, item); });
        return item;
    };

    routeUndoKeysToTheMenus();
    QMenu* edit = menuBar->addMenu(dw::localized("&Edit"));
    edit->setObjectName(QStringLiteral("editMenu"));
    QAction* undo = editing(edit, "undoAction", "Undo", "undo:", QKeySequence::Undo);
    QAction* redo = editing(edit, "redoAction", "Redo", "redo:", QKeySequence::Redo);
    nameUndoAndRedoAsTheMenuOpens(edit, undo, redo);
    edit->addSeparator();
    editing(edit, "cutAction", "Cut", "cut:", QKeySequence::Cut);
    editing(edit, "copyAction", "Copy", "copy:", QKeySequence::Copy);
    editing(edit, "pasteAction", "Paste", "paste:", QKeySequence::Paste);
    editing(edit, "selectAllAction", "Select All", "selectAll:", QKeySequence::SelectAll);
    edit->addSeparator();
    // Desktops without a key for the preferences get the usual Ctrl+Comma.
    command(edit, "preferencesAction", "Preferences…", kShowPreferencesPanel,
            QKeySequence::keyBindings(QKeySequence::Preferences).value(0, QKeySequence(Qt::CTRL | Qt::Key_Comma)),
            &QMBAppController::showPreferencesPanel);

    if (m_debugMenuItemKept) {
        QMenu* debug = menuBar->addMenu(dw::localized("&Debug"));
        debug->setObjectName(QStringLiteral("debugMenu"));
        command(debug, "sandboxModeAction", "Use eBay Sandbox", kToggleSandboxMode, {},
                &QMBAppController::toggleSandboxMode)
            ->setCheckable(true);
        command(debug, "alwaysShowIntroAction", "Always Show Introduction", kToggleAlwaysShowIntro, {},
                &QMBAppController::toggleAlwaysShowIntro)
            ->setCheckable(true);
    }

    QMenu* help = menuBar->addMenu(dw::localized("&Help"));
    help->setObjectName(QStringLiteral("helpMenu"));
    command(help, "checkForUpdatesAction", "Check for Updates…", kCheckForUpdates, {},
            &QMBAppController::checkForUpdates);
    command(help, "paymentPanelAction", "Quillmart Store…", kShowPaymentPanel, {}, &QMBAppController::showPaymentPanel);
    command(help, "installWidgetAction", "Install Widget…", kInstallWidget, {}, &QMBAppController::installWidget);
    help->addSeparator();
    command(help, "aboutAction", "About Quillmart Vodar", kOpenAboutPanel, {}, &QMBAppController::openAboutPanel);

    const QPointer<QMenuBar> bar = menuBar;
    for (QMenu* menu : menuBar->findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) {
        QObject::connect(menu, &QMenu::aboutToShow, menu, [self, bar] {
            if (const auto controller = self.lock(); controller && bar)
                controller->updateMenuItems(bar);
        });
    }
    updateMenuItems(menuBar);
}

void QMBAppController::updateMenuItems(QMenuBar* menuBar) const
{
    for (QAction* item : menuBar->findChildren<QAction*>()) {
        if (!item->property(dw::kActionProperty).toString().isEmpty())
            item->setEnabled(validateMenuItem(item));
    }
}

bool QMBAppController::validateMenuItem(QAction* item) const
{
    const QString action = item->property(dw::kActionProperty).toString();
    const auto& preferences = QMPreferencesManager::sharedInstance();
    if (action == QLatin1String(kShowPaymentPanel))
        return !m_introWindowIsShown;
    if (action == QLatin1String(kToggleSandboxMode)) {
        item->setChecked(preferences.isRunningInSandbox());
        return true;
    }
    if (action == QLatin1String(kToggleAlwaysShowIntro)) {
        item->setChecked(preferences.alwaysShowIntro());
        return true;
    }
    // Not offered before the preferences window is part of the program.
    if (action == QLatin1String(kShowPreferencesPanel))
        return bool(m_services.showPreferencesPanel);
    return true;
}

void QMBAppController::showPreferencesPanel()
{
    if (m_services.showPreferencesPanel)
        m_services.showPreferencesPanel();
}

void QMBAppController::checkForUpdates()
{
    QMUpdater::sharedUpdater().checkForUpdates();
}

void QMBAppController::toggleSandboxMode()
{
    auto& preferences = QMPreferencesManager::sharedInstance();
    preferences.setIsRunningInSandbox(!preferences.isRunningInSandbox());
}

void QMBAppController::toggleAlwaysShowIntro()
{
    auto& preferences = QMPreferencesManager::sharedInstance();
    preferences.setAlwaysShowIntro(!preferences.alwaysShowIntro());
}

void QMBAppController::openAboutPanel()
{
    QFile file(dw::paths::resourcesFolder() + QStringLiteral("Credits.html"));
    if (!file.open(QIODevice::ReadOnly))
        return;
    QString credits = QString::fromUtf8(file.readAll());
    credits.replace(QLatin1String("__MAILTO_SUBJECT__"),
                    QStringLiteral("%1 %2 Feedback").arg(dw::bundleName(), dw::versionInfo()));
    QMBAboutPanel::showAboutPanel(credits);
}

void QMBAppController::installWidget()
{
    const QString base = dw::UserDefaults::standard().stringForKey(QLatin1String(kWebSiteBaseURLKey));
    // Said on the window the seller chose the command in.
    dw::openURLOrSayWhyNot(QUrl(base + QStringLiteral("/Quillmart/Widget.html")), QApplication::activeWindow());
}

// The store

void QMBAppController::showPaymentPanel()
{
    if (m_introWindowIsShown)
        return;
    // The store sheet without a window runs until it ends; the controller stays until the next.
    m_paymentController = DWPaymentController::newPaySheetOnWindow(nullptr, dw::payment::catalogueURL(),
                                                                   dw::payment::alternatePaymentMethodsURL(), this);
}

bool QMBAppController::paymentControllerErrorOccurredGettingPlist(DWPaymentController*, const QString& error,
                                                                  const QUrl&)
{
    // Called on the store's fetch thread; the alert belongs to the main thread.
    const std::weak_ptr<QMBAppController> self = weak_from_this();
    dw::postToMain([self, error] {
        if (!self.lock())
            return;
        dw::AlertRequest alert;
        alert.style = dw::AlertRequest::Style::Warning;
        alert.messageText = dw::localized("Can't reach server");
        // The transport's reason for a name that does not resolve (the store's or its proxy's), or a
        // network with no way to the host, ends with advice on the internet connection of its own:
        // then it is said once, after the reason it follows, never ours before it too.
        const QString advice = dw::localized("Please check your internet connection and try again.");
        alert.informativeText = dw::localized("The Quillmart Store could not be reached.");
        if (!error.contains(dw::localized("your internet connection")))
            alert.informativeText = dw::joinSentences(alert.informativeText, advice);
        if (!error.trimmed().isEmpty())
            alert.informativeText += QStringLiteral("\n\n") + error.trimmed();
        alert.buttons = {dw::localized("OK")};
        dw::queueAlert(alert);
    });
    return true; // the store need not say it again
}

std::optional<QString> QMBAppController::shoppingCartWantsPayloadString(const DWPShoppingCart&)
{
    return shoppingCartPayloadString();
}

QString QMBAppController::shoppingCartPayloadString()
{
    const QVariantMap& info = dw::Bundle::mainBundle().infoDictionary();
    return QStringLiteral("program: \"%1\"\nversion: %2")
        .arg(info.value(QStringLiteral("CFBundleIdentifier")).toString(),
             info.value(QStringLiteral("CFBundleVersion")).toString());
}
