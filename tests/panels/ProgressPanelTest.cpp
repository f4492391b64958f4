// The upload progress panel: envelope status to card status, one view and one card per envelope,
// heights that only grow, cancel of what still runs, and the error pane.
#include "ScriptedEnvelope.h"

#include "DWKit/DWOperation/DWNSOperation.h"
#include "DWKit/widgets/QMContainerView.h"
#include "ProgressAnimationView/QMProgressAnimationView.h"
#include "ProgressAnimationView/QMProgressItemLayer.h"
#include "model/QMEbayImage.h"
#include "model/QMEbayItem.h"
#include "panels/QMAddItemOperationEnvelopeProgressItem.h"
#include "panels/QMAddItemOperationEnvelopeView.h"
#include "panels/QMAddItemOperationEnvelopeViewController.h"
#include "panels/QMAddItemProgressPanelController.h"
#include "panels/QMErrorTableModel.h"
#include "platform/widgets/ApplicationImage.h"
#include "platform/widgets/ReadableColors.h"
#include "platform/widgets/ReadableStyle.h"
#include "tests/support/CameraPicture.h"
#include "tests/support/EventGuard.h"
#include "tests/support/TemporaryXdg.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using dw::test::errorEnvelope;
using dw::test::scriptedEnvelope;
using Panel = QMAddItemProgressPanelController;

// Records every controller that reports a cancel, in order. A second report for the same cancel
// would show up as a second entry, which the cancel test below rules out.
class Delegate : public QMAddItemProgressPanelControllerDelegate
{
public:
    // Appends the controller on every call and never deduplicates, so the list's size is the
    // number of cancels reported.
    void addItemProgressPanelControllerDidCancel(QMAddItemProgressPanelController* controller) override
    {
        cancelled << controller;
    }
    QList<QMAddItemProgressPanelController*> cancelled;
};

// C++ builds members in declaration order, so m_panel is made before m_xdg and destroyed after it.
class ProgressPanelTest : public ::testing::Test
{
protected:
    // A sheet with no parent window, so it stands alone; the first string is the message the panel
    // shows when no notice is waiting (see the notice test below).
    std::unique_ptr<Panel> m_panel = Panel::progressSheetForParentWindow(
        nullptr, QStringLiteral("Uploading Auctions..."), QStringLiteral("Uploading"));
    dw::test::TemporaryXdg m_xdg;

    // Index into progressItems, whose order follows the order of addViewForEnvelope calls; the
    // index must lie within that list.
    uint cardStatus(int index) const { return m_panel->progressItems().at(index)->status(); }
    // The panel's window heights are checked against this: the height of the animation plus 56 at
    // rest, and at least plus 274 once grown for a stopped run.
    int animationHeight() const { return m_panel->progressAnimationView()->height(); }
};

// The rows read envelope status 4 as card status 5 (stopped), 5 as 6 (failed) and 6 as 4; statuses
// 0 to 3 pass through unchanged.
TEST(ProgressItemStatus, EnvelopeStatusesMapToCardStatuses)
{
    const struct
    {
        int envelope;
        uint item;
    } rows[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 5}, {5, 6}, {6, 4}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.envelope);
        EXPECT_EQ(QMAddItemOperationEnvelopeProgressItem::itemStatusForEnvelopeStatus(row.envelope), row.item);
    }
    // A status outside the table leaves the card's status as it was: after 4 gives 5, neither 7
    // nor -1 changes it.
    QMAddItemOperationEnvelopeProgressItem item;
    item.setEnvelopeStatus(4);
    item.setEnvelopeStatus(7);
    item.setEnvelopeStatus(-1);
    EXPECT_EQ(item.status(), 5u);
}

