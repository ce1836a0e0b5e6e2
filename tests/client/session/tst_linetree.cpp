// The line tree: its two searches and their different orders, the child lists under
// QAbstractItemModelTester (a fault ends the test) with the exact signals they announce, moves,
// the walks up the QObject parents, the user object, and the tree's root and state.

#include "session/dirtyobject.h"
#include "session/linetree.h"
#include "session/linetreenode.h"
#include "framework/linetreesemantics.h"
#include "session/orvosession.h"

#include <QAbstractItemModelTester>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

using Status = LineTreeSemantics::Status;

// Builds a node, lists it under parent and returns it so that deeper levels can hang off it. The
// parent serves twice: as QObject parent, which owns the node and is what the upward walks follow,
// and as holder of the child list the node joins. The name goes into objectName, apart from the
// guid, so tests can tell two nodes with the same guid apart.
LineTreeNode* child(LineTreeNode* parent, const QString& name, const QString& guid, bool vertical,
                    Status status = LineTreeSemantics::StatusAttached)
{
    auto* node = new LineTreeNode(parent);
    node->setObjectName(name);
    node->setGuid(guid);
    node->setStatus(status);
    // Index -1 appends, so the order of the calls to this helper is the order of the list.
    if (vertical)
        parent->addVerticalNode(node, -1);
    else
        parent->addHorizontalNode(node, -1);
    return node;
}

// Keeps the list order, so comparing the result checks positions as well as membership.
QStringList names(const QVector<LineTreeNode*>& nodes)
{
    QStringList result;
    for (const LineTreeNode* node : nodes)
        result.append(node->objectName());
    return result;
}

// Every signal of a child list that a view reacts to, in order.
class ListLog : public QObject
{
public:
    // Records from construction on, so create the log after the fixture is filled, or the
    // fixture's own inserts end up in entries. The log is the context object of the connections,
    // which therefore end with it.
    explicit ListLog(QAbstractItemModel* model)
    {
        connect(model, &QAbstractItemModel::rowsInserted, this,
                [this](const QModelIndex&, int first, int last) { entries << QStringLiteral("inserted %1 %2").arg(first).arg(last); });
        connect(model, &QAbstractItemModel::rowsRemoved, this,
                [this](const QModelIndex&, int first, int last) { entries << QStringLiteral("removed %1 %2").arg(first).arg(last); });
        // Qt gives the destination as the row before which the moved rows land, counted before the
        // move: taking row 0 to the end of three rows reads "moved 0 3", not "moved 0 2".
        connect(model, &QAbstractItemModel::rowsMoved, this, [this](const QModelIndex&, int first, int, const QModelIndex&, int row) {
            entries << QStringLiteral("moved %1 %2").arg(first).arg(row);
        });
        connect(model, &QAbstractItemModel::modelReset, this, [this] { entries << QStringLiteral("reset"); });
        // countChanged is declared by GenericModelBase, not by QAbstractItemModel, and the
        // static_cast is unchecked, so the model passed in must really be a GenericModelBase.
        // Logging it beside the row signals also pins the order: the expected lists have "count"
        // after the row change.
        connect(static_cast<GenericModelBase*>(model), &GenericModelBase::countChanged, this,
                [this] { entries << QStringLiteral("count"); });
    }

    QStringList entries;
};

} // namespace

// The class has no fields: every test builds its own nodes, so the slots don't depend on each
// other's order. QtTest runs a slot that has a matching _data slot once per row of that table.
class tst_LineTree : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void searchOrder_data();
    void searchOrder();
    void findNodeWithoutRoot();
    void addAndRemove_data();
    void addAndRemove();
    void removedNodeIsDeletedLater();
    void moveNode_data();
    void moveNode();
    void clearEmptiesBothListsAndForgetsMoves();
    void walksUpTheParents();
    void userObject();
    void rootReplacementAndState();
    void iconSourceFromStatus_data();
    void iconSourceFromStatus();
};

