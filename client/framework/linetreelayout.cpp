/*
 * Turns a tree into positions and then into model rows, in two stages driven by one zero timer.
 * Changes to the tree or to sizes set m_layoutDirty, and the next pass() rebuilds m_places through
 * layOut(); viewport changes skip that stage and only choose rows anew in updateRows(). Views
 * create their items when rows are inserted and may report sizes back through setNodeSize(), which
 * marks the layout dirty again, so passes repeat until nothing is missing or dirty. Indexes into
 * m_places hold only until the next layOut().
 */
#include "linetreelayout.h"

#include "genericmodelbase.h"
#include "linetree.h"
#include "linetreenode.h"

#include <QTimerEvent>

#include <algorithm>
#include <climits>

namespace {

// Rectangles of lines have no width or height; a little room lets them meet the viewport.
constexpr qreal LineRoom = 2;

QRectF boundsOf(const QVector<QPointF>& points)
{
    if (points.isEmpty())
        return QRectF();
    qreal left = points.first().x(), right = left, top = points.first().y(), bottom = top;
    for (const QPointF& point : points) {
        left = std::min(left, point.x());
        right = std::max(right, point.x());
        top = std::min(top, point.y());
        bottom = std::max(bottom, point.y());
    }
    // QRectF::intersects() is false for a rectangle without width or height. A vertical line from
    // (12, 60) to (12, 68) therefore becomes the area from (10, 58) to (14, 70).
    return QRectF(QPointF(left, top), QPointF(right, bottom)).adjusted(-LineRoom, -LineRoom, LineRoom, LineRoom);
}

QRectF grown(const QRectF& rect, qreal factor)
{
    // The factor applies to each side: 0.5 turns 800 x 600 into 1600 x 1200, and 1.0 turns it into
    // 2400 x 1800.
    return rect.adjusted(-rect.width() * factor, -rect.height() * factor, rect.width() * factor,
                         rect.height() * factor);
}

} // namespace

LineTreeLayout::LineTreeLayout(QObject* parent)
    : QAbstractListModel(parent)
{
}

int LineTreeLayout::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows.size();
}

QVariant LineTreeLayout::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return QVariant();
    // Values come from the row's own copy, not from m_places, so what a view reads changes only
    // together with dataChanged.
    const Row& row = m_rows.at(index.row());
    switch (role) {
    case NodeRole:
        return QVariant::fromValue(row.node.data());
    case BodyXRole:
        return row.shown.body.x();
    case BodyYRole:
        return row.shown.body.y();
    case BodyWidthRole:
        return row.shown.body.width();
    case BodyHeightRole:
        return row.shown.body.height();
    case ElbowRole:
        return pointList(row.shown.elbow);
    case VerticalTrunkRole:
        return pointList(row.shown.verticalTrunk);
    case HorizontalTrunkRole:
        return pointList(row.shown.horizontalTrunk);
    default:
        return QVariant();
    }
}

QHash<int, QByteArray> LineTreeLayout::roleNames() const
{
    return {{NodeRole, "node"},
            {BodyXRole, "bodyX"},
            {BodyYRole, "bodyY"},
            {BodyWidthRole, "bodyWidth"},
            {BodyHeightRole, "bodyHeight"},
            {ElbowRole, "elbow"},
            {VerticalTrunkRole, "verticalTrunk"},
            {HorizontalTrunkRole, "horizontalTrunk"}};
}

void LineTreeLayout::setTree(LineTree* tree)
{
    if (m_tree == tree)
        return;
    if (m_tree)
        disconnect(m_tree, nullptr, this, nullptr);
    m_tree = tree;
    if (m_tree)
        connect(m_tree, &LineTree::rootNodeChanged, this, &LineTreeLayout::markDirty);
    markDirty();
    Q_EMIT treeChanged();
}

void LineTreeLayout::setViewport(const QRectF& viewport)
{
    if (m_viewport == viewport)
        return;
    m_viewport = viewport;
    // Positions do not depend on the viewport, so a pass is enough and the layout stays valid.
    schedule();
    Q_EMIT viewportChanged();
}

void LineTreeLayout::setLimitToViewport(bool limit)
{
    if (m_limitToViewport == limit)
        return;
    m_limitToViewport = limit;
    schedule();
    Q_EMIT limitToViewportChanged();
}

