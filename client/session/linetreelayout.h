#pragma once

#include <QAbstractListModel>
#include <QBasicTimer>
#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QVariantList>
#include <QVector>

class LineTree;
class LineTreeNode;

// Where a LineTreeView puts every node of a tree and the lines between them, and which of the
// nodes it draws: one row per node near the viewport, so a tree of thousands of nodes costs the
// view only the cards that can be seen.
//
// A node's body stands at its place; its vertical children form a column under the body, its
// horizontal children a row to the right of and below it. From the node's dot (dotX from the
// body's left, on its bottom edge, or its top for an empty node) a trunk runs down to each list
// and every child hangs from it by an elbow that ends on the child's dot. All coordinates are
// the view's.
//
// Sizes: a body's size is what the view measured (setNodeSize) or, until then, the default of
// its delegate (setDefaultSize); an empty node has none. Any change of the tree's lists, of a
// node's emptiness or of a size lays the tree out again on the next pass of the event loop.
//
// Rows: nodes whose body, elbow or trunks come near the viewport (half its size around it) get a
// row, the ones in the viewport first, at most sliceSize per pass and no more than a pass's
// SliceMs of the view's time (its delegates are made as the rows come); a row is drawn (inView)
// only while its node meets the viewport; a row that only comes into view or leaves it announces
// inView alone, so a zoom or pan step binds no card's place or lines again. A row whose node left
// a wider margin (the viewport's full size around) is parked: it keeps its node and its
// delegate, drawn by nobody, and is the first to be taken again: by its own node when that comes
// back (a zoom back out costs nothing), else by another node that comes near, so zooming and
// panning rebind delegates instead of making new ones. At most ParkedRows rows stay parked, the
// longest parked go first; rows of nodes that left the tree go at once. Rows are in no
// particular order. Without limitToViewport every node gets its row, still a slice a pass.
//
// The layout of the whole tree is plain arithmetic over the nodes' lists, done again on the next
// pass after any change of a list, an emptiness or a size; a node measured again at the size it
// had changes nothing. While the tree keeps changing pass after pass (a large tree read a slice
// at a time), a layout waits until LayoutWait times the last one's cost has passed since it, so
// laying out takes at most a third of the GUI thread; rows are still given from the last layout
// meanwhile. A pass spends at most SliceMs on layout and rows together, beyond one row.
//
// GUI thread only.
class LineTreeLayout : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(LineTree* tree READ tree WRITE setTree NOTIFY treeChanged FINAL)
    /// The part of the view the user sees, in the view's coordinates.
    Q_PROPERTY(QRectF viewport READ viewport WRITE setViewport NOTIFY viewportChanged FINAL)
    /// Rows only near the viewport; without, every node has its row.
    Q_PROPERTY(bool limitToViewport READ limitToViewport WRITE setLimitToViewport NOTIFY limitToViewportChanged FINAL)
    /// The rows made in one pass; the rest follow in later passes, so the window keeps drawing.
    Q_PROPERTY(int sliceSize READ sliceSize WRITE setSliceSize NOTIFY sliceSizeChanged FINAL)
    Q_PROPERTY(qreal contentWidth READ contentWidth NOTIFY contentSizeChanged FINAL)
    Q_PROPERTY(qreal contentHeight READ contentHeight NOTIFY contentSizeChanged FINAL)
    /// Laid out, and every node near the viewport has its row.
    Q_PROPERTY(bool settled READ settled NOTIFY settledChanged FINAL)

