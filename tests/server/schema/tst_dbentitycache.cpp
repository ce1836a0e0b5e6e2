/*
 * Checks the process-wide cache that maps entity guids to ids, types and display ids, and
 * application types to database type ids. Most tests follow one pattern: ask the cache, change the
 * rows behind it with plain SQL, then ask again to see whether the answer came from memory or from
 * the file. Because the cache is a singleton, init() declares the types anew and drops remembered
 * records before it fills a fresh template copy. The later tests cover several files, several
 * connections to one file, missing connections, and the global database lock that lookups share
 * with other threads.
 */
#include "application/orvoapplication.h"
#include "db/database.h"
#include "db/orvosqlquery.h"
#include "db/sqlsavepoint.h"
#include "db/sqltransaction.h"
#include "schema/dbentitycache.h"
#include "support/orvoaccount.h"

#include <QFile>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>

using namespace AppServer;

namespace {

const QString TaskGuid = QStringLiteral("{00000000-0000-0000-0000-00000000000a}");
const QString ProjectGuid = QStringLiteral("{00000000-0000-0000-0000-00000000000b}");
const QString WidgetGuid = QStringLiteral("{00000000-0000-0000-0000-00000000000c}");
const QString DeletedGuid = QStringLiteral("{00000000-0000-0000-0000-00000000000d}");
const QString MailGuid = QStringLiteral("{00000000-0000-0000-0000-00000000000e}");
// Has no row after init(); missIsAskedAgain() inserts one itself.
const QString UnknownGuid = QStringLiteral("{00000000-0000-0000-0000-0000000000ff}");

// Runs one statement with plain SQL, past the cache.
bool run(Database* db, const QString& sql)
{
    OrvoSqlQuery query(db);
    return query.prepare(sql) && query.exec();
}

// dbType is the database's own number from types_entity, not the application's type id: a task is
// 2 here and 7 in the cache's answers. The creator is always entity 1, the template's
// administrator.
bool insertEntity(Database* db, int entityId, int dbType, const QString& guid, int deleted = 0)
{
    return run(db, QStringLiteral("INSERT INTO entity_data (entity_id, entity_type, creator, creationdate, "
                                  "guid, deleted) VALUES (%1, %2, 1, '2024-01-01 00:00:00', '%3', %4)")
                       .arg(entityId)
                       .arg(dbType)
                       .arg(guid)
                       .arg(deleted));
}

bool insertDisplayId(Database* db, int entityId, int displayId)
{
    return run(db, QStringLiteral("INSERT INTO field_displayid_data (entity_id, display_id) VALUES (%1, %2)")
                       .arg(entityId)
                       .arg(displayId));
}

// Hands the application's standard declaration to the cache. The application object lives just for
// this call, while the type objects stay in use by the cache afterwards.
void setOrvoEntityTypes()
{
    OrvoApplication app;
    QList<EntityType*> types;
    app.createEntityTypes(types);
    DbEntityCache::instance()->setEntityTypes(types);
}

// Looks one guid up on a thread of its own, over its own connection to the same file.
class LookupThread : public QThread
{
public:
    LookupThread(const QString& path, const QString& guid)
        : m_path(path), m_guid(guid)
    {
    }

    // Released once the thread has its connection, so the test can take the lock without catching
    // the thread while it is still opening the file.
    QSemaphore opened;
    // Holds the thread back until the test owns the lock.
    QSemaphore go;
    // Starts at -1 to tell "not looked up yet" from 0, the answer for a miss. Read it after wait()
    // has reported the thread finished.
    int entityId = -1;

protected:
    void run() override
    {
        // Created inside run() because a Qt SQL connection may be used only by the thread that
        // opened it.
        Database db;
        db.init(m_path);
        opened.release();
        go.acquire();
        entityId = DbEntityCache::instance()->entityIdFromGuid(m_guid, &db);
    }

private:
    QString m_path;
    QString m_guid;
};

} // namespace