TEST_F(ProgressPanelTest, EachEnvelopeGetsAViewAndACardThatFollowsItsStatus)
{
    auto first = scriptedEnvelope(QStringLiteral("First"));
    auto second = scriptedEnvelope(QStringLiteral("Second"));
    // Each call adds one view and one card, both appended after those already there.
    m_panel->addViewForEnvelope(first);
    m_panel->addViewForEnvelope(second);
    const auto views = m_panel->envelopeViews();
    ASSERT_EQ(views.size(), 2);
    EXPECT_EQ(views[0]->controller()->envelope(), first);
    EXPECT_EQ(views[1]->controller()->envelope(), second);
    ASSERT_EQ(m_panel->progressItems().size(), 2);
    EXPECT_EQ(m_panel->progressItems()[1]->uuid(), second->envelopeUuid());
    // Adding an envelope also tells the envelope which panel shows it.
    EXPECT_EQ(first->progressPanelController(), m_panel.get());

    // The card follows through the event loop, not at once, hence the wait that follows; 5 is the
    // stopped status, whose card drops below its column.
    second->setStatus(QMAddItemOperationEnvelope::WaitingOnWarnings);
    EXPECT_TRUE(QTest::qWaitFor([this] { return cardStatus(1) == 5; }, dw::test::kEventGuardMilliseconds));
    EXPECT_EQ(cardStatus(0), 0u);
    // The card of a run stopped on warnings drops out of its column.
    EXPECT_LT(m_panel->progressAnimationView()->layerForUuid(second->envelopeUuid())->position().y(), 0);

    // An envelope the panel does not show changes nothing.
    auto stranger = scriptedEnvelope();
    // This envelope was never added, so its change must leave both cards alone.
    stranger->setStatus(QMAddItemOperationEnvelope::Failed);
    second->setStatus(QMAddItemOperationEnvelope::Failed);
    EXPECT_TRUE(QTest::qWaitFor([this] { return cardStatus(1) == 6; }, dw::test::kEventGuardMilliseconds));
    EXPECT_EQ(cardStatus(0), 0u);
}

// The card's picture was decoded on the main thread when the panel first showed the run: no
// window decodes a picture there. The card comes at once with its frame alone, and its picture,
// read on a worker and turned upright, follows; a file that is no picture shows the placeholder,
// as a listing without one does.
TEST_F(ProgressPanelTest, ACardsPictureIsReadOnAWorkerAndComesUpright)
{
    // Hands back the same listing for any unique ID, so the envelope's card takes this listing's
    // one picture.
    class Listings : public QMAddItemOperationEnvelopeDelegate
    {
    public:
        std::shared_ptr<QMEbayItem> itemWithUniqueID(const QMAddItemOperationEnvelope&, const QString&) override
        {
            return item;
        }
        std::shared_ptr<QMEbayItem> item = std::make_shared<QMEbayItem>();
    };
    // Both files go into the fixture's temporary folder; the second has a picture's extension but
    // no picture's bytes.
    const QString portrait = m_xdg.path(QStringLiteral("portrait.jpg"));
    const QString notAPicture = m_xdg.path(QStringLiteral("notes.jpg"));
    // Orientation 6 stores the 1600 × 1200 picture on its side, to be shown upright.
    for (const auto& [path, bytes] :
         {std::pair{portrait, dw::test::jpegWithOrientation(dw::test::quadrantPicture({1600, 1200}), 6)},
          std::pair{notAPicture, QByteArray("not a picture")}}) {
        QFile file(path);
        // A short write would leave a truncated file, so the whole byte count must be written.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    }
    const struct Row
    {
        const char* name;
        QString file;
        bool upright;
    } rows[] = {{"a phone's portrait", portrait, true}, {"a file that is no picture", notAPicture, false}};
    // Loaded at the application's device pixel ratio, so it can be compared for equality with the
    // picture the card ends up with.
    const QImage placeholder = dw::applicationImage(QStringLiteral("NoPicture"), qApp->devicePixelRatio());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh delegate for each row, so each envelope's listing holds only that row's file.
        const auto listings = std::make_shared<Listings>();
        listings->item->setImages({std::make_shared<QMEbayImage>(row.file, QString())});
        auto envelope = scriptedEnvelope();
        envelope->setDelegate(listings);
        m_panel->addViewForEnvelope(envelope);
        // The card just appended belongs to the envelope added on the line above.
        const auto& card = m_panel->progressItems().last();
        // Set up before the test first hands control back to the event loop, in wait() below.
        QSignalSpy arrived(card.get(), &QMAddItemOperationEnvelopeProgressItem::imageChanged);
        EXPECT_TRUE(card->image().isNull()) << "the frame alone until the picture is read";
        // wait() returns false on timeout; the assertion then ends the test.
        ASSERT_TRUE(arrived.wait(dw::test::kEventGuardMilliseconds));
        const QImage picture = card->image();
        // The stage's card draws what came, not the frame alone.
        const auto* layer = m_panel->progressAnimationView()->layerForUuid(envelope->envelopeUuid());
        ASSERT_TRUE(layer);
        // The stage's layer takes the card's image later still, so it is waited for as well.
        EXPECT_TRUE(QTest::qWaitFor([&] { return layer->image() == picture; }, dw::test::kEventGuardMilliseconds));
        // For the file that is no picture, the placeholder is all there is to check.
        if (!row.upright) {
            EXPECT_EQ(picture, placeholder);
            continue;
        }
        // Upright (1200 wide, 1600 high, blue at the top left) and read no larger than the card takes.
        EXPECT_LT(picture.width(), picture.height());
        // The narrower side, upright the width, is read at exactly this many pixels.
        EXPECT_EQ(picture.width(), QMEbayItem::kProgressAnimationPictureSide);
        // Upright, the stored picture's bottom-left quarter is at the top left.
        EXPECT_EQ(dw::test::quadrantColourAt(picture, {0, 0}), QStringLiteral("blue"));
    }
}

