// Where the line-tree layout puts nodes, and which nodes get a row: the ones near the viewport,
// a slice per pass, parked once far away and given to the nodes that come near next, drawn only
// in the viewport, following the tree's lists (removals, moves, a new root) and measured sizes.

#include "session/linetree.h"
#include "session/linetreelayout.h"
#include "session/linetreenode.h"

#include <QAbstractItemModelTester>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// A root with count vertical children, each 100 × 20 by the default size: child i stands at
// y = 20 + 16 + i * 36.
struct Column
{
    explicit Column(int count)
    {
        LineTreeNode* root = tree.replaceRootNode();
        root->setGuid(QStringLiteral("root"));
        for (int i = 0; i < count; ++i) {
            auto* node = new LineTreeNode(root);
            node->setGuid(QString::number(i));
            root->addVerticalNode(node, -1);
        }
        layout.setDefaultSize(0, 100, 20);
        layout.setTree(&tree);
    }

    // The nodes of the rows in use (parked rows aside).
    QSet<QString> shown() const { return guidsWhere("parked", false); }
    // The nodes whose rows are drawn.
    QSet<QString> drawn() const { return guidsWhere("inView", true); }

    // The nodes of the rows whose role of that name holds value (found by name, as the view
    // reads them; a role the layout lacks reads false).
    QSet<QString> guidsWhere(const QByteArray& role, bool value) const
    {
        const int key = layout.roleNames().key(role, -1);
        QSet<QString> guids;
        for (int row = 0; row < layout.rowCount(); ++row) {
            const QModelIndex index = layout.index(row);
            if (index.data(key).toBool() != value)
                continue;
            if (const auto* node = index.data(LineTreeLayout::NodeRole).value<LineTreeNode*>())
                guids.insert(node->guid());
        }
        return guids;
    }

    // The children whose body or elbow meets rect (the root's trunk runs past all of them). An
    // elbow leaves the trunk a gap and a turn above its child's body; a line is given 2 px of room.
    QSet<QString> within(const QRectF& rect) const
    {
        constexpr qreal Room = 2;
        constexpr qreal Elbow = LineTreeLayout::Gap / 2 + 2 * LineTreeLayout::Radius;
        QSet<QString> guids{QStringLiteral("root")};
        for (LineTreeNode* child : tree.rootNode()->verticalChildren()) {
            if (layout.nodeRect(child).adjusted(-Room, -Elbow - Room, Room, Room).intersects(rect))
                guids.insert(child->guid());
        }
        return guids;
    }

    LineTreeNode* node(int i) const { return tree.rootNode()->verticalChildren().at(i); }

    LineTree tree;
    LineTreeLayout layout;
    QAbstractItemModelTester tester{&layout, QAbstractItemModelTester::FailureReportingMode::QtTest};
};

constexpr qreal Row = 36;
constexpr qreal FirstY = 36;

} // namespace

Q_DECLARE_METATYPE(std::function<void(Column&)>)

class tst_LineTreeLayout : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void placesAndSizes();
    void rowsNearTheViewport_data();
    void rowsNearTheViewport();
    void slicesAndSettles();
    void zoomAndPanReuseRows();
    void stepsAnnounceWhatChanged_data();
    void stepsAnnounceWhatChanged();
    void followsListsAndSizes();
    void noTree();
};

void tst_LineTreeLayout::placesAndSizes()
{
    Column column(3);
    auto* horizontal = new LineTreeNode(column.tree.rootNode());
    column.tree.rootNode()->addHorizontalNode(horizontal, -1);
    column.layout.settle();

    QCOMPARE(column.layout.nodeRect(column.tree.rootNode()), QRectF(0, 0, 100, 20));
    // The row right of and below the body, the column under the row.
    QCOMPARE(column.layout.nodeRect(horizontal), QRectF(116, 36, 100, 20));
    QCOMPARE(column.layout.nodeRect(column.node(0)), QRectF(24, 72, 100, 20));
    QCOMPARE(column.layout.nodeRect(column.node(2)), QRectF(24, 144, 100, 20));
    QCOMPARE(column.layout.contentWidth(), 216.0);
    QCOMPARE(column.layout.contentHeight(), 164.0);

    // The elbow leaves the root's trunk and ends on the child's dot; the trunk starts at the root's.
    for (int i = 0; i < column.layout.rowCount(); ++i) {
        const QModelIndex index = column.layout.index(i);
        const auto* node = index.data(LineTreeLayout::NodeRole).value<LineTreeNode*>();
        const QVariantList elbow = index.data(LineTreeLayout::ElbowRole).toList();
        if (node == column.tree.rootNode()) {
            QVERIFY(elbow.isEmpty());
            const QVariantList trunk = index.data(LineTreeLayout::VerticalTrunkRole).toList();
            QCOMPARE(trunk.first().toPointF(), QPointF(12, 20));
            QCOMPARE(trunk.last().toPointF().x(), 12.0);
            QCOMPARE(index.data(LineTreeLayout::HorizontalTrunkRole).toList().last().toPointF(), QPointF(112, 28));
            continue;
        }
        const QRectF body = column.layout.nodeRect(const_cast<LineTreeNode*>(node));
        QCOMPARE(elbow.last().toPointF(), body.topLeft() + QPointF(12, 0));
    }

    // A measured body moves what follows; an empty node has no body at all.
    column.layout.setNodeSize(column.node(0), 100, 50);
    column.node(1)->setEmptyNode(true);
    column.layout.settle();
    QCOMPARE(column.layout.nodeRect(column.node(1)), QRectF(24, 138, 0, 0));
    QCOMPARE(column.layout.nodeRect(column.node(2)), QRectF(24, 154, 100, 20));
}

