// The work-breakdown document read into nodes and written back, without a server: a re-read
// puts the children into the document's order by row moves and keeps every node object; a tree
// of projects, branches and tasks comes back as it went in; statuses and moves become the
// save's "action" and "nodesMoved"; the flags of invoices and offers; and every written
// document passes the schema of a saved document (python3-jsonschema).

#include "application/orvoapplication.h"
#include "session/dirtyobject.h"
#include "session/linetree.h"
#include "projects/jsonwbslinetree.h"
#include "projects/jsonwbslinetreeprojectnode.h"
#include "projects/jsonwbsmetainfo.h"
#include "projects/projectlistdataitem.h"
#include "projects/wbslinetreebranchnode.h"
#include "projects/wbslinetreeprojectrootnode.h"
#include "projects/wbslinetreetaskrootnode.h"
#include "schema/dbentitycache.h"
#include "schema/prioritydb.h"
#include "schema/statusdb.h"
#include "session/tasklistdataitem.h"

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

namespace {

// Builds one node as the document holds it. The guid doubles as the name, and the remaining
// display values are fixed, so nodes differ in guid, type, children and branch alone.
QJsonObject node(const QString& guid, const QString& type, const QJsonArray& children = {},
                 const QString& branch = QString())
{
    QJsonObject object{{"guid", guid}, {"entityType", type}, {"name", guid}, {"displayId", 1},
                       {"color", "008000"}, {"priority", "normal"}, {"status", "open"}};
    // Empty children and an empty branch leave their keys out. A node without "branch" lands in
    // the project's default branch, which the tests look up under an empty name.
    if (!children.isEmpty())
        object.insert("children", children);
    if (!branch.isEmpty())
        object.insert("branch", branch);
    return object;
}

QJsonObject task(const QString& guid, const QJsonArray& children = {}, const QString& branch = QString())
{
    return node(guid, "task", children, branch);
}

QJsonObject project(const QString& guid, const QJsonArray& children = {}, const QString& branch = QString())
{
    return node(guid, "project", children, branch);
}

// Starts from a copy of extra, so that lists such as "invoices" stand beside "rootNode". A
// "metaInfo" or "rootNode" in extra would be replaced by the two inserts.
QJsonObject document(const QJsonObject& root, const QJsonObject& extra = {})
{
    QJsonObject doc = extra;
    doc.insert("metaInfo", QJsonObject{{"version", 1}});
    doc.insert("rootNode", root);
    return doc;
}

// Keeps the order of the guids, which the reading tests rely on: {"b", "a"} gives b as the first
// child and a as the second.
QJsonArray tasks(const QStringList& guids)
{
    QJsonArray array;
    for (const QString& guid : guids)
        array.append(task(guid));
    return array;
}

QStringList guidsOf(const QVector<LineTreeNode*>& nodes)
{
    QStringList guids;
    for (const LineTreeNode* node : nodes)
        guids << node->guid();
    return guids;
}

// Only what the tree's shape is made of: guid, type, branch and children.
QJsonObject shape(const QJsonObject& object)
{
    QJsonObject result{{"guid", object.value("guid")}, {"entityType", object.value("entityType")}};
    if (object.contains("branch"))
        result.insert("branch", object.value("branch"));
    QJsonArray children;
    for (const QJsonValue& child : object.value("children").toArray())
        children.append(shape(child.toObject()));
    // Leaves an empty list out just as node() does, so a document built here and a written one
    // compare equal whether or not the written one has an empty "children".
    if (!children.isEmpty())
        result.insert("children", children);
    return result;
}

// Gives every node's data item the values a session's cache would hold, so that the written
// display keys are real ones.
void fillDataItems(LineTreeNode* node)
{
    // A node that is neither task nor project gets no values here, but its children are still
    // visited below.
    if (auto* taskNode = qobject_cast<WbsLineTreeTaskNode*>(node)) {
        TaskListDataItem* item = taskNode->dataItem();
        item->setName(node->guid());
        item->setId(7);
        // These values differ on purpose from the ones node() puts into documents. Written output
        // then shows its source: displayId 7 and "review" come from the data item, 1 and "open"
        // would come from the document.
        item->setStatus(TaskSemantics::ForReview);
        item->setPriority(TaskSemantics::Priority(4));
        item->setColor(QColor(0x12, 0x34, 0x56));
    } else if (auto* projectNode = qobject_cast<WbsLineTreeProjectNode*>(node)) {
        ProjectListDataItem* item = projectNode->dataItem();
        item->setName(node->guid());
        item->setId(3);
        item->setStatus(ProjectSemantics::Paused);
        item->setPriority(ProjectSemantics::Low);
        // The alpha value comes last in this constructor but first in the written text: red 80,
        // green ab, blue cd and alpha ef become "ef80abcd".
        item->setColor(QColor(0x80, 0xab, 0xcd, 0xef));
    }
    // Both lists are needed: a project keeps its branches as horizontal children, and a branch
    // keeps its tasks and sub-projects as vertical ones. The lists are taken by address, so they
    // are walked in place and not copied.
    for (const QVector<LineTreeNode*>* list : {&node->verticalChildren(), &node->horizontalChildren()}) {
        for (LineTreeNode* child : *list)
            fillDataItems(child);
    }
}

} // namespace

