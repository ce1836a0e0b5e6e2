/*
 * Drives AuthModule through the same signal path a session uses and checks who is let in, what is
 * cached and how long a guesser waits. A request enters ProtocolHub::onAuth, is forwarded to
 * AuthModule::onAuth, and the verdict travels back through the hub to the RequestEvent that asked.
 * Each test row works on a fresh copy of the template database with one user, alice, whose
 * password is "secret". DbEntityCache, AuthThrottle and the statement failures of Database are
 * shared by the whole process, so init() and cleanup() must reset them around each row.
 */
#include "access/authmodule.h"
#include "access/auththrottle.h"
#include "application/orvoapplication.h"
#include "db/database.h"
#include "db/orvosqlquery.h"
#include "foundation/asyncresult.h"
#include "foundation/cryptoutil.h"
#include "protocol/authtoken.h"
#include "protocol/protocolhub.h"
#include "protocol/requestevent.h"
#include "schema/dbentitycache.h"
#include "schema/entitytype.h"
#include "schema/sqlutil.h"
#include "session/authcache.h"
#include "session/session.h"
#include "support/orvoaccount.h"
#include "support/sqlrows.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace AppServer;

namespace {

// init() writes this guid onto entity row 1, so it names an existing entity when it is passed to
// createEntity().
const QString AdminGuid = QStringLiteral("{00000000-0000-4000-8000-000000000001}");
constexpr qint32 UserType = 1;
// The same number stands as a literal in the "not a user" statement of onlyLiveUsersLogIn_data();
// change both together.
constexpr qint32 TaskType = 7;

// The client sends the pass form of the clear password.
QString passForm(const QString& clear)
{
    // Two values build on this form: the stored password digest is bigShuffleHash(guid, pass
    // form), and a login token is makePassHash(pass form), so a token is the clear password hashed
    // twice.
    return CryptoUtil::makePassHash(clear);
}

// One connection as a session thread wires it: hub -> module -> hub.
struct Connection {
    // The session is created without a parent and owned by the unique_ptr. The default arguments
    // describe a remote peer, which is the stricter case for empty passwords.
    explicit Connection(Database* db, bool local = false, const QString& address = QString())
        : session(new Session(db, nullptr))
    {
        session->setPeerLocal(local);
        session->setPeerAddress(address);
        // The hub gets the bare pointer while this struct keeps ownership, so a test can destroy
        // the session while the hub is still alive.
        hub.setSession(session.get());
        // Both objects live in the test's thread, so these are direct calls: forwarding, check and
        // verdict have all run by the time hub.onAuth() returns. authenticate() depends on that,
        // because it runs no event loop.
        QObject::connect(&hub, &ProtocolHub::sigForwardAuth, &module, &AuthModule::onAuth);
        QObject::connect(&module, &AuthModule::sigAuthDone, &hub, &ProtocolHub::onAuthDone);
    }

    // 1 granted, 0 refused, -1 when the event did not hear exactly one verdict.
    int authenticate(const QString& user, const QString& pass)
    {
        // The token is obtained from the event, which has to stay alive until the verdict has been
        // read.
        RequestEvent event(nullptr, &hub);
        AuthToken* token = event.authToken();
        token->setUser(user);
        token->setPass(pass);
        // The spy must exist before onAuth() is called, because the verdict is emitted during that
        // call and would otherwise go uncounted.
        QSignalSpy done(&event, &ProtocolEvent::sigAuthDone);
        hub.onAuth(token);
        // Zero verdicts would leave a client waiting and two would answer it twice. Returning -1
        // makes either case fail a comparison with 1 as well as one with 0.
        if (done.count() != 1)
            return -1;
        return done.at(0).at(1).toBool() ? 1 : 0;
    }

    ProtocolHub hub;
    AuthModule module;
    std::unique_ptr<Session> session;
};

} // namespace

