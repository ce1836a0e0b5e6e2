// The template store and the template type cache in-process, on copies of the template
// database: what storeTemplate keeps and refuses, what loadTemplate gives back, and that the
// cache follows the database file it is asked with.

#include "db/database.h"
#include "db/orvosqlquery.h"
#include "protocol/authtoken.h"
#include "schema/sqlutil.h"
#include "serialization/serializer.h"
#include "session/authcache.h"
#include "session/session.h"
#include "support/orvoaccount.h"
#include "support/sqlrows.h"
#include "templating/templatingserver.h"
#include "templating/templatingservercache.h"
#include "templating/templatingserversharedfunctionality.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace AppServer;

namespace {

// Has to equal the id of 'template' in types_entity: storeAndLoadRoundTrip finds the stored entity
// both by this number and by that name.
constexpr qint32 TemplateType = 5;
constexpr qint32 TaskType = 7;
// The same guid opens the account in init() and goes into the session's token, so the session acts
// for a user the database was opened with.
const QString AdminGuid = QStringLiteral("{0a0b0c0d-0000-4000-8000-000000000001}");
const QString Invoice = QStringLiteral("invoice");

// QJsonObject keeps its keys sorted, so equal objects give equal compact text. That lets a test
// compare stored content as a string.
QString jsonText(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// A null guid leaves the key out, which asks the store for a new template; a guid that is given
// names the template to replace. The content is passed as text, not as a nested object, so it need
// not be valid JSON.
QJsonObject templateOf(const QString& content, const QString& guid = QString(), const QString& type = Invoice)
{
    QJsonObject object{{"type", type}, {"content", content}};
    if (!guid.isNull())
        object.insert("guid", guid);
    return object;
}

} // namespace

// The database is new for every function and data row, while the type cache is a single instance
// that outlives them. Rows can therefore count content rows absolutely, but must not rely on the
// cache being empty.
class TestTemplatingStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void cacheKnowsTheSchemaTypes_data();
    void cacheKnowsTheSchemaTypes();
    void cacheFollowsTheDatabaseFile();
    void storeAndLoadRoundTrip();
    void storeByGuidReplaces();
    void refusedStoresWriteNothing_data();
    void refusedStoresWriteNothing();
    void loadWithoutContentIsEmpty_data();
    void loadWithoutContentIsEmpty();
    void templatePairCarriesNothing();

private:
    std::unique_ptr<Session> adminSession();
    int count(const QString& sql);
    QString newEntity(qint32 type);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Database> m_db;
};

// Runs once for the process, before the first database is opened. The handlers are not tied to a
// database, so init() need not repeat the registration.
void TestTemplatingStore::initTestCase()
{
    OrvoAccount::installApplication();
    // As the module registers them when a session starts.
    TemplatingServer().registerSerializationHandlers();
}

// QTest calls this before each data row as well, so what one row stores is gone for the next. The
// directory must exist and be valid before the database file can be put into it.
void TestTemplatingStore::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_db = std::make_unique<Database>();
    QVERIFY(OrvoAccount::openAccount(*m_dir, QStringLiteral("orvo.db3"), m_db.get(), AdminGuid));
}

// The database is closed before its directory is removed, because deleting a file that is still
// open fails on some platforms. The lock depth is static, so a lock left behind by one row would
// carry over into the next; the check pins it to the row that caused it.
void TestTemplatingStore::cleanup()
{
    m_db.reset();
    m_dir.reset();
    QCOMPARE(Database::lockDepth(), 0);
}

// Logs in without any network: a token that names the admin and is marked as granted is placed in
// the session's cache. The session keeps working on m_db, so it must be gone before cleanup()
// resets that; the tests hold it in a local variable for this reason.
std::unique_ptr<Session> TestTemplatingStore::adminSession()
{
    auto session = std::make_unique<Session>(m_db.get(), nullptr);
    AuthToken token;
    token.setUserGuid(AdminGuid);
    token.setAccessGranted();
    session->authCache()->setCachedToken(&token, QStringLiteral("digest"));
    return session;
}

// Returns -1 when the statement cannot be prepared or run or yields no row, so a mistyped query is
// not taken for an empty table, which gives 0.
int TestTemplatingStore::count(const QString& sql)
{
    OrvoSqlQuery query(m_db.get());
    if (!query.prepare(sql) || !query.exec() || !query.next())
        return -1;
    return query.value(0).toInt();
}