TEST_F(ProgressPanelTest, TheWindowGrowsForAStoppedRunAndNeverShrinks)
{
    // At rest the window is the animation's height plus 56.
    EXPECT_EQ(m_panel->window()->height(), animationHeight() + 56);
    auto envelope = scriptedEnvelope();
    m_panel->addViewForEnvelope(envelope);
    // An update with no error to show does not grow the window.
    m_panel->updateViewForEnvelope(envelope);
    EXPECT_EQ(m_panel->window()->height(), animationHeight() + 56);

    // The envelope asks its panel to show its warnings when it stops for them.
    envelope->setErrorEnvelope(errorEnvelope("eBay", {{"21916", "warning", "Check the title."}}));
    // Suspending with an error envelope set is what makes the panel show the warnings.
    envelope->suspendExecution();
    EXPECT_GT(m_panel->containerView()->boundsForAllManagedSubviews().height(), 0);
    // It grows over a few frames, its top edge staying where it was.
    const int top = m_panel->window()->geometry().top();
    // Right after the suspend the window has not yet reached its grown height.
    EXPECT_LT(m_panel->window()->height(), animationHeight() + 274) << "not at once";
    // At least the room it always gave a message, more where the message needs it: all of it in view.
    QMContainerView* column = m_panel->containerView();
    // Both must hold: the minimum grown height, and the column's managed views fitting inside the
    // scroll view's viewport.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return m_panel->window()->height() >= animationHeight() + 274 &&
                   column->boundsForAllManagedSubviews().height() <= column->scrollView()->viewport()->height();
        },
        dw::test::kEventGuardMilliseconds));
    const int grown = m_panel->window()->height();
    EXPECT_EQ(m_panel->window()->geometry().top(), top);
    // A second update for the same stopped envelope must not grow the window again.
    m_panel->updateViewForEnvelope(envelope);
    EXPECT_EQ(m_panel->window()->height(), grown) << "grown already: no second growth";

    // Once the run is over the envelope's view closes; the window keeps its height.
    envelope->continueExecution();
    envelope->finished = true;
    m_panel->updateViewForEnvelope(envelope);
    EXPECT_EQ(m_panel->containerView()->boundsForAllManagedSubviews().height(), 0);
    EXPECT_EQ(m_panel->window()->height(), grown);
}