// Qt Test runs the private slots in declaration order, with init() and cleanup() around every data
// row. A _data() function runs once before the init() of its first row, so it can't use m_guid or
// m_id of the rows it describes.
class TestAuthModule : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void passwordCheck_data();
    void passwordCheck();
    void refusalIsCachedAndReplacedByTheNextAttempt();
    void cachedGrantSkipsTheLookupButNotChanges_data();
    void cachedGrantSkipsTheLookupButNotChanges();
    void sessionKnowsItsUserAfterEveryLoginRoad_data();
    void sessionKnowsItsUserAfterEveryLoginRoad();
    void confirmedGrantNeedsNoLookupUntilACommit();
    void anotherProgramsCommitEndsTheConfirmedGrant_data();
    void anotherProgramsCommitEndsTheConfirmedGrant();
    void onlyLiveUsersLogIn_data();
    void onlyLiveUsersLogIn();
    void emptyPasswordOnlyForLocalPeers_data();
    void emptyPasswordOnlyForLocalPeers();
    void goneSessionIsRefused();
    void loginTokenIsUsedOnceAndReplacesThePassword();
    void expiredLoginTokenIsDeleted();
    void loginTokenOnlyForUsers();
    void noSecretsInTheLog();
    void throttleDelays();
    void guessingIsSlowedNotAnswered();

private:
    // Returns the database id and writes the new guid to *guid, which must not be null.
    qint32 createUser(const QString& name, const QString& clearPassword, QString* guid);
    // A failed QVERIFY in here marks the test as failed but returns only from this helper, so the
    // calling test carries on with its next line.
    void exec(const QString& sql, const QVariantList& values = {});
    // Reads the first column of the first row. No row and a failed execution both give an invalid
    // QVariant, which toInt() turns into 0 and toString() into an empty string.
    QVariant value(const QString& sql, const QVariantList& values = {});

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Database> m_db;
    std::unique_ptr<Session> m_dbSession;
    // Guid and database id of alice, replaced by init() for every row.
    QString m_guid;
    qint32 m_id = 0;
};

void TestAuthModule::initTestCase()
{
    // The application object is needed only to produce the entity types. They are set once per
    // run, while init() clears just the database-dependent part of the cache.
    OrvoApplication app;
    QList<EntityType*> entityTypes;
    app.createEntityTypes(entityTypes);
    DbEntityCache::instance()->setEntityTypes(entityTypes);
}

void TestAuthModule::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_db = std::make_unique<Database>();
    QVERIFY(OrvoAccount::openTemplateCopy(*m_dir, QStringLiteral("orvo.db3"), m_db.get()));
    // The cache outlives the database file. Without this call it could answer with ids read from
    // the previous row's copy.
    DbEntityCache::instance()->clearDatabaseState();
    // Gives the template's first entity a known guid and must come before createUser(), which
    // passes that guid on.
    exec(QStringLiteral("UPDATE entity_data SET guid = ?, creationdate = '2020-01-01 00:00:00' WHERE entity_id = 1"),
         {AdminGuid});
    m_dbSession = std::make_unique<Session>(m_db.get(), nullptr);
    m_id = createUser(QStringLiteral("alice"), QStringLiteral("secret"), &m_guid);
    QVERIFY(m_id > 0);
    // throttleDelays() installs a clock that reads one of its own local variables, so the clock
    // has to be replaced before another test uses the throttle. clear() then drops failures
    // counted by earlier rows, which could otherwise delay this one.
    AuthThrottle::instance()->setClock({});
    AuthThrottle::instance()->clear();
}

void TestAuthModule::cleanup()
{
    // confirmedGrantNeedsNoLookupUntilACommit() arms statement failures for the whole process.
    // Ending them here also covers a test that stopped early at a failed check.
    Database::failStatements(QString(), 0);
    // Released in the reverse order of creation: the session uses the database, and the database
    // has its file open in the directory.
    m_dbSession.reset();
    m_db.reset();
    m_dir.reset();
    // Checked after every row, so a lock that was taken and not given back is reported at the test
    // that caused it.
    QCOMPARE(Database::lockDepth(), 0);
}

qint32 TestAuthModule::createUser(const QString& name, const QString& clearPassword, QString* guid)
{
    Utility::SqlUtil util(m_db.get());
    *guid = util.createEntity(m_dbSession.get(), UserType, nullptr, nullptr, AdminGuid);
    // The field tables refer to an entity by its numeric id, while createEntity() returns the
    // guid.
    const qint32 id = util.resolveGuidToDbId(*guid);
    exec(QStringLiteral("INSERT INTO field_name_data (entity_id, field_value) VALUES (?, ?)"), {id, name});
    // The guid is an input of the digest, so the entity must exist first, and a digest copied from
    // one user's row would not fit another user.
    exec(QStringLiteral("INSERT INTO field_password_data (entity_id, field_value) VALUES (?, ?)"),
         {id, CryptoUtil::bigShuffleHash(*guid, passForm(clearPassword))});
    return id;
}

