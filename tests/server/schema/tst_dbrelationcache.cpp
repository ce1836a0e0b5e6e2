/*
 * Checks how DbRelationCache translates between link type numbers, names, option names and
 * directions, and how it finds and remembers the row id of an option in field_relative_options.
 * Before each test init() loads the link types into the one shared cache instance and opens a
 * fresh copy of the template account. Several tests then change option rows with run(), behind the
 * cache's back, so that an old number means a remembered id and a new number means a fresh read.
 */
#include "application/orvoapplication.h"
#include "db/database.h"
#include "db/orvosqlquery.h"
#include "schema/dbrelationcache.h"
#include "support/orvoaccount.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace AppServer;

namespace {

// Runs one statement with plain SQL, past the cache.
bool run(Database* db, const QString& sql)
{
    OrvoSqlQuery query(db);
    return query.prepare(sql) && query.exec();
}

// Reloads the full set from OrvoApplication. The cache instance outlives each test, so a set
// installed by one test would otherwise still answer in the next;
// settingTypesForgetsOldTypesAndIds() even leaves it empty.
void setOrvoLinkTypes()
{
    OrvoApplication app;
    QList<LinkType*> types;
    app.createLinkTypes(types);
    DbRelationCache::instance()->setLinkTypes(types);
}

} // namespace

class TestDbRelationCache : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void declaredTypes_data();
    void declaredTypes();
    void unknownTypes();

    void optionRowIds_data();
    void optionRowIds();
    void optionRowIdIsRemembered();
    void missingOptionRowIsAskedAgain();
    void settingTypesForgetsOldTypesAndIds();

    void followsTheDatabaseFile();
    void filesAskedInTurnKeepTheirIds();
    void databaseWithoutConnectionAnswersNothing();
    void lookupWhileHoldingTheLock();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Database> m_db;
};

void TestDbRelationCache::init()
{
    setOrvoLinkTypes();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_db = std::make_unique<Database>();
    QVERIFY(OrvoAccount::openTemplateCopy(*m_dir, QStringLiteral("orvo.db3"), m_db.get()));
}

// The database goes before the directory that holds its file, because some platforms refuse to
// delete an open file. The last check catches a test or lookup that took the database lock and did
// not give it back.
void TestDbRelationCache::cleanup()
{
    m_db.reset();
    m_dir.reset();
    QCOMPARE(Database::lockDepth(), 0);
}

void TestDbRelationCache::declaredTypes_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("option");
    QTest::addColumn<int>("direction");

    // Two types can share one option: child (1) and parent (2) both use the option child and
    // differ in direction, 0 for LinkType::Forward and 1 for LinkType::Reverse.
    QTest::newRow("child") << 1 << QStringLiteral("child") << QStringLiteral("child") << 0;
    QTest::newRow("parent") << 2 << QStringLiteral("parent") << QStringLiteral("child") << 1;
    QTest::newRow("relatedBy") << 4 << QStringLiteral("relatedBy") << QStringLiteral("related") << 1;
    QTest::newRow("blocking") << 11 << QStringLiteral("blocking") << QStringLiteral("blocking") << 0;
    QTest::newRow("controllinFor") << 20 << QStringLiteral("controllinFor") << QStringLiteral("controlling") << 1;
    QTest::newRow("refByBranch") << 36 << QStringLiteral("refByBranch") << QStringLiteral("branch") << 1;
}

void TestDbRelationCache::declaredTypes()
{
    QFETCH(int, type);
    QFETCH(QString, name);
    QFETCH(QString, option);
    QFETCH(int, direction);
    const DbRelationCache* cache = DbRelationCache::instance();

    QCOMPARE(cache->linkTypeToName(type), name);
    QCOMPARE(cache->linkTypeFromName(name), type);
    QCOMPARE(cache->dbOptionFromType(type), option);
    QCOMPARE(static_cast<int>(cache->directionFromType(type)), direction);
}

void TestDbRelationCache::unknownTypes()
{
    const DbRelationCache* cache = DbRelationCache::instance();
    QCOMPARE(cache->linkTypes().size(), 37);
    // Names are matched with case, so Child is as unknown as nope, and 0 is the answer for both.
    QCOMPARE(cache->linkTypeFromName(QStringLiteral("Child")), 0);
    QCOMPARE(cache->linkTypeFromName(QStringLiteral("nope")), 0);
    // An unknown number must give a null string, which is stricter than an empty one. The name of
    // type 0 is only compared with QString(), and that comparison treats null and empty alike.
    QVERIFY(cache->linkTypeToName(99).isNull());
    QVERIFY(cache->dbOptionFromType(99).isNull());
    // Forward is also the answer for an unknown type, so the direction alone can't show whether a
    // type exists.
    QCOMPARE(cache->directionFromType(99), LinkType::Forward);
    // The "no link type" entry has an empty name and no option.
    QCOMPARE(cache->linkTypeToName(0), QString());
    QVERIFY(cache->dbOptionFromType(0).isNull());
}

