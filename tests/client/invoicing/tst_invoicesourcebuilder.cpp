// How a work breakdown becomes invoice lines: which parts count as billed, the walk order, the
// billed period, and what the offer's spawned work breakdown looks like on the wire.

#include "application/orvoapplication.h"
#include "framework/entitysemantics.h"
#include "invoicing/invoicesourcebuilder.h"
#include "invoicing/offerprojectspawner.h"
#include "schema/dbentitycache.h"
#include "schema/statusdb.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

// Builds small work breakdown trees as JSON and checks which of their parts end up as invoice
// lines, and the reverse path from an offer to a new tree. The invoice list is first indexed by
// guid, and that index then decides for each part whether another invoice already bills it. The
// tree walk uses the same index to collect lines and the billed period. Entity types and statuses
// are registered in shared instances before the first test, because the trees and invoices carry
// them as plain names.
class tst_InvoiceSourceBuilder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void billedElsewhere_data();
    void billedElsewhere();
    void walkTakesUnbilledPartsInTreeOrder();
    void childlessRootIsItsOwnLine();
    void spawnedTreeAddsEveryCreatedObject();

private:
    static QJsonObject node(const QString& guid, const QString& type, const QStringList& invoices = {},
                            const QJsonArray& children = {}, const QString& start = {}, const QString& finish = {});
};

// Makes one tree node in the shape the builder reads; the guid doubles as the name, so a test has
// only one label to follow.
QJsonObject tst_InvoiceSourceBuilder::node(const QString& guid, const QString& type, const QStringList& invoices,
                                           const QJsonArray& children, const QString& start, const QString& finish)
{
    QJsonObject properties;
    // An empty date leaves the key out altogether, so a node can have a start without a finish, or
    // neither.
    if (!start.isEmpty())
        properties.insert(QStringLiteral("startDate"), start);
    if (!finish.isEmpty())
        properties.insert(QStringLiteral("finishDate"), finish);
    return QJsonObject{{QStringLiteral("guid"), guid},
                       {QStringLiteral("name"), guid},
                       {QStringLiteral("entityType"), type},
                       {QStringLiteral("invoices"), QJsonArray::fromStringList(invoices)},
                       {QStringLiteral("children"), children},
                       {QStringLiteral("additionalProperties"), properties}};
}

void tst_InvoiceSourceBuilder::initTestCase()
{
    // The entity type and status names in the trees are the application's.
    OrvoApplication app;
    // Qt Test runs this slot once before all the others, so the lists filled here serve every test
    // in the class.
    QList<AppServer::EntityType*> types;
    app.createEntityTypes(types);
    AppServer::DbEntityCache::instance()->setEntityTypes(types);
    QList<AppServer::StatusType*> statuses;
    app.createStatusTypes(statuses);
    AppServer::StatusDb::instance()->setStatusTypes(statuses);
}

void tst_InvoiceSourceBuilder::billedElsewhere_data()
{
    QTest::addColumn<QStringList>("invoices");
    QTest::addColumn<bool>("billed");
    QTest::newRow("no invoice") << QStringList{} << false;
    // "archived" stands for an invoice whose status is "deprecated" in the list below; such an
    // invoice leaves the part free to be billed again.
    QTest::newRow("archived invoice") << QStringList{"archived"} << false;
    QTest::newRow("sent invoice") << QStringList{"sent"} << true;
    QTest::newRow("the edited invoice itself") << QStringList{"own"} << false;
    QTest::newRow("own and archived") << QStringList{"own", "archived"} << false;
    // One counting invoice is enough, even when it comes after one that doesn't count, so a check
    // of the first entry alone would fail here.
    QTest::newRow("archived, then paid") << QStringList{"archived", "paid"} << true;
    // Not in the answer's list: nothing says it was archived.
    QTest::newRow("unknown invoice") << QStringList{"missing"} << true;
}

void tst_InvoiceSourceBuilder::billedElsewhere()
{
    QFETCH(QStringList, invoices);
    QFETCH(bool, billed);
    const auto known = InvoiceSourceBuilder::invoicesByGuid(QJsonArray{
        QJsonObject{{"guid", "archived"}, {"status", "deprecated"}},
        QJsonObject{{"guid", "sent"}, {"status", "pending"}},
        QJsonObject{{"guid", "paid"}, {"status", "paid"}},
        QJsonObject{{"guid", "own"}, {"status", "open"}},
        QJsonObject{{"guid", ""}, {"status", "open"}}});
    // The third argument is the guid of the invoice being edited; its own claim on a part must not
    // block that part.
    QCOMPARE(InvoiceSourceBuilder::isBilledElsewhere(node("T", "task", invoices), known, QStringLiteral("own")),
             billed);
}