void TestAuthModule::exec(const QString& sql, const QVariantList& values)
{
    OrvoSqlQuery query(m_db.get());
    QVERIFY(query.prepare(sql));
    for (const QVariant& v : values)
        query.addBindValue(v);
    QVERIFY(query.exec());
}

QVariant TestAuthModule::value(const QString& sql, const QVariantList& values)
{
    OrvoSqlQuery query(m_db.get());
    if (!query.prepare(sql))
        return QStringLiteral("<prepare failed>");
    for (const QVariant& v : values)
        query.addBindValue(v);
    if (!query.exec() || !query.next())
        return QVariant();
    return query.value(0);
}

// "@guid" is a placeholder that the test replaces, since alice's guid is created anew by init()
// for each row. "Secret" and "secret " show that the comparison respects case and does not trim,
// and "{alice}" that braces around a name are not stripped to find the user.
void TestAuthModule::passwordCheck_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("granted");

    QTest::newRow("by name") << "alice" << "secret" << true;
    QTest::newRow("by guid") << "@guid" << "secret" << true;
    QTest::newRow("wrong password") << "alice" << "Secret" << false;
    QTest::newRow("wrong password by guid") << "@guid" << "secret " << false;
    QTest::newRow("unknown user") << "bob" << "secret" << false;
    QTest::newRow("empty user") << "" << "secret" << false;
    QTest::newRow("name is not a guid") << "{alice}" << "secret" << false;
}

void TestAuthModule::passwordCheck()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(bool, granted);
    if (user == QLatin1String("@guid"))
        user = m_guid;

    Connection connection(m_db.get());
    // int(granted) is 1 or 0, so the -1 of authenticate() fails both kinds of row.
    QCOMPARE(connection.authenticate(user, passForm(password)), int(granted));
    QCOMPARE(connection.session->userGuid(), granted ? m_guid : QString());
    // A token is expected in the cache after a refusal too, not only after a grant.
    const AuthToken* cached = connection.session->authCache()->cachedToken();
    QVERIFY(cached);
    // A grant by guid learns the user's name, so a later request by name matches the cache.
    QCOMPARE(cached->user(), granted ? QStringLiteral("alice") : user);
}

// Runs one connection through refusal, another user's grant, alice's grant and a refusal again. At
// each step the cached verdict may answer only the same user with the same password.
void TestAuthModule::refusalIsCachedAndReplacedByTheNextAttempt()
{
    Connection connection(m_db.get());
    QCOMPARE(connection.authenticate(QStringLiteral("alice"), passForm(QStringLiteral("wrong"))), 0);
    // The refusal is kept: even after the password became "wrong", the same attempt is refused
    // without looking.
    const QString old = value(QStringLiteral("SELECT field_value FROM field_password_data WHERE entity_id = ?"),
                              {m_id}).toString();
    // The database would now accept "wrong" for alice, so the 0 that follows can only come from
    // the cached refusal.
    exec(QStringLiteral("UPDATE field_password_data SET field_value = ? WHERE entity_id = ?"),
         {CryptoUtil::bigShuffleHash(m_guid, passForm(QStringLiteral("wrong"))), m_id});
    QCOMPARE(connection.authenticate(QStringLiteral("alice"), passForm(QStringLiteral("wrong"))), 0);
    exec(QStringLiteral("UPDATE field_password_data SET field_value = ? WHERE entity_id = ?"), {old, m_id});

    // Another user with the same password on the same connection is not answered by it.
    QString bobGuid;
    // Bob's password equals the one just refused for alice, so a cache that compared only the
    // password would refuse him.
    createUser(QStringLiteral("bob"), QStringLiteral("wrong"), &bobGuid);
    QCOMPARE(connection.authenticate(QStringLiteral("bob"), passForm(QStringLiteral("wrong"))), 1);
    QCOMPARE(connection.session->userGuid(), bobGuid);

    // A later request with the right password is still served, and a refusal ends the login.
    QCOMPARE(connection.authenticate(QStringLiteral("alice"), passForm(QStringLiteral("secret"))), 1);
    // The session follows the latest grant and moves from bob to alice without a new connection.
    QCOMPARE(connection.session->userGuid(), m_guid);
    QCOMPARE(connection.authenticate(m_guid, passForm(QStringLiteral("secret"))), 1);
    QCOMPARE(connection.authenticate(QStringLiteral("alice"), passForm(QStringLiteral("nope"))), 0);
    QCOMPARE(connection.session->userGuid(), QString());
    QCOMPARE(Database::lockDepth(), 0);
}

