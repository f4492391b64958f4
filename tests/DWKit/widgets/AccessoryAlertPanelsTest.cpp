/*
 * Checks the alert panel functions that take accessory views, first against a scripted presenter
 * that records each request and returns a chosen button, then against the real message box
 * presenter. Each test that installs a presenter with dw::setAlertPresenter keeps the one it
 * replaces and puts it back. The message box tests answer from a zero-delay timer, which fires
 * once the box's modal loop is running. The timer's callback finds the box as the active modal
 * widget, then clicks a button or presses a key on it.
 */
#include "DWKit/QMAlertPanels.h"
#include "DWKit/widgets/QMAccessoryAlertPanels.h"
#include "platform/widgets/MessageBoxAlertPresenter.h"
#include "tests/support/ScriptedAlertPresenter.h"
#include "tests/support/TemporaryXdg.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

TEST(AccessoryAlertPanels, StyleViewsAndResults)
{
    QLineEdit first;
    QLineEdit second;
    dw::test::ScriptedAlertPresenter alerts;
    // Index 2 is the third button, More, for which the panel function returns -1.
    alerts.answer(2);
    EXPECT_EQ(QMRunCriticalAlertPanelWithAccessoryView(QStringLiteral("Rename"), QStringLiteral("100%d"),
                                                       QStringLiteral("OK"), QStringLiteral("Cancel"),
                                                       QStringLiteral("More"), &first),
              -1);
    alerts.answer(1);
    // Both views are offered but only the non-null one reaches the request. The empty default
    // button becomes OK and the empty alternate one is left out, so index 1 is More and again
    // gives -1.
    EXPECT_EQ(QMRunAlertPanelWithView2(QStringLiteral("Two"), QString(), QString(), QString(), QStringLiteral("More"),
                                       nullptr, &second),
              -1);
    // No new answer is scripted here, and the call returns 1, the code of the default button.
    EXPECT_EQ(QMRunInformationalAlertPanelWithAccessoryView(QStringLiteral("Info"), QString(), QString(),
                                                            QStringLiteral("Cancel"), QString(), &first),
              1);

    ASSERT_EQ(alerts.alerts().size(), 3);
    EXPECT_EQ(alerts.alerts()[0].style, dw::AlertRequest::Style::Critical);
    // The informative text reaches the request as it stands: "%d" is kept, not expanded as a
    // format.
    EXPECT_EQ(alerts.alerts()[0].informativeText, QStringLiteral("100%d"));
    EXPECT_EQ(alerts.alerts()[0].accessoryViews, QList<void*>{&first});
    EXPECT_EQ(alerts.alerts()[1].accessoryViews, QList<void*>{&second});
    // Two buttons, not three: an empty alternate title adds no button, while an empty default one
    // still gives OK.
    EXPECT_EQ(alerts.alerts()[1].buttons, (QStringList{QStringLiteral("OK"), QStringLiteral("More")}));
    EXPECT_EQ(alerts.alerts()[2].style, dw::AlertRequest::Style::Informational);
}

// The message box borrows the view and gives it back where it was; it must not take it along
// when it goes.
TEST(AccessoryAlertPanels, MessageBoxLendsTheViewBack)
{
    dw::MessageBoxAlertPresenter presenter;
    dw::AlertPresenter* previous = dw::setAlertPresenter(&presenter);
    QWidget panel;
    // A QPointer turns null if the box deletes the field, so the checks below can tell a field
    // taken along from one given back.
    QPointer<QLineEdit> field = new QLineEdit(&panel);
    // A known place within the panel, compared at the end to show the field returns to the same
    // spot.
    field->setGeometry(10, 20, 120, 24);

    bool shownInTheBox = false;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        // Read inside the modal loop: the field must have been moved into the box's window and be
        // shown there.
        shownInTheBox = field && field->window() == box && field->isVisibleTo(box);
        for (QAbstractButton* button : box->buttons())
            if (button->text() == QStringLiteral("Cancel"))
                button->click();
    });
    // Cancel is the alternate button, whose code is 0.
    EXPECT_EQ(QMRunAlertPanelWithAccessoryView(QStringLiteral("Rename"), QString(), QStringLiteral("Rename"),
                                               QStringLiteral("Cancel"), QString(), field),
              0);
    // Put back before the assertions, since a failing ASSERT returns from the test and would leave
    // this presenter installed.
    dw::setAlertPresenter(previous);

    EXPECT_TRUE(shownInTheBox);
    ASSERT_FALSE(field.isNull());
    EXPECT_EQ(field->parentWidget(), &panel);
    EXPECT_EQ(field->geometry(), QRect(10, 20, 120, 24));
}

// A window that goes while its alert is up takes the box along as its child: the presenter must
// neither delete the box a second time nor answer for a window that is gone.
TEST(AccessoryAlertPanels, AlertsOutlivedByTheirWindowEndQuietly)
{
    dw::MessageBoxAlertPresenter presenter;
    dw::AlertRequest request;
    request.messageText = QStringLiteral("Save changes?");
    request.buttons = {QStringLiteral("Save"), QStringLiteral("Cancel")};

    auto window = std::make_unique<QWidget>();
    window->show();
    request.parentWindow = window.get();
    bool answered = false;
    // The box is made a child of the window, so deleting the window deletes the box with it.
    presenter.beginSheet(request, [&](dw::AlertResponse) { answered = true; });
    window.reset();
    // Runs any deferred deletion posted for the box now, so a second delete would show up here,
    // and the callback must not have been called for the gone window.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(answered);

    window = std::make_unique<QWidget>();
    window->show();
    request.parentWindow = window.get();
    // Deletes the window from inside runModal's loop, while the box is still up.
    QTimer::singleShot(0, [&] { window.reset(); });
    const dw::AlertResponse response = presenter.runModal(request);
    EXPECT_EQ(response.buttonIndex, 1) << "the cancel button";
    EXPECT_FALSE(response.suppressed);
}

