/*
 * Runs the user export and import handlers through a Serializer and compares the result with what
 * the database holds before and after. Every test gets its own database copy: init() opens it,
 * fixes the administrator's guid, empties two caches and creates anna and bert, and cleanup()
 * closes and removes it again. A test then exports or imports in a session acting for one of these
 * users, and checks the outcome with readUser() and writeUser(), which go to the database without
 * a Serializer. The handlers have to be registered before the first test, which initTestCase()
 * does once.
 */
#include "access/accessvalidator.h"
#include "db/database.h"
#include "db/orvosqlquery.h"
#include "protocol/authtoken.h"
#include "schema/dbentitycache.h"
#include "schema/propertyaccess.h"
#include "schema/sqlutil.h"
#include "serialization/serialdocument.h"
#include "serialization/serializer.h"
#include "session/authcache.h"
#include "session/session.h"
#include "support/accountusers.h"
#include "support/orvoaccount.h"
#include "users/userserialization.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace AppServer;

namespace {

constexpr qint32 UserType = 1;
constexpr qint32 UserBundle = 1;
const QString AdminGuid = QStringLiteral("{0a0b0c0d-0000-4000-8000-000000000001}");
const QString Password = QStringLiteral("pw");

// Gives a text that can be compared with a literal. QJsonObject keeps its keys sorted, so the
// literals below list the names alphabetically, not in the order of the selection.
QByteArray compact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

// The user handlers in-process, on a copy of the template database, through the registry as
// the serializer of a project export or import calls them.
class TestUserSerialization : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void exportedUserFixture();
    void exportReadsOncePerDocument();
    void roundTripByLoginName();
    void unresolvedReferencesImportNothing_data();
    void unresolvedReferencesImportNothing();
    void selectionWithoutUsernameFails();
    void importWritesOnlyWhereTheImporterMay_data();
    void importWritesOnlyWhereTheImporterMay();
    void importWritesOnlyClientWritableProperties();

private:
    // A session acting for userGuid; without a guid, a session of server-internal work.
    std::unique_ptr<Session> sessionAs(const QString& userGuid);
    // Returns the guid of the user the object was resolved to, or an empty text when nothing was
    // imported.
    QString import(const QString& importer, const QJsonObject& object,
                   const Serializer::PropertySelection& selection = Serializer::UseDefaultProperties);
    QJsonObject readUser(const QString& guid, const QStringList& names);
    bool writeUser(const QString& guid, const QJsonObject& values);
    int entityCount();

    // Declared before m_db, so that the database is also destroyed before the directory holding
    // its file.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Database> m_db;
    // anna: login only; bert: login and write_user.
    QString m_anna;
    QString m_bert;
};

void TestUserSerialization::initTestCase()
{
    OrvoAccount::installApplication();
    // The registration is made on the class, so the documents that later tests create find the two
    // handlers by the type number.
    SerialDocument::registerEntityType(UserType, &exportUserEntity, &importUserEntity);
}

void TestUserSerialization::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_db = std::make_unique<Database>();
    QVERIFY(OrvoAccount::openTemplateCopy(*m_dir, QStringLiteral("orvo.db3"), m_db.get()));
    {
        // The server gives the template's administrator a guid on its first start.
        OrvoSqlQuery admin(m_db.get());
        // Entity 1 is the administrator's row. The braces end the query before the users below are
        // created on the same database.
        QVERIFY(admin.prepare(QStringLiteral("UPDATE entity_data SET guid = ? WHERE entity_id = 1")));
        admin.addBindValue(AdminGuid);
        QVERIFY(admin.exec());
    }
    // Both are singletons and outlive the database of one test. What they hold from the previous
    // copy must not answer for this one, so they are emptied before the users are created.
    DbEntityCache::instance()->clearDatabaseState();
    AccessValidator::instance()->clearDatabaseState();
    m_anna = AccountUsers::createUser(m_db.get(), QStringLiteral("anna"), Password);
    m_bert = AccountUsers::createUser(m_db.get(), QStringLiteral("bert"), Password,
                                      {QStringLiteral("login"), QStringLiteral("write_user")});
    // An empty guid must stop the test here: sessionAs() would take it for server-internal work
    // and the test would run without a user.
    QVERIFY(!m_anna.isEmpty());
    QVERIFY(!m_bert.isEmpty());
    // These two names are the starting state against which the import tests decide whether
    // something was written.
    QVERIFY(writeUser(m_anna, {{"firstname", "Anna"}, {"lastname", "Berg"}}));
}