// Creates the bare entity past storeTemplate, so a template made here has no content row. The
// result is the new guid, which callers check for being empty.
QString TestTemplatingStore::newEntity(qint32 type)
{
    return Utility::SqlUtil(m_db.get()).createEntity(nullptr, type, nullptr, nullptr, AdminGuid);
}

// The expected id is that of the row in field_template_type_options, and -1 stands for a name the
// table does not hold.
void TestTemplatingStore::cacheKnowsTheSchemaTypes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("id");
    QTest::newRow("invoice") << Invoice << 1;
    QTest::newRow("unknown") << "letter" << -1;
    // Names compare exactly.
    QTest::newRow("other case") << "Invoice" << -1;
    QTest::newRow("empty") << "" << -1;
}

void TestTemplatingStore::cacheKnowsTheSchemaTypes()
{
    QFETCH(QString, name);
    QFETCH(int, id);
    // Asked with a database first and without one right after: a name just found as 1 must still
    // give -1 for a null database, so the cache may not fall back on the file it read last.
    QCOMPARE(TemplatingServer::Cache::instance()->idFromTemplateTypename(name, m_db.get()), id);
    // Without a database there is no account whose types could answer.
    QCOMPARE(TemplatingServer::Cache::instance()->idFromTemplateTypename(name, nullptr), -1);
}

// Uses two files side by side. The second one lives in the same directory under another name, so
// the path is what tells them apart.
void TestTemplatingStore::cacheFollowsTheDatabaseFile()
{
    TemplatingServer::Cache* cache = TemplatingServer::Cache::instance();
    // This first question makes the cache read the file. Without it the insert below would already
    // be seen and the next check would get 2 instead of -1.
    QCOMPARE(cache->idFromTemplateTypename(Invoice, m_db.get()), 1);
    // A type added to the file later is not seen while the file's types are remembered...
    QVERIFY(SqlRows::run(m_db.get(), "INSERT INTO field_template_type_options (id, field_value) VALUES (2, 'letter')"));
    QCOMPARE(cache->idFromTemplateTypename("letter", m_db.get()), -1);

    // ...another file is read afresh, and its types never mix with those of the first, nor
    // make the cache forget the first file's...
    Database other;
    QVERIFY(OrvoAccount::openTemplateCopy(*m_dir, QStringLiteral("other.db3"), &other));
    // Changed before the cache is first asked about this file. Id 1 now means 'offer' here and
    // 'invoice' in the first file, so a mix-up would show at once.
    QVERIFY(SqlRows::run(&other, "UPDATE field_template_type_options SET field_value = 'offer' WHERE id = 1"));
    QCOMPARE(cache->idFromTemplateTypename("offer", &other), 1);
    // Would be 1 if the names of both files ended up in one common table.
    QCOMPARE(cache->idFromTemplateTypename(Invoice, &other), -1);
    // Still -1 after the other file was read: had the cache kept just the latest file, it would
    // read the first one again here and find 'letter' as 2.
    QCOMPARE(cache->idFromTemplateTypename("letter", m_db.get()), -1);
    QCOMPARE(cache->idFromTemplateTypename(Invoice, m_db.get()), 1);

    // ...until the file is cleared, as when it is opened anew.
    cache->clearDatabaseState(m_db->path());
    // The file is read again on this question, and the row inserted at the start appears with its
    // id 2.
    QCOMPARE(cache->idFromTemplateTypename("letter", m_db.get()), 2);
    // Clearing goes by path and must leave the other file's types answering as before.
    QCOMPARE(cache->idFromTemplateTypename("offer", &other), 1);
}

