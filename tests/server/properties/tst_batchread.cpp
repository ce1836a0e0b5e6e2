// Reading the properties of many entities together (PropertyAccess::readObjects and
// entityIdsFromGuids) against reading them one by one (setEntityId or setEntityFromGuid, then
// readObject), on an account of the application's catalogue whose tasks and boards hold every
// kind of stored value and miss rows of each, with private, deleted and another user's private
// entities, entities of another type, unknown ids and "no entity" among the asked ones.

#include "db/database.h"
#include "protocol/authtoken.h"
#include "schema/applicationids.h"
#include "schema/dbentitycache.h"
#include "schema/propertyaccess.h"
#include "schema/sqlutil.h"
#include "session/authcache.h"
#include "session/session.h"
#include "support/accountusers.h"
#include "support/orvoaccount.h"
#include "support/sqlrows.h"

#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <memory>

using namespace AppServer;

namespace {

constexpr int TaskCount = 14;
constexpr int BoardCount = 3;
constexpr qint32 UnknownId = 999999;
const QString UnknownGuid = QStringLiteral("{00000000-0000-4000-8000-00000000beef}");

} // namespace

class TestBatchRead : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void readObjectsMatchesOneByOne_data();
    void readObjectsMatchesOneByOne();
    void guidsResolveAsOneByOne_data();
    void guidsResolveAsOneByOne();

private:
    QString make(qint32 type, const QString& creator);
    void fillTask(int i, qint32 entityId);
    void run(const QString& sql, const QVariantList& values = {});
    // The ids asked in every row: all tasks and boards, then the odd ones.
    QVector<qint32> askedIds() const;

    QTemporaryDir m_dir;
    Database m_db;
    std::unique_ptr<Session> m_session;
    QStringList m_taskGuids;
    QStringList m_boardGuids;
    QVector<qint32> m_taskIds;
    QVector<qint32> m_boardIds;
    qint32 m_readerId = 0;
};

void TestBatchRead::initTestCase()
{
    OrvoAccount::installApplication();
    QVERIFY(OrvoAccount::openAccount(m_dir, QStringLiteral("batch.db3"), &m_db, QUuid::createUuid().toString()));
    const QString reader = AccountUsers::createUser(&m_db, QStringLiteral("reader"), QStringLiteral("pw"));
    const QString other = AccountUsers::createUser(&m_db, QStringLiteral("other"), QStringLiteral("pw"));
    QVERIFY(!reader.isEmpty() && !other.isEmpty());
    m_readerId = DbEntityCache::instance()->entityIdFromGuid(reader, &m_db);

    // A session acting as the reader, for the values that differ per user.
    m_session = std::make_unique<Session>(&m_db, nullptr);
    AuthToken token;
    token.setUserGuid(reader);
    token.setAccessGranted();
    m_session->authCache()->setCachedToken(&token, QStringLiteral("digest"));

    for (int i = 0; i < TaskCount; ++i) {
        // Every fourth task is the other user's.
        m_taskGuids << make(EntityTypeIds::Task, i % 4 == 3 ? other : reader);
        m_taskIds << DbEntityCache::instance()->entityIdFromGuid(m_taskGuids.last(), &m_db);
        fillTask(i, m_taskIds.last());
    }
    for (int i = 0; i < BoardCount; ++i) {
        m_boardGuids << make(EntityTypeIds::Board, reader);
        m_boardIds << DbEntityCache::instance()->entityIdFromGuid(m_boardGuids.last(), &m_db);
        run(QStringLiteral("INSERT INTO field_name_data (entity_id, field_value) VALUES (?, ?)"),
            {m_boardIds.last(), QStringLiteral("Board %1").arg(i)});
        if (i > 0)
            run(QStringLiteral("INSERT INTO field_archived_data (entity_id, field_value) VALUES (?, 1)"),
                {m_boardIds.last()});
    }
    // Deleted entities are read like live ones; the lists leave them out before.
    run(QStringLiteral("UPDATE entity_data SET deleted = 1 WHERE entity_id = ?"), {m_taskIds.at(5)});
    // The cache forgets what the set-up looked up, so the batch has ids and guids to look up.
    DbEntityCache::instance()->clearDatabaseState();
}

QString TestBatchRead::make(qint32 type, const QString& creator)
{
    return Utility::SqlUtil(&m_db).createEntity(nullptr, type, nullptr, nullptr, creator);
}

void TestBatchRead::run(const QString& sql, const QVariantList& values)
{
    QVERIFY2(SqlRows::run(&m_db, sql, values), qPrintable(sql));
}

