#include "dbupdate.h"

#include "schema/application.h"

#include "dbmetainfo.h"
#include "dbupgradesteps.h"

#include "db/database.h"
#include "db/orvosqlquery.h"
#include "db/sqlmultiquery.h"
#include "db/sqltransaction.h"
#include "schema/dbentitycache.h"
#include "schema/dbrelationcache.h"
#include "session/servercontext.h"

#include "foundation/datetimeutils.h"

#include <QDebug>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlDatabase>
#include <QTemporaryFile>
#include <QUuid>
#include <QVariant>

#include <memory>

namespace AppServer {

namespace {

struct DateColumn
{
    const char* table;
    const char* column;
    bool pastOnly;
};

const DateColumn DateColumns[] = {
    {"entity_data", "creationdate", true},
    {"field_duedate_data", "field_value", false},
    {"field_expirydate_data", "field_value", false},
    {"field_finishdate_data", "field_value", false},
    {"field_finishdateestimated_data", "field_value", false},
    {"field_issuedate_data", "field_value", false},
    {"field_paydate_data", "field_value", false},
    {"field_startdate_data", "field_value", false},
    {"field_startdateestimated_data", "field_value", false},
};

// The caches remember type and option ids and entity records per database file; a step
// changes them underneath (new types, renamed types, rows of a rolled-back step). Other files
// of the process are not touched.
void forgetCachedRows(Database* db)
{
    const QString file = databaseFileOf(db);
    DbEntityCache::instance()->clearDatabaseState(file);
    DbRelationCache::instance()->clearDatabaseState(file);
}

} // namespace

namespace {

// The application's own template, scripts and code steps: what the runner applies by default.
class ApplicationUpgradeSteps : public DbUpgradeSteps
{
public:
    explicit ApplicationUpgradeSteps(Application* application)
        : m_application(application)
    {
    }
    QByteArray barebonesDb() const override { return m_application->barebonesDb(); }
    QString getDbUpdateSqlScript(int version) const override { return m_application->getDbUpdateSqlScript(version); }
    bool runDbUpdateCode(Database* db, int version) override { return m_application->runDbUpdateCode(db, version); }

private:
    Application* m_application;
};

} // namespace

DbUpdate::DbUpdate(ServerContext* server, Database* database, QObject* parent)
    : QObject(parent)
    , m_database(database)
    , m_server(server)
    , m_clock([] { return QDateTime::currentDateTimeUtc(); })
{
}

DbUpdate::~DbUpdate()
{
    delete m_defaultSteps;
}

void DbUpdate::setUpgradeSteps(DbUpgradeSteps* steps)
{
    m_steps = steps;
}

void DbUpdate::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

int DbUpdate::readTemplate()
{
    const QByteArray bytes = m_steps->barebonesDb();
    QTemporaryFile file;
    if (bytes.isEmpty() || !file.open() || file.write(bytes) != bytes.size() || !file.flush())
        return 0;
    file.close();

    const QString name = QUuid::createUuid().toString();
    int version = 0;
    {
        QSqlDatabase connection = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        connection.setDatabaseName(file.fileName());
        if (connection.open()) {
            version = DbMetainfo(&connection).dbVersion();
            QSqlQuery triggers(connection);
            if (triggers.exec(QStringLiteral("SELECT name, sql, tbl_name FROM sqlite_master WHERE type = 'trigger'"))) {
                while (triggers.next()) {
                    m_templateTriggers.insert(triggers.value(0).toString(), triggers.value(1).toString());
                    m_templateTriggerTables.insert(triggers.value(0).toString(), triggers.value(2).toString());
                }
            }
            QSqlQuery fullText(connection);
            if (fullText.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"
                                             " AND sql LIKE 'CREATE VIRTUAL TABLE % USING fts%'"))) {
                while (fullText.next())
                    m_templateFullTextTables << fullText.value(0).toString();
            }
            // The indexes SQLite makes for UNIQUE columns have no text: they come with their table.
            // A unique index is no mere index: it would change what INSERT OR REPLACE does.
            QSqlQuery indexes(connection);
            if (indexes.exec(QStringLiteral("SELECT name, sql, tbl_name FROM sqlite_master WHERE type = 'index'"
                                            " AND sql IS NOT NULL AND sql NOT LIKE 'CREATE UNIQUE %'"))) {
                while (indexes.next()) {
                    m_templateIndexes.insert(indexes.value(0).toString(), indexes.value(1).toString());
                    m_templateIndexTables.insert(indexes.value(0).toString(), indexes.value(2).toString());
                }
            }
            // Fails, and leaves none, in a template without statistics.
            QSqlQuery statistics(connection);
            if (statistics.exec(QStringLiteral("SELECT tbl, idx, stat FROM sqlite_stat1 ORDER BY tbl, idx"))) {
                while (statistics.next())
                    m_templateStatistics.insert(statistics.value(0).toString(),
                                                {statistics.value(1).toString(), statistics.value(2).toString()});
            }
        }
        connection.close();
    }
    QSqlDatabase::removeDatabase(name);
    return version;
}

