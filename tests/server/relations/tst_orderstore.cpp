// The order data store on a copy of the template database: replacing, merging and reading
// orderings, gaps and unknown entries, subcontexts, sorting by an ordering, and the link
// store's manual order kept in the same rows.

#include "db/database.h"
#include "db/orvosqlquery.h"
#include "db/sqltransaction.h"
#include "generic/genericserver.h"
#include "links/linkserver.h"
#include "schema/dbentitycache.h"
#include "schema/dbrelationcache.h"
#include "schema/sqlutil.h"
#include "session/session.h"
#include "support/orvoaccount.h"
#include "support/sqlrows.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace AppServer;
using Orders = GenericServer::SharedFunctionality;

namespace {

// Application type ids, the form createEntity and the link store's type filter are given here; the
// database numbers its entity types separately.
constexpr qint32 TaskType = 7;
constexpr qint32 ProjectType = 8;
// The application's relation type. The link test translates it to a database id before using it as
// an order option.
constexpr qint32 Child = 1;
// Written to field_relative_option_id, which together with owner and subcontext selects one
// ordering.
constexpr int Option = 3;
// No test creates an entity with this guid, so the store cannot resolve it.
const QString UnknownGuid = QStringLiteral("{00000000-0000-4000-8000-00000000beef}");


int count(Database* db, const QString& sql)
{
    OrvoSqlQuery query(db);
    query.prepare(sql);
    return db->intQuery(query);
}

} // namespace

// Each test function and data row gets its own database copy with one project, m_owner, that owns
// the orderings. Store tests write lists as short labels: guids() turns them into entities before
// a call, and labels() turns the answer back for comparison.
class TestOrderStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void orderings_data();
    void orderings();
    void storedGapsReadAsEmptyEntries();
    void subcontextsAreIndependent();
    void withoutDatabaseEverythingFails();
    void sortedByOrdering_data();
    void sortedByOrdering();
    void linkStoreKeepsItsOrderInTheSameRows();

private:
    // Labels "a" ... "z" name tasks made on first use; "?" names no entity; "" stays empty.
    QString guid(const QString& label);
    QStringList guids(const QStringList& labels);
    QStringList labels(const QStringList& guids) const;

    QTemporaryDir m_dir;
    // Raised before each copy is named, giving orders-1.db3, orders-2.db3 and so on, because m_dir
    // is shared by the whole run.
    int m_copy = 0;
    // Declared after m_dir, so it is destroyed before the directory that holds its file.
    std::unique_ptr<Database> m_db;
    QString m_owner;
    // Label to guid for the current copy. The guids mean nothing in the next copy, hence the clear
    // in init().
    QHash<QString, QString> m_guids;
};

void TestOrderStore::initTestCase()
{
    QVERIFY(m_dir.isValid());
    OrvoAccount::installApplication();
}

void TestOrderStore::init()
{
    m_guids.clear();
    m_db = std::make_unique<Database>();
    QVERIFY(OrvoAccount::openTemplateCopy(m_dir, QStringLiteral("orders-%1.db3").arg(++m_copy), m_db.get()));
    // The template leaves the administrator's guid to the server; entities need a creator.
    QVERIFY(SqlRows::run(m_db.get(),
                         QStringLiteral("UPDATE entity_data SET guid = '{0d5e0000-0000-4000-8000-000000000001}', "
                                        "creationdate = '2024-01-01 00:00:00' WHERE entity_id = 1")));
    // Has to follow the update above, since creating an entity needs a creator with a guid.
    m_owner = Utility::SqlUtil(m_db.get()).createEntity(nullptr, ProjectType);
    QVERIFY(!m_owner.isEmpty());
}

void TestOrderStore::cleanup()
{
    m_db.reset();
}

