/*
 * Keeps a list of colour stops ordered by position, plus a blending mode, and turns it into
 * colours and Qt fills. addElement is the only insertion and keeps that order, which bracket's
 * forward walk relies on in every evaluation. evaluate picks either linear RGB blending or an HSV
 * blend whose hue runs up or down. The drawing methods turn the stops, or 257 samples of
 * colorAtPosition, into QGradient stops; path fills clip to the path and fill its bounding
 * rectangle. The public gradientWith, add and remove methods work on a copy and leave the receiver
 * as it is, and archiving writes five floats per stop under running keys plus a count and the
 * mode.
 */
#include "DWKit/widgets/CTGradient.h"

#include "platform/archive/KeyedArchiver.h"
#include "platform/archive/KeyedUnarchiver.h"
#include "platform/core/DWAssert.h"
#include "platform/core/DWFormat.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const QString kRangeException = QStringLiteral("NSRangeException");
const QString kClassName = QStringLiteral("CTGradient");
const QString kElementCountKey = QStringLiteral("CTGradientElementCount");
const QString kBlendingModeKey = QStringLiteral("CTGradientBlendingMode");

// Samples per drawing for the modes that Qt's gradients cannot express.
constexpr int kSamples = 256;
// Distance at which a later stop at an equal position is placed, so that Qt (which keeps one
// stop per position) still draws the hard edge.
constexpr qreal kEdgeOffset = 1e-6;

// A NaN position marks "no stop": the remove primitives return this on a miss, and the public
// remove methods throw when they see it.
CTGradientElement emptyElement()
{
    CTGradientElement element;
    element.position = std::numeric_limits<float>::quiet_NaN();
    return element;
}

// Converted to RGB first, so a colour given in another colour model still yields its red, green
// and blue in 0..1.
CTGradientElement elementFromColor(const QColor& color, float position)
{
    const QColor rgb = color.toRgb();
    CTGradientElement element;
    element.red = rgb.redF();
    element.green = rgb.greenF();
    element.blue = rgb.blueF();
    element.alpha = rgb.alphaF();
    element.position = position;
    return element;
}

// Clamps each of the four components into 0..1 and turns NaN into 0, so a stored 1.2 draws as 1
// and an undefined result draws as 0.
QColor colorFromComponents(const float* c)
{
    auto unit = [](float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); };
    return QColor::fromRgbF(unit(c[0]), unit(c[1]), unit(c[2]), unit(c[3]));
}

// The pair of stops around a position, as all three blendings find it: the colour of one stop,
// or two stops and the fraction between them.
struct Bracket
{
    const CTGradientElement* first = nullptr;
    const CTGradientElement* second = nullptr;
    float t = 0;
};

// Needs at least one stop; both callers return white first on an empty list. The loop moves on
// while p lies strictly past the next stop, so with stops at 0, 0.5 and 1 and p = 0.75 it ends on
// 0.5 and 1, giving t = (0.75 - 0.5) / 0.5 = 0.5. Before the first stop or past the last one, that
// end stop's colour holds alone. At a repeated position the earlier stop wins: with stops 0, A at
// 0.5 and B at 0.5, p = 0.5 halts the loop at A and returns A alone. The else branch has c1 below
// p below c2, so its divisor is never zero.
Bracket bracket(const CTGradient::Elements& elements, float p)
{
    Bracket b;
    std::size_t i1 = 0;
    std::size_t i2 = 1;
    while (i2 < elements.size() && p > elements[i2].position) {
        i1 = i2;
        ++i2;
    }
    const CTGradientElement& c1 = elements[i1];
    // Past the last stop there is no second stop, so the last one is used for both ends.
    const CTGradientElement& c2 = i2 < elements.size() ? elements[i2] : c1;
    if (c1.position >= p) {
        b.first = &c1;
    } else if (p >= c2.position) {
        b.first = &c2;
    } else {
        b.first = &c1;
        b.second = &c2;
        b.t = (p - c1.position) / (c2.position - c1.position);
    }
    return b;
}

void white(float* out)
{
    std::fill(out, out + 4, 1.0f);
}

