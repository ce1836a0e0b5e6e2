// The orders of a work-breakdown save merged in bulk (WbsOrderBatch) against the order store's own
// merge, one ordering after another, on a copy of the template database: two owners start with
// the same rows, one is merged by the store and the other by the batch, and both must end with
// the same rows. Likewise a batch that read only the owners it merges into against one that read
// every owner of the save.

#include "db/database.h"
#include "db/orvosqlquery.h"
#include "generic/genericserver.h"
#include "schema/dbentitycache.h"
#include "schema/sqlutil.h"
#include "support/orvoaccount.h"
#include "support/sqlrows.h"
#include "wbs/wbsorderbatch.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace AppServer;
using Orders = GenericServer::SharedFunctionality;

namespace {

constexpr qint32 TaskType = 7;
constexpr qint32 ProjectType = 8;
constexpr int Option = 3;
constexpr int OtherOption = 4;
constexpr int Subcontext = 0;
const QString UnknownGuid = QStringLiteral("{00000000-0000-4000-8000-00000000beef}");

} // namespace

class TestWbsOrderBatch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void mergesAsTheOrderStore_data();
    void mergesAsTheOrderStore();
    void unchangedOrderingsWriteNothing();
    void ownersNotMergedNeedNotBeRead_data();
    void ownersNotMergedNeedNotBeRead();

private:
    // Labels "a" ... "z" name tasks made on first use; "?" names no entity; "" stays empty.
    QString guid(const QString& label);
    QStringList guids(const QStringList& labels);
    // The rows of owner: "<element label> <position> <option> <subcontext>", sorted.
    QStringList rows(const QString& owner);

    QTemporaryDir m_dir;
    int m_copy = 0;
    std::unique_ptr<Database> m_db;
    QHash<QString, QString> m_guids;
};

void TestWbsOrderBatch::initTestCase()
{
    QVERIFY(m_dir.isValid());
    OrvoAccount::installApplication();
}

void TestWbsOrderBatch::init()
{
    m_guids.clear();
    m_db = std::make_unique<Database>();
    QVERIFY(OrvoAccount::openTemplateCopy(m_dir, QStringLiteral("batch-%1.db3").arg(++m_copy), m_db.get()));
    // The template leaves the administrator's guid to the server; entities need a creator.
    QVERIFY(SqlRows::run(m_db.get(),
                         QStringLiteral("UPDATE entity_data SET guid = '{0d5e0000-0000-4000-8000-000000000001}', "
                                        "creationdate = '2024-01-01 00:00:00' WHERE entity_id = 1")));
}

void TestWbsOrderBatch::cleanup()
{
    m_db.reset();
}

QString TestWbsOrderBatch::guid(const QString& label)
{
    if (label.isEmpty())
        return QString();
    if (label == QLatin1String("?"))
        return UnknownGuid;
    if (!m_guids.contains(label))
        m_guids.insert(label, Utility::SqlUtil(m_db.get()).createEntity(nullptr, TaskType));
    return m_guids.value(label);
}

QStringList TestWbsOrderBatch::guids(const QStringList& labels)
{
    QStringList result;
    for (const QString& label : labels)
        result << guid(label);
    return result;
}

QStringList TestWbsOrderBatch::rows(const QString& owner)
{
    OrvoSqlQuery query(m_db.get());
    query.prepare(QStringLiteral("SELECT IFNULL(e.guid, ''), r.field_value_id, r.field_relative_option_id,"
                                 " r.field_subcontext_id FROM field_order_data r"
                                 " LEFT JOIN entity_data e ON e.entity_id = r.entity_id"
                                 " WHERE r.field_context_id = ?"));
    query.addBindValue(DbEntityCache::instance()->entityIdFromGuid(owner, m_db.get()));
    QStringList result;
    if (!query.exec())
        return {QStringLiteral("failed")};
    while (query.next()) {
        const QString element = query.value(0).toString();
        result << QStringLiteral("%1 %2 %3 %4")
                      .arg(element.isEmpty() ? QStringLiteral("-") : m_guids.key(element, QStringLiteral("!")))
                      .arg(query.value(1).toInt())
                      .arg(query.value(2).toInt())
                      .arg(query.value(3).toInt());
    }
    result.sort();
    return result;
}

void TestWbsOrderBatch::mergesAsTheOrderStore_data()
{
    QTest::addColumn<QStringList>("stored");
    // The merges of one save, one after another, each a comma-separated list ("-": an empty entry).
    QTest::addColumn<QStringList>("merges");

    QTest::newRow("a block moves to its first entry") << QStringList{"a", "b", "c", "d", "e"} << QStringList{"d,b"};
    QTest::newRow("new entries are appended") << QStringList{"a", "b"} << QStringList{"x,y"};
    QTest::newRow("into nothing") << QStringList() << QStringList{"x,y"};
    QTest::newRow("stored gaps stay empty entries") << QStringList{"a", "b", "a"} << QStringList{"x"};
    QTest::newRow("unknown guids share entity 0") << QStringList{"a", "?", "b"} << QStringList{"?,c"};
    QTest::newRow("empty entry merged") << QStringList{"a", "", "b"} << QStringList{"-,c"};
    QTest::newRow("repeat within the merge keeps its last place") << QStringList{"a", "b"} << QStringList{"c,c,a"};
    QTest::newRow("entries left out of the merge keep their place") << QStringList{"a", "b", "c"}
                                                                   << QStringList{"c"};
    // A node reached twice in one tree: the second merge sees what the first made.
    QTest::newRow("two merges of one ordering") << QStringList{"a", "b", "c"} << QStringList{"c,a", "b,x"};
    QTest::newRow("an empty merge changes nothing") << QStringList{"a", "b"} << QStringList{""};
}