// A stopped run asks its question with every button that answers it in view, at the panel's own
// size: no scrolling to reach Continue or OK, whatever the length of eBay's texts. The window grows
// as far as the screen lets it, and the table of messages gives up height before the buttons do.
TEST_F(ProgressPanelTest, AStoppedRunShowsItsButtonsWithoutScrolling)
{
    // One long sentence repeated six times, so each warning's text wraps over many lines.
    const QByteArray wrapped =
        QByteArray("Please check the item specifics, the title and the condition once more. ").repeated(6);
    const struct
    {
        const char* name;
        std::shared_ptr<QMErrorEnvelope> errors;
        QStringList buttons;
    } rows[] = {
        {"warnings waiting for the seller",
         errorEnvelope("eBay", {{"21916", "warning", "Check the title."}, {"21917", "warning", "Check the price."}},
                       QStringLiteral("<p>Please review eBay's listing policies.</p>")),
         {QStringLiteral("continueButton"), QStringLiteral("cancelOrOKButton"), QStringLiteral("ignoreButton"),
          QStringLiteral("helpButton"), QStringLiteral("moreInfoButton")}},
        {"an error",
         errorEnvelope("eBay", {{"87", "error", "No leaf category."}}),
         {QStringLiteral("cancelOrOKButton")}},
        {"warnings whose texts wrap to many lines",
         errorEnvelope("eBay", {{"21916", "warning", wrapped.constData()},
                                {"21917", "warning", wrapped.constData()},
                                {"21918", "warning", wrapped.constData()}}),
         {QStringLiteral("continueButton"), QStringLiteral("cancelOrOKButton")}},
    };
    // A new panel for each row, so no row starts from a height an earlier row gave it.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto panel = Panel::progressSheetForParentWindow(nullptr, QStringLiteral("Uploading Auctions..."),
                                                         QStringLiteral("Uploading"));
        QWidget* window = panel->window();
        // Shown and exposed, so positions and sizes below are those of a laid-out window.
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        auto envelope = scriptedEnvelope();
        panel->addViewForEnvelope(envelope);
        envelope->setErrorEnvelope(row.errors);
        envelope->suspendExecution();
        // The buttons must lie within the scroll view's visible area, not merely within its
        // content.
        QWidget* column = panel->containerView()->scrollView()->viewport();
        // Names each expected button that is missing, hidden, or not wholly inside both the
        // viewport and the window; each test maps the button's top-left corner into that widget
        // and adds the button's size.
        const auto outOfView = [&] {
            QStringList out;
            for (const QString& name : row.buttons) {
                auto* button = window->findChild<QPushButton*>(name);
                if (!button || !button->isVisible() ||
                    !column->rect().contains(QRect(button->mapTo(column, QPoint()), button->size())) ||
                    !window->rect().contains(QRect(button->mapTo(window, QPoint()), button->size())))
                    out << name;
            }
            return out;
        };
        // On failure the message lists the buttons still out of view, joined by commas.
        EXPECT_TRUE(QTest::qWaitFor([&] { return outOfView().isEmpty(); }, dw::test::kEventGuardMilliseconds))
            << outOfView().join(u',').toStdString();
        // For looking at the panel: DW_THEME_SHOTS names a folder for its pictures.
        if (const QString shots = qEnvironmentVariable("DW_THEME_SHOTS"); !shots.isEmpty())
            window->grab().save(shots + QStringLiteral("/stopped-run-%1.png").arg(&row - rows));
        // The envelope leaves its stopped state before this row's panel goes out of scope at the
        // end of the iteration.
        envelope->continueExecution();
    }
}