void TestUserSerialization::cleanup()
{
    // The database closes first, because QTemporaryDir deletes the files when it is destroyed.
    m_db.reset();
    m_dir.reset();
    // The depth is asked of the class, not of one database, so a lock left behind would reach into
    // the next test. It is reported at the test that left it.
    QCOMPARE(Database::lockDepth(), 0);
}

std::unique_ptr<Session> TestUserSerialization::sessionAs(const QString& userGuid)
{
    auto session = std::make_unique<Session>(m_db.get(), nullptr);
    if (!userGuid.isEmpty()) {
        // No login takes place. A token already marked as granted goes into the session's cache,
        // and this is what makes the session act for the user.
        AuthToken token;
        token.setUserGuid(userGuid);
        token.setAccessGranted();
        session->authCache()->setCachedToken(&token, QStringLiteral("digest"));
    }
    return session;
}

QString TestUserSerialization::import(const QString& importer, const QJsonObject& object,
                                      const Serializer::PropertySelection& selection)
{
    // A fresh session and document for each call keep an import independent of what an earlier
    // document has read. The session is declared first, as the document points to it and has to go
    // before it.
    const std::unique_ptr<Session> session = sessionAs(importer);
    SerialDocument document(session.get());
    return Serializer(&document, UserType, selection).importEntity(object);
}

QJsonObject TestUserSerialization::readUser(const QString& guid, const QStringList& names)
{
    PropertyAccess access(m_db.get(), UserBundle);
    // The entity is chosen before the properties. On failure the returned object has an "error"
    // key, which no expected object in these tests has, so the comparison fails and shows the
    // reason.
    if (!access.setEntityFromGuid(guid) || !access.setProperties(names))
        return {{"error", "unreadable"}};
    return access.readObject();
}

bool TestUserSerialization::writeUser(const QString& guid, const QJsonObject& values)
{
    PropertyAccess access(m_db.get(), UserBundle);
    // Just the properties named in values are selected, so a write of the first name leaves the
    // last name as it was. The first failing step skips the rest.
    return access.setEntityFromGuid(guid) && access.setProperties(values.keys()) && access.writeObject(values);
}

int TestUserSerialization::entityCount()
{
    OrvoSqlQuery query(m_db.get());
    // COUNT(*) gives one row even for an empty table, so a missing row means an error, told apart
    // from a count by -1.
    if (!query.prepare(QStringLiteral("SELECT COUNT(*) FROM entity_data")) || !query.exec() || !query.next())
        return -1;
    return query.value(0).toInt();
}

// Literal JSON: the default set, and a caller's selection in which nothing secret leaves and a
// property without a value is left out.
void TestUserSerialization::exportedUserFixture()
{
    const std::unique_ptr<Session> session = sessionAs(m_bert);
    SerialDocument document(session.get());
    QCOMPARE(compact(Serializer(&document, UserType).exportEntity(m_anna)),
             QByteArray(R"({"firstname":"Anna","lastname":"Berg","username":"anna"})"));

    // A second document is needed, because a document answers a repeated export of the same user
    // with what it read first.
    SerialDocument selected(session.get());
    // Of the five names asked for, anna's export keeps three: the password is secret and the email
    // has no value, while a false isAdmin is a value and stays.
    const Serializer::PropertySelection selection{
        {UserType, {"username", "password", "isAdmin", "email", "lastname"}}};
    QCOMPARE(compact(Serializer(&selected, UserType, selection).exportEntity(m_anna)),
             QByteArray(R"({"isAdmin":false,"lastname":"Berg","username":"anna"})"));
    QCOMPARE(compact(Serializer(&selected, UserType, selection).exportEntity(AdminGuid)),
             QByteArray(R"({"isAdmin":true,"lastname":"admin","username":"admin"})"));

    // A guid of no user exports an empty object.
    QCOMPARE(Serializer(&document, UserType).exportEntity(QStringLiteral("{no-such-user}")), QJsonObject());
}