// Each statement changes one thing about alice between two identical requests; the test binds her
// id to the question mark. Only the renaming leaves the grant standing.
void TestAuthModule::cachedGrantSkipsTheLookupButNotChanges_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("stillGranted");

    // Renaming makes the lookup by name fail: still granted proves the cache answered.
    QTest::newRow("renamed") << "UPDATE field_name_data SET field_value = 'carol' WHERE entity_id = ?" << true;
    QTest::newRow("password changed")
        << "UPDATE field_password_data SET field_value = 'other' WHERE entity_id = ?" << false;
    QTest::newRow("password removed") << "DELETE FROM field_password_data WHERE entity_id = ?" << false;
    QTest::newRow("deleted") << "UPDATE entity_data SET deleted = 1 WHERE entity_id = ?" << false;
    QTest::newRow("archived") << "INSERT INTO field_archived_data (entity_id, field_value) VALUES (?, 1)" << false;
}

void TestAuthModule::cachedGrantSkipsTheLookupButNotChanges()
{
    QFETCH(QString, sql);
    QFETCH(bool, stillGranted);

    Connection connection(m_db.get());
    QCOMPARE(connection.authenticate(QStringLiteral("alice"), passForm(QStringLiteral("secret"))), 1);
    exec(sql, {m_id});
    // A cached grant spares the lookup by name but is still checked against the digest, the
    // deleted flag and the archive mark, so the other four changes are noticed at the very next
    // request.
    QCOMPARE(connection.authenticate(QStringLiteral("alice"), passForm(QStringLiteral("secret"))), int(stillGranted));
    QCOMPARE(connection.session->userGuid(), stillGranted ? m_guid : QString());

    // clear() (the server's reaction to new account data) forgets the grant, but not whose
    // session it is: only a refused request ends that.
    connection.session->authCache()->clear();
    QVERIFY(!connection.session->authCache()->cachedToken());
    QCOMPARE(connection.session->userGuid(), stillGranted ? m_guid : QString());
}

void TestAuthModule::sessionKnowsItsUserAfterEveryLoginRoad_data()
{
    QTest::addColumn<QString>("road");
    QTest::newRow("password form by name") << "name";
    QTest::newRow("password form by guid") << "guid";
    QTest::newRow("login token") << "token";
    QTest::newRow("empty password of a local peer") << "local";
}

// Checks that the session's user guid is set by every way of logging in, survives a cleared cache
// and is emptied by a refusal.
void TestAuthModule::sessionKnowsItsUserAfterEveryLoginRoad()
{
    QFETCH(QString, road);
    QString user = QStringLiteral("alice");
    QString pass = passForm(QStringLiteral("secret"));
    QString guid = m_guid;
    if (road == QLatin1String("guid")) {
        user = m_guid;
    } else if (road == QLatin1String("token")) {
        // "fresh" differs from the stored password "secret", so the first grant on this road can
        // come only from the token.
        pass = passForm(QStringLiteral("fresh"));
        // The token is the pass form hashed once more. The default QDateTime() installs it without
        // an expiry, and the unique_ptr takes over the returned result.
        std::unique_ptr<AsyncResult> installed(AuthModule::installLoginToken(
            m_db.get(), m_guid, CryptoUtil::makePassHash(pass), QDateTime(), AuthModule::ServerAccount));
        QVERIFY(installed->isSuccess());
    } else if (road == QLatin1String("local")) {
        user = QStringLiteral("owner");
        pass = passForm(QString());
        createUser(user, QString(), &guid);
    }

    // Only the empty-password road declares its peer local; the other three must work for a remote
    // one.
    Connection connection(m_db.get(), road == QLatin1String("local"));
    QCOMPARE(connection.session->userGuid(), QString());
    QCOMPARE(connection.authenticate(user, pass), 1);
    QCOMPARE(connection.session->userGuid(), guid);
    // Pushes for the user are sent by this guid, also while the session has not yet been
    // checked again after the server cleared every session's cache.
    connection.session->authCache()->clear();
    QCOMPARE(connection.session->userGuid(), guid);
    // With the cache cleared this is a full check. On the token road the token is already spent,
    // and the request succeeds because using it made the same pass form the password.
    QCOMPARE(connection.authenticate(user, pass), 1);
    QCOMPARE(connection.session->userGuid(), guid);
    QCOMPARE(connection.authenticate(user, passForm(QStringLiteral("wrong"))), 0);
    QCOMPARE(connection.session->userGuid(), QString());
}