// A sheet shown centred on a document window low on the screen, then grown for a question, stays
// on the screen with its buttons: it moves up as far as it must, never above the screen's top.
TEST(ProgressPanelOnTheScreen, ASheetGrownForAQuestionStaysInsideTheScreen)
{
    // A temporary folder for the duration of this test, as the fixture gives the others.
    dw::test::TemporaryXdg xdg;
    QMainWindow document;
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect available = screen->availableGeometry();
    document.resize(700, 300);
    // The window's top sits 360 pixels above the bottom of the available area, so the 300-pixel
    // window leaves little room below for a sheet to grow.
    document.move(available.left() + 40, available.bottom() - 360);
    document.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&document));
    auto panel = Panel::progressSheetForParentWindow(&document, QStringLiteral("Uploading Auctions..."),
                                                     QStringLiteral("Uploading"));
    QWidget* window = panel->window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // The frame geometry includes the decoration, so the screen checks cover the whole window.
    const QRect shown = window->frameGeometry();
    ASSERT_TRUE(available.contains(shown)) << "shown on the screen at first";

    auto envelope = scriptedEnvelope();
    panel->addViewForEnvelope(envelope);
    envelope->setErrorEnvelope(errorEnvelope("eBay", {{"21916", "warning", "Check the title."}}));
    envelope->suspendExecution();
    const int animation = panel->progressAnimationView()->height();
    // Grown to its minimum for a question and, frame included, wholly inside the available area.
    const auto grownInside = [&] {
        return window->height() >= animation + 274 && available.contains(window->frameGeometry());
    };
    EXPECT_TRUE(QTest::qWaitFor(grownInside, dw::test::kEventGuardMilliseconds))
        << "frame " << window->frameGeometry().top() << " to " << window->frameGeometry().bottom() << ", screen "
        << available.top() << " to " << available.bottom();
    // QRect's bottom is top + height - 1: at its first top, the grown frame would end below the
    // available area, so staying inside meant moving.
    EXPECT_GT(shown.top() + window->frameGeometry().height() - 1, available.bottom())
        << "kept at its top, it would have run off the screen";
    // It did move up to stay on the screen.
    EXPECT_LT(window->frameGeometry().top(), shown.top());
    // Each button is checked in global coordinates against the available area.
    for (const char* name : {"continueButton", "cancelOrOKButton", "cancelAllButton"}) {
        SCOPED_TRACE(name);
        const auto* button = window->findChild<QPushButton*>(QLatin1String(name));
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(available.contains(QRect(button->mapToGlobal(QPoint()), button->size())));
    }
    envelope->continueExecution();
}

TEST_F(ProgressPanelTest, CancelStopsOnlyWhatStillRunsAndTellsTheDelegateOnce)
{
    Delegate delegate;
    m_panel->setDelegate(&delegate);
    auto running = scriptedEnvelope(QStringLiteral("Running"));
    auto done = scriptedEnvelope(QStringLiteral("Done"));
    // Finished by flag and by status, so cancel must leave it untouched.
    done->finished = true;
    running->setStatus(QMAddItemOperationEnvelope::UploadingPictures);
    done->setStatus(QMAddItemOperationEnvelope::Finished);
    m_panel->addViewForEnvelope(running);
    m_panel->addViewForEnvelope(done);

    // Clicked as a user would, through the button found by its object name.
    m_panel->window()->findChild<QPushButton*>(QStringLiteral("cancelAllButton"))->click();
    EXPECT_TRUE(running->allOperationsCanceled());
    // A cancelled run ends with status Finished.
    EXPECT_EQ(running->status(), QMAddItemOperationEnvelope::Finished);
    EXPECT_FALSE(done->allOperationsCanceled());
    EXPECT_FALSE(m_panel->window()->isVisible());
    // The delegate hears of the cancel once, from this panel.
    EXPECT_EQ(delegate.cancelled, QList<QMAddItemProgressPanelController*>{m_panel.get()});
    // The delegate dismisses once more: nothing further happens.
    m_panel->dismissSheet();
    EXPECT_EQ(delegate.cancelled.size(), 1);
}

// doCancel on a run that already failed keeps its Failed status, and the card keeps the failed
// status 6.
TEST_F(ProgressPanelTest, CancellingAFailedRunLeavesItFailed)
{
    auto failed = scriptedEnvelope();
    failed->setStatus(QMAddItemOperationEnvelope::Failed);
    m_panel->addViewForEnvelope(failed);
    m_panel->doCancel();
    EXPECT_EQ(failed->status(), QMAddItemOperationEnvelope::Failed);
    EXPECT_TRUE(QTest::qWaitFor([this] { return cardStatus(0) == 6; }, dw::test::kEventGuardMilliseconds));
}

TEST_F(ProgressPanelTest, EnvelopesForgetAPanelThatIsGone)
{
    auto envelope = scriptedEnvelope();
    m_panel->addViewForEnvelope(envelope);
    // Destroying the panel clears the envelope's pointer to it.
    m_panel.reset();
    EXPECT_EQ(envelope->progressPanelController(), nullptr);
    // Runs after the reset; the envelope must no longer call into the panel.
    envelope->suspendExecution(); // would reach a destroyed panel otherwise
}