void TestUserSerialization::exportReadsOncePerDocument()
{
    // The second export on the same document still gives "Anna" after the database has changed to
    // "Anja". The third uses a new document in the same session and reads "Anja", so the memory
    // belongs to the document.
    const std::unique_ptr<Session> session = sessionAs(m_bert);
    SerialDocument document(session.get());
    const QJsonObject first = Serializer(&document, UserType).exportEntity(m_anna);
    QVERIFY(writeUser(m_anna, {{"firstname", "Anja"}}));
    QCOMPARE(Serializer(&document, UserType).exportEntity(m_anna), first);
    SerialDocument next(session.get());
    QCOMPARE(Serializer(&next, UserType).exportEntity(m_anna).value("firstname").toString(), QStringLiteral("Anja"));
}

// Export, change the user, import the document's object: the reference resolves to the same
// user by login name, which takes back the exported names; no user is created.
void TestUserSerialization::roundTripByLoginName()
{
    const std::unique_ptr<Session> session = sessionAs(m_bert);
    SerialDocument document(session.get());
    const QJsonObject exported = Serializer(&document, UserType).exportEntity(m_anna);
    // Both names change, so the comparison after the import can succeed only if both were written
    // back.
    QVERIFY(writeUser(m_anna, {{"firstname", "Anja"}, {"lastname", "Brandt"}}));
    const int entities = entityCount();

    QCOMPARE(import(m_bert, exported), m_anna);
    QCOMPARE(readUser(m_anna, {"username", "firstname", "lastname"}), exported);
    QCOMPARE(entityCount(), entities);
}

void TestUserSerialization::unresolvedReferencesImportNothing_data()
{
    QTest::addColumn<QJsonObject>("object");

    QTest::newRow("unknown name") << QJsonObject{{"username", "nobody"}, {"firstname", "X"}};
    // The login name is "anna", so this row shows that the lookup distinguishes case.
    QTest::newRow("name differing in case") << QJsonObject{{"username", "Anna"}, {"firstname", "X"}};
    QTest::newRow("empty name") << QJsonObject{{"username", ""}, {"firstname", "X"}};
    QTest::newRow("no name") << QJsonObject{{"firstname", "X"}};
    QTest::newRow("name not a text") << QJsonObject{{"username", 7}, {"firstname", "X"}};
    // The test itself creates carla and marks her as deleted, in every row.
    QTest::newRow("deleted user's name") << QJsonObject{{"username", "carla"}, {"firstname", "X"}};
}

void TestUserSerialization::unresolvedReferencesImportNothing()
{
    QFETCH(QJsonObject, object);

    const QString carla = AccountUsers::createUser(m_db.get(), QStringLiteral("carla"), Password);
    QVERIFY(writeUser(carla, {{"firstname", "Carla"}}));
    QVERIFY(Utility::SqlUtil(m_db.get()).markAsDeleted(carla));

    // The administrator imports, so a lack of rights can't be the cause of the empty result.
    QVERIFY(import(AdminGuid, object).isEmpty());
    QCOMPARE(readUser(m_anna, {"firstname"}), (QJsonObject{{"firstname", "Anna"}}));
    QCOMPARE(readUser(carla, {"firstname"}), (QJsonObject{{"firstname", "Carla"}}));
    OrvoSqlQuery query(m_db.get());
    // Counts over the whole table, so that an "X" written to a newly created user would be noticed
    // too.
    QVERIFY(query.prepare(QStringLiteral("SELECT COUNT(*) FROM field_firstname_data WHERE field_value = 'X'")));
    QVERIFY(query.exec() && query.next());
    QCOMPARE(query.value(0).toInt(), 0);
}