class TestDbEntityCache : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void lookups_data();
    void lookups();
    void typesAreTranslatedByName();
    void emptyGuidAndIdBelowOneAreNotLookedUp();
    void secondLookupIsAnsweredFromMemory();
    void missIsAskedAgain();
    void rolledBackEntitiesAreForgotten_data();
    void rolledBackEntitiesAreForgotten();
    void listOfGuids();

    void dbIdFromEntityType_data();
    void dbIdFromEntityType();
    void dbTypeIdIsRememberedAndMissAskedAgain();

    void declaredTypes();
    void settingTypesReplacesThemAndDropsRecords();

    void followsTheDatabaseFile();
    void filesAskedInTurnKeepTheirRecords();
    void connectionsToOneFileShareTheRecords();
    void databaseWithoutConnectionAnswersNothing();

    void lookupWhileHoldingTheLock();
    void otherThreadsWaitForTheLock();

private:
    // A new directory for each test, so the copy can have the same file name every time.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Database> m_db;
};

void TestDbEntityCache::init()
{
    // Needed before each test, since settingTypesReplacesThemAndDropsRecords() leaves the
    // singleton with no types at all.
    setOrvoEntityTypes();
    DbEntityCache::instance()->clearDatabaseState();

    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_db = std::make_unique<Database>();
    QVERIFY(OrvoAccount::openTemplateCopy(*m_dir, QStringLiteral("orvo.db3"), m_db.get()));

    // Database type ids of the template: 1 user, 2 task, 3 project, 7 mail; none equals the
    // application's id of the same name except user.
    QVERIFY(run(m_db.get(), QStringLiteral("INSERT INTO types_entity (id, entity_type) VALUES (24, 'widget')")));
    // Entity ids 10 to 14 belong to the guids ending in a to e. The third argument is the database
    // type id, so 24 gives an entity whose type name the application does not declare.
    QVERIFY(insertEntity(m_db.get(), 10, 2, TaskGuid));
    QVERIFY(insertDisplayId(m_db.get(), 10, 42));
    QVERIFY(insertEntity(m_db.get(), 11, 3, ProjectGuid));
    QVERIFY(insertEntity(m_db.get(), 12, 24, WidgetGuid));
    // Marked as deleted but still present, to show that the cache answers for such rows too.
    QVERIFY(insertEntity(m_db.get(), 13, 2, DeletedGuid, 1));
    QVERIFY(insertDisplayId(m_db.get(), 13, 43));
    QVERIFY(insertEntity(m_db.get(), 14, 7, MailGuid));
}

void TestDbEntityCache::cleanup()
{
    // The connection goes before the directory that contains its file.
    m_db.reset();
    m_dir.reset();
    // Every hold on the lock taken during a test has to be given back by now; a leaked one would
    // carry over into the next test.
    QCOMPARE(Database::lockDepth(), 0);
}

// typeId is the application's id, found through the type name: database type 2 is "task" and
// becomes 7, while 7 is "mail" and becomes 10. A type name without a declaration and an entity
// without a display id both give 0.
void TestDbEntityCache::lookups_data()
{
    QTest::addColumn<QString>("guid");
    QTest::addColumn<int>("entityId");
    QTest::addColumn<int>("typeId");
    QTest::addColumn<int>("displayId");

    QTest::newRow("task with display id") << TaskGuid << 10 << 7 << 42;
    QTest::newRow("project without display id") << ProjectGuid << 11 << 8 << 0;
    QTest::newRow("undeclared type name") << WidgetGuid << 12 << 0 << 0;
    QTest::newRow("soft-deleted") << DeletedGuid << 13 << 7 << 43;
    QTest::newRow("db type id 7 is mail") << MailGuid << 14 << 10 << 0;
}

// Asks by guid first, then clears the cache and asks by entity id, so that the second half cannot
// be answered from records the first half left behind.
void TestDbEntityCache::lookups()
{
    QFETCH(QString, guid);
    QFETCH(int, entityId);
    QFETCH(int, typeId);
    QFETCH(int, displayId);
    DbEntityCache* cache = DbEntityCache::instance();

    QCOMPARE(cache->entityIdFromGuid(guid, m_db.get()), entityId);
    QCOMPARE(cache->entityTypeIdFromGuid(guid, m_db.get()), typeId);
    QCOMPARE(cache->displayIdFromGuid(guid, m_db.get()), displayId);

    // The id direction reads its own statement when the guid was never asked.
    cache->clearDatabaseState();
    QCOMPARE(cache->entityTypeIdFromEntityId(entityId, m_db.get()), typeId);
    QCOMPARE(cache->guidFromEntityId(entityId, m_db.get()), guid);
    QCOMPARE(cache->displayIdFromEntityId(entityId, m_db.get()), displayId);
    QCOMPARE(cache->entityIdFromGuid(guid, m_db.get()), entityId);
}

