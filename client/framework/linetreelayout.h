#pragma once

#include <QAbstractListModel>
#include <QBasicTimer>
#include <QHash>
#include <QPointer>
#include <QRectF>
#include <QSet>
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
// row, at most sliceSize per pass, the ones in the viewport first; rows go when their node has
// left a wider margin (its full size around), so a small pan makes and drops nothing. Rows are
// in no particular order. Without limitToViewport every node gets its row, still a slice a pass.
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
        HorizontalTrunkRole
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
    // Lays out and makes every missing row now, whatever the slice size.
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
    };

    void markDirty();
    void schedule();
    void pass(int budget);
    void layOut();
    QSizeF placeSubtree(LineTreeNode* node, QPointF origin);
    QSizeF bodySize(LineTreeNode* node) const;
    void watch(LineTreeNode* node);
    // True when nodes near the viewport are left without a row.
    bool updateRows(int budget);
    void removeRows(const QVector<int>& rows);
    void setSettled(bool settled);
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
    QHash<const LineTreeNode*, QSizeF> m_measured;
    QSet<const LineTreeNode*> m_watched;
    QVector<Place> m_places;
    QHash<const LineTreeNode*, int> m_placeOf;
    QVector<Row> m_rows;
};
