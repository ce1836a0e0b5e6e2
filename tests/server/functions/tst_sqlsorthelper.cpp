/*
 * Checks how SqlSortHelper turns a sort role and a direction into the table, column and keyword
 * for an ORDER BY. Some tests pass the role and weights directly, others let the helper read a
 * parsed request. One SQLite file in a temporary directory is opened before the tests and shared
 * by them. Roles sorted by weight get a temporary table that lives as long as the helper, so the
 * tests count temporary tables before, during and after its scope.
 */
#include "application/orvoapplication.h"
#include "db/database.h"
#include "db/orvosqlquery.h"
#include "functions/sqlsorthelper.h"
#include "protocol/authdata.h"
#include "protocol/eventtarget.h"
#include "protocol/protocolhub.h"
#include "protocol/requestevent.h"
#include "protocol/requestfactory.h"
#include "protocol/requestprotocol.h"
#include "schema/prioritydb.h"
#include "schema/statusdb.h"
#include "session/session.h"

#include <QTemporaryDir>
#include <QTest>

using AppServer::Database;
using AppServer::OrvoSqlQuery;
using AppServer::Utility::SqlSortHelper;

class TestSqlSortHelper : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void roles_data();
    void roles();
    void direction();
    void weightTable_data();
    void weightTable();
    void readsTheRequest_data();
    void readsTheRequest();

private:
    int tempTableCount();

    // Declared before m_db, so the database object is destroyed first and the directory with its
    // file is removed after it.
    QTemporaryDir m_dir;
    Database m_db;
};

void TestSqlSortHelper::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_db.init(m_dir.filePath(QStringLiteral("sort.db3")));
    QVERIFY(m_db.isOpen());

    OrvoSqlQuery create(&m_db);
    QVERIFY(create.prepare(QStringLiteral("CREATE TABLE items (id INTEGER PRIMARY KEY, state TEXT NOT NULL)")));
    QVERIFY(create.exec());
    OrvoSqlQuery insert(&m_db);
    // The state 'unweighted' is left out of the weights in weightTable(), to show where rows
    // without a weight end up in the sorting.
    QVERIFY(insert.prepare(QStringLiteral("INSERT INTO items (id, state) VALUES (1, 'open'), (2, 'done'), "
                                          "(3, 'waiting'), (4, 'unweighted')")));
    QVERIFY(insert.exec());
}

void TestSqlSortHelper::cleanupTestCase()
{
    m_db.close();
}

// sqlite_temp_master lists the temporary tables of the connection that asks, so the count covers
// this database object alone. Callers compare it with an earlier count and do not rely on zero.
int TestSqlSortHelper::tempTableCount()
{
    OrvoSqlQuery query(&m_db);
    query.prepare(QStringLiteral("SELECT count(*) FROM sqlite_temp_master WHERE type = 'table'"));
    return m_db.intQuery(query);
}

void TestSqlSortHelper::roles_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");

    const QString value = QStringLiteral("field_value");
    // The one role here whose column is not field_value, so the column has to come from the helper
    // and cannot be assumed by a query.
    QTest::newRow("displayId") << QStringLiteral("displayId") << 1 << QStringLiteral("field_displayid_data")
                               << QStringLiteral("display_id");
    QTest::newRow("synopsis") << QStringLiteral("synopsis") << 2 << QStringLiteral("field_name_data") << value;
    // Shares role 2 and the table with "synopsis": two texts lead to the same sorting.
    QTest::newRow("name") << QStringLiteral("name") << 2 << QStringLiteral("field_name_data") << value;
    QTest::newRow("lastModifiedTime") << QStringLiteral("lastModifiedTime") << 5
                                      << QStringLiteral("field_lastmodifiedtime_private_data") << value;
    QTest::newRow("dueDate") << QStringLiteral("dueDate") << 6 << QStringLiteral("field_duedate_data") << value;
    QTest::newRow("firstname") << QStringLiteral("firstname") << 7 << QStringLiteral("field_firstname_data") << value;
    QTest::newRow("lastname") << QStringLiteral("lastname") << 8 << QStringLiteral("field_lastname_data") << value;
    QTest::newRow("unknown") << QStringLiteral("colour") << 0 << QString() << QString();
    // Role names match by exact case, so this counts as unknown and gives role 0 with empty table
    // and column.
    QTest::newRow("other case") << QStringLiteral("DisplayId") << 0 << QString() << QString();
    QTest::newRow("missing") << QString() << 0 << QString() << QString();
}

