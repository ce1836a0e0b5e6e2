#include "quickpolygon.h"

#include <QCursor>
#include <QSGFlatColorMaterial>
#include <QSGGeometryNode>
#include <QtMath>

#include <algorithm>
#include <cmath>

namespace {

double cross(const QPointF& o, const QPointF& a, const QPointF& b)
{
    return (a.x() - o.x()) * (b.y() - o.y()) - (a.y() - o.y()) * (b.x() - o.x());
}

double cross(const QPointF& a, const QPointF& b)
{
    return a.x() * b.y() - a.y() * b.x();
}

// Twice the signed area: positive when the corners run counter-clockwise in a y-up frame.
double signedArea2(const QPolygonF& polygon)
{
    double sum = 0;
    for (int i = 0, n = polygon.size(); i < n; ++i)
        sum += cross(polygon.at(i), polygon.at((i + 1) % n));
    return sum;
}

// The corners still to fill in a uniform grid, so that an ear test looks only at corners near
// its triangle instead of all of them (a torn-paper edge has thousands of corners, each triangle
// is small).
class CornerGrid
{
public:
    explicit CornerGrid(const QVector<QPointF>& points)
        : m_points(points)
    {
        const int n = points.size();
        m_bounds = QPolygonF(points).boundingRect();
        const double width = std::max(m_bounds.width(), 1e-9);
        const double height = std::max(m_bounds.height(), 1e-9);
        const double aspect = width / height;
        m_columns = std::clamp(int(std::ceil(std::sqrt(n * aspect))), 1, std::max(1, n));
        m_rows = std::clamp(int(std::ceil(double(n) / m_columns)), 1, std::max(1, n));
        m_cellWidth = width / m_columns;
        m_cellHeight = height / m_rows;
        m_starts.fill(0, m_columns * m_rows + 1);
        QVector<int> cellOfPoint(n);
        for (int i = 0; i < n; ++i) {
            cellOfPoint[i] = cell(column(points.at(i).x()), row(points.at(i).y()));
            ++m_starts[cellOfPoint.at(i) + 1];
        }
        for (int c = 0; c < m_columns * m_rows; ++c)
            m_starts[c + 1] += m_starts.at(c);
        m_members.resize(n);
        QVector<int> fill = m_starts;
        for (int i = 0; i < n; ++i)
            m_members[fill[cellOfPoint.at(i)]++] = i;
    }

    // Calls visit(index) for every corner in the cells the rectangle touches, until it returns false.
    template<class Visit>
    bool visit(const QRectF& rect, Visit visit) const
    {
        const int c0 = column(rect.left()), c1 = column(rect.right());
        const int r0 = row(rect.top()), r1 = row(rect.bottom());
        for (int r = r0; r <= r1; ++r) {
            for (int c = c0; c <= c1; ++c) {
                const int id = cell(c, r);
                for (int k = m_starts.at(id); k < m_starts.at(id + 1); ++k) {
                    if (!visit(m_members.at(k)))
                        return false;
                }
            }
        }
        return true;
    }

private:
    int column(double x) const { return std::clamp(int((x - m_bounds.left()) / m_cellWidth), 0, m_columns - 1); }
    int row(double y) const { return std::clamp(int((y - m_bounds.top()) / m_cellHeight), 0, m_rows - 1); }
    int cell(int column, int row) const { return row * m_columns + column; }

    const QVector<QPointF>& m_points;
    QRectF m_bounds;
    int m_columns = 1;
    int m_rows = 1;
    double m_cellWidth = 1;
    double m_cellHeight = 1;
    QVector<int> m_starts;
    QVector<int> m_members;
};

// The ear test over the polygon still to fill (a ring of corner indexes). A candidate (a, b, c)
// lies wholly inside that polygon when it turns the polygon's way and no other corner lies inside
// it. A corner on its boundary (on a side: corners in a line; on one of its corners: a shape
// that touches itself) refuses it when one of that corner's edges leads into the candidate, and
// otherwise sends the test round what is left: a shape that doubles back on itself there may
// enclose no area, and then no candidate on it is an ear.
class EarTest
{
public:
    explicit EarTest(const QVector<QPointF>& points)
        : m_points(points)
        , m_grid(points)
        , m_previous(points.size())
        , m_next(points.size())
        , m_alive(points.size(), true)
    {
        const int n = points.size();
        for (int i = 0; i < n; ++i) {
            m_previous[i] = (i + n - 1) % n;
            m_next[i] = (i + 1) % n;
        }
        const double area = signedArea2(QPolygonF(points));
        m_turn = area > 0 ? 1 : (area < 0 ? -1 : 0);
    }

