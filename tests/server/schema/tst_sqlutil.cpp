/*
 * Exercises SqlUtil against a fresh copy of the template database and reads the tables back with
 * plain SQL instead of trusting the helper's own answers. Before a test runs, init() declares the
 * entity types and leaves two user entities with ids 1 and 2, so the first entity a test creates
 * gets id 3. Several tests keep the helper in an inner scope, so that it is destroyed before the
 * rows are compared. The property registry, the entity cache and the parent project table outlive
 * a test, so cleanup() resets them and then checks that no database lock is still held.
 */
#include "application/orvoapplication.h"
#include "db/database.h"
#include "db/orvosqlquery.h"
#include "schema/dbentitycache.h"
#include "schema/property.h"
#include "schema/propertybundle.h"
#include "schema/propertydb.h"
#include "schema/propertyref.h"
#include "schema/sqlutil.h"
#include "session/session.h"
#include "support/orvoaccount.h"

#include <QFile>
#include <QHash>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QUuid>

#include <memory>

using namespace AppServer;
using AppServer::Utility::SqlUtil;

namespace {

// init() writes AdminGuid over the template's entity 1 and inserts WriterGuid as entity 2, so a
// creator or writer id of 1 or 2 in a result row tells which of them was used.
const QString AdminGuid = QStringLiteral("{00000000-0000-0000-0000-000000000001}");
const QString WriterGuid = QStringLiteral("{00000000-0000-0000-0000-000000000002}");
// No test inserts this guid. It ends in hexadecimal letters, while guidOf() writes decimal digits,
// so it can't collide with a generated one.
const QString UnknownGuid = QStringLiteral("{00000000-0000-0000-0000-0000000000ff}");

// Application type ids and the template's "types_entity" ids of the same names.
constexpr int TaskType = 7;
constexpr int ProjectType = 8;
constexpr int TagType = 3;
// This value has two uses here: isLiveEntity() takes it as "don't check the type", while
// createEntity() must refuse it because the template has no types_entity row for it.
constexpr int AnyType = 0;
constexpr int DbUser = 1;
constexpr int DbTask = 2;
constexpr int DbProject = 3;
constexpr int DbTag = 5;

// Two seconds before midnight on a leap day, so that even a small shift changes the date: 60
// seconds later it is 2024-03-01 00:00:58.
const QDateTime FirstTime(QDate(2024, 2, 29), QTime(23, 59, 58), Qt::UTC);

// Returns false when either preparing or executing fails, so callers wrap it in QVERIFY to stop a
// test whose setup didn't work.
bool run(Database* db, const QString& sql)
{
    OrvoSqlQuery query(db);
    return query.prepare(sql) && query.exec();
}

// Every row of sql, each as its columns joined by "|" (NULL reads as empty).
QStringList rows(Database* db, const QString& sql)
{
    QStringList result;
    OrvoSqlQuery query(db);
    // A failing statement yields a marker row. An empty list would look like a table without rows
    // and let a test that expects none pass.
    if (!query.prepare(sql) || !query.exec())
        return {QStringLiteral("<failed>")};
    while (query.next()) {
        QStringList columns;
        for (int i = 0; i < query.record().count(); ++i)
            columns << query.value(i).toString();
        result << columns.join(QLatin1Char('|'));
    }
    return result;
}

// dbType is a types_entity id such as DbTask, not an application type id such as TaskType. The
// guid is pasted between single quotes as it stands, and the creator is entity 1 in each inserted
// row.
bool insertEntity(Database* db, int entityId, int dbType, const QString& guid, int deleted = 0)
{
    return run(db, QStringLiteral("INSERT INTO entity_data (entity_id, entity_type, creator, creationdate, "
                                  "guid, deleted) VALUES (%1, %2, 1, '2024-01-01 00:00:00', '%3', %4)")
                       .arg(entityId)
                       .arg(dbType)
                       .arg(guid)
                       .arg(deleted));
}

// Writes the entity row first and adds the name only if that worked. The name goes into the SQL
// text unescaped, so a caller must double a single quote: "O''Brien" is stored as O'Brien.
bool insertNamed(Database* db, int entityId, int dbType, const QString& name, int deleted = 0)
{
    // Must give the same text as guidOf(), because findByName() compares the guid it finds with
    // guidOf(expectedId).
    const QString guid = QStringLiteral("{00000000-0000-0000-0000-%1}").arg(entityId, 12, 10, QLatin1Char('0'));
    return insertEntity(db, entityId, dbType, guid, deleted)
        && run(db, QStringLiteral("INSERT INTO field_name_data (entity_id, field_value) VALUES (%1, '%2')")
                       .arg(entityId)
                       .arg(name));
}

// Pads the id with zeros to the twelve digits of a guid's last group, so 11 ends in 000000000011.
// Tests can thus name an entity's guid without querying for it.
QString guidOf(int entityId)
{
    return QStringLiteral("{00000000-0000-0000-0000-%1}").arg(entityId, 12, 10, QLatin1Char('0'));
}

// Parent projects of tasks, as the task property 47 of the test's task bundle reads them.
QHash<qint32, QString> parentProjects;

// Gives the task type a readable property 47, through which a helper can find a task's parent
// project. Tests that don't call this run without any bundle, since cleanup() empties both
// registries.
void registerTaskBundle()
{
    // The getter looks in parentProjects when it is called, so a test may fill the table after
    // registering. A task without an entry reads as an empty string.
    PropertyDb::instance()->setProperties(
        {new Property(47, QStringLiteral("project"),
                      [](Session*, qint32 entityId) -> QVariant { return parentProjects.value(entityId); },
                      nullptr)});
    // The bundle refers to the property by its id 47, so the two numbers must stay equal.
    PropertyDb::instance()->setBundles(
        {new PropertyBundle(5, QStringLiteral("task"), TaskType, {new PropertyRef(47, PropertyRef::Readable)})});
}

} // namespace