// Blends the bracketing stops in HSV and converts back; upwards makes the hue rise from the first
// stop to the second, otherwise it falls. Red (hue 0) to blue (hue 240) upwards meets hue 120,
// green, halfway; downwards red's hue becomes 360 and the midpoint is 300, magenta.
void chromatic(const CTGradient::Elements& elements, float p, float* out, bool upwards)
{
    if (elements.empty()) {
        white(out);
        return;
    }
    const Bracket b = bracket(elements, p);
    const CTGradientElement& e1 = *b.first;
    const CTGradientElement& e2 = b.second ? *b.second : e1;
    float c1[4] = {e1.red, e1.green, e1.blue, e1.alpha};
    float c2[4] = {e2.red, e2.green, e2.blue, e2.alpha};
    CTGradient::transformRGB_HSV(c1);
    CTGradient::transformRGB_HSV(c2);
    // A grey has no hue: it takes the other stop's, so the blend keeps the colour's hue.
    if (std::isnan(c1[0]) && std::isnan(c2[0])) {
        c1[0] = 0;
        c2[0] = 0;
    } else if (std::isnan(c1[0])) {
        c1[0] = c2[0];
    } else if (std::isnan(c2[0])) {
        c2[0] = c1[0];
    }
    // Adding 360 to one end makes the blend go round the hue circle the chosen way: upwards from
    // 300 to 60, the second becomes 420, so the midpoint is 360 rather than 180.
    if (upwards && c1[0] > c2[0])
        c2[0] += 360;
    else if (!upwards && c2[0] > c1[0])
        c1[0] += 360;
    // A single stop's HSV goes straight back to RGB with no blending.
    if (!b.second) {
        std::copy(c1, c1 + 4, out);
    } else {
        for (int i = 0; i < 4; ++i)
            out[i] = c1[i] + (c2[i] - c1[i]) * b.t;
    }
    CTGradient::transformHSV_RGB(out);
}

} // namespace

// Exact float comparison of all five fields, so a stop with a NaN position never equals anything,
// itself included.
bool operator==(const CTGradientElement& a, const CTGradientElement& b)
{
    return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha && a.position == b.position;
}

// Stops compare in list order; since equal positions keep their order of adding, two gradients
// built from the same stops added in a different order can differ when positions repeat.
bool operator==(const CTGradient& a, const CTGradient& b)
{
    return a.m_blendingMode == b.m_blendingMode && a.m_elements == b.m_elements;
}

CTGradient::CTGradient() = default;

// The two colours become stops at 0 and 1.
CTGradient CTGradient::gradientWithBeginningColor(const QColor& begin, const QColor& end)
{
    CTGradient gradient;
    gradient.addElement(elementFromColor(begin, 0.0f));
    gradient.addElement(elementFromColor(end, 1.0f));
    return gradient;
}

// ---- derived gradients and queries

CTGradient CTGradient::gradientWithAlphaComponent(float alpha) const
{
    // Each stop keeps its colour and position and only alpha changes; the stops come out already
    // sorted, so re-adding them keeps their order, equal positions included.
    CTGradient gradient;
    for (CTGradientElement element : m_elements) {
        element.alpha = alpha;
        gradient.addElement(element);
    }
    return gradient;
}

CTGradient CTGradient::gradientWithBlendingMode(int mode) const
{
    // Copies the stops and mode, then replaces the mode on the copy; the receiver keeps its own.
    CTGradient gradient = *this;
    gradient.setBlendingMode(mode);
    return gradient;
}

CTGradient CTGradient::addColorStop(const QColor& color, float position) const
{
    CTGradient gradient = *this;
    gradient.addElement(elementFromColor(color, position));
    return gradient;
}

// Removes only the first stop whose position equals the argument exactly, as a float; throws a
// named range exception when none does.
CTGradient CTGradient::removeColorStopAtPosition(float position) const
{
    CTGradient gradient = *this;
    if (std::isnan(gradient.removeElementAtPosition(position).position)) {
        throw dw::NamedException(
            kRangeException,
            dw::format("-[%@ removeColorStopAtPosition:]: no such colorStop at position (%f)", kClassName, position));
    }
    return gradient;
}

// An index at or past the stop count throws.
CTGradient CTGradient::removeColorStopAtIndex(unsigned index) const
{
    CTGradient gradient = *this;
    if (std::isnan(gradient.removeElementAtIndex(index).position)) {
        throw dw::NamedException(
            kRangeException, dw::format("-[%@ removeColorStopAtIndex:]: index (%i) beyond bounds", kClassName, index));
    }
    return gradient;
}