// Qt Test runs the slots in the order of their declaration. The tests build their own trees, but
// they share the type tables set in initTestCase() and the documents gathered in m_written.
class tst_JsonWbsLineTree : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void readAppliesTheDocumentsOrderKeepingNodes_data();
    void readAppliesTheDocumentsOrderKeepingNodes();
    void projectTreeRoundTrip();
    void branchesFollowTheDocument();
    void writeCarriesActionsAndMoves();
    void coverageByInvoicesAndOffers_data();
    void coverageByInvoicesAndOffers();
    void rootKindFollowsTheDocument();
    // Has to stay the last slot: it checks what projectTreeRoundTrip() and
    // writeCarriesActionsAndMoves() put into m_written, and fails on an empty list when it is run
    // on its own.
    void savedDocumentsPassTheSchema();

private:
    // Every document written by the tests, checked against the schema at the end.
    QList<QJsonObject> m_written;
};

// Fills process-wide instances, so doing it once before the first test serves them all. Reading
// and writing turn names such as "task", "review" or "critical" into values and back.
void tst_JsonWbsLineTree::initTestCase()
{
    // The names of entity types, statuses and priorities in the documents are the application's.
    OrvoApplication app;
    QList<AppServer::EntityType*> types;
    app.createEntityTypes(types);
    AppServer::DbEntityCache::instance()->setEntityTypes(types);
    QList<AppServer::StatusType*> statuses;
    app.createStatusTypes(statuses);
    AppServer::StatusDb::instance()->setStatusTypes(statuses);
    QList<AppServer::PriorityType*> priorities;
    app.createPriorityTypes(priorities);
    AppServer::PriorityDb::instance()->setPriorityTypes(priorities);
}

// Each row names the children of the second read; the first always gives a, b, c, d. The five
// orders run once under a task and once under a project, because the two keep their children in
// different lists.
void tst_JsonWbsLineTree::readAppliesTheDocumentsOrderKeepingNodes_data()
{
    QTest::addColumn<bool>("taskRoot");
    QTest::addColumn<QStringList>("next");

    for (bool taskRoot : {false, true}) {
        const char* root = taskRoot ? "task root" : "project root";
        QTest::addRow("%s, reversed", root) << taskRoot << QStringList{"d", "c", "b", "a"};
        QTest::addRow("%s, shuffled", root) << taskRoot << QStringList{"b", "d", "a", "c"};
        QTest::addRow("%s, one moved up", root) << taskRoot << QStringList{"a", "d", "b", "c"};
        // Deletion, insertion and move in one read: b and d go, e is new, and c now stands before
        // a.
        QTest::addRow("%s, removed and added", root) << taskRoot << QStringList{"c", "e", "a"};
        QTest::addRow("%s, emptied", root) << taskRoot << QStringList{};
    }
}