// QtTest runs the private slots as tests. One with a "_data" partner runs once per data row, with
// init() and cleanup() around every run, so rows never share a database.
class TestSqlUtil : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void createEntity_data();
    void createEntity();
    void createdEntitiesCountIdsAndDisplayIds();
    void createEntityFillsOutParametersWithUtcText();
    void failedCreationLeavesOutParameters();

    void markAsDeleted();
    void isLiveEntity_data();
    void isLiveEntity();

    void touchEntity_data();
    void touchEntity();
    void touchesOfOneHelperShareTheFirstTime();
    void touchingTaskTouchesParentProjectPrivately_data();
    void touchingTaskTouchesParentProjectPrivately();

    void findByName_data();
    void findByName();

    void helperHoldsLockWhileItLives();

private:
    // Holds the database file. It is declared before m_db so that, should cleanup() not get to
    // reset them, the database is still destroyed before its directory.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Database> m_db;
};

void TestSqlUtil::init()
{
    // The application object is needed only to produce the declared types. It ends with this
    // function, while the cache goes on serving the types to the test.
    OrvoApplication app;
    QList<EntityType*> types;
    app.createEntityTypes(types);
    DbEntityCache::instance()->setEntityTypes(types);
    // The cache is shared by the whole process, but the same ids stand for different entities from
    // test to test: entity 3 is a task in one and a tag in another.
    DbEntityCache::instance()->clearDatabaseState();

    m_dir = std::make_unique<QTemporaryDir>();
    // A failed check here makes QtTest skip the test function, so no test runs on a half-prepared
    // database.
    QVERIFY(m_dir->isValid());
    m_db = std::make_unique<Database>();
    QVERIFY(OrvoAccount::openTemplateCopy(*m_dir, QStringLiteral("orvo.db3"), m_db.get()));
    // The template's administrator has no guid until the server prepares the account.
    QVERIFY(run(m_db.get(), QStringLiteral("UPDATE entity_data SET guid = '%1' WHERE entity_id = 1").arg(AdminGuid)));
    // A second user lets the tests tell a creator or writer that was passed in from the fallback
    // to the administrator, which is entity 1.
    QVERIFY(insertEntity(m_db.get(), 2, DbUser, WriterGuid));
}

