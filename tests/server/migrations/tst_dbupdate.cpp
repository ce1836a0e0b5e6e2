#include "server/migrations/legacyschema.h"

#include "application/orvoapplication.h"
#include "core/server.h"
#include "core/serverconfig.h"
#include "db/database.h"
#include "migrations/dbmetainfo.h"
#include "migrations/dbupdate.h"
#include "migrations/dbupgradesteps.h"

#include <QFile>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

using namespace AppServer;

namespace {

const QString AdminGuid = QStringLiteral("{5d0c3c3e-2a54-4f5e-9d2b-1f6f6f0a0001}");
const QString TemplatePath = QStringLiteral(":/cfg/res/orvo.db3");

// A connection of the test's own, closed and unregistered with its scope.
class Connection
{
public:
    explicit Connection(const QString& path)
        : m_name(QUuid::createUuid().toString())
    {
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        m_db.setDatabaseName(path);
        m_db.open();
    }
    ~Connection()
    {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
    }
    QSqlDatabase& db() { return m_db; }
    QString run(const QString& statements) { return LegacySchema::run(m_db, statements); }
    QVariant value(const QString& sql)
    {
        QSqlQuery query(m_db);
        if (!query.exec(sql) || !query.next())
            return QVariant();
        return query.value(0);
    }
    QStringList column(const QString& sql)
    {
        QStringList values;
        QSqlQuery query(m_db);
        query.exec(sql);
        while (query.next())
            values << query.value(0).toString();
        return values;
    }

private:
    QString m_name;
    QSqlDatabase m_db;
};

QString normalisedSql(QString sql)
{
    sql = sql.toLower().simplified();
    sql.replace(QLatin1String("if not exists "), QString());
    for (const char* mark : {"(", ")", ",", ";"}) {
        sql.replace(QStringLiteral(" %1").arg(QLatin1String(mark)), QLatin1String(mark));
        sql.replace(QStringLiteral("%1 ").arg(QLatin1String(mark)), QLatin1String(mark));
    }
    return sql;
}

// The schema as SQLite understands it: columns with type, constraint and default, foreign keys,
// every index (also those of UNIQUE constraints) with its key columns, order and collation,
// triggers and virtual tables by their normalised text. Independent of how a table got its
// layout (created at once, altered, or rebuilt).
QStringList schemaOf(QSqlDatabase& db)
{
    QStringList schema;
    QSqlQuery objects(db);
    objects.exec(QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY type, name"));
    while (objects.next()) {
        const QString type = objects.value(0).toString();
        const QString name = objects.value(1).toString();
        const QString sql = objects.value(3).toString();
        if (type == QLatin1String("trigger") || sql.startsWith(QLatin1String("CREATE VIRTUAL"), Qt::CaseInsensitive)) {
            schema << type + QLatin1Char(' ') + name + QLatin1String(": ") + normalisedSql(sql);
            continue;
        }
        if (type == QLatin1String("index")) {
            QSqlQuery list(db);
            list.exec(QStringLiteral("PRAGMA index_list('%1')").arg(objects.value(2).toString()));
            QString unique;
            while (list.next()) {
                if (list.value(1).toString() == name)
                    unique = list.value(2).toString();
            }
            QStringList keys;
            QSqlQuery info(db);
            info.exec(QStringLiteral("PRAGMA index_xinfo('%1')").arg(name));
            while (info.next()) {
                if (info.value(5).toInt() == 1)
                    keys << QStringLiteral("%1 %2 %3").arg(info.value(2).toString(), info.value(3).toString(),
                                                           info.value(4).toString().toLower());
            }
            const QString shownName = name.startsWith(QLatin1String("sqlite_autoindex")) ? QStringLiteral("auto") : name;
            schema << QStringLiteral("index %1 on %2 unique=%3: %4").arg(shownName, objects.value(2).toString(), unique,
                                                                        keys.join(QLatin1String(", ")));
            continue;
        }
        QStringList columns;
        QSqlQuery info(db);
        info.exec(QStringLiteral("PRAGMA table_xinfo('%1')").arg(name));
        while (info.next())
            columns << QStringList{info.value(1).toString(), info.value(2).toString().toUpper().simplified(),
                                   info.value(3).toString(), info.value(4).toString(), info.value(5).toString()}
                           .join(QLatin1Char('|'));
        QSqlQuery keys(db);
        keys.exec(QStringLiteral("PRAGMA foreign_key_list('%1')").arg(name));
        while (keys.next())
            columns << QStringLiteral("fk %1->%2.%3").arg(keys.value(3).toString(), keys.value(2).toString(),
                                                          keys.value(4).toString());
        schema << QStringLiteral("table %1: %2").arg(name, columns.join(QLatin1String("; ")));
    }
    schema.sort();
    return schema;
}

// The fixed rows of the type and option tables.
QStringList optionRows(Connection& c)
{
    QStringList rows;
    const QStringList tables{"types_entity", "field_relative_options", "field_status_options", "field_priority_options",
                             "field_access_rights_options", "field_group_type_options", "field_action_options",
                             "field_class_options", "field_template_type_options"};
    for (const QString& table : tables)
        rows << table + QLatin1String(": ")
                    + c.column(QStringLiteral("SELECT id || '=' || entity_type FROM %1 ORDER BY id").arg(table).replace(
                                   QLatin1String("entity_type FROM field"), QLatin1String("field_value FROM field")))
                          .join(QLatin1Char(','));
    rows << QLatin1String("file contexts: ")
                + c.column(QStringLiteral("SELECT id || '=' || name FROM field_file_context_options ORDER BY id")).join(QLatin1Char(','));
    return rows;
}

// The template with another recorded version: a runner given it stops there.
class TemplateAtVersion : public DbUpgradeSteps
{
public:
    TemplateAtVersion(const QString& dir, int version)
    {
        const QString path = dir + QStringLiteral("/template-%1.db3").arg(version);
        QFile::copy(TemplatePath, path);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        {
            Connection c(path);
            c.run(QStringLiteral("PRAGMA journal_mode = DELETE; UPDATE meta_info SET value = '%1'").arg(version));
            // A template of an earlier version has none of the later indexes, which the runner
            // would otherwise build into the account before the later steps create them.
            for (const QString& index :
                 c.column(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL")))
                c.run(QStringLiteral("DROP INDEX \"%1\"").arg(index));
        }
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        m_bytes = file.readAll();
    }
    QByteArray barebonesDb() const override { return m_bytes; }

private:
    QByteArray m_bytes;
};

// Replaces the script of one version, or fails its code step.
class BrokenStep : public DbUpgradeSteps
{
public:
    BrokenStep(int version, const QString& script, bool failCode)
        : m_version(version), m_script(script), m_failCode(failCode)
    {
    }
    QString getDbUpdateSqlScript(int version) const override
    {
        return version == m_version && !m_failCode ? m_script : DbUpgradeSteps::getDbUpdateSqlScript(version);
    }
    bool runDbUpdateCode(Database* db, int version) override
    {
        return !(version == m_version && m_failCode) && DbUpgradeSteps::runDbUpdateCode(db, version);
    }

private:
    int m_version;
    QString m_script;
    bool m_failCode;
};

} // namespace

class tst_DbUpdate : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void reachesTemplateSchema_data();
    void reachesTemplateSchema();
    void convertsData();
    void failedStepKeepsLastGoodVersion_data();
    void failedStepKeepsLastGoodVersion();
    void currentAccountTakesTemplateTriggers_data();
    void currentAccountTakesTemplateTriggers();
    void fullTextThatCannotBeRewrittenKeepsEarlierForm_data();
    void fullTextThatCannotBeRewrittenKeepsEarlierForm();
    void currentAccountGainsTemplateIndexes();
    void accountOfTodayGainsTypeIndex_data();
    void accountOfTodayGainsTypeIndex();
    void typeIndexIsBuiltOnce();
    void demoDatesShift_data();
    void demoDatesShift();

private:
    QString makeFixture(int version);
    QString makeAccountOfToday(bool ownStatistics);
    bool migrate(const QString& path, DbUpgradeSteps* steps = nullptr, int* reached = nullptr);

    QTemporaryDir m_dir;
    Server m_server;
    QStringList m_templateSchema;
    QStringList m_templateOptions;
};

void tst_DbUpdate::initTestCase()
{
    QVERIFY(m_dir.isValid());
    qRegisterMetaType<DbUpdate::UpgradeFailedReason>();
    m_server.setApplication(new OrvoApplication);
    const QString path = m_dir.filePath(QStringLiteral("reference.db3"));
    QVERIFY(QFile::copy(TemplatePath, path));
    Connection c(path);
    m_templateSchema = schemaOf(c.db());
    m_templateOptions = optionRows(c);
    QVERIFY(m_templateSchema.size() > 100);
}

bool tst_DbUpdate::migrate(const QString& path, DbUpgradeSteps* steps, int* reached)
{
    Database db;
    db.init(path);
    DbUpdate update(&m_server, &db);
    update.setUpgradeSteps(steps);
    const bool ok = update.update();
    if (reached)
        *reached = DbMetainfo(db.connection()).dbVersion();
    return ok;
}

// Version 0 from its SQL text; 22 from version 0 through the first 22 steps with a few rows of
// what those versions held; 41 and 57 by undoing the later versions on a template copy.
QString tst_DbUpdate::makeFixture(int version)
{
    const QString path = m_dir.filePath(QStringLiteral("fixture-%1-%2.db3").arg(version).arg(QUuid::createUuid().toString(QUuid::Id128)));
    if (version == 0 || version == 22) {
        {
            Connection c(path);
            const QString error = c.run(LegacySchema::version0(AdminGuid));
            if (!error.isEmpty())
                qWarning() << error;
            c.run(QStringLiteral(
                "INSERT INTO entity_data (entity_id, entity_type, creator, creationdate, guid) VALUES (2, 1, 1, '2015-04-01 08:00:00', '{00000000-0000-0000-0000-000000000002}');"
                "INSERT INTO field_name_data (entity_id, field_value, field_index) VALUES (2, 'berta', 0), (2, 'berta alt', 1);"
                "INSERT INTO entity_data (entity_id, entity_type, creator, creationdate, guid) VALUES (3, 2, 1, '2015-05-01 08:00:00', '{00000000-0000-0000-0000-000000000003}');"
                "INSERT INTO field_status_data (entity_id, field_value_id) VALUES (3, 3);"
                "INSERT INTO field_private_data (entity_id, field_value) VALUES (3, 1), (3, 0)"));
        }
        if (version == 22) {
            TemplateAtVersion steps(m_dir.path(), 22);
            int reached = 0;
            if (!migrate(path, &steps, &reached) || reached != 22)
                qWarning() << "fixture 22 stopped at" << reached;
        }
        return path;
    }
    QFile::copy(TemplatePath, path);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    Connection c(path);
    const QString error = c.run(version == 57 ? LegacySchema::templateTo57() : LegacySchema::templateTo41());
    if (!error.isEmpty())
        qWarning() << error;
    c.run(QStringLiteral("UPDATE entity_data SET guid = '%1', creationdate = '2020-01-01 00:00:00' WHERE entity_id = 1").arg(AdminGuid));
    return path;
}

void tst_DbUpdate::reachesTemplateSchema_data()
{
    QTest::addColumn<int>("version");
    QTest::newRow("0") << 0;
    QTest::newRow("22") << 22;
    QTest::newRow("41") << 41;
    QTest::newRow("57") << 57;
}

void tst_DbUpdate::reachesTemplateSchema()
{
    QFETCH(int, version);
    const QString path = makeFixture(version);
    {
        Connection c(path);
        QCOMPARE(DbMetainfo(&c.db()).dbVersion(), version);
    }
    int reached = 0;
    QVERIFY(migrate(path, nullptr, &reached));
    QCOMPARE(reached, 58);
    Connection c(path);
    QCOMPARE(schemaOf(c.db()), m_templateSchema);
    QCOMPARE(optionRows(c), m_templateOptions);
    QCOMPARE(c.value(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));

    // A current database gets no step.
    QVERIFY(migrate(path, nullptr, &reached));
    QCOMPARE(reached, 58);
}

// Rows written at version 22 (on top of those of version 0) as the later steps convert them.
void tst_DbUpdate::convertsData()
{
    const QString path = makeFixture(22);
    {
        Connection c(path);
        // Project 10 with tasks 11..13 and 1,001 more (100..1100); project 20 with task 21;
        // actions 30 (below task 11) and 31 (no parent); tag 40 already named "Planung".
        QCOMPARE(c.run(QStringLiteral(
                     "INSERT INTO entity_data (entity_id, entity_type, creator, creationdate, guid) VALUES "
                     " (10, 3, 1, '2016-01-01 00:00:00', '{00000000-0000-0000-0000-000000000010}'),"
                     " (11, 2, 1, '2016-01-01 00:00:00', '{00000000-0000-0000-0000-000000000011}'),"
                     " (12, 2, 1, '2016-01-01 00:00:00', '{00000000-0000-0000-0000-000000000012}'),"
                     " (13, 2, 1, '2016-01-01 00:00:00', '{00000000-0000-0000-0000-000000000013}'),"
                     " (20, 3, 1, '2016-01-01 00:00:00', '{00000000-0000-0000-0000-000000000020}'),"
                     " (21, 2, 1, '2016-01-01 00:00:00', '{00000000-0000-0000-0000-000000000021}'),"
                     " (30, 8, 1, '2016-01-01 00:00:00', '{00000000-0000-0000-0000-000000000030}'),"
                     " (31, 8, 1, '2016-01-01 00:00:00', '{00000000-0000-0000-0000-000000000031}'),"
                     " (40, 5, 1, '2016-01-01 00:00:00', '{00000000-0000-0000-0000-000000000040}');"
                     "INSERT INTO entity_data (entity_id, entity_type, creator, creationdate, guid) "
                     " WITH RECURSIVE n(i) AS (SELECT 100 UNION ALL SELECT i + 1 FROM n WHERE i < 1100) "
                     " SELECT i, 2, 1, '2016-01-01 00:00:00', '{00000000-0000-0000-0000-' || printf('%012d', i) || '}' FROM n;"
                     "INSERT INTO field_name_data (entity_id, field_value) VALUES (40, 'Planung');"
                     "INSERT INTO field_relative_data (entity_id, field_value_id, field_option_id, field_context_id) VALUES "
                     " (10, 11, 2, 0), (10, 11, 12, 0), (10, 13, 14, 0), (10, 12, 3, 0), (20, 12, 15, 0),"
                     " (11, 30, 2, 0), (12, 13, 3, 0), (12, 13, 3, 0), (12, 13, 3, 0);"
                     "INSERT INTO field_relative_data (entity_id, field_value_id, field_option_id, field_context_id) "
                     " SELECT 10, entity_id, 2, 0 FROM entity_data WHERE entity_id >= 100;"
                     "INSERT INTO field_relative_data (entity_id, field_value_id, field_option_id, field_context_id) "
                     " SELECT 10, entity_id, 11, 0 FROM entity_data WHERE entity_id >= 100;"
                     "INSERT INTO field_order_data (entity_id, field_value_id, field_context_id, field_relative_option_id) VALUES "
                     " (30, 5, 11, 2), (30, 7, 99, 2), (31, 4, 0, 2), (11, 1, 10, 12)")),
                 QString());
    }
    QVERIFY(migrate(path));
    Connection c(path);

    // Every user, also one from before the type was renamed, has an implicit group with every
    // right it had to give at versions 21 and 25.
    QCOMPARE(c.value(QStringLiteral("SELECT entity_type FROM types_entity WHERE id = 1")).toString(), QStringLiteral("user"));
    QCOMPARE(c.column(QStringLiteral(
                 "SELECT r.field_value_id || ':' || COUNT(a.field_value_id) FROM field_relative_data r "
                 "JOIN field_group_type_data t ON t.entity_id = r.entity_id AND t.field_value_id = 2 "
                 "LEFT JOIN field_access_rights_data a ON a.entity_id = r.entity_id "
                 "WHERE r.field_option_id = 10 GROUP BY r.entity_id ORDER BY r.field_value_id")),
             QStringList({QStringLiteral("1:8"), QStringLiteral("2:8")}));

    // Phase links became branches in the context of the phase's tag, all 1,001 of one type
    // included; phase links without a child link went at version 23, and with them nothing of
    // other pairs (the "related" link 10 -> 12 stays). The existing tag was reused.
    QCOMPARE(c.value(QStringLiteral("SELECT COUNT(*) FROM field_relative_data WHERE field_option_id BETWEEN 11 AND 15")).toInt(), 0);
    QCOMPARE(c.column(QStringLiteral(
                 "SELECT n.field_value || ':' || COUNT(*) FROM field_relative_data r JOIN field_name_data n ON n.entity_id = r.field_context_id "
                 "WHERE r.field_option_id = 18 AND r.entity_id = 10 GROUP BY n.field_value ORDER BY n.field_value")),
             QStringList({QStringLiteral("Einleitung:1001"), QStringLiteral("Planung:1")}));
    QCOMPARE(c.value(QStringLiteral("SELECT field_context_id FROM field_relative_data WHERE field_option_id = 18 AND field_value_id = 11")).toInt(), 40);
    QCOMPARE(c.value(QStringLiteral("SELECT COUNT(*) FROM field_relative_data WHERE entity_id = 10 AND field_value_id = 12 AND field_option_id = 3")).toInt(), 1);
    QCOMPARE(c.value(QStringLiteral("SELECT COUNT(*) FROM field_relative_data WHERE entity_id = 20")).toInt(), 0);
    // Three identical links became one at version 29.
    QCOMPARE(c.value(QStringLiteral("SELECT COUNT(*) FROM field_relative_data WHERE entity_id = 12 AND field_value_id = 13")).toInt(), 1);

    // Actions keep one order row each, their last value, in the list of their parent.
    QCOMPARE(c.column(QStringLiteral("SELECT entity_id || ':' || field_value_id || ':' || field_context_id || ':' || field_relative_option_id "
                                     "FROM field_order_data ORDER BY entity_id")),
             QStringList({QStringLiteral("30:7:11:3"), QStringLiteral("31:4:0:3")}));

    // Version 0 rows: German status names translated, one value per entity.
    QCOMPARE(c.value(QStringLiteral("SELECT o.field_value FROM field_status_data d JOIN field_status_options o ON o.id = d.field_value_id WHERE d.entity_id = 3")).toString(),
             QStringLiteral("open"));
    QCOMPARE(c.column(QStringLiteral("SELECT field_value FROM field_name_data WHERE entity_id = 2")), QStringList{QStringLiteral("berta")});
    QCOMPARE(c.column(QStringLiteral("SELECT entity_id FROM field_name_fts WHERE field_name_fts MATCH 'berta'")), QStringList{QStringLiteral("2")});
    QCOMPARE(c.value(QStringLiteral("SELECT field_value FROM field_private_data WHERE entity_id = 3")).toInt(), 1);
    QCOMPARE(c.value(QStringLiteral("SELECT display_id FROM field_displayid_data WHERE entity_id = 3")).toInt(), 3);
}

void tst_DbUpdate::failedStepKeepsLastGoodVersion_data()
{
    QTest::addColumn<int>("failing");
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("failCode");
    QTest::addColumn<int>("signalCount");

    // The broken script's first statement succeeds: it must be undone with the rest.
    QTest::newRow("statement") << 24 << QStringLiteral("INSERT INTO types_entity (id, entity_type) VALUES (12, 'template');\nSELECT * FROM no_such_table;") << false << 1;
    QTest::newRow("missing script") << 23 << QString() << false << 1;
    QTest::newRow("code step") << 23 << QString() << true << 0;
}

void tst_DbUpdate::failedStepKeepsLastGoodVersion()
{
    QFETCH(int, failing);
    QFETCH(QString, script);
    QFETCH(bool, failCode);
    QFETCH(int, signalCount);

    const QString path = makeFixture(22);
    BrokenStep steps(failing, script, failCode);
    Database db;
    db.init(path);
    DbUpdate update(&m_server, &db);
    update.setUpgradeSteps(&steps);
    QSignalSpy failed(&update, &DbUpdate::upgradeFailed);
    QVERIFY(!update.update());
    QCOMPARE(failed.count(), signalCount);
    if (signalCount)
        QCOMPARE(failed.first().at(0).value<DbUpdate::UpgradeFailedReason>(),
                 script.isEmpty() ? DbUpdate::EmptyScript : DbUpdate::ExecutionFailed);
    QCOMPARE(DbMetainfo(db.connection()).dbVersion(), failing - 1);
    db.close();

    Connection c(path);
    QCOMPARE(c.value(QStringLiteral("SELECT COUNT(*) FROM types_entity WHERE entity_type = 'template'")).toInt(), 0);
    // Nothing of a failed version 23 stays: neither its order table nor its code step's tags.
    QCOMPARE(c.value(QStringLiteral("SELECT COUNT(*) FROM pragma_table_info('field_order_data') WHERE name = 'field_subcontext_id'")).toInt(),
             failing == 24 ? 1 : 0);
    c.db().close();

    // The next start goes on from there.
    int reached = 0;
    QVERIFY(migrate(path, nullptr, &reached));
    QCOMPARE(reached, 58);
}

namespace {

// The triggers of a text field in an earlier form: lookup is the condition by which they found
// an entity's full-text row, "%1" standing for "new" or "old". Their full-text rows have docids of
// their own. False, with a warning, when a statement failed.
bool installEarlierTriggers(QSqlDatabase& db, const QString& field, const QString& lookup)
{
    const QString data = QStringLiteral("field_%1_data").arg(field);
    const QString fts = QStringLiteral("field_%1_fts").arg(field);
    QStringList statements;
    for (const char* event : {"insert", "update", "delete"})
        statements << QStringLiteral("DROP TRIGGER IF EXISTS trg_field_%1_%2").arg(field, QLatin1String(event));
    statements << QStringLiteral("CREATE TRIGGER trg_field_%1_insert AFTER INSERT ON %2 BEGIN"
                                 " DELETE FROM %3 WHERE %4;"
                                 " INSERT INTO %3 (entity_id, field_value) VALUES (new.entity_id, new.field_value); END")
                      .arg(field, data, fts, lookup.arg(QLatin1String("new")))
               << QStringLiteral("CREATE TRIGGER trg_field_%1_update AFTER UPDATE OF field_value ON %2 BEGIN"
                                 " UPDATE %3 SET field_value = new.field_value WHERE %4; END")
                      .arg(field, data, fts, lookup.arg(QLatin1String("new")))
               << QStringLiteral("CREATE TRIGGER trg_field_%1_delete AFTER DELETE ON %2 BEGIN"
                                 " DELETE FROM %3 WHERE %4; END")
                      .arg(field, data, fts, lookup.arg(QLatin1String("old")));
    QSqlQuery query(db);
    for (const QString& statement : qAsConst(statements)) {
        if (!query.exec(statement)) {
            qWarning() << statement << query.lastError().text();
            return false;
        }
    }
    return true;
}

// The lookups of the earlier forms: by comparing entity_id alone (the migration scripts' form),
// and by a full-text query on entity_id narrowed by the comparison.
const QString ComparedLookup = QStringLiteral("entity_id = %1.entity_id");
const QString MatchedLookup = QStringLiteral("entity_id MATCH ('\"' || %1.entity_id || '\"') AND entity_id = %1.entity_id");

} // namespace

void tst_DbUpdate::currentAccountTakesTemplateTriggers_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("lookup");
    QTest::newRow("name, compared") << QStringLiteral("name") << ComparedLookup;
    QTest::newRow("name, matched") << QStringLiteral("name") << MatchedLookup;
    QTest::newRow("lastname, matched") << QStringLiteral("lastname") << MatchedLookup;
    QTest::newRow("explanation, matched") << QStringLiteral("explanation") << MatchedLookup;
}

// An account already at the current version whose triggers of a text field have an earlier form
// takes the template's form at its next start without a step, and its full-text table is written
// anew from the values: each value's row under the entity's id, which is how the new triggers
// find it. The full text then follows new values, replacements, renames and deletions, and the
// rows of other entities stay.
void tst_DbUpdate::currentAccountTakesTemplateTriggers()
{
    QFETCH(QString, field);
    QFETCH(QString, lookup);
    const QString path = m_dir.filePath(QStringLiteral("earlier-triggers-%1.db3").arg(QUuid::createUuid().toString(QUuid::Id128)));
    QVERIFY(QFile::copy(TemplatePath, path));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    const QString data = QStringLiteral("field_%1_data").arg(field);
    const QString fts = QStringLiteral("field_%1_fts").arg(field);
    const QString values = QStringLiteral("SELECT entity_id || ':' || field_value FROM %1 ORDER BY entity_id").arg(data);
    const QString fullText = QStringLiteral("SELECT entity_id || ':' || field_value FROM %1 ORDER BY entity_id").arg(fts);
    const QString otherDocid = QStringLiteral("SELECT count(*) FROM %1 WHERE docid <> entity_id").arg(fts);
    auto matching = [&](Connection& c, const char* word) {
        return c.column(QStringLiteral("SELECT entity_id FROM %1 WHERE field_value MATCH '%2' ORDER BY entity_id")
                            .arg(fts, QLatin1String(word)));
    };
    auto entities = [](const QList<int>& ids) {
        QStringList rows;
        for (int id : ids)
            rows << QStringLiteral("(%1, 2, 1, '2020-01-01 00:00:00', '{00000000-0000-0000-0000-0000000000%2}')").arg(id).arg(id, 2, 10, QLatin1Char('0'));
        return QStringLiteral("INSERT INTO entity_data (entity_id, entity_type, creator, creationdate, guid) VALUES ") + rows.join(QLatin1Char(','));
    };
    QStringList valuesBefore;
    {
        Connection c(path);
        QVERIFY(installEarlierTriggers(c.db(), field, lookup));
        // Named out of order, so that earlier docids and entity ids cross (in the name table
        // entity 3's row has docid 2, entity 2's docid 3): a lookup by docid alone would hit
        // another entity's row. Entities 5 and 50 hold each other's number in their values.
        QCOMPARE(c.run(entities({2, 3, 5, 50, 55, 60}) + QStringLiteral(";"
                     "INSERT INTO %1 (entity_id, field_value) VALUES (3, 'drei'), (2, 'zwei'), (5, 'five 50'), (50, 'fifty 5'), (55, 'fiftyfive')")
                                                          .arg(data)),
                 QString());
        valuesBefore = c.column(values);
        QCOMPARE(c.column(fullText), valuesBefore);
        QVERIFY(c.value(otherDocid).toInt() > 0);
    }

    int reached = 0;
    QVERIFY(migrate(path, nullptr, &reached));
    QCOMPARE(reached, 58);

    Connection c(path);
    QCOMPARE(schemaOf(c.db()), m_templateSchema);
    QCOMPARE(c.column(values), valuesBefore);
    QCOMPARE(c.column(fullText), valuesBefore);
    QCOMPARE(c.value(otherDocid).toInt(), 0);
    QCOMPARE(matching(c, "zwei"), QStringList{QStringLiteral("2")});
    QCOMPARE(matching(c, "fifty"), QStringList{QStringLiteral("50")});

    QCOMPARE(c.run(QStringLiteral("INSERT OR REPLACE INTO %1 (entity_id, field_value) VALUES (5, 'renamed');"
                                  "UPDATE %1 SET field_value = 'changed' WHERE entity_id = 50;"
                                  "DELETE FROM %1 WHERE entity_id IN (2, 55);"
                                  "INSERT INTO %1 (entity_id, field_value) VALUES (60, 'sixty')")
                       .arg(data)),
             QString());
    QStringList after = valuesBefore;
    after.replaceInStrings(QStringLiteral("5:five 50"), QStringLiteral("5:renamed"));
    after.replaceInStrings(QStringLiteral("50:fifty 5"), QStringLiteral("50:changed"));
    after.removeAll(QStringLiteral("2:zwei"));
    after.removeAll(QStringLiteral("55:fiftyfive"));
    after << QStringLiteral("60:sixty");
    QCOMPARE(c.column(values), after);
    QCOMPARE(c.column(fullText), after);
    QCOMPARE(c.value(otherDocid).toInt(), 0);
    QCOMPARE(matching(c, "drei"), QStringList{QStringLiteral("3")});
    QCOMPARE(matching(c, "fifty"), QStringList());
    QCOMPARE(matching(c, "sixty"), QStringList{QStringLiteral("60")});
}

void tst_DbUpdate::fullTextThatCannotBeRewrittenKeepsEarlierForm_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QString>("rows");
    // A hand-made table without its UNIQUE constraint: the earlier insert trigger kept one
    // full-text row of the two values.
    QTest::newRow("two values of one entity")
        << QStringLiteral("DROP TRIGGER trg_field_name_insert; DROP TRIGGER trg_field_name_update; DROP TRIGGER trg_field_name_delete;"
                          "ALTER TABLE field_name_data RENAME TO field_name_before;"
                          "CREATE TABLE field_name_data (entity_id INTEGER REFERENCES entity_data (entity_id) NOT NULL, field_value TEXT NOT NULL);"
                          "INSERT INTO field_name_data SELECT entity_id, field_value FROM field_name_before;"
                          "DROP TABLE field_name_before;"
                          "CREATE INDEX IDX_field_name_data ON field_name_data (field_value)")
        << QStringLiteral("INSERT INTO field_name_data (entity_id, field_value) VALUES (5, 'first'), (5, 'second')");
    QTest::newRow("entity id that is no number")
        << QString() << QStringLiteral("INSERT INTO field_name_data (entity_id, field_value) VALUES (5, 'five'), ('x', 'ex')");
}

