/*
 * Checks two widgets by drawing them. In the spinning style on a black background, the coloured
 * progress indicator draws spokes that fade behind a bright head. It advances one twelfth of a
 * turn per tick, keeps only one timer, and holds its phase when stopped, while other styles start
 * no timer. The animated split view sizes its first pane from a given position, reports its
 * position as the size left after that pane, and draws a one-pixel dark divider when horizontal.
 * When asked to animate, it shows both panes and ends exactly on the target sizes.
 */
#include "DWKit/widgets/QMAnimatedSplitView.h"
#include "DWKit/widgets/QMColoredProgressIndicator.h"
#include "tests/support/EventGuard.h"

#include <QApplication>
#include <QPointer>
#include <QSplitterHandle>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// Builds a spinning indicator of size × size over a filled black background, so unlit pixels read
// near 0 in qGray and lit spokes stand out.
std::unique_ptr<QMColoredProgressIndicator> spinner(int size)
{
    auto indicator = std::make_unique<QMColoredProgressIndicator>();
    indicator->setIndicatorStyle(dw::ProgressIndicator::Style::Spinning);
    indicator->resize(size, size);
    indicator->setAutoFillBackground(true);
    QPalette palette;
    palette.setColor(QPalette::Window, Qt::black);
    indicator->setPalette(palette);
    return indicator;
}

// Brightness of the wheel at a distance from the centre along a direction given in degrees
// (counter-clockwise on screen, 90 = up).
int brightnessAt(const QImage& image, int size, qreal degrees, qreal radius)
{
    const qreal radians = degrees * M_PI / 180;
    // Screen y grows downward, so the sine is subtracted. For example, 90 degrees at radius 19.52
    // in a 64-pixel wheel samples the point (32, 12).
    const QPoint at(int(size / 2.0 + std::cos(radians) * radius), int(size / 2.0 - std::sin(radians) * radius));
    return qGray(image.pixel(at));
}

} // namespace

TEST(QMColoredProgressIndicator, SpokesFadeBehindTheBrightHead)
{
    auto indicator = spinner(64);
    const QImage wheel = indicator->grab().toImage();
    // Phase 0: the invisible spoke points up, the brightest one 30 degrees to its right.
    const qreal middle = 0.305 * 64;
    EXPECT_LT(brightnessAt(wheel, 64, 90, middle), 10);
    EXPECT_GT(brightnessAt(wheel, 64, 60, middle), 180);
    EXPECT_GT(brightnessAt(wheel, 64, 60, middle), brightnessAt(wheel, 64, 150, middle));
    EXPECT_LT(brightnessAt(wheel, 64, 60, 0.45 * 64), 10) << "spokes end at 0.38 of the size";

    // Comparing the whole image with the phase-0 grab shows that 0.99 draws exactly like 0.
    indicator->setDoubleValue(0.99); // rounds to a whole turn
    EXPECT_EQ(indicator->grab().toImage(), wheel);

    auto small = spinner(24);
    // The same 0.45 radius, 10.8 pixels at size 24, is lit here but was dark at size 64, so spokes
    // take a larger share of a small wheel.
    EXPECT_GT(brightnessAt(small->grab().toImage(), 24, 60, 0.45 * 24), 100) << "small wheels have longer spokes";
}

TEST(QMColoredProgressIndicator, OneTimerTurnsTheWheel)
{
    auto indicator = spinner(64);
    indicator->startAnimation();
    // A QPointer becomes null once its timer is deleted, which is how the test sees that starting
    // again replaced the timer.
    QPointer<QTimer> first = indicator->animationTimer();
    ASSERT_TRUE(first);
    indicator->startAnimation();
    EXPECT_TRUE(first.isNull()) << "the first timer was replaced";
    EXPECT_EQ(indicator->findChildren<QTimer*>().size(), 1);
    // About 83 ms, that is twelve ticks per second.
    EXPECT_NEAR(indicator->animationTimer()->interval(), 1000.0 / 12, 1);

    // Each manual tick advances the value by 1/12, so two ticks leave 2/12.
    indicator->animateProgressTimer();
    indicator->animateProgressTimer();
    indicator->stopAnimation();
    EXPECT_EQ(indicator->animationTimer(), nullptr);
    EXPECT_NEAR(indicator->doubleValue(), 2.0 / 12, 1e-9) << "a stopped wheel keeps its phase";

    indicator->startAnimation();
    // Restarting from 2/12, the real timer must advance the value past 2.5/12 within the guard
    // time.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return indicator->doubleValue() > 2.5 / 12; }, dw::test::kEventGuardMilliseconds));
    indicator->stopAnimation();
}

