// An account written by an earlier build of schema version 58, whose template lacked indexes
// that later joined it, opened by this build: it gains those indexes at start, stays at version
// 58 and answers its reads as before. The account is made through the server's own stores
// (projects with branches and orders, tasks, private and deleted objects, tags, efforts, a board
// with ordered columns), and the later indexes are dropped from it, which leaves the file as the
// earlier build wrote it: those indexes are all that tells the two apart.

#include "actions/actionserver.h"
#include "application/orvoapplication.h"
#include "core/server.h"
#include "db/database.h"
#include "db/orvosqlquery.h"
#include "generic/genericserver.h"
#include "links/linkserver.h"
#include "migrations/dbmetainfo.h"
#include "migrations/dbupdate.h"
#include "projects/projectserialization.h"
#include "projects/projectserver.h"
#include "schema/applicationids.h"
#include "schema/dbentitycache.h"
#include "schema/dbrelationcache.h"
#include "schema/propertyaccess.h"
#include "schema/propertyids.h"
#include "schema/sqlutil.h"
#include "serialization/serialdocument.h"
#include "serialization/serializer.h"
#include "session/session.h"
#include "support/inprocessaccount.h"
#include "support/orvoaccount.h"
#include "support/sqlrows.h"
#include "tags/tagserver.h"
#include "tags/tagserversharedfunctionality.h"
#include "tasks/taskserialization.h"
#include "tasks/taskserver.h"
#include "timetracking/timeeffortserver.h"
#include "users/userserver.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <memory>

using namespace AppServer;

namespace {

// The indexes that joined the version-58 template after accounts were written with it. An
// index added to the template later belongs here too.
const QStringList LaterIndexes{QStringLiteral("IDX_field_order_data_context"), QStringLiteral("IDX_entity_data_type")};

// The lists by type read their objects so (see BoardList, TagList, TaskList).
const QString ListByTypeSql = QStringLiteral("SELECT guid FROM entity_data WHERE entity_type = ? AND deleted = 0");

// The planner statistics the template carries for entity_data.
const QStringList TemplateStatistics{QStringLiteral("FK_entity_creator_idx 1000000 10000"),
                                     QStringLiteral("GUID 1000000 1"),
                                     QStringLiteral("IDX_entity_data_type 1000000 50000 50000")};

// The read of one owner's ordering that the order store runs (see OrderStore).
const QString OrderingSql = QStringLiteral("SELECT entity_id FROM field_order_data WHERE field_context_id = ?"
                                           " AND field_relative_option_id = ? AND field_subcontext_id = 0"
                                           " ORDER BY field_value_id");

} // namespace

class TestAccountUpgrade : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void olderAccountGainsIndexesAndAnswersTheSame();

private:
    bool fillAccount();
    bool addBoard();
    // Every answer compared, one text per read, labelled.
    QStringList answers();
    QStringList indexes();
    QStringList entityStatistics();
    QString plan(const QString& sql, const QVariantList& values);

    InProcessAccount m_fixture;
};

void TestAccountUpgrade::initTestCase()
{
    OrvoAccount::installApplication();
    UserServer().registerSerializationHandlers();
    TagServer().registerSerializationHandlers();
    ActionServer().registerSerializationHandlers();
    TaskServer().registerSerializationHandlers();
    ProjectServer().registerSerializationHandlers();
    TimeEffortServer().registerSerializationHandlers();
}