void TestDbEntityCache::typesAreTranslatedByName()
{
    // Rename the database's type rows so that the numbers point at other application types:
    // only a lookup by name can still give the right answers.
    QVERIFY(run(m_db.get(), QStringLiteral("UPDATE types_entity SET entity_type = 'tmp' WHERE id = 2")));
    // The names of rows 2 and 3 are swapped by way of 'tmp', so no two rows carry the same name at
    // any step.
    QVERIFY(run(m_db.get(), QStringLiteral("UPDATE types_entity SET entity_type = 'task' WHERE id = 3")));
    QVERIFY(run(m_db.get(), QStringLiteral("UPDATE types_entity SET entity_type = 'project' WHERE id = 2")));

    DbEntityCache* cache = DbEntityCache::instance();
    // The task row still has type number 2, which now means "project", hence 8. Entity 11 has
    // number 3, now "task", hence 7.
    QCOMPARE(cache->entityTypeIdFromGuid(TaskGuid, m_db.get()), 8);
    QCOMPARE(cache->entityTypeIdFromEntityId(11, m_db.get()), 7);
    QCOMPARE(cache->dbIdFromEntityType(7, m_db.get()), 3);
    QCOMPARE(cache->dbIdFromEntityTypeName(QStringLiteral("project"), m_db.get()), 2);
}

void TestDbEntityCache::emptyGuidAndIdBelowOneAreNotLookedUp()
{
    // The template's administrator row has an empty guid; a row with id 0 is added.
    QVERIFY(insertEntity(m_db.get(), 0, 2, QStringLiteral("{zero}")));
    DbEntityCache* cache = DbEntityCache::instance();

    // A lookup that reached the database would find the administrator and return 1.
    QCOMPARE(cache->entityIdFromGuid(QString(), m_db.get()), 0);
    QCOMPARE(cache->entityIdFromGuid(QStringLiteral(""), m_db.get()), 0);
    QCOMPARE(cache->entityTypeIdFromGuid(QStringLiteral(""), m_db.get()), 0);
    QCOMPARE(cache->guidFromEntityId(0, m_db.get()), QString());
    // Checked separately because a null and an empty QString compare equal, so the comparison
    // above cannot tell them apart.
    QVERIFY(cache->guidFromEntityId(0, m_db.get()).isNull());
    QCOMPARE(cache->entityTypeIdFromEntityId(0, m_db.get()), 0);
    QVERIFY(cache->guidFromEntityId(-1, m_db.get()).isNull());
    // Here the argument is a proper one but has no row. The answers are the same as for the
    // refused arguments: 0 for an id, a null string for a guid.
    QCOMPARE(cache->entityIdFromGuid(UnknownGuid, m_db.get()), 0);
    QVERIFY(cache->guidFromEntityId(999, m_db.get()).isNull());
}

void TestDbEntityCache::secondLookupIsAnsweredFromMemory()
{
    DbEntityCache* cache = DbEntityCache::instance();
    // One record is read by guid and the other by id, so that both directions get to fill the
    // cache.
    QCOMPARE(cache->entityIdFromGuid(TaskGuid, m_db.get()), 10);
    QCOMPARE(cache->guidFromEntityId(11, m_db.get()), ProjectGuid);

    // With the rows gone, any correct answer below must come from memory. That includes type and
    // display id, which were never asked for by themselves.
    QVERIFY(run(m_db.get(), QStringLiteral("DELETE FROM field_displayid_data")));
    QVERIFY(run(m_db.get(), QStringLiteral("DELETE FROM entity_data WHERE entity_id IN (10, 11)")));

    // A record read through one direction answers the other too.
    QCOMPARE(cache->entityIdFromGuid(TaskGuid, m_db.get()), 10);
    QCOMPARE(cache->guidFromEntityId(10, m_db.get()), TaskGuid);
    QCOMPARE(cache->entityTypeIdFromEntityId(10, m_db.get()), 7);
    QCOMPARE(cache->displayIdFromEntityId(10, m_db.get()), 42);
    QCOMPARE(cache->entityIdFromGuid(ProjectGuid, m_db.get()), 11);
    QCOMPARE(cache->entityTypeIdFromGuid(ProjectGuid, m_db.get()), 8);

    // Proves that the rows really are gone and that the answers above were remembered ones.
    cache->clearDatabaseState();
    QCOMPARE(cache->entityIdFromGuid(TaskGuid, m_db.get()), 0);
    QVERIFY(cache->guidFromEntityId(11, m_db.get()).isNull());
}