// Undoes the process-wide state first, then destroys the database before the directory that
// contains its file.
void TestSqlUtil::cleanup()
{
    PropertyDb::instance()->setBundles({});
    PropertyDb::instance()->setProperties({});
    parentProjects.clear();
    DbEntityCache::instance()->clearDatabaseState();
    m_db.reset();
    m_dir.reset();
    // The depth is checked after each run, so a helper that kept the lock is reported at the test
    // that caused it and not at a later one.
    QCOMPARE(Database::lockDepth(), 0);
}

void TestSqlUtil::createEntity_data()
{
    QTest::addColumn<bool>("withSession");
    QTest::addColumn<QString>("creatorGuid");
    QTest::addColumn<int>("entityType");
    // Expected row "entity_id|entity_type|creator|deleted"; empty when nothing is created.
    QTest::addColumn<QString>("expectedRow");

    // Reads as "3|2|1|0": the first free entity id, DbTask, the administrator as creator, not
    // deleted. The application type 7 has become the database type 2.
    QTest::newRow("no creator, no session: administrator") << false << QString() << TaskType
                                                           << QStringLiteral("3|%1|1|0").arg(DbTask);
    QTest::newRow("session without user: administrator") << true << QString() << TaskType
                                                         << QStringLiteral("3|%1|1|0").arg(DbTask);
    QTest::newRow("given creator") << false << WriterGuid << TagType << QStringLiteral("3|%1|2|0").arg(DbTag);
    QTest::newRow("given creator beats session") << true << WriterGuid << ProjectType
                                                 << QStringLiteral("3|%1|2|0").arg(DbProject);
    // A creator guid that doesn't resolve makes creation fail. Only an empty one falls back to the
    // administrator.
    QTest::newRow("unknown creator") << false << UnknownGuid << TaskType << QString();
    // The next two rows fail at different points: 999 is no declared type at all, while AnyType is
    // declared but has no database type to store.
    QTest::newRow("undeclared type") << false << QString() << 999 << QString();
    QTest::newRow("declared type without types_entity row") << false << QString() << AnyType << QString();
}

void TestSqlUtil::createEntity()
{
    QFETCH(bool, withSession);
    QFETCH(QString, creatorGuid);
    QFETCH(int, entityType);
    QFETCH(QString, expectedRow);

    // A session with no user logged in, so it offers no creator of its own.
    Session session(m_db.get(), nullptr);
    QString guid;
    {
        SqlUtil util(m_db.get());
        guid = util.createEntity(withSession ? &session : nullptr, entityType, nullptr, nullptr, creatorGuid);
    }

    // The condition skips the two users that init() prepared and leaves what the call under test
    // inserted.
    const QStringList created = rows(m_db.get(), QStringLiteral("SELECT entity_id, entity_type, creator, deleted, guid "
                                                                "FROM entity_data WHERE entity_id > 2"));
    // A refused creation must return an empty guid and leave no trace, neither an entity row nor a
    // used-up display id.
    if (expectedRow.isEmpty()) {
        QCOMPARE(guid, QString());
        QCOMPARE(created, QStringList());
        QCOMPARE(rows(m_db.get(), QStringLiteral("SELECT * FROM field_displayid_data")), QStringList());
        return;
    }
    QVERIFY(!QUuid::fromString(guid).isNull());
    QVERIFY(guid.startsWith(QLatin1Char('{')));
    QCOMPARE(created, QStringList{expectedRow + QLatin1Char('|') + guid});
    // The cache must resolve the new guid at once, without being cleared or reloaded.
    QCOMPARE(DbEntityCache::instance()->entityIdFromGuid(guid, m_db.get()), 3);
}

