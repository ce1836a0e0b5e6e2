// The module "TemplatingServer" over the wire: a real server on 127.0.0.1 with the projects
// and tasks of RightsAccount ("ctx" reads P and its task TP only; "writer" holds write_task but
// not write_user). Rows are counted apart from the server with the sqlite3 shell.

#include "db/database.h"
#include "support/rightsaccount.h"
#include "support/serverpeer.h"
#include "support/sqlrows.h"

#include <QTest>

#include <memory>

using namespace AppServer;

namespace {

constexpr int Wait = 10000;
const QString Module = QStringLiteral("TemplatingServer");
// A well-formed guid that no entity has.
const QString Unknown = QStringLiteral("{00000000-0000-4000-8000-00000000beef}");

} // namespace

// One server and one set of logged-in peers serve every function and data row, and a task imported
// by an earlier function stays in the database. The row counts are therefore compared with a count
// taken just before the request, not with a fixed number.
class TestTemplatingFunctions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void exportedTaskImportsAsANewTask();
    void exportAnswers_data();
    void exportAnswers();
    void importAnswers_data();
    void importAnswers();
    void reservedFunctionsAnswerOk_data();
    void reservedFunctionsAnswerOk();

private:
    // The user must be one of RightsAccount::users(), because the peer is looked up in m_peers and
    // used without a null check.
    RawAnswer ask(const QString& user, const QString& function, const QVariantMap& params);
    QVariantMap exportedTask();
    int entityCount() const;

    std::unique_ptr<TestServer> m_server;
    RightsAccount m_account;
    QHash<QString, std::shared_ptr<ServerPeer>> m_peers;
};

void TestTemplatingFunctions::initTestCase()
{
    // A skip inside initTestCase makes QTest pass over the test functions as well, so none of them
    // runs against a server that was not built.
    if (!TestCertificate::opensslAvailable())
        QSKIP("openssl is needed for the TLS material");
    m_server = std::make_unique<TestServer>();
    // The order matters: prepare() comes first because the database path is then read from the
    // server's config, the account is written into that file, and start() follows once the content
    // is in place.
    QVERIFY(m_server->prepare());
    {
        // The block closes this connection before the server starts, so the test holds no handle
        // of its own on the file while the server works on it.
        Database db;
        db.init(m_server->server()->config()->m_dbLocation);
        QVERIFY(m_account.prepare(&db));
    }
    QVERIFY(m_server->start());
    for (const QString& user : RightsAccount::users()) {
        // Logging in once here lets the functions pick a user by name. A failed connection ends
        // the set-up, so m_peers holds connected peers.
        std::shared_ptr<ServerPeer> peer = ServerPeer::forLogin(*m_server, user, RightsAccount::password());
        QVERIFY(peer->waitConnected(Wait));
        m_peers.insert(user, peer);
    }
    // A task imports only with a name, a priority and a status to read back.
    const QVariantMap named{{"objects", QVariantList{QVariantMap{
                                            {"guid", m_account.guid("TP")},
                                            {"name", "tp"},
                                            {"priority", "normal"},
                                            {"status", "open"},
                                        }}}};
    // Goes to the peer directly instead of through ask(), since ask() addresses the module under
    // test and this request is for TaskServer. The guid in the map is a real one already.
    QCOMPARE(m_peers.value("admin")->ask(QStringLiteral("TaskServer"), QStringLiteral("TaskSetProperties"), named).code,
             0);
}

// QTest runs this after a skipped set-up too; an empty hash and a null server pointer are both
// fine here. The peers go first because they were made from the running server.
void TestTemplatingFunctions::cleanupTestCase()
{
    m_peers.clear();
    m_server.reset();
}

// Passes the parameters through the account, so a row can write "TP" where the server needs the
// guid of that task. A guid returned by the server needs no such step and can be sent through the
// peer itself.
RawAnswer TestTemplatingFunctions::ask(const QString& user, const QString& function, const QVariantMap& params)
{
    return m_peers.value(user)->ask(Module, function, m_account.resolved(params));
}

QVariantMap TestTemplatingFunctions::exportedTask()
{
    return ask("admin", "TemplatingExportEntity", {{"guid", "TP"}}).data.value("serializedEntity").toMap();
}

// The count comes from a separate process reading the file, so it shows what the server has
// committed rather than what a connection inside the server may see. Without a result row it is
// -1, which no real count can be.
int TestTemplatingFunctions::entityCount() const
{
    const QStringList rows = SqlRows::shell(m_server->server()->config()->m_dbLocation,
                                            QStringLiteral("SELECT count(*) FROM entity_data"));
    return rows.value(0, QStringLiteral("-1")).toInt();
}