// root "r"
//   horizontal: H "g"
//   vertical:   V "v"            U "u" (no status)
//                 vertical: W "g"  vertical: X "u"   horizontal: R "x" (to be removed)
void tst_LineTree::searchOrder_data()
{
    // A row names the search, the guid to look for and the objectName of the node expected; an
    // empty name stands for a null result.
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("guid");
    QTest::addColumn<QString>("found");

    // Both H and W carry "g". The tree search goes through V and its subtree before it looks at
    // the root's horizontal list, so it meets W first; the node search in the next row checks the
    // direct children first and stops at H.
    QTest::newRow("tree: vertical subtrees before horizontal children") << "tree" << "g" << "W";
    QTest::newRow("node: direct children before subtrees") << "recursive" << "g" << "H";
    QTest::newRow("node, children only") << "children" << "g" << "H";
    QTest::newRow("tree compares the root itself") << "tree" << "r" << "root";
    QTest::newRow("node never compares itself") << "recursive" << "r" << "";
    QTest::newRow("children only stays at the first level") << "children" << "u" << "U";
    QTest::newRow("children only misses grandchildren") << "children" << "x" << "";
    // U and X share the guid "u". The default search passes over U for its undefined status but
    // still descends into its children, so it returns X.
    QTest::newRow("tree skips a node without status") << "tree" << "u" << "X";
    // The second argument replaces the default status to ignore and doesn't add to it: with
    // StatusRemove ignored, the undefined U is found again, while R, found by default, is skipped
    // two rows below.
    QTest::newRow("tree ignoring removed finds one without status") << "tree ignoring removed" << "u" << "U";
    QTest::newRow("tree finds a removed node by default") << "tree" << "x" << "R";
    QTest::newRow("tree ignoring removed skips it") << "tree ignoring removed" << "x" << "";
    QTest::newRow("node search ignores status") << "recursive" << "x" << "R";
    QTest::newRow("unknown guid") << "tree" << "nothing" << "";
    QTest::newRow("empty guid matches no node") << "recursive" << "" << "";
}

void tst_LineTree::searchOrder()
{
    QFETCH(QString, search);
    QFETCH(QString, guid);
    QFETCH(QString, found);

    // The tree is built anew for each row, since QtTest calls this function once per row.
    LineTree tree;
    LineTreeNode* root = tree.replaceRootNode();
    root->setObjectName(QStringLiteral("root"));
    root->setGuid(QStringLiteral("r"));
    child(root, QStringLiteral("H"), QStringLiteral("g"), false);
    LineTreeNode* v = child(root, QStringLiteral("V"), QStringLiteral("v"), true);
    child(v, QStringLiteral("W"), QStringLiteral("g"), true);
    LineTreeNode* u = child(root, QStringLiteral("U"), QStringLiteral("u"), true, LineTreeSemantics::StatusUndefined);
    // X repeats its parent's guid on purpose: only then does the name of the result show whether U
    // was skipped or matched.
    child(u, QStringLiteral("X"), QStringLiteral("u"), true);
    child(u, QStringLiteral("R"), QStringLiteral("x"), false, LineTreeSemantics::StatusRemove);

    LineTreeNode* result = nullptr;
    // The two "tree" searches start at the LineTree and can match the root; the other two start at
    // the root node and look only below it. A name that matches none of the first three falls
    // through to the children-only search.
    if (search == QLatin1String("tree"))
        result = tree.findNode(guid);
    else if (search == QLatin1String("tree ignoring removed"))
        result = tree.findNode(guid, LineTreeSemantics::StatusRemove);
    else if (search == QLatin1String("recursive"))
        result = root->findNode(guid, LineTreeNode::FindModeRecursive);
    else
        result = root->findNode(guid, LineTreeNode::FindModeChildren);
    QCOMPARE(result ? result->objectName() : QString(), found);
}

// With no root set, both forms of the tree search must return null, also for an empty guid.
void tst_LineTree::findNodeWithoutRoot()
{
    LineTree tree;
    QCOMPARE(tree.findNode(QString()), nullptr);
    QCOMPARE(tree.findNode(QStringLiteral("g"), LineTreeSemantics::StatusRemove), nullptr);
}

