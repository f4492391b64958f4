/*
 * Tests the progress panels. A standalone panel runs its own modal session until dismissed, while
 * a sheet is window-modal on its document and has no session. The shared save panel's static show
 * and hide calls start at most one session. The view is checked for its gradient and its wheel.
 * The save panel controller is one shared object whose state carries from test to test, so the
 * first save test hides it before looking.
 */
#include "DWKit/widgets/QMProgressPanelController.h"
#include "DWKit/widgets/QMProgressView.h"
#include "DWKit/widgets/QMSaveProgressPanelController.h"
#include "platform/widgets/ModalSessionForTesting.h"
#include "platform/widgets/ProgressIndicatorForTesting.h"

#include <QApplication>
#include <QMainWindow>
#include <gtest/gtest.h>

TEST(QMProgressPanelController, PanelRunsInItsOwnSessionUntilDismissed)
{
    auto panel = QMProgressPanelController::progressPanelWithTitle(QStringLiteral("Upload"),
                                                                   QStringLiteral("Uploading pictures"), QString());
    // The panel starts its session on creation and makes its window the active modal one.
    ASSERT_TRUE(panel->modalSession());
    EXPECT_TRUE(dw::ModalSessionForTesting::isRunning(*panel->modalSession()));
    EXPECT_EQ(QApplication::activeModalWidget(), panel->window());
    EXPECT_EQ(panel->window()->windowTitle(), QStringLiteral("Upload"));
    EXPECT_EQ(panel->messageField()->text(), QStringLiteral("Uploading pictures"));
    EXPECT_EQ(panel->informationField()->text(), QString());
    // While the session runs, a turn of it reports Continue.
    EXPECT_EQ(panel->modalSession()->run(), dw::ModalSession::Response::Continue);

    // A copy of the session pointer, kept to check the session after dismissal.
    const std::shared_ptr<dw::ModalSession> session = panel->modalSession();
    panel->dismissSheet();
    EXPECT_FALSE(dw::ModalSessionForTesting::isRunning(*session));
    EXPECT_FALSE(panel->window()->isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    panel->dismissSheet(); // a second dismissal ends nothing more
    // An ended session answers Ended to any further run.
    EXPECT_EQ(session->run(), dw::ModalSession::Response::Ended);
}

TEST(QMProgressPanelController, SheetBlocksOnlyItsWindow)
{
    QMainWindow document;
    document.show();
    auto sheet =
        QMProgressPanelController::progressSheetForParentWindow(&document, QStringLiteral("Verifying"), QString());
    EXPECT_TRUE(sheet->isSheet());
    EXPECT_EQ(sheet->window()->parentWidget(), &document);
    EXPECT_EQ(sheet->window()->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(sheet->window()->isVisible());
    EXPECT_TRUE(sheet->progressBar()->isIndeterminate());
    EXPECT_TRUE(dw::ProgressIndicatorForTesting::isAnimating(*sheet->progressBar()));
    // A sheet blocks its window through window modality, not through a session of its own.
    EXPECT_EQ(sheet->modalSession(), nullptr);

    sheet->dismissSheet();
    // Dismissing a second time must do no harm.
    sheet->dismissSheet();
    EXPECT_FALSE(sheet->window()->isVisible());
}

TEST(QMSaveProgressPanelController, ShownTwiceHiddenOnceLeavesNoSession)
{
    QMSaveProgressPanelController::hideProgressPanel(); // without a show: only orders the panel out
    QMSaveProgressPanelController* panel = QMSaveProgressPanelController::sharedQMSaveProgressPanelController();
    EXPECT_FALSE(panel->window()->isVisible());

    QMSaveProgressPanelController::showProgressPanelWithMessage(QStringLiteral("Saving"));
    const std::shared_ptr<dw::ModalSession> first = panel->modalSession();
    // A second show replaces the message and reuses the first session.
    QMSaveProgressPanelController::showProgressPanelWithMessage(QStringLiteral("Saving more"));
    EXPECT_EQ(panel->modalSession(), first) << "no second session";
    // Without a maximum the panel shows the spinning tab, whose indicator animates.
    EXPECT_EQ(panel->tabView()->currentWidget()->objectName(), QStringLiteral("spinning"));
    EXPECT_TRUE(dw::ProgressIndicatorForTesting::isAnimating(*panel->spinningProgressIndicator()));
    EXPECT_EQ(panel->message(), QStringLiteral("Saving more"));

    QMSaveProgressPanelController::hideProgressPanel();
    // One hide ends the session even after two shows.
    EXPECT_EQ(panel->modalSession(), nullptr);
    EXPECT_FALSE(dw::ModalSessionForTesting::isRunning(*first));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_FALSE(panel->window()->isVisible());
    EXPECT_FALSE(dw::ProgressIndicatorForTesting::isAnimating(*panel->spinningProgressIndicator()));
}

TEST(QMSaveProgressPanelController, BarRunsFromZeroToTheMaximum)
{
    // A maximum of 12 selects the bar tab, which runs from 0 to 12 and starts at 0.
    QMSaveProgressPanelController::showProgressPanelWithMessage(QStringLiteral("Downloading"), 12.0);
    QMSaveProgressPanelController* panel = QMSaveProgressPanelController::sharedQMSaveProgressPanelController();
    EXPECT_EQ(panel->tabView()->currentWidget()->objectName(), QStringLiteral("bar"));
    dw::ProgressIndicator* bar = panel->barProgressIndicator();
    EXPECT_FALSE(bar->isIndeterminate());
    EXPECT_DOUBLE_EQ(bar->minValue(), 0);
    EXPECT_DOUBLE_EQ(bar->maxValue(), 12);
    EXPECT_DOUBLE_EQ(bar->doubleValue(), 0);
    EXPECT_TRUE(panel->modalSession());

    QMSaveProgressPanelController::showProgressPanelWithMessage(QStringLiteral("Plain"), false);
    QMSaveProgressPanelController::hideProgressPanel();
    EXPECT_EQ(panel->modalSession(), nullptr);
}

TEST(QMProgressView, DarkGradientAndStoppedWheel)
{
    QMProgressView view;
    view.resize(300, 120);
    view.setMessage(QStringLiteral("Loading preview"));
    EXPECT_EQ(view.textField()->text(), QStringLiteral("Loading preview"));
    EXPECT_EQ(view.progressIndicator()->size(), QSize(64, 64));
    EXPECT_EQ(view.progressIndicator()->color(), QColor(Qt::white));

    view.startProgressAnimation();
    // One timer tick by hand, so stopping has an advanced wheel to reset.
    view.progressIndicator()->animateProgressTimer();
    view.stopProgressAnimation();
    // Stopping returns the value to 0 and drops the timer.
    EXPECT_DOUBLE_EQ(view.progressIndicator()->doubleValue(), 0);
    EXPECT_EQ(view.progressIndicator()->animationTimer(), nullptr);

    // Grabbed at 300 by 120, so rows 0 and 119 are the top and bottom edges, with 2 of tolerance
    // in each grey level.
    const QImage strip = view.grab().toImage();
    EXPECT_NEAR(qGray(strip.pixel(2, 0)), 127, 2) << "light grey at the top edge";
    EXPECT_NEAR(qGray(strip.pixel(2, 119)), 66, 2) << "dark grey at the bottom edge";
}