// When the full-text table cannot be written anew, nothing of the change stays: the account
// keeps the earlier triggers and the full-text rows they wrote, and is served as before.
void tst_DbUpdate::fullTextThatCannotBeRewrittenKeepsEarlierForm()
{
    QFETCH(QString, layout);
    QFETCH(QString, rows);
    const QString path = m_dir.filePath(QStringLiteral("not-rewritten-%1.db3").arg(QUuid::createUuid().toString(QUuid::Id128)));
    QVERIFY(QFile::copy(TemplatePath, path));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    const QString triggers = QStringLiteral("SELECT name || ': ' || sql FROM sqlite_master WHERE type = 'trigger' ORDER BY name");
    const QString fullText = QStringLiteral("SELECT docid || '|' || entity_id || '|' || field_value FROM field_name_fts ORDER BY docid");
    QStringList triggersBefore;
    QStringList fullTextBefore;
    {
        Connection c(path);
        QCOMPARE(c.run(layout), QString());
        QVERIFY(installEarlierTriggers(c.db(), QStringLiteral("name"), MatchedLookup));
        QCOMPARE(c.run(QStringLiteral("INSERT INTO entity_data (entity_id, entity_type, creator, creationdate, guid)"
                                      " VALUES (5, 2, 1, '2020-01-01 00:00:00', '{00000000-0000-0000-0000-000000000005}');")
                       + rows),
                 QString());
        triggersBefore = c.column(triggers);
        fullTextBefore = c.column(fullText);
    }
    QVERIFY(migrate(path));

    Connection c(path);
    QCOMPARE(c.column(triggers), triggersBefore);
    QCOMPARE(c.column(fullText), fullTextBefore);
    QVERIFY(c.column(triggers).join(QLatin1Char('\n')).contains(QLatin1String("entity_id MATCH")));
}

