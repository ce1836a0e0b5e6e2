// Reading the properties of many entities together (PropertyAccess::readObjects, readVariantMaps
// and entityIdsFromGuids) against reading them one by one (setEntityId or setEntityFromGuid, then
// readObject), on an account of the application's catalogue whose tasks and boards hold every
// kind of stored value and miss rows of each, with private, deleted and another user's private
// entities, entities of another type, unknown ids and "no entity" among the asked ones. The
// tasks also hang in a tree of projects (nested projects, a deleted project, tasks without a
// project, a cycle of old links, links to deleted entities) with branches, subscribers,
// favourites, tags and boards, for the properties that walk links; and a batch whose statement
// fails answers as the one-by-one reads do. Some tasks link date events, for their planning
// dates.

#include "db/database.h"
#include "schema/dbrelationcache.h"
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
#include "timetracking/controllingserversharedfunctionality.h"

#include <QDataStream>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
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

// The bytes that a list answer of these objects carries: the stream keeps each value's type,
// which comparing variants glosses over (a qlonglong equals an int, an empty text a null one).
QByteArray wireBytes(const QVariantList& objects)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << objects;
    return bytes;
}

// The answer that the JSON objects gave as a list.
QVariantList asAnswer(const QVector<QJsonObject>& objects)
{
    QJsonArray array;
    for (const QJsonObject& object : objects)
        array.append(object);
    return array.toVariantList();
}

QVariantList asList(const QVector<QVariantMap>& maps)
{
    QVariantList list;
    for (const QVariantMap& map : maps)
        list.append(map);
    return list;
}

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
    void failedBatchReadsOneByOne_data();
    void failedBatchReadsOneByOne();

private:
    QString make(qint32 type, const QString& creator);
    void fillTask(int i, qint32 entityId);
    void linkTasks(qint32 reader, qint32 other);
    void linkDateEvents();
    qint32 makeId(qint32 type, const QString& name);
    void link(qint32 from, qint32 to, qint32 linkType, qint32 context = 0);
    // The objects that setEntityId and readObject give for each id.
    QVector<QJsonObject> oneByOne(qint32 bundle, const QStringList& properties, const QVector<qint32>& ids);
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
    QString m_readerGuid;
    qint32 m_readerId = 0;
};

void TestBatchRead::initTestCase()
{
    OrvoAccount::installApplication();
    QVERIFY(OrvoAccount::openAccount(m_dir, QStringLiteral("batch.db3"), &m_db, QUuid::createUuid().toString()));
    const QString reader = AccountUsers::createUser(&m_db, QStringLiteral("reader"), QStringLiteral("pw"));
    const QString other = AccountUsers::createUser(&m_db, QStringLiteral("other"), QStringLiteral("pw"));
    QVERIFY(!reader.isEmpty() && !other.isEmpty());
    m_readerGuid = reader;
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
    linkTasks(m_readerId, DbEntityCache::instance()->entityIdFromGuid(other, &m_db));
    // Deleted entities are read like live ones; the lists leave them out before.
    run(QStringLiteral("UPDATE entity_data SET deleted = 1 WHERE entity_id = ?"), {m_taskIds.at(5)});
    // The cache forgets what the set-up looked up, so the batch has ids and guids to look up.
    DbEntityCache::instance()->clearDatabaseState();
}

QString TestBatchRead::make(qint32 type, const QString& creator)
{
    return Utility::SqlUtil(&m_db).createEntity(nullptr, type, nullptr, nullptr, creator);
}

qint32 TestBatchRead::makeId(qint32 type, const QString& name)
{
    const qint32 id = DbEntityCache::instance()->entityIdFromGuid(make(type, m_readerGuid), &m_db);
    run(QStringLiteral("INSERT INTO field_name_data (entity_id, field_value) VALUES (?, ?)"), {id, name});
    return id;
}

void TestBatchRead::link(qint32 from, qint32 to, qint32 linkType, qint32 context)
{
    run(QStringLiteral("INSERT INTO field_relative_data (entity_id, field_value_id, field_option_id, field_context_id)"
                       " VALUES (?, ?, ?, ?)"),
        {from, to, DbRelationCache::instance()->dbIdFromType(linkType, &m_db), context});
}