// Compares twice: the answer of storeTemplate must return the text unchanged, and loadTemplate
// must give back an equal object.
void TestTemplatingStore::storeAndLoadRoundTrip()
{
    const std::unique_ptr<Session> session = adminSession();
    TemplatingServer::SharedFunctionality store(session.get());
    // Mixes an integer, a fraction, a string, an array and an empty object, so a loss of type or
    // of an empty value would show. The placeholder in the title sits inside a JSON string and is
    // plain text to the store.
    const QJsonObject content{
        {"title", "Invoice {{number}}"}, {"lines", QJsonArray{1, 2.5, "x"}}, {"empty", QJsonObject()}};
    // Looks the type up by name, so the count does not depend on the TemplateType constant.
    const int templates = count("SELECT count(*) FROM entity_data WHERE entity_type = "
                                "(SELECT id FROM types_entity WHERE entity_type = 'template')");

    const QJsonObject stored = store.storeTemplate(templateOf(jsonText(content)));
    const QString guid = stored.value("guid").toString();
    QVERIFY(!guid.isEmpty());
    QCOMPARE(stored.value("type").toString(), Invoice);
    QCOMPARE(stored.value("content").toString(), jsonText(content));
    // Ties the returned guid to the database: it must be an entity that is not deleted and is of
    // the template type.
    QVERIFY(Utility::SqlUtil(m_db.get()).isLiveEntity(guid, TemplateType));
    QCOMPARE(count("SELECT count(*) FROM entity_data WHERE entity_type = "
                   "(SELECT id FROM types_entity WHERE entity_type = 'template')"),
             templates + 1);
    QCOMPARE(store.loadTemplate(guid), content);
}

void TestTemplatingStore::storeByGuidReplaces()
{
    const std::unique_ptr<Session> session = adminSession();
    TemplatingServer::SharedFunctionality store(session.get());
    const QString guid = store.storeTemplate(templateOf(R"({"v": 1})")).value("guid").toString();
    QVERIFY(!guid.isEmpty());
    // Counted after the first store, so the second one has to leave the number as it is.
    const int entities = count("SELECT count(*) FROM entity_data");

    // Same guid, other content: {"v": 1} must be gone and {"v": 2} loaded, with neither a second
    // entity nor a second content row.
    const QJsonObject again = store.storeTemplate(templateOf(R"({"v": 2})", guid));
    QCOMPARE(again.value("guid").toString(), guid);
    QCOMPARE(store.loadTemplate(guid), QJsonObject({{"v", 2}}));
    QCOMPARE(count("SELECT count(*) FROM entity_data"), entities);
    // An absolute number works because the database is fresh and this function stores a single
    // template.
    QCOMPARE(count("SELECT count(*) FROM field_template_content_data"), 1);
}

// The content must be one complete JSON object; arrays, numbers and an object followed by other
// text are refused although parts of them parse. A guid must name a live template, so the store
// never creates an entity under a guid given by the caller.
void TestTemplatingStore::refusedStoresWriteNothing_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("content");
    // "template": a live template; "task": a task; "gone": a deleted template; "unknown": no entity.
    QTest::addColumn<QString>("guid");
    QTest::newRow("unknown type") << "letter" << R"({"a": 1})" << "";
    // The placeholder is not the problem here, since the round trip stores one inside a string;
    // bare text is simply not JSON.
    QTest::newRow("text that is no JSON") << Invoice << "Dear {{name}}" << "";
    QTest::newRow("JSON array") << Invoice << "[1, 2]" << "";
    QTest::newRow("JSON number") << Invoice << "3" << "";
    QTest::newRow("object and trailing text") << Invoice << R"({"a": 1} x)" << "";
    QTest::newRow("empty content") << Invoice << "" << "";
    // The null string makes the test leave the key "content" out, a different request from one
    // that has the key.
    QTest::newRow("no content") << Invoice << QString() << "";
    QTest::newRow("guid of a task") << Invoice << R"({"a": 1})" << "task";
    QTest::newRow("guid of a deleted template") << Invoice << R"({"a": 1})" << "gone";
    QTest::newRow("guid of no entity") << Invoice << R"({"a": 1})" << "unknown";
    // The one row whose guid is valid. It shows that the new content is checked before the old is
    // touched, as {"kept": true} must still load afterwards.
    QTest::newRow("non-JSON over a stored template") << Invoice << "nope" << "template";
}