// Beside the task account (see TaskAccount): "P" gets the branches "Build" ("TP", "P1") and
// "Plan" ("T2", the deleted "TD"), stored in that order, the tags "red" and "own" on "TP" and
// "own" on "TX", efforts of
// "aberg" on "TP" and of "owner" on its private "TX", and the board "B" below "P" with the
// columns "C2", "C1" in that order.
bool TestAccountUpgrade::fillAccount()
{
    Database* db = m_fixture.db();
    TaskAccount& account = m_fixture.account;
    for (const char* label : {"T2", "TD"}) {
        if (!account.addEntity(db, label, TaskAccount::TaskType) || !account.addChild(db, "P", label))
            return false;
    }
    PropertyAccess tag(db, BundleIds::Tag);
    QStringList branchTags;
    for (const char* name : {"Build", "Plan"}) {
        const QString made =
            Utility::SqlUtil(db).createEntity(nullptr, EntityTypeIds::Tag, nullptr, nullptr, TestServer::adminGuid());
        if (made.isEmpty() || !tag.setEntityFromGuid(made) || !tag.writeValue(PropertyIds::Name, QString::fromLatin1(name)))
            return false;
        account.insert(QString::fromLatin1(name), made);
        branchTags << made;
    }
    LinkServer::SharedFunctionality links(db);
    GenericServer::SharedFunctionality orders(db);
    const qint32 childOption = DbRelationCache::instance()->dbIdFromType(LinkTypeIds::Child, db);
    const qint32 branchOption = DbRelationCache::instance()->dbIdFromType(LinkTypeIds::Branch, db);
    const QList<QStringList> members{{"TP", "P1"}, {"T2", "TD"}};
    for (int i = 0; i < members.size(); ++i) {
        const QStringList guids = account.guids(members.at(i));
        if (!links.addLinks(LinkTypeIds::Branch, account.guid("P"), guids, branchTags.at(i)).first
            || !orders.setOrderData(account.guid("P"), guids, branchOption,
                                    DbEntityCache::instance()->entityIdFromGuid(branchTags.at(i), db)))
            return false;
    }
    if (!orders.setOrderData(account.guid("P"), branchTags, childOption, 0)
        || !SqlRows::run(db, QStringLiteral("UPDATE entity_data SET deleted = 1 WHERE guid = ?"), {account.guid("TD")}))
        return false;
    const std::unique_ptr<Session> admin = m_fixture.session("admin");
    const std::unique_ptr<Session> owner = m_fixture.session("owner");
    // The administrator makes both tags; "owner" may only attach existing ones.
    if (!TagServer::SharedFunctionality(admin.get())
             .saveTags(account.guid("TP"), QJsonArray{QJsonObject{{"name", "red"}}, QJsonObject{{"name", "own"}}})
        || !TagServer::SharedFunctionality(owner.get()).saveTags(account.guid("TX"), QJsonArray{QJsonObject{{"name", "own"}}}))
        return false;
    return m_fixture.addEffort("E1", "aberg", "TP", "2024-03-04 08:00:00", "2024-03-04 10:00:00")
        && m_fixture.addEffort("E2", "owner", "TX", "2024-03-05 08:00:00", "2024-03-05 09:30:00") && addBoard();
}

bool TestAccountUpgrade::addBoard()
{
    Database* db = m_fixture.db();
    TaskAccount& account = m_fixture.account;
    const struct { const char* label; qint32 type; qint32 bundle; } made[] = {
        {"B", EntityTypeIds::Board, BundleIds::Board},
        {"C1", EntityTypeIds::BoardColumn, BundleIds::BoardColumn},
        {"C2", EntityTypeIds::BoardColumn, BundleIds::BoardColumn},
    };
    for (const auto& entity : made) {
        const QString guid =
            Utility::SqlUtil(db).createEntity(nullptr, entity.type, nullptr, nullptr, TestServer::adminGuid());
        PropertyAccess access(db, entity.bundle);
        if (guid.isEmpty() || !access.setEntityFromGuid(guid)
            || !access.writeValue(PropertyIds::Name, QString::fromLatin1(entity.label)))
            return false;
        account.insert(QString::fromLatin1(entity.label), guid);
    }
    LinkServer::SharedFunctionality links(db);
    return links.addLinks(LinkTypeIds::Child, account.guid("P"), {account.guid("B")}).first
        && links.addLinks(LinkTypeIds::Child, account.guid("B"), account.guids({"C1", "C2"})).first
        && GenericServer::SharedFunctionality(db).setOrderData(
            account.guid("B"), account.guids({"C2", "C1"}),
            DbRelationCache::instance()->dbIdFromType(LinkTypeIds::Child, db), 0);
}

QStringList TestAccountUpgrade::answers()
{
    const auto text = [](const QJsonValue& value) {
        return QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact));
    };
    Database* db = m_fixture.db();
    TaskAccount& account = m_fixture.account;
    QStringList result;
    SerialDocument::PropertySelection withEfforts;
    withEfforts.insert(EntityTypeIds::Task, {"name", "status", "tags", "efforts", "childTasks", "creator"});
    for (const char* user : {"admin", "aberg", "owner"}) {
        const std::unique_ptr<Session> session = m_fixture.session(user);
        SerialDocument document(session.get());
        result << QStringLiteral("project P as %1: ").arg(QLatin1String(user))
                + text(exportProjectEntity(&document, account.guid("P"), Serializer::UseDefaultProperties));
        QJsonArray tasks;
        for (const QJsonObject& task : exportTaskEntities(&document, account.guids({"TP", "TX", "TQ"}), withEfforts))
            tasks.append(task);
        result << QStringLiteral("tasks as %1: ").arg(QLatin1String(user)) + text(tasks);
    }
    GenericServer::SharedFunctionality orders(db);
    const qint32 childOption = DbRelationCache::instance()->dbIdFromType(LinkTypeIds::Child, db);
    result << QStringLiteral("columns of B: ") + orders.getOrderData(account.guid("B"), childOption, 0).second.join(',');
    QStringList subcontexts;
    for (const auto& pair : orders.getOrderSubcontexts(
             account.guid("P"), DbRelationCache::instance()->dbIdFromType(LinkTypeIds::Branch, db)))
        subcontexts << QStringLiteral("%1=%2").arg(pair.first).arg(pair.second);
    result << QStringLiteral("branches of P: ") + subcontexts.join(',');
    LinkServer::SharedFunctionality::EnumerateLinksParameters children;
    children.linkType = LinkTypeIds::Child;
    children.srcGuid = account.guid("P");
    children.offsetCount = 0;
    result << QStringLiteral("children of P: ") + text(LinkServer::SharedFunctionality(db).enumerateLinks(children));
    return result;
}