void TestUserSerialization::selectionWithoutUsernameFails()
{
    const Serializer::PropertySelection selection{{UserType, {"firstname", "lastname"}}};
    // Has to be announced before the import. QTest fails the test if the message does not come, so
    // this also checks the error code.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("importUserEntity.*errorCode = 2$")));
    QVERIFY(import(AdminGuid, {{"username", "anna"}, {"firstname", "X"}, {"lastname", "Y"}}, selection).isEmpty());
    QCOMPARE(readUser(m_anna, {"firstname", "lastname"}), (QJsonObject{{"firstname", "Anna"}, {"lastname", "Berg"}}));
}

void TestUserSerialization::importWritesOnlyWhereTheImporterMay_data()
{
    QTest::addColumn<QString>("importer");
    QTest::addColumn<bool>("writes");

    // QTest calls this function before init() has created the users, so the rows name the importer
    // and the test looks up the guid.
    QTest::newRow("administrator") << "admin" << true;
    QTest::newRow("write_user") << "bert" << true;
    QTest::newRow("own user") << "anna" << true;
    QTest::newRow("another user without write_user") << "dora" << false;
    QTest::newRow("no signed-in user") << "" << false;
}

// Without the right, the reference still resolves: the importer's document names the person.
void TestUserSerialization::importWritesOnlyWhereTheImporterMay()
{
    QFETCH(QString, importer);
    QFETCH(bool, writes);

    // The empty name maps to an empty guid, for which sessionAs() sets no token.
    const QHash<QString, QString> guids{{"admin", AdminGuid},
                                        {"bert", m_bert},
                                        {"anna", m_anna},
                                        {"dora", AccountUsers::createUser(m_db.get(), "dora", Password)},
                                        {"", QString()}};
    QCOMPARE(import(guids.value(importer), {{"username", "anna"}, {"firstname", "Anja"}, {"lastname", "Brandt"}}),
             m_anna);
    const QJsonObject expected = writes ? QJsonObject{{"firstname", "Anja"}, {"lastname", "Brandt"}}
                                        : QJsonObject{{"firstname", "Anna"}, {"lastname", "Berg"}};
    QCOMPARE(readUser(m_anna, {"firstname", "lastname"}), expected);
}

// The document is outside input: a caller's selection with read-only or unknown properties
// writes only what a client could write through "UserSetProperties".
void TestUserSerialization::importWritesOnlyClientWritableProperties()
{
    const Serializer::PropertySelection selection{{UserType, {"username", "firstname", "lastLogin", "isAdmin"}}};
    QTest::ignoreMessage(QtDebugMsg, "[PROPERTY ERROR] Remote write access DENIED to \"lastLogin\" in bundle \"user\"");
    QTest::ignoreMessage(QtDebugMsg, "[PROPERTY ERROR] Remote write access DENIED to \"isAdmin\" in bundle \"user\"");
    // A refused property does not stop the import: the guid is returned and the first name is
    // written.
    QCOMPARE(import(AdminGuid,
                    {{"username", "anna"}, {"firstname", "Anja"}, {"lastLogin", "2030-01-01 00:00:00"}, {"isAdmin", true}},
                    selection),
             m_anna);
    // lastLogin is asked for but not expected, since a property without a value is left out. Its
    // absence proves that the date was not stored.
    QCOMPARE(readUser(m_anna, {"firstname", "lastLogin", "isAdmin"}),
             (QJsonObject{{"firstname", "Anja"}, {"isAdmin", false}}));
}

QTEST_GUILESS_MAIN(TestUserSerialization)

#include "tst_userserialization.moc"