    void remove(int index)
    {
        m_alive[index] = false;
        m_next[m_previous.at(index)] = m_next.at(index);
        m_previous[m_next.at(index)] = m_previous.at(index);
    }

    bool isEar(int a, int b, int c) const
    {
        const QPointF corners[3] = { m_points.at(a), m_points.at(b), m_points.at(c) };
        const double turn = cross(corners[0], corners[1], corners[2]) * m_turn;
        if (!(turn > 0))
            return false;
        const QRectF bounds = QPolygonF({ corners[0], corners[1], corners[2] }).boundingRect();
        bool touching = false;
        const bool clear = m_grid.visit(bounds, [&](int index) {
            if (!m_alive.at(index) || index == a || index == b || index == c)
                return true;
            const QPointF& p = m_points.at(index);
            for (int k = 0; k < 3; ++k) {
                if (p == corners[k]) {
                    touching = true;
                    return !leadsInto(index, corners, k);
                }
            }
            for (int k = 0; k < 3; ++k) {
                if (onSide(p, corners[k], corners[(k + 1) % 3])) {
                    touching = true;
                    return !leadsInward(index, corners[k], corners[(k + 1) % 3]);
                }
            }
            return !strictlyInside(p, corners);
        });
        return clear && (!touching || winding(b, (corners[0] + corners[1] + corners[2]) / 3) != 0);
    }

private:
    // The winding number of what is left (the ring through start) around p.
    int winding(int start, const QPointF& p) const
    {
        int count = 0;
        int i = start;
        do {
            const QPointF& from = m_points.at(i);
            const QPointF& to = m_points.at(m_next.at(i));
            if (from.y() <= p.y()) {
                if (to.y() > p.y() && cross(from, to, p) > 0)
                    ++count;
            } else if (to.y() <= p.y() && cross(from, to, p) < 0) {
                --count;
            }
            i = m_next.at(i);
        } while (i != start);
        return count;
    }

    bool strictlyInside(const QPointF& p, const QPointF (&t)[3]) const
    {
        return cross(t[0], t[1], p) * m_turn > 0 && cross(t[1], t[2], p) * m_turn > 0
            && cross(t[2], t[0], p) * m_turn > 0;
    }

    // Whether p lies on the segment from a to b, between its ends.
    static bool onSide(const QPointF& p, const QPointF& a, const QPointF& b)
    {
        if (cross(a, b, p) != 0)
            return false;
        const double along = QPointF::dotProduct(p - a, b - a);
        return along > 0 && along < QPointF::dotProduct(b - a, b - a);
    }

    // Whether an edge of the corner lying on the candidate's side from a to b runs into the
    // candidate (towards its third corner).
    bool leadsInward(int index, const QPointF& a, const QPointF& b) const
    {
        const QPointF& p = m_points.at(index);
        for (int neighbour : { m_previous.at(index), m_next.at(index) }) {
            if (cross(b - a, m_points.at(neighbour) - p) * m_turn > 0)
                return true;
        }
        return false;
    }

    // Whether an edge of the corner at t[k]'s place runs into the candidate's angle at t[k].
    bool leadsInto(int index, const QPointF (&t)[3], int k) const
    {
        const QPointF& apex = t[k];
        const QPointF toNext = t[(k + 1) % 3] - apex;
        const QPointF toPrevious = t[(k + 2) % 3] - apex;
        for (int neighbour : { m_previous.at(index), m_next.at(index) }) {
            const QPointF direction = m_points.at(neighbour) - apex;
            if (cross(toNext, direction) * m_turn > 0 && cross(direction, toPrevious) * m_turn > 0)
                return true;
        }
        return false;
    }

    const QVector<QPointF>& m_points;
    CornerGrid m_grid;
    QVector<int> m_previous;
    QVector<int> m_next;
    QVector<bool> m_alive;
    int m_turn = 0;
};

// Below this sine a join's offset h / sin would reach more than a thousand half-widths out: the
// outline turns back on itself there, and the corner is cut square.
constexpr double MinJoinSine = 1e-3;

// The two corners of the border at point p of a segment of direction theta, whose other
// direction at p is other (see borderTriangles()).
QPair<QPointF, QPointF> joinCorners(const QPointF& p, double theta, double other, double half)
{
    const double join = (other + theta) / 2;
    const double sine = std::sin(theta - join);
    if (std::abs(sine) < MinJoinSine) {
        const QPointF normal(std::sin(theta), -std::cos(theta));
        return { p + half * normal, p - half * normal };
    }
    const QPointF offset = (half / sine) * QPointF(std::cos(join), std::sin(join));
    return { p + offset, p - offset };
}

double direction(const QPointF& from, const QPointF& to)
{
    return std::atan2(to.y() - from.y(), to.x() - from.x());
}

} // namespace