QColor CTGradient::colorStopAtIndex(unsigned index) const
{
    const CTGradientElement* element = elementAtIndex(index);
    if (!element) {
        // The message names the removal, as it always has.
        throw dw::NamedException(
            kRangeException, dw::format("-[%@ removeColorStopAtIndex:]: index (%i) beyond bounds", kClassName, index));
    }
    const float components[4] = {element->red, element->green, element->blue, element->alpha};
    return colorFromComponents(components);
}

// Evaluated by the current blending mode, then clamped into a valid QColor by colorFromComponents.
QColor CTGradient::colorAtPosition(float position) const
{
    float out[4];
    evaluate(position, out);
    return colorFromComponents(out);
}

// Mode 1 is the upward hue blend and 2 the downward one; every other value, including one read
// from an archive, blends linearly. out needs room for four floats.
void CTGradient::evaluate(float position, float* out) const
{
    switch (m_blendingMode) {
    case 1:
        chromaticEvaluation(m_elements, &position, out);
        break;
    case 2:
        inverseChromaticEvaluation(m_elements, &position, out);
        break;
    default:
        linearEvaluation(m_elements, &position, out);
        break;
    }
}

// ---- list primitives

void CTGradient::addElement(const CTGradientElement& element)
{
    // After every stop at or below the position: equal positions keep their order of adding.
    const auto at = std::upper_bound(
        m_elements.begin(), m_elements.end(), element.position,
        [](float position, const CTGradientElement& existing) { return position < existing.position; });
    // Inserting at the found place keeps m_elements sorted by position, so evaluation never has to
    // sort.
    m_elements.insert(at, element);
}

// Returns a NaN-position element instead of throwing when the index is out of range.
CTGradientElement CTGradient::removeElementAtIndex(unsigned index)
{
    if (index >= m_elements.size())
        return emptyElement();
    const CTGradientElement removed = m_elements[index];
    m_elements.erase(m_elements.begin() + index);
    return removed;
}

CTGradientElement CTGradient::removeElementAtPosition(float position)
{
    // Stops at the first match in list order, so of several stops at one position the earliest
    // added goes.
    const auto found = std::find_if(m_elements.begin(), m_elements.end(),
                                    [position](const CTGradientElement& e) { return e.position == position; });
    if (found == m_elements.end())
        return emptyElement();
    const CTGradientElement removed = *found;
    m_elements.erase(found);
    return removed;
}

const CTGradientElement* CTGradient::elementAtIndex(unsigned index) const
{
    // Null past the end, which colorStopAtIndex turns into an exception.
    return index < m_elements.size() ? &m_elements[index] : nullptr;
}

// ---- evaluation

void CTGradient::linearEvaluation(const Elements& elements, const float* in, float* out)
{
    // Blends red, green, blue and alpha separately. Black at 0.5 and white at 1, evaluated at
    // 0.75, gives t = 0.5 and a mid grey (0.5, 0.5, 0.5, 1).
    if (elements.empty()) {
        white(out);
        return;
    }
    const Bracket b = bracket(elements, *in);
    const CTGradientElement& c1 = *b.first;
    const float first[4] = {c1.red, c1.green, c1.blue, c1.alpha};
    if (!b.second) {
        std::copy(first, first + 4, out);
        return;
    }
    const CTGradientElement& c2 = *b.second;
    const float second[4] = {c2.red, c2.green, c2.blue, c2.alpha};
    for (int i = 0; i < 4; ++i)
        out[i] = first[i] + (second[i] - first[i]) * b.t;
}

void CTGradient::chromaticEvaluation(const Elements& elements, const float* in, float* out)
{
    chromatic(elements, *in, out, true);
}

void CTGradient::inverseChromaticEvaluation(const Elements& elements, const float* in, float* out)
{
    chromatic(elements, *in, out, false);
}

// Converts in place: c[0] becomes the hue in degrees, from 0 up to 360, c[1] the saturation and
// c[2] the value, while c[3], alpha, is left alone. A grey (max equal to min) gets a NaN hue,
// which chromatic replaces. Orange (1, 0.5, 0): max is red, d = 1, hue 60 * 0.5 = 30, saturation 1
// - 0/1 = 1, value 1.
void CTGradient::transformRGB_HSV(float* c)
{
    const float r = c[0], g = c[1], b = c[2];
    const float max = std::max({r, g, b});
    const float min = std::min({r, g, b});
    float h;
    if (max == min) {
        h = std::numeric_limits<float>::quiet_NaN();
    } else {
        const float d = max - min;
        if (max == r) {
            h = 60 * (g - b) / d;
            // With red largest and blue above green the formula gives a negative hue; adding 360
            // brings it into range, so (1, 0, 0.5) gives -30 + 360 = 330.
            if (g < b)
                h += 360;
        } else if (max == g) {
            h = 60 * (b - r) / d + 120;
        } else {
            h = 60 * (r - g) / d + 240;
        }
    }
    c[0] = h;
    c[1] = max == 0 ? 0 : 1 - min / max;
    c[2] = max;
}