void TestDbEntityCache::missIsAskedAgain()
{
    DbEntityCache* cache = DbEntityCache::instance();
    // Both directions miss first. If a miss were remembered, the entity inserted next would stay
    // invisible until the cache was cleared.
    QCOMPARE(cache->entityIdFromGuid(UnknownGuid, m_db.get()), 0);
    QVERIFY(cache->guidFromEntityId(20, m_db.get()).isNull());

    QVERIFY(insertEntity(m_db.get(), 20, 3, UnknownGuid));
    QCOMPARE(cache->entityIdFromGuid(UnknownGuid, m_db.get()), 20);
    QCOMPARE(cache->guidFromEntityId(20, m_db.get()), UnknownGuid);
}

void TestDbEntityCache::rolledBackEntitiesAreForgotten_data()
{
    QTest::addColumn<bool>("inSavepoint");
    QTest::newRow("transaction rolled back") << false;
    QTest::newRow("savepoint rolled back, transaction committed") << true;
}

// Reads an entity into the cache while its insert is still uncommitted, undoes the insert, and
// gives the id to another entity. A record that outlived the rollback would then answer with the
// wrong guid and type.
void TestDbEntityCache::rolledBackEntitiesAreForgotten()
{
    QFETCH(bool, inSavepoint);
    DbEntityCache* cache = DbEntityCache::instance();
    const QString gone = QStringLiteral("{00000000-0000-0000-0000-0000000000a1}");
    const QString next = QStringLiteral("{00000000-0000-0000-0000-0000000000a2}");
    {
        // In the first data row nothing commits this, so leaving the block rolls it back.
        SqlTransaction transaction(m_db.get());
        {
            // Null in the first data row. In the second it is destroyed at the inner brace and
            // undoes the insert while the transaction goes on.
            std::unique_ptr<SqlSavepoint> savepoint(inSavepoint ? new SqlSavepoint(m_db.get()) : nullptr);
            QVERIFY(insertEntity(m_db.get(), 50, 2, gone));
            // These two reads put the short-lived entity into the cache under both its guid and
            // its id.
            QCOMPARE(cache->entityIdFromGuid(gone, m_db.get()), 50);
            QCOMPARE(cache->guidFromEntityId(50, m_db.get()), gone);
        }
        // The commit makes sure that in this case the savepoint's rollback alone must have dropped
        // the record.
        if (inSavepoint)
            QVERIFY(transaction.commit());
    }
    // The id is free again and goes to the next entity.
    QVERIFY(insertEntity(m_db.get(), 50, 3, next));
    // A stale record would give the first guid here, and type 7 instead of 8 on the next line.
    QCOMPARE(cache->guidFromEntityId(50, m_db.get()), next);
    QCOMPARE(cache->entityTypeIdFromEntityId(50, m_db.get()), 8);
    QCOMPARE(cache->entityIdFromGuid(gone, m_db.get()), 0);
    // A committed transaction keeps what it read.
    {
        SqlTransaction transaction(m_db.get());
        QCOMPARE(cache->entityIdFromGuid(TaskGuid, m_db.get()), 10);
        QVERIFY(transaction.commit());
    }
    // Changed behind the cache: getting the old guid back shows that the record read inside the
    // committed transaction was kept.
    QVERIFY(run(m_db.get(), QStringLiteral("UPDATE entity_data SET guid = 'changed' WHERE entity_id = 10")));
    QCOMPARE(cache->guidFromEntityId(10, m_db.get()), TaskGuid);
}