void DbUpdate::adoptTemplateTriggers()
{
    if (m_localVersion != m_serverVersion || m_templateTriggers.isEmpty())
        return;
    QStringList differing;
    {
        OrvoSqlQuery query(m_database);
        query.prepare(QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'trigger'"));
        if (!m_database->exec(query))
            return;
        while (query.next()) {
            const auto found = m_templateTriggers.constFind(query.value(0).toString());
            if (found != m_templateTriggers.constEnd() && found.value() != query.value(1).toString())
                differing << found.key();
        }
    }
    if (differing.isEmpty())
        return;
    // The names come from the two schemas, never from outside; a name that would need quoting
    // is left alone all the same.
    static const QRegularExpression plainName(QStringLiteral("\\A[A-Za-z0-9_]+\\z"));
    SqlTransaction transaction(m_database);
    if (!transaction.isActive())
        return;
    for (const QString& name : qAsConst(differing)) {
        if (!plainName.match(name).hasMatch())
            continue;
        OrvoSqlQuery drop(m_database);
        drop.prepare(QStringLiteral("DROP TRIGGER %1").arg(name));
        const bool dropped = m_database->exec(drop);
        // Prepared only once the old one is gone: SQLite refuses to prepare a trigger whose name
        // exists.
        OrvoSqlQuery create(m_database);
        create.prepare(m_templateTriggers.value(name));
        // A trigger that cannot be replaced keeps its old form, which does the same work.
        if (!dropped || !m_database->exec(create)) {
            qDebug() << "FAIL Trigger" << name << "keeps its form" << Q_FUNC_INFO;
            return;
        }
    }
    // The full-text rows an earlier form of the triggers wrote need not be where the new form
    // looks for them: the tables those triggers keep are written anew, in the same transaction,
    // so that triggers and rows change together or not at all.
    QStringList rewritten;
    for (const QString& name : qAsConst(differing)) {
        const QString values = m_templateTriggerTables.value(name);
        const QString fullText = fullTextTableOf(values);
        if (fullText.isEmpty() || rewritten.contains(fullText))
            continue;
        const bool plain = plainName.match(values).hasMatch() && plainName.match(fullText).hasMatch();
        if (!plain || !rewriteFullText(fullText, values)) {
            qDebug() << "FAIL Full-text table" << fullText << "could not be written anew; triggers keep their form"
                     << Q_FUNC_INFO;
            return;
        }
        rewritten << fullText;
    }
    if (!transaction.commit())
        return;
    qDebug() << "OK Triggers written as the template writes them:" << differing.join(QLatin1String(", "));
    if (!rewritten.isEmpty())
        qDebug() << "OK Full-text tables written anew from their values:" << rewritten.join(QLatin1String(", "));
}

QString DbUpdate::fullTextTableOf(const QString& valueTable) const
{
    static const QLatin1String valueSuffix("_data");
    if (!valueTable.endsWith(valueSuffix))
        return QString();
    const QString fullText = valueTable.chopped(valueSuffix.size()) + QLatin1String("_fts");
    return m_templateFullTextTables.contains(fullText) ? fullText : QString();
}

bool DbUpdate::rewriteFullText(const QString& fullText, const QString& values)
{
    // The account's own definition, which the schema keeps equal to the template's.
    QString definition;
    {
        OrvoSqlQuery query(m_database);
        query.prepare(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?"));
        query.addBindValue(fullText);
        if (!m_database->exec(query) || !query.next())
            return false;
        definition = query.value(0).toString();
    }
    // The text is run as a statement: nothing but the table's own kind of definition is.
    if (!definition.startsWith(QLatin1String("CREATE VIRTUAL TABLE "), Qt::CaseInsensitive))
        return false;
    // Dropped and made again rather than emptied: FTS4 deletes row by row, reading each row's
    // terms, which takes longer than the writing anew.
    OrvoSqlQuery drop(m_database);
    drop.prepare(QStringLiteral("DROP TABLE %1").arg(fullText));
    if (!m_database->exec(drop))
        return false;
    OrvoSqlQuery create(m_database);
    create.prepare(definition);
    if (!m_database->exec(create))
        return false;
    // The value table holds one row per entity (entity_id is UNIQUE there); were there two, the
    // second docid would be refused, and nothing of the change would stay. An entity id that is
    // no integer cannot be a docid either: such an account keeps the earlier triggers.
    OrvoSqlQuery fill(m_database);
    fill.prepare(QStringLiteral("INSERT INTO %1 (docid, entity_id, field_value)"
                                " SELECT entity_id, entity_id, field_value FROM %2")
                     .arg(fullText, values));
    return m_database->exec(fill);
}

void DbUpdate::adoptTemplateIndexes()
{
    if (m_localVersion != m_serverVersion || m_templateIndexes.isEmpty())
        return;
    QStringList missing = m_templateIndexes.keys();
    {
        OrvoSqlQuery query(m_database);
        query.prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index'"));
        if (!m_database->exec(query))
            return;
        while (query.next())
            missing.removeOne(query.value(0).toString());
    }
    if (missing.isEmpty())
        return;
    missing.sort();
    SqlTransaction transaction(m_database);
    if (!transaction.isActive())
        return;
    QStringList created;
    QStringList tables;
    for (const QString& name : qAsConst(missing)) {
        OrvoSqlQuery create(m_database);
        create.prepare(m_templateIndexes.value(name));
        // An index that cannot be built (say, over a column the account lacks) is left out; the
        // statement alone is undone, and the account is served without it as before.
        if (m_database->exec(create)) {
            created << name;
            const QString table = m_templateIndexTables.value(name);
            if (m_templateStatistics.contains(table) && !tables.contains(table))
                tables << table;
        } else {
            qDebug() << "FAIL Index" << name << "could not be built" << Q_FUNC_INFO;
        }
    }
    // Without its statistics the new index would win plans it must lose: nothing is kept then.
    if (created.isEmpty() || !adoptTemplateStatistics(tables) || !transaction.commit())
        return;
    qDebug() << "OK Indexes of the template built:" << created.join(QLatin1String(", "));
    if (!tables.isEmpty()) {
        // Has this connection read the statistics anew; later connections read them on opening.
        OrvoSqlQuery reload(m_database);
        reload.prepare(QStringLiteral("ANALYZE sqlite_schema"));
        m_database->exec(reload);
    }
}

bool DbUpdate::adoptTemplateStatistics(const QStringList& tables)
{
    if (tables.isEmpty())
        return true;
    // Makes sqlite_stat1 where the account has none yet, and analyses no table of its own.
    OrvoSqlQuery make(m_database);
    make.prepare(QStringLiteral("ANALYZE sqlite_schema"));
    if (!m_database->exec(make))
        return false;
    for (const QString& table : tables) {
        // The account's own rows of the table go too: statistics taken at another size, beside
        // the template's, would make the table's indexes incomparable.
        OrvoSqlQuery forget(m_database);
        forget.prepare(QStringLiteral("DELETE FROM sqlite_stat1 WHERE tbl = ?"));
        forget.addBindValue(table);
        if (!m_database->exec(forget))
            return false;
        const auto rows = m_templateStatistics.values(table);
        for (const auto& row : rows) {
            OrvoSqlQuery insert(m_database);
            insert.prepare(QStringLiteral("INSERT INTO sqlite_stat1 (tbl, idx, stat) VALUES (?, ?, ?)"));
            insert.addBindValue(table);
            insert.addBindValue(row.first);
            insert.addBindValue(row.second);
            if (!m_database->exec(insert))
                return false;
        }
    }
    qDebug() << "OK Statistics of the template taken for:" << tables.join(QLatin1String(", "));
    return true;
}

bool DbUpdate::update()
{
    if (m_ran)
        return m_result;
    if (!m_server || !m_server->application() || !m_database || !m_database->isOpen())
        return false;
    m_ran = true;
    if (!m_steps) {
        m_defaultSteps = new ApplicationUpgradeSteps(m_server->application());
        m_steps = m_defaultSteps;
    }

    m_serverVersion = readTemplate();
    {
        // A raw statement on the server's connection: under the lock like every other one.
        DatabaseLocker locker;
        m_localVersion = DbMetainfo(m_database->connection()).dbVersion();
    }
    qDebug() << "serverVersion:" << m_serverVersion;
    qDebug() << "localVersion:" << m_localVersion;
    const int startVersion = m_localVersion;

    // Without the template's version nothing says whether this database is current.
    bool succeeded = m_serverVersion > 0 && runSteps();
    if (succeeded) {
        adoptTemplateTriggers();
        adoptTemplateIndexes();
    }
    forgetCachedRows(m_database);

    if (m_server->isDemo())
        adjustAllTimestamps(14);

    if (succeeded && startVersion < m_serverVersion) {
        OrvoSqlQuery vacuum(m_database);
        vacuum.prepare(QStringLiteral("VACUUM"));
        m_database->exec(vacuum);
    }
    m_result = succeeded;
    return m_result;
}

bool DbUpdate::runSteps()
{
    while (m_localVersion < m_serverVersion) {
        const int next = m_localVersion + 1;
        qDebug() << "Updating from" << m_localVersion << "to" << next << "...";
        if (!runStep(next))
            return false;
        m_localVersion = next;
    }
    return true;
}

bool DbUpdate::runStep(int next)
{
    const QString script = m_steps->getDbUpdateSqlScript(next);
    if (script.isEmpty()) {
        Q_EMIT upgradeFailed(EmptyScript, QString());
        return false;
    }

    // The script runs as raw statements, and the step that changes the journal mode outside any
    // transaction: the lock keeps every other connection of the process away meanwhile.
    DatabaseLocker locker;
    std::unique_ptr<SqlTransaction> transaction;
    if (!script.contains(QLatin1String("PRAGMA journal_mode"))) {
        transaction.reset(new SqlTransaction(m_database));
        // Without its transaction a failing step could not be undone.
        if (!transaction->isActive()) {
            Q_EMIT upgradeFailed(ExecutionFailed, QStringLiteral("transaction for version %1").arg(next));
            return false;
        }
    }

    if (!SqlMultiQuery(m_database->connection()).exec(script)) {
        qDebug() << "Update SQL from" << m_localVersion << "to" << next << "failed.";
        Q_EMIT upgradeFailed(ExecutionFailed, script);
        return false;
    }

    forgetCachedRows(m_database);
    const bool codeDone = m_steps->runDbUpdateCode(m_database, next);
    forgetCachedRows(m_database);
    if (!codeDone) {
        qDebug() << "FAIL Update code for version" << next << Q_FUNC_INFO;
        return false;
    }

    {
        OrvoSqlQuery record(m_database);
        record.prepare(QStringLiteral("UPDATE meta_info   SET value = :version WHERE property = \"dbVersion\""));
        record.bindValue(QStringLiteral(":version"), next);
        // An update that matches no row would leave the old version behind while reporting success.
        if (!m_database->exec(record) || record.numRowsAffected() != 1) {
            Q_EMIT upgradeFailed(ExecutionFailed, QStringLiteral("meta_info update to version %1").arg(next));
            return false;
        }
    }

    if (transaction && !transaction->commit()) {
        Q_EMIT upgradeFailed(ExecutionFailed, QStringLiteral("commit of version %1").arg(next));
        return false;
    }
    return true;
}

bool DbUpdate::adjustAllTimestamps(qint64 days)
{
    SqlTransaction transaction(m_database);
    if (!transaction.isActive())
        return false;
    const QDateTime now = m_clock();

    QDateTime earliest = now;
    for (const DateColumn& column : DateColumns) {
        OrvoSqlQuery query(m_database);
        query.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE %1 IS NOT NULL AND %1 <> '' ORDER BY %1 ASC LIMIT 1")
                          .arg(QLatin1String(column.column), QLatin1String(column.table)));
        if (!m_database->exec(query))
            return false;
        if (!query.next())
            continue;
        const QDateTime value = utcDateTimeFromString(query.value(0).toString());
        if (value.isValid() && value < earliest)
            earliest = value;
    }

    const qint64 shift = earliest.daysTo(now) - days;
    if (shift < 0)
        return true;

    for (const DateColumn& column : DateColumns) {
        QList<QPair<qint32, QDateTime>> moved;
        {
            OrvoSqlQuery query(m_database);
            query.prepare(QStringLiteral("SELECT entity_id, %1 FROM %2 WHERE %1 IS NOT NULL AND %1 <> ''")
                              .arg(QLatin1String(column.column), QLatin1String(column.table)));
            if (!m_database->exec(query))
                return false;
            while (query.next()) {
                const QDateTime value = utcDateTimeFromString(query.value(1).toString());
                const qint32 entityId = query.value(0).toInt();
                if (!value.isValid() || entityId <= 0)
                    continue;
                const QDateTime shifted = value.addDays(shift);
                if (column.pastOnly && shifted >= now)
                    continue;
                moved.append({entityId, shifted});
            }
        }
        OrvoSqlQuery write(m_database);
        write.prepare(QStringLiteral("UPDATE %1 SET %2 = ? WHERE entity_id = ?")
                          .arg(QLatin1String(column.table), QLatin1String(column.column)));
        for (const auto& row : qAsConst(moved)) {
            write.bindValue(0, utcDateTimeToString(row.second));
            write.bindValue(1, row.first);
            if (!m_database->exec(write))
                return false;
        }
    }
    return transaction.commit();
}

} // namespace AppServer