// Task i by index; the comments name what each one's walk meets.
void TestBatchRead::linkTasks(qint32 reader, qint32 other)
{
    const QVector<qint32>& t = m_taskIds;
    const qint32 root = makeId(EntityTypeIds::Project, QStringLiteral("Wurzel"));
    const qint32 nested = makeId(EntityTypeIds::Project, QStringLiteral("Unterprojekt"));
    const qint32 gone = makeId(EntityTypeIds::Project, QStringLiteral("Gelöscht"));
    const qint32 alone = makeId(EntityTypeIds::Project, QStringLiteral("Allein"));
    const qint32 branch = makeId(EntityTypeIds::Tag, QStringLiteral("Zweig"));
    const qint32 goneTag = makeId(EntityTypeIds::Tag, QStringLiteral("Alt"));
    const qint32 deletedUser = makeId(EntityTypeIds::User, QStringLiteral("weg"));
    QVector<qint32> tags;
    for (int k = 0; k < 3; ++k)
        tags << makeId(EntityTypeIds::Tag, QStringLiteral("Thema %1").arg(k));
    run(QStringLiteral("UPDATE entity_data SET deleted = 1 WHERE entity_id IN (?, ?, ?)"), {gone, goneTag, deletedUser});

    link(root, nested, LinkTypeIds::Child);
    link(nested, t.at(0), LinkTypeIds::Child);  // project, nested in another
    link(t.at(0), t.at(1), LinkTypeIds::Child); // a task below a task
    link(t.at(1), t.at(6), LinkTypeIds::Child); // two tasks deep
    link(gone, t.at(2), LinkTypeIds::Child);    // only a deleted project
    link(alone, t.at(4), LinkTypeIds::Child);   // a project without parent
    link(t.at(8), t.at(9), LinkTypeIds::Child); // a cycle of old links
    link(t.at(9), t.at(8), LinkTypeIds::Child);
    link(t.at(5), t.at(10), LinkTypeIds::Child); // below the deleted task
    link(root, t.at(11), LinkTypeIds::Child);    // two parents
    link(t.at(0), t.at(11), LinkTypeIds::Child);
    // t3, t7, t12, t13: no parent at all.

    link(nested, t.at(0), LinkTypeIds::Branch, branch);
    link(root, t.at(1), LinkTypeIds::Branch, goneTag);
    link(alone, t.at(4), LinkTypeIds::Branch, t.at(3)); // a context that is no tag
    link(root, t.at(6), LinkTypeIds::Branch);           // without context

    for (int i : {0, 1, 4, 6, 11, 12}) {
        link(t.at(i), reader, LinkTypeIds::Subscription);
        if (i % 2 == 0)
            link(t.at(i), other, LinkTypeIds::Subscription);
    }
    link(t.at(3), deletedUser, LinkTypeIds::Subscription);
    link(t.at(3), other, LinkTypeIds::Subscription);
    link(reader, t.at(0), LinkTypeIds::Favorite);
    link(other, t.at(1), LinkTypeIds::Favorite);
    link(reader, t.at(7), LinkTypeIds::Favorite);
    link(m_boardIds.at(0), t.at(0), LinkTypeIds::Child);
    link(m_boardIds.at(1), t.at(0), LinkTypeIds::Child);
    link(m_boardIds.at(1), t.at(3), LinkTypeIds::Child);

    // The subscribers of t0 in a manual order of their own.
    const qint32 subscription = DbRelationCache::instance()->dbIdFromType(LinkTypeIds::Subscription, &m_db);
    run(QStringLiteral("INSERT INTO field_order_data (entity_id, field_value_id, field_context_id,"
                       " field_relative_option_id, field_subcontext_id) VALUES (?, 0, ?, ?, 0), (?, 1, ?, ?, 0)"),
        {other, t.at(0), subscription, reader, t.at(0), subscription});
    for (int i = 0; i < TaskCount; i += 2) {
        for (int k = 0; k < 1 + i % 3; ++k)
            run(QStringLiteral("INSERT INTO field_tag_data (entity_id, field_value_id) VALUES (?, ?)"),
                {t.at(i), tags.at((i + k) % 3)});
    }
    run(QStringLiteral("INSERT INTO field_tag_data (entity_id, field_value_id) VALUES (?, ?)"), {t.at(2), goneTag});
    // Tag order of t2: the last tag first.
    run(QStringLiteral("INSERT INTO field_order_data (entity_id, field_value_id, field_context_id) VALUES (?, 0, ?)"),
        {tags.at(1), t.at(2)});
    run(QStringLiteral("INSERT INTO field_responsibleuser_data (entity_id, field_value_id) VALUES (?, ?), (?, ?)"),
        {t.at(0), reader, t.at(3), other});
    linkDateEvents();
}