QuickPolygon::QuickPolygon(QQuickItem* parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents, true);
}

void QuickPolygon::setClosed(bool closed)
{
    if (m_closed == closed)
        return;
    m_closed = closed;
    emit closedChanged();
    update();
}

void QuickPolygon::setBorder(double border)
{
    if (m_border == border)
        return;
    m_border = border;
    emit borderChanged();
    update();
}

void QuickPolygon::setColor(const QColor& color)
{
    if (m_color == color)
        return;
    m_color = color;
    emit colorChanged();
    update();
}

void QuickPolygon::setStroke(const QColor& stroke)
{
    if (m_stroke == stroke)
        return;
    m_stroke = stroke;
    emit strokeChanged();
    update();
}

QList<QVariant> QuickPolygon::points() const
{
    QList<QVariant> list;
    list.reserve(m_polygon.size());
    for (const QPointF& point : m_polygon)
        list.append(point);
    return list;
}

void QuickPolygon::setPoints(const QList<QVariant>& points)
{
    bool changed = m_polygon.size() != points.size();
    m_polygon.resize(points.size());
    for (int i = 0; i < points.size(); ++i) {
        QVariant value = points.at(i);
        QPointF point;
        if (value.userType() == QMetaType::QPointF)
            point = value.toPointF();
        else if (value.convert(QMetaType::QPointF))
            point = value.toPointF();
        if (point == m_polygon.at(i))
            continue;
        // NaN fails both comparisons and so counts as out of range.
        if (!(std::abs(point.x()) <= MaxCoordinate) || !(std::abs(point.y()) <= MaxCoordinate)) {
            m_polygon.clear();
            changed = true;
            break;
        }
        m_polygon[i] = point;
        changed = true;
    }
    if (!changed)
        return;
    processTriangulation();
    emit pointsChanged();
}

void QuickPolygon::setMouseEnabled(bool enabled)
{
    if (m_mouseEnabled == enabled)
        return;
    m_mouseEnabled = enabled;
    setAcceptHoverEvents(enabled);
    setAcceptedMouseButtons(enabled ? Qt::AllButtons : Qt::NoButton);
    emit mouseEnabledChanged();
}

void QuickPolygon::setDropEnabled(bool enabled)
{
    if (m_dropEnabled == enabled)
        return;
    m_dropEnabled = enabled;
    setFlag(ItemAcceptsDrops, enabled);
    emit dropEnabledChanged();
}

bool QuickPolygon::containsPoint(int x, int y) const
{
    return inside(QPoint(x, y));
}

bool QuickPolygon::inside(const QPoint& position) const
{
    return m_polygon.containsPoint(QPointF(position), Qt::WindingFill);
}

void QuickPolygon::processTriangulation()
{
    m_triangles = triangulate(m_polygon);
    update();
}

QVector<QPointF> QuickPolygon::triangulate(const QPolygonF& polygon)
{
    QVector<QPointF> triangles;
    const int n = polygon.size();
    triangles.reserve(3 * n);
    if (n < 3)
        return triangles;

    const QVector<QPointF> points = polygon;
    EarTest ears(points);
    QVector<int> corners(n);
    for (int i = 0; i < n; ++i)
        corners[i] = i;
    int count = n;
    int attempts = 2 * n;
    int v = n - 1;
    while (count >= 3 && attempts > 1) {
        const int u = v < count ? v : 0;
        v = u + 1 < count ? u + 1 : 0;
        const int w = v + 1 < count ? v + 1 : 0;
        const int a = corners.at(u), b = corners.at(v), c = corners.at(w);
        if (ears.isEar(a, b, c)) {
            triangles << points.at(a) << points.at(b) << points.at(c);
            ears.remove(b);
            corners.remove(v);
            --count;
            attempts = 2 * count;
        } else {
            --attempts;
        }
    }
    return triangles;
}