// An account at the current version made before some indexes joined the template (here: two
// of them dropped) gains them at its next start, without a step and without touching a row, and
// reads the same through them. A unique index is not built: it would change what writes do (and
// here its rows break it).
void tst_DbUpdate::currentAccountGainsTemplateIndexes()
{
    const QString path = m_dir.filePath(QStringLiteral("without-indexes.db3"));
    QVERIFY(QFile::copy(TemplatePath, path));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    const QString ordered = QStringLiteral("SELECT entity_id FROM field_order_data WHERE field_context_id = 10"
                                           " AND field_relative_option_id = 2 AND field_subcontext_id = 0"
                                           " ORDER BY field_value_id");
    QStringList before;
    {
        Connection c(path);
        QCOMPARE(c.run(QStringLiteral(
                     "DROP INDEX IDX_field_order_data_context; DROP INDEX IDX_field_startdate_data;"
                     "DROP INDEX UN_field_tag_data;"
                     "INSERT INTO field_order_data (entity_id, field_value_id, field_context_id, field_relative_option_id)"
                     " VALUES (31, 2, 10, 2), (32, 0, 10, 2), (33, 1, 10, 2), (34, 0, 11, 2), (35, 0, 10, 3);"
                     "INSERT INTO field_tag_data (entity_id, field_value_id) VALUES (31, 40), (31, 40)")),
                 QString());
        before = c.column(ordered);
        QCOMPARE(before, QStringList({QStringLiteral("32"), QStringLiteral("33"), QStringLiteral("31")}));
    }
    int reached = 0;
    QVERIFY(migrate(path, nullptr, &reached));
    QCOMPARE(reached, 58);

    Connection c(path);
    QStringList expected = m_templateSchema;
    const int broken = expected.indexOf(QRegularExpression(QStringLiteral("index UN_field_tag_data .*")));
    QVERIFY(broken >= 0);
    expected.removeAt(broken);
    QCOMPARE(schemaOf(c.db()), expected);
    QCOMPARE(c.column(ordered), before);
    QSqlQuery plan(c.db());
    QVERIFY(plan.exec(QStringLiteral("EXPLAIN QUERY PLAN ") + ordered) && plan.next());
    QVERIFY2(plan.value(3).toString().contains(QLatin1String("IDX_field_order_data_context")),
             qPrintable(plan.value(3).toString()));
    QCOMPARE(c.value(QStringLiteral("SELECT COUNT(*) FROM field_tag_data WHERE entity_id = 31")).toInt(), 2);
}

