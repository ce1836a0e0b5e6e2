#pragma once

#include "quickpathelement.h"

#include <QColor>
#include <QPointF>
#include <QQmlListProperty>
#include <QQuickItem>

#include <vector>

class QHoverEvent;
class QMouseEvent;

// A line drawn through a path that the item builds from its start point and its path elements
// in order; the path is closed when it ends where it starts. Nothing is drawn until both start
// coordinates have been written.
//
// An element's change rebuilds the path at once, and once more 8 ms after the last of a burst
// of changes (for elements the item held when it was completed). Writing the start point
// repaints without rebuilding. The item handles no input.
//
// The path is built on the GUI thread; the scene graph copies it while the GUI thread waits. It
// is drawn as separate segments, which the renderer merges with the lines of other items of
// the same colour and width (opaque lines into one draw call).
class QuickPolyline : public QQuickItem
{
    Q_OBJECT
    /// The line's colour; black at first.
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged FINAL)
    /// The elements that make the path, in order; QML owns them.
    Q_PROPERTY(QQmlListProperty<QuickPathElement> pathElements READ pathElements NOTIFY pathElementsChanged FINAL)
    Q_PROPERTY(double startX READ startX WRITE setStartX NOTIFY startXChanged FINAL)
    Q_PROPERTY(double startY READ startY WRITE setStartY NOTIFY startYChanged FINAL)
    /// The line width in pixels; 3 at first.
    Q_PROPERTY(double stroke READ stroke WRITE setStroke NOTIFY strokeChanged FINAL)
    /// The path ends on its first point.
    Q_PROPERTY(bool closed READ closed NOTIFY closeChanged FINAL)

public:
    explicit QuickPolyline(QQuickItem* parent = nullptr);
    ~QuickPolyline() override;

    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    QQmlListProperty<QuickPathElement> pathElements();
    double startX() const { return m_startX; }
    void setStartX(double startX);
    double startY() const { return m_startY; }
    void setStartY(double startY);
    double stroke() const { return m_stroke; }
    void setStroke(double stroke);
    bool closed() const;

    // The path as last built: the start point, then each element's points.
    const std::vector<QPointF>& path() const { return m_path; }

public Q_SLOTS:
    // Rebuilds the path now, once both start coordinates are set.
    void processPath();
    // Rebuilds 8 ms after the last of a burst of calls.
    void pathElementChanged();

Q_SIGNALS:
    void colorChanged();
    void pathElementsChanged();
    void startXChanged();
    void startYChanged();
    void strokeChanged();
    void closeChanged();
    // Declared for views that wire them; the item emits none of them.
    void clicked(QMouseEvent* event);
    void hoverEnter(QHoverEvent* event);
    void hoverLeave(QHoverEvent* event);
    void moveMouse(QMouseEvent* event);

protected:
    void componentComplete() override;
    void timerEvent(QTimerEvent* event) override;
    QSGNode* updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData* data) override;

private:
    static void appendElement(QQmlListProperty<QuickPathElement>* list, QuickPathElement* element);
    static int elementCount(QQmlListProperty<QuickPathElement>* list);
    static QuickPathElement* elementAt(QQmlListProperty<QuickPathElement>* list, int index);
    static void clearElements(QQmlListProperty<QuickPathElement>* list);

    QColor m_color = Qt::black;
    QList<QuickPathElement*> m_elements;
    std::vector<QPointF> m_path;
    double m_startX = 0.0;
    double m_startY = 0.0;
    bool m_startXSet = false;
    bool m_startYSet = false;
    double m_stroke = 3.0;
    int m_rebuildTimer = 0;
};