// Creates three entities through one helper, so ids and display ids must advance within its
// lifetime: entity ids run 3, 4, 5, while display ids are counted separately.
void TestSqlUtil::createdEntitiesCountIdsAndDisplayIds()
{
    SqlUtil util(m_db.get());
    const QString task = util.createEntity(nullptr, TaskType);
    const QString tag = util.createEntity(nullptr, TagType);
    const QString project = util.createEntity(nullptr, ProjectType);
    QVERIFY(!task.isEmpty() && !tag.isEmpty() && !project.isEmpty());

    QCOMPARE(util.resolveGuidToDbId(task), 3);
    QCOMPARE(util.resolveGuidToDbId(tag), 4);
    QCOMPARE(util.resolveGuidToDbId(project), 5);
    // The tag gets none; the project takes the next display id after the task's.
    QCOMPARE(rows(m_db.get(), QStringLiteral("SELECT entity_id, display_id FROM field_displayid_data ORDER BY display_id")),
             (QStringList{QStringLiteral("3|1"), QStringLiteral("5|2")}));
}

// 01:59:58 on 1 March less the offset of 7200 seconds is 23:59:58 on 29 February. A missing
// conversion would therefore show in the date as well as in the hour.
void TestSqlUtil::createEntityFillsOutParametersWithUtcText()
{
    SqlUtil util(m_db.get());
    // The same instant two hours east of UTC: stored and reported as UTC wall-clock text.
    util.setClock([] { return QDateTime(QDate(2024, 3, 1), QTime(1, 59, 58), Qt::OffsetFromUTC, 7200); });
    QString creationDate;
    // Starts at a value that is no entity id, so the later comparison with 2 proves that the call
    // wrote it.
    qint32 creatorId = -1;
    const QString guid = util.createEntity(nullptr, TaskType, &creationDate, &creatorId, WriterGuid);
    QVERIFY(!guid.isEmpty());
    QCOMPARE(creationDate, QStringLiteral("2024-02-29 23:59:58"));
    QCOMPARE(creatorId, 2);
    QCOMPARE(rows(m_db.get(), QStringLiteral("SELECT creationdate FROM entity_data WHERE entity_id = 3")),
             QStringList{QStringLiteral("2024-02-29 23:59:58")});
}

// The first call fails on the creator and the second on the type. In the second the creator would
// be the administrator, so creatorId staying -1 shows that nothing is handed out before creation
// has succeeded.
void TestSqlUtil::failedCreationLeavesOutParameters()
{
    SqlUtil util(m_db.get());
    QString creationDate = QStringLiteral("untouched");
    qint32 creatorId = -1;
    QCOMPARE(util.createEntity(nullptr, TaskType, &creationDate, &creatorId, UnknownGuid), QString());
    QCOMPARE(util.createEntity(nullptr, AnyType, &creationDate, &creatorId), QString());
    QCOMPARE(creationDate, QStringLiteral("untouched"));
    QCOMPARE(creatorId, -1);
}

// Deletion only sets a flag and keeps the row. Entity 4 is there to show that other entities stay
// unmarked, and guids that resolve to nothing return false.
void TestSqlUtil::markAsDeleted()
{
    QVERIFY(insertEntity(m_db.get(), 3, DbTask, guidOf(3)));
    QVERIFY(insertEntity(m_db.get(), 4, DbTask, guidOf(4)));
    {
        SqlUtil util(m_db.get());
        QVERIFY(util.markAsDeleted(guidOf(3)));
        QVERIFY(!util.markAsDeleted(UnknownGuid));
        QVERIFY(!util.markAsDeleted(QString()));
        // Deleted entities still resolve.
        QCOMPARE(util.resolveGuidToDbId(guidOf(3)), 3);
    }
    QCOMPARE(rows(m_db.get(), QStringLiteral("SELECT entity_id, deleted FROM entity_data ORDER BY entity_id")),
             (QStringList{QStringLiteral("1|0"), QStringLiteral("2|0"), QStringLiteral("3|1"), QStringLiteral("4|0")}));
}

void TestSqlUtil::isLiveEntity_data()
{
    QTest::addColumn<QString>("guid");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("live");
    QTest::newRow("task, any type") << guidOf(3) << AnyType << true;
    QTest::newRow("task as task") << guidOf(3) << TaskType << true;
    // The entity is live, but a given type must match as well, so a task's guid isn't accepted as
    // a project.
    QTest::newRow("task as project") << guidOf(3) << ProjectType << false;
    QTest::newRow("deleted task") << guidOf(4) << AnyType << false;
    QTest::newRow("deleted task as task") << guidOf(4) << TaskType << false;
    QTest::newRow("unknown") << UnknownGuid << AnyType << false;
    QTest::newRow("empty") << QString() << AnyType << false;
}

