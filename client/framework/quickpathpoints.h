#pragma once

#include "quickpathelement.h"

#include <QList>
#include <QVariant>

// A run of straight lines through a list of points, from the path's last point on. With a
// radius above 0 every point but the last becomes a rounded corner: the lines stop radius
// before and start radius after the corner (at most half of each line), joined by a quadratic
// curve of segments pieces with the corner as control point.
//
// GUI thread only.
class QuickPathPoints : public QuickPathElement
{
    Q_OBJECT
    /// The corners; each entry is read as a point. Building the path leaves them unchanged.
    Q_PROPERTY(QList<QVariant> points READ points WRITE setPoints NOTIFY pointsChanged FINAL)
    /// The corner radius; 0 keeps the corners sharp.
    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY radiusChanged FINAL)

public:
    explicit QuickPathPoints(QObject* parent = nullptr);

    void addToPath(std::vector<QPointF>& path) override;

    QList<QVariant> points() const;
    // Emits pointsChanged() and changed() on every write, equal or not.
    void setPoints(const QList<QVariant>& points);
    double radius() const { return m_radius; }
    void setRadius(double radius);

    // Of the line from point index to the next own point (after the last, the first): where it
    // starts after the rounded corner at index, and where it ends before the corner at the next
    // point. Each lies radius from its corner, at most at the line's middle.
    QPointF getLineStart(int index) const;
    QPointF getLineEnd(int index) const;
    static double getDistance(const QPointF& a, const QPointF& b);

Q_SIGNALS:
    void pointsChanged();
    void radiusChanged();

private:
    // How far along from one point to another the radius reaches, capped at the middle.
    double fraction(const QPointF& from, const QPointF& to) const;
    void appendCorner(std::vector<QPointF>& path, const QPointF& incoming, const QPointF& corner,
                      const QPointF& outgoing) const;

    std::vector<QPointF> m_points;
    double m_radius = 0.0;
};