// P holds T1 (billed, with an unbilled child T1a), S (a sub-project with T3) and T2. The root
// never becomes a line of its own; a billed part gives way to its children; a project line
// covers its whole subtree; the period runs over the unbilled tasks anywhere in the tree.
void tst_InvoiceSourceBuilder::walkTakesUnbilledPartsInTreeOrder()
{
    // T1's dates span the whole year on purpose: if a billed task counted towards the period, both
    // ends would come out wrong.
    const QJsonObject root = node(
        "P", "project", {},
        QJsonArray{node("T1", "task", {"sent"}, QJsonArray{node("T1a", "task", {}, {}, "2024-03-04 08:00:00")},
                        "2024-01-01 08:00:00", "2024-12-31 08:00:00"),
                   node("S", "project", {}, QJsonArray{node("T3", "task", {}, {}, "", "2024-03-20 17:00:00")}),
                   node("T2", "task", {}, {}, "2024-03-06 09:00:00", "2024-03-08 10:00:00")});
    const auto invoices = InvoiceSourceBuilder::invoicesByGuid(QJsonArray{QJsonObject{{"guid", "sent"}, {"status", "pending"}}});

    const auto tree = InvoiceSourceBuilder::linesOfTree(root, invoices, QString());

    // A failed QCOMPARE leaves the test function, so the at() calls below can't run past the end
    // of a shorter list. T1a comes first because it takes the place of its billed parent, and T3
    // is absent because S stands for it.
    QCOMPARE(tree.lines.size(), 3);
    QCOMPARE(tree.lines.at(0), qMakePair(QStringLiteral("T1a"), int(EntitySemantics::EntityTask)));
    QCOMPARE(tree.lines.at(1), qMakePair(QStringLiteral("S"), int(EntitySemantics::EntityProject)));
    QCOMPARE(tree.lines.at(2), qMakePair(QStringLiteral("T2"), int(EntitySemantics::EntityTask)));
    // The start is the earlier of T1a's 4 March and T2's 6 March. The finish is the later of T3's
    // 20 March and T2's 8 March, so T3 counts although it has no line. The strings name no zone
    // and are expected to be read as UTC.
    QCOMPARE(tree.earliestStart, QDateTime(QDate(2024, 3, 4), QTime(8, 0), Qt::UTC));
    QCOMPARE(tree.latestFinish, QDateTime(QDate(2024, 3, 20), QTime(17, 0), Qt::UTC));
}

void tst_InvoiceSourceBuilder::childlessRootIsItsOwnLine()
{
    // With no children to stand in for it, the root itself becomes the line. No node has a date,
    // so the start stays invalid.
    const auto lonely = InvoiceSourceBuilder::linesOfTree(node("P", "project"), {}, QString());
    QCOMPARE(lonely.lines.size(), 1);
    QCOMPARE(lonely.lines.first().first, QStringLiteral("P"));
    QVERIFY(!lonely.earliestStart.isValid());

    // The invoice list is empty, so "missing" can't be looked up and counts as billed; with no
    // children to fall back on, nothing is left to invoice.
    const auto billed = InvoiceSourceBuilder::linesOfTree(node("P", "project", {"missing"}), {}, QString());
    QVERIFY(billed.lines.isEmpty());
}

void tst_InvoiceSourceBuilder::spawnedTreeAddsEveryCreatedObject()
{
    OfferProjectSpawner::Node root{"{root}", "Angebot 7", EntitySemantics::EntityProject, nullptr};
    const QVector<OfferProjectSpawner::Node> children{
        {"{t1}", "Planung", EntitySemantics::EntityTask, nullptr},
        {"{p3}", "Umsetzung", EntitySemantics::EntityProject, nullptr}};
    // Only the children carry "action": "add"; the root goes without it. Comparing whole objects
    // also catches extra keys, while key order has no effect and the order of the children does.
    const QJsonObject expected = QJsonDocument::fromJson(R"({
        "metaInfo": {"version": 1},
        "rootNode": {"guid": "{root}", "name": "Angebot 7", "entityType": "project", "children": [
            {"guid": "{t1}", "name": "Planung", "entityType": "task", "action": "add"},
            {"guid": "{p3}", "name": "Umsetzung", "entityType": "project", "action": "add"}]}})").object();
    QCOMPARE(OfferProjectSpawner::tree(root, children), expected);
}

// The guiless main creates a QCoreApplication, so the test needs no display. The moc include must
// follow because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(tst_InvoiceSourceBuilder)
#include "tst_invoicesourcebuilder.moc"
