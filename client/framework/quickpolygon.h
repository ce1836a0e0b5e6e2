#pragma once

#include <QColor>
#include <QPolygonF>
#include <QQuickItem>
#include <QVariant>
#include <QVector>

class QSGGeometryNode;

// Fills a polygon given as a list of corners and strokes its outline with a border of a given
// width, through the scene graph. Clicks, mouse moves, hovering and drops count only inside the
// polygon (winding fill rule); with mouseEnabled and dropEnabled off (the default) the item takes
// no input at all.
//
// The fill is cut into triangles on the GUI thread whenever the corners change (see
// triangulate()). A corner outside ±999,999,999 empties the polygon.
class QuickPolygon : public QQuickItem
{
    Q_OBJECT
    /// Whether the border also runs from the last corner back to the first.
    Q_PROPERTY(bool closed READ closed WRITE setClosed NOTIFY closedChanged)
    /// Border width in item units; no border while 0.
    Q_PROPERTY(double border READ border WRITE setBorder NOTIFY borderChanged)
    /// Fill colour.
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    /// Border colour.
    Q_PROPERTY(QColor stroke READ stroke WRITE setStroke NOTIFY strokeChanged)
    /// The corners in item coordinates; any entry that is no point converts to one or counts as (0, 0).
    Q_PROPERTY(QList<QVariant> points READ points WRITE setPoints NOTIFY pointsChanged)
    /// Accept mouse buttons and hover inside the polygon.
    Q_PROPERTY(bool mouseEnabled READ mouseEnabled WRITE setMouseEnabled NOTIFY mouseEnabledChanged)
    /// Accept drops inside the polygon.
    Q_PROPERTY(bool dropEnabled READ dropEnabled WRITE setDropEnabled NOTIFY dropEnabledChanged)

public:
    // Corners beyond this magnitude (inclusive bound) empty the polygon.
    static constexpr double MaxCoordinate = 999999999.0;

    explicit QuickPolygon(QQuickItem* parent = nullptr);

    bool closed() const { return m_closed; }
    void setClosed(bool closed);
    double border() const { return m_border; }
    void setBorder(double border);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    QColor stroke() const { return m_stroke; }
    void setStroke(const QColor& stroke);
    QList<QVariant> points() const;
    void setPoints(const QList<QVariant>& points);
    bool mouseEnabled() const { return m_mouseEnabled; }
    void setMouseEnabled(bool enabled);
    bool dropEnabled() const { return m_dropEnabled; }
    void setDropEnabled(bool enabled);

    // Whether (x, y) lies inside the polygon under the winding fill rule.
    Q_INVOKABLE bool containsPoint(int x, int y) const;

    // The fill triangles, three points each, as processTriangulation() left them.
    QVector<QPointF> triangles() const { return m_triangles; }

    // Ear clipping over the corners: candidates are three consecutive corners of what is still
    // to fill, starting with (last, first, second); an accepted ear is appended in that order and
    // its middle corner removed, a refused one moves the cursor on. An ear is accepted when its
    // triangle lies wholly inside the polygon still to fill. The loop gives up after 2c refusals
    // in a row (c corners left), so a polygon without ears stays partly filled; it always ends.
    static QVector<QPointF> triangulate(const QPolygonF& polygon);

    // The border's triangles (six vertices per segment, and six more closing a closed outline).
    // A join where the outline turns back on itself is cut square, so every vertex is finite.
    static QVector<QPointF> borderTriangles(const QPolygonF& polygon, double width, bool closed);

public Q_SLOTS:
    void processTriangulation();

Q_SIGNALS:
    void closedChanged();
    void borderChanged();
    void colorChanged();
    void strokeChanged();
    void pointsChanged();
    void mouseEnabledChanged();
    void dropEnabledChanged();
    void clicked(QMouseEvent* event);
    void entered(QHoverEvent* event);
    void exited(QHoverEvent* event);
    void moveMouse(QMouseEvent* event);
    void dragEntered(QObject* drag);
    // Declared for views that may follow a drag; nothing emits it yet.
    void dragMoved(QObject* drag);
    void dragExited();
    void dragDropped(QObject* drop);

protected:
    QSGNode* updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData* data) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void hoverEnterEvent(QHoverEvent* event) override;
    void hoverLeaveEvent(QHoverEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool inside(const QPoint& position) const;
    static void fillNode(QSGNode* root, QSGGeometryNode*& node, const QVector<QPointF>& vertices, const QColor& color,
                         bool prepend);

    bool m_closed = true;
    double m_border = 0;
    QColor m_color = Qt::magenta;
    QColor m_stroke = Qt::transparent;
    bool m_mouseEnabled = false;
    bool m_dropEnabled = false;
    QPolygonF m_polygon;
    QVector<QPointF> m_triangles;
    // Owned by the scene graph (children of the root node); touched only in updatePaintNode.
    QSGGeometryNode* m_fillNode = nullptr;
    QSGGeometryNode* m_borderNode = nullptr;
};