namespace {

const QString TypeIndex = QStringLiteral("IDX_entity_data_type");
const QString Statistics = QStringLiteral("SELECT tbl || ' ' || IFNULL(idx, '-') || ' ' || stat FROM sqlite_stat1 ORDER BY tbl, idx");
// Every entity row, and the guids of each list by type as the lists read them.
const QString AllEntities = QStringLiteral(
    "SELECT entity_id || ' ' || entity_type || ' ' || creator || ' ' || guid || ' ' || deleted FROM entity_data ORDER BY entity_id");
const QString ListsByType = QStringLiteral(
    "SELECT t.entity_type || ': ' || (SELECT group_concat(guid) FROM (SELECT guid FROM entity_data"
    " WHERE entity_type = t.id AND deleted = 0 ORDER BY entity_id)) FROM types_entity AS t ORDER BY t.id");

QString planOf(Connection& c, const QString& sql)
{
    QStringList steps;
    QSqlQuery query(c.db());
    if (query.exec(QStringLiteral("EXPLAIN QUERY PLAN ") + sql)) {
        while (query.next())
            steps << query.value(3).toString();
    }
    return steps.join(QLatin1String("; "));
}

} // namespace

// An account as this build's predecessor wrote it at version 58: no type index and no
// statistics of the template, with tags, boards and tasks (every 13th deleted) and, where asked,
// statistics of its own as "PRAGMA optimize" leaves them.
QString tst_DbUpdate::makeAccountOfToday(bool ownStatistics)
{
    const QString path = m_dir.filePath(QStringLiteral("today-%1.db3").arg(QUuid::createUuid().toString(QUuid::Id128)));
    QFile::copy(TemplatePath, path);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    Connection c(path);
    QString error = c.run(QStringLiteral(
        "DROP INDEX %1; DROP TABLE sqlite_stat1;"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 600)"
        " INSERT INTO entity_data (entity_type, creator, creationdate, guid, deleted)"
        " SELECT CASE i % 3 WHEN 0 THEN 5 WHEN 1 THEN 22 ELSE 2 END, 1, '2024-01-01 00:00:00',"
        " printf('{00000000-0000-0000-0000-%012d}', i + 2), i % 13 = 0 FROM n;"
        "INSERT INTO field_name_data (entity_id, field_value) SELECT entity_id, 'n' || entity_id FROM entity_data WHERE entity_id > 1")
                              .arg(TypeIndex));
    if (error.isEmpty() && ownStatistics)
        error = c.run(QStringLiteral("ANALYZE"));
    if (!error.isEmpty())
        qWarning() << error;
    return path;
}