void TestSqlSortHelper::roles()
{
    QFETCH(QString, text);
    QFETCH(int, role);
    QFETCH(QString, table);
    QFETCH(QString, column);

    const int tablesBefore = tempTableCount();
    {
        // Weights are passed although none of these roles uses them, which shows that the role
        // decides whether a table is created and not the presence of weights.
        const SqlSortHelper helper(&m_db, text, true, {{QStringLiteral("open"), 1}});
        QCOMPARE(int(helper.sortRole()), role);
        QCOMPARE(bool(helper), role != 0);
        QCOMPARE(helper.sortTable(), table);
        QCOMPARE(helper.sortColumn(), column);
        QCOMPARE(helper.weightTableName(), QString());
        QCOMPARE(tempTableCount(), tablesBefore);
    }
    // Checked after the helper is gone: a database lock taken in its constructor or destructor
    // must have been released again.
    QCOMPARE(Database::lockDepth(), 0);
}

void TestSqlSortHelper::direction()
{
    // The database may be null here, because neither the direction nor the role "name" needs a
    // table to be created.
    const SqlSortHelper ascending(nullptr, QStringLiteral("name"), true);
    QCOMPARE(ascending.sortDirection(), 0);
    QCOMPARE(ascending.sortDir(), QStringLiteral("ASC"));

    const SqlSortHelper descending(nullptr, QStringLiteral("name"), false);
    QCOMPARE(descending.sortDirection(), 1);
    QCOMPARE(descending.sortDir(), QStringLiteral("DESC"));

    // The direction is kept even when the role is unknown.
    const SqlSortHelper unknown(nullptr, QStringLiteral("colour"), true);
    QCOMPARE(unknown.sortDir(), QStringLiteral("ASC"));
    // The bool conversion tells whether the role is known; a valid direction does not make the
    // helper true.
    QVERIFY(!unknown);
}

void TestSqlSortHelper::weightTable_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("role");

    QTest::newRow("status") << QStringLiteral("status") << 3;
    QTest::newRow("priority") << QStringLiteral("priority") << 4;
}

void TestSqlSortHelper::weightTable()
{
    QFETCH(QString, text);
    QFETCH(int, role);

    const int tablesBefore = tempTableCount();
    QString name;
    {
        // Weights that sort differently as numbers than as texts.
        const SqlSortHelper helper(&m_db, text, true,
                                   {{QStringLiteral("open"), 10}, {QStringLiteral("done"), 2},
                                    {QStringLiteral("waiting"), 30}});
        QCOMPARE(int(helper.sortRole()), role);
        QVERIFY(helper);
        name = helper.weightTableName();
        QVERIFY(!name.isEmpty());
        QCOMPARE(helper.sortTable(), name);
        QCOMPARE(helper.sortColumn(), QStringLiteral("field_value"));
        // Exactly one table more than before, which must be gone again at the end of the scope.
        QCOMPARE(tempTableCount(), tablesBefore + 1);

        // Declared after the helper and so destroyed before it. The order matters, because SQLite
        // refuses to drop a table while a statement is still reading from it.
        OrvoSqlQuery rows(&m_db);
        QVERIFY(rows.prepare(QStringLiteral("SELECT id, field_value FROM [%1] ORDER BY id").arg(name)));
        QVERIFY(rows.exec());
        QStringList found;
        while (rows.next())
            found.append(rows.value(0).toString() + QLatin1Char('=') + rows.value(1).toString());
        QCOMPARE(found, QStringList({QStringLiteral("done=2"), QStringLiteral("open=10"),
                                     QStringLiteral("waiting=30")}));

        // The way list functions use it: entities without a weight row come first ascending.
        OrvoSqlQuery sorted(&m_db);
        // The multi-argument arg() fills %1 in all its places in one pass. items.id DESC merely
        // breaks ties between equal weights.
        QVERIFY(sorted.prepare(QStringLiteral("SELECT items.state, [%1].%2 AS v FROM items "
                                              "LEFT JOIN [%1] ON [%1].id = items.state "
                                              "ORDER BY v COLLATE NOCASE %3, items.id DESC")
                                   .arg(helper.sortTable(), helper.sortColumn(), helper.sortDir())));
        QVERIFY(sorted.exec());
        QStringList order;
        while (sorted.next())
            order.append(sorted.value(0).toString());
        // SQLite puts NULL first in ascending order, and the LEFT JOIN gives 'unweighted' a NULL
        // weight. The rest follow as numbers: 2, 10, 30. Compared as text, "10" would precede "2"
        // and open would come before done.
        QCOMPARE(order, QStringList({QStringLiteral("unweighted"), QStringLiteral("done"), QStringLiteral("open"),
                                     QStringLiteral("waiting")}));
    }
    // The helper's destructor has to drop its table, otherwise a long-lived connection would
    // gather one table for each sorted list.
    QCOMPARE(tempTableCount(), tablesBefore);
    QCOMPARE(Database::lockDepth(), 0);
}