void TestSqlUtil::isLiveEntity()
{
    QFETCH(QString, guid);
    QFETCH(int, type);
    QFETCH(bool, live);
    QVERIFY(insertEntity(m_db.get(), 3, DbTask, guidOf(3)));
    QVERIFY(insertEntity(m_db.get(), 4, DbTask, guidOf(4), 1));
    QCOMPARE(SqlUtil(m_db.get()).isLiveEntity(guid, type), live);
    // The cast selects the constructor that takes a Database, since a bare nullptr would fit the
    // one taking a Session equally well. Without a database no entity counts as live.
    QCOMPARE(SqlUtil(static_cast<Database*>(nullptr)).isLiveEntity(guidOf(3)), false);
}

void TestSqlUtil::touchEntity_data()
{
    QTest::addColumn<QString>("entityGuid");
    QTest::addColumn<QString>("writerGuid");
    QTest::addColumn<bool>("privateOnly");
    QTest::addColumn<QStringList>("publicRows");
    QTest::addColumn<QStringList>("privateRows");

    // Rows read "entity|time|writer", so this one says that entity 3 was modified at FirstTime by
    // entity 2.
    const QString row3by2 = QStringLiteral("3|2024-02-29 23:59:58|2");
    const QString row3by1 = QStringLiteral("3|2024-02-29 23:59:58|1");
    QTest::newRow("public and private") << guidOf(3) << WriterGuid << false << QStringList{row3by2}
                                        << QStringList{row3by2};
    QTest::newRow("private only") << guidOf(3) << WriterGuid << true << QStringList() << QStringList{row3by2};
    QTest::newRow("no writer: administrator") << guidOf(3) << QString() << false << QStringList{row3by1}
                                              << QStringList{row3by1};
    // An unknown writer suppresses the touch in both tables, whereas the empty writer above is
    // replaced by the administrator.
    QTest::newRow("unknown writer") << guidOf(3) << UnknownGuid << false << QStringList() << QStringList();
    QTest::newRow("unknown entity") << UnknownGuid << WriterGuid << false << QStringList() << QStringList();
    QTest::newRow("empty entity") << QString() << WriterGuid << false << QStringList() << QStringList();
}

void TestSqlUtil::touchEntity()
{
    QFETCH(QString, entityGuid);
    QFETCH(QString, writerGuid);
    QFETCH(bool, privateOnly);
    QFETCH(QStringList, publicRows);
    QFETCH(QStringList, privateRows);

    // A tag is used because touching a task may also touch its parent project, which has its own
    // test below.
    QVERIFY(insertEntity(m_db.get(), 3, DbTag, guidOf(3)));
    {
        SqlUtil util(m_db.get());
        util.setClock([] { return FirstTime; });
        util.touchEntity(entityGuid, writerGuid, privateOnly);
        // The modification time stays empty until a touch succeeds, so it must be empty exactly in
        // the cases that expect no private row.
        QCOMPARE(util.modificationTime().isEmpty(), privateRows.isEmpty());
    }
    QCOMPARE(rows(m_db.get(), QStringLiteral("SELECT entity_id, field_value, writer_id FROM field_lastmodifiedtime_data")),
             publicRows);
    QCOMPARE(rows(m_db.get(), QStringLiteral("SELECT entity_id, field_value, writer_id "
                                             "FROM field_lastmodifiedtime_private_data")),
             privateRows);
}

