/*
 * Computes where each node of a line tree and its connecting lines go, and offers the nodes near
 * the viewport as rows of a list model. Changes arm a timer; its pass lays the tree out if that is
 * due, then parks, reuses and adds rows within a budget. The places hold the geometry of the whole
 * tree, each row holds a copy of what its delegate shows, and m_nodes links a node to both by
 * index. Sizes measured by delegates come back through setNodeSize() and may call for another
 * layout, until nothing moves and the layout counts as settled.
 */
#include "linetreelayout.h"

#include "framework/genericmodelbase.h"
#include "linetree.h"
#include "linetreenode.h"

#include <QElapsedTimer>
#include <QTimerEvent>

#include <algorithm>
#include <climits>

namespace {

// Rectangles of lines have no width or height; a little room lets them meet the viewport.
constexpr qreal LineRoom = 2;

// The points (10, 5) and (10, 45) of an upright line give a rectangle from (8, 3) to (12, 47),
// which can intersect another where one of zero width could not.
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
    return QRectF(QPointF(left, top), QPointF(right, bottom)).adjusted(-LineRoom, -LineRoom, LineRoom, LineRoom);
}

// The factor counts for each side: a viewport of 800 by 600 at the origin grown by 0.5 reaches
// from (-400, -300) to (1200, 900), twice its width and height.
QRectF grown(const QRectF& rect, qreal factor)
{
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
    // Geometry comes from the row's own copy, not from m_places, so a view reads what was last
    // announced to it even when a newer layout has moved the node.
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
    case InViewRole:
        return row.inView;
    case ParkedRole:
        return row.parked;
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
            {HorizontalTrunkRole, "horizontalTrunk"},
            {InViewRole, "inView"},
            {ParkedRole, "parked"}};
}

void LineTreeLayout::setTree(LineTree* tree)
{
    if (m_tree == tree)
        return;
    if (m_tree)
        disconnect(m_tree, nullptr, this, nullptr);
    m_tree = tree;
    // Only the root is followed here; watch() follows the lists below it node by node during a
    // layout. Rows of the former tree go in the next pass, when their nodes have no place any
    // more.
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
    // Panning and zooming change which places get rows but not the places themselves, so no layout
    // is asked for.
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
    // At least one: with a budget of zero a pass would give no row, report rows missing and start
    // the timer again without end.
    sliceSize = std::max(1, sliceSize);
    if (m_sliceSize == sliceSize)
        return;
    m_sliceSize = sliceSize;
    Q_EMIT sliceSizeChanged();
}

void LineTreeLayout::setDefaultSize(int componentIndex, qreal width, qreal height)
{
    const QSizeF size(std::max<qreal>(0, width), std::max<qreal>(0, height));
    // The fallback of -1 by -1 can't equal a clamped size, so the first size for a component is
    // stored even if it is 0 by 0.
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
    NodeInfo& info = watch(node);
    if (info.isMeasured && info.measured == size)
        return;
    // A body measured at the size it was given moves nothing.
    const QSizeF placed = bodySize(info, node);
    info.measured = size;
    info.isMeasured = true;
    if (placed != size)
        markDirty();
}

QRectF LineTreeLayout::nodeRect(LineTreeNode* node) const
{
    const int place = placeIndex(node);
    return place < 0 ? QRectF() : m_places.at(place).body;
}

void LineTreeLayout::settle()
{
    // Rows made here measure their bodies at once, which may move others into view: a few
    // rounds reach the fixed point.
    for (int round = 0; round < 8 && !m_settled; ++round)
        pass(INT_MAX, false);
    if (m_settled)
        m_timer.stop();
}

void LineTreeLayout::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_timer.timerId())
        return QAbstractListModel::timerEvent(event);
    // The timer repeats until stopped. It must stop before the pass, which may arm it for the next
    // round; stopping it afterwards would cancel that round.
    m_timer.stop();
    pass(m_sliceSize, true);
}

void LineTreeLayout::markDirty()
{
    m_layoutDirty = true;
    schedule();
}

