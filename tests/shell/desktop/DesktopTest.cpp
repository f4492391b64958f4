// The program on a desktop with a window manager (scripts/test runs the gui tests under one): new
// windows that get real frames, Undo and Quit pressed as a seller presses them. Outside a window
// manager the frame test has nothing to measure and is skipped.
#include "DWKit/gui/QMUndoManager.h"
#include "DWKit/widgets/NSMenu+DWExtensions.h"
#include "model/QMApplicationDefaults.h"
#include "model/QMEbayItem.h"
#include "model/QMPreferencesManager.h"
#include "platform/core/UserDefaults.h"
#include "shell/QMBAppController.h"
#include "shell/QMBApplication.h"
#include "shell/QMBDocument.h"
#include "shell/QMBDocumentController.h"
#include "shell/QMBPreferencesPanelController.h"
#include "shell/QMBSettingsPane.h"
#include "tests/support/ScriptedAlertPresenter.h"
#include "tests/support/TemporaryXdg.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// The application as main() starts it: its delegate (whose menus every document window gets) and
// its dispatch of the editing commands.
class Desktop : public ::testing::Test
{
protected:
    Desktop()
    {
        EXPECT_TRUE(registerApplicationDefaults(dw::UserDefaults::standard()));
        QMPreferencesManager::sharedInstance().setDefaultLocation(QStringLiteral("Hamburg"));
        dw::setActionDispatcher(&QMBApplication::sendAction);
        m_controller = QMBAppController::create();
        QMUndoManager::sharedQMUndoManager()->clear();
    }
    ~Desktop() override
    {
        for (auto* document : documents().documents())
            delete document;
        QMUndoManager::sharedQMUndoManager()->clear();
        m_controller.reset();
        dw::setActionDispatcher({});
    }

    static QMBDocumentController& documents() { return QMBDocumentController::sharedDocumentController(); }

    // Waits until the window manager has framed the window; false when none does.
    static bool framed(const QWidget* window)
    {
        return QTest::qWaitFor([window] { return window->frameGeometry() != window->geometry(); }, 10000);
    }

    static QString shownUndoTitle(QMBDocument* document)
    {
        auto* edit = document->menuBar()->findChild<QMenu*>(QStringLiteral("editMenu"));
        Q_EMIT edit->aboutToShow();
        QString title = document->menuBar()->findChild<QAction*>(QStringLiteral("undoAction"))->text();
        Q_EMIT edit->aboutToHide();
        return title;
    }

    dw::test::TemporaryXdg m_xdg;
    dw::test::ScriptedAlertPresenter m_alerts;
    std::shared_ptr<QMBAppController> m_controller;
};

} // namespace

// Three new documents open at three places, each framed by the window manager, none on another.
TEST_F(Desktop, NewWindowsOpenAtThreePlaces)
{
    QList<QMBDocument*> opened;
    for (int i = 0; i < 3; ++i) {
        opened << documents().openUntitledDocumentAndDisplay(true);
        if (!framed(opened.last()))
            GTEST_SKIP() << "no window manager frames the windows here";
    }
    QSet<QPoint> frames;
    QSet<QPoint> insides;
    for (const QMBDocument* document : opened) {
        frames.insert(document->frameGeometry().topLeft());
        insides.insert(document->geometry().topLeft());
    }
    EXPECT_EQ(frames.size(), 3);
    EXPECT_EQ(insides.size(), 3);
    for (const QMBDocument* document : opened) {
        SCOPED_TRACE(document->displayName().toStdString());
        EXPECT_TRUE(document->screen()->availableGeometry().contains(document->frameGeometry()));
    }
}