// Each reading of this clock moves it on by a minute. The first gives 2024-03-01 00:00:58, and a
// second would give 00:01:58, so equal times in the rows prove that the helper read the clock once
// and kept the result.
void TestSqlUtil::touchesOfOneHelperShareTheFirstTime()
{
    QVERIFY(insertEntity(m_db.get(), 3, DbTag, guidOf(3)));
    QVERIFY(insertEntity(m_db.get(), 4, DbTag, guidOf(4)));
    QDateTime clock = FirstTime;
    {
        SqlUtil util(m_db.get());
        util.setClock([&clock] {
            clock = clock.addSecs(60);
            return clock;
        });
        // Entity 3 is touched by writer 2 and later by the administrator, which gives it one
        // public row with writer 1 but two private rows. Entity 4 gets one row in each table.
        util.touchEntity(guidOf(3), WriterGuid, false);
        util.touchEntity(guidOf(4), QString(), false);
        util.touchEntity(guidOf(3), QString(), false);
    }
    // The second touch of entity 3 replaced its public row; the private rows are per writer.
    QCOMPARE(rows(m_db.get(), QStringLiteral("SELECT entity_id, field_value, writer_id "
                                             "FROM field_lastmodifiedtime_data ORDER BY entity_id")),
             (QStringList{QStringLiteral("3|2024-03-01 00:00:58|1"), QStringLiteral("4|2024-03-01 00:00:58|1")}));
    QCOMPARE(rows(m_db.get(), QStringLiteral("SELECT entity_id, field_value, writer_id "
                                             "FROM field_lastmodifiedtime_private_data ORDER BY entity_id, writer_id")),
             (QStringList{QStringLiteral("3|2024-03-01 00:00:58|1"), QStringLiteral("3|2024-03-01 00:00:58|2"),
                          QStringLiteral("4|2024-03-01 00:00:58|1")}));

    // A new helper takes a new time.
    SqlUtil next(m_db.get());
    next.setClock([] { return FirstTime.addDays(1); });
    next.touchEntity(guidOf(4), QString(), true);
    // One day after FirstTime. A private-only touch is enough to fix the helper's time.
    QCOMPARE(next.modificationTime(), QStringLiteral("2024-03-01 23:59:58"));
}

void TestSqlUtil::touchingTaskTouchesParentProjectPrivately_data()
{
    QTest::addColumn<bool>("withSession");
    QTest::addColumn<QString>("parentGuid");
    QTest::addColumn<QStringList>("privateRows");

    const QString task = QStringLiteral("3|2024-02-29 23:59:58|2");
    const QString project = QStringLiteral("4|2024-02-29 23:59:58|2");
    // Touching the task also touches entity 4, with the same time and the same writer.
    QTest::newRow("session, known project") << true << guidOf(4) << QStringList{task, project};
    // A helper built on the database alone has no session to read the parent property with, so the
    // project is left out even though the parent is known.
    QTest::newRow("bare database") << false << guidOf(4) << QStringList{task};
    QTest::newRow("no parent project") << true << QString() << QStringList{task};
    // A parent guid that resolves to nothing must not prevent the touch of the task itself.
    QTest::newRow("unknown parent project") << true << UnknownGuid << QStringList{task};
}

void TestSqlUtil::touchingTaskTouchesParentProjectPrivately()
{
    QFETCH(bool, withSession);
    QFETCH(QString, parentGuid);
    QFETCH(QStringList, privateRows);

    registerTaskBundle();
    QVERIFY(insertEntity(m_db.get(), 3, DbTask, guidOf(3)));
    QVERIFY(insertEntity(m_db.get(), 4, DbProject, guidOf(4)));
    // The key is the task's entity id, which the getter of property 47 receives.
    parentProjects.insert(3, parentGuid);

    Session session(m_db.get(), nullptr);
    {
        // Both constructors must lead to the same database. The difference under test is whether
        // the helper has a session.
        std::unique_ptr<SqlUtil> util = withSession ? std::make_unique<SqlUtil>(&session)
                                                    : std::make_unique<SqlUtil>(m_db.get());
        QCOMPARE(util->database(), m_db.get());
        util->setClock([] { return FirstTime; });
        // The touch asks for public and private rows, yet that applies to the task alone: its
        // project gets just a private one.
        util->touchEntity(guidOf(3), WriterGuid, false);
    }
    QCOMPARE(rows(m_db.get(), QStringLiteral("SELECT entity_id, field_value, writer_id "
                                             "FROM field_lastmodifiedtime_private_data ORDER BY entity_id")),
             privateRows);
    // The project's public row is never written.
    QCOMPARE(rows(m_db.get(), QStringLiteral("SELECT entity_id FROM field_lastmodifiedtime_data")),
             QStringList{QStringLiteral("3")});
}

