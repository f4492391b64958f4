/*
 * Checks the highlightable text field in two ways. First, its highlight follows a posted state
 * notification, including one posted from another thread. Second, when highlighted it draws a
 * filled pill whose outline, read back through path() after grab(), either fits the text at its
 * alignment or spans the whole field. The pill colour comes from a provider that the field reads
 * again only after the colour-change notification is posted. A disabled field draws that colour
 * lighter, and a pale colour gets dark text. Tests that install a provider reset it with nullptr
 * at their end, so the next test sees the default colour again.
 */
#include "DWKit/widgets/QMHighlightableTextField.h"
#include "tests/support/EventGuard.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QTest>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Initialized before any test installs a provider, so it holds the default fee colour the pill is
// expected to show.
const QColor kFee = QMHighlightableTextField::defaultFeesHighlightColor();

// Posts with no sender object. The field takes its highlight from the userInfo map's "state"
// entry, and a map without that entry switches the highlight off.
void postState(const QVariantMap& userInfo)
{
    dw::NotificationCenter::defaultCenter().post(QString::fromLatin1(kQMHighlightableTextFieldStateNotification), {},
                                                 userInfo);
}

// The pill as computed for the last drawing: left end and width.
std::pair<qreal, qreal> pillAfterDrawing(QMHighlightableTextField& field)
{
    // The grab forces a paint, and the path is only as current as the last paint. Reading the path
    // without grabbing could give the outline from before a text or size change.
    field.grab();
    const QRectF bounds = field.path().boundingRect();
    return {bounds.left(), bounds.width()};
}

// The colour drawn in the middle of the pill's top row, above the text.
QColor pillColour(QMHighlightableTextField& field)
{
    const QImage image = field.grab().toImage();
    // Row 1 of a 20-pixel-high, vertically centred field lies inside the pill but above the
    // glyphs, so the pixel read there is the fill and not text.
    return image.pixelColor(int(field.path().boundingRect().center().x()), 1);
}

// Allows a difference of up to 3 in each channel for rounding when a colour is painted and read
// back. Alpha is not compared.
bool near(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) < 4 && std::abs(a.green() - b.green()) < 4 && std::abs(a.blue() - b.blue()) < 4;
}

// Holds a field set up the way the pill tests need: the given text and horizontal alignment,
// always vertically centred, 20 pixels high and highlighted.
struct Field
{
    QMHighlightableTextField field;

    Field(const QString& text, Qt::Alignment alignment, int width = 200)
    {
        field.setText(text);
        field.setAlignment(alignment | Qt::AlignVCenter);
        field.resize(width, 20);
        field.setHighlight(true);
    }

    // The expected pill width is the text's advance in the field's font plus 10, truncated to int.
    // For example, an advance of 31.6 gives 41. Callers compare against it with a tolerance of 1.
    int textWidth() const { return int(QFontMetricsF(field.font()).horizontalAdvance(field.text()) + 10); }
};

} // namespace

TEST(QMHighlightableTextField, FollowsTheStateNotification)
{
    QMHighlightableTextField field;
    postState({{QStringLiteral("state"), true}});
    EXPECT_TRUE(field.highlight());
    postState({});
    EXPECT_FALSE(field.highlight()) << "a notification without a state switches the highlight off";

    // The worker is joined before the wait, so the post has already happened. The highlight can
    // then only change once the event loop delivers it, and qWaitFor processes events for up to
    // the guard time.
    std::thread worker([] { postState({{QStringLiteral("state"), true}}); });
    worker.join();
    ASSERT_TRUE(QTest::qWaitFor([&] { return field.highlight(); }, dw::test::kEventGuardMilliseconds))
        << "a post from another thread arrives";
}

