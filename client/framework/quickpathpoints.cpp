/*
 * Builds a run of lines through a stored list of points, with sharp or rounded corners.
 * addToPath() chooses by radius and point count, and hands each point but the last to
 * appendCorner(), which cuts both adjoining lines with fraction() and samples the curve between
 * the cuts. The line queries use the same fraction(), but treat the points as a closed ring and
 * ignore the path's start.
 */
#include "quickpathpoints.h"

#include <QtMath>

#include <algorithm>
#include <cmath>

QuickPathPoints::QuickPathPoints(QObject* parent)
    : QuickPathElement(parent)
{
    setSegments(16);
}

QList<QVariant> QuickPathPoints::points() const
{
    QList<QVariant> points;
    points.reserve(int(m_points.size()));
    for (const QPointF& point : m_points)
        points.append(point);
    return points;
}

void QuickPathPoints::setPoints(const QList<QVariant>& points)
{
    m_points.clear();
    m_points.reserve(points.size());
    for (const QVariant& point : points)
        m_points.push_back(point.toPointF());
    Q_EMIT pointsChanged();
    Q_EMIT changed();
}

void QuickPathPoints::setRadius(double radius)
{
    if (qFuzzyCompare(radius, m_radius))
        return;
    m_radius = radius;
    Q_EMIT radiusChanged();
    Q_EMIT changed();
}

double QuickPathPoints::getDistance(const QPointF& a, const QPointF& b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

double QuickPathPoints::fraction(const QPointF& from, const QPointF& to) const
{
    const double distance = getDistance(from, to);
    // Coinciding points: the middle, so they stay where they are.
    if (distance <= 0.0)
        return 0.5;
    // The cap keeps the cuts from both ends of one line from crossing: radius 10 on a length of 40
    // gives 0.25, while on a length of 12 it gives 0.5, a cut of 6.
    return std::min(0.5, m_radius / distance);
}

QPointF QuickPathPoints::getLineStart(int index) const
{
    const int count = int(m_points.size());
    if (index < 0 || index >= count)
        return QPointF();
    const QPointF& point = m_points[index];
    const QPointF& next = m_points[(index + 1) % count];
    return point + fraction(point, next) * (next - point);
}

QPointF QuickPathPoints::getLineEnd(int index) const
{
    const int count = int(m_points.size());
    if (index < 0 || index >= count)
        return QPointF();
    const QPointF& point = m_points[index];
    const QPointF& next = m_points[(index + 1) % count];
    return next + fraction(next, point) * (point - next);
}

void QuickPathPoints::addToPath(std::vector<QPointF>& path)
{
    const QPointF last = path.empty() ? QPointF() : path.back();
    if (m_points.empty() || m_radius <= 0.0) {
        path.push_back(last);
        path.insert(path.end(), m_points.begin(), m_points.end());
        return;
    }
    if (m_points.size() == 1) {
        path.push_back(m_points.front());
        return;
    }
    // Only the first corner is approached from the path's last point. The final point is left out
    // because no line follows it to round towards.
    for (size_t k = 0; k + 1 < m_points.size(); ++k)
        appendCorner(path, k == 0 ? last : m_points[k - 1], m_points[k], m_points[k + 1]);
    path.push_back(m_points.back());
}

void QuickPathPoints::appendCorner(std::vector<QPointF>& path, const QPointF& incoming, const QPointF& corner,
                                   const QPointF& outgoing) const
{
    const double f = fraction(corner, incoming);
    const QPointF lineEnd = (1.0 - f) * corner + f * incoming;
    const double g = fraction(corner, outgoing);
    const QPointF lineStart = corner + g * (outgoing - corner);
    path.push_back(lineEnd);
    const int segments = this->segments();
    // s = 0 repeats lineEnd and s = 1 lands on lineStart, so one corner adds segments + 2 points,
    // 18 for 16 segments.
    for (int j = 0; j <= segments; ++j) {
        const double s = double(j) / segments;
        path.push_back((1 - s) * (1 - s) * lineEnd + 2 * s * (1 - s) * corner + s * s * lineStart);
    }
}