// Converts in place back to RGB, alpha untouched: the hue's 60° sector picks which of v, p, q and
// u feed red, green and blue. Hue 30, saturation 1, value 1 gives sector 0, f = 0.5, p = 0, u =
// 0.5, so orange (1, 0.5, 0) again.
void CTGradient::transformHSV_RGB(float* c)
{
    // 359, not 360: a hue just below 360 wraps to just above 0 the same way, which stored
    // gradients were drawn with.
    const float h = std::fmod(c[0], 359.0f);
    const float s = c[1], v = c[2];
    const int i = int(std::floor(h / 60)) % 6;
    const float f = h / 60 - float(i);
    const float p = v * (1 - s);
    const float q = v * (1 - s * f);
    const float u = v * (1 - s * (1 - f));
    float r = 0, g = 0, b = 0;
    switch (i) {
    case 0:
        r = v, g = u, b = p;
        break;
    case 1:
        r = q, g = v, b = p;
        break;
    case 2:
        r = p, g = v, b = u;
        break;
    case 3:
        r = p, g = q, b = v;
        break;
    case 4:
        r = u, g = p, b = v;
        break;
    case 5:
        r = v, g = p, b = q;
        break;
    default:
        break; // negative hues only
    }
    c[0] = r;
    c[1] = g;
    c[2] = b;
}

// ---- drawing

QLineF CTGradient::axisForRect(const QRectF& rect, float angle)
{
    // Returns the line a linear fill runs along: through the rect's centre at angle degrees, long
    // enough that the gradient's ends reach the far corners. Angles 0 and 90 are returned exactly
    // along the top and left edges. A 100 by 100 square at 45 has tan 1 and length 100 / cos 45° +
    // sin 45° * 0 ≈ 141.4, so dx = dy = 100 and the line runs corner to corner.
    const auto x = float(rect.x()), y = float(rect.y()), w = float(rect.width()), h = float(rect.height());
    if (angle == 0)
        return QLineF(x, y, x + w, y);
    if (angle == 90)
        return QLineF(x, y, x, y + h);
    const float pi = 3.14159265358979323846f;
    float theta = angle * pi / 180;
    float dx, dy;
    // Near-horizontal axes measure from the width; steeper ones turn theta back by 90° and swap
    // the roles of width and height.
    if (std::fabs(std::tan(theta)) <= 1) {
        const float length =
            w / std::fabs(std::cos(theta)) + std::fabs(std::sin(theta)) * (h - std::fabs(std::tan(theta)) * w);
        dx = length * std::cos(theta);
        dy = length * std::sin(theta);
    } else {
        theta -= 90 * pi / 180;
        const float length =
            h / std::fabs(std::cos(theta)) + std::fabs(std::sin(theta)) * (w - std::fabs(std::tan(theta)) * h);
        dy = length * std::cos(theta);
        dx = -length * std::sin(theta);
    }
    const float cx = x + w / 2, cy = y + h / 2;
    return QLineF(cx - dx / 2, cy - dy / 2, cx + dx / 2, cy + dy / 2);
}

namespace {

// Qt keeps one stop per position: later stops at a repeated position move up by a hair (down,
// at the very end), so the edge stays hard and the earlier stop still owns the position itself.
QGradientStops separateEqualPositions(const QGradientStops& stops)
{
    // Stops 0, 0.5, 0.5, 0.5 become 0, 0.5, 0.500001, 0.500002.
    QGradientStops result = stops;
    for (qsizetype i = 1; i < result.size(); ++i) {
        if (result[i].first <= result[i - 1].first)
            result[i].first = result[i - 1].first + kEdgeOffset;
    }
    for (qsizetype i = result.size() - 1; i >= 0 && result[i].first > 1.0; --i)
        result[i].first = 1.0 - kEdgeOffset * qreal(result.size() - 1 - i);
    return result;
}

} // namespace