void LineTreeLayout::schedule()
{
    setSettled(false);
    // A running timer is left alone, so a burst of changes, such as a loader filling many lists,
    // shares one pass.
    if (!m_timer.isActive())
        m_timer.start(0, this);
}

void LineTreeLayout::pass(int budget, bool timed)
{
    ++m_passes;
    QElapsedTimer clock;
    // Started before the layout, so time spent laying out counts against the slice that rows may
    // use.
    clock.start();
    // A wait under a millisecond is not worth a timer's round.
    const qint64 waitNs = m_layoutDirty && timed ? layoutWaitNs() : 0;
    const bool layOutNow = m_layoutDirty && waitNs < 1000000;
    if (layOutNow)
        layOut();
    const bool missing = updateRows(budget, timed, clock, layOutNow);
    if (missing) {
        schedule();
    } else if (m_layoutDirty) {
        setSettled(false);
        // Either the layout was put off or rows made in this pass measured themselves and dirtied
        // it again. The wait is rounded up: 2.3 ms left gives a timer of 3 ms. The next pass works
        // out the wait afresh.
        m_timer.start(int(std::max<qint64>(0, (waitNs + 999999) / 1000000)), this);
    } else {
        setSettled(true);
    }
}

qint64 LineTreeLayout::layoutWaitNs() const
{
    if (!m_sinceLayout.isValid())
        return 0;
    // Ties the pause to the price: after a layout of 5 ms the next one waits until LayoutWait
    // times 5 ms have gone by since it ended. That keeps a large tree responsive while many bodies
    // report sizes. The result is negative once the pause is over.
    return LayoutWait * m_layoutCostNs - m_sinceLayout.nsecsElapsed();
}

void LineTreeLayout::layOut()
{
    QElapsedTimer cost;
    cost.start();
    // Reset first, so that a slot on contentSizeChanged that dirties the layout again is not
    // forgotten.
    m_layoutDirty = false;
    // The vector keeps its old entries for reuse. Only those below m_placeCount belong to the
    // current layout, so every loop over places must stop there.
    m_placeCount = 0;
    LineTreeNode* root = m_tree ? m_tree->rootNode() : nullptr;
    const QSizeF size = root ? placeSubtree(root, QPointF(0, 0)) : QSizeF(0, 0);
    // The reach joins the body with the node's lines, so a node whose card lies outside the
    // viewport still gets a row when one of its trunks crosses it.
    for (int i = 0; i < m_placeCount; ++i) {
        Place& place = m_places[i];
        place.reach = place.body.adjusted(-LineRoom, -LineRoom, LineRoom, LineRoom);
        for (const QVector<QPointF>* line : {&place.elbow, &place.verticalTrunk, &place.horizontalTrunk})
            if (!line->isEmpty())
                place.reach |= boundsOf(*line);
    }
    if (size != m_contentSize) {
        m_contentSize = size;
        Q_EMIT contentSizeChanged();
    }
    m_layoutCostNs = cost.nsecsElapsed();
    m_sinceLayout.start();
}