TEST(QMColoredProgressIndicator, OtherStylesAreThePlatformsOwn)
{
    QMColoredProgressIndicator bar;
    // A determinate bar with maximum 10 and value 4. Starting its animation creates no timer and
    // leaves the value untouched.
    bar.setIndeterminate(false);
    bar.setMaxValue(10);
    bar.setDoubleValue(4);
    bar.startAnimation();
    EXPECT_EQ(bar.animationTimer(), nullptr);
    EXPECT_DOUBLE_EQ(bar.doubleValue(), 4);
}

TEST(QMAnimatedSplitView, PositionRuleAndDividers)
{
    QMAnimatedSplitView split(Qt::Horizontal);
    split.resize(600, 300);
    split.addWidget(new QWidget);
    split.addWidget(new QWidget);
    split.show();
    QApplication::processEvents();
    // The horizontal view gets a divider exactly one pixel thick.
    EXPECT_EQ(split.dividerThickness(), 1);
    EXPECT_EQ(split.handle(1)->width(), 1);

    // In a 600-pixel view, the first pane gets 400, the divider 1 and the second pane 199. The
    // position read back is 600 − 400 = 200.
    split.setSplitterPosition(400, false);
    EXPECT_EQ(split.widget(0)->width(), 400);
    EXPECT_EQ(split.widget(1)->width(), 199);
    EXPECT_FLOAT_EQ(split.splitterPosition(), 200) << "own width minus the first pane, not the position given";

    const QImage picture = split.grab().toImage();
    EXPECT_EQ(picture.pixelColor(400, 150).red(), 102) << "a dark one-point divider";
    // The divider occupies the single column at x 400, the full height of the view.
    EXPECT_EQ(split.dividerRect(), QRect(400, 0, 1, 300));

    QMAnimatedSplitView stacked(Qt::Vertical);
    stacked.resize(300, 400);
    stacked.addWidget(new QWidget);
    stacked.addWidget(new QWidget);
    stacked.show();
    QApplication::processEvents();
    // The vertical view's divider is thicker than one pixel, so its position is checked against
    // the height minus the second pane rather than a fixed number.
    EXPECT_GT(stacked.dividerThickness(), 1);
    stacked.setSplitterPosition(100, false);
    EXPECT_FLOAT_EQ(stacked.splitterPosition(), 400 - stacked.widget(1)->height());
    EXPECT_EQ(stacked.widget(0)->height(), 100);
}

TEST(QMAnimatedSplitView, AnimationEndsOnTheTargetFrame)
{
    QMAnimatedSplitView split(Qt::Horizontal);
    split.resize(600, 300);
    split.addWidget(new QWidget);
    auto* pane = new QWidget;
    split.addWidget(pane);
    split.show();
    // Position 600 on a 600-pixel view leaves the second pane no room, and hiding it completes the
    // closed state.
    split.setSplitterPosition(600, false); // the pane closed
    pane->hide();

    // The animation shows the hidden pane before it starts moving.
    split.setSplitterPosition(340, true);
    EXPECT_TRUE(split.isSplitterAnimating());
    EXPECT_TRUE(pane->isVisibleTo(&split)) << "both panes are shown for the animation";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !split.isSplitterAnimating(); }, dw::test::kEventGuardMilliseconds));
    // After the animation, the sizes add up to 340 + 1 + 259 = 600.
    EXPECT_EQ(split.widget(0)->width(), 340);
    EXPECT_EQ(pane->width(), 259);

    QMAnimatedSplitView single;
    single.addWidget(new QWidget);
    // A view with a single pane has no divider to move, so no animation starts.
    single.setSplitterPosition(10, true);
    EXPECT_FALSE(single.isSplitterAnimating());
}