void LineTreeLayout::setSliceSize(int sliceSize)
{
    // At least one row per pass: with 0, updateRows() would keep reporting missing rows and the
    // timer would run without end.
    sliceSize = std::max(1, sliceSize);
    if (m_sliceSize == sliceSize)
        return;
    m_sliceSize = sliceSize;
    Q_EMIT sliceSizeChanged();
}

void LineTreeLayout::setDefaultSize(int componentIndex, qreal width, qreal height)
{
    const QSizeF size(std::max<qreal>(0, width), std::max<qreal>(0, height));
    if (m_defaultSizes.value(componentIndex, QSizeF(-1, -1)) == size)
        return;
    m_defaultSizes.insert(componentIndex, size);
    markDirty();
}

void LineTreeLayout::setNodeSize(LineTreeNode* node, qreal width, qreal height)
{
    if (!node)
        return;
    const QSizeF size(std::max<qreal>(0, width), std::max<qreal>(0, height));
    // Reporting the same size again must change nothing; otherwise every measurement would cause a
    // new layout and the passes would never settle.
    const auto known = m_measured.constFind(node);
    if (known != m_measured.constEnd() && *known == size)
        return;
    m_measured.insert(node, size);
    // Also needed for a node not laid out yet, so that its measured size is dropped when it is
    // destroyed.
    watch(node);
    markDirty();
}

QRectF LineTreeLayout::nodeRect(LineTreeNode* node) const
{
    const int place = m_placeOf.value(node, -1);
    return place < 0 ? QRectF() : m_places.at(place).body;
}

void LineTreeLayout::settle()
{
    // Rows made here measure their bodies at once, which may move others into view: a few
    // rounds reach the fixed point.
    for (int round = 0; round < 8 && !m_settled; ++round)
        pass(INT_MAX);
    // Unsettled rounds leave the timer armed. It is stopped once the work is done; after eight
    // rounds without a fixed point it stays on and the event loop carries on.
    if (m_settled)
        m_timer.stop();
}

void LineTreeLayout::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_timer.timerId())
        return QAbstractListModel::timerEvent(event);
    // A zero timer would fire on every turn of the event loop, so it is stopped first; pass()
    // starts it again if work remains.
    m_timer.stop();
    pass(m_sliceSize);
}

void LineTreeLayout::markDirty()
{
    m_layoutDirty = true;
    schedule();
}

void LineTreeLayout::schedule()
{
    setSettled(false);
    // A timer already running is left alone, so many changes in one turn share a single pass.
    if (!m_timer.isActive())
        m_timer.start(0, this);
}

void LineTreeLayout::pass(int budget)
{
    if (m_layoutDirty)
        layOut();
    const bool missing = updateRows(budget);
    // The flag is tested again because rows inserted by updateRows() can report new sizes and make
    // the layout just used outdated.
    if (missing || m_layoutDirty)
        schedule();
    else
        setSettled(true);
}

void LineTreeLayout::layOut()
{
    // Cleared before the work, so a change announced meanwhile, for instance by a handler of
    // contentSizeChanged, keeps the flag set for another pass.
    m_layoutDirty = false;
    m_places.clear();
    m_placeOf.clear();
    LineTreeNode* root = m_tree ? m_tree->rootNode() : nullptr;
    const QSizeF size = root ? placeSubtree(root, QPointF(0, 0)) : QSizeF(0, 0);
    // Waits until the whole tree is placed: a child's elbow is filled in by its parent only after
    // the child's own call has returned.
    for (Place& place : m_places) {
        place.reach = place.body.adjusted(-LineRoom, -LineRoom, LineRoom, LineRoom);
        for (const QVector<QPointF>* line : {&place.elbow, &place.verticalTrunk, &place.horizontalTrunk})
            if (!line->isEmpty())
                place.reach |= boundsOf(*line);
    }
    if (size != m_contentSize) {
        m_contentSize = size;
        Q_EMIT contentSizeChanged();
    }
}