// Places the node, then its horizontal and vertical subtrees, and returns the size of the whole.
// Numbering is parent first, so a child's place is the count read just before its own call.
QSizeF LineTreeLayout::placeSubtree(LineTreeNode* node, QPointF origin)
{
    const int index = m_placeCount++;
    if (index == m_places.size())
        m_places.append(Place());
    NodeInfo& info = watch(node);
    info.place = index;
    const QSizeF body = bodySize(info, node);
    {
        // This reference must not outlive the block: placing children may append to m_places and
        // move its entries. Later code goes through the index again.
        Place& own = m_places[index];
        own.node = node;
        own.body = QRectF(origin, body);
        own.elbow.clear();
        own.verticalTrunk.clear();
        own.horizontalTrunk.clear();
    }

    const qreal dotX = origin.x() + DotX;
    const qreal dotY = origin.y() + (node->emptyNode() ? 0 : body.height());

    const QVector<LineTreeNode*>& horizontal = node->horizontalChildren();
    // The row starts right of the body and one Gap below it. If Gap were 20, a body of 200 by 60
    // at the origin would put the first child at (220, 80) with the rail at 70. Children 100 and
    // 50 wide would then make rowWidth 100 + 20 + 50 = 170.
    const qreal rowY = origin.y() + body.height() + Gap;
    const qreal rowRail = rowY - Gap / 2;
    qreal x = origin.x() + body.width() + Gap;
    qreal rowWidth = 0;
    qreal rowHeight = 0;
    qreal lastDotX = dotX;
    for (LineTreeNode* child : horizontal) {
        const int childIndex = m_placeCount;
        const QSizeF size = placeSubtree(child, QPointF(x, rowY));
        const qreal childDotX = x + DotX;
        // Hangs from the rail that the trunk runs along the row.
        setLine(m_places[childIndex].elbow,
                {QPointF(childDotX - 2 * Radius, rowRail), QPointF(childDotX, rowRail), QPointF(childDotX, rowY)});
        rowWidth = x + size.width() - (origin.x() + body.width() + Gap);
        rowHeight = std::max(rowHeight, size.height());
        lastDotX = childDotX;
        x += size.width() + Gap;
    }
    // The trunk drops from the dot to the rail and ends where the last child's elbow begins, so
    // the two join without overlapping.
    if (!horizontal.isEmpty())
        setLine(m_places[index].horizontalTrunk,
                {QPointF(dotX, dotY), QPointF(dotX, rowRail), QPointF(lastDotX - 2 * Radius, rowRail)});

    const QVector<LineTreeNode*>& vertical = node->verticalChildren();
    // The column is indented and begins below the horizontal row if there is one. With a body 60
    // high, a Gap of 20 and a row 40 high it starts 140 below the origin; without the row, at 80.
    const qreal columnX = origin.x() + Indent;
    const qreal columnY = origin.y() + std::max(body.height(), horizontal.isEmpty() ? 0 : body.height() + Gap + rowHeight)
                          + Gap;
    qreal y = columnY;
    qreal columnWidth = 0;
    qreal lastRail = dotY;
    for (LineTreeNode* child : vertical) {
        const int childIndex = m_placeCount;
        const QSizeF size = placeSubtree(child, QPointF(columnX, y));
        const qreal rail = y - Gap / 2;
        // Leaves the trunk a little above its rail, so the turn is rounded while the trunk runs on.
        const qreal leave = std::max(dotY, rail - 2 * Radius);
        setLine(m_places[childIndex].elbow, {QPointF(dotX, leave), QPointF(dotX, rail), QPointF(columnX + DotX, rail),
                                             QPointF(columnX + DotX, y)});
        columnWidth = std::max(columnWidth, size.width());
        lastRail = leave;
        y += size.height() + Gap;
    }
    if (!vertical.isEmpty())
        setLine(m_places[index].verticalTrunk, {QPointF(dotX, dotY), QPointF(dotX, lastRail)});

    const qreal width = std::max(body.width() + (horizontal.isEmpty() ? 0 : Gap + rowWidth),
                                 vertical.isEmpty() ? 0 : Indent + columnWidth);
    // After the last child y is one Gap too far. A body 60 high and one child 40 high under a Gap
    // of 20 leave y at 140, so the height is 120. The column lies under the row, so its end covers
    // both.
    const qreal height = !vertical.isEmpty()     ? y - Gap - origin.y()
                         : !horizontal.isEmpty() ? body.height() + Gap + rowHeight
                                                 : body.height();
    return QSizeF(width, height);
}

QSizeF LineTreeLayout::bodySize(const NodeInfo& info, const LineTreeNode* node) const
{
    // Emptiness wins over a measured size, which stays stored and counts again when the node is no
    // longer empty.
    if (node->emptyNode())
        return QSizeF(0, 0);
    if (info.isMeasured)
        return info.measured;
    return m_defaultSizes.value(node->componentIndex(), QSizeF(200, 60));
}

