// Which nodes of a saved work-breakdown tree count as changed, and in which order, also along a
// long chain.

#include "framework/changedwbsnodes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

// Collects the guids that forEachChangedWbsNode reports, in the order of the calls, so that the
// tests can compare a whole walk with one list. The rows of walk() are small JSON trees, while
// longChain() builds a deep one in memory. They expect an action on a node to mark that node and
// everything below it, parents before their children.
QStringList visited(const QJsonObject& tree)
{
    QStringList guids;
    forEachChangedWbsNode(tree, [&guids](const QString& guid) { guids << guid; });
    return guids;
}

} // namespace

class tst_ChangedWbsNodes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void walk_data();
    void walk();
    void longChain();
};

void tst_ChangedWbsNodes::walk_data()
{
    QTest::addColumn<QString>("tree");
    QTest::addColumn<QStringList>("changed");
    // A has an action and passes it down to B. The root above and the branch of C and D beside it
    // stay unchanged.
    QTest::newRow("branch below the root")
        << R"({"rootNode": {"guid": "R", "children": [
               {"guid": "A", "action": "add", "children": [{"guid": "B", "children": []}]},
               {"guid": "C", "children": [{"guid": "D"}]}]}})"
        << QStringList{"A", "B"};
    QTest::newRow("nothing changed")
        << R"({"rootNode": {"guid": "R", "children": [{"guid": "A", "children": [{"guid": "B"}]}]}})"
        << QStringList();
    QTest::newRow("action at the root, depth first")
        << R"({"rootNode": {"guid": "R", "action": "nodesMoved", "children": [
               {"guid": "A", "children": [{"guid": "B"}]}, {"guid": "C"}]}})"
        << QStringList{"R", "A", "B", "C"};
    // The presence of the key decides, so even an empty action counts. A guid found at two places
    // is reported twice.
    QTest::newRow("any action value, twice the same guid")
        << R"({"rootNode": {"guid": "R", "children": [{"guid": "A", "action": ""},
               {"guid": "X", "children": [{"guid": "A", "action": "remove"}]}]}})"
        << QStringList{"A", "A"};
    QTest::newRow("no root") << R"({"wbsTree": {}})" << QStringList();
    // Children that are not objects are still visited below a changed node and give an empty guid
    // each.
    QTest::newRow("children not objects")
        << R"({"rootNode": {"guid": "R", "action": "add", "children": ["A", 1]}})" << QStringList{"R", "", ""};
}

void tst_ChangedWbsNodes::walk()
{
    QFETCH(QString, tree);
    QFETCH(QStringList, changed);
    const QJsonDocument document = QJsonDocument::fromJson(tree.toUtf8());
    // Without this check a typing error in a row's JSON would yield an empty object, and the rows
    // that expect no guids would pass unnoticed.
    QVERIFY(document.isObject());
    QCOMPARE(visited(document.object()), changed);
}

void tst_ChangedWbsNodes::longChain()
{
    // 10,000 nodes, each the only child of the one before, changed from the middle on.
    constexpr int Depth = 10000;
    // The chain grows from the leaf upwards, because inserting a QJsonObject stores its value: a
    // child must be complete before its parent takes it.
    QJsonObject node{{"guid", QString::number(Depth - 1)}};
    for (int i = Depth - 2; i >= 0; --i) {
        QJsonObject parent{{"guid", QString::number(i)}, {"children", QJsonArray{node}}};
        if (i == Depth / 2)
            parent.insert(QStringLiteral("action"), QStringLiteral("add"));
        node = parent;
    }
    // The action sits on node 5000, so nodes 5000 to 9999 are reported, 5000 in all. A walk that
    // calls itself for each level would nest 10,000 calls here.
    const QStringList guids = visited(QJsonObject{{"rootNode", node}});
    QCOMPARE(guids.size(), Depth / 2);
    QCOMPARE(guids.first(), QString::number(Depth / 2));
    QCOMPARE(guids.last(), QString::number(Depth - 1));
}

QTEST_MAIN(tst_ChangedWbsNodes)
#include "tst_changedwbsnodes.moc"