QVector<QPointF> QuickPolygon::borderTriangles(const QPolygonF& polygon, double width, bool closed)
{
    QVector<QPointF> vertices;
    const int n = polygon.size();
    if (n < 2)
        return vertices;
    vertices.reserve(6 * n);
    const double half = width / 2;
    QPair<QPointF, QPointF> firstA;
    QPair<QPointF, QPointF> lastB;
    for (int i = 0; i + 1 < n; ++i) {
        const QPointF& a = polygon.at(i);
        const QPointF& b = polygon.at(i + 1);
        const double theta = direction(a, b);
        double alpha = theta + M_PI;
        if (i > 0)
            alpha = direction(a, polygon.at(i - 1));
        else if (closed)
            alpha = direction(a, polygon.at(n - 1));
        double beta = theta + M_PI;
        if (i + 2 < n)
            beta = direction(polygon.at(i + 2), b);
        else if (closed)
            beta = direction(polygon.at(0), b);
        const auto atA = joinCorners(a, theta, alpha, half);
        const auto atB = joinCorners(b, theta, beta, half);
        vertices << atA.second << atA.first << atB.first << atB.second << atB.first << atA.second;
        if (i == 0)
            firstA = atA;
        lastB = atB;
    }
    if (closed)
        vertices << lastB.second << lastB.first << firstA.first << firstA.second << firstA.first << lastB.second;
    return vertices;
}

void QuickPolygon::fillNode(QSGNode* root, QSGGeometryNode*& node, const QVector<QPointF>& vertices,
                            const QColor& color, bool prepend)
{
    if (!node) {
        if (vertices.isEmpty())
            return;
        node = new QSGGeometryNode;
        auto* geometry = new QSGGeometry(QSGGeometry::defaultAttributes_Point2D(), vertices.size());
        geometry->setDrawingMode(QSGGeometry::DrawTriangles);
        node->setGeometry(geometry);
        node->setFlag(QSGNode::OwnsGeometry);
        node->setMaterial(new QSGFlatColorMaterial);
        node->setFlag(QSGNode::OwnsMaterial);
        // The border is drawn over the fill whichever came first.
        if (prepend)
            root->prependChildNode(node);
        else
            root->appendChildNode(node);
    }
    QSGGeometry* geometry = node->geometry();
    geometry->allocate(vertices.size());
    QSGGeometry::Point2D* out = geometry->vertexDataAsPoint2D();
    for (const QPointF& point : vertices)
        (out++)->set(float(point.x()), float(point.y()));
    static_cast<QSGFlatColorMaterial*>(node->material())->setColor(color);
    node->markDirty(QSGNode::DirtyGeometry | QSGNode::DirtyMaterial);
}

QSGNode* QuickPolygon::updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData*)
{
    QSGNode* root = oldNode;
    if (!root) {
        // A new tree (first show, or the scene graph was rebuilt): the old children went with it.
        root = new QSGNode;
        m_fillNode = nullptr;
        m_borderNode = nullptr;
    }
    // A node whose conditions no longer hold keeps existing but draws nothing.
    const bool fill = !m_triangles.isEmpty() && m_color.alpha() > 0;
    fillNode(root, m_fillNode, fill ? m_triangles : QVector<QPointF>(), m_color, true);
    const bool border = m_polygon.size() >= 2 && m_border > 0 && m_stroke.alpha() > 0;
    fillNode(root, m_borderNode, border ? borderTriangles(m_polygon, m_border, m_closed) : QVector<QPointF>(),
             m_stroke, false);
    return root;
}

void QuickPolygon::mousePressEvent(QMouseEvent* event)
{
    // Accepted, so that the release comes here and decides.
    event->accept();
}

void QuickPolygon::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_mouseEnabled && inside(event->pos())) {
        event->accept();
        emit clicked(event);
    } else {
        event->ignore();
    }
}

void QuickPolygon::mouseMoveEvent(QMouseEvent* event)
{
    if (m_mouseEnabled && inside(event->pos())) {
        event->accept();
        emit moveMouse(event);
    }
}

void QuickPolygon::hoverEnterEvent(QHoverEvent* event)
{
    if (m_mouseEnabled && inside(event->pos()))
        emit entered(event);
    else
        event->ignore();
}

void QuickPolygon::hoverLeaveEvent(QHoverEvent* event)
{
    // A leave position lies outside the item, so it is not tested against the polygon.
    if (m_mouseEnabled)
        emit exited(event);
    else
        event->ignore();
}

void QuickPolygon::dragEnterEvent(QDragEnterEvent* event)
{
    if (m_dropEnabled && inside(event->pos())) {
        event->acceptProposedAction();
        emit dragEntered(event->source());
    } else {
        event->ignore();
    }
}

void QuickPolygon::dragMoveEvent(QDragMoveEvent* event)
{
    event->accept();
}

void QuickPolygon::dragLeaveEvent(QDragLeaveEvent*)
{
    if (m_dropEnabled)
        emit dragExited();
}

void QuickPolygon::dropEvent(QDropEvent* event)
{
    if (m_dropEnabled && inside(event->pos())) {
        event->accept();
        emit dragDropped(event->source());
    } else {
        event->ignore();
    }
}