LineTreeLayout::NodeInfo& LineTreeLayout::watch(LineTreeNode* node)
{
    // An entry in m_nodes also means that the node's signals are connected; looking it up first
    // keeps each layout from connecting them again.
    const auto known = m_nodes.find(node);
    if (known != m_nodes.end())
        return *known;
    // A list announces every insertion, removal and reset with countChanged, and a move (the
    // one change that keeps the count) with rowsMoved: two connections each, for trees of
    // thousands of nodes.
    for (GenericModelBase* list : {node->horizontalNodes(), node->verticalNodes()}) {
        connect(list, &GenericModelBase::countChanged, this, &LineTreeLayout::markDirty);
        connect(list, &QAbstractItemModel::rowsMoved, this, &LineTreeLayout::markDirty);
    }
    connect(node, &LineTreeNode::emptyNodeChanged, this, &LineTreeLayout::markDirty);
    // When destroyed is emitted the node is no longer a full LineTreeNode, so its address serves
    // only as a key. The entry has to go, or a new node at the same address would pass for one
    // already watched.
    const LineTreeNode* key = node;
    connect(node, &QObject::destroyed, this, [this, key] {
        m_nodes.remove(key);
        markDirty();
    });
    return *m_nodes.insert(node, NodeInfo());
}

int LineTreeLayout::placeIndex(const LineTreeNode* node) const
{
    const auto info = m_nodes.constFind(node);
    if (info == m_nodes.constEnd())
        return -1;
    const int place = info->place;
    // The stored index may be left over from an earlier layout, so it counts only if it is in
    // range and that place still names this node. With place 7 stored and five places now, the
    // answer is -1. The pointer is compared, not followed.
    return place >= 0 && place < m_placeCount && m_places.at(place).node == node ? place : -1;
}

int LineTreeLayout::rowIndex(const LineTreeNode* node) const
{
    const auto info = m_nodes.constFind(node);
    if (info == m_nodes.constEnd())
        return -1;
    const int row = info->row;
    // A row handed to another node leaves its number behind in the former node's entry; comparing
    // the node exposes that.
    return row >= 0 && row < m_rows.size() && m_rows.at(row).node == node ? row : -1;
}

bool LineTreeLayout::updateRows(int budget, bool timed, const QElapsedTimer& clock, bool laidOut)
{
    const bool everything = !m_limitToViewport;
    // Rows are made within half a viewport around the visible part but parked only beyond a whole
    // one. With a width of 800 that is 400 against 800 on each side, so small pans back and forth
    // don't park and restore the same rows.
    const QRectF make = grown(m_viewport, 0.5);
    removeRows(refreshRows(grown(m_viewport, 1.0)));

    // The viewport's own nodes first, then those around it; a node whose row waits parked takes
    // it back before any row is given to another.
    QVector<int> inView;
    QVector<int> around;
    for (int place = 0; place < m_placeCount; ++place) {
        const Place& candidate = m_places.at(place);
        // The places far away first, before looking their nodes up: in a large tree they are
        // nearly all, and a pass comes with every zoom and pan step.
        const bool seen = everything || candidate.reach.intersects(m_viewport);
        if (!seen && !candidate.reach.intersects(make))
            continue;
        // A layout that waits may name nodes that have gone since.
        if (placeIndex(candidate.node) != place)
            continue;
        const int row = rowIndex(candidate.node);
        if (row >= 0 && !m_rows.at(row).parked)
            continue;
        (seen ? inView : around).append(place);
        if (row >= 0) {
            Row& back = m_rows[row];
            back.parked = false;
            // A node back where it was parked keeps its card's geometry.
            if (samePlace(back.shown, candidate)) {
                announce(row, {InViewRole, ParkedRole});
            } else {
                back.shown = candidate;
                announce(row);
            }
        }
    }
    inView += around;

    // Parked rows whose node stays away, the longest parked last (taken first).
    QVector<int> spare;
    for (int row = 0; row < m_rows.size(); ++row) {
        if (m_rows.at(row).parked)
            spare.append(row);
    }
    // Stable: rows parked together stay in order, so those given up are mostly neighbours.
    std::stable_sort(spare.begin(), spare.end(),
                     [this](int a, int b) { return m_rows.at(a).parkedAt > m_rows.at(b).parkedAt; });

    QVector<int> fresh;
    int given = 0;
    int next = 0;
    for (; next < inView.size(); ++next) {
        // A timed pass that has not laid out gives at least one row however late it is, so work
        // goes forward. After a layout the time may be used up already, and the rows wait for the
        // next pass.
        if (given >= budget || (timed && (given > 0 || laidOut) && clock.elapsed() >= SliceMs))
            break;
        if (giveRow(inView.at(next), spare, fresh))
            continue;
        ++given;
        // In chunks of what the time left allows at the cost the last rows took (the view makes
        // their delegates at once), so the pass's clock sees them.
        const qint64 left = qint64(SliceMs) * 1000000 - clock.nsecsElapsed();
        // With 6 ms left and 2 ms for a row, three rows go in together. While the cost is unknown,
        // or no time is left, the chunk is a single row.
        if (timed && fresh.size() >= std::max<qint64>(1, m_rowCostNs > 0 ? left / m_rowCostNs : 1)) {
            const qint64 before = clock.nsecsElapsed();
            const int count = fresh.size();
            appendRows(fresh);
            m_rowCostNs = std::max<qint64>(1, (clock.nsecsElapsed() - before) / count);
        }
    }
    // Adds what did not fill a chunk; in an untimed pass these are all the new rows in one
    // insertion.
    appendRows(fresh);

    // Beyond the parked rows kept, the longest parked go.
    if (spare.size() > ParkedRows)
        removeRows(spare.mid(ParkedRows));
    return next < inView.size();
}