void TestDbRelationCache::optionRowIds_data()
{
    QTest::addColumn<int>("forward");
    QTest::addColumn<int>("reverse");
    QTest::addColumn<int>("dbId");

    // dbId is the id of the option's row in the template account and doesn't follow from the type
    // number: types 5 and 6 share row 10, types 11 and 12 share row 1.
    QTest::newRow("child/parent") << 1 << 2 << 2;
    QTest::newRow("related/relatedBy") << 3 << 4 << 3;
    QTest::newRow("group/refByGroup") << 5 << 6 << 10;
    QTest::newRow("blocking/blocked") << 11 << 12 << 1;
    QTest::newRow("effort/refByEffort") << 23 << 24 << 5;
    QTest::newRow("branch/refByBranch") << 35 << 36 << 18;
}

void TestDbRelationCache::optionRowIds()
{
    QFETCH(int, forward);
    QFETCH(int, reverse);
    QFETCH(int, dbId);
    DbRelationCache* cache = DbRelationCache::instance();

    QCOMPARE(cache->dbIdFromType(forward, m_db.get()), dbId);
    QCOMPARE(cache->dbIdFromType(reverse, m_db.get()), dbId);
    QCOMPARE(cache->dbOptionFromType(forward), cache->dbOptionFromType(reverse));
    QCOMPARE(cache->directionFromType(forward), LinkType::Forward);
    QCOMPARE(cache->directionFromType(reverse), LinkType::Reverse);
}

// The first lookup stores id 2 for type 1, so type 1 still answers 2 after the row moves to 50.
// Code that renumbers options has to call clearDatabaseState() before it can rely on the new ids.
void TestDbRelationCache::optionRowIdIsRemembered()
{
    DbRelationCache* cache = DbRelationCache::instance();
    QCOMPARE(cache->dbIdFromType(1, m_db.get()), 2);
    QVERIFY(run(m_db.get(), QStringLiteral("UPDATE field_relative_options SET id = 50 WHERE field_value = 'child'")));

    QCOMPARE(cache->dbIdFromType(1, m_db.get()), 2);
    // The reverse type has its own entry and reads the row as it is now.
    QCOMPARE(cache->dbIdFromType(2, m_db.get()), 50);

    cache->clearDatabaseState();
    QCOMPARE(cache->dbIdFromType(1, m_db.get()), 50);
}

// A result of 0 is not remembered. Type 11 gives 0 while its row is gone and 40 as soon as a row
// is back, with no clearing in between.
void TestDbRelationCache::missingOptionRowIsAskedAgain()
{
    DbRelationCache* cache = DbRelationCache::instance();
    QVERIFY(run(m_db.get(), QStringLiteral("DELETE FROM field_relative_options WHERE field_value = 'blocking'")));
    QCOMPARE(cache->dbIdFromType(11, m_db.get()), 0);
    QCOMPARE(cache->dbIdFromType(0, m_db.get()), 0);
    QCOMPARE(cache->dbIdFromType(99, m_db.get()), 0);

    QVERIFY(run(m_db.get(), QStringLiteral("INSERT INTO field_relative_options (id, field_value) VALUES (40, 'blocking')")));
    QCOMPARE(cache->dbIdFromType(11, m_db.get()), 40);
    QCOMPARE(cache->dbIdFromType(12, m_db.get()), 40);
}

void TestDbRelationCache::settingTypesForgetsOldTypesAndIds()
{
    DbRelationCache* cache = DbRelationCache::instance();
    QCOMPARE(cache->dbIdFromType(1, m_db.get()), 2);
    QVERIFY(run(m_db.get(), QStringLiteral("UPDATE field_relative_options SET id = 50 WHERE field_value = 'child'")));

    // Type 1 and the name kid each appear twice, and the later entry wins: type 1 gives kid,
    // Reverse and the option related (row 3), while the name kid gives 7. The list keeps all three
    // entries, and the name child still leads to type 1 because no later entry replaces it.
    cache->setLinkTypes({new LinkType(1, QStringLiteral("child"), QStringLiteral("child"), LinkType::Forward),
                         new LinkType(1, QStringLiteral("kid"), QStringLiteral("related"), LinkType::Reverse),
                         new LinkType(7, QStringLiteral("kid"), QStringLiteral("event"), LinkType::Forward)});
    QCOMPARE(cache->linkTypes().size(), 3);
    QVERIFY(cache->linkTypeToName(2).isNull());
    QCOMPARE(cache->linkTypeFromName(QStringLiteral("parent")), 0);
    QCOMPARE(cache->linkTypeToName(1), QStringLiteral("kid"));
    QCOMPARE(cache->directionFromType(1), LinkType::Reverse);
    QCOMPARE(cache->linkTypeFromName(QStringLiteral("kid")), 7);
    QCOMPARE(cache->linkTypeFromName(QStringLiteral("child")), 1);
    QCOMPARE(cache->dbIdFromType(1, m_db.get()), 3);
    QCOMPARE(cache->dbIdFromType(2, m_db.get()), 0);

    // Type 1 means child again. The answer 50 shows that the row was read anew, not taken from the
    // 2 or 3 found earlier.
    setOrvoLinkTypes();
    QCOMPARE(cache->dbIdFromType(1, m_db.get()), 50);

    cache->setLinkTypes({});
    QVERIFY(cache->linkTypeToName(1).isNull());
    QCOMPARE(cache->dbIdFromType(1, m_db.get()), 0);
}