void tst_LineTreeLayout::rowsNearTheViewport_data()
{
    QTest::addColumn<QRectF>("viewport");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("absent");

    // Children 0 .. 999 at y = 36 + 36 i; the viewport is 360 high, so rows reach from half
    // its height above it to half below.
    QTest::newRow("top") << QRectF(0, 0, 400, 360) << QStringList{"root", "0", "9", "13"}
                         << QStringList{"20", "500", "999"};
    QTest::newRow("middle") << QRectF(0, FirstY + 500 * Row, 400, 360)
                            << QStringList{"root", "495", "500", "509", "514"} << QStringList{"0", "480", "530", "999"};
    QTest::newRow("beside the tree") << QRectF(5000, 0, 400, 360) << QStringList{} << QStringList{"root", "0"};
    // A view not laid out yet shows nothing.
    QTest::newRow("empty viewport") << QRectF(0, 0, 0, 1) << QStringList{} << QStringList{"root", "0"};
    QTest::newRow("not limited: everything") << QRectF() << QStringList{"root", "0", "999"} << QStringList{};
}

void tst_LineTreeLayout::rowsNearTheViewport()
{
    QFETCH(QRectF, viewport);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absent);

    Column column(1000);
    column.layout.setViewport(viewport);
    column.layout.setLimitToViewport(!viewport.isNull());
    column.layout.settle();
    QVERIFY(column.layout.settled());
    const QSet<QString> shown = column.shown();
    for (const QString& guid : present)
        QVERIFY2(shown.contains(guid), qPrintable(guid));
    for (const QString& guid : absent)
        QVERIFY2(!shown.contains(guid), qPrintable(guid));
    // The root's trunk runs past every child: it stays while any of them is near.
    if (!viewport.isNull())
        QVERIFY(shown.size() < 30);
}

void tst_LineTreeLayout::slicesAndSettles()
{
    Column column(1000);
    column.layout.setSliceSize(100);
    QSignalSpy inserted(&column.layout, &QAbstractItemModel::rowsInserted);
    QVERIFY(!column.layout.settled());
    QCOMPARE(column.layout.rowCount(), 0);

    // Every pass makes at most a slice; the window draws between them.
    QTRY_VERIFY(column.layout.settled());
    QCOMPARE(column.layout.rowCount(), 1001);
    QVERIFY(inserted.count() >= 10);
    for (const QList<QVariant>& call : inserted)
        QVERIFY(call.at(2).toInt() - call.at(1).toInt() < 100);

    // A small pan keeps every row; a far one drops the rows left behind and makes the new ones.
    column.layout.setViewport(QRectF(0, 0, 400, 360));
    column.layout.setLimitToViewport(true);
    QTRY_VERIFY(column.layout.settled());
    const QSet<QString> top = column.shown();
    QVERIFY(top.contains("0") && !top.contains("100"));
    inserted.clear();
    QSignalSpy removed(&column.layout, &QAbstractItemModel::rowsRemoved);
    column.layout.setViewport(QRectF(0, 40, 400, 360));
    QTRY_VERIFY(column.layout.settled());
    QCOMPARE(removed.count(), 0);
    column.layout.setViewport(QRectF(0, FirstY + 800 * Row, 400, 360));
    QTRY_VERIFY(column.layout.settled());
    QVERIFY(!column.shown().contains("0"));
    QVERIFY(column.shown().contains("800"));
}

// Zooming in and out again and panning along a uniform column need the same number of rows each
// time: the rows of the nodes left behind are parked and taken by the nodes that come near, so
// after the first zoom no row is made or dropped (the view keeps its delegates). Only the rows
// in the viewport are drawn.
void tst_LineTreeLayout::zoomAndPanReuseRows()
{
    Column column(1000);
    column.layout.setLimitToViewport(true);
    const QRectF near(0, FirstY + 200 * Row, 400, 360);
    // The same middle, zoomed out to a third.
    const QRectF far = near.adjusted(-400, -360, 400, 360);
    column.layout.setViewport(far);
    column.layout.settle();
    QVERIFY(column.layout.settled());
    const int rows = column.layout.rowCount();
    QVERIFY2(rows < 100, qPrintable(QString::number(rows)));
    QCOMPARE(column.drawn(), column.within(far));

    QSignalSpy inserted(&column.layout, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&column.layout, &QAbstractItemModel::rowsRemoved);
    for (int round = 0; round < 3; ++round) {
        column.layout.setViewport(near);
        column.layout.settle();
        QCOMPARE(column.drawn(), column.within(near));
        QVERIFY(column.shown().contains(QStringLiteral("200")));
        QVERIFY(!column.shown().contains(QStringLiteral("170")));
        column.layout.setViewport(far);
        column.layout.settle();
        QCOMPARE(column.drawn(), column.within(far));
    }
    const QRectF panned = far.translated(0, 400 * Row);
    column.layout.setViewport(panned);
    column.layout.settle();
    QCOMPARE(column.drawn(), column.within(panned));
    QVERIFY(column.shown().contains(QStringLiteral("600")));
    QVERIFY(!column.shown().contains(QStringLiteral("200")));
    QCOMPARE(inserted.count(), 0);
    QCOMPARE(removed.count(), 0);
    QCOMPARE(column.layout.rowCount(), rows);
}

