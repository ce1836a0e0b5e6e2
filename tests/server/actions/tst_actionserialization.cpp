// The export and import handlers of actions in-process, on a copy of the template database,
// through the registry as the serializer of a template or a duplicate calls them.

#include "actions/actionserialization.h"
#include "actions/actionserver.h"
#include "actions/actionserversharedfunctionality.h"
#include "db/database.h"
#include "db/orvosqlquery.h"
#include "protocol/authtoken.h"
#include "schema/propertyaccess.h"
#include "schema/sqlutil.h"
#include "serialization/serialdocument.h"
#include "serialization/serializer.h"
#include "session/authcache.h"
#include "session/session.h"
#include "support/orvoaccount.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace AppServer;

namespace {

// Both ids must match the template database. The type id goes to createEntity, the Serializer and
// the keys of a PropertySelection, while the bundle id only opens PropertyAccess in makeAction, so
// the two can't be swapped.
constexpr qint32 ActionTypeId = 11;
constexpr qint32 ActionBundleId = 8;
const QString AdminGuid = QStringLiteral("{0a0b0c0d-0000-4000-8000-000000000001}");

// QJsonObject keeps its keys sorted, so equal objects give equal bytes. Expected texts in the
// tests must therefore list their keys alphabetically and without spaces.
QByteArray compact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

// Checks both directions of the conversion between the stored number "value" and the boolean
// "done". Export tests write an action with makeAction, past the importer, and compare the
// exported JSON; import tests pass JSON through the Serializer and read the tables back with
// stored(), past the exporter. A fault in one direction can thus not hide one in the other, and
// only the round trip joins them. Handlers are registered once for the whole run, but each test
// and each data row works on its own database.
class TestActionSerialization : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void exportDerivesDone_data();
    void exportDerivesDone();
    void exportOfASelection();
    void importStoresDoneAsValue_data();
    void importStoresDoneAsValue();
    void importWritesOnlyClientWritableProperties();
    void roundTripKeepsNameAndDone();

private:
    std::unique_ptr<Session> adminSession();
    // A new action with these stored values, made directly.
    QString makeAction(const QString& name, const QVariant& value);
    QVariantList stored(const QString& guid);
    QString import(const QJsonObject& object,
                   const Serializer::PropertySelection& selection = Serializer::UseDefaultProperties);
    int count(const QString& sql);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Database> m_db;
};

void TestActionSerialization::initTestCase()
{
    OrvoAccount::installApplication();
    // As the module registers them when a session starts.
    ActionServer().registerSerializationHandlers();
}

// QtTest calls this before each test function and each data row, so no row sees the actions
// another one made.
void TestActionSerialization::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_db = std::make_unique<Database>();
    QVERIFY(OrvoAccount::openAccount(*m_dir, QStringLiteral("orvo.db3"), m_db.get(), AdminGuid));
}

void TestActionSerialization::cleanup()
{
    // The database goes first because its file lies in the temporary directory. The lock depth is
    // static and would carry over into the next test, so it has to be back at zero here.
    m_db.reset();
    m_dir.reset();
    QCOMPARE(Database::lockDepth(), 0);
}

// Grants access by putting a ready token for the admin into the session's cache, with no login
// involved. The session holds a plain pointer to m_db and must be gone before cleanup() resets it.
std::unique_ptr<Session> TestActionSerialization::adminSession()
{
    auto session = std::make_unique<Session>(m_db.get(), nullptr);
    AuthToken token;
    token.setUserGuid(AdminGuid);
    token.setAccessGranted();
    session->authCache()->setCachedToken(&token, QStringLiteral("digest"));
    return session;
}

// Returns an empty string if any step fails, which callers check before going on.
QString TestActionSerialization::makeAction(const QString& name, const QVariant& value)
{
    const QString guid = Utility::SqlUtil(m_db.get()).createEntity(nullptr, ActionTypeId, nullptr, nullptr, AdminGuid);
    PropertyAccess access(m_db.get(), ActionBundleId);
    if (guid.isEmpty() || !access.setEntityFromGuid(guid) || !access.writeValue(QStringLiteral("name"), name))
        return QString();
    // An invalid QVariant means that no value is written at all, which is not the same as
    // QVariant(0), which is written as 0.
    if (value.isValid() && !access.writeValue(QStringLiteral("value"), value))
        return QString();
    return guid;
}

