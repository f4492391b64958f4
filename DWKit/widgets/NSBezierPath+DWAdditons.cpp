/*
 * Builds QPainterPath outlines (a pill-shaped plate, rounded rectangles, a rectangle with two
 * rounded corners, triangles) from lines and circular arcs, and fills paths with vertical
 * two-colour shadings. appendArc is the arc step the shapes share, and appendArcFromPoint rounds a
 * corner by working out where an arc of a given radius meets both legs. customVerticalFill packs
 * two colours and their difference into one float block and asks a ShadingEvaluation for 257
 * colours down the path's bounding box. It then fills the path with those colours as a vertical
 * QLinearGradient. Angles are in degrees, with cos on x and sin on y.
 */
#include "DWKit/widgets/NSBezierPath+DWAdditons.h"

#include <QLinearGradient>
#include <QPainter>
#include <QtMath>
#include <algorithm>
#include <cmath>

namespace dw {

namespace {

// Shading is sampled into gradient stops; an even count keeps the bilinear turning point exact.
constexpr int kShadingSamples = 256;

// Takes degrees; 0 is to the right of the centre and 90 at y + radius.
QPointF pointOnCircle(const QPointF& center, qreal radius, qreal degrees)
{
    const qreal radians = qDegreesToRadians(degrees);
    return {center.x() + radius * std::cos(radians), center.y() + radius * std::sin(radians)};
}

} // namespace

// The arc's start joins the current subpath with a line, or starts the path when it is empty.
// Without clockwise the arc runs from startAngle toward increasing angles; with it, toward
// decreasing ones.
void appendArc(QPainterPath& path, const QPointF& center, qreal radius, qreal startAngle, qreal endAngle,
               bool clockwise)
{
    const QPointF start = pointOnCircle(center, radius, startAngle);
    if (path.elementCount() == 0)
        path.moveTo(start);
    else
        path.lineTo(start);
    // The sweep is brought into 0..360. From 270 to 90 without clockwise gives -180, then 180;
    // from 360 to 90 gives -270, then 90. Equal angles give 0, so no full circle is ever drawn.
    qreal sweep = clockwise ? startAngle - endAngle : endAngle - startAngle;
    sweep = std::fmod(sweep, 360.0);
    if (sweep < 0)
        sweep += 360.0;
    // A zero sweep or no radius leaves only the start point added.
    if (sweep == 0.0 || radius <= 0.0)
        return;
    // QPainterPath measures angles clockwise in y-up terms (its y axis points down): negate both.
    const QRectF box(center.x() - radius, center.y() - radius, 2 * radius, 2 * radius);
    path.arcTo(box, -startAngle, clockwise ? sweep : -sweep);
}

// Rounds the corner between the current point and towards with an arc tangent to both legs;
// appendArc adds the line to the first tangent point. With no current point, no radius, a
// zero-length leg or straight legs, it only draws a line to the corner. For a right angle and
// radius 10, each tangent point is 10 from the corner and the centre is 14.14 along the bisector.
void appendArcFromPoint(QPainterPath& path, const QPointF& corner, const QPointF& towards, qreal radius)
{
    const QPointF current = path.elementCount() > 0 ? path.currentPosition() : corner;
    const QPointF u = current - corner;
    const QPointF v = towards - corner;
    const qreal lu = std::hypot(u.x(), u.y());
    const qreal lv = std::hypot(v.x(), v.y());
    const qreal cross = u.x() * v.y() - u.y() * v.x();
    if (radius <= 0 || lu == 0 || lv == 0 || qFuzzyIsNull(cross)) {
        path.lineTo(corner);
        return;
    }
    const QPointF un = u / lu;
    const QPointF vn = v / lv;
    const qreal angle = std::acos(std::clamp(un.x() * vn.x() + un.y() * vn.y(), -1.0, 1.0));
    const qreal tangent = radius / std::tan(angle / 2);
    const QPointF t1 = corner + un * tangent;
    const QPointF t2 = corner + vn * tangent;
    QPointF bisector = un + vn;
    bisector /= std::hypot(bisector.x(), bisector.y());
    const QPointF center = corner + bisector * (radius / std::sin(angle / 2));
    const qreal a1 = qRadiansToDegrees(std::atan2(t1.y() - center.y(), t1.x() - center.x()));
    const qreal a2 = qRadiansToDegrees(std::atan2(t2.y() - center.y(), t2.x() - center.x()));
    qreal delta = std::fmod(a2 - a1, 360.0);
    // delta is the shorter way round from a1 to a2, and its sign sets the direction passed to
    // appendArc.
    if (delta > 180)
        delta -= 360;
    else if (delta <= -180)
        delta += 360;
    appendArc(path, center, radius, a1, a2, delta < 0);
}

QPainterPath bezierPathWithPlateInRect(const QRectF& rect)
{
    QPainterPath path;
    appendBezierPathWithPlateInRect(path, rect);
    return path;
}

// A pill: straight long edges joined by half-circles of radius h / 2. The left arc runs from 90
// (the y + h side) through 180 to 270, and the right one from 270 through 0 back to 90. Nothing is
// added for zero or negative height.
void appendBezierPathWithPlateInRect(QPainterPath& path, const QRectF& rect)
{
    const qreal x = rect.x(), y = rect.y(), w = rect.width(), h = rect.height();
    if (h <= 0)
        return;
    const qreal r = h * 0.5;
    path.moveTo(x + r, y + h);
    appendArc(path, QPointF(x + r, y + r), r, 90, 270);
    appendArc(path, QPointF(x + w - r, y + r), r, 270, 90);
    path.closeSubpath();
}

QPainterPath bezierPathWithRoundedRect(const QRectF& rect, qreal cornerRadius)
{
    QPainterPath path;
    appendBezierPathWithRoundedRect(path, rect, cornerRadius);
    return path;
}

void appendBezierPathWithRoundedRect(QPainterPath& path, const QRectF& rect, qreal cornerRadius)
{
    // A 40 by 10 rectangle with radius 8 gets corners of radius 5.
    if (rect.width() <= 0 || rect.height() <= 0)
        return;
    // Like the platform's rounded rectangle, the radius never exceeds half of either side.
    const qreal r = std::min({cornerRadius, rect.width() / 2, rect.height() / 2});
    path.addRoundedRect(rect, r, r);
}

QPainterPath bezierPathForRectWithRoundedTopCorners(const QRectF& rect, qreal cornerRadius)
{
    // The edge at y stays square and both corners on the y + h side are rounded, the right one
    // from angle 0 to 90 and the left from 90 to 180. The radius is used as given.
    const qreal x = rect.x(), y = rect.y(), w = rect.width(), h = rect.height(), r = cornerRadius;
    QPainterPath path;
    path.moveTo(x, y);
    path.lineTo(x + w, y);
    appendArc(path, QPointF(x + w - r, y + h - r), r, 360, 90);
    appendArc(path, QPointF(x + r, y + h - r), r, 90, 180);
    path.lineTo(x, y);
    path.closeSubpath();
    return path;
}

QPainterPath bezierPathWithRoundRectInRect(const QRectF& rect, qreal radius)
{
    const qreal x = rect.x(), y = rect.y(), w = rect.width(), h = rect.height();
    QPainterPath path;
    // Starts on the left edge, radius below y, so each appendArcFromPoint call has a current point
    // and rounds one corner, going from (x, y) round to (x, y + h).
    path.moveTo(x, y + radius);
    appendArcFromPoint(path, QPointF(x, y), QPointF(x + w, y), radius);
    appendArcFromPoint(path, QPointF(x + w, y), QPointF(x + w, y + h), radius);
    appendArcFromPoint(path, QPointF(x + w, y + h), QPointF(x, y + h), radius);
    appendArcFromPoint(path, QPointF(x, y + h), QPointF(x, y), radius);
    path.closeSubpath();
    return path;
}

QPainterPath bezierPathWithTriangleInRect(const QRectF& rect, int orientation)
{
    QPainterPath path;
    appendBezierPathWithTriangleInRect(path, rect, orientation);
    return path;
}

void appendBezierPathWithTriangleInRect(QPainterPath& path, const QRectF& rect, int orientation)
{
    const qreal x = rect.x(), y = rect.y(), w = rect.width(), h = rect.height();
    const qreal midX = x + w / 2, midY = y + h / 2;
    QPointF points[3];
    // Orientation 0 puts the apex at the middle of the y + h edge with the base along y, and 1 the
    // reverse. 2 puts the apex at the middle of the x edge, and any other value at the middle of
    // the x + w edge.
    switch (orientation) {
    case 0:
        points[0] = {x, y};
        points[1] = {midX, y + h};
        points[2] = {x + w, y};
        break;
    case 1:
        points[0] = {x, y + h};
        points[1] = {midX, y};
        points[2] = {x + w, y + h};
        break;
    case 2:
        points[0] = {x + w, y + h};
        points[1] = {x + w, y};
        points[2] = {x, midY};
        break;
    default:
        points[0] = {x, y};
        points[1] = {x, y + h};
        points[2] = {x + w, midY};
        break;
    }
    path.moveTo(points[0]);
    path.lineTo(points[1]);
    path.lineTo(points[2]);
    path.closeSubpath();
}

// The block holds the first colour in slots 0..3, the second in 4..7 and their difference in
// 8..11. out is first + t * difference, so at t = 0.25 it is a quarter of the way to the second
// colour.
void linearShadedColor(void* info, const qreal* in, qreal* out)
{
    const float* block = static_cast<const float*>(info);
    const qreal t = in[0];
    for (int i = 0; i < 4; ++i)
        out[i] = block[i] + t * block[8 + i];
}

void bilinearShadedColor(void* info, const qreal* in, qreal* out)
{
    const float* block = static_cast<const float*>(info);
    const qreal t = in[0];
    // s climbs from 0 to 1 at t = 0.5 and back to 0, so t = 0.75 gives s = 0.5. The first colour
    // sits at both ends and the second in the middle.
    const qreal s = t <= 0.5 ? 2 * t : 2 - 2 * t;
    for (int i = 0; i < 4; ++i)
        out[i] = block[i] + s * block[8 + i];
}

void linearGradientFill(QPainter& painter, const QPainterPath& path, const QColor& startColor, const QColor& endColor)
{
    // startColor lands on the bounding box's smallest y and endColor on its largest.
    customVerticalFill(painter, path, linearShadedColor, startColor, endColor);
}

void bilinearGradientFill(QPainter& painter, const QPainterPath& path, const QColor& outerColor,
                          const QColor& innerColor)
{
    // innerColor goes in first, so it is the colour at both the y and y + h edges, and outerColor
    // is reached halfway.
    customVerticalFill(painter, path, bilinearShadedColor, innerColor, outerColor);
}

void customVerticalFill(QPainter& painter, const QPainterPath& path, ShadingEvaluation evaluation,
                        const QColor& firstColor, const QColor& secondColor)
{
    const QColor first = firstColor.toRgb();
    const QColor second = secondColor.toRgb();
    float info[12] = {first.redF(),  first.greenF(),  first.blueF(),  first.alphaF(),
                      second.redF(), second.greenF(), second.blueF(), second.alphaF()};
    // Slots 8..11 take second minus first, the difference both evaluations scale by t or s.
    for (int i = 0; i < 4; ++i)
        info[8 + i] = info[4 + i] - info[i];

    const QRectF bounds = path.boundingRect();
    // The gradient line is vertical, from the bounding box's top to its bottom; its x does not
    // matter.
    QLinearGradient gradient(QPointF(0, bounds.y()), QPointF(0, bounds.y() + bounds.height()));
    QGradientStops stops;
    stops.reserve(kShadingSamples + 1);
    for (int i = 0; i <= kShadingSamples; ++i) {
        const qreal t = qreal(i) / kShadingSamples;
        qreal out[4] = {0, 0, 0, 0};
        evaluation(info, &t, out);
        QColor colour;
        // Each sample is clamped into 0..1, since an evaluation may return any value.
        colour.setRgbF(std::clamp(float(out[0]), 0.0f, 1.0f), std::clamp(float(out[1]), 0.0f, 1.0f),
                       std::clamp(float(out[2]), 0.0f, 1.0f), std::clamp(float(out[3]), 0.0f, 1.0f));
        stops.append({t, colour});
    }
    gradient.setStops(stops);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path, gradient);
    painter.restore();
}

} // namespace dw