// Follows a grant through three stages: granted, confirmed by one more lookup, then answered
// without any statement on the digest until some connection commits.
void TestAuthModule::confirmedGrantNeedsNoLookupUntilACommit()
{
    const QString pass = passForm(QStringLiteral("secret"));
    Connection connection(m_db.get());
    QCOMPARE(connection.authenticate(QStringLiteral("alice"), pass), 1);
    // The first request on the cached grant looks the digest up and confirms it.
    QCOMPARE(connection.authenticate(QStringLiteral("alice"), pass), 1);

    // From here every lookup of the digest fails: a request answered by a lookup is refused.
    Database::failStatements(QStringLiteral("field_password_data"), 100);
    // With lookups failing, a 1 proves that no digest was read for this request.
    QCOMPARE(connection.authenticate(QStringLiteral("alice"), pass), 1);

    // A commit of another connection of the process, on rows the lookup never reads.
    Database other;
    // A second Database on the same file stands for another session of this process; the
    // connection under test does not make the commit itself.
    other.init(m_db->path());
    {
        OrvoSqlQuery query(&other);
        // Setting the column to its own value leaves the data as it was but is still a commit, and
        // that alone has to end the confirmed state.
        QVERIFY(query.prepare(QStringLiteral("UPDATE entity_data SET creationdate = creationdate WHERE entity_id = 1")));
        QVERIFY(query.exec());
    }
    // The refusal shows two things: the commit forced a new lookup, and a lookup that fails
    // refuses the request instead of falling back on the cached grant.
    QCOMPARE(connection.authenticate(QStringLiteral("alice"), pass), 0);
}

// These statements go to the shell as text, so the id is inserted through %1 instead of being
// bound.
void TestAuthModule::anotherProgramsCommitEndsTheConfirmedGrant_data()
{
    QTest::addColumn<QString>("sql");
    QTest::newRow("password changed") << "UPDATE field_password_data SET field_value = 'other' WHERE entity_id = %1";
    QTest::newRow("archived") << "INSERT INTO field_archived_data (entity_id, field_value) VALUES (%1, 1)";
}

// A second program on the account file (the sqlite3 shell here) commits where no counter of
// this process sees it: the next request must look again all the same.
void TestAuthModule::anotherProgramsCommitEndsTheConfirmedGrant()
{
    QFETCH(QString, sql);
    if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
        QSKIP("the sqlite3 shell is needed to commit from another process");
    const QString pass = passForm(QStringLiteral("secret"));
    Connection connection(m_db.get());
    QCOMPARE(connection.authenticate(QStringLiteral("alice"), pass), 1);
    // The second request confirms the grant. Without it the next one would look up the digest
    // anyway, and the test would prove nothing about the other program's commit.
    QCOMPARE(connection.authenticate(QStringLiteral("alice"), pass), 1);

    bool ok = false;
    SqlRows::shell(m_db->path(), sql.arg(m_id), &ok);
    QVERIFY(ok);
    QCOMPARE(connection.authenticate(QStringLiteral("alice"), pass), 0);
    QCOMPARE(connection.session->userGuid(), QString());
}

// Alice's password stays correct in all six rows, so a refusal can come only from the state or
// type of her entity. Name and guid are tried separately because either can identify the user.
void TestAuthModule::onlyLiveUsersLogIn_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("byGuid");

    const QString deleted = QStringLiteral("UPDATE entity_data SET deleted = 1 WHERE entity_id = ?");
    const QString archived = QStringLiteral("INSERT INTO field_archived_data (entity_id, field_value) VALUES (?, 1)");
    const QString notUser = QStringLiteral("UPDATE entity_data SET entity_type = 7 WHERE entity_id = ?");
    QTest::newRow("deleted by name") << deleted << false;
    QTest::newRow("deleted by guid") << deleted << true;
    QTest::newRow("archived by name") << archived << false;
    QTest::newRow("archived by guid") << archived << true;
    QTest::newRow("not a user by name") << notUser << false;
    QTest::newRow("not a user by guid") << notUser << true;
}

void TestAuthModule::onlyLiveUsersLogIn()
{
    QFETCH(QString, sql);
    QFETCH(bool, byGuid);

    // The change is made before the connection exists, so no cached verdict is involved, unlike in
    // cachedGrantSkipsTheLookupButNotChanges().
    exec(sql, {m_id});
    Connection connection(m_db.get());
    QCOMPARE(connection.authenticate(byGuid ? m_guid : QStringLiteral("alice"), passForm(QStringLiteral("secret"))), 0);
    QCOMPARE(connection.session->userGuid(), QString());
}