// The answer has one key per distinct guid, so the five entries give four keys. Unknown and empty
// guids are not left out but map to 0.
void TestDbEntityCache::listOfGuids()
{
    const QStringList guids = {TaskGuid, UnknownGuid, TaskGuid, ProjectGuid, QString()};
    const QMap<QString, qint32> expected = {
        {TaskGuid, 7}, {UnknownGuid, 0}, {ProjectGuid, 8}, {QString(), 0}};
    QCOMPARE(DbEntityCache::instance()->entityTypeIdFromGuid(guids, m_db.get()), expected);
    QVERIFY(DbEntityCache::instance()->entityTypeIdFromGuid(QStringList(), m_db.get()).isEmpty());
}

// Goes from application type id to database type id. 0 means no row was found, as for "any", which
// is declared but absent from the table, and for 99, which is not declared.
void TestDbEntityCache::dbIdFromEntityType_data()
{
    QTest::addColumn<int>("typeId");
    QTest::addColumn<int>("dbId");

    QTest::newRow("user") << 1 << 1;
    QTest::newRow("task") << 7 << 2;
    QTest::newRow("project") << 8 << 3;
    QTest::newRow("mail") << 10 << 7;
    QTest::newRow("customer") << 17 << 16;
    QTest::newRow("boardColumn") << 23 << 23;
    QTest::newRow("any has no row") << 0 << 0;
    QTest::newRow("undeclared") << 99 << 0;
}

void TestDbEntityCache::dbIdFromEntityType()
{
    QFETCH(int, typeId);
    QFETCH(int, dbId);
    DbEntityCache* cache = DbEntityCache::instance();

    QCOMPARE(cache->dbIdFromEntityType(typeId, m_db.get()), dbId);
    // Asks again by name and has to agree with the number. For 99 the name is null, which also
    // ends in 0.
    QCOMPARE(cache->dbIdFromEntityTypeName(cache->entityNameFromId(typeId), m_db.get()), dbId);
}

void TestDbEntityCache::dbTypeIdIsRememberedAndMissAskedAgain()
{
    DbEntityCache* cache = DbEntityCache::instance();
    QCOMPARE(cache->dbIdFromEntityType(7, m_db.get()), 2);
    // The type "any" has no row yet, so this is a miss that must not be remembered.
    QCOMPARE(cache->dbIdFromEntityType(0, m_db.get()), 0);

    QVERIFY(run(m_db.get(), QStringLiteral("UPDATE types_entity SET id = 50 WHERE entity_type = 'task'")));
    QVERIFY(run(m_db.get(), QStringLiteral("INSERT INTO types_entity (id, entity_type) VALUES (51, 'any')")));
    // The remembered 2 is still given although the row now says 50, while type 0, missed before,
    // is asked again and found as 51.
    QCOMPARE(cache->dbIdFromEntityType(7, m_db.get()), 2);
    QCOMPARE(cache->dbIdFromEntityType(0, m_db.get()), 51);

    // The name lookup is case-sensitive although the column is not; undeclared names stay 0
    // even when the database has a row for them.
    QCOMPARE(cache->dbIdFromEntityTypeName(QStringLiteral("Task"), m_db.get()), 0);
    QCOMPARE(cache->dbIdFromEntityTypeName(QStringLiteral("widget"), m_db.get()), 0);
    QCOMPARE(cache->dbIdFromEntityTypeName(QString(), m_db.get()), 0);

    cache->clearDatabaseState();
    // After clearing, the changed id 50 is read from the table.
    QCOMPARE(cache->dbIdFromEntityType(7, m_db.get()), 50);
}