// Creates a task the first time a label is seen and returns the same guid afterwards: guids({"a",
// "b", "a"}) makes two tasks and gives three entries, the first equal to the third. The two
// special labels are handled first and never enter m_guids.
QString TestOrderStore::guid(const QString& label)
{
    if (label.isEmpty())
        return QString();
    if (label == QLatin1String("?"))
        return UnknownGuid;
    if (!m_guids.contains(label))
        m_guids.insert(label, Utility::SqlUtil(m_db.get()).createEntity(nullptr, TaskType));
    return m_guids.value(label);
}

QStringList TestOrderStore::guids(const QStringList& labels)
{
    QStringList result;
    for (const QString& label : labels)
        result << guid(label);
    return result;
}

// Looks guids up by value in m_guids. A gap stays empty, while a guid that no label made becomes
// "!", which no expected list contains. UnknownGuid is not in the map either, so a store that
// handed it back instead of a gap would fail the comparison.
QStringList TestOrderStore::labels(const QStringList& guids) const
{
    QStringList result;
    for (const QString& guid : guids)
        result << (guid.isEmpty() ? QString() : m_guids.key(guid, QStringLiteral("!")));
    return result;
}

void TestOrderStore::orderings_data()
{
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QStringList>("merged");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("rows");
    // stored is written with setOrderData, then merged (when not empty) with mergeOrderData;
    // rows counts what is kept: one per distinct entry, entries naming no entity (a gap that a
    // merge wrote back among them) sharing one under entity 0.
    QTest::newRow("empty") << QStringList() << QStringList() << QStringList() << 0;
    QTest::newRow("replaced in order") << QStringList{"c", "a", "b"} << QStringList() << QStringList{"c", "a", "b"}
                                       << 3;
    // The task a has one row, which ends at position 2; b is at 1. Position 0 is left without a
    // row and reads as a gap, so three entries come back from two rows.
    QTest::newRow("repeat keeps its last place") << QStringList{"a", "b", "a"} << QStringList()
                                                 << QStringList{"", "b", "a"} << 2;
    QTest::newRow("unknown guid reads as a gap") << QStringList{"a", "?", "b"} << QStringList()
                                                 << QStringList{"a", "", "b"} << 3;
    // Both unknown entries share the row of entity 0. It has to keep the last position, 2, or the
    // list read back would end at a.
    QTest::newRow("several unknown guids") << QStringList{"?", "a", "?"} << QStringList()
                                           << QStringList{"", "a", ""} << 2;
    // The merged guids become one block in their merged order, at the earliest place any of them
    // had. Here b was at 1 and d at 3: without them a, c, e remain, and d, b goes in at index 1.
    QTest::newRow("merge moves a block") << QStringList{"a", "b", "c", "d", "e"} << QStringList{"d", "b"}
                                         << QStringList{"a", "d", "b", "c", "e"} << 5;
    QTest::newRow("merge appends new guids") << QStringList{"a", "b"} << QStringList{"x", "y"}
                                             << QStringList{"a", "b", "x", "y"} << 4;
    // The earliest place of c and a is 0, so the block comes first and b moves behind it.
    QTest::newRow("merge of stored guids only") << QStringList{"a", "b", "c"} << QStringList{"c", "a"}
                                                << QStringList{"c", "a", "b"} << 3;
    QTest::newRow("merge into nothing") << QStringList() << QStringList{"x", "y"} << QStringList{"x", "y"}
                                        << 2;
    // The stored list reads as gap, b, a. Merging x writes all four entries back, and the former
    // gap now takes a row under entity 0, which makes four rows instead of two.
    QTest::newRow("gaps pass through a merge") << QStringList{"a", "b", "a"} << QStringList{"x"}
                                               << QStringList{"", "b", "a", "x"} << 4;
}