void TestSqlUtil::findByName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("entityType");
    QTest::addColumn<int>("expectedId");

    // Entities 10 and 11 are both tasks named Alpha, but 10 is deleted, so 11 must be found. An
    // expected id of 0 in the other rows means "not found".
    QTest::newRow("live task, deleted one skipped") << QStringLiteral("Alpha") << TaskType << 11;
    QTest::newRow("same name, other type") << QStringLiteral("Alpha") << ProjectType << 12;
    QTest::newRow("exact case only") << QStringLiteral("alpha") << TaskType << 0;
    QTest::newRow("no prefix match") << QStringLiteral("Alp") << TaskType << 0;
    QTest::newRow("only deleted") << QStringLiteral("Gone") << TaskType << 0;
    QTest::newRow("type without such name") << QStringLiteral("Alpha") << TagType << 0;
    QTest::newRow("undeclared type") << QStringLiteral("Alpha") << 999 << 0;
    QTest::newRow("quote in name") << QStringLiteral("O'Brien") << TaskType << 14;
    // The whole text must be compared as a name and so match nothing. Read as SQL, its condition
    // would be true for every row.
    QTest::newRow("SQL in name") << QStringLiteral("x' OR '1'='1") << TaskType << 0;
}

void TestSqlUtil::findByName()
{
    QFETCH(QString, name);
    QFETCH(int, entityType);
    QFETCH(int, expectedId);

    QVERIFY(insertNamed(m_db.get(), 10, DbTask, QStringLiteral("Alpha"), 1));
    QVERIFY(insertNamed(m_db.get(), 11, DbTask, QStringLiteral("Alpha")));
    QVERIFY(insertNamed(m_db.get(), 12, DbProject, QStringLiteral("Alpha")));
    QVERIFY(insertNamed(m_db.get(), 13, DbTask, QStringLiteral("Gone"), 1));
    // The doubled quote is for insertNamed(), which pastes the name into its statement. The lookup
    // gets the name with a single quote.
    QVERIFY(insertNamed(m_db.get(), 14, DbTask, QStringLiteral("O''Brien")));

    SqlUtil util(m_db.get());
    QCOMPARE(util.entityIdFromName(name, entityType), expectedId);
    // Both lookups must agree on the entity, and where the id is 0 the guid is empty.
    QCOMPARE(util.guidFromName(name, entityType), expectedId ? guidOf(expectedId) : QString());
}

void TestSqlUtil::helperHoldsLockWhileItLives()
{
    QVERIFY(insertEntity(m_db.get(), 3, DbTag, guidOf(3)));
    // Starts as true so that the final check passes only if the other thread really ran and was
    // refused.
    bool otherThreadGotLock = true;
    {
        SqlUtil util(m_db.get());
        util.touchEntity(guidOf(3), WriterGuid, false);
        QVERIFY(Database::lockDepth() > 0);
        // The attempt has to come from another thread. On the thread that holds the mutex,
        // try_lock() would succeed if it is recursive and be undefined if it is not.
        std::unique_ptr<QThread> other(QThread::create([&otherThreadGotLock] {
            otherThreadGotLock = Database::m_mutex.try_lock();
            if (otherThreadGotLock)
                Database::m_mutex.unlock();
        }));
        other->start();
        // The flag may be read only after the thread has finished. The limit of five seconds keeps
        // a blocked thread from hanging the test run.
        QVERIFY(other->wait(5000));
        QVERIFY(!otherThreadGotLock);
    }
    QCOMPARE(Database::lockDepth(), 0);
}

// Supplies a main() with an event loop but no GUI. The moc file is included below because the
// Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(TestSqlUtil)
#include "tst_sqlutil.moc"