// Reads two documents into the same tree and checks that the second changes the list in place: the
// same root, the same holder and the same objects for the guids that stay.
void tst_JsonWbsLineTree::readAppliesTheDocumentsOrderKeepingNodes()
{
    QFETCH(bool, taskRoot);
    QFETCH(QStringList, next);

    // Makes a new reader for each call, so whatever lasts from one read to the next has to be held
    // by the tree itself.
    auto read = [taskRoot](LineTree& tree, const QStringList& guids) {
        const QJsonObject root = taskRoot ? task("R", tasks(guids)) : project("R", tasks(guids));
        return JsonWbsLineTree(&tree).read(document(root));
    };
    // The list that holds the children: the task root's own, or the project's default branch.
    auto list = [taskRoot](LineTree& tree) -> LineTreeNode* {
        if (taskRoot)
            return tree.rootNode();
        return qobject_cast<WbsLineTreeProjectNode*>(tree.rootNode())->existingBranchNode(QString());
    };

    LineTree tree;
    QVERIFY(read(tree, {"a", "b", "c", "d"}));
    LineTreeNode* holder = list(tree);
    QVERIFY(holder);
    QCOMPARE(guidsOf(holder->verticalChildren()), QStringList({"a", "b", "c", "d"}));
    // Remembers the objects by guid to compare identity later. A pointer of a removed node may
    // stay in here, but it is not followed: lookups start from the children still in the list.
    QHash<QString, LineTreeNode*> before;
    for (LineTreeNode* child : holder->verticalChildren())
        before.insert(child->guid(), child);
    LineTreeNode* root = tree.rootNode();

    // The tester turns a model change with inconsistent row signals into a test failure. It and
    // the spies are set up after the first read, so the counts below belong to the second read
    // alone.
    QAbstractItemModelTester tester(holder->verticalNodes(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy before_(holder->verticalNodes(), &GenericModelBase::beforeSync);
    QSignalSpy after(holder->verticalNodes(), &GenericModelBase::afterSync);
    QSignalSpy resets(holder->verticalNodes(), &QAbstractItemModel::modelReset);
    QVERIFY(read(tree, next));

    QCOMPARE(tree.rootNode(), root);
    // With a project the old holder is replaced here, so the checks on it and on its spies do not
    // apply. An emptied task root goes on, since there the holder is the root itself.
    if (next.isEmpty() && !taskRoot) {
        // A project without children ends with one fresh default branch.
        QVERIFY(list(tree));
        QVERIFY(!list(tree)->hasChildNodes());
        return;
    }
    QCOMPARE(list(tree), holder);
    QCOMPARE(guidsOf(holder->verticalChildren()), next);
    for (LineTreeNode* child : holder->verticalChildren()) {
        // A guid that is new in the second document has no earlier object to compare with, such as
        // e in the row "c", "e", "a".
        if (before.contains(child->guid()))
            QCOMPARE(child, before.value(child->guid()));
        QCOMPARE(child->status(), LineTreeSemantics::StatusAttached);
    }
    // One pair of sync signals frames the whole read, however many rows move. A reset would make
    // views drop selection and expansion, so the new order has to come through row changes.
    QCOMPARE(before_.count(), 1);
    QCOMPARE(after.count(), 1);
    QCOMPARE(resets.count(), 0);
}

void tst_JsonWbsLineTree::projectTreeRoundTrip()
{
    // P: TP in the default branch; branch "Bau" with task T3 and sub-project P1, whose default
    // branch holds P2 (empty) and TP2 with its subtask TS; branch "Ä-Planung" with T4.
    const QJsonObject p1 = project("P1", {task("TP2", {task("TS")}), project("P2")}, "Bau");
    const QJsonObject in = document(project("P", {task("TP"), task("T3", {}, "Bau"), p1, task("T4", {}, "Ä-Planung")}));

    LineTree tree;
    QVERIFY(JsonWbsLineTree(&tree).read(in));
    auto* root = qobject_cast<WbsLineTreeProjectRootNode*>(tree.rootNode());
    QVERIFY(root);
    QCOMPARE(root->dataItem()->projectGuid(), QStringLiteral("P"));
    QStringList branches;
    for (const LineTreeNode* branch : root->horizontalChildren())
        branches << qobject_cast<const WbsLineTreeBranchNode*>(branch)->branchName();
    // Branches stand in the order in which the document first names them: TP opens the default
    // branch, T3 opens "Bau", P1 joins it, and T4 opens the last.
    QCOMPARE(branches, QStringList({"", "Bau", "Ä-Planung"}));
    // The count goes through all levels and leaves out the node asked: TP, T3, TP2, TS and T4 make
    // five tasks, P1 and P2 two projects. EntityAny is no wildcard here and counts nothing.
    QCOMPARE(root->countChildren(EntitySemantics::EntityTask), 5);
    QCOMPARE(root->countChildren(EntitySemantics::EntityProject), 2);
    QCOMPARE(root->countChildren(EntitySemantics::EntityAny), 0);
    auto* tp2 = qobject_cast<WbsLineTreeTaskNode*>(tree.findNode("TP2"));
    QVERIFY(tp2);
    QCOMPARE(tp2->dataItem()->taskGuid(), QStringLiteral("TP2"));
    QCOMPARE(tp2->countChildren(EntitySemantics::EntityTask), 1);
    QCOMPARE(tp2->countChildren(EntitySemantics::EntityProject), 0);

    // Has to come before the write, because the display keys checked below are the data items'
    // values and not those read from the document.
    fillDataItems(root);
    QJsonObject out;
    QVERIFY(JsonWbsLineTree(&tree).write(out));
    m_written << out;
    // A sub-project's empty default branch writes nothing: P2 comes back without children.
    QCOMPARE(shape(out.value("rootNode").toObject()), shape(in.value("rootNode").toObject()));
    QCOMPARE(out.value("metaInfo").toObject(), QJsonObject({{"version", 1}}));
    // The path runs from P to P1, its third child, then to TP2 and TS. Comparing the whole object
    // also shows that an unchanged leaf carries no "action", "branch" or "children".
    const QJsonObject ts = QJsonValue(out)["rootNode"]["children"][2]["children"][0]["children"][0].toObject();
    QCOMPARE(ts, QJsonObject({{"guid", "TS"}, {"entityType", "task"}, {"name", "TS"}, {"displayId", 7},
                              {"color", "123456"}, {"priority", "critical"}, {"status", "review"}}));
    const QJsonObject p1Out = QJsonValue(out)["rootNode"]["children"][2].toObject();
    QCOMPARE(p1Out.value("color").toString(), QStringLiteral("ef80abcd"));
    QCOMPARE(p1Out.value("status").toString(), QStringLiteral("paused"));
    QCOMPARE(p1Out.value("priority").toString(), QStringLiteral("low"));

    // Reading what was written changes nothing and keeps every node.
    const QJsonObject again = out;
    LineTreeNode* ts_ = tree.findNode("TS");
    QVERIFY(JsonWbsLineTree(&tree).read(again));
    QCOMPARE(tree.findNode("TS"), ts_);
    QJsonObject outAgain;
    QVERIFY(JsonWbsLineTree(&tree).write(outAgain));
    // Compares the full text, so display keys count as well as the shape. QJsonObject keeps its
    // keys sorted, which makes the text independent of the order of insertion.
    QCOMPARE(QJsonDocument(outAgain).toJson(), QJsonDocument(out).toJson());
}

void tst_JsonWbsLineTree::branchesFollowTheDocument()
{
    LineTree tree;
    QVERIFY(JsonWbsLineTree(&tree).read(
        document(project("P", {task("a", {}, "X"), task("b", {}, "Y"), task("c")}))));
    auto* root = qobject_cast<WbsLineTreeProjectNode*>(tree.rootNode());
    // Guarded pointers, because the next read drops X: x turns null once the branch object is
    // really deleted, where a plain pointer would dangle.
    QPointer<WbsLineTreeBranchNode> x = root->existingBranchNode("X");
    QPointer<WbsLineTreeBranchNode> y = root->existingBranchNode("Y");
    QVERIFY(x && y);
    QVERIFY(!x->emptyNode());
    // emptyNode() does not tell whether a branch is empty: the default branch has one although it
    // holds c, and the named branch X has none.
    QVERIFY(root->existingBranchNode(QString())->emptyNode());

    QAbstractItemModelTester tester(root->horizontalNodes(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Y first now, X gone, the default branch last.
    QVERIFY(JsonWbsLineTree(&tree).read(document(project("P", {task("b", {}, "Y"), task("c"), task("a", {}, "Y")}))));
    QCOMPARE(root->existingBranchNode("Y"), y.data());
    QCOMPARE(root->existingBranchNode("X"), nullptr);
    QCOMPARE(root->horizontalChildren().size(), 2);
    QCOMPARE(root->horizontalChildren().at(0), y.data());
    // Task a has changed from X to Y. Its place follows the document with the other branches'
    // nodes skipped: b, c, a leaves b, a for Y.
    QCOMPARE(guidsOf(y->verticalChildren()), QStringList({"b", "a"}));
    // The dropped branch is deleted by a posted event, and no event loop runs inside a test
    // function, so the event is delivered by hand before x is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!x);

    // No children: one fresh, empty default branch.
    QVERIFY(JsonWbsLineTree(&tree).read(document(project("P"))));
    QCOMPARE(root->horizontalChildren().size(), 1);
    auto* only = qobject_cast<WbsLineTreeBranchNode*>(root->horizontalChildren().at(0));
    QVERIFY(only->branchName().isEmpty());
    QVERIFY(!only->hasChildNodes());
    // A branch answers with its project's guid, so a guid alone does not tell the project node
    // from its branches.
    QCOMPARE(only->guid(), QStringLiteral("P"));
}

void tst_JsonWbsLineTree::writeCarriesActionsAndMoves()
{
    LineTree tree;
    QVERIFY(JsonWbsLineTree(&tree).read(
        document(project("P", {task("a", tasks({"s1", "s2"})), task("b"), task("c", {}, "X")}))));
    auto* root = qobject_cast<WbsLineTreeProjectNode*>(tree.rootNode());
    fillDataItems(root);
    WbsLineTreeBranchNode* main = root->existingBranchNode(QString());
    LineTreeNode* a = tree.findNode("a");
    LineTreeNode* b = tree.findNode("b");
    // Takes b from row 1 to row 0, so the default branch goes from a, b to b, a and notes that its
    // nodes have moved.
    QVERIFY(main->moveNode(b, 1, 0));
    // Marks the node and leaves it in the tree. It is still written, with its subtasks, and the
    // "action" key tells the server what is to happen.
    a->setStatus(LineTreeSemantics::StatusRemove);
    tree.findNode("s2")->setStatus(LineTreeSemantics::StatusAdd);
    tree.findNode("c")->setStatus(LineTreeSemantics::StatusAdd);

    QJsonObject out;
    QVERIFY(JsonWbsLineTree(&tree).write(out));
    // Gives the schema check a document with "action" and "nodesMoved" in it.
    m_written << out;
    const QJsonObject rootOut = out.value("rootNode").toObject();
    // A branch has no object of its own in the document, so the move inside the default branch is
    // written on the project.
    QCOMPARE(rootOut.value("nodesMoved"), QJsonValue(true));
    const QJsonArray children = rootOut.value("children").toArray();
    QCOMPARE(children.size(), 3);
    QCOMPARE(children[0]["guid"].toString(), QStringLiteral("b"));
    // Being moved is no action of the node: b changed its row but not its status, and the parent's
    // flag together with the order of the children says the rest.
    QVERIFY(!children[0].toObject().contains("action"));
    QCOMPARE(children[1]["guid"].toString(), QStringLiteral("a"));
    QCOMPARE(children[1]["action"].toString(), QStringLiteral("remove"));
    QVERIFY(!children[1].toObject().contains("nodesMoved"));
    QCOMPARE(children[1]["children"][0]["guid"].toString(), QStringLiteral("s1"));
    QVERIFY(!children[1]["children"][0].toObject().contains("action"));
    // The mark of s2 is written in its own right, although its parent a is marked for removal.
    QCOMPARE(children[1]["children"][1]["action"].toString(), QStringLiteral("add"));
    QCOMPARE(children[2]["action"].toString(), QStringLiteral("add"));
    QCOMPARE(children[2]["branch"].toString(), QStringLiteral("X"));

    // Writing leaves the nodes as they were; the next read settles them.
    QCOMPARE(a->status(), LineTreeSemantics::StatusRemove);
    QVERIFY(main->nodesMoved());
    // The document decides: a is still listed, so its removal mark gives way to the attached
    // status, and the order b, a counts as settled.
    QVERIFY(JsonWbsLineTree(&tree).read(document(project("P", {task("b"), task("a")}))));
    QCOMPARE(a->status(), LineTreeSemantics::StatusAttached);
    QVERIFY(!main->nodesMoved());
}

// A task counts as invoiced when at least one listed invoice is not known to be deprecated. The
// second column also serves as the expected value for the whole project.
void tst_JsonWbsLineTree::coverageByInvoicesAndOffers_data()
{
    QTest::addColumn<QJsonArray>("invoices");
    QTest::addColumn<bool>("taskInvoiced");

    QTest::newRow("none listed") << QJsonArray() << false;
    QTest::newRow("one sent") << QJsonArray{"i1"} << true;
    QTest::newRow("deprecated only") << QJsonArray{"iDep"} << false;
    QTest::newRow("deprecated, then paid") << QJsonArray{"iDep", "i1"} << true;
    // The guid has no entry in the document's "invoices" table, so no status rules it out, and it
    // counts as covering the task.
    QTest::newRow("not in the table") << QJsonArray{"unknown"} << true;
}

void tst_JsonWbsLineTree::coverageByInvoicesAndOffers()
{
    QFETCH(QJsonArray, invoices);
    QFETCH(bool, taskInvoiced);

    QJsonObject covered = task("t1", {}, "X");
    covered.insert("invoices", invoices);
    covered.insert("offers", QJsonArray{"o1"});
    // The second task is invoiced in every row and has no offer. The project's invoiced flag
    // therefore hangs on t1 alone, while its offered flag stays false although t1 is offered.
    QJsonObject second = task("t2", {}, "X");
    second.insert("invoices", QJsonArray{"i1"});
    const QJsonObject extra{
        {"invoices", QJsonArray{QJsonObject{{"guid", "i1"}, {"status", "paid"}},
                                QJsonObject{{"guid", "iDep"}, {"status", "deprecated"}}}},
        {"offers", QJsonArray{QJsonObject{{"guid", "o1"}, {"status", "pending"}}}}};

    LineTree tree;
    QVERIFY(JsonWbsLineTree(&tree).read(document(project("P", {covered, second}), extra)));
    auto* t1 = qobject_cast<WbsLineTreeNode*>(tree.findNode("t1"));
    QCOMPARE(t1->invoiced(), taskInvoiced);
    QVERIFY(t1->offered());
    // The project is covered when every task directly in its branches is.
    auto* root = qobject_cast<WbsLineTreeNode*>(tree.rootNode());
    // In the row "none listed" t1 is not invoiced and t2 is, so the project is not. With "one
    // sent" both are, and so is the project.
    QCOMPARE(root->invoiced(), taskInvoiced);
    QVERIFY(!root->offered());
}

void tst_JsonWbsLineTree::rootKindFollowsTheDocument()
{
    LineTree tree;
    QSignalSpy rootChanges(&tree, &LineTree::rootNodeChanged);
    QVERIFY(JsonWbsLineTree(&tree).read(document(task("T", tasks({"a"})))));
    // A guarded pointer, so that the comparison after the second read cannot match a new root that
    // happens to sit at the address of a deleted one.
    QPointer<LineTreeNode> taskRoot = tree.rootNode();
    QVERIFY(qobject_cast<WbsLineTreeTaskRootNode*>(taskRoot));
    QVERIFY(JsonWbsLineTree(&tree).read(document(task("T", tasks({"a", "b"})))));
    QCOMPARE(tree.rootNode(), taskRoot.data());
    // The spy was there before the first read: setting the first root counts once, and reading the
    // same task again adds nothing.
    QCOMPARE(rootChanges.count(), 1);

    QVERIFY(JsonWbsLineTree(&tree).read(document(project("P"))));
    QVERIFY(qobject_cast<WbsLineTreeProjectRootNode*>(tree.rootNode()));
    QCOMPARE(rootChanges.count(), 2);
    // The new root's changes reach the tree.
    tree.rootNode()->dirtyObject()->setDirty(true);
    QVERIFY(tree.dirtyObject()->dirty());

    // Has to be announced before the read that warns. Qt Test also fails the test when an
    // announced message does not come, so the warnings themselves are checked too.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Could not identify entityType"));
    QVERIFY(!JsonWbsLineTree(&tree).read(document(node("N", "note"))));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("metaInfo missing"));
    QVERIFY(!JsonWbsLineTree(&tree).read(QJsonObject()));
    // A task below a task's subtasks list stops at the first project; the tasks before it stay.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Only tasks can be task children"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Task not read"));
    QVERIFY(!JsonWbsLineTree(&tree).read(document(task("T", {task("a"), project("X"), task("b")}))));
    // A failed read does not put the earlier tree back: the project root has given way to task T,
    // which keeps a, read before X stopped the list, and lacks b.
    QCOMPARE(guidsOf(tree.rootNode()->verticalChildren()), QStringList({"a"}));
}

void tst_JsonWbsLineTree::savedDocumentsPassTheSchema()
{
    QVERIFY(!m_written.isEmpty());
    const QString schema = QFINDTESTDATA("data/wbssaveddocument.schema.json");
    QVERIFY(!schema.isEmpty());
    // A document the schema must refuse proves that it checks something.
    QJsonObject leaking = m_written.first();
    QJsonObject root = leaking.value("rootNode").toObject();
    root.insert("filtered", true);
    leaking.insert("rootNode", root);

    QJsonArray documents;
    for (const QJsonObject& written : qAsConst(m_written))
        documents.append(written);
    // Goes in last, because the verdicts come back in the order of the documents and the last one
    // is taken off separately below.
    documents.append(leaking);
    // Prints one line for each document, with the first error if there are several. The line count
    // is what ties verdicts to documents.
    static const char* const validate = R"(
import json, sys, jsonschema
schema = json.load(open(sys.argv[1], encoding="utf-8"))
for document in json.load(sys.stdin):
    errors = list(jsonschema.Draft7Validator(schema).iter_errors(document))
    print("valid" if not errors else "invalid: " + errors[0].message)
)";
    QProcess process;
    // With -I Python ignores its environment variables and the user's own packages, so jsonschema
    // has to be installed for the whole system.
    process.start(QStringLiteral("/usr/bin/python3"),
                  {QStringLiteral("-I"), QStringLiteral("-c"), QString::fromLatin1(validate), schema});
    process.write(QJsonDocument(documents).toJson(QJsonDocument::Compact));
    // The script reads its input up to the end before it parses anything. Without closing the
    // channel it would wait for more until the time limit below runs out.
    process.closeWriteChannel();
    QVERIFY(process.waitForFinished(30000));
    // A Python error, such as a jsonschema that cannot be imported, shows up here with its text,
    // before the missing verdicts would give a less telling failure.
    QCOMPARE(QString::fromUtf8(process.readAllStandardError()), QString());
    // Trimming drops the last line break, which would otherwise add an empty entry: two written
    // documents and the refused one have to give exactly three verdicts.
    QStringList verdicts = QString::fromUtf8(process.readAllStandardOutput()).trimmed().split('\n');
    QCOMPARE(verdicts.size(), documents.size());
    QVERIFY2(verdicts.takeLast().startsWith("invalid"), "the schema let a read-only key through");
    for (const QString& verdict : verdicts)
        QCOMPARE(verdict, QStringLiteral("valid"));
}

QTEST_MAIN(tst_JsonWbsLineTree)
#include "tst_jsonwbslinetree.moc"
