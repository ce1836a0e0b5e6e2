/*
 * Turns a start point and a list of path elements into line geometry for the scene graph.
 * Appending an element, an element's change and the rebuild timer all lead to processPath(), which
 * refills m_path and asks for a repaint. updatePaintNode() then copies m_path into one geometry
 * node that it keeps between frames. The setters store their value and ask for a repaint, leaving
 * m_path as it was.
 */
#include "quickpolyline.h"

#include <QSGFlatColorMaterial>
#include <QSGGeometryNode>
#include <QTimerEvent>

namespace {

// How long a burst of element changes may last before the path is built once more.
constexpr int RebuildDelayMs = 8;

} // namespace

QuickPolyline::QuickPolyline(QQuickItem* parent)
    : QQuickItem(parent)
{
    // Without this flag Qt Quick does not call updatePaintNode(), and no line would appear.
    setFlag(ItemHasContents);
}

QuickPolyline::~QuickPolyline() = default;

void QuickPolyline::setColor(const QColor& color)
{
    if (m_color == color)
        return;
    m_color = color;
    Q_EMIT colorChanged();
    update();
}

QQmlListProperty<QuickPathElement> QuickPolyline::pathElements()
{
    return QQmlListProperty<QuickPathElement>(this, nullptr, &QuickPolyline::appendElement,
                                              &QuickPolyline::elementCount, &QuickPolyline::elementAt,
                                              &QuickPolyline::clearElements);
}

void QuickPolyline::setStartX(double startX)
{
    // The flag lets a first write through even when it equals the initial 0.0: startX 0 has to set
    // m_startXSet, or processPath() would keep returning early.
    if (m_startXSet && qFuzzyCompare(startX, m_startX))
        return;
    m_startX = startX;
    m_startXSet = true;
    Q_EMIT startXChanged();
    update();
}

void QuickPolyline::setStartY(double startY)
{
    if (m_startYSet && qFuzzyCompare(startY, m_startY))
        return;
    m_startY = startY;
    m_startYSet = true;
    Q_EMIT startYChanged();
    update();
}

void QuickPolyline::setStroke(double stroke)
{
    if (qFuzzyCompare(stroke, m_stroke))
        return;
    m_stroke = stroke;
    Q_EMIT strokeChanged();
    update();
}

bool QuickPolyline::closed() const
{
    return !m_path.empty() && m_path.front() == m_path.back();
}

void QuickPolyline::processPath()
{
    if (!m_startXSet || !m_startYSet)
        return;
    m_path.clear();
    // The start point goes in first, so every element is handed a path that already holds a point.
    m_path.emplace_back(m_startX, m_startY);
    for (QuickPathElement* element : qAsConst(m_elements))
        element->addToPath(m_path);
    update();
}

void QuickPolyline::pathElementChanged()
{
    // Restarting the timer moves the deadline: changes at 0, 5 and 10 ms lead to one timeout at
    // about 18 ms.
    if (m_rebuildTimer)
        killTimer(m_rebuildTimer);
    m_rebuildTimer = startTimer(RebuildDelayMs, Qt::CoarseTimer);
}

void QuickPolyline::componentComplete()
{
    // Covers start coordinates that were written after the elements were appended, when
    // processPath() had returned early for each append.
    processPath();
    for (QuickPathElement* element : qAsConst(m_elements))
        connect(element, &QuickPathElement::changed, this, &QuickPolyline::pathElementChanged);
    QQuickItem::componentComplete();
}

void QuickPolyline::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_rebuildTimer || !m_rebuildTimer)
        return;
    // A timer from startTimer() repeats until it is killed; the zeroed id tells
    // pathElementChanged() that none is running.
    killTimer(m_rebuildTimer);
    m_rebuildTimer = 0;
    processPath();
}

QSGNode* QuickPolyline::updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData*)
{
    QSGNode* root = oldNode ? oldNode : new QSGNode;
    // m_path is empty only before the first build, since processPath() puts the start point back
    // after clearing, so no older line is left under root here.
    if (m_path.empty())
        return root;
    // Each segment on its own (the strip's points twice, but the first and the last): the
    // renderer merges separate lines of one colour and width into one draw call, where every
    // strip would be a draw call of its own (a tree view draws hundreds).
    const int count = m_path.size() > 1 ? 2 * (int(m_path.size()) - 1) : 0;
    auto* node = static_cast<QSGGeometryNode*>(root->firstChild());
    QSGGeometry* geometry = nullptr;
    if (!node) {
        node = new QSGGeometryNode;
        geometry = new QSGGeometry(QSGGeometry::defaultAttributes_Point2D(), count);
        geometry->setDrawingMode(QSGGeometry::DrawLines);
        geometry->setVertexDataPattern(QSGGeometry::DynamicPattern);
        node->setGeometry(geometry);
        node->setFlag(QSGNode::OwnsGeometry);
        node->setMaterial(new QSGFlatColorMaterial);
        node->setFlag(QSGNode::OwnsMaterial);
        root->appendChildNode(node);
    } else {
        geometry = node->geometry();
        geometry->allocate(count);
    }
    static_cast<QSGFlatColorMaterial*>(node->material())->setColor(m_color);
    geometry->setLineWidth(float(m_stroke));
    QSGGeometry::Point2D* vertices = geometry->vertexDataAsPoint2D();
    for (int i = 0; i < count; ++i) {
        // (i + 1) / 2 repeats the inner points: four points give count 6 and the indices 0, 1, 1,
        // 2, 2, 3, which are the segments 0-1, 1-2 and 2-3.
        const QPointF& point = m_path[size_t((i + 1) / 2)];
        vertices[i].set(float(point.x()), float(point.y()));
    }
    node->markDirty(QSGNode::DirtyGeometry | QSGNode::DirtyMaterial);
    return root;
}

void QuickPolyline::appendElement(QQmlListProperty<QuickPathElement>* list, QuickPathElement* element)
{
    if (!element)
        return;
    auto* self = static_cast<QuickPolyline*>(list->object);
    self->m_elements.append(element);
    Q_EMIT self->pathElementsChanged();
    self->processPath();
    connect(element, &QuickPathElement::changed, self, &QuickPolyline::processPath);
}

int QuickPolyline::elementCount(QQmlListProperty<QuickPathElement>* list)
{
    return static_cast<QuickPolyline*>(list->object)->m_elements.size();
}

QuickPathElement* QuickPolyline::elementAt(QQmlListProperty<QuickPathElement>* list, int index)
{
    // value() yields a null pointer for an index out of range.
    return static_cast<QuickPolyline*>(list->object)->m_elements.value(index);
}

void QuickPolyline::clearElements(QQmlListProperty<QuickPathElement>* list)
{
    auto* self = static_cast<QuickPolyline*>(list->object);
    self->m_elements.clear();
    Q_EMIT self->pathElementsChanged();
}