// Places node at origin, then its subtree, and returns the size of the area taken up. The row of
// horizontal children comes first because its height decides where the vertical column starts.
QSizeF LineTreeLayout::placeSubtree(LineTreeNode* node, QPointF origin)
{
    // Kept as an index, not a reference: the recursion appends to m_places, which may move its
    // storage.
    const int index = m_places.size();
    const QSizeF body = bodySize(node);
    Place own;
    own.node = node;
    own.body = QRectF(origin, body);
    m_places.append(own);
    m_placeOf.insert(node, index);
    watch(node);

    const qreal dotX = origin.x() + DotX;
    const qreal dotY = origin.y() + (node->emptyNode() ? 0 : body.height());

    const QVector<LineTreeNode*>& horizontal = node->horizontalChildren();
    const qreal rowY = origin.y() + body.height() + Gap;
    const qreal rowRail = rowY - Gap / 2;
    qreal x = origin.x() + body.width() + Gap;
    qreal rowWidth = 0;
    qreal rowHeight = 0;
    qreal lastDotX = dotX;
    // With a 200 x 60 body at (0, 0) and two children of that size, they stand at x 216 and 432, y
    // 76, with the rail at y 68. The second elbow starts at x 444 - 16 = 428, exactly where the
    // trunk ends.
    for (LineTreeNode* child : horizontal) {
        const int childIndex = m_places.size();
        const QSizeF size = placeSubtree(child, QPointF(x, rowY));
        const qreal childDotX = x + DotX;
        // Hangs from the rail that the trunk runs along the row.
        m_places[childIndex].elbow = {QPointF(childDotX - 2 * Radius, rowRail), QPointF(childDotX, rowRail),
                                      QPointF(childDotX, rowY)};
        // Measured to the right edge of the latest child, so the gap after the last one is not
        // counted: 416 in the example.
        rowWidth = x + size.width() - (origin.x() + body.width() + Gap);
        rowHeight = std::max(rowHeight, size.height());
        lastDotX = childDotX;
        x += size.width() + Gap;
    }
    if (!horizontal.isEmpty())
        m_places[index].horizontalTrunk = {QPointF(dotX, dotY), QPointF(dotX, rowRail),
                                           QPointF(lastDotX - 2 * Radius, rowRail)};

    const QVector<LineTreeNode*>& vertical = node->verticalChildren();
    const qreal columnX = origin.x() + Indent;
    const qreal columnY = origin.y() + std::max(body.height(), horizontal.isEmpty() ? 0 : body.height() + Gap + rowHeight)
                          + Gap;
    qreal y = columnY;
    qreal columnWidth = 0;
    qreal lastRail = dotY;
    // For the same body with two vertical children and no row, they stand at y 76 and 152. The
    // second rail is at 144 and its elbow leaves the trunk at 128, where the trunk ends; the first
    // would leave at 52, above the dot, and is held at 60.
    for (LineTreeNode* child : vertical) {
        const int childIndex = m_places.size();
        const QSizeF size = placeSubtree(child, QPointF(columnX, y));
        const qreal rail = y - Gap / 2;
        // Leaves the trunk a little above its rail, so the turn is rounded while the trunk runs on.
        const qreal leave = std::max(dotY, rail - 2 * Radius);
        m_places[childIndex].elbow = {QPointF(dotX, leave), QPointF(dotX, rail), QPointF(columnX + DotX, rail),
                                      QPointF(columnX + DotX, y)};
        columnWidth = std::max(columnWidth, size.width());
        lastRail = leave;
        y += size.height() + Gap;
    }
    if (!vertical.isEmpty())
        m_places[index].verticalTrunk = {QPointF(dotX, dotY), QPointF(dotX, lastRail)};

    const qreal width = std::max(body.width() + (horizontal.isEmpty() ? 0 : Gap + rowWidth),
                                 vertical.isEmpty() ? 0 : Indent + columnWidth);
    // The column lies below the row, so its end covers both; y already includes one gap too many,
    // which is taken off again. Two such children give 228 - 16 = 212.
    const qreal height = !vertical.isEmpty()     ? y - Gap - origin.y()
                         : !horizontal.isEmpty() ? body.height() + Gap + rowHeight
                                                 : body.height();
    return QSizeF(width, height);
}

QSizeF LineTreeLayout::bodySize(LineTreeNode* node) const
{
    if (node->emptyNode())
        return QSizeF(0, 0);
    // A measured size wins over the default, even over one set later.
    const auto measured = m_measured.constFind(node);
    if (measured != m_measured.constEnd())
        return *measured;
    return m_defaultSizes.value(node->componentIndex(), QSizeF(200, 60));
}