void TestDbEntityCache::declaredTypes()
{
    const DbEntityCache* cache = DbEntityCache::instance();
    QCOMPARE(cache->entityTypes().size(), 24);
    QCOMPARE(cache->entityTypeIdFromName(QStringLiteral("task")), 7);
    QCOMPARE(cache->entityTypeIdFromName(QStringLiteral("boardColumn")), 23);
    // Names are case-sensitive, and an unknown one gives 0. That is also the id of "any", so 0 by
    // itself does not tell the two apart.
    QCOMPARE(cache->entityTypeIdFromName(QStringLiteral("Task")), 0);
    QCOMPARE(cache->entityNameFromId(0), QStringLiteral("any"));
    QCOMPARE(cache->entityNameFromId(17), QStringLiteral("customer"));
    QVERIFY(cache->entityNameFromId(99).isNull());
    // Checked before the next line dereferences the pointer; a failing QVERIFY leaves the
    // function.
    QVERIFY(cache->entityTypeFromName(QStringLiteral("project")));
    QCOMPARE(cache->entityTypeFromName(QStringLiteral("project"))->id, 8);
    QCOMPARE(cache->entityTypeFromId(1)->name, QStringLiteral("user"));
    QCOMPARE(cache->entityTypeFromName(QStringLiteral("widget")), nullptr);
    QCOMPARE(cache->entityTypeFromId(99), nullptr);
    QVERIFY(cache->typeHasDisplayId(7));
    QVERIFY(cache->typeHasDisplayId(8));
    QVERIFY(!cache->typeHasDisplayId(1));
    QVERIFY(!cache->typeHasDisplayId(99));
}

void TestDbEntityCache::settingTypesReplacesThemAndDropsRecords()
{
    DbEntityCache* cache = DbEntityCache::instance();
    // Fills the cache under the standard declaration, so that there is something outdated to drop.
    QCOMPARE(cache->entityTypeIdFromGuid(TaskGuid, m_db.get()), 7);
    QCOMPARE(cache->dbIdFromEntityType(7, m_db.get()), 2);

    // Two types share the name "task" and the id 7 moves to "project". By name the later entry
    // wins, giving 41, while 40 can still be reached by its id.
    cache->setEntityTypes({new EntityType(40, QStringLiteral("task"), 0, 0),
                           new EntityType(41, QStringLiteral("task"), 0, 1),
                           new EntityType(7, QStringLiteral("project"), 0, 0)});
    QCOMPARE(cache->entityTypeIdFromName(QStringLiteral("task")), 41);
    QCOMPARE(cache->entityTypeFromId(40)->name, QStringLiteral("task"));
    QCOMPARE(cache->entityTypeFromId(8), nullptr);
    QCOMPARE(cache->entityTypeIdFromName(QStringLiteral("user")), 0);

    // Records and database ids were made with the old declaration.
    QCOMPARE(cache->entityTypeIdFromGuid(TaskGuid, m_db.get()), 41);
    // Type 7 now means "project", which is 3 in the database. The 2 remembered for it above would
    // be the row of "task".
    QCOMPARE(cache->dbIdFromEntityType(7, m_db.get()), 3);

    // With no types declared the type answer falls to 0, but the entity id is still found, since
    // it does not depend on the declaration.
    cache->setEntityTypes({});
    QVERIFY(cache->entityTypes().isEmpty());
    QCOMPARE(cache->entityTypeIdFromName(QStringLiteral("task")), 0);
    QCOMPARE(cache->entityTypeIdFromGuid(TaskGuid, m_db.get()), 0);
    QCOMPARE(cache->entityIdFromGuid(TaskGuid, m_db.get()), 10);
}