void TestTemplatingStore::refusedStoresWriteNothing()
{
    QFETCH(QString, type);
    QFETCH(QString, content);
    QFETCH(QString, guid);
    const std::unique_ptr<Session> session = adminSession();
    TemplatingServer::SharedFunctionality store(session.get());
    // Gives each row a template that must survive. It also accounts for the single content row
    // expected at the end.
    const QString live = store.storeTemplate(templateOf(R"({"kept": true})")).value("guid").toString();
    const QString gone = newEntity(TemplateType);
    QVERIFY(!live.isEmpty() && !gone.isEmpty());
    // The deleted template gets its guid from newEntity and never had content, so it adds nothing
    // to the content count.
    QVERIFY(Utility::SqlUtil(m_db.get()).markAsDeleted(gone));
    const QHash<QString, QString> guids{{"template", live},
                                        {"task", newEntity(TaskType)},
                                        {"gone", gone},
                                        {"unknown", "{00000000-0000-4000-8000-00000000beef}"}};
    // Taken after the live template, the deleted one and the task exist, so any difference below
    // comes from the refused store.
    const int entities = count("SELECT count(*) FROM entity_data");

    // The label is turned into a guid here. A label that is not in the hash gives a null string,
    // so the key "guid" is present in every row but without a usable value.
    QJsonObject object{{"type", type}, {"guid", guids.value(guid)}};
    if (!content.isNull())
        object.insert("content", content);
    // A refusal is reported as an empty object; there is no separate error value to check.
    QCOMPARE(store.storeTemplate(object), QJsonObject());
    QCOMPARE(count("SELECT count(*) FROM entity_data"), entities);
    QCOMPARE(count("SELECT count(*) FROM field_template_content_data"), 1);
    QCOMPARE(store.loadTemplate(live), QJsonObject({{"kept", true}}));
    // Checked while the session still lives: a refusal that returns early must already have
    // released the database lock, not leave that to a destructor.
    QCOMPARE(Database::lockDepth(), 0);
}

// The column "entity" decides whether a template exists at all, and a null "stored" means that no
// content row is written for it.
void TestTemplatingStore::loadWithoutContentIsEmpty_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("entity");
    QTest::newRow("template without content") << QString() << true;
    QTest::newRow("unknown guid") << QString() << false;
    // Written by something else than storeTemplate.
    QTest::newRow("stored text that is no object") << "[1]" << true;
    // An object that is never closed, so parsing fails instead of giving a value of the wrong
    // kind.
    QTest::newRow("stored text that is no JSON") << "{" << true;
}

void TestTemplatingStore::loadWithoutContentIsEmpty()
{
    QFETCH(QString, stored);
    QFETCH(bool, entity);
    const QString guid = entity ? newEntity(TemplateType) : QStringLiteral("{00000000-0000-4000-8000-00000000beef}");
    QVERIFY(!guid.isEmpty());
    // Writes the content by SQL, because storeTemplate would refuse these texts. The SELECT turns
    // the guid into the entity_id the table needs.
    if (!stored.isNull())
        QVERIFY(SqlRows::run(m_db.get(),
                             "INSERT INTO field_template_content_data (entity_id, field_value)"
                             " SELECT entity_id, ? FROM entity_data WHERE guid = ?",
                             {stored, guid}));
    const std::unique_ptr<Session> session = adminSession();
    // Missing content, an unknown guid and unusable text all give the same empty object, so a
    // caller cannot tell them apart by the result.
    QCOMPARE(TemplatingServer::SharedFunctionality(session.get()).loadTemplate(guid), QJsonObject());
}

// Templates take part in the general export and import calls but pass no content through them,
// even when the template has some, as {"a": 1} here.
void TestTemplatingStore::templatePairCarriesNothing()
{
    const std::unique_ptr<Session> session = adminSession();
    TemplatingServer::SharedFunctionality templating(session.get());
    const QString guid = templating.storeTemplate(templateOf(R"({"a": 1})")).value("guid").toString();
    QVERIFY(!guid.isEmpty());
    // Starts at 0 so that the check after the export proves the type was set, even though the
    // exported object is empty.
    qint32 type = 0;
    QCOMPARE(templating.exportEntity(guid, &type), QJsonObject());
    QCOMPARE(type, TemplateType);
    const int entities = count("SELECT count(*) FROM entity_data");
    // The refusal shows as a null guid, and the unchanged count shows that no entity was created
    // on the way.
    QVERIFY(templating.importEntity(TemplateType, QJsonObject{{"content", "{}"}}, Serializer::UseDefaultProperties,
                                    Serializer::NoInstructions)
                .isNull());
    QCOMPARE(count("SELECT count(*) FROM entity_data"), entities);
}

QTEST_MAIN(TestTemplatingStore)
#include "tst_templatingstore.moc"