QStringList TestAccountUpgrade::indexes()
{
    OrvoSqlQuery query(m_fixture.db());
    query.prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' ORDER BY name"));
    return m_fixture.db()->stringListQuery(query);
}

QStringList TestAccountUpgrade::entityStatistics()
{
    OrvoSqlQuery query(m_fixture.db());
    query.prepare(QStringLiteral("SELECT idx || ' ' || stat FROM sqlite_stat1 WHERE tbl = 'entity_data' ORDER BY idx"));
    return m_fixture.db()->stringListQuery(query);
}

QString TestAccountUpgrade::plan(const QString& sql, const QVariantList& values)
{
    OrvoSqlQuery query(m_fixture.db());
    query.prepare(QStringLiteral("EXPLAIN QUERY PLAN ") + sql);
    for (const QVariant& value : values)
        query.addBindValue(value);
    QStringList steps;
    if (query.exec()) {
        while (query.next())
            steps << query.value(3).toString();
    }
    return steps.join(QLatin1String("; "));
}

void TestAccountUpgrade::olderAccountGainsIndexesAndAnswersTheSame()
{
    QVERIFY(m_fixture.open());
    QVERIFY(fillAccount());
    const QStringList templateIndexes = indexes();
    for (const QString& index : LaterIndexes)
        QVERIFY2(templateIndexes.contains(index), qPrintable(index));
    const QStringList before = answers();
    QCOMPARE(before.size(), 9);
    QCOMPARE(before.at(6), QStringLiteral("columns of B: ") + m_fixture.account.guids({"C2", "C1"}).join(','));

    // The file as the earlier build left it, closed and opened again as its next start does.
    QCOMPARE(entityStatistics(), TemplateStatistics);
    for (const QString& index : LaterIndexes)
        QVERIFY(SqlRows::run(m_fixture.db(), QStringLiteral("DROP INDEX \"%1\"").arg(index), {}));
    // The earlier template carried no statistics; the close below analyses as it always did.
    QVERIFY(SqlRows::run(m_fixture.db(), QStringLiteral("DROP TABLE sqlite_stat1"), {}));
    const QString path = m_fixture.db()->path();
    m_fixture.db()->init(path);
    DbEntityCache::instance()->clearDatabaseState();
    for (const QString& index : LaterIndexes)
        QVERIFY(!indexes().contains(index));
    // Without the index the account still reads the same; only the plans differ.
    QCOMPARE(answers(), before);

    Server server;
    server.setApplication(new OrvoApplication);
    QVERIFY(DbUpdate(&server, m_fixture.db()).update());

    QCOMPARE(indexes(), templateIndexes);
    {
        DatabaseLocker locker;
        QCOMPARE(DbMetainfo(m_fixture.db()->connection()).dbVersion(), 58);
    }
    const qint32 board = DbEntityCache::instance()->entityIdFromGuid(m_fixture.account.guid("B"), m_fixture.db());
    const QString ordering =
        plan(OrderingSql, {board, DbRelationCache::instance()->dbIdFromType(LinkTypeIds::Child, m_fixture.db())});
    QVERIFY2(ordering.contains(QLatin1String("IDX_field_order_data_context")), qPrintable(ordering));
    QCOMPARE(entityStatistics(), TemplateStatistics);
    const QString boards = plan(ListByTypeSql, {DbEntityCache::instance()->dbIdFromEntityType(EntityTypeIds::Board, m_fixture.db())});
    QVERIFY2(boards.contains(QLatin1String("IDX_entity_data_type")), qPrintable(boards));
    const QString byGuid = plan(QStringLiteral("SELECT 1 FROM entity_data WHERE guid = ? AND entity_type = ? AND deleted = 0"),
                                {m_fixture.account.guid("B"), 1});
    QVERIFY2(byGuid.contains(QLatin1String("INDEX GUID")), qPrintable(byGuid));
    QCOMPARE(answers(), before);
    m_fixture.close();
}

QTEST_GUILESS_MAIN(TestAccountUpgrade)
#include "tst_accountupgrade.moc"