void TestDbEntityCache::followsTheDatabaseFile()
{
    // A second account file holding other entities under the same guids and ids, and its own
    // numbering of the entity types.
    Database other;
    // Placed in the same directory as a local object, so it goes out of scope before cleanup()
    // removes that directory.
    QVERIFY(OrvoAccount::openTemplateCopy(*m_dir, QStringLiteral("other.db3"), &other));
    QVERIFY(run(&other, QStringLiteral("UPDATE types_entity SET id = 60 WHERE entity_type = 'task'")));
    // The guid that is entity 10 in the first file is entity 20 here, and id 10 belongs to a
    // different guid. Any mix-up between the files therefore changes an answer.
    QVERIFY(insertEntity(&other, 20, 3, TaskGuid));
    QVERIFY(insertEntity(&other, 10, 10, ProjectGuid));
    QVERIFY(insertDisplayId(&other, 10, 7));

    DbEntityCache* cache = DbEntityCache::instance();
    // The second round runs when both files have been asked, so it would show one file's records
    // answering for the other.
    for (int round = 0; round < 2; ++round) {
        QCOMPARE(cache->entityIdFromGuid(TaskGuid, m_db.get()), 10);
        QCOMPARE(cache->guidFromEntityId(10, m_db.get()), TaskGuid);
        QCOMPARE(cache->displayIdFromEntityId(10, m_db.get()), 42);
        QCOMPARE(cache->dbIdFromEntityType(7, m_db.get()), 2);

        QCOMPARE(cache->entityIdFromGuid(TaskGuid, &other), 20);
        QCOMPARE(cache->entityTypeIdFromGuid(TaskGuid, &other), 8);
        // Entity 20 has no display id. A 42 here would come from the first file's record.
        QCOMPARE(cache->displayIdFromGuid(TaskGuid, &other), 0);
        QCOMPARE(cache->guidFromEntityId(10, &other), ProjectGuid);
        // Database type 10 translates to application type 13, again by way of the name.
        QCOMPARE(cache->entityTypeIdFromEntityId(10, &other), 13);
        QCOMPARE(cache->displayIdFromEntityId(10, &other), 7);
        QCOMPARE(cache->dbIdFromEntityType(7, &other), 60);
    }
}

void TestDbEntityCache::filesAskedInTurnKeepTheirRecords()
{
    // Two servers of one process on two files ask in turn: neither drops what the other read,
    // and neither answers from the other's records.
    Database other;
    QVERIFY(OrvoAccount::openTemplateCopy(*m_dir, QStringLiteral("other.db3"), &other));
    QVERIFY(insertEntity(&other, 20, 3, TaskGuid));
    DbEntityCache* cache = DbEntityCache::instance();
    QCOMPARE(cache->entityIdFromGuid(TaskGuid, m_db.get()), 10);
    QCOMPARE(cache->entityIdFromGuid(TaskGuid, &other), 20);
    QCOMPARE(cache->dbIdFromEntityType(7, m_db.get()), 2);

    // Gone under the cache, so that a read shows.
    QVERIFY(run(m_db.get(), QStringLiteral("DELETE FROM entity_data WHERE entity_id = 10")));
    // Moves the type row as well, so the remembered 2 for "task" can be told from a fresh read,
    // which would give 61.
    QVERIFY(run(m_db.get(), QStringLiteral("UPDATE types_entity SET id = 61 WHERE entity_type = 'task'")));
    QVERIFY(run(&other, QStringLiteral("DELETE FROM entity_data WHERE entity_id = 20")));
    // Each round switches files twice. If a switch dropped the records of the file left behind,
    // its deleted entity would come back as 0.
    for (int round = 0; round < 2; ++round) {
        QCOMPARE(cache->entityIdFromGuid(TaskGuid, m_db.get()), 10);
        QCOMPARE(cache->guidFromEntityId(10, m_db.get()), TaskGuid);
        QCOMPARE(cache->dbIdFromEntityType(7, m_db.get()), 2);
        QCOMPARE(cache->entityIdFromGuid(TaskGuid, &other), 20);
        // This file has no entity 10, so the first file's record with that id must not show
        // through.
        QVERIFY(cache->guidFromEntityId(10, &other).isNull());
        QCOMPARE(cache->recordsFromGuids({TaskGuid}, &other).value(TaskGuid).entityId, 20);
    }

    // Clearing one file (opened anew) leaves the other's records.
    cache->clearDatabaseState(other.path());
    // The row was deleted earlier, so once its record is cleared the file has nothing to answer
    // with, while the first file still answers from memory.
    QCOMPARE(cache->entityIdFromGuid(TaskGuid, &other), 0);
    QCOMPARE(cache->entityIdFromGuid(TaskGuid, m_db.get()), 10);
    cache->clearDatabaseState(m_db->path());
    QCOMPARE(cache->entityIdFromGuid(TaskGuid, m_db.get()), 0);
    QCOMPARE(cache->dbIdFromEntityType(7, m_db.get()), 61);
}