// Planning dates through date events: t0 has two due events, t1 a deleted one and a start
// event that t6 shares, t4 one without a date; t3's own date field is no planning date of a task.
void TestBatchRead::linkDateEvents()
{
    using DateEvents = ControllingServer::SharedFunctionality;
    const qint32 end = DateEvents::linkTypeFromEventType(DateEvents::DueDate);
    const qint32 begin = DateEvents::linkTypeFromEventType(DateEvents::EstimatedStart);
    const QVector<qint32>& t = m_taskIds;
    QVector<qint32> events;
    for (int k = 0; k < 5; ++k)
        events << makeId(EntityTypeIds::Event, QStringLiteral("Termin %1").arg(k));
    run(QStringLiteral("UPDATE entity_data SET deleted = 1 WHERE entity_id = ?"), {events.at(2)});
    const QString due = QStringLiteral("INSERT INTO field_duedate_data (entity_id, field_value) VALUES (?, ?)");
    run(due, {events.at(0), QStringLiteral("2024-05-01 12:00:00")});
    run(due, {events.at(1), QStringLiteral("2024-06-02 08:00:00")});
    run(due, {events.at(2), QStringLiteral("2024-07-03 09:00:00")});
    run(due, {t.at(3), QStringLiteral("2024-08-04 10:00:00")});
    run(QStringLiteral("INSERT INTO field_startdateestimated_data (entity_id, field_value) VALUES (?, ?)"),
        {events.at(3), QStringLiteral("2024-04-05 07:15:00")});
    link(t.at(0), events.at(1), end);
    link(t.at(0), events.at(0), end);
    link(t.at(1), events.at(2), end);
    link(t.at(1), events.at(3), begin);
    link(t.at(6), events.at(3), begin);
    link(t.at(4), events.at(4), end);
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
    QTest::newRow("parent walks") << BundleIds::Task
                                  << QStringList{"parentProject", "rootProject", "rootProjectName", "ancestry",
                                                 "inBranch"};
    QTest::newRow("root project alone") << BundleIds::Task << QStringList{"rootProjectName"};
    QTest::newRow("links of the user") << BundleIds::Task
                                       << QStringList{"subscribed", "active", "favorited", "subscribedUsers",
                                                      "onBoards", "tags", "responsibleUser"};
    QTest::newRow("planning dates") << BundleIds::Task << QStringList{"dueDate", "startDateEstimated"};
    QTest::newRow("nothing selected") << BundleIds::Task << QStringList();
}

void TestBatchRead::readObjectsMatchesOneByOne()
{
    QFETCH(qint32, bundle);
    QFETCH(QStringList, properties);

    const QVector<qint32> ids = askedIds();
    const QVector<QJsonObject> expected = oneByOne(bundle, properties, ids);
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

    // Read straight into the variant maps of a list's answer: what the JSON objects gave, in
    // the same types.
    DbEntityCache::instance()->clearDatabaseState();
    const QVariantList maps = asList(batch.readVariantMaps(batch.checkedEntityIds(ids)));
    QCOMPARE(maps, asAnswer(expected));
    QCOMPARE(wireBytes(maps), wireBytes(asAnswer(expected)));
}

QVector<QJsonObject> TestBatchRead::oneByOne(qint32 bundle, const QStringList& properties, const QVector<qint32>& ids)
{
    QVector<QJsonObject> objects;
    PropertyAccess single(m_session.get(), bundle, PropertyAccess::Remote);
    single.setProperties(properties);
    for (qint32 id : ids) {
        single.setEntityId(id);
        objects << single.readObject();
    }
    return objects;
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

void TestBatchRead::failedBatchReadsOneByOne_data()
{
    QTest::addColumn<QString>("failing");
    QTest::addColumn<QStringList>("properties");

    const QStringList properties{"name", "status", "color", "parentProject", "tags", "subscribedUsers"};
    QTest::newRow("filling the id table") << QStringLiteral("(v) SELECT value FROM json_each(?)") << properties;
    QTest::newRow("a stored value") << QStringLiteral("CROSS JOIN field_name_data AS data") << properties;
    QTest::newRow("a level of a walk") << QStringLiteral("CROSS JOIN field_relative_data AS link")
                                       << QStringList{"name", "rootProjectName"};
    QTest::newRow("a manual order") << QStringLiteral("FROM field_order_data WHERE field_relative_option_id = ? AND")
                                    << QStringList{"subscribedUsers", "name"};
}

void TestBatchRead::failedBatchReadsOneByOne()
{
    QFETCH(QString, failing);
    QFETCH(QStringList, properties);

    const QVector<qint32> ids = askedIds();
    const QVector<QJsonObject> expected = oneByOne(BundleIds::Task, properties, ids);
    PropertyAccess batch(m_session.get(), BundleIds::Task, PropertyAccess::Remote);
    batch.setProperties(properties);
    // The access says that it fell back: the fragment did meet a statement of the batch.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("entities together failed")));
    Database::failStatements(failing);
    const QVector<QJsonObject> read = batch.readObjects(ids);
    Database::failStatements(QString(), 0);
    QCOMPARE(read, expected);
    QVERIFY(read.at(1).contains(properties.first()));

    const QVector<qint32> checked = batch.checkedEntityIds(ids);
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("entities together failed")));
    Database::failStatements(failing);
    const QVariantList maps = asList(batch.readVariantMaps(checked));
    Database::failStatements(QString(), 0);
    QCOMPARE(wireBytes(maps), wireBytes(asAnswer(expected)));
}

QTEST_GUILESS_MAIN(TestBatchRead)
#include "tst_batchread.moc"