TEST(QMHighlightableTextField, PillFitsTextAndAlignment)
{
    struct Row
    {
        const char* name;
        Qt::Alignment alignment;
        QString text;
        bool fullWidth;
    };
    // Rows marked fullWidth expect the pill to start at 0 and cover the whole field. The others
    // expect it to hug the text at the alignment's side.
    const Row rows[] = {
        {"left", Qt::AlignLeft, QStringLiteral("12.50"), false},
        {"right", Qt::AlignRight, QStringLiteral("12.50"), false},
        {"centred", Qt::AlignHCenter, QStringLiteral("12.50"), true},
        {"text wider than the field", Qt::AlignLeft, QStringLiteral("A fee text far wider than its field"), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Only a fullWidth row that is also AlignLeft gets the narrow 80-pixel field. For example,
        // the centred row is fullWidth but not AlignLeft, so it keeps 200.
        Field f(row.text, row.alignment, row.fullWidth && row.alignment == Qt::AlignLeft ? 80 : 200);
        const auto [left, width] = pillAfterDrawing(f.field);
        const int fieldWidth = f.field.width();
        if (row.fullWidth) {
            EXPECT_DOUBLE_EQ(left, 0);
            EXPECT_DOUBLE_EQ(width, fieldWidth);
        } else if (row.alignment == Qt::AlignLeft) {
            EXPECT_DOUBLE_EQ(left, 0);
            EXPECT_NEAR(width, f.textWidth(), 1);
        } else {
            // For right alignment the pill's right end must meet the field's right edge, whatever
            // the text width.
            EXPECT_NEAR(left + width, fieldWidth, 0.01);
            EXPECT_NEAR(width, f.textWidth(), 1);
        }
        // No provider is installed in this test, so every row must fill with the default fee
        // colour.
        EXPECT_TRUE(near(pillColour(f.field), kFee));
    }
}

TEST(QMHighlightableTextField, PillFollowsAChangedText)
{
    Field f(QStringLiteral("1.00"), Qt::AlignLeft);
    const qreal shortWidth = pillAfterDrawing(f.field).second;
    f.field.setText(QStringLiteral("1,234,567.00"));
    const qreal longWidth = pillAfterDrawing(f.field).second;
    EXPECT_NEAR(longWidth, f.textWidth(), 1);
    // The longer text must widen the pill by more than 20 pixels, which shows the outline was
    // recomputed after setText.
    EXPECT_GT(longWidth, shortWidth + 20);
}

TEST(QMHighlightableTextField, ColoursFollowThePreferencesAndTheEnabledState)
{
    Field f(QStringLiteral("4.95"), Qt::AlignRight);
    // This first paint takes the default colour, so the field already holds a colour when the
    // provider is swapped.
    f.field.grab();
    const QColor green = QColor::fromRgbF(0.1f, 0.6f, 0.2f);
    QMHighlightableTextField::setFeesHighlightColorProvider([green] { return green; });
    EXPECT_TRUE(near(pillColour(f.field), kFee)) << "the colour taken before stays until it is said to change";

    // Posting the change notification makes the field ask the provider again, so the next grab
    // shows green.
    dw::NotificationCenter::defaultCenter().post(QString::fromLatin1(kFeesHighlightColorDidChangeNotification));
    EXPECT_TRUE(near(pillColour(f.field), green));
    const QPainterPath outline = f.field.path();

    f.field.setEnabled(false);
    // Each channel is moved 40% of the way toward 1.0. For example, red 0.1 + 0.9 × 0.4 = 0.46,
    // green 0.6 + 0.4 × 0.4 = 0.76, and blue 0.2 + 0.8 × 0.4 = 0.52.
    const QColor lighter = QColor::fromRgbF(0.1f + 0.9f * 0.4f, 0.6f + 0.4f * 0.4f, 0.2f + 0.8f * 0.4f);
    EXPECT_TRUE(near(pillColour(f.field), lighter)) << "a disabled field shows the lighter colour";
    EXPECT_EQ(f.field.path(), outline) << "the outline is kept";
    const QImage image = f.field.grab().toImage();
    // Row 10 is the vertical middle of the 20-pixel field, where the glyphs are. The brightest
    // grey found across it shows what colour the text is drawn in.
    int lightest = 0;
    for (int x = 0; x < image.width(); ++x)
        lightest = std::max(lightest, qGray(image.pixel(x, 10)));
    EXPECT_GT(lightest, 240) << "the text stays white, not greyed";
    // Restores the default provider so later tests see kFee again.
    QMHighlightableTextField::setFeesHighlightColorProvider(nullptr);
}

TEST(QMHighlightableTextField, APaleFeeColourGetsDarkText)
{
    // White cannot be read on a pale colour the seller may pick; the figure turns dark on it.
    const QColor pale(0xff, 0xf0, 0xa0);
    // The provider is installed before the field exists, so its very first paint already uses the
    // pale colour.
    QMHighlightableTextField::setFeesHighlightColorProvider([pale] { return pale; });
    Field f(QStringLiteral("4.95"), Qt::AlignRight);
    const QImage image = f.field.grab().toImage();
    // The darkest grey across the text row. A value below 60 means the glyphs are drawn dark.
    int darkest = 255;
    for (int x = 0; x < image.width(); ++x)
        darkest = std::min(darkest, qGray(image.pixel(x, 10)));
    EXPECT_LT(darkest, 60) << "dark text on the pale pill";
    // Restores the default provider for the tests that follow.
    QMHighlightableTextField::setFeesHighlightColorProvider(nullptr);
}