void TestDbEntityCache::connectionsToOneFileShareTheRecords()
{
    Database second;
    // Opens a second connection by the file name of the first.
    second.init(m_db->connection()->databaseName());
    QVERIFY(second.isOpen());

    DbEntityCache* cache = DbEntityCache::instance();
    QCOMPARE(cache->entityIdFromGuid(TaskGuid, m_db.get()), 10);
    // Deleted through the second connection, which has not asked the cache yet. It still gets 10,
    // so records belong to the file and not to the connection that read them.
    QVERIFY(run(&second, QStringLiteral("DELETE FROM entity_data WHERE entity_id = 10")));
    QCOMPARE(cache->entityIdFromGuid(TaskGuid, &second), 10);
    QCOMPARE(cache->entityIdFromGuid(TaskGuid, m_db.get()), 10);
}

void TestDbEntityCache::databaseWithoutConnectionAnswersNothing()
{
    DbEntityCache* cache = DbEntityCache::instance();
    // Leaves a record behind whose row is then deleted, so the last check can tell whether it
    // survived the calls without a connection.
    QCOMPARE(cache->entityIdFromGuid(TaskGuid, m_db.get()), 10);
    QVERIFY(run(m_db.get(), QStringLiteral("DELETE FROM entity_data WHERE entity_id = 10")));

    // Never initialised, so it has no connection and no file whose records could answer.
    Database closed;
    QCOMPARE(cache->entityIdFromGuid(TaskGuid, nullptr), 0);
    QCOMPARE(cache->entityIdFromGuid(TaskGuid, &closed), 0);
    QVERIFY(cache->guidFromEntityId(11, &closed).isNull());
    QCOMPARE(cache->dbIdFromEntityType(7, nullptr), 0);
    // The default of -1 shows that the guid is present in the map with the value 0, rather than
    // missing from it.
    QCOMPARE(cache->entityTypeIdFromGuid(QStringList{TaskGuid}, nullptr).value(TaskGuid, -1), 0);

    // The remembered record of the open file survives.
    QCOMPARE(cache->entityIdFromGuid(TaskGuid, m_db.get()), 10);
}

void TestDbEntityCache::lookupWhileHoldingTheLock()
{
    // Lookups must work when the calling thread already holds the lock and has a half-read query
    // open on the same connection.
    DatabaseLocker locker;
    OrvoSqlQuery live(m_db.get());
    QVERIFY(live.prepare(QStringLiteral("SELECT entity_id FROM entity_data ORDER BY entity_id")));
    QVERIFY(live.exec());
    QVERIFY(live.next());

    DbEntityCache* cache = DbEntityCache::instance();
    QCOMPARE(cache->entityIdFromGuid(ProjectGuid, m_db.get()), 11);
    QCOMPARE(cache->entityTypeIdFromGuid(QStringList{TaskGuid, MailGuid}, m_db.get()).value(MailGuid), 10);
    QCOMPARE(cache->dbIdFromEntityType(8, m_db.get()), 3);
    // The locker and the open query are still in scope here. A lookup that kept a hold of its own
    // would raise the depth above 2.
    QCOMPARE(Database::lockDepth(), 2);
}

void TestDbEntityCache::otherThreadsWaitForTheLock()
{
    DbEntityCache* cache = DbEntityCache::instance();
    // Puts the record into the cache before the thread asks for it.
    QCOMPARE(cache->entityIdFromGuid(TaskGuid, m_db.get()), 10);

    // A remembered answer needs no statement, so only the cache's own hold can stop the thread.
    LookupThread thread(m_db->connection()->databaseName(), TaskGuid);
    thread.start();
    // Opening comes first, then the lock, then the go signal. Signalling before locking would let
    // the thread finish early and make the check fail by chance.
    thread.opened.acquire();
    Database::lock();
    thread.go.release();
    // Gives false when the 100 milliseconds pass with the thread still running, which is the
    // expected result.
    const bool finishedWhileLocked = thread.wait(100);
    // Released before the check, because a failing QVERIFY returns at once and would leave the
    // lock held and the thread stuck.
    Database::unlock();
    QVERIFY(!finishedWhileLocked);
    QVERIFY(thread.wait(10000));
    // Safe to read without a lock of its own, since wait() has seen the thread end.
    QCOMPARE(thread.entityId, 10);
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc output is included
// below because the test class is declared in a source file.
QTEST_GUILESS_MAIN(TestDbEntityCache)
#include "tst_dbentitycache.moc"