// Two pictures wait for a service that does not answer: the message line tells the latest notice,
// the other's when that one goes on, and the panel's own message once both go on.
TEST_F(ProgressPanelTest, NoticesOfWaitingOperationsStandInTheMessageLine)
{
    // Two distinct operations: only their addresses tell the notices apart.
    const DWNSOperation lamp;
    const DWNSOperation vase;
    const DWNSOperation* first = &lamp;
    const DWNSOperation* second = &vase;
    const QString inFour =
        QStringLiteral("eBay’s image server does not answer. Quillmart Vodar tries again in 4 seconds.");
    const QString inTwo =
        QStringLiteral("eBay’s image server does not answer. Quillmart Vodar tries again in 2 seconds.");
    // The message line shows the latest notice still waiting; an empty notice withdraws that
    // operation's one, and with none left the panel's own message returns.
    const struct
    {
        const char* name;
        const DWNSOperation* operation;
        QString notice;
        QString shown;
    } steps[] = {
        {"the first picture waits", first, inFour, inFour},
        {"the second one waits too", second, inTwo, inTwo},
        {"the second one goes on", second, QStringLiteral(""), inFour},
        {"the first one goes on", first, QStringLiteral(""), QStringLiteral("Uploading Auctions...")},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        // Each step sets or withdraws one operation's notice and checks the line at once, with no
        // event processing between.
        m_panel->setNoticeOfOperation(step.operation, step.notice);
        EXPECT_EQ(m_panel->messageField()->text(), step.shown);
    }
}

// The rows show: the picture service's source named as the eBay image server, a source with no
// server giving an empty name before the colon, and the question and abort title following whether
// Continue is offered.
TEST(ErrorPaneTexts, FirstAndSecondLineAndTheAbortButton)
{
    const struct
    {
        const char* name;
        std::shared_ptr<QMErrorEnvelope> errors;
        bool withContinue;
        const char* message;
        const char* question;
        const char* abort;
    } rows[] = {
        {"warnings from the picture service", errorEnvelope("EPS", {{"5", "warning", "w"}}), false,
         "A warning has been received from the eBay image server:", "The current operation succeeded with a warning.",
         "Close"},
        {"an error from a source without a server", errorEnvelope("PayPal", {{"5", "error", "e"}}), true,
         "An error has been received from the :", "The current operation could not be completed.", "Cancel"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Panel::errorMessageStringForErrorEnvelope(*row.errors), QString::fromLatin1(row.message));
        EXPECT_EQ(Panel::errorQuestionStringForErrorEnvelope(*row.errors, row.withContinue),
                  QString::fromLatin1(row.question));
        EXPECT_EQ(Panel::abortButtonTitleForErrorEnvelope(*row.errors, row.withContinue),
                  QString::fromLatin1(row.abort));
    }
}

// The timer fires only once an event loop runs; the checks after displayPanelForError expect it to
// have fired during that call, while the pane was up, with the click ending it.
TEST(ErrorPane, ShowsTheErrorsUntilAButtonIsPressed)
{
    dw::test::TemporaryXdg xdg;
    QString shown;
    QString abortTitle;
    bool continueVisible = true;
    QTimer::singleShot(0, [&] {
        QDialog* pane = nullptr;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            // The last visible top-level widget with the pane's object name is taken.
            if (window->objectName() == QLatin1String("addItemProgressPanel") && window->isVisible())
                pane = qobject_cast<QDialog*>(window);
        }
        // A fatal assertion inside the lambda returns only from the lambda; shown then stays empty
        // and the checks below fail.
        ASSERT_NE(pane, nullptr);
        shown = pane->findChild<QLabel*>(QStringLiteral("errorMessageField"))->text();
        auto* abort = pane->findChild<QPushButton*>(QStringLiteral("abortButton"));
        abortTitle = abort->text();
        continueVisible = pane->findChild<QPushButton*>(QStringLiteral("continueButton"))->isVisible();
        // Pressing the abort button is what lets displayPanelForError return.
        abort->click();
    });
    Panel::displayPanelForError(errorEnvelope("eBay", {{"87", "error", "No leaf category."}}), nullptr);
    // The source "eBay" gives the message with "the eBay server".
    EXPECT_EQ(shown, QStringLiteral("An error has been received from the eBay server:"));
    EXPECT_EQ(abortTitle, QStringLiteral("Close"));
    // continueVisible starts true, so it passes only if the lambda ran to this point and found
    // Continue hidden.
    EXPECT_FALSE(continueVisible);
}

} // namespace