void TestSqlSortHelper::readsTheRequest_data()
{
    QTest::addColumn<QString>("sortRole");
    QTest::addColumn<QVariant>("sortAsc");
    QTest::addColumn<int>("entityType");
    QTest::addColumn<QString>("sortDir");
    QTest::addColumn<QStringList>("rows");

    // Task (7) and project (8) statuses with their weights; statuses without a weight for the
    // type (planned, rejected, paid, ...) get no row.
    QTest::newRow("status of tasks") << QStringLiteral("status") << QVariant(true) << 7 << QStringLiteral("ASC")
                                     << QStringList { QStringLiteral("closed=6"), QStringLiteral("deferred=2"),
                                                      QStringLiteral("deprecated=7"), QStringLiteral("open=1"),
                                                      QStringLiteral("paused=4"), QStringLiteral("pending=2"),
                                                      QStringLiteral("review=3") };
    // The same role with another entity type gives other weights: closed is 6 for tasks but 4 for
    // projects, and review and deferred have no row here.
    QTest::newRow("status of projects") << QStringLiteral("status") << QVariant(false) << 8 << QStringLiteral("DESC")
                                        << QStringList { QStringLiteral("closed=4"), QStringLiteral("deprecated=5"),
                                                         QStringLiteral("open=1"), QStringLiteral("paused=3"),
                                                         QStringLiteral("pending=2") };
    // An invalid QVariant stands for a request without sortAsc, for which the helper sorts
    // descending.
    QTest::newRow("priority, no sortAsc") << QStringLiteral("priority") << QVariant() << 7 << QStringLiteral("DESC")
                                          << QStringList { QStringLiteral("critical=4"), QStringLiteral("high=3"),
                                                           QStringLiteral("low=1"), QStringLiteral("normal=2") };
    QTest::newRow("name has no table") << QStringLiteral("name") << QVariant(true) << 7 << QStringLiteral("ASC")
                                       << QStringList();
}

// The helper gets nothing but the request and an entity type. It has to find role and direction in
// the parameters, the weights in StatusDb or PriorityDb, and the database by way of the request's
// hub and session.
void TestSqlSortHelper::readsTheRequest()
{
    using namespace AppServer;
    QFETCH(QString, sortRole);
    QFETCH(QVariant, sortAsc);
    QFETCH(int, entityType);
    QFETCH(QString, sortDir);
    QFETCH(QStringList, rows);

    // The status and priority types must be in their shared instances before the helper is built,
    // since its weights are taken from there.
    OrvoApplication app;
    QList<StatusType*> statuses;
    app.createStatusTypes(statuses);
    StatusDb::instance()->setStatusTypes(statuses);
    QList<PriorityType*> priorities;
    app.createPriorityTypes(priorities);
    PriorityDb::instance()->setPriorityTypes(priorities);

    Session session(&m_db, nullptr);
    ProtocolHub hub;
    hub.setSession(&session);
    QList<EventData> params { EventData(QStringLiteral("sortRole"), sortRole) };
    // The parameter is left out altogether when the row has none, as opposed to being sent with an
    // empty value.
    if (sortAsc.isValid())
        params.append(EventData(QStringLiteral("sortAsc"), sortAsc));
    RequestEvent request(RequestFactory::buildWithGuid(QStringLiteral("{00000000-0000-0000-0000-000000000002}"),
                                                       EventTarget(QStringLiteral("TaskServer"), QStringLiteral("TaskList")),
                                                       AuthData(), params),
                         &hub);
    // The helper reads the parsed parameters, so parsing has to come first.
    QVERIFY(request.parse());

    const SqlSortHelper sort(&request, entityType);
    QCOMPARE(sort.sortDir(), sortDir);
    QStringList found;
    if (!sort.weightTableName().isEmpty()) {
        // A temporary table is visible on its own connection alone, so finding the rows through
        // m_db also shows that the helper worked on the session's database.
        OrvoSqlQuery query(&m_db);
        QVERIFY(query.prepare(QStringLiteral("SELECT id || '=' || field_value FROM [%1] ORDER BY id").arg(sort.weightTableName())));
        found = m_db.stringListQuery(query);
    }
    QCOMPARE(found, rows);
}

QTEST_GUILESS_MAIN(TestSqlSortHelper)
#include "tst_sqlsorthelper.moc"
