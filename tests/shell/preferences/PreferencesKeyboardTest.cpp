// Preferences on a desktop with a window manager, used from the keyboard alone: every pane is
// reached with Ctrl+Tab, Ctrl+Page Down, their reverse and the toolbar items' mnemonics, the pane
// shown has the focus on its first control, and no text of any pane is cut at the desktop fonts
// sellers use.
#include "model/QMApplicationDefaults.h"
#include "model/QMPreferencesManager.h"
#include "platform/core/UserDefaults.h"
#include "shell/QMBPreferencesPanelController.h"
#include "shell/QMBPreferencesPanelControllerForTesting.h"
#include "tests/support/EventGuard.h"
#include "tests/support/ScriptedAlertPresenter.h"
#include "tests/support/TemporaryXdg.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using Window = QMBPreferencesPanelController;

// The window opened at its General pane, a location entered; the category data of the site is
// missing, and the question about it (asked when General is left) is answered "Ignore".
class PreferencesByKeyboard : public ::testing::Test
{
protected:
    PreferencesByKeyboard()
    {
        EXPECT_TRUE(registerApplicationDefaults(dw::UserDefaults::standard()));
        QMPreferencesManager::sharedInstance().setDefaultLocation(QStringLiteral("Hamburg"));
        dw::UserDefaults::standard().setObject(int(Window::GeneralPane),
                                               QLatin1String(kQMLastSelectedPreferencesPaneKey));
    }

    // The keys as the seller presses them: to whatever has the focus.
    static void press(const QKeySequence& keys)
    {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_TRUE(focus);
        QTest::keySequence(focus, keys);
    }

    // The pane shown and the focus on the first control of it that Tab reaches.
    static void expectShown(const Window& window, int pane)
    {
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return QMBPreferencesPanelControllerForTesting::currentPaneIndex(window) == pane; },
                            dw::test::kEventGuardMilliseconds))
            << "shown: " << QMBPreferencesPanelControllerForTesting::currentPaneIndex(window);
        EXPECT_TRUE(window.toolbarItemForPane(pane)->isChecked());
        QWidget* focus = QApplication::focusWidget();
        ASSERT_TRUE(focus);
        QWidget* shown = QMBPreferencesPanelControllerForTesting::paneAtIndex(window, pane);
        EXPECT_TRUE(shown->isAncestorOf(focus)) << focus->objectName().toStdString();
        QWidget* first = shown->nextInFocusChain();
        while (first != shown && !(shown->isAncestorOf(first) && first->isVisible() && first->isEnabled() &&
                                   (first->focusPolicy() & Qt::TabFocus) != 0))
            first = first->nextInFocusChain();
        EXPECT_EQ(focus, first) << focus->objectName().toStdString();
    }

    dw::test::TemporaryXdg m_xdg;
    dw::test::ScriptedAlertPresenter m_alerts;
};

} // namespace

TEST_F(PreferencesByKeyboard, EveryPaneIsReachedByKeysAndTakesTheFocus)
{
    Window window;
    window.showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_EQ(QMBPreferencesPanelControllerForTesting::currentPaneIndex(window), Window::GeneralPane);
    const auto* site = QMBPreferencesPanelControllerForTesting::paneAtIndex(window, Window::GeneralPane)
                           ->findChild<QComboBox*>(QStringLiteral("sitePopup"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return site->hasFocus(); }, dw::test::kEventGuardMilliseconds))
        << "the window opens on its first field";

    // Forward round the toolbar and past its end, then back.
    const struct
    {
        const char* name;
        QKeySequence keys;
        int pane;
    } steps[] = {
        {"Ctrl+Tab", QKeySequence(Qt::CTRL | Qt::Key_Tab), Window::ItemDefaultsPane},
        {"Ctrl+Page Down", QKeySequence(Qt::CTRL | Qt::Key_PageDown), Window::ImageServerPane},
        {"Ctrl+Tab", QKeySequence(Qt::CTRL | Qt::Key_Tab), Window::TokenPane},
        {"Ctrl+Tab", QKeySequence(Qt::CTRL | Qt::Key_Tab), Window::CategoriesPane},
        {"Ctrl+Page Down", QKeySequence(Qt::CTRL | Qt::Key_PageDown), Window::UpdatePane},
        {"Ctrl+Tab round the end", QKeySequence(Qt::CTRL | Qt::Key_Tab), Window::GeneralPane},
        {"Ctrl+Shift+Tab round the start", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), Window::UpdatePane},
        {"Ctrl+Page Up", QKeySequence(Qt::CTRL | Qt::Key_PageUp), Window::CategoriesPane},
        // The mnemonics of the toolbar's items.
        {"Alt+N", QKeySequence(Qt::ALT | Qt::Key_N), Window::ItemDefaultsPane},
        {"Alt+I", QKeySequence(Qt::ALT | Qt::Key_I), Window::ImageServerPane},
        {"Alt+A", QKeySequence(Qt::ALT | Qt::Key_A), Window::TokenPane},
        {"Alt+U", QKeySequence(Qt::ALT | Qt::Key_U), Window::UpdatePane},
        {"Alt+C", QKeySequence(Qt::ALT | Qt::Key_C), Window::CategoriesPane},
        {"Alt+G", QKeySequence(Qt::ALT | Qt::Key_G), Window::GeneralPane},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        if (QMBPreferencesPanelControllerForTesting::currentPaneIndex(window) == Window::GeneralPane)
            m_alerts.answer(2); // "Missing Category Data": Ignore
        press(step.keys);
        expectShown(window, step.pane);
    }
    EXPECT_EQ(m_alerts.titles().count(QStringLiteral("Missing Category Data")), 2)
        << "leaving General asks, as a click does";
    EXPECT_EQ(m_alerts.titles().size(), 2) << m_alerts.titles().join(u',').toStdString();
    window.hide();
}