void TestWbsOrderBatch::mergesAsTheOrderStore()
{
    QFETCH(QStringList, stored);
    QFETCH(QStringList, merges);

    const QString byStore = Utility::SqlUtil(m_db.get()).createEntity(nullptr, ProjectType);
    const QString byBatch = Utility::SqlUtil(m_db.get()).createEntity(nullptr, ProjectType);
    Orders orders(m_db.get());
    for (const QString& owner : {byStore, byBatch}) {
        QVERIFY(orders.setOrderData(owner, guids(stored), Option, Subcontext));
        // Another ordering of the owner, which no merge touches.
        QVERIFY(orders.setOrderData(owner, guids({"o", "p"}), OtherOption, Subcontext));
    }

    WbsOrderBatch batch(m_db.get());
    QVERIFY(batch.read({byBatch, byStore}, {Option, OtherOption}));
    for (const QString& merge : merges) {
        QStringList labels = merge.isEmpty() ? QStringList() : merge.split(QLatin1Char(','));
        labels.replaceInStrings(QStringLiteral("-"), QString());
        QVERIFY(orders.mergeOrderData(byStore, guids(labels), Option, Subcontext));
        batch.merge(byBatch, guids(labels), Option, Subcontext);
    }
    QVERIFY(batch.write());

    QCOMPARE(rows(byBatch), rows(byStore));
    QCOMPARE(orders.getOrderData(byBatch, Option, Subcontext), orders.getOrderData(byStore, Option, Subcontext));
}

// Rows a merge leaves as they were are not written again.
void TestWbsOrderBatch::unchangedOrderingsWriteNothing()
{
    const QString owner = Utility::SqlUtil(m_db.get()).createEntity(nullptr, ProjectType);
    Orders orders(m_db.get());
    QVERIFY(orders.setOrderData(owner, guids({"a", "b", "c"}), Option, Subcontext));
    const QString rowids = QStringLiteral("SELECT group_concat(rowid) FROM field_order_data");
    OrvoSqlQuery before(m_db.get());
    before.prepare(rowids);
    const QString stored = m_db->stringQuery(before);

    WbsOrderBatch batch(m_db.get());
    QVERIFY(batch.read({owner}, {Option}));
    batch.merge(owner, guids({"b", "c"}), Option, Subcontext);
    QVERIFY(batch.write());

    OrvoSqlQuery after(m_db.get());
    after.prepare(rowids);
    QCOMPARE(m_db->stringQuery(after), stored);
}

void TestWbsOrderBatch::ownersNotMergedNeedNotBeRead_data()
{
    QTest::addColumn<QStringList>("stored");
    // The stored ordering of another owner of the save, into which nothing is merged (a leaf
    // marked moved, whose save merges empty lists).
    QTest::addColumn<QStringList>("leafStored");
    QTest::addColumn<QStringList>("merges");

    QTest::newRow("a move within") << QStringList{"a", "b", "c"} << QStringList{"x", "y"} << QStringList{"c,a"};
    QTest::newRow("an entry added") << QStringList{"a", "b"} << QStringList{"x", "", "y"} << QStringList{"a,b,n"};
    QTest::newRow("an entry left out") << QStringList{"a", "b", "c"} << QStringList{"y", "x"} << QStringList{"b"};
    QTest::newRow("into nothing, beside nothing") << QStringList() << QStringList() << QStringList{"n,m"};
}

// A save reads the orderings only of the owners it merges into: its rows are those of a batch
// that read every owner of the save, and the orderings of the others stay as stored.
void TestWbsOrderBatch::ownersNotMergedNeedNotBeRead()
{
    QFETCH(QStringList, stored);
    QFETCH(QStringList, leafStored);
    QFETCH(QStringList, merges);

    Orders orders(m_db.get());
    // Owner and leaf for the batch that reads both, and for the one that reads the owner only.
    QStringList owners;
    for (int i = 0; i < 4; ++i) {
        owners << Utility::SqlUtil(m_db.get()).createEntity(nullptr, ProjectType);
        QVERIFY(orders.setOrderData(owners.last(), guids(i % 2 == 0 ? stored : leafStored), Option, Subcontext));
    }
    WbsOrderBatch readingAll(m_db.get());
    WbsOrderBatch readingMerged(m_db.get());
    QVERIFY(readingAll.read({owners.at(0), owners.at(1)}, {Option}));
    QVERIFY(readingMerged.read({owners.at(2)}, {Option}));
    for (const QString& merge : merges) {
        const QStringList labels = guids(merge.split(QLatin1Char(',')));
        readingAll.merge(owners.at(0), labels, Option, Subcontext);
        readingAll.merge(owners.at(1), {}, Option, Subcontext);
        readingMerged.merge(owners.at(2), labels, Option, Subcontext);
        readingMerged.merge(owners.at(3), {}, Option, Subcontext);
    }
    QVERIFY(readingAll.write());
    QVERIFY(readingMerged.write());

    QCOMPARE(rows(owners.at(2)), rows(owners.at(0)));
    QCOMPARE(rows(owners.at(3)), rows(owners.at(1)));
    QCOMPARE(orders.getOrderData(owners.at(3), Option, Subcontext).second, guids(leafStored));
}

QTEST_MAIN(TestWbsOrderBatch)
#include "tst_wbsorderbatch.moc"