void TestOrderStore::orderings()
{
    QFETCH(QStringList, stored);
    QFETCH(QStringList, merged);
    QFETCH(QStringList, expected);
    QFETCH(int, rows);

    // The first ordering uses z and y, labels that no data row uses, so anything left of it shows
    // in the list or in the row count.
    Orders orders(m_db.get());
    // An earlier ordering is replaced whole, not merged.
    QVERIFY(orders.setOrderData(m_owner, guids({"z", "y"}), Option, 0));
    QVERIFY(orders.setOrderData(m_owner, guids(stored), Option, 0));
    if (!merged.isEmpty())
        QVERIFY(orders.mergeOrderData(m_owner, guids(merged), Option, 0));
    const Orders::OrderData read = orders.getOrderData(m_owner, Option, 0);
    QVERIFY(read.first);
    QCOMPARE(labels(read.second), expected);
    // Counts the whole table without a filter, so rows left over from the first ordering are
    // counted too. The row "empty" expects 0 for that reason.
    QCOMPARE(count(m_db.get(), QStringLiteral("SELECT COUNT(*) FROM field_order_data")), rows);
}

void TestOrderStore::storedGapsReadAsEmptyEntries()
{
    // Rows of other writers may leave any positions free.
    const qint32 owner = DbEntityCache::instance()->entityIdFromGuid(m_owner, m_db.get());
    const QStringList tasks = guids({"a", "b", "c"});
    // field_value_id holds the position and field_context_id the owner. Task a goes to 5, b to 0
    // and c to 2, so the list has six entries, the highest position plus one, with gaps at 1, 3
    // and 4.
    const QList<int> positions{5, 0, 2};
    for (int i = 0; i < tasks.size(); ++i) {
        QVERIFY(SqlRows::run(m_db.get(),
                    QStringLiteral("INSERT INTO field_order_data (entity_id, field_value_id, field_context_id, "
                                   "field_relative_option_id, field_subcontext_id) VALUES (?, ?, ?, ?, 0)"),
                    {DbEntityCache::instance()->entityIdFromGuid(tasks.at(i), m_db.get()), positions.at(i), owner,
                     Option}));
    }
    const Orders::OrderData read = Orders(m_db.get()).getOrderData(m_owner, Option, 0);
    QVERIFY(read.first);
    QCOMPARE(labels(read.second), QStringList({"b", "", "c", "", "", "a"}));
}

void TestOrderStore::subcontextsAreIndependent()
{
    Orders orders(m_db.get());
    const QString branch = guid("branch");
    // A subcontext is named by the entity id of the branch, while 0 stands for the ordering
    // outside any branch.
    const int branchId = DbEntityCache::instance()->entityIdFromGuid(branch, m_db.get());
    QVERIFY(orders.setOrderData(m_owner, guids({"a", "b"}), Option, 0));
    QVERIFY(orders.setOrderData(m_owner, guids({"c"}), Option, branchId));
    QVERIFY(orders.mergeOrderData(m_owner, guids({"d"}), Option, branchId));
    // Another option of the same owner is a list of its own, and not one of its subcontexts.
    QVERIFY(orders.setOrderData(m_owner, guids({"e"}), Option + 1, 7));

    QCOMPARE(labels(orders.getOrderData(m_owner, Option, 0).second), QStringList({"a", "b"}));
    QCOMPARE(labels(orders.getOrderData(m_owner, Option, branchId).second), QStringList({"c", "d"}));
    // An empty list clears subcontext 0 alone; the branch keeps c and d.
    QVERIFY(orders.setOrderData(m_owner, {}, Option, 0));
    QCOMPARE(labels(orders.getOrderData(m_owner, Option, branchId).second), QStringList({"c", "d"}));
    // Gives subcontext 0 an entry again, so that the listing below has two subcontexts to report.
    QVERIFY(orders.setOrderData(m_owner, guids({"b"}), Option, 0));

    auto subcontexts = orders.getOrderSubcontexts(m_owner, Option);
    // Sorted first so that the comparison does not depend on the order in which the store lists
    // them.
    std::sort(subcontexts.begin(), subcontexts.end());
    const QList<QPair<int, QString>> expected{{0, QString()}, {branchId, branch}};
    QCOMPARE(subcontexts, expected);
    // The task a is an entry in an ordering here but owns none itself.
    QVERIFY(orders.getOrderSubcontexts(guid("a"), Option).isEmpty());
}