// The same keys pressed on the display itself, which names them its own way (Shift with Tab comes as
// Backtab): each still reaches its pane.
TEST_F(PreferencesByKeyboard, ThePanesFollowTheKeysOfTheDisplay)
{
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    if (xdotool.isEmpty() || QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "no X display with xdotool to press keys on";
    Window window;
    window.showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_EQ(QMBPreferencesPanelControllerForTesting::currentPaneIndex(window), Window::GeneralPane);
    const struct
    {
        const char* keys; // as xdotool names them
        int pane;
    } steps[] = {
        {"ctrl+Tab", Window::ItemDefaultsPane}, {"ctrl+shift+Tab", Window::GeneralPane},
        {"ctrl+shift+Tab", Window::UpdatePane}, {"ctrl+Prior", Window::CategoriesPane},
        {"ctrl+Next", Window::UpdatePane},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.keys);
        if (QMBPreferencesPanelControllerForTesting::currentPaneIndex(window) == Window::GeneralPane)
            m_alerts.answer(2); // "Missing Category Data": Ignore
        QProcess press;
        press.start(xdotool, {QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QLatin1String(step.keys)});
        ASSERT_TRUE(press.waitForFinished(dw::test::kEventGuardMilliseconds)) << press.errorString().toStdString();
        ASSERT_EQ(press.exitCode(), 0) << press.readAllStandardError().toStdString();
        expectShown(window, step.pane);
    }
    window.hide();
}

// Every text of every pane is whole at the desktop fonts sellers use: no label, button, tick box,
// pop-up or number field is narrower than its text ("3 business da" in New Templates was).
TEST_F(PreferencesByKeyboard, NoTextIsCutAtLargerDesktopFonts)
{
    const QFont desktop = QApplication::font();
    for (const int points : {12, 14, 16}) {
        SCOPED_TRACE(points);
        QFont font = desktop;
        font.setPointSize(points);
        QApplication::setFont(font);
        Window window;
        window.showWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        for (int pane = 0; pane < Window::PaneCount; ++pane) {
            SCOPED_TRACE(pane);
            m_alerts.answer(2);
            window.changeToViewAtIndex(pane, false);
            ASSERT_EQ(QMBPreferencesPanelControllerForTesting::currentPaneIndex(window), pane);
            QWidget* shown = QMBPreferencesPanelControllerForTesting::paneAtIndex(window, pane);
            // The size the window asked the window manager for. A busy window manager's answer to
            // the previous pane's request can still come, giving the window that pane's size for a
            // moment: the texts are measured once the window is back at the size it asked for.
            const QSize asked = shown->size();
            QApplication::processEvents();
            ASSERT_TRUE(QTest::qWaitFor([&] { return shown->isVisible() && shown->size() == asked; },
                                        dw::test::kEventGuardMilliseconds))
                << "asked " << asked.width() << "x" << asked.height() << ", shown " << shown->width() << "x"
                << shown->height();
            for (QWidget* widget : shown->findChildren<QWidget*>()) {
                if (!widget->isVisible())
                    continue;
                const auto* label = qobject_cast<QLabel*>(widget);
                const bool text = (label && !label->wordWrap() && !label->text().isEmpty()) ||
                                  qobject_cast<QAbstractButton*>(widget) || qobject_cast<QAbstractSpinBox*>(widget) ||
                                  qobject_cast<QComboBox*>(widget);
                if (!text)
                    continue;
                const int needed =
                    qobject_cast<QComboBox*>(widget) ? widget->minimumSizeHint().width() : widget->sizeHint().width();
                EXPECT_GE(widget->width(), needed)
                    << widget->metaObject()->className() << " " << widget->objectName().toStdString() << " "
                    << (label ? label->text().toStdString() : std::string());
            }
        }
        window.hide();
    }
    QApplication::setFont(desktop);
}