void tst_LineTree::addAndRemove_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("index");
    QTest::addColumn<QStringList>("order");
    QTest::addColumn<QStringList>("announced");

    const QStringList abc = {"a", "b", "c"};
    // The list starts as a, b, c, and the new row is 3 whether the caller passes -1 or the count.
    QTest::newRow("add at -1 appends") << "add" << -1 << QStringList{"a", "b", "c", "n"}
                                       << QStringList{"inserted 3 3", "count"};
    QTest::newRow("add at 0") << "add" << 0 << QStringList{"n", "a", "b", "c"} << QStringList{"inserted 0 0", "count"};
    QTest::newRow("add at count") << "add" << 3 << QStringList{"a", "b", "c", "n"} << QStringList{"inserted 3 3", "count"};
    // An add accepts -1 up to and including the count, here 3. Outside that range the list stays
    // as it is and no signal is sent, not even countChanged.
    QTest::newRow("add past the end") << "add" << 4 << abc << QStringList();
    QTest::newRow("add below -1") << "add" << -2 << abc << QStringList();
    QTest::newRow("add null") << "add null" << 0 << abc << QStringList();
    QTest::newRow("remove by index 1") << "remove index" << 1 << QStringList{"a", "c"}
                                       << QStringList{"removed 1 1", "count"};
    QTest::newRow("remove by index 5 of 3") << "remove index" << 5 << abc << QStringList();
    // Removal stops one short of adding: valid rows are 0 to count - 1, so 3 of 3 is refused. -1
    // has no special meaning here and doesn't remove the last row.
    QTest::newRow("remove by index 3 of 3") << "remove index" << 3 << abc << QStringList();
    QTest::newRow("remove by index -1") << "remove index" << -1 << abc << QStringList();
    QTest::newRow("remove listed node") << "remove node" << 2 << QStringList{"a", "b"}
                                        << QStringList{"removed 2 2", "count"};
    // The index is unused in this row and the next; the operation alone picks the node.
    QTest::newRow("remove node of the other list") << "remove other" << 0 << abc << QStringList();
    QTest::newRow("remove null") << "remove null" << 0 << abc << QStringList();
}

// The same on both lists; the other list never announces anything.
void tst_LineTree::addAndRemove()
{
    QFETCH(QString, operation);
    QFETCH(int, index);
    QFETCH(QStringList, order);
    QFETCH(QStringList, announced);

    for (const bool vertical : {true, false}) {
        LineTreeNode parent;
        // One node sits in the opposite list throughout. It is the target of "remove other", and
        // its list must still hold exactly one row at the end.
        LineTreeNode* otherListNode = child(&parent, QStringLiteral("o"), QStringLiteral("o"), !vertical);
        QVector<LineTreeNode*> nodes;
        for (const char* name : {"a", "b", "c"})
            nodes.append(child(&parent, QLatin1String(name), QLatin1String(name), vertical));
        GenericModelBase* list = vertical ? parent.verticalNodes() : parent.horizontalNodes();
        GenericModelBase* other = vertical ? parent.horizontalNodes() : parent.verticalNodes();
        // The tester and both logs are attached once the lists are filled, so they see only the
        // operation under test.
        QAbstractItemModelTester tester(list, QAbstractItemModelTester::FailureReportingMode::Fatal);
        ListLog log(list);
        ListLog otherLog(other);

        if (operation == QLatin1String("add")) {
            // The parent given here already owns the node, so it doesn't depend on the add
            // succeeding: the two rows with a refused index leave the node out of the list.
            auto* node = new LineTreeNode(&parent);
            node->setObjectName(QStringLiteral("n"));
            vertical ? parent.addVerticalNode(node, index) : parent.addHorizontalNode(node, index);
        } else if (operation == QLatin1String("add null")) {
            vertical ? parent.addVerticalNode(nullptr, index) : parent.addHorizontalNode(nullptr, index);
        } else if (operation == QLatin1String("remove index")) {
            vertical ? parent.removeVerticalNodeByIndex(index) : parent.removeHorizontalNodeByIndex(index);
        } else {
            // "remove node" takes the node at index from nodes, "remove other" the one in the
            // opposite list, and "remove null" passes a null pointer.
            LineTreeNode* node = operation == QLatin1String("remove node")    ? nodes.at(index)
                                 : operation == QLatin1String("remove other") ? otherListNode
                                                                              : nullptr;
            vertical ? parent.removeVerticalNode(node) : parent.removeHorizontalNode(node);
        }

        // The order is read from the plain child vector and the count from the model, so the two
        // views of one list must agree.
        const auto& children = vertical ? parent.verticalChildren() : parent.horizontalChildren();
        QCOMPARE(names(children), order);
        QCOMPARE(list->rowCount(), order.size());
        QCOMPARE(log.entries, announced);
        QVERIFY(otherLog.entries.isEmpty());
        QCOMPARE(other->rowCount(), 1);
    }
}