// A warning's "Ignored" tick box shows in its row under a light and a dark theme (with the
// program's style): its edge stands out from the row at 3:1 or more.
TEST_F(ProgressPanelTest, TheIgnoredTickBoxShowsInTheLightAndTheDarkTheme)
{
    // The program's style is installed before the light palette is saved, so the light theme is
    // drawn with that style.
    dw::installReadableStyle();
    // Kept so the application's palette can be restored at the end.
    const QPalette light = QApplication::palette();
    QPalette dark;
    // The same colours in all three colour groups, so the window looks alike whether active,
    // inactive or disabled.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        dark.setColor(group, QPalette::Window, QColor(0x35, 0x35, 0x35));
        dark.setColor(group, QPalette::WindowText, QColor(0xee, 0xee, 0xec));
        dark.setColor(group, QPalette::Base, QColor(0x2d, 0x2d, 0x2d));
        dark.setColor(group, QPalette::AlternateBase, QColor(0x32, 0x32, 0x32));
        dark.setColor(group, QPalette::Text, Qt::white);
        dark.setColor(group, QPalette::Button, QColor(0x3a, 0x3a, 0x3a));
        dark.setColor(group, QPalette::ButtonText, QColor(0xee, 0xee, 0xec));
        dark.setColor(group, QPalette::Light, QColor(0x4a, 0x4a, 0x4a));
        dark.setColor(group, QPalette::Mid, QColor(0x2a, 0x2a, 0x2a));
        dark.setColor(group, QPalette::Dark, QColor(0x1b, 0x1b, 0x1b));
    }
    auto envelope = scriptedEnvelope();
    m_panel->addViewForEnvelope(envelope);
    envelope->setErrorEnvelope(
        errorEnvelope("eBay", {{"21916", "warning", "Check the title."}, {"21917", "warning", "Check the price."}}));
    envelope->suspendExecution();
    QWidget* window = m_panel->window();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // The first table in the window, the one listing the warnings.
    QTableView* table = window->findChild<QTableView*>();
    ASSERT_TRUE(table);
    // Two rows, one per warning in the error envelope.
    ASSERT_TRUE(QTest::qWaitFor([&] { return table->isVisible() && table->model()->rowCount() == 2; },
                                dw::test::kEventGuardMilliseconds));
    for (const bool isDark : {false, true}) {
        SCOPED_TRACE(isDark ? "dark theme" : "light theme");
        // Events are processed right after, so the widgets take up the new palette before they are
        // grabbed.
        QApplication::setPalette(isDark ? dark : light);
        QCoreApplication::processEvents();
        // For looking at the panel: DW_THEME_SHOTS names a folder for its pictures.
        if (const QString shots = qEnvironmentVariable("DW_THEME_SHOTS"); !shots.isEmpty())
            window->grab().save(
                shots + (isDark ? QStringLiteral("/progress-dark.png") : QStringLiteral("/progress-light.png")));
        for (int row = 0; row < 2; ++row) {
            // Only the tick box is drawn in its cell: its strongest pixel against the row's colour.
            const QRect cell = table->visualRect(table->model()->index(row, QMErrorTableModel::IgnoredColumn));
            const QImage shot = table->viewport()->grab(cell).toImage();
            ASSERT_FALSE(shot.isNull());
            // Pixel (1, 1) is taken as the row's background, which holds only if the tick box does
            // not reach the cell's corner.
            const QColor rowColour = shot.pixelColor(1, 1);
            // 1 is the lowest contrast ratio, that of a colour against itself, so the maximum
            // starts there.
            qreal strongest = 1;
            for (int y = 0; y < shot.height(); ++y) {
                for (int x = 0; x < shot.width(); ++x)
                    strongest = std::max(strongest, dw::contrastRatio(shot.pixelColor(x, y), rowColour));
            }
            EXPECT_GE(strongest, dw::kVisibleEdgeContrast) << "row " << row;
        }
    }
    // The light palette is restored so later tests do not draw with the dark one.
    QApplication::setPalette(light);
}