void TestAuthModule::emptyPasswordOnlyForLocalPeers_data()
{
    QTest::addColumn<bool>("local");
    QTest::newRow("remote") << false;
    QTest::newRow("local") << true;
}

// The owner's stored digest does match the empty password, so the remote row is refused because of
// where the peer is and not because of a wrong password.
void TestAuthModule::emptyPasswordOnlyForLocalPeers()
{
    QFETCH(bool, local);
    QString guid;
    createUser(QStringLiteral("owner"), QString(), &guid);

    Connection connection(m_db.get(), local);
    QCOMPARE(connection.authenticate(QStringLiteral("owner"), passForm(QString())), int(local));
    QCOMPARE(connection.authenticate(guid, passForm(QString())), int(local));
    // A non-empty password is unaffected by the peer kind.
    QCOMPARE(connection.authenticate(QStringLiteral("alice"), passForm(QStringLiteral("secret"))), 1);

    // A session whose peer was not declared local must count as remote, so forgetting to set the
    // flag leaves the stricter rule in force.
    QVERIFY(!Connection(m_db.get()).session->isPeerLocal());
}

// Written out without authenticate(), because the session has to disappear after the token is
// filled and before it is sent.
void TestAuthModule::goneSessionIsRefused()
{
    Connection connection(m_db.get());
    RequestEvent event(nullptr, &connection.hub);
    AuthToken* token = event.authToken();
    token->setUser(QStringLiteral("alice"));
    token->setPass(passForm(QStringLiteral("secret")));
    connection.session.reset();
    QSignalSpy done(&event, &ProtocolEvent::sigAuthDone);
    connection.hub.onAuth(token);
    // A verdict is due even without a session, otherwise the event would wait for an answer that
    // does not come.
    QCOMPARE(done.count(), 1);
    QCOMPARE(done.at(0).at(1).toBool(), false);
}

// Follows one token from installation through a wrong attempt to its single use, and then checks
// that it has become the password.
void TestAuthModule::loginTokenIsUsedOnceAndReplacesThePassword()
{
    // The token relates to the pass form the client will send as makePassHash(pass form).
    const QString pass = passForm(QStringLiteral("fresh"));
    const QString token = CryptoUtil::makePassHash(pass);
    // The guid is passed without braces to show that this form is accepted as well. The digest
    // compared below is built from the braced guid, so both forms must lead to the same stored
    // value.
    QString bare = m_guid;
    bare.remove(QLatin1Char('{')).remove(QLatin1Char('}'));

    std::unique_ptr<AsyncResult> result(
        AuthModule::installLoginToken(m_db.get(), bare, token, QDateTime(), AuthModule::CommandChannel));
    QVERIFY(result->isFinished());
    QVERIFY(result->isSuccess());
    // The result has no parent, so the caller owns it and the unique_ptr may delete it.
    QVERIFY(!result->parent());
    const QString storedToken = value(QStringLiteral("SELECT field_value FROM field_logintoken_data WHERE entity_id = ?"),
                                      {m_id}).toString();
    // The table holds a digest bound to the guid, not the token itself, so reading the row does
    // not reveal the token.
    QVERIFY(storedToken != token);
    QCOMPARE(storedToken, CryptoUtil::bigShuffleHash(m_guid, token));
    QVERIFY(value(QStringLiteral("SELECT expiry FROM field_logintoken_data WHERE entity_id = ?"), {m_id}).isNull());

    Connection first(m_db.get());
    // A wrong password must not use up the token; its row is still counted as 1 afterwards.
    QCOMPARE(first.authenticate(QStringLiteral("alice"), passForm(QStringLiteral("wrong"))), 0);
    QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM field_logintoken_data WHERE entity_id = ?"), {m_id}).toInt(), 1);
    QCOMPARE(first.authenticate(QStringLiteral("alice"), pass), 1);
    QCOMPARE(first.session->userGuid(), m_guid);
    QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM field_logintoken_data WHERE entity_id = ?"), {m_id}).toInt(), 0);
    // The stored digest is now made from the pass form the client sent, which is hashed once less
    // than the token.
    QCOMPARE(value(QStringLiteral("SELECT field_value FROM field_password_data WHERE entity_id = ?"), {m_id}).toString(),
             CryptoUtil::bigShuffleHash(m_guid, pass));
    // The token path's grant is cached like any other.
    QCOMPARE(first.authenticate(QStringLiteral("alice"), pass), 1);

    // The token is spent; the new password works by the normal path, the old one no longer.
    QVERIFY(!AuthModule::consumeLoginToken(m_db.get(), m_guid, pass));
    // A new connection starts with an empty cache, so this grant and the refusal after it come
    // from the database.
    QCOMPARE(Connection(m_db.get()).authenticate(m_guid, pass), 1);
    QCOMPARE(Connection(m_db.get()).authenticate(QStringLiteral("alice"), passForm(QStringLiteral("secret"))), 0);
    QCOMPARE(Database::lockDepth(), 0);
}