// Removes one node by pointer from the vertical list and one by index from the horizontal list, so
// both ways of removing are shown to defer the deletion.
void tst_LineTree::removedNodeIsDeletedLater()
{
    LineTreeNode parent;
    // A QPointer turns null when its object is destroyed, which makes the moment of deletion
    // visible.
    QPointer<LineTreeNode> first = child(&parent, QStringLiteral("a"), QStringLiteral("a"), true);
    QPointer<LineTreeNode> second = child(&parent, QStringLiteral("b"), QStringLiteral("b"), false);
    parent.removeVerticalNode(first);
    parent.removeHorizontalNodeByIndex(0);
    // A delegate still bound to the node may read it until the event loop runs.
    QVERIFY(first);
    QVERIFY(second);
    // No event loop runs inside the test, so the pending deletions are delivered by hand. The
    // event type has to be named; a null receiver means the events of all objects.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!first);
    QVERIFY(!second);
    QVERIFY(!parent.hasChildNodes());
}

void tst_LineTree::moveNode_data()
{
    QTest::addColumn<QString>("which");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QStringList>("vertical");
    QTest::addColumn<QStringList>("horizontal");

    const QStringList v = {"v0", "v1", "v2"};
    const QStringList h = {"h0", "h1"};
    // "to" is the index the node has after the move, not Qt's insert-before row: v0 from 0 to 2
    // ends up last.
    QTest::newRow("vertical down") << "v0" << 0 << 2 << true << QStringList{"v1", "v2", "v0"} << h;
    QTest::newRow("vertical up") << "v2" << 2 << 0 << true << QStringList{"v2", "v0", "v1"} << h;
    QTest::newRow("horizontal") << "h1" << 1 << 0 << true << v << QStringList{"h1", "h0"};
    // The node only picks the list; the rows come from the view's drag.
    QTest::newRow("indexes taken from the caller") << "v2" << 0 << 1 << true << QStringList{"v1", "v0", "v2"} << h;
    // The result tells whether the node belongs to one of the two lists, not whether a row moved.
    // v0 is a child, so the call returns true and nodesMoved() is set, although index 3 of three
    // rows leaves the order as it was.
    QTest::newRow("indexes outside the list") << "v0" << 0 << 3 << true << v << h;
    // g is listed under v1, so for the parent it is as foreign as the stranger: neither list
    // contains it.
    QTest::newRow("grandchild") << "g" << 0 << 1 << false << v << h;
    QTest::newRow("stranger") << "s" << 0 << 1 << false << v << h;
    // The empty name is not a key of byName, so value() returns a null pointer, which is what
    // moveNode receives.
    QTest::newRow("null") << "" << 0 << 1 << false << v << h;
}