// The gradient runs along axisForRect. The hue-blending modes have no Qt equivalent, so they are
// sampled at 257 evenly spaced positions.
void CTGradient::fillRect(QPainter& painter, const QRectF& rect, float angle) const
{
    const QLineF axis = axisForRect(rect, angle);
    QLinearGradient gradient(axis.p1(), axis.p2());
    QGradientStops stops;
    if (m_blendingMode == 1 || m_blendingMode == 2) {
        for (int i = 0; i <= kSamples; ++i)
            stops.append({qreal(i) / kSamples, colorAtPosition(float(i) / kSamples)});
    } else {
        // Linear blending is what Qt's gradient does between stops; only positions outside 0..1
        // are folded into the colours at the ends.
        for (const CTGradientElement& element : m_elements) {
            if (element.position >= 0 && element.position <= 1) {
                const float components[4] = {element.red, element.green, element.blue, element.alpha};
                stops.append({element.position, colorFromComponents(components)});
            }
        }
        // With stops only at -0.5 (red) and 1.5 (blue), none survive the filter, so the ends
        // become colorAtPosition(0) and colorAtPosition(1), the blends at t = 0.25 and 0.75 of
        // that span. The isEmpty test comes first so constFirst is never called on an empty list;
        // a gradient with no stops gets white at both ends.
        if (stops.isEmpty() || stops.constFirst().first > 0)
            stops.prepend({0.0, colorAtPosition(0)});
        if (stops.constLast().first < 1)
            stops.append({1.0, colorAtPosition(1)});
        stops = separateEqualPositions(stops);
    }
    gradient.setStops(stops);
    painter.save();
    painter.fillRect(rect, gradient);
    painter.restore();
}

// Draws nothing when both sides are zero or negative. The 257 rings map the centre to the colour
// at 1 / (end radius + 1) and the outer ring to 1: with an end radius of 50 the centre shows the
// colour at 1/51 ≈ 0.02.
void CTGradient::radialFillRect(QPainter& painter, const QRectF& rect) const
{
    const qreal x = rect.x(), y = rect.y(), w = rect.width(), h = rect.height();
    const qreal endRadius = std::max(w, h) / 2;
    if (endRadius <= 0)
        return;
    const QPointF center(x + w / 2, y + h / 2);
    // The circles grow from radius -1 to the end radius: a point at distance d from the centre
    // shows the colour at (d + 1) / (end radius + 1); beyond the end the last colour extends.
    QRadialGradient gradient(center, endRadius);
    QGradientStops stops;
    for (int i = 0; i <= kSamples; ++i) {
        const qreal s = qreal(i) / kSamples;
        stops.append({s, colorAtPosition(float((s * endRadius + 1) / (endRadius + 1)))});
    }
    gradient.setStops(stops);

    painter.save();
    // Intersected with any clip already set, so a path clip from radialFillBezierPath still
    // applies.
    painter.setClipRect(rect, Qt::IntersectClip);
    // The circle is stretched into the rectangle's shape; the translation on the unscaled axis is
    // 1.0, not 0, as stored drawings have it.
    if (h > w) {
        painter.scale(w / h, 1.0);
        painter.translate((h - w) / 2, 1.0);
    } else {
        painter.scale(1.0, h / w);
        painter.translate(1.0, (w - h) / 2);
    }
    // Everything the clip lets through, in the scaled space.
    const QRectF cover = painter.transform().inverted().mapRect(rect).united(QRectF(center, center));
    painter.fillRect(cover.adjusted(-1, -1, 1, 1), gradient);
    painter.restore();
}

// Rotating the path by -angle and the painter by the inverse makes a plain horizontal fill across
// the rotated path's bounding box run at angle across the original path. The transform is set
// before the clip, so the rotated path, given in rotated coordinates, lands back on the original
// shape.
void CTGradient::fillBezierPath(QPainter& painter, const QPainterPath& path, float angle) const
{
    QTransform rotation;
    rotation.rotate(-angle);
    const QPainterPath rotated = rotation.map(path);
    painter.save();
    painter.setTransform(rotation.inverted(), true);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipPath(rotated, Qt::IntersectClip);
    fillRect(painter, rotated.boundingRect(), 0);
    painter.restore();
}

void CTGradient::radialFillBezierPath(QPainter& painter, const QPainterPath& path) const
{
    // A radial fill of the path's bounding rectangle, clipped to the path; the clip joins any
    // existing one and restore removes it.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipPath(path, Qt::IntersectClip);
    radialFillRect(painter, path.boundingRect());
    painter.restore();
}