void TestAuthModule::expiredLoginTokenIsDeleted()
{
    const QString pass = passForm(QStringLiteral("late"));
    const QString token = CryptoUtil::makePassHash(pass);
    // UTC on purpose: the expiry is compared as the text 2000-01-02 03:04:05, which must not shift
    // with the time zone of the machine.
    const QDateTime past(QDate(2000, 1, 2), QTime(3, 4, 5), Qt::UTC);
    std::unique_ptr<AsyncResult> result(
        AuthModule::installLoginToken(m_db.get(), m_guid, token, past, AuthModule::ServerAccount));
    QVERIFY(result->isSuccess());
    QCOMPARE(value(QStringLiteral("SELECT expiry FROM field_logintoken_data WHERE entity_id = ?"), {m_id}).toString(),
             QStringLiteral("2000-01-02 03:04:05"));

    Connection connection(m_db.get());
    // The password belonging to the token is refused, and the attempt itself removes the expired
    // row, as the count of 0 shows.
    QCOMPARE(connection.authenticate(QStringLiteral("alice"), pass), 0);
    QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM field_logintoken_data WHERE entity_id = ?"), {m_id}).toInt(), 0);
    // The request is still checked against the stored password.
    QCOMPARE(connection.authenticate(QStringLiteral("alice"), passForm(QStringLiteral("secret"))), 1);
}

// Tries an existing entity of another type, a guid that names nothing and an empty guid. Each must
// give a result that is finished at once, reports failure and leaves no row behind.
void TestAuthModule::loginTokenOnlyForUsers()
{
    const QString taskGuid = Utility::SqlUtil(m_db.get())
                                 .createEntity(m_dbSession.get(), TaskType, nullptr, nullptr, AdminGuid);
    QVERIFY(!taskGuid.isEmpty());
    for (const QString& target : {taskGuid, QStringLiteral("{no-such-guid}"), QString()}) {
        std::unique_ptr<AsyncResult> result(
            AuthModule::installLoginToken(m_db.get(), target, QStringLiteral("t"), QDateTime(), AuthModule::CommandChannel));
        QVERIFY(result->isFinished());
        QVERIFY(!result->isSuccess());
    }
    QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM field_logintoken_data")).toInt(), 0);
    QVERIFY(!AuthModule::consumeLoginToken(m_db.get(), taskGuid, QStringLiteral("t")));
    QCOMPARE(Database::lockDepth(), 0);
}

namespace {
// The log has to be a global, because a Qt message handler is a plain function and can't capture
// the test's variables.
QStringList g_log;
void captureLog(QtMsgType, const QMessageLogContext&, const QString& message)
{
    g_log << message;
}
} // namespace

void TestAuthModule::noSecretsInTheLog()
{
    const QString pass = passForm(QStringLiteral("fresh"));
    const QString token = CryptoUtil::makePassHash(pass);
    const QString wrong = passForm(QStringLiteral("wrong"));
    g_log.clear();
    // The inner block ends while the handler is still installed, so messages written when the
    // connection and the result are destroyed are captured too.
    QtMessageHandler previous = qInstallMessageHandler(captureLog);
    {
        std::unique_ptr<AsyncResult> result(
            AuthModule::installLoginToken(m_db.get(), m_guid, token, QDateTime(), AuthModule::CommandChannel));
        Connection connection(m_db.get());
        connection.authenticate(QStringLiteral("alice"), wrong);
        connection.authenticate(QStringLiteral("alice"), pass);
    }
    // Restored before the first check, since a failing check returns from the function and would
    // leave the capture in place for later tests.
    qInstallMessageHandler(previous);

    const QString log = g_log.join(QLatin1Char('\n'));
    // Proves that logging was captured at all; an empty log would pass the search for secrets
    // without meaning anything.
    QVERIFY2(log.contains(m_guid), qPrintable(log));
    QCOMPARE(g_log.filter(QStringLiteral("FAIL Authentication refused for peer")).size(), 1);
    // Covers the values a client sends, the token and the stored digests, since each of them is as
    // sensitive as the password it stands for.
    for (const QString& secret : {pass, token, wrong, CryptoUtil::bigShuffleHash(m_guid, token),
                                  CryptoUtil::bigShuffleHash(m_guid, pass)})
        QVERIFY2(!log.contains(secret), qPrintable(secret));
}