// name, value and creator as the database holds them (null for a missing row).
QVariantList TestActionSerialization::stored(const QString& guid)
{
    OrvoSqlQuery query(m_db.get());
    // The left joins keep a row for an action that lacks a name or value, with null in that
    // column; an inner join would make it look like a missing action. The last join turns the
    // creator's numeric id into a guid.
    query.prepare(QStringLiteral(
        "SELECT n.field_value, v.field_value, c.guid FROM entity_data e"
        " LEFT JOIN field_name_data n ON n.entity_id = e.entity_id"
        " LEFT JOIN field_valueunit_data v ON v.entity_id = e.entity_id"
        " LEFT JOIN entity_data c ON c.entity_id = e.creator WHERE e.guid = ?"));
    query.addBindValue(guid);
    if (!query.exec() || !query.next())
        return {};
    return {query.value(0), query.value(1), query.value(2)};
}

// Uses a session and document of its own, so an import shares neither with an export made by the
// same test.
QString TestActionSerialization::import(const QJsonObject& object, const Serializer::PropertySelection& selection)
{
    const std::unique_ptr<Session> session = adminSession();
    SerialDocument document(session.get());
    return Serializer(&document, ActionTypeId, selection).importEntity(object);
}

// Gives -1 when the query fails, so an error can't pass for a count of zero.
int TestActionSerialization::count(const QString& sql)
{
    OrvoSqlQuery query(m_db.get());
    if (!query.prepare(sql) || !query.exec() || !query.next())
        return -1;
    return query.value(0).toInt();
}

void TestActionSerialization::exportDerivesDone_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QByteArray>("exported");

    // The limit lies between 0 and 1: any positive value tried here is done, while zero, a
    // negative value and a missing one are not. The default set exports "done" and "name" but not
    // the number itself.
    QTest::newRow("0") << QVariant(0) << QByteArray(R"({"done":false,"name":"Check"})");
    QTest::newRow("1") << QVariant(1) << QByteArray(R"({"done":true,"name":"Check"})");
    QTest::newRow("100") << QVariant(100) << QByteArray(R"({"done":true,"name":"Check"})");
    QTest::newRow("negative") << QVariant(-5) << QByteArray(R"({"done":false,"name":"Check"})");
    QTest::newRow("no value row") << QVariant() << QByteArray(R"({"done":false,"name":"Check"})");
}

void TestActionSerialization::exportDerivesDone()
{
    QFETCH(QVariant, value);
    QFETCH(QByteArray, exported);

    const QString guid = makeAction(QStringLiteral("Check"), value);
    QVERIFY(!guid.isEmpty());
    const std::unique_ptr<Session> session = adminSession();
    SerialDocument document(session.get());
    QCOMPARE(compact(Serializer(&document, ActionTypeId).exportEntity(guid)), exported);
}

void TestActionSerialization::exportOfASelection()
{
    const QString guid = makeAction(QStringLiteral("Check"), 100);
    QVERIFY(!guid.isEmpty());
    const std::unique_ptr<Session> session = adminSession();
    SerialDocument document(session.get());
    // Other names are bundle properties under their own names; "done" only when named.
    const Serializer::PropertySelection selection{{ActionTypeId, {"value", "creator", "entityType"}}};
    // The creator comes out as a guid and the type as its name, not as numeric ids. Although 100
    // would count as done, "done" is absent because the selection doesn't name it.
    QCOMPARE(compact(Serializer(&document, ActionTypeId, selection).exportEntity(guid)),
             QByteArray(R"({"creator":")" + AdminGuid.toLatin1() + R"(","entityType":"action","value":100})"));
    // A guid of no action: only the derived "done".
    QCOMPARE(compact(Serializer(&document, ActionTypeId).exportEntity(QStringLiteral("{no-such-action}"))),
             QByteArray(R"({"done":false})"));
}

void TestActionSerialization::importStoresDoneAsValue_data()
{
    QTest::addColumn<QJsonObject>("object");
    QTest::addColumn<QStringList>("selection");
    QTest::addColumn<QVariantList>("stored");

    // "done" and "value" disagree on purpose, so the stored number shows which one was used: 100
    // for "done", 7 for "value", 0 for neither.
    const QJsonObject done{{"name", "Check"}, {"done", true}, {"value", 7}};
    const QJsonObject open{{"name", "Check"}, {"done", false}};
    QTest::newRow("done with the default set") << done << QStringList() << QVariantList{"Check", 0};
    QTest::newRow("done selected") << done << QStringList{"name", "done"} << QVariantList{"Check", 100};
    QTest::newRow("not done selected") << open << QStringList{"name", "done"} << QVariantList{"Check", 0};
    QTest::newRow("done selected but absent") << QJsonObject{{"name", "Check"}} << QStringList{"name", "done"}
                                              << QVariantList{"Check", 0};
    QTest::newRow("value selected") << QJsonObject{{"name", "Check"}, {"value", 42}} << QStringList{"name", "value"}
                                    << QVariantList{"Check", 42};
    // A number that isn't whole is dropped, not rounded: 2.5 gives 0, not 2 or 3. The text "2" in
    // the next row isn't converted either.
    QTest::newRow("value selected, not whole")
        << QJsonObject{{"name", "Check"}, {"value", 2.5}} << QStringList{"name", "value"} << QVariantList{"Check", 0};
    QTest::newRow("value selected, a text")
        << QJsonObject{{"name", "Check"}, {"value", "2"}} << QStringList{"name", "value"} << QVariantList{"Check", 0};
    QTest::newRow("name not selected") << done << QStringList{"done"} << QVariantList{QVariant(), 100};
}