// Brings rows in line with the places and parks those outside keep. Rows whose node has no place
// are returned, not removed, since removal would shift the numbers during the loop.
QVector<int> LineTreeLayout::refreshRows(const QRectF& keep)
{
    const bool everything = !m_limitToViewport;
    QVector<int> gone;
    // Rows parked now, announced a run of neighbours at a time.
    int parkedFrom = -1;
    const auto announceParked = [this, &parkedFrom](int end) {
        if (parkedFrom >= 0)
            Q_EMIT dataChanged(index(parkedFrom), index(end - 1), {InViewRole, ParkedRole});
        parkedFrom = -1;
    };
    for (int i = 0; i < m_rows.size(); ++i) {
        Row& row = m_rows[i];
        const int place = row.node ? placeIndex(row.node.data()) : -1;
        if (place < 0) {
            gone.append(i);
            continue;
        }
        m_nodes[row.node.data()].row = i;
        // A parked row keeps the geometry its delegate last received, not the node's current
        // place. updateRows() compares against it when the node comes back.
        if (row.parked)
            continue;
        const Place& now = m_places.at(place);
        if (!everything && !now.reach.intersects(keep)) {
            row.parked = true;
            row.parkedAt = m_passes;
            row.inView = false;
            if (parkedFrom < 0)
                parkedFrom = i;
            continue;
        }
        // A row that stays ends the run: if rows 3 to 5 were just parked, they are announced as
        // one range here, before row 6.
        announceParked(i);
        const bool inView = everything || now.reach.intersects(m_viewport);
        if (!samePlace(row.shown, now)) {
            row.shown = now;
            announce(i);
        } else if (row.inView != inView) {
            // Most rows that a pan or zoom step touches only come into view or leave it: the
            // view then shows or hides the card and binds nothing else again.
            announce(i, {InViewRole});
        }
    }
    announceParked(m_rows.size());
    return gone;
}

