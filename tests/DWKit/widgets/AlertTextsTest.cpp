// An alert shows every sentence it is given, in its order, whoever shows it and however it is
// shown: the texts below go through the wrapper every alert passes (dw::alertPresenter()) to the
// program's own message boxes, and are read back from the box on the screen.

#include "platform/core/AlertPresenter.h"
#include "platform/text/Sentences.h"
#include "platform/widgets/MessageBoxAlertPresenter.h"
#include "tests/support/EventGuard.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <optional>

namespace {

// What a box shows: its message as title and its informative text.
struct Shown
{
    QString title;
    QString text;
};

// The texts of a box as the seller reads them (a quoted name is shown with no-break spaces).
Shown shownBy(const QMessageBox& box)
{
    // Looks up the message box's labels by the object names Qt gives them. A missing label yields
    // an empty string, so the comparison fails rather than the test crashing.
    const auto* title = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    const auto* text = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    return {title ? QString(title->text()).replace(QChar::Nbsp, u' ') : QString(),
            text ? QString(text->text()).replace(QChar::Nbsp, u' ') : QString()};
}

} // namespace

TEST(AlertTexts, EverySentenceGivenIsShownInItsOrder)
{
    dw::MessageBoxAlertPresenter boxes;
    dw::AlertPresenter* previous = dw::setAlertPresenter(&boxes);
    // Restores the previous presenter however the test ends, early ASSERT returns included.
    const auto restore = qScopeGuard([previous] { dw::setAlertPresenter(previous); });
    const QString unreadable = QStringLiteral("It could not be read.");
    // Each row holds text that sentence handling could merge, cut or drop. The rows cover repeated
    // sentences, a sentence after an abbreviation and the title repeated in the text. Others end a
    // sentence with a colon, an ellipsis or a closing quote. Every row must come back exactly as
    // given.
    const struct
    {
        const char* name;
        QString title;
        QString text;
    } rows[] = {
        {"abbreviations", QStringLiteral("Listing report"),
         QStringLiteral("Item No. 1 was listed. Item No. 2 was not listed.")},
        {"one reason under two headings", QStringLiteral("2 pictures could not be sent"),
         QStringLiteral("Picture 1 of “Bike”. ") + unreadable + QStringLiteral(" Picture 3 of “Bike”. ") + unreadable},
        {"one reason under two headings, a line each", QStringLiteral("2 pictures could not be turned."),
         QStringLiteral("“Lamp.jpg”: ") + unreadable + QStringLiteral("\n“Desk.jpg”: ") + unreadable},
        {"the title's sentence again in the text", QStringLiteral("The keyring is locked."),
         QStringLiteral("The keyring is locked. Unlock it, then try again.")},
        {"the same advice in the message and in the reason below it", QStringLiteral("Can't reach server"),
         QStringLiteral("It could not be reached. Try again.\n\nThe server refused the connection. Try again.")},
        {"peer words that end with a colon", QStringLiteral("eBay Error"),
         dw::joinSentences(QStringLiteral("eBay answered with a fault: The eBay server answered:"),
                           QStringLiteral("Bad gateway."))},
        {"an ellipsis", QStringLiteral("eBay Error"),
         dw::joinSentences(QStringLiteral("eBay answered with a fault: Service unavailable…"),
                           QStringLiteral("Try again later."))},
        {"closing quotes", QStringLiteral("“Is it brass?” may already be listed"),
         dw::joinSentences(QStringLiteral("eBay said “No.”"), QStringLiteral("“Lamp” was not sent."))},
    };
    QWidget window;
    window.resize(640, 480);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        dw::AlertRequest request;
        request.messageText = row.title;
        request.informativeText = row.text;
        request.buttons = {QStringLiteral("OK")};

        // Of no window, answered at once.
        std::optional<Shown> modal;
        // Reads the box once the modal loop runs and answers it so that runModal returns.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            modal = shownBy(*box);
            box->buttons().first()->click();
        });
        dw::alertPresenter().runModal(request);
        ASSERT_TRUE(modal);
        EXPECT_EQ(modal->title, row.title);
        EXPECT_EQ(modal->text, row.text);

        // On a window, queued as the reports of operations are.
        request.parentWindow = &window;
        bool answered = false;
        // The queued alert appears later, so the test polls for a visible box among the window's
        // children.
        dw::queueAlert(
            request, [&](dw::AlertResponse) { answered = true; }, &window);
        QPointer<QMessageBox> sheet;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                for (QMessageBox* box : window.findChildren<QMessageBox*>())
                    if (box->isVisible())
                        sheet = box;
                return !sheet.isNull();
            },
            dw::test::kEventGuardMilliseconds));
        const Shown onWindow = shownBy(*sheet);
        EXPECT_EQ(onWindow.title, row.title);
        EXPECT_EQ(onWindow.text, row.text);
        sheet->buttons().first()->click();
        // The answer may reach the callback only after more events are processed, so it is awaited
        // before the next row reuses the window.
        ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, dw::test::kEventGuardMilliseconds));
    }
}