void tst_LineTree::moveNode()
{
    QFETCH(QString, which);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(bool, result);
    QFETCH(QStringList, vertical);
    QFETCH(QStringList, horizontal);

    LineTreeNode parent;
    QHash<QString, LineTreeNode*> byName;
    for (const char* name : {"v0", "v1", "v2"})
        byName.insert(QLatin1String(name), child(&parent, QLatin1String(name), QString(), true));
    for (const char* name : {"h0", "h1"})
        byName.insert(QLatin1String(name), child(&parent, QLatin1String(name), QString(), false));
    byName.insert(QStringLiteral("g"), child(byName.value("v1"), QStringLiteral("g"), QString(), true));
    LineTreeNode stranger;
    byName.insert(QStringLiteral("s"), &stranger);
    QAbstractItemModelTester verticalTester(parent.verticalNodes(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester horizontalTester(parent.horizontalNodes(),
                                              QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy verticalMoves(parent.verticalNodes(), &QAbstractItemModel::rowsMoved);
    QSignalSpy horizontalMoves(parent.horizontalNodes(), &QAbstractItemModel::rowsMoved);

    QCOMPARE(parent.moveNode(byName.value(which), from, to), result);
    // The parent is fresh in each row, so nodesMoved() can only have been set by the one call
    // above.
    QCOMPARE(parent.nodesMoved(), result);
    QCOMPARE(names(parent.verticalChildren()), vertical);
    QCOMPARE(names(parent.horizontalChildren()), horizontal);
    // The expected signal count follows from the expected order: unchanged means none, otherwise
    // one. "vertical up" gives v2, v0, v1, hence one vertical move and no horizontal one.
    QCOMPARE(verticalMoves.count(), vertical == QStringList({"v0", "v1", "v2"}) ? 0 : 1);
    QCOMPARE(horizontalMoves.count(), horizontal == QStringList({"h0", "h1"}) ? 0 : 1);
}

void tst_LineTree::clearEmptiesBothListsAndForgetsMoves()
{
    LineTreeNode parent;
    QPointer<LineTreeNode> vertical = child(&parent, QStringLiteral("v"), QString(), true);
    child(&parent, QStringLiteral("v2"), QString(), true);
    QPointer<LineTreeNode> horizontal = child(&parent, QStringLiteral("h"), QString(), false);
    // Sets nodesMoved() first; otherwise the check after clear() would pass without clear()
    // resetting it.
    QVERIFY(parent.moveNode(vertical, 0, 1));
    QAbstractItemModelTester tester(parent.verticalNodes(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    ListLog horizontalLog(parent.horizontalNodes());
    ListLog verticalLog(parent.verticalNodes());

    parent.clear();
    QVERIFY(!parent.hasChildNodes());
    QVERIFY(!parent.nodesMoved());
    // Clearing announces a single reset and a count for each list, not one removal per row, so a
    // view rebuilds once.
    QCOMPARE(horizontalLog.entries, QStringList({"reset", "count"}));
    QCOMPARE(verticalLog.entries, QStringList({"reset", "count"}));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!vertical);
    QVERIFY(!horizontal);
}

void tst_LineTree::walksUpTheParents()
{
    LineTree tree;
    LineTreeNode* root = tree.replaceRootNode();
    root->setGuid(QStringLiteral("project"));
    LineTreeNode* branch = child(root, QStringLiteral("branch"), QStringLiteral("branch"), true);
    // The task hangs in a horizontal list under a node of a vertical one: the walks follow the
    // parents and don't care which list holds a node.
    LineTreeNode* task = child(branch, QStringLiteral("task"), QStringLiteral("task"), false);

    QVERIFY(root->isRootNode());
    QVERIFY(!task->isRootNode());
    // The root's QObject parent is the tree, which is not a node, so the root counts as having no
    // parent node.
    QCOMPARE(root->parentNodeObject(), nullptr);
    QCOMPARE(task->parentNodeObject(), branch);
    QCOMPARE(task->tree(), &tree);
    QCOMPARE(task->findParentNode(QStringLiteral("project")), root);
    QCOMPARE(task->findParentNode(QStringLiteral("branch")), branch);
    // The node itself is not its own parent.
    QCOMPARE(task->findParentNode(QStringLiteral("task")), nullptr);
    QVERIFY(root->hasChildNodes());
    QVERIFY(!task->hasChildNodes());

    // A node without any parent belongs to no tree yet still counts as a root, and the search
    // upwards has nothing to compare.
    LineTreeNode loose;
    QCOMPARE(loose.tree(), nullptr);
    QVERIFY(loose.isRootNode());
    QCOMPARE(loose.findParentNode(QString()), nullptr);
}

void tst_LineTree::userObject()
{
    LineTreeNode node;
    QSignalSpy changed(&node, &LineTreeNode::userObjectChanged);
    node.setUserObject(nullptr);
    QCOMPARE(changed.count(), 0);

    // Held by a unique_ptr so that the test can destroy the object while the node still refers to
    // it.
    auto first = std::make_unique<QObject>();
    int firstCalls = 0;
    node.setUserObject(first.get());
    // The node is the context object of this connection. That ties the handler to the node, which
    // drops it when the user object is switched; setting the same object again in the next line is
    // no switch and sends no signal.
    connect(first.get(), &QObject::objectNameChanged, &node, [&firstCalls] { ++firstCalls; });
    node.setUserObject(first.get());
    QCOMPARE(changed.count(), 1);

    // The handlers made for the old object stop with the switch.
    QObject second;
    node.setUserObject(&second);
    QCOMPARE(changed.count(), 2);
    QCOMPARE(node.userObject(), &second);
    first->setObjectName(QStringLiteral("renamed"));
    QCOMPARE(firstCalls, 0);

    node.setUserObject(first.get());
    // Destroying the user object makes the node read null, through the getter as well as through
    // the property.
    first.reset();
    QCOMPARE(node.userObject(), nullptr);
    QCOMPARE(node.property("userObject").value<QObject*>(), nullptr);
    node.setUserObject(nullptr);
    // The three signals are first, second and first again. Neither the destruction nor setting
    // null afterwards adds one, as the node already reads null by then.
    QCOMPARE(changed.count(), 3);
}

void tst_LineTree::rootReplacementAndState()
{
    LineTree tree;
    QVERIFY(tree.writeAccess());
    QCOMPARE(tree.busyObject()->objectName(), QStringLiteral("LineTree"));
    QSignalSpy rootChanged(&tree, &LineTree::rootNodeChanged);
    QSignalSpy backChanged(&tree, &LineTree::backNodeChanged);

    QPointer<LineTreeNode> first = tree.replaceRootNode();
    // Replacing the root takes effect at once, but the old root is only deleted through the event
    // loop, like a removed child.
    QPointer<LineTreeNode> second = tree.replaceRootNode();
    QCOMPARE(rootChanged.count(), 2);
    QCOMPARE(tree.rootNode(), second.data());
    QCOMPARE(second->parent(), &tree);
    QCOMPARE(second->status(), LineTreeSemantics::StatusAttached);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!first);

    // The tree is dirty while its root is.
    second->dirtyObject()->setDirty(true);
    QVERIFY(tree.dirtyObject()->dirty());
    // The link works both ways: when the root turns clean, the tree must follow.
    second->dirtyObject()->setDirty(false);
    QVERIFY(!tree.dirtyObject()->dirty());

    tree.clear();
    QCOMPARE(tree.rootNode(), nullptr);
    QCOMPARE(rootChanged.count(), 3);
    QCOMPARE(backChanged.count(), 0);
    // Clearing a tree that has no root changes nothing and must stay silent, so the count remains
    // 3: two replacements and one clear.
    tree.clear();
    QCOMPARE(rootChanged.count(), 3);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!second);

    QSignalSpy writeAccess(&tree, &LineTree::writeAccessChanged);
    // A new tree already has write access, so of these three calls only the middle one changes the
    // value and sends the signal.
    tree.setWriteAccess(true);
    tree.setWriteAccess(false);
    tree.setWriteAccess(false);
    QCOMPARE(writeAccess.count(), 1);
    QVERIFY(!tree.writeAccess());

    // The dirty object keeps the session.
    QSignalSpy sessionChanged(&tree, &LineTree::sessionChanged);
    tree.setSession(nullptr);
    QCOMPARE(sessionChanged.count(), 0);
    OrvoSession session;
    tree.setSession(&session);
    tree.setSession(&session);
    QCOMPARE(sessionChanged.count(), 1);
    QCOMPARE(tree.dirtyObject()->session(), &session);
    QCOMPARE(tree.session(), &session);
    // The session is declared after the tree and so is destroyed before it; it is detached here
    // while it still exists. This is the second change, after null to session.
    tree.setSession(nullptr);
    QCOMPARE(sessionChanged.count(), 2);
}

void tst_LineTree::iconSourceFromStatus_data()
{
    // The status travels as an int so that a row can also hold a number such as 7, which must
    // yield an empty icon name just like the states that have no icon.
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("icon");
    QTest::newRow("undefined") << int(LineTreeSemantics::StatusUndefined) << QString();
    QTest::newRow("attached") << int(LineTreeSemantics::StatusAttached) << QString();
    QTest::newRow("add") << int(LineTreeSemantics::StatusAdd) << QStringLiteral("content/add_circle");
    QTest::newRow("remove") << int(LineTreeSemantics::StatusRemove) << QStringLiteral("content/remove_circle");
    QTest::newRow("outside") << 7 << QString();
}

void tst_LineTree::iconSourceFromStatus()
{
    QFETCH(int, status);
    QFETCH(QString, icon);
    QCOMPARE(LineTreeSemantics::instance()->iconSourceFromStatus(Status(status)), icon);
}

// Supplies main() with an application object, which the posted events above rely on. The moc
// include below is needed because the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(tst_LineTree)
#include "tst_linetree.moc"