// Each value present, missing or in an odd stored form on a pattern of its own.
void TestBatchRead::fillTask(int i, qint32 id)
{
    if (i % 3 != 0)
        run(QStringLiteral("INSERT INTO field_name_data (entity_id, field_value) VALUES (?, ?)"),
            {id, QStringLiteral("Aufgabe %1").arg(i)});
    // privateObject: 1, 0, 2 (reads true) or no row (reads false).
    if (i % 4 != 2)
        run(QStringLiteral("INSERT INTO field_private_data (entity_id, field_value) VALUES (?, ?)"),
            {id, QList<int>{1, 0, 0, 2}.at(i % 4)});
    if (i % 2 == 0)
        run(QStringLiteral("INSERT INTO field_lastmodifiedtime_data (entity_id, field_value, writer_id)"
                           " VALUES (?, ?, ?)"),
            {id, QStringLiteral("2024-03-%1 10:00:00").arg(10 + i), m_readerId});
    if (i % 3 == 1)
        run(QStringLiteral("INSERT INTO field_lastmodifiedtime_private_data (entity_id, field_value, writer_id)"
                           " VALUES (?, ?, ?)"),
            {id, QStringLiteral("2024-04-%1 08:30:00").arg(10 + i), m_readerId});
    // statusHistory: an array, an object, no JSON, no row.
    const QStringList histories{QStringLiteral("[{\"status\":\"open\"}]"), QStringLiteral("{\"a\":1}"),
                                QStringLiteral("kaputt"), QString()};
    if (!histories.at(i % 4).isNull())
        run(QStringLiteral("INSERT INTO field_status_history (entity_id, field_value) VALUES (?, ?)"),
            {id, histories.at(i % 4)});
    if (i % 3 != 2)
        run(QStringLiteral("INSERT INTO field_color_data (entity_id, field_value) VALUES (?, ?)"),
            {id, i % 3 == 0 ? 0x204060 : qint64(0x80ff0000) - qint64(0x100000000)});
    if (i % 5 != 4)
        run(QStringLiteral("INSERT INTO field_priority_data (entity_id, field_value_id) VALUES (?, ?)"),
            {id, 1 + i % 4});
    if (i % 2 == 1)
        run(QStringLiteral("INSERT INTO field_status_data (entity_id, field_value_id) VALUES (?, ?)"),
            {id, i % 4 == 1 ? 3 : 6});
    if (i % 3 == 0)
        run(QStringLiteral("INSERT INTO field_durationestimated_data (entity_id, field_value) VALUES (?, ?)"),
            {id, 60 * i});
}

QVector<qint32> TestBatchRead::askedIds() const
{
    // Another type, an unknown id, "no entity", a negative id and a repeated id among them.
    return m_taskIds + m_boardIds + QVector<qint32>{UnknownId, 0, m_taskIds.at(2), -4, m_taskIds.at(0)};
}

void TestBatchRead::readObjectsMatchesOneByOne_data()
{
    QTest::addColumn<qint32>("bundle");
    QTest::addColumn<QStringList>("properties");

    QTest::newRow("stored, each type") << BundleIds::Task
                                       << QStringList{"name", "privateObject", "lastModifiedTime", "statusHistory",
                                                      "estimatedDuration"};
    QTest::newRow("options") << BundleIds::Task << QStringList{"status", "priority"};
    QTest::newRow("colour, per user, entity by entity")
        << BundleIds::Task
        << QStringList{"color", "lastModifiedTimePrivate", "lastModifiedWriter", "subscribed", "entityType", "creator"};
    QTest::newRow("board list") << BundleIds::Board << QStringList{"name", "color", "archived"};
    QTest::newRow("nothing selected") << BundleIds::Task << QStringList();
}

void TestBatchRead::readObjectsMatchesOneByOne()
{
    QFETCH(qint32, bundle);
    QFETCH(QStringList, properties);

    const QVector<qint32> ids = askedIds();
    QVector<QJsonObject> expected;
    {
        PropertyAccess single(m_session.get(), bundle, PropertyAccess::Remote);
        single.setProperties(properties);
        for (qint32 id : ids) {
            single.setEntityId(id);
            expected << single.readObject();
        }
    }
    DbEntityCache::instance()->clearDatabaseState();
    PropertyAccess batch(m_session.get(), bundle, PropertyAccess::Remote);
    batch.setProperties(properties);
    const QVector<QJsonObject> read = batch.readObjects(ids);
    QCOMPARE(read.size(), expected.size());
    for (int i = 0; i < ids.size(); ++i)
        QCOMPARE(read.at(i), expected.at(i));
    // The fixture holds what the rows claim to compare: some values are present.
    if (!properties.isEmpty())
        QVERIFY(!read.at(bundle == BundleIds::Board ? m_taskIds.size() + 1 : 1).isEmpty());
    QCOMPARE(batch.entityId(), 0);
}

void TestBatchRead::guidsResolveAsOneByOne_data()
{
    QTest::addColumn<bool>("cold");
    QTest::newRow("looked up") << true;
    QTest::newRow("remembered") << false;
}

void TestBatchRead::guidsResolveAsOneByOne()
{
    QFETCH(bool, cold);

    const QStringList guids = m_taskGuids + m_boardGuids
                              + QStringList{UnknownGuid, QString(), m_taskGuids.at(3), QStringLiteral("kein guid")};
    PropertyAccess single(m_session.get(), BundleIds::Task, PropertyAccess::Remote);
    QVector<qint32> expected;
    for (const QString& guid : guids)
        expected << (single.setEntityFromGuid(guid) ? single.entityId() : 0);
    QCOMPARE(expected.count(0), m_boardGuids.size() + 3);

    if (cold)
        DbEntityCache::instance()->clearDatabaseState();
    const PropertyAccess batch(m_session.get(), BundleIds::Task, PropertyAccess::Remote);
    QCOMPARE(batch.entityIdsFromGuids(guids), expected);
    const QVector<qint32> checked =
        m_taskIds + QVector<qint32>(BoardCount + 2, 0) + QVector<qint32>{m_taskIds.at(2), 0, m_taskIds.at(0)};
    QCOMPARE(batch.checkedEntityIds(askedIds()), checked);
}

QTEST_GUILESS_MAIN(TestBatchRead)
#include "tst_batchread.moc"