void TestAuthModule::throttleDelays()
{
    AuthThrottle* throttle = AuthThrottle::instance();
    qint64 now = 1000000;
    // The throttle reads this variable as its time, so the test moves through a whole window
    // without waiting.
    throttle->setClock([&now] { return now; });
    const QString a = QStringLiteral("10.0.0.1");
    QList<int> waits;
    QList<bool> logged;
    // Each round asks for the delay before recording its own failure, so waits[i] is the delay
    // after i failures. The names all differ, which leaves the address as the only thing that adds
    // up.
    for (int i = 0; i < 17; ++i) {
        waits << throttle->delayMs(a, QStringLiteral("guess%1").arg(i));
        logged << throttle->recordFailure(a, QStringLiteral("guess%1").arg(i));
    }
    // Up to 10 failures cost nothing. After 11 the delay is 250 ms, then it doubles to 500, 1000,
    // 2000 and 4000 and stays there: 15 and 16 failures both give 4000.
    QCOMPARE(waits, QList<int>({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 250, 500, 1000, 2000, 4000, 4000}));
    // recordFailure() returns true for the first failure of a window only, so a long series of
    // guesses asks for one log entry instead of 17.
    QCOMPARE(logged.count(true), 1);
    QVERIFY(logged.first());
    // Another address and another name wait for nothing; the address's window ends.
    QCOMPARE(throttle->delayMs(QStringLiteral("10.0.0.2"), QStringLiteral("bob")), 0);
    now += AuthThrottle::WindowMs;
    QCOMPARE(throttle->delayMs(a, QStringLiteral("bob")), 0);
    // The first failure of the new window is reported again.
    QVERIFY(throttle->recordFailure(a, QStringLiteral("bob")));

    // A name guessed from many addresses waits wherever it comes from.
    for (int i = 0; i < AuthThrottle::FreeFailures + 1; ++i)
        throttle->recordFailure(QStringLiteral("10.1.0.%1").arg(i), QStringLiteral("carl"));
    // Each address has failed once and the asking one not at all, so this delay comes from the
    // name's own count, which is one past the free failures.
    QCOMPARE(throttle->delayMs(QStringLiteral("10.2.0.1"), QStringLiteral("carl")), AuthThrottle::FirstDelayMs);
}

void TestAuthModule::guessingIsSlowedNotAnswered()
{
    AuthThrottle* throttle = AuthThrottle::instance();
    const QString guesser = QStringLiteral("192.0.2.7");
    // 19 failures are past the point where the delay stops growing, so the next attempt from this
    // address must wait the full MaxDelayMs.
    for (int i = 0; i < 19; ++i)
        throttle->recordFailure(guesser, QStringLiteral("alice"));
    QString bobGuid;
    createUser(QStringLiteral("bob"), QStringLiteral("pw"), &bobGuid);

    QElapsedTimer timer;
    timer.start();
    Connection guessing(m_db.get(), false, guesser);
    // authenticate() returns 0 and not -1, so the wait happens inside the call and the verdict
    // still arrives before it returns.
    QCOMPARE(guessing.authenticate(QStringLiteral("alice"), passForm(QStringLiteral("twentieth"))), 0);
    QVERIFY2(timer.elapsed() >= AuthThrottle::MaxDelayMs, qPrintable(QString::number(timer.elapsed())));

    timer.restart();
    // Another address and another name share no count with the guesser, so a correct login must
    // finish sooner than even the shortest delay.
    Connection other(m_db.get(), false, QStringLiteral("192.0.2.8"));
    QCOMPARE(other.authenticate(QStringLiteral("bob"), passForm(QStringLiteral("pw"))), 1);
    QVERIFY2(timer.elapsed() < AuthThrottle::FirstDelayMs, qPrintable(QString::number(timer.elapsed())));
}

QTEST_GUILESS_MAIN(TestAuthModule)
#include "tst_authmodule.moc"