void TestDbRelationCache::followsTheDatabaseFile()
{
    // A second account file whose options are numbered differently.
    Database other;
    QVERIFY(OrvoAccount::openTemplateCopy(*m_dir, QStringLiteral("other.db3"), &other));
    QVERIFY(run(&other, QStringLiteral("UPDATE field_relative_options SET id = 60 WHERE field_value = 'child'")));
    // The option child has already left id 2, so related can take it without both rows sharing an
    // id. Now 2 means child in one file and related in the other, and an id remembered for the
    // wrong file shows at once.
    QVERIFY(run(&other, QStringLiteral("UPDATE field_relative_options SET id = 2 WHERE field_value = 'related'")));

    DbRelationCache* cache = DbRelationCache::instance();
    for (int round = 0; round < 2; ++round) {
        QCOMPARE(cache->dbIdFromType(1, m_db.get()), 2);
        QCOMPARE(cache->dbIdFromType(3, m_db.get()), 3);
        QCOMPARE(cache->dbIdFromType(1, &other), 60);
        QCOMPARE(cache->dbIdFromType(2, &other), 60);
        QCOMPARE(cache->dbIdFromType(3, &other), 2);
    }

    // A second connection to the same file keeps the remembered ids.
    Database second;
    // Ids belong to the file, not to the Database object: the row is changed to 61, yet the new
    // connection gets 60.
    second.init(other.connection()->databaseName());
    QVERIFY(run(&second, QStringLiteral("UPDATE field_relative_options SET id = 61 WHERE field_value = 'child'")));
    QCOMPARE(cache->dbIdFromType(1, &second), 60);
}

void TestDbRelationCache::filesAskedInTurnKeepTheirIds()
{
    // Two servers of one process on two files ask in turn: neither drops what the other read.
    Database other;
    QVERIFY(OrvoAccount::openTemplateCopy(*m_dir, QStringLiteral("other.db3"), &other));
    QVERIFY(run(&other, QStringLiteral("UPDATE field_relative_options SET id = 60 WHERE field_value = 'child'")));
    DbRelationCache* cache = DbRelationCache::instance();
    QCOMPARE(cache->dbIdFromType(1, m_db.get()), 2);
    QCOMPARE(cache->dbIdFromType(1, &other), 60);

    // Changed under the cache, so that a read shows.
    QVERIFY(run(m_db.get(), QStringLiteral("UPDATE field_relative_options SET id = 50 WHERE field_value = 'child'")));
    QVERIFY(run(&other, QStringLiteral("UPDATE field_relative_options SET id = 70 WHERE field_value = 'child'")));
    for (int round = 0; round < 2; ++round) {
        QCOMPARE(cache->dbIdFromType(1, m_db.get()), 2);
        QCOMPARE(cache->dbIdFromType(1, &other), 60);
    }

    // Clearing one file (opened anew) leaves the other's ids.
    cache->clearDatabaseState(other.path());
    QCOMPARE(cache->dbIdFromType(1, &other), 70);
    QCOMPARE(cache->dbIdFromType(1, m_db.get()), 2);
}

void TestDbRelationCache::databaseWithoutConnectionAnswersNothing()
{
    DbRelationCache* cache = DbRelationCache::instance();
    QCOMPARE(cache->dbIdFromType(1, m_db.get()), 2);
    QVERIFY(run(m_db.get(), QStringLiteral("UPDATE field_relative_options SET id = 50 WHERE field_value = 'child'")));

    // This object never gets init(), so it has no connection. It and the null pointer both give 0
    // although type 1 is already remembered for m_db, and neither call disturbs that id: m_db
    // still gives 2 with its row at 50.
    Database closed;
    QCOMPARE(cache->dbIdFromType(1, nullptr), 0);
    QCOMPARE(cache->dbIdFromType(1, &closed), 0);
    QCOMPARE(cache->dbIdFromType(1, m_db.get()), 2);
}

// Type 35 has not been asked for since init() reloaded the types, so the lookup has to read the
// database while this thread already holds the lock and has a query open. It must neither block
// nor fail.
void TestDbRelationCache::lookupWhileHoldingTheLock()
{
    DatabaseLocker locker;
    OrvoSqlQuery live(m_db.get());
    QVERIFY(live.prepare(QStringLiteral("SELECT id FROM field_relative_options ORDER BY id")));
    QVERIFY(live.exec());
    QVERIFY(live.next());

    QCOMPARE(DbRelationCache::instance()->dbIdFromType(35, m_db.get()), 18);
    // The locker and the live query are still in scope; depth 2 shows that the lookup gave back
    // whatever it took on top of them.
    QCOMPARE(Database::lockDepth(), 2);
}

QTEST_GUILESS_MAIN(TestDbRelationCache)
#include "tst_dbrelationcache.moc"