// An alert that offers to list or send names its safe choice: Return and Escape both answer it,
// wherever it stands among the buttons. Without one, Return answers the first button and Escape
// the last.
TEST(AccessoryAlertPanels, ReturnAndEscapeAnswerTheSafeChoice)
{
    dw::test::TemporaryXdg xdg;
    dw::MessageBoxAlertPresenter presenter;
    dw::AlertPresenter* previous = dw::setAlertPresenter(&presenter);
    const struct
    {
        const char* name;
        QString defaultButton;
        QString alternateButton;
        int safeButton;
        Qt::Key key;
        int answer; // 1 the default button, 0 the alternate one
    } rows[] = {
        {"no safe choice, Return", QStringLiteral("Save"), QStringLiteral("Cancel"), -1, Qt::Key_Return, 1},
        {"no safe choice, Escape", QStringLiteral("Save"), QStringLiteral("Cancel"), -1, Qt::Key_Escape, 0},
        {"safe choice last, Return", QStringLiteral("List as New Item"), QStringLiteral("Cancel"), 1, Qt::Key_Return,
         0},
        {"safe choice last, Escape", QStringLiteral("List as New Item"), QStringLiteral("Cancel"), 1, Qt::Key_Escape,
         0},
        {"safe choice first, Return", QStringLiteral("Cancel"), QStringLiteral("Start Auction"), 0, Qt::Key_Return, 1},
        {"safe choice first, Escape", QStringLiteral("Cancel"), QStringLiteral("Start Auction"), 0, Qt::Key_Escape, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Fires once the panel's modal loop runs; the key goes to the focused widget, as a real
        // key press would.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, row.key);
        });
        // Worked rows: with no safe choice (-1) Return gives 1 (Save) and Escape 0 (Cancel). With
        // the safe choice at index 1 both keys give 0, and with it at index 0 both give 1, the
        // code of the Cancel button placed first.
        EXPECT_EQ(QMRunAlertPanelWithSuppressionPreferencesKey(QStringLiteral("Question"), QString(), row.defaultButton,
                                                               row.alternateButton, QString(),
                                                               QStringLiteral("HideQuestionInTest"), row.safeButton),
                  row.answer);
    }
    dw::setAlertPresenter(previous);
}

// An explanation of any length stays within the screen with the buttons in view: a long one (the
// list of what a document lost to its site) scrolls in a pane and keeps every line; a short one is
// shown as it is.
TEST(AccessoryAlertPanels, ALongExplanationScrollsWithinTheScreen)
{
    dw::MessageBoxAlertPresenter presenter;
    QStringList lines;
    for (int line = 1; line <= 300; ++line)
        lines << QStringLiteral("“Vintage folding camera with leather case”: International shipping service %1 at "
                                "31.00 (international)")
                     .arg(line);
    QWidget window;
    window.resize(600, 400);
    window.show();
    // The window must be on screen before the last row uses it as the box's parent.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const struct
    {
        const char* name;
        QString text;
        QWidget* parent;
        bool scrolls;
    } rows[] = {
        {"short, of no window", QStringLiteral("The file was damaged on its way."), nullptr, false},
        {"long, of no window", lines.join(u'\n'), nullptr, true},
        {"long, on a window", lines.join(u'\n'), &window, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        dw::AlertRequest request;
        request.messageText = QStringLiteral("Shipping Services Removed");
        request.informativeText = row.text;
        request.buttons = {QStringLiteral("OK")};
        request.parentWindow = row.parent;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            // The guard clicks OK however the lambda ends, so a failed ASSERT still closes the box
            // and lets runModal return.
            const auto close = qScopeGuard([box] { box->buttons().first()->click(); });
            ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
            const QRect screen = box->screen()->availableGeometry();
            EXPECT_LE(box->height(), screen.height());
            // The scrolling pane is found by its object name and must exist only for the long
            // rows.
            const auto* pane = box->findChild<QWidget*>(QStringLiteral("informativeTextPane"));
            EXPECT_EQ(pane != nullptr, row.scrolls);
            const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
            ASSERT_NE(label, nullptr);
            // (A quoted name is shown with no-break spaces.)
            EXPECT_EQ(QString(label->text()).replace(QChar::Nbsp, u' '), row.text) << "every line is kept";
            EXPECT_TRUE(label->isVisible());
            QAbstractButton* ok = box->buttons().first();
            EXPECT_TRUE(ok->isVisible());
            // Maps the button's bottom edge into box coordinates; it must not fall below the box's
            // own height.
            EXPECT_LE(ok->mapTo(box, QPoint(0, ok->height())).y(), box->height()) << "the button is in the box";
        });
        presenter.runModal(request);
    }
}