// Returns true if the node already has a row, which costs no budget, and false if it takes a
// parked row or joins fresh for insertion.
bool LineTreeLayout::giveRow(int place, QVector<int>& spare, QVector<int>& fresh)
{
    const Place& candidate = m_places.at(place);
    if (rowIndex(candidate.node) >= 0)
        return true; // taken back from parking above
    NodeInfo& info = m_nodes[candidate.node];
    // A parked row of the same kind of delegate keeps its delegate's body.
    while (!spare.isEmpty()) {
        int pick = -1;
        // Searched from the back, the longest parked first. A row without a node fits any kind; if
        // nothing fits, the last one is taken and its delegate has to change its body.
        for (int i = spare.size() - 1; i >= 0 && pick < 0; --i) {
            const Row& row = m_rows.at(spare.at(i));
            if (!row.parked)
                continue;
            if (!row.node || row.node->componentIndex() == candidate.node->componentIndex())
                pick = i;
        }
        if (pick < 0)
            pick = spare.size() - 1;
        const int row = spare.takeAt(pick);
        if (!m_rows.at(row).parked)
            continue;
        Row& taken = m_rows[row];
        taken.node = candidate.node;
        taken.parked = false;
        taken.shown = candidate;
        info.row = row;
        announce(row);
        return false;
    }
    fresh.append(place);
    return false;
}

void LineTreeLayout::appendRows(QVector<int>& places)
{
    if (places.isEmpty())
        return;
    // The range includes both ends: three places added to ten rows are rows 10 to 12.
    beginInsertRows(QModelIndex(), m_rows.size(), m_rows.size() + places.size() - 1);
    for (int place : qAsConst(places)) {
        const Place& candidate = m_places.at(place);
        // Set before the insertion is announced, because delegates made in endInsertRows() may
        // already ask about their node.
        m_nodes[candidate.node].row = m_rows.size();
        Row made;
        made.node = candidate.node;
        made.shown = candidate;
        made.inView = !m_limitToViewport || candidate.reach.intersects(m_viewport);
        m_rows.append(made);
    }
    endInsertRows();
    places.clear();
}

void LineTreeLayout::announce(int row, const QVector<int>& roles)
{
    Row& changed = m_rows[row];
    // Updated before the signal, as views read the role while handling it. A parked row doesn't
    // count as in view.
    changed.inView = !changed.parked && (!m_limitToViewport || changed.shown.reach.intersects(m_viewport));
    const QModelIndex at = index(row);
    Q_EMIT dataChanged(at, at, roles);
}

// The reach is left out because layOut() derives it from these four.
bool LineTreeLayout::samePlace(const Place& a, const Place& b)
{
    return a.body == b.body && a.elbow == b.elbow && a.verticalTrunk == b.verticalTrunk
           && a.horizontalTrunk == b.horizontalTrunk;
}

void LineTreeLayout::removeRows(QVector<int> rows)
{
    if (rows.isEmpty())
        return;
    std::sort(rows.begin(), rows.end());
    // From the back, one call per run of neighbouring rows.
    int end = rows.size() - 1;
    // For rows 2, 3, 4 and 7 this removes 7 and then 2 to 4. Going backwards keeps the numbers
    // still to be removed valid.
    while (end >= 0) {
        int start = end;
        while (start > 0 && rows.at(start - 1) == rows.at(start) - 1)
            --start;
        beginRemoveRows(QModelIndex(), rows.at(start), rows.at(end));
        m_rows.remove(rows.at(start), rows.at(end) - rows.at(start) + 1);
        endRemoveRows();
        end = start - 1;
    }
    // Rows behind a removed one have moved up, so the numbers stored with the nodes are written
    // anew.
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).node)
            m_nodes[m_rows.at(i).node.data()].row = i;
    }
}

void LineTreeLayout::setSettled(bool settled)
{
    if (m_settled == settled)
        return;
    m_settled = settled;
    Q_EMIT settledChanged();
}

void LineTreeLayout::setLine(QVector<QPointF>& line, std::initializer_list<QPointF> points)
{
    line.resize(int(points.size()));
    // If a row's copy shares these points, writing detaches this vector from it, so the row keeps
    // its old line for samePlace() to compare.
    std::copy(points.begin(), points.end(), line.begin());
}

QVariantList LineTreeLayout::pointList(const QVector<QPointF>& points)
{
    QVariantList list;
    list.reserve(points.size());
    for (const QPointF& point : points)
        list.append(point);
    return list;
}