void LineTreeLayout::watch(LineTreeNode* node)
{
    // Every layout calls this for every node; without the set, connections would pile up and each
    // change would be signalled many times.
    if (m_watched.contains(node))
        return;
    m_watched.insert(node);
    // A list announces every insertion, removal and reset with countChanged, and a move (the
    // one change that keeps the count) with rowsMoved: two connections each, for trees of
    // thousands of nodes.
    for (GenericModelBase* list : {node->horizontalNodes(), node->verticalNodes()}) {
        connect(list, &GenericModelBase::countChanged, this, &LineTreeLayout::markDirty);
        connect(list, &QAbstractItemModel::rowsMoved, this, &LineTreeLayout::markDirty);
    }
    connect(node, &LineTreeNode::emptyNodeChanged, this, &LineTreeLayout::markDirty);
    const LineTreeNode* key = node;
    // By the time destroyed is emitted the node's derived parts are gone, so the pointer serves
    // only as a key. Forgetting it lets a new node at the same address be watched, and markDirty()
    // has the places rebuilt before rows are made from them again.
    connect(node, &QObject::destroyed, this, [this, key] {
        m_watched.remove(key);
        m_measured.remove(key);
        markDirty();
    });
}

bool LineTreeLayout::updateRows(int budget)
{
    const bool everything = !m_limitToViewport;
    // Rows are kept in a wider area than they are made in, so a node at the edge does not come and
    // go with small movements. An empty viewport meets nothing, so with the limit set all rows go.
    const QRectF keep = grown(m_viewport, 1.0);
    const QRectF make = grown(m_viewport, 0.5);

    QVector<int> gone;
    QSet<const LineTreeNode*> shown;
    shown.reserve(m_rows.size());
    for (int i = 0; i < m_rows.size(); ++i) {
        Row& row = m_rows[i];
        // The row's QPointer is null once its node is destroyed, and a node that left the tree has
        // no place; both rows go.
        const int place = row.node ? m_placeOf.value(row.node.data(), -1) : -1;
        if (place < 0 || (!everything && !m_places.at(place).reach.intersects(keep))) {
            gone.append(i);
            continue;
        }
        shown.insert(row.node.data());
        const Place& now = m_places.at(place);
        // The reach need not be compared, as it follows from these four.
        if (row.shown.body != now.body || row.shown.elbow != now.elbow || row.shown.verticalTrunk != now.verticalTrunk
            || row.shown.horizontalTrunk != now.horizontalTrunk) {
            // Stored before the signal, since views call data() while handling it.
            row.shown = now;
            const QModelIndex changed = index(i);
            Q_EMIT dataChanged(changed, changed);
        }
    }
    removeRows(gone);

    // The viewport's own nodes first, then those around it.
    QVector<int> inView;
    QVector<int> around;
    for (int place = 0; place < m_places.size(); ++place) {
        const Place& candidate = m_places.at(place);
        if (shown.contains(candidate.node))
            continue;
        if (everything || candidate.reach.intersects(m_viewport))
            inView.append(place);
        else if (candidate.reach.intersects(make))
            around.append(place);
    }
    // The order matters when the budget cuts the list: with 100 candidates and a budget of 40,
    // successive passes make 40, 40 and 20 rows.
    inView += around;
    const int count = std::min(budget, int(inView.size()));
    if (count > 0) {
        beginInsertRows(QModelIndex(), m_rows.size(), m_rows.size() + count - 1);
        for (int i = 0; i < count; ++i) {
            const Place& place = m_places.at(inView.at(i));
            m_rows.append(Row{place.node, place});
        }
        // Views may call setNodeSize() from here. That only sets the dirty flag and the timer, and
        // m_places is not read afterwards.
        endInsertRows();
    }
    return count < inView.size();
}

// Expects ascending row numbers without duplicates, as updateRows() collects them. For 2, 3, 4 and
// 7 it removes row 7, then 2 to 4, so the numbers still to be handled stay right.
void LineTreeLayout::removeRows(const QVector<int>& rows)
{
    // From the back, one call per run of neighbouring rows.
    int end = rows.size() - 1;
    while (end >= 0) {
        int start = end;
        while (start > 0 && rows.at(start - 1) == rows.at(start) - 1)
            --start;
        beginRemoveRows(QModelIndex(), rows.at(start), rows.at(end));
        m_rows.remove(rows.at(start), rows.at(end) - rows.at(start) + 1);
        endRemoveRows();
        end = start - 1;
    }
}

void LineTreeLayout::setSettled(bool settled)
{
    if (m_settled == settled)
        return;
    m_settled = settled;
    Q_EMIT settledChanged();
}

QVariantList LineTreeLayout::pointList(const QVector<QPointF>& points)
{
    QVariantList list;
    list.reserve(points.size());
    for (const QPointF& point : points)
        list.append(point);
    return list;
}