void TestTemplatingFunctions::exportedTaskImportsAsANewTask()
{
    // The export is made by a user who reads the task and the import by another who may write
    // tasks, so the content has to carry what the import needs on its own.
    const RawAnswer exported = ask("ctx", "TemplatingExportEntity", {{"guid", "TP"}});
    QCOMPARE(exported.code, 0);
    QCOMPARE(exported.data.value("entityType").toString(), QStringLiteral("task"));
    const QVariantMap content = exported.data.value("serializedEntity").toMap();
    QCOMPARE(content.value("name").toString(), QStringLiteral("tp"));

    // Taken after the export and before the import, so that the growth checked below belongs to
    // the import.
    const int before = entityCount();
    const RawAnswer imported = ask("writer", "TemplatingImportEntity", {{"type", "task"}, {"content", content}});
    QCOMPARE(imported.code, 0);
    QCOMPARE(imported.data.value("entityType").toString(), QStringLiteral("task"));
    const QString guid = imported.data.value("guid").toString();
    QVERIFY(!guid.isEmpty());
    // The import must create an entity of its own; getting the original's guid back would mean
    // that the existing task had been reused.
    QVERIFY(guid != m_account.guid("TP"));
    // Asks for growth, not for exactly one more row, and so leaves open how many entities an
    // import creates.
    QVERIFY(entityCount() > before);
    // The copy exports as the original did, under its own guid.
    const RawAnswer copy =
        m_peers.value("admin")->ask(Module, QStringLiteral("TemplatingExportEntity"), {{"guid", guid}});
    QCOMPARE(copy.code, 0);
    QCOMPARE(copy.data.value("serializedEntity").toMap().value("name").toString(), QStringLiteral("tp"));
}

// Code 5 goes with a missing or unknown guid and code 6 with an entity the user may not read. The
// message is compared just for the rows that give one.
void TestTemplatingFunctions::exportAnswers_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QVariantMap>("params");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::newRow("no guid") << "admin" << QVariantMap{} << 5 << "Missing guid";
    QTest::newRow("unknown guid") << "admin" << QVariantMap{{"guid", Unknown}} << 5 << "";
    // Here "none" is the name of a user of the account, which ask() resolves to that user's guid.
    // It does not mean that the guid is left out, hence code 0.
    QTest::newRow("a user is exported") << "admin" << QVariantMap{{"guid", "none"}} << 0 << "";
    // "ctx" reads P only: TQ lies outside its contexts.
    QTest::newRow("unreadable task") << "ctx" << QVariantMap{{"guid", "TQ"}} << 6 << "";
    QTest::newRow("readable task") << "ctx" << QVariantMap{{"guid", "TP"}} << 0 << "";
}

void TestTemplatingFunctions::exportAnswers()
{
    QFETCH(QString, user);
    QFETCH(QVariantMap, params);
    QFETCH(int, code);
    QFETCH(QString, message);
    const RawAnswer answer = ask(user, "TemplatingExportEntity", params);
    QCOMPARE(answer.code, code);
    if (!message.isEmpty())
        QCOMPARE(answer.message, message);
    // A refusal must not leak content: with code 6 for TQ, for example, the answer may hold no
    // serialized entity beside the error.
    if (code != 0)
        QVERIFY(answer.data.value("serializedEntity").toMap().isEmpty());
}

// Every row is a refusal. The admin rows fail on the type or the content, whatever the user's
// rights are; the last two carry a usable type and fail on the missing right.
void TestTemplatingFunctions::importAnswers_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QVariantMap>("content");
    QTest::addColumn<int>("code");
    const QVariantMap person{{"name", "copy"}, {"username", "copyuser"}};
    // A template is refused with the same code as a type that does not exist, even for the admin
    // and with content given.
    QTest::newRow("template") << "admin" << "template" << QVariantMap{{"content", "{}"}} << 5;
    QTest::newRow("unknown type") << "admin" << "nothing" << person << 5;
    QTest::newRow("empty content") << "admin" << "task" << QVariantMap{} << 3;
    QTest::newRow("user without write_user") << "writer" << "user" << person << 6;
    QTest::newRow("task without write_task") << "none" << "task" << QVariantMap{{"name", "x"}} << 6;
}

void TestTemplatingFunctions::importAnswers()
{
    QFETCH(QString, user);
    QFETCH(QString, type);
    QFETCH(QVariantMap, content);
    QFETCH(int, code);
    QVariantMap params{{"type", type}};
    // An empty map leaves the parameter out altogether, so the row "empty content" tests a request
    // without content, which is answered with 3 and not with the 5 of a bad type.
    if (!content.isEmpty())
        params.insert("content", content);
    const int before = entityCount();
    const RawAnswer answer = ask(user, "TemplatingImportEntity", params);
    QCOMPARE(answer.code, code);
    QVERIFY(answer.data.value("guid").toString().isEmpty());
    // The code alone would not show a row written before the refusal, so the count must be exactly
    // what it was.
    QCOMPARE(entityCount(), before);
}

// These names are accepted by the module but do no work yet: the rows pin that a call gives code 0
// and no data.
void TestTemplatingFunctions::reservedFunctionsAnswerOk_data()
{
    QTest::addColumn<QString>("function");
    for (const char* name :
         {"TemplatingList", "TemplatingApply", "TemplatingLoad", "TemplatingSave", "TemplatingDelete"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestTemplatingFunctions::reservedFunctionsAnswerOk()
{
    QFETCH(QString, function);
    const int before = entityCount();
    // One parameter set serves all five functions. It is sent by "none", who is refused a task
    // import above, and its guid belongs to no entity, so code 0 shows that neither rights nor the
    // guid are checked here.
    const RawAnswer answer =
        ask("none", function, {{"type", "invoice"}, {"content", "{\"a\": 1}"}, {"guid", Unknown}});
    QCOMPARE(answer.code, 0);
    QVERIFY(answer.data.isEmpty());
    // Even the functions named for saving and deleting must leave the number of entities alone.
    QCOMPARE(entityCount(), before);
}

QTEST_MAIN(TestTemplatingFunctions)
#include "tst_templatingfunctions.moc"
