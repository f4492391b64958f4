// The carousel without drawing: texture preparation, the choice of the OpenGL format, the scene's
// geometry and picking, and how the view turns.
#include "DesignFixtures.h"

#include "description/DesignChooser/QMAbstractOpenGLView.h"
#include "description/DesignChooser/QMBlackScroller.h"
#include "description/DesignChooser/QMFlowGeometry.h"
#include "description/DesignChooser/QMFlowView.h"
#include "description/DesignChooser/QMFlowViewArrayController.h"
#include "tests/support/EventGuard.h"

#include <QKeyEvent>
#include <QLabel>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>

using designs::test::memoryDesign;

namespace {

// Each row fits a picture into a 256 × 256 texture and keeps its aspect: the longer side becomes
// 256, so 300 × 150 scales by 256/300 to 256 × 128, and a small 64 × 64 square is enlarged
// fourfold.
TEST(CarouselTextures, PicturesAreScaledIntoTheTextureAndCentredAcross)
{
    struct Row
    {
        const char* name;
        QSize picture;
        QSizeF resized;
        // Horizontal offset that centres the scaled picture: the tall picture ends up 128 wide, so
        // (256 − 128) / 2 = 64; pictures that fill the width get 0.
        double shift;
    } rows[] = {
        {"wide", {300, 150}, {256, 128}, 0},
        {"tall", {150, 300}, {128, 256}, 64},
        {"square and small", {64, 64}, {256, 256}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const double scale = QMAbstractOpenGLView::textureScale(row.picture, QSizeF(256, 256));
        EXPECT_NEAR(row.picture.width() * scale, row.resized.width(), 1e-9);
        EXPECT_NEAR(row.picture.height() * scale, row.resized.height(), 1e-9);
        EXPECT_NEAR(QMAbstractOpenGLView::textureShift(row.picture, QSizeF(256, 256)), row.shift, 1e-9);
    }
    // The factor itself, 256 / 300 ≈ 0.8533, is the single scale applied to both sides.
    EXPECT_NEAR(QMAbstractOpenGLView::textureScale(QSizeF(300, 150), QSizeF(256, 256)), 0.8533, 1e-4);
}

TEST(CarouselTextures, PreparedBitmapHoldsThePictureOnItsBottomEdge)
{
    QImage tall(150, 300, QImage::Format_RGB32);
    tall.fill(Qt::red);
    // The 150 × 300 picture becomes 128 wide and sits between x 64 and x 192, so x 10 and x 250
    // fall in the transparent margin and x 128 falls inside the picture.
    const QImage bitmap = QMAbstractOpenGLView::preparedImageRepForImage(tall, {256, 256});
    ASSERT_EQ(bitmap.size(), QSize(256, 256));
    EXPECT_EQ(bitmap.format(), QImage::Format_RGBA8888);
    EXPECT_EQ(qAlpha(bitmap.pixel(10, 128)), 0) << "left of the centred picture";
    EXPECT_EQ(bitmap.pixelColor(128, 128), QColor(Qt::red));
    EXPECT_EQ(qAlpha(bitmap.pixel(250, 128)), 0) << "right of it";

    QImage wide(300, 150, QImage::Format_RGB32);
    wide.fill(Qt::blue);
    // The 300 × 150 picture becomes 256 × 128 and fills the lower half of the bitmap (rows 128 to
    // 255, since QImage rows run top-down), so row 60 stays transparent.
    const QImage standing = QMAbstractOpenGLView::preparedImageRepForImage(wide, {256, 256});
    EXPECT_EQ(qAlpha(standing.pixel(128, 60)), 0) << "above the picture";
    EXPECT_EQ(standing.pixelColor(128, 200), QColor(Qt::blue)) << "on the bottom edge";

    // A null image gives a null bitmap, not a transparent one.
    EXPECT_TRUE(QMAbstractOpenGLView::preparedImageRepForImage(QImage(), {256, 256}).isNull());
}

TEST(CarouselTextures, TextureSidesArePowersOfTwoNotAboveTheBitmap)
{
    // Each side is rounded down to a power of two: 200 → 128, 100 → 64 and 255 → 128; a zero side
    // still yields 1.
    EXPECT_EQ(QMAbstractOpenGLView::textureSizeForBitmap({256, 256}), QSize(256, 256));
    EXPECT_EQ(QMAbstractOpenGLView::textureSizeForBitmap({200, 100}), QSize(128, 64));
    EXPECT_EQ(QMAbstractOpenGLView::textureSizeForBitmap({1, 0}), QSize(1, 1));
    EXPECT_EQ(QMAbstractOpenGLView::largestPowerOfTwoNotAbove(255), 128);
}

// choosePixelFormat hands each format it tries to the probe; an empty optional means that format
// got no context, and a ProbedContext reports the renderer's extensions and whether it rasterizes
// on the processor.
TEST(CarouselPixelFormat, FallsBackAndAsksForSoftwareWithoutShaders)
{
    using Probed = QMAbstractOpenGLView::ProbedContext;
    const Probed shaders{
        {"GL_ARB_shader_objects", "GL_ARB_shading_language_100", "GL_ARB_vertex_shader", "GL_ARB_fragment_shader"}};
    // The preferred format works and names the shader extensions.
    QMPixelFormat choice =
        QMAbstractOpenGLView::choosePixelFormat([&](const QSurfaceFormat&) { return std::optional(shaders); });
    // When the probe accepts every format, the chosen one has two samples.
    EXPECT_EQ(choice.format.samples(), 2);
    EXPECT_TRUE(choice.canDrawWithShaders());
    EXPECT_FALSE(choice.drawsOnProcessor);

    // A renderer that draws on the processor keeps its shaders but is spared the second sample.
    Probed onProcessor = shaders;
    onProcessor.rasterizesOnProcessor = true;
    choice = QMAbstractOpenGLView::choosePixelFormat([&](const QSurfaceFormat&) { return std::optional(onProcessor); });
    // Once the probe reports processor rasterizing, the choice ends on a format without
    // multisampling and with a 16-bit depth buffer, yet shader drawing stays allowed.
    EXPECT_LE(choice.format.samples(), 0);
    EXPECT_EQ(choice.format.depthBufferSize(), 16);
    EXPECT_TRUE(choice.canDrawWithShaders());
    EXPECT_TRUE(choice.drawsOnProcessor);

    // Without multisampling the fallback format is taken.
    choice = QMAbstractOpenGLView::choosePixelFormat(
        [&](const QSurfaceFormat& format) { return format.samples() > 0 ? std::nullopt : std::optional(shaders); });
    EXPECT_LE(choice.format.samples(), 0);
    EXPECT_EQ(choice.format.redBufferSize(), 8);
    EXPECT_TRUE(choice.canDrawWithShaders());

    // A renderer that lacks one of the four extensions wants the software renderer.
    Probed noFragmentShader = shaders;
    // canDrawWithShaders needs all four extensions named above; dropping any one of them sets
    // softwareRendering.
    noFragmentShader.extensions.remove("GL_ARB_fragment_shader");
    choice =
        QMAbstractOpenGLView::choosePixelFormat([&](const QSurfaceFormat&) { return std::optional(noFragmentShader); });
    EXPECT_TRUE(choice.softwareRendering);
    EXPECT_FALSE(choice.canDrawWithShaders());

    // No context at all.
    choice = QMAbstractOpenGLView::choosePixelFormat([](const QSurfaceFormat&) { return std::optional<Probed>(); });
    EXPECT_FALSE(choice.available);
}

TEST(CarouselGeometry, AtMostEightCoversOnEachSide)
{
    // With the view resting on index 3 of 30 objects, the range runs from max(0, 3 − 8) = 0 to 3 +
    // 8 = 11; resting on 20, it runs from 12 to 28.
    auto range = qm::flow::visibleRange(3, 0, 30);
    EXPECT_EQ(range.first, 0);
    EXPECT_EQ(range.last, 11);
    range = qm::flow::visibleRange(20, 0, 30);
    EXPECT_EQ(range.first, 12);
    EXPECT_EQ(range.last, 28);
    // A fractional position of 2.25 splits into centre 2 and progress 0.25, the share of the way
    // to the next cover.
    range = qm::flow::visibleRange(0, 2.25, 30);
    EXPECT_EQ(range.centre, 2);
    EXPECT_FLOAT_EQ(range.progress, 0.25f);
    EXPECT_TRUE(qm::flow::visibleRange(0, 0, 0).isEmpty()) << "no objects";
}

// Covers are placed relative to centre 5, with positive x on the viewer's left. The first
// neighbour stands 0.9 aside turned ±60°, each further one 0.2 farther out, and the front cover
// comes forward to z −0.8.
TEST(CarouselGeometry, CoversStandAsideTurnedAndTheOneEnteringTheFrontComesForward)
{
    struct Row
    {
        const char* name;
        qsizetype index;
        float progress;
        QVector3D position;
        float angle;
    } rows[] = {
        {"front", 5, 0, {0, 0, -0.8f}, 0},
        {"first on the left", 4, 0, {0.9f, 0, 0}, 60},
        {"second on the right", 7, 0, {-1.1f, 0, 0}, -60},
        {"front leaving", 5, 0.5f, {0.45f, 0, -0.4f}, 30},
        {"next entering", 6, 1.0f, {0.0f, 0, -0.8f}, 0},
        {"others slide", 3, 0.5f, {1.2f, 0, 0}, 60},
        {"turning back", 4, -0.5f, {0.45f, 0, -0.4f}, 30},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Between places the values follow progress linearly: at 0.5 the front is halfway to the
        // first left place (x 0.45, z −0.4, 30°), and index 3 is halfway from 1.1 to 1.3, so 1.2;
        // negative progress runs the other way and brings index 4 halfway back to the front.
        const QVector3D position = qm::flow::coverTranslation(row.index, 5, row.progress);
        EXPECT_NEAR(position.x(), row.position.x(), 1e-5);
        EXPECT_NEAR(position.z(), row.position.z(), 1e-5);
        EXPECT_NEAR(qm::flow::coverRotationAngle(row.index, 5, row.progress), row.angle, 1e-5);
    }
    // Brightness is 1.125 at the front and 0.125 seven covers away.
    EXPECT_FLOAT_EQ(qm::flow::coverBrightness(5, 5, 0), 1.125f);
    EXPECT_FLOAT_EQ(qm::flow::coverBrightness(12, 5, 0), 0.125f);
}

TEST(CarouselGeometry, PickingHitsTheCoverUnderThePointAndMissesTheMargin)
{
    // Ten covers with index 4 at the front, in a view the size of the fixture's.
    const QSizeF bounds(600, 240);
    const auto range = qm::flow::visibleRange(4, 0, 10);
    // The front cover stands in the middle, a little above the centre (the camera looks down).
    EXPECT_EQ(qm::flow::calculateSelectedIndexForMousePointInBounds({300, 100}, bounds, range), 4);
    // The top-left corner lies outside every cover.
    EXPECT_EQ(qm::flow::calculateSelectedIndexForMousePointInBounds({3, 3}, bounds, range), qm::flow::NotFound);
    EXPECT_EQ(qm::flow::calculateSelectedIndexForMousePointInBounds({300, 235}, bounds, range), qm::flow::NotFound)
        << "below the covers, on the reflection";
    // Positive x is on the viewer's left: earlier covers stand left of the front one.
    const qsizetype left = qm::flow::calculateSelectedIndexForMousePointInBounds({185, 100}, bounds, range);
    const qsizetype right = qm::flow::calculateSelectedIndexForMousePointInBounds({415, 100}, bounds, range);
    EXPECT_EQ(left, 3);
    EXPECT_EQ(right, 5);
    // A default range holds no covers, so no point can hit one.
    EXPECT_EQ(qm::flow::calculateSelectedIndexForMousePointInBounds({300, 100}, bounds, {}), qm::flow::NotFound);
}

class CarouselView : public ::testing::Test
{
protected:
    // The view is built from a default-constructed QMPixelFormat and given the same 600 × 240 size
    // as the picking test's bounds.
    void SetUp() override
    {
        QMPixelFormat format;
        m_view = std::make_unique<QMFlowView>(format);
        m_view->resize(600, 240);
        m_view->setNameKeyPath(QStringLiteral("name"));
        m_view->setImageKeyPath(QStringLiteral("templatePreview"));
        // Names are given unsorted and in mixed case, so the tests observe the view's own
        // ordering.
        QList<std::shared_ptr<QMDesignTemplate>> designs;
        for (const char* name :
             {"Jade", "amber", "Coral", "Ivory", "Denim", "Flint", "Garnet", "Basalt", "Hazel", "Ebony"})
            designs.append(memoryDesign(QString::fromLatin1(name)));
        m_view->setArrayControllerContent(designs);
    }

    // Name of the design the controller has selected; it needs non-empty content.
    QString frontName() const { return m_view->arrayController()->selectedObject()->name(); }

    std::unique_ptr<QMFlowView> m_view;
};

// Sorting ignores case, so lowercase "amber" comes before "Basalt"; the text field names the
// object at index 0, where the selection starts.
TEST_F(CarouselView, ObjectsAreShownByNameIgnoringCase)
{
    const auto& arranged = m_view->arrayController()->arrangedObjects();
    ASSERT_EQ(arranged.size(), 10);
    EXPECT_EQ(arranged.at(0)->name(), QStringLiteral("amber"));
    EXPECT_EQ(arranged.at(1)->name(), QStringLiteral("Basalt"));
    EXPECT_EQ(m_view->textField()->text(), QStringLiteral("amber"));
}

// A design's name comes from its files: shown as the characters it holds, never drawn as markup.
TEST_F(CarouselView, NamesAreShownAsPlainText)
{
    // Tags and an entity in a name must stay exactly as given.
    const QString name = QStringLiteral("<b>Bold</b> <img src=\"x\"> &amp; Co");
    m_view->setArrayControllerContent({memoryDesign(name)});
    EXPECT_EQ(m_view->textField()->text(), name);
    EXPECT_EQ(m_view->textField()->textFormat(), Qt::PlainText);
    // As rich text the field would show only "Bold & Co"; a width hint above twice that shows that
    // the tags are drawn as characters.
    EXPECT_GT(m_view->textField()->sizeHint().width(),
              m_view->textField()->fontMetrics().horizontalAdvance(QStringLiteral("Bold & Co")) * 2)
        << "every character is drawn";
}

TEST_F(CarouselView, TurnRunsThroughEveryPositionWithTheEasing)
{
    // The first call jumps to 3 without animating; the second animates the turn from 3 to 7.
    m_view->selectObjectAtIndex(3, false, false);
    m_view->selectObjectAtIndex(7, true, false);
    EXPECT_EQ(m_view->textField()->text(), m_view->arrayController()->objectAtIndex(7)->name()) << "named at once";
    QList<qsizetype> centres;
    // Stepping the animation from 0 to 1 in hundredths must visit each centre from 3 to 7 in
    // order, with progress staying in [0, 1) so that the centre moves on instead of progress
    // reaching 1.
    for (int step = 0; step <= 100; ++step) {
        m_view->animation()->setCurrentProgress(step / 100.0);
        const auto range = m_view->visibleRange();
        EXPECT_GE(range.progress, 0.0f);
        EXPECT_LT(range.progress, 1.0f);
        if (centres.isEmpty() || centres.last() != range.centre)
            centres.append(range.centre);
    }
    EXPECT_EQ(centres, (QList<qsizetype>{3, 4, 5, 6, 7}));
    // The ease-out: a tenth of the time covers almost half the way.
    m_view->animation()->setCurrentProgress(0.1);
    // Value after a tenth of the time: (1 − 0.9⁶) × 4 = 0.468559 × 4 ≈ 1.874 of the four covers.
    EXPECT_NEAR(m_view->animation()->currentValue(), (1 - std::pow(0.9, 6)) * 4, 1e-9);
    // Stopping alone does not settle the view; animationDidEnd is called by hand, so the selection
    // and the centre land on 7.
    m_view->animation()->stopAnimation();
    m_view->animationDidEnd(m_view->animation());
    EXPECT_EQ(m_view->arrayController()->selectionIndex(), 7);
    EXPECT_EQ(m_view->visibleRange().centre, 7);
}

TEST_F(CarouselView, IndexesOutsideTheObjectsAreIgnored)
{
    // Index 10 is one past the last of ten objects and −1 lies before the first; both calls leave
    // the selection at 2.
    m_view->selectObjectAtIndex(2, false, false);
    m_view->selectObjectAtIndex(10, false, false);
    m_view->selectObjectAtIndex(-1, true, false);
    EXPECT_EQ(m_view->arrayController()->selectionIndex(), 2);

    // With no content the range is empty and even index 0 is out of range, so no animation starts
    // and the field is cleared.
    m_view->setArrayControllerContent({});
    EXPECT_TRUE(m_view->visibleRange().isEmpty());
    m_view->selectObjectAtIndex(0, true, false);
    EXPECT_FALSE(m_view->animation()->isAnimating());
    EXPECT_EQ(m_view->textField()->text(), QString());
}

// The sorted names are amber, Basalt, Coral, Denim, Ebony, Flint, Garnet, Hazel, Ivory, Jade.
// Typed text selects the first name not below it, ignoring case: "ca" falls between Basalt and
// Coral, and "zz" comes after every name, so it lands on the last one, Jade.
TEST_F(CarouselView, TypingTurnsToTheFirstNameAtOrAfterTheText)
{
    struct Row
    {
        const char* typed;
        const char* front;
    } rows[] = {{"co", "Coral"}, {"D", "Denim"}, {"ca", "Coral"}, {"zz", "Jade"}, {"EB", "Ebony"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.typed);
        // The key event carries text with key code 0; the view saves it as keystrokes, which
        // selectObjectWithSavedKeystrokes consumes and empties.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromLatin1(row.typed));
        QCoreApplication::sendEvent(m_view.get(), &press);
        m_view->selectObjectWithSavedKeystrokes();
        // Ending the animation settles the view, so each row starts from its own front cover.
        m_view->animation()->stopAnimation();
        m_view->animationDidEnd(m_view->animation());
        EXPECT_EQ(frontName(), QString::fromLatin1(row.front));
        EXPECT_TRUE(m_view->savedKeystrokes().isEmpty());
    }
}

TEST_F(CarouselView, ScrollerFollowsTheFrontAndTurnsTheRow)
{
    QMBlackScroller* scroller = m_view->scroller();
    // With ten objects the knob is a tenth of the track, and one line step is one of the nine gaps
    // between positions: 1/9.
    EXPECT_NEAR(scroller->knobProportion(), 0.1, 1e-9);
    EXPECT_NEAR(scroller->lineScroll(), 1.0 / 9, 1e-6);
    m_view->selectObjectAtIndex(3, false, false);
    // The value is the selection index over count − 1: 3/9.
    EXPECT_NEAR(scroller->floatValue(), 3.0 / 9, 1e-9);
    scroller->setFloatValue(0.7);                     // as a drag would
    EXPECT_EQ(m_view->animation()->toSelection(), 6); // floor(9 × 0.7 + 0.5)

    // With a single object count − 1 is 0; the scroller gives the whole track to the knob, has no
    // line step and sits at 0.
    m_view->setArrayControllerContent({memoryDesign(QStringLiteral("Only"))});
    EXPECT_EQ(scroller->knobProportion(), 1.0);
    EXPECT_EQ(scroller->lineScroll(), 0.0f);
    EXPECT_EQ(scroller->floatValue(), 0.0);
}

TEST_F(CarouselView, ReplacingTheContentWhileLoadingDropsTheOldTextures)
{
    // Twenty contents of eight 640 × 480 designs are set back to back, each replacing the last
    // while its textures may still be loading.
    for (int round = 0; round < 20; ++round) {
        QList<std::shared_ptr<QMDesignTemplate>> designs;
        for (int i = 0; i < 8; ++i)
            designs.append(memoryDesign(QStringLiteral("Design %1 %2").arg(round).arg(i), {}, Qt::green, {640, 480}));
        m_view->setArrayControllerContent(designs);
    }
    // Waits, within the event guard's time limit, until loading stops; processEvents then delivers
    // any results still queued.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_view->isLoadingTextures(); }, dw::test::kEventGuardMilliseconds));
    QCoreApplication::processEvents();
    // Only the last content's eight bitmaps arrived; earlier ones were dropped.
    EXPECT_EQ(m_view->loadedTextureCount(), 8);
}

} // namespace