// The type index reaches an account of today at its next start, with the template's statistics
// of entity_data in place of any of its own (those of other tables stay); every row stays, the
// lists by type read the same through the index, and a look-up by guid keeps the guid's index.
void tst_DbUpdate::accountOfTodayGainsTypeIndex_data()
{
    QTest::addColumn<bool>("ownStatistics");
    QTest::newRow("no statistics") << false;
    QTest::newRow("statistics of its own") << true;
}

void tst_DbUpdate::accountOfTodayGainsTypeIndex()
{
    QFETCH(bool, ownStatistics);
    const QString path = makeAccountOfToday(ownStatistics);
    QStringList entities;
    QStringList lists;
    QStringList otherStatistics;
    {
        Connection c(path);
        QVERIFY(!c.column(QStringLiteral("SELECT name FROM sqlite_master")).contains(TypeIndex));
        entities = c.column(AllEntities);
        QCOMPARE(entities.size(), 601);
        lists = c.column(ListsByType);
        QVERIFY(planOf(c, QStringLiteral("SELECT guid FROM entity_data WHERE entity_type = 22 AND deleted = 0")).startsWith(QLatin1String("SCAN")));
        otherStatistics = c.column(Statistics).filter(QRegularExpression(QStringLiteral("^(?!entity_data )")));
        QCOMPARE(otherStatistics.isEmpty(), !ownStatistics);
    }
    int reached = 0;
    QVERIFY(migrate(path, nullptr, &reached));
    QCOMPARE(reached, 58);

    Connection c(path);
    QCOMPARE(schemaOf(c.db()), m_templateSchema);
    QCOMPARE(c.column(AllEntities), entities);
    QCOMPARE(c.column(ListsByType), lists);
    Connection reference(m_dir.filePath(QStringLiteral("reference.db3")));
    QStringList expected = reference.column(Statistics) + otherStatistics;
    expected.sort();
    QStringList statistics = c.column(Statistics);
    statistics.sort();
    QCOMPARE(statistics, expected);
    QCOMPARE(planOf(c, QStringLiteral("SELECT guid FROM entity_data WHERE entity_type = 22 AND deleted = 0")),
             QStringLiteral("SEARCH entity_data USING INDEX IDX_entity_data_type (entity_type=? AND deleted=?)"));
    QCOMPARE(planOf(c, QStringLiteral("SELECT 1 FROM entity_data WHERE guid = 'x' AND entity_type = 5 AND deleted = 0")),
             QStringLiteral("SEARCH entity_data USING INDEX GUID (guid=?)"));
    QCOMPARE(c.value(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
}

// A second start finds the index and leaves the account as the first left it: statistics
// written since (here by hand) stay, and nothing is built or analysed again.
void tst_DbUpdate::typeIndexIsBuiltOnce()
{
    const QString path = makeAccountOfToday(false);
    int reached = 0;
    QVERIFY(migrate(path, nullptr, &reached));
    QString indexRoot;
    QStringList statistics;
    {
        Connection c(path);
        indexRoot = c.value(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = '%1'").arg(TypeIndex)).toString();
        QVERIFY(!indexRoot.isEmpty());
        QCOMPARE(c.run(QStringLiteral("UPDATE sqlite_stat1 SET stat = '2000000 1' WHERE idx = 'GUID'")), QString());
        statistics = c.column(Statistics);
    }
    const QStringList schema = [&] { Connection c(path); return schemaOf(c.db()); }();

    QVERIFY(migrate(path, nullptr, &reached));
    QCOMPARE(reached, 58);
    Connection c(path);
    QCOMPARE(c.value(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = '%1'").arg(TypeIndex)).toString(), indexRoot);
    QCOMPARE(c.column(Statistics), statistics);
    QVERIFY(statistics.contains(QStringLiteral("entity_data GUID 2000000 1")));
    QCOMPARE(schemaOf(c.db()), schema);
    QCOMPARE(c.column(AllEntities).size(), 601);
}

void tst_DbUpdate::demoDatesShift_data()
{
    QTest::addColumn<int>("age");
    QTest::addColumn<QStringList>("expected");

    // Now is 2024-06-30 12:00 UTC. Earliest date 100 days back: everything moves 86 days, a
    // creation date that would pass now stays, a due date may pass it; NULL, empty and
    // unreadable values stay. Earliest 10 days back: nothing moves.
    QTest::newRow("100 days") << 100
                              << QStringList{"creation:2024-06-16 12:00:00", "creation:2024-06-25 12:00:00", "creation:",
                                             "due:2024-09-20 09:00:00", "due:kein Datum", "estimated:NULL",
                                             "estimated:2024-06-17 12:00:00"};
    QTest::newRow("10 days") << 10
                             << QStringList{"creation:2024-06-20 12:00:00", "creation:2024-06-25 12:00:00", "creation:",
                                            "due:2024-06-26 09:00:00", "due:kein Datum", "estimated:NULL",
                                            "estimated:2024-06-21 12:00:00"};
}

void tst_DbUpdate::demoDatesShift()
{
    QFETCH(int, age);
    QFETCH(QStringList, expected);
    const QDateTime now(QDate(2024, 6, 30), QTime(12, 0), Qt::UTC);
    const QString earliest = now.addDays(-age).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    const QString later = now.addDays(-age + 1).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));

    const QString path = makeFixture(57);
    {
        Connection c(path);
        // The NULL and empty texts sort first in their columns; they must not hide the
        // columns' real earliest dates.
        QCOMPARE(c.run(QStringLiteral(
                     "UPDATE entity_data SET creationdate = '%1' WHERE entity_id = 1;"
                     "INSERT INTO entity_data (entity_id, entity_type, creator, creationdate, guid) VALUES "
                     " (2, 2, 1, '2024-06-25 12:00:00', '{00000000-0000-0000-0000-000000000002}'),"
                     " (3, 2, 1, '', '{00000000-0000-0000-0000-000000000003}');"
                     "INSERT INTO field_duedate_data VALUES (2, '2024-06-26 09:00:00'), (3, 'kein Datum');"
                     "INSERT INTO field_finishdateestimated_data VALUES (2, NULL), (3, '%2')").arg(earliest, later)),
                 QString());
    }
    m_server.config()->m_demo = true;
    Database db;
    db.init(path);
    DbUpdate update(&m_server, &db);
    update.setClock([now] { return now; });
    const bool ok = update.update();
    m_server.config()->m_demo = false;
    QVERIFY(ok);
    db.close();

    Connection c(path);
    const QStringList rows = c.column(QStringLiteral("SELECT 'creation:' || creationdate FROM entity_data WHERE entity_id <= 3 ORDER BY entity_id"))
                             + c.column(QStringLiteral("SELECT 'due:' || field_value FROM field_duedate_data ORDER BY entity_id"))
                             + c.column(QStringLiteral("SELECT 'estimated:' || IFNULL(field_value, 'NULL') FROM field_finishdateestimated_data ORDER BY entity_id"));
    QCOMPARE(rows, expected);
}

QTEST_GUILESS_MAIN(tst_DbUpdate)
#include "tst_dbupdate.moc"