void TestOrderStore::withoutDatabaseEverythingFails()
{
    // The cast picks the constructor that takes a session, as a bare nullptr would fit the
    // database one as well.
    Orders orders(static_cast<Session*>(nullptr));
    QVERIFY(!orders.setOrderData(m_owner, guids({"a"}), Option, 0));
    QVERIFY(!orders.getOrderData(m_owner, Option, 0).first);
    QVERIFY(!orders.mergeOrderData(m_owner, guids({"a"}), Option, 0));
    // Merging nothing succeeds even without a database, unlike the merge of one guid above.
    QVERIFY(orders.mergeOrderData(m_owner, {}, Option, 0));
    QVERIFY(orders.getOrderSubcontexts(m_owner, Option).isEmpty());
}

// The labels serve as plain strings here, because sorting compares entries and needs no entities.
void TestOrderStore::sortedByOrdering_data()
{
    QTest::addColumn<QStringList>("list");
    QTest::addColumn<QStringList>("ordering");
    QTest::addColumn<QStringList>("expected");
    // Guids the ordering lacks rank with its first entry and keep their relative order.
    QTest::newRow("missing guids stay stable") << QStringList{"z", "q", "x"} << QStringList{"x", "y", "z"}
                                               << QStringList{"q", "x", "z"};
    QTest::newRow("empty ordering keeps the list") << QStringList{"z", "q", "x"} << QStringList()
                                                   << QStringList{"z", "q", "x"};
    QTest::newRow("reversed") << QStringList{"a", "b", "c"} << QStringList{"c", "b", "a"}
                              << QStringList{"c", "b", "a"};
    // Only the relative places count: b is at 1 and a at 3.
    QTest::newRow("gaps do not matter") << QStringList{"a", "b"} << QStringList{"", "b", "", "a"}
                                        << QStringList{"b", "a"};
    QTest::newRow("repeat counts at its last place") << QStringList{"a", "b"} << QStringList{"a", "b", "a"}
                                                     << QStringList{"b", "a"};
}

void TestOrderStore::sortedByOrdering()
{
    QFETCH(QStringList, list);
    QFETCH(QStringList, ordering);
    QFETCH(QStringList, expected);
    // Sorts list in place. The pair has the form getOrderData returns, a success flag and the
    // entries.
    Orders::sorted(list, {true, ordering});
    QCOMPARE(list, expected);
}

void TestOrderStore::linkStoreKeepsItsOrderInTheSameRows()
{
    // The link store files its order under the database id of the relation type, so the order
    // store must be asked with this translated id and not with Child.
    const int option = DbRelationCache::instance()->dbIdFromType(Child, m_db.get());
    QVERIFY(option > 0);
    Session session(m_db.get(), nullptr);
    LinkServer::SharedFunctionality links(&session);
    Orders orders(&session);

    // Reordered by the link store, read by the order store.
    QVERIFY(links.setLinks(Child, m_owner, {TaskType}, guids({"c", "a", "?", "b"})));
    QCOMPARE(labels(orders.getOrderData(m_owner, option, 0).second), QStringList({"c", "a", "b"}));

    // Reordered by the order store, read by the link store (also one without a session).
    QVERIFY(orders.setOrderData(m_owner, guids({"b", "c", "a"}), option, 0));
    QCOMPARE(labels(links.getLinks(m_owner, Child, {TaskType})), QStringList({"b", "c", "a"}));
    // An empty type list does not filter by type, so the same three tasks come back.
    QCOMPARE(labels(LinkServer::SharedFunctionality(m_db.get()).getLinks(m_owner, Child, {})),
             QStringList({"b", "c", "a"}));
}

QTEST_GUILESS_MAIN(TestOrderStore)
#include "tst_orderstore.moc"