// The seller changes the title, tabs on to an empty field and presses Undo: the title comes back.
// The empty field has nothing to take back; the documents' history has the typing.
TEST_F(Desktop, UndoAfterTabRevertsTheTitle)
{
    auto* document = documents().openUntitledDocumentAndDisplay(true);
    document->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(document));
    QLineEdit* title = document->settingsPane()->titleLineEdit;
    const QString before = document->item()->title();
    title->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return title->hasFocus(); }, 5000));
    QTest::keyClick(title, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(title, QStringLiteral("Folding camera"));
    EXPECT_EQ(document->item()->title(), QStringLiteral("Folding camera"));
    QTest::keyClick(title, Qt::Key_Tab);
    auto* next = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_TRUE(next && next != title) << "the focus moved on to another field";
    ASSERT_FALSE(next->isUndoAvailable());
    EXPECT_EQ(shownUndoTitle(document), QStringLiteral("Undo Typing"));

    QTest::keySequence(QApplication::focusWidget(), QKeySequence(QKeySequence::Undo));
    EXPECT_EQ(document->item()->title(), before);
    EXPECT_EQ(title->text(), before);
    EXPECT_EQ(QApplication::focusWidget(), next) << "the focus stays where the seller is";

    QTest::keySequence(QApplication::focusWidget(), QKeySequence(QKeySequence::Redo));
    EXPECT_EQ(document->item()->title(), QStringLiteral("Folding camera"));
    EXPECT_EQ(title->text(), QStringLiteral("Folding camera"));
}

// Preferences closes with the keys every window answers; with an empty location it stays and says
// why, once per attempt.
TEST_F(Desktop, PreferencesClosesWithTheKeyboard)
{
    // A pane without checks of its own first: the General pane would also ask about category data.
    dw::UserDefaults::standard().setObject(int(QMBPreferencesPanelController::UpdatePane),
                                           QLatin1String(kQMLastSelectedPreferencesPaneKey));
    QMBPreferencesPanelController preferences;
    for (const auto& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(QKeySequence::Close)}) {
        SCOPED_TRACE(keys.toString().toStdString());
        preferences.showWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&preferences));
        QTest::keySequence(QApplication::focusWidget() ? QApplication::focusWidget() : &preferences, keys);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !preferences.isVisible(); }, 5000));
    }

    QMPreferencesManager::sharedInstance().setDefaultLocation(QString());
    preferences.showWindow();
    preferences.changeToViewAtIndex(QMBPreferencesPanelController::GeneralPane, false);
    ASSERT_EQ(preferences.currentPaneIndex(), QMBPreferencesPanelController::GeneralPane);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&preferences));
    QTest::keySequence(QApplication::focusWidget() ? QApplication::focusWidget() : &preferences,
                       QKeySequence(QKeySequence::Close));
    EXPECT_EQ(m_alerts.titles(), QStringList{QStringLiteral("Incomplete Configuration")});
    EXPECT_TRUE(preferences.isVisible());
    preferences.hide();
}

// Quit with Preferences open and no location: the program ends, it does not stay behind with only
// Preferences. Last here: it ends the application's loop.
TEST_F(Desktop, QuitWithIncompletePreferencesEndsTheProgram)
{
    auto* document = documents().openUntitledDocumentAndDisplay(true);
    const QPointer<QMBDocument> watched(document);
    QMPreferencesManager::sharedInstance().setDefaultLocation(QString());
    QMBPreferencesPanelController preferences;
    preferences.showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&preferences));

    QTimer::singleShot(0, &preferences, [&] {
        QTest::keySequence(QApplication::focusWidget() ? QApplication::focusWidget() : &preferences,
                           QKeySequence(QKeySequence::Quit));
    });
    // A guard against a quit that never comes, not a wait: the loop ends at the quit.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] {
        ADD_FAILURE() << "the program is still running";
        QCoreApplication::exit(1);
    });
    guard.start(120000);
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_TRUE(m_alerts.titles().isEmpty()) << m_alerts.titles().join(u',').toStdString();
    EXPECT_FALSE(preferences.isVisible());
    EXPECT_TRUE(!watched || !watched->isVisible());
}