void TestActionSerialization::importStoresDoneAsValue()
{
    QFETCH(QJsonObject, object);
    QFETCH(QStringList, selection);
    QFETCH(QVariantList, stored);

    Serializer::PropertySelection selected;
    // An empty list stands for the default set and must leave the map without an entry; inserting
    // an empty set would be a different request.
    if (!selection.isEmpty())
        selected.insert(ActionTypeId, QSet<QString>(selection.cbegin(), selection.cend()));
    const QString guid = import(object, selected);
    QVERIFY(!guid.isEmpty());
    // The fetched variable hides the method of the same name, hence "this->".
    const QVariantList row = this->stored(guid);
    QCOMPARE(row.size(), 3);
    // Nullness is compared separately because toString() gives an empty text for null as well.
    QCOMPARE(row.at(0).isNull(), stored.at(0).isNull());
    QCOMPARE(row.at(0).toString(), stored.at(0).toString());
    QCOMPARE(row.at(1).toInt(), stored.at(1).toInt());
    // toInt() also turns null into 0, so this is what proves that a value row is written even for
    // an action that isn't done.
    QVERIFY(!row.at(1).isNull());
    // The importer made it, and it belongs to no object until its caller links it.
    QCOMPARE(row.at(2).toString(), AdminGuid);
    QCOMPARE(ActionServer::SharedFunctionality(adminSession().get()).determineSourceObject(guid), QString());
}

void TestActionSerialization::importWritesOnlyClientWritableProperties()
{
    // Counted beforehand, so the check at the end holds whatever actions the template database
    // already contains.
    const int actions = count(QStringLiteral("SELECT COUNT(*) FROM entity_data WHERE entity_type ="
                                             " (SELECT id FROM types_entity WHERE entity_type = 'action')"));
    const QJsonObject object{{"name", "Check"}, {"creationDate", "1999-01-01 00:00:00"}, {"creator", "{someone}"}};
    // Both protected properties are selected explicitly, so the selection can't be what keeps them
    // out.
    const QString guid = import(object, {{ActionTypeId, {"name", "creationDate", "creator"}}});
    QVERIFY(!guid.isEmpty());
    QCOMPARE(stored(guid).value(2).toString(), AdminGuid);
    // Looks at all entities, so the date must not have landed on another row either.
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM entity_data WHERE creationdate LIKE '1999%'")), 0);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM entity_data WHERE entity_type ="
                                  " (SELECT id FROM types_entity WHERE entity_type = 'action')")),
             actions + 1);
}

void TestActionSerialization::roundTripKeepsNameAndDone()
{
    // The name has a non-ASCII letter and a "%1", which would be altered if the text were ever
    // used as a pattern for QString::arg().
    const QString original = makeAction(QString::fromUtf8("Prüfen %1"), 1);
    QVERIFY(!original.isEmpty());
    const std::unique_ptr<Session> session = adminSession();
    SerialDocument document(session.get());
    const Serializer::PropertySelection both{{ActionTypeId, {"name", "done"}}};
    const QJsonObject exported = Serializer(&document, ActionTypeId, both).exportEntity(original);
    const QString copy = import(exported, both);
    QVERIFY(!copy.isEmpty());
    QVERIFY(copy != original);
    // The number itself doesn't survive: 1 is exported as true and imported as 100. Both count as
    // done, so the second export still equals the first.
    QCOMPARE(stored(copy).mid(0, 2), QVariantList({QString::fromUtf8("Prüfen %1"), 100}));
    SerialDocument again(session.get());
    QCOMPARE(Serializer(&again, ActionTypeId, both).exportEntity(copy), exported);
}

// The moc output is included below because the Q_OBJECT class is defined in a source file, not in
// a header.
QTEST_GUILESS_MAIN(TestActionSerialization)
#include "tst_actionserialization.moc"