using Step = std::function<void(Column&)>;

void tst_LineTreeLayout::stepsAnnounceWhatChanged_data()
{
    QTest::addColumn<QRectF>("from");
    QTest::addColumn<Step>("step");
    // The rows' geometry changes too: those rows must carry their places (all roles or the body's).
    QTest::addColumn<bool>("moves");

    const QRectF near(0, FirstY + 200 * Row, 400, 360);
    const QRectF far = near.adjusted(-400, -360, 400, 360);
    const auto viewport = [](const QRectF& to) { return Step([to](Column& c) { c.layout.setViewport(to); }); };
    QTest::newRow("pan down a little") << near << viewport(near.translated(0, 100)) << false;
    QTest::newRow("pan up a little") << near << viewport(near.translated(0, -100)) << false;
    QTest::newRow("zoom out") << near << viewport(far) << false;
    QTest::newRow("zoom in") << far << viewport(near) << false;
    QTest::newRow("a card in view measured taller")
        << near << Step([](Column& c) { c.layout.setNodeSize(c.node(202), 100, 50); }) << true;
}

// A zoom or pan step moves no node: the rows that come into view or leave it announce that
// alone, so the view shows or hides their cards without binding their places and lines again.
// A node that moves still announces its place.
void tst_LineTreeLayout::stepsAnnounceWhatChanged()
{
    QFETCH(QRectF, from);
    QFETCH(Step, step);
    QFETCH(bool, moves);

    Column column(1000);
    column.layout.setLimitToViewport(true);
    column.layout.setViewport(from);
    column.layout.settle();
    QVERIFY(column.layout.settled());
    QSignalSpy changed(&column.layout, &QAbstractItemModel::dataChanged);
    step(column);
    column.layout.settle();
    QVERIFY(column.layout.settled());

    QVERIFY(!changed.isEmpty());
    const QSet<int> drawnState{LineTreeLayout::InViewRole, LineTreeLayout::ParkedRole};
    int placesAnnounced = 0;
    for (const QList<QVariant>& call : qAsConst(changed)) {
        const auto roles = call.at(2).value<QVector<int>>();
        const bool place = roles.isEmpty() || roles.contains(LineTreeLayout::BodyYRole);
        if (place) {
            ++placesAnnounced;
            continue;
        }
        for (int role : roles)
            QVERIFY2(drawnState.contains(role), qPrintable(QString::number(role)));
    }
    if (moves)
        QVERIFY(placesAnnounced > 0);
    else
        QCOMPARE(placesAnnounced, 0);
}

void tst_LineTreeLayout::followsListsAndSizes()
{
    Column column(3);
    column.layout.settle();
    QCOMPARE(column.layout.rowCount(), 4);
    QSignalSpy changed(&column.layout, &QAbstractItemModel::dataChanged);

    // Removed: its row goes (the node itself is deleted later) and the next child moves up.
    column.tree.rootNode()->removeVerticalNodeByIndex(0);
    QTRY_VERIFY(column.layout.settled());
    QCOMPARE(column.shown(), (QSet<QString>{"root", "1", "2"}));
    QCOMPARE(column.layout.nodeRect(column.node(0)).y(), FirstY);
    QVERIFY(!changed.isEmpty());

    // Moved within its list: the two trade places.
    LineTreeNode* second = column.node(1);
    QVERIFY(column.tree.rootNode()->moveNode(second, 1, 0));
    QTRY_VERIFY(column.layout.settled());
    QCOMPARE(column.layout.nodeRect(second).y(), FirstY);
    QCOMPARE(column.layout.nodeRect(column.node(1)).y(), FirstY + Row);

    // A new root (a reload) replaces every row.
    LineTreeNode* root = column.tree.replaceRootNode();
    root->setGuid(QStringLiteral("new"));
    QTRY_VERIFY(column.layout.settled());
    QCOMPARE(column.shown(), QSet<QString>{"new"});
    QCOMPARE(column.layout.contentHeight(), 20.0);
}

void tst_LineTreeLayout::noTree()
{
    LineTreeLayout layout;
    layout.settle();
    QCOMPARE(layout.rowCount(), 0);
    QCOMPARE(layout.contentWidth(), 0.0);
    QVERIFY(layout.settled());
}

QTEST_GUILESS_MAIN(tst_LineTreeLayout)
#include "tst_linetreelayout.moc"