public:
    static constexpr qreal Gap = 16;
    static constexpr qreal Indent = 24;
    static constexpr qreal DotX = 12;
    static constexpr qreal Radius = 8;
    // Rows kept parked for nodes that come near later.
    static constexpr int ParkedRows = 600;
    // The time a pass may spend laying out and making and rebinding rows; it makes at least one
    // row, unless the layout alone took that long.
    static constexpr int SliceMs = 8;
    // The time after a layout, in multiples of its cost, before the next one while the tree
    // keeps changing.
    static constexpr int LayoutWait = 2;

    enum Role
    {
        NodeRole = Qt::UserRole + 1,
        BodyXRole,
        BodyYRole,
        BodyWidthRole,
        BodyHeightRole,
        // Each a list of points; empty when there is no such line.
        ElbowRole,
        VerticalTrunkRole,
        HorizontalTrunkRole,
        // The node meets the viewport: its delegate is drawn.
        InViewRole,
        // Kept for reuse: the delegate waits hidden, its node may have gone.
        ParkedRole
    };
    Q_ENUM(Role)

    explicit LineTreeLayout(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    LineTree* tree() const { return m_tree; }
    void setTree(LineTree* tree);
    QRectF viewport() const { return m_viewport; }
    void setViewport(const QRectF& viewport);
    bool limitToViewport() const { return m_limitToViewport; }
    void setLimitToViewport(bool limit);
    int sliceSize() const { return m_sliceSize; }
    void setSliceSize(int sliceSize);
    qreal contentWidth() const { return m_contentSize.width(); }
    qreal contentHeight() const { return m_contentSize.height(); }
    bool settled() const { return m_settled; }

    Q_INVOKABLE void setDefaultSize(int componentIndex, qreal width, qreal height);
    // The size the view measured for node's body.
    Q_INVOKABLE void setNodeSize(LineTreeNode* node, qreal width, qreal height);
    // node's body in the view's coordinates as last laid out; empty for a node not in the tree.
    Q_INVOKABLE QRectF nodeRect(LineTreeNode* node) const;
    // Lays out and makes every missing row now, whatever the slice size and time.
    Q_INVOKABLE void settle();

Q_SIGNALS:
    void treeChanged();
    void viewportChanged();
    void limitToViewportChanged();
    void sliceSizeChanged();
    void contentSizeChanged();
    void settledChanged();

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    struct Place
    {
        LineTreeNode* node = nullptr;
        QRectF body;
        QVector<QPointF> elbow;
        QVector<QPointF> verticalTrunk;
        QVector<QPointF> horizontalTrunk;
        // Body, elbow and trunks together.
        QRectF reach;
    };
    struct Row
    {
        QPointer<LineTreeNode> node;
        // What the row last announced.
        Place shown;
        bool inView = false;
        bool parked = false;
        // The pass that parked it, for giving up the longest parked first.
        quint64 parkedAt = 0;
    };
    // What the layout knows of a node it watches; its place and row may be stale (placeIndex
    // and rowIndex check them).
    struct NodeInfo
    {
        QSizeF measured;
        bool isMeasured = false;
        int place = -1;
        int row = -1;
    };

    void markDirty();
    void schedule();
    // timed: the pass also stops making rows after SliceMs.
    void pass(int budget, bool timed);
    void layOut();
    QSizeF placeSubtree(LineTreeNode* node, QPointF origin);
    QSizeF bodySize(const NodeInfo& info, const LineTreeNode* node) const;
    NodeInfo& watch(LineTreeNode* node);
    // The node's place as last laid out, or -1 for a node not in the tree.
    int placeIndex(const LineTreeNode* node) const;
    // The node's row (parked or not), or -1.
    int rowIndex(const LineTreeNode* node) const;
    // The time still to wait before the next layout of a timed pass; under a millisecond lays out
    // at once.
    qint64 layoutWaitNs() const;
    // True when nodes near the viewport are left without a row. clock runs since the pass began;
    // laidOut: the pass laid out already, so it may end before the first row.
    bool updateRows(int budget, bool timed, const QElapsedTimer& clock, bool laidOut);
    // Updates the rows in use and parks those whose node went far; the rows to drop.
    QVector<int> refreshRows(const QRectF& keep);
    // Gives place's node a row: its own parked one, a parked one of another node, or a new one
    // (place is added to fresh, for appendRows). False when that costs the view a delegate's
    // rebinding or making.
    bool giveRow(int place, QVector<int>& spare, QVector<int>& fresh);
    // Appends a row for each place and empties places.
    void appendRows(QVector<int>& places);
    // Tells the view that row changed; roles names what changed, empty for all of it.
    void announce(int row, const QVector<int>& roles = {});
    // Body and lines alike.
    static bool samePlace(const Place& a, const Place& b);
    void removeRows(QVector<int> rows);
    void setSettled(bool settled);
    static void setLine(QVector<QPointF>& line, std::initializer_list<QPointF> points);
    static QVariantList pointList(const QVector<QPointF>& points);

    QPointer<LineTree> m_tree;
    QRectF m_viewport;
    bool m_limitToViewport = false;
    int m_sliceSize = 40;
    QSizeF m_contentSize{0, 0};
    bool m_settled = true;
    bool m_layoutDirty = true;
    QBasicTimer m_timer;
    QHash<int, QSizeF> m_defaultSizes;
    QHash<const LineTreeNode*, NodeInfo> m_nodes;
    // Kept between layouts, so a layout allocates little; m_placeCount of them are in use.
    QVector<Place> m_places;
    int m_placeCount = 0;
    QVector<Row> m_rows;
    quint64 m_passes = 0;
    // What a new row cost the view per row, as last measured; 0 before any.
    qint64 m_rowCostNs = 0;
    // What the last layout cost, and the time since it ended (invalid before any).
    qint64 m_layoutCostNs = 0;
    QElapsedTimer m_sinceLayout;
};