void CTGradient::drawSwatchInRect(QPainter& painter, const QRectF& rect) const
{
    // Swatches are filled diagonally, at 45 degrees.
    fillRect(painter, rect, 45);
}

// ---- keyed archive

namespace {

// Wraps a gradient as an archive object holding its own copy; its class chain is CTGradient, then
// NSObject.
class ArchivedCTGradient final : public dw::ArchivedObject
{
public:
    explicit ArchivedCTGradient(CTGradient gradient) : m_gradient(std::move(gradient)) {}

    QStringList archiveClassChain() const override { return {kClassName, QStringLiteral("NSObject")}; }
    void encodeWithCoder(dw::KeyedArchiver& coder) const override { m_gradient.encodeWithCoder(coder); }
    const CTGradient& gradient() const { return m_gradient; }

private:
    CTGradient m_gradient;
};

// The keys the platform's coder gives values written one after the other without a key.
QString sequentialKey(int index)
{
    // Gives "$0", "$1" and so on. Keys run on across stops, so stop 2's position, its fifth value,
    // lands under "$14" (2 * 5 + 4).
    return QStringLiteral("$%1").arg(index);
}

// Its initialisation calls registerArchivedClass once, when this file's statics are initialised,
// so no caller has to register the class.
const bool kArchivedClassRegistered = (CTGradient::registerArchivedClass(), true);

} // namespace

// Writes red, green, blue, alpha and position for each stop in list order, so n stops use keys $0
// to $(5n - 1). The count and the mode follow under their named keys.
void CTGradient::encodeWithCoder(dw::KeyedArchiver& coder) const
{
    int key = 0;
    for (const CTGradientElement& e : m_elements) {
        for (float value : {e.red, e.green, e.blue, e.alpha, e.position})
            coder.encodeFloat(value, sequentialKey(key++));
    }
    coder.encodeInt(int(m_elements.size()), kElementCountKey);
    coder.encodeInt(m_blendingMode, kBlendingModeKey);
}

// Reads the mode and count, then five floats per stop in the encoder's order; a negative count or
// any missing key reports to the coder and yields nothing. Stops go in through addElement, so the
// result is sorted whatever order they were stored in, and a count of 0 gives a gradient with no
// stops.
std::optional<CTGradient> CTGradient::initWithCoder(dw::KeyedUnarchiver& coder)
{
    CTGradient gradient;
    gradient.setBlendingMode(coder.decodeIntForKey(kBlendingModeKey));
    const qint64 count = coder.decodeInt64ForKey(kElementCountKey);
    if (count < 0) {
        coder.failWithError(dw::format("%@: negative stop count %lld", kClassName, count));
        return std::nullopt;
    }
    int key = 0;
    for (qint64 i = 0; i < count; ++i) {
        float values[5];
        for (float& value : values) {
            const QString name = sequentialKey(key++);
            // Checked per key, so a count far beyond the stops stored fails at the first gap.
            if (!coder.containsValueForKey(name)) {
                coder.failWithError(dw::format("%@: stop %lld of %lld is missing", kClassName, i, count));
                return std::nullopt;
            }
            value = coder.decodeFloatForKey(name);
        }
        // The five values follow the order encodeWithCoder wrote them: red, green, blue, alpha,
        // position.
        gradient.addElement({values[0], values[1], values[2], values[3], values[4]});
    }
    return gradient;
}

QVariant CTGradient::archiveValue() const
{
    // The variant carries a new archive object holding a copy of this gradient.
    return dw::archiveValue(std::make_shared<ArchivedCTGradient>(*this));
}

std::optional<CTGradient> CTGradient::fromArchiveValue(const QVariant& value)
{
    // Gives nothing when the variant holds no ArchivedCTGradient.
    if (const auto archived = dw::archivedObjectCast<ArchivedCTGradient>(value))
        return archived->gradient();
    return std::nullopt;
}

void CTGradient::registerArchivedClass()
{
    // The decoder returns null when initWithCoder fails; the reason has already gone to the coder.
    dw::KeyedUnarchiver::registerClass(kClassName, [](dw::KeyedUnarchiver& coder) -> dw::ArchivedObjectPtr {
        std::optional<CTGradient> gradient = initWithCoder(coder);
        if (!gradient)
            return nullptr;
        return std::make_shared<ArchivedCTGradient>(std::move(*gradient));
    });
}
