// The account command channel end to end: a real Server, commands sent by the Python
// websockets package over a local socket, and real clients logging in over TLS.

#include "connection/clientmodule.h"
#include "core/localserver.h"
#include "core/server.h"
#include "core/serverconfig.h"
#include "core/sessionproxy.h"
#include "db/database.h"
#include "db/orvosqlquery.h"
#include "foundation/cryptoutil.h"
#include "protocol/authdata.h"
#include "protocol/dispatchresult.h"
#include "protocol/eventtarget.h"
#include "protocol/protocol.h"
#include "protocol/protocolevent.h"
#include "protocol/pushevent.h"
#include "protocol/requestfactory.h"
#include "protocol/responseevent.h"
#include "session/client.h"
#include "session/orvosession.h"
#include "support/accountcommandpeer.h"
#include "support/pushsubscription.h"
#include "support/signalcatch.h"
#include "support/testserver.h"
#include "users/accessrightsserver.h"
#include "users/userserver.h"
#include "web/webrequestserver.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMutex>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <memory>

using namespace AppServer;

namespace {

// Runs account commands against a real server and checks both the reply and what changed in the
// database, on disk or at connected clients. Each test gets a fresh TestServer, fills its database
// before the start and then sends a command as JSON over a local socket. Tests that need only the
// command channel use startAccount() and the account's own socket; those that also need clients
// start the server normally and attach a CommandListener. Peer then logs in over TLS and records
// the pushes it receives. The value is in milliseconds.
constexpr int Timeout = 20000;

// Fixed guids let a test name a user in a request and find the same row again in SQL. An unknown
// name gives an empty string, so a new test user has to be entered here first.
QString guidOf(const QString& name)
{
    static const QHash<QString, QString> guids{
        {QStringLiteral("anna"), QStringLiteral("{0d5e0000-0000-4000-8000-00000000a001}")},
        {QStringLiteral("carl"), QStringLiteral("{0d5e0000-0000-4000-8000-00000000a002}")},
        {QStringLiteral("dora"), QStringLiteral("{0d5e0000-0000-4000-8000-00000000a003}")},
        {QStringLiteral("emil"), QStringLiteral("{0d5e0000-0000-4000-8000-00000000a004}")},
    };
    return guids.value(name);
}

// Applied once, this is the form a client logs in with and the one hashed into the password field.
// The login tokens in these tests are the same form applied twice.
QString passForm(const QString& password)
{
    return CryptoUtil::makePassHash(password);
}

// A further user of the account; the "login" right held globally (by its implicit group) when
// login.
bool addUser(const QString& dbPath, const QString& name, bool login, bool deleted = false, bool archived = false,
             const QString& password = QString())
{
    // A connection of its own, used before the server is started and closed again at the end.
    Database db;
    db.init(dbPath);
    if (!db.isOpen())
        return false;
    const QString guid = guidOf(name);
    OrvoSqlQuery entity(&db);
    entity.prepare(QStringLiteral("INSERT INTO entity_data (entity_type, creator, creationdate, guid, deleted)"
                                  " VALUES ((SELECT id FROM types_entity WHERE entity_type = 'user'), 1,"
                                  " '2020-01-01 00:00:00', ?, ?)"));
    entity.addBindValue(guid);
    // Rights go to the implicit group, which only a live user joins: deleted at the end.
    entity.addBindValue(0);
    if (!entity.exec())
        return false;
    // The id of the new row links the field tables to this entity; insert() binds it first, so
    // entity_id has to be the first placeholder of each statement passed in.
    const qint64 id = entity.lastInsertId().toLongLong();
    const auto insert = [&db, id](const QString& statement, const QVariant& value) {
        OrvoSqlQuery query(&db);
        query.prepare(statement);
        query.addBindValue(id);
        query.addBindValue(value);
        return query.exec();
    };
    // From here each step runs only if the one before succeeded, and the result of the last one
    // reached is returned.
    bool ok = insert(QStringLiteral("INSERT INTO field_name_data (entity_id, field_value) VALUES (?, ?)"), name);
    if (ok && archived)
        ok = insert(QStringLiteral("INSERT INTO field_archived_data (entity_id, field_value) VALUES (?, ?)"), 1);
    if (ok && login) {
        // The group has to exist before the right is set, since that is where the right is stored.
        ok = UserServer::SharedFunctionality(&db).ensureImplicitUserGroup(nullptr, guid)
             && AccessRightsServer::SharedFunctionality(&db).setAccessRights(guid, {QStringLiteral("login")}, nullptr);
    }
    // Without a password no row is written at all. The stored value also depends on the guid, so
    // equal passwords of two users are stored differently.
    if (ok && !password.isEmpty())
        ok = insert(QStringLiteral("INSERT INTO field_password_data (entity_id, field_value) VALUES (?, ?)"),
                    CryptoUtil::bigShuffleHash(guid, passForm(password)));
    // Marking the user deleted comes last, so that a deleted user can still hold the login right,
    // the case accountInfo() needs.
    if (ok && deleted) {
        OrvoSqlQuery remove(&db);
        remove.prepare(QStringLiteral("UPDATE entity_data SET deleted = 1 WHERE entity_id = ?"));
        remove.addBindValue(id);
        ok = remove.exec();
    }
    db.close();
    return ok;
}

// What the server does for each command connection, on a socket of the test's own, so that the
// commands can meet a server that serves clients over TCP at the same time.
class CommandListener : public QObject
{
public:
    bool listen(Server* server, const QString& path)
    {
        connect(&m_listener, &QLocalServer::newConnection, this, [this, server] {
            // One signal may stand for several waiting connections, so the queue is emptied each
            // time.
            while (QLocalSocket* socket = m_listener.nextPendingConnection()) {
                auto* requestServer = new WebRequestServer(socket);
                server->registerWebRequestCommands(requestServer);
                requestServer->start(socket);
                // The socket deletes itself once the peer hangs up, so connections do not pile up
                // while the listener lives.
                connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        return m_listener.listen(path);
    }
    QString path() const { return m_listener.fullServerName(); }

private:
    QLocalServer m_listener;
};

// Turns either outcome of a request into one signal with the response code, so that a test can
// wait for an answer without caring whether it was a success or an error.
class RequestClient : public ClientModule
{
    Q_OBJECT

public:
    RequestClient(const AuthData& auth, Client* client)
        : ClientModule(auth, client)
    {
    }

    void request(const QString& module, const QString& function)
    {
        // build() gets guid before bindRequest() does, and the same guid has to accompany the
        // request into the binding.
        QString guid;
        RequestProtocol* request = RequestFactory::build(EventTarget(module, function), *auth(), {}, guid);
        queueRequest(this, bindRequest(this, request, guid, 0, 60000));
    }

Q_SIGNALS:
    void answered(int code);

protected:
    void response(ResponseEvent* event, int) override { Q_EMIT answered(event->responseCode()); }
    bool responseError(DispatchResult* result, ResponseEvent*, int) override
    {
        Q_EMIT answered(result->responseCode);
        return true;
    }
};

// One logged-in client connection; the names of the pushes that reached it.
struct Peer
{
    // Credentials and the trusted certificate are set before connecting, because the TLS handshake
    // and the login need them.
    Peer(quint16 port, const QSslCertificate& certificate, const QString& user, const QString& password)
    {
        *session.authData() = AuthData(user, passForm(password));
        session.setTrustedCertificates({certificate});
        Client* connection = session.connection(OrvoSession::Main);
        // The direct connection handles the event during the emission, while the pointer is valid,
        // and in whichever thread emits it. That is why pushes is guarded by a mutex. Events that
        // are not pushes are ignored.
        QObject::connect(connection, &Client::sigDispatchDone, connection,
                         [this](ProtocolEvent* event, DispatchResult*) {
                             if (auto* push = dynamic_cast<PushEvent*>(event)) {
                                 QMutexLocker locker(&mutex);
                                 pushes.append(push->eventName());
                             }
                         },
                         Qt::DirectConnection);
        connection->connectToHostSsl(QStringLiteral("127.0.0.1"), port);
    }

    // Whether a request made with the peer's credentials is answered; refused ones get no answer.
    bool loggedIn()
    {
        Client* connection = session.connection(OrvoSession::Main);
        if (!QTest::qWaitFor([connection] { return connection->connectionState() == Client::ConnectionState::Connected; },
                             Timeout))
            return false;
        auto* module = session.createClient<RequestClient>(OrvoSession::Main);
        // Listening starts before the request is sent, so a quick answer cannot be missed.
        SignalCatch answered(module, &RequestClient::answered);
        // An existing module: only an authenticated request gets as far as "unknown function".
        module->request(QStringLiteral("LinkServer"), QStringLiteral("Nope"));
        // An answer with another code counts as not logged in, and so does silence, after five
        // seconds.
        return answered.wait(1, 5000) && answered.values().first().at(0).toInt() == DispatchResult::UnknownFunction;
    }

    // Subscribes to the user pushes and waits for the server's confirmation.
    bool subscribeUserPushes()
    {
        QStringList ids;
        // Each peer subscribes to both names, so a difference in what two peers receive comes from
        // the server and not from their subscriptions.
        for (const char* name : {"CredentialsChanged", "UserModified"})
            ids << PushEvent::makeId(QStringLiteral("UserServer"), QStringLiteral("UserSetProperties"),
                                     QString::fromLatin1(name));
        return subscribeAll(session, ids, Timeout);
    }

    // Returns a copy taken under the lock, since a push may be added while the test compares the
    // list.
    QStringList receivedPushes()
    {
        QMutexLocker locker(&mutex);
        return pushes;
    }

    OrvoSession session;
    QMutex mutex;
    QStringList pushes;
};

// Undoes the layers from the outside in: base64, the XOR mask, then Qt's binary JSON. Unreadable
// input ends as an empty array, so a damaged value shows up as a failed comparison in the test.
QJsonArray decodeMeta(const QString& meta)
{
    const QByteArray masked = QByteArray::fromBase64(meta.toLatin1());
    // fromBinaryData() is deprecated in Qt; the warning is silenced for this one call.
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    const QJsonDocument document = QJsonDocument::fromBinaryData(CryptoUtil::decryptXORShuffle(masked));
    QT_WARNING_POP
    return document.object().value(QStringLiteral("users")).toArray();
}

} // namespace

// init() and cleanup() also run around each data row, so rows cannot see each other's users,
// tokens or files. Tests add their data and change the configuration between init() and the start
// of the server.
class TestAccountCommands : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void accountInfo_data();
    void accountInfo();
    void installLoginToken_data();
    void installLoginToken();
    void installedTokenLogsIn();
    void updateInformation();
    void published_data();
    void published();
    void removeArchivesAccount();

private:
    // Built from the server's directory on each call, so it needs a live m_server but not a
    // running one.
    QString dbPath() const { return m_server->path() + QStringLiteral("/orvo.db3"); }
    // Account mode; the path of the account's own command socket.
    QString startAccount();
    QJsonObject command(const QString& socket, const QString& path, const QJsonObject& request);

    QTemporaryDir m_socketDir;
    std::unique_ptr<TestServer> m_server;
};

void TestAccountCommands::initTestCase()
{
    // A skip in initTestCase() skips the whole test class, as the server cannot be set up without
    // its certificate.
    if (!TestCertificate::opensslAvailable())
        QSKIP("openssl is needed for the TLS material");
    QVERIFY(m_socketDir.isValid());
    // Local sockets named by an account id live in the temporary folder: the test's own.
    qputenv("TMPDIR", m_socketDir.path().toUtf8());
}

void TestAccountCommands::init()
{
    m_server = std::make_unique<TestServer>();
    QVERIFY(m_server->prepare());
}

void TestAccountCommands::cleanup()
{
    m_server.reset();
}

QString TestAccountCommands::startAccount()
{
    // Has to be set before start(), which is when the server takes up account mode and opens the
    // command socket. An empty return value means that the start failed.
    m_server->server()->config()->m_accountId = QStringLiteral("acc");
    if (!m_server->start())
        return QString();
    return m_server->server()->sessionProxy()->commandSocketServer()->fullServerName();
}

QJsonObject TestAccountCommands::command(const QString& socket, const QString& path, const QJsonObject& request)
{
    QByteArray report;
    const QJsonObject reply = AccountCommandPeer::send(socket, path, request, &report);
    // An empty reply means the exchange itself went wrong, so the peer's own output is logged.
    // Such a reply has no "success" value, and undefined equals neither true nor false, so rows
    // that expect a refusal fail as well instead of passing by accident.
    if (reply.isEmpty())
        qWarning("command peer: %s", report.constData());
    return reply;
}

void TestAccountCommands::accountInfo_data()
{
    QTest::addColumn<int>("loginHolders");
    QTest::addColumn<bool>("single");
    QTest::addColumn<QStringList>("users");
    // The user list is the admin plus the holders of the login right, and the account stays single
    // up to one such holder. With 1, anna joins the list and the account is still single; with 2,
    // carl joins and it is not.
    QTest::newRow("nobody holds login") << 0 << true << QStringList{"admin"};
    QTest::newRow("one holds login") << 1 << true << QStringList{"admin", "anna"};
    QTest::newRow("two hold login") << 2 << false << QStringList{"admin", "anna", "carl"};
}

void TestAccountCommands::accountInfo()
{
    QFETCH(int, loginHolders);
    QFETCH(bool, single);
    QFETCH(QStringList, users);
    // Both users exist in each row and only the right varies: with loginHolders at 1, anna gets it
    // and carl does not. This shows that existing alone does not put a user on the list.
    QVERIFY(addUser(dbPath(), QStringLiteral("anna"), loginHolders >= 1));
    QVERIFY(addUser(dbPath(), QStringLiteral("carl"), loginHolders >= 2));
    // Neither counts, login right or not.
    QVERIFY(addUser(dbPath(), QStringLiteral("dora"), true, true));
    QVERIFY(addUser(dbPath(), QStringLiteral("emil"), true, false, true));
    const QString socket = startAccount();
    QVERIFY(!socket.isEmpty());

    const QJsonObject reply = command(socket, QStringLiteral("/account/info"), {});
    QCOMPARE(reply.value(QStringLiteral("success")), QJsonValue(true));
    const QJsonObject answer = reply.value(QStringLiteral("result")).toObject();
    QCOMPARE(answer.value(QStringLiteral("singleUser")), QJsonValue(single));
    // For several users the key has to be missing; a null value would not equal undefined.
    QCOMPARE(answer.value(QStringLiteral("user")), single ? QJsonValue(QStringLiteral("admin")) : QJsonValue(QJsonValue::Undefined));
    // Arrays compare element by element, so the order of the names matters too.
    QCOMPARE(decodeMeta(answer.value(QStringLiteral("meta")).toString()), QJsonArray::fromStringList(users));
}

// guid names the entity the request asks for, user the one whose token row is read afterwards.
// They differ where the guid belongs to nobody or to a group; anna must then have no token either.
void TestAccountCommands::installLoginToken_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("guid");
    QTest::addColumn<QJsonValue>("expiry");
    QTest::addColumn<bool>("success");
    // The stored expiry: null for none, "-" for no token at all.
    QTest::addColumn<QString>("stored");
    const QString anna = guidOf(QStringLiteral("anna"));
    // Undefined stands for a request without the key, while QJsonValue() is an explicit null. Both
    // have to mean a token that does not expire.
    const QJsonValue absent(QJsonValue::Undefined);
    QTest::newRow("no expiry") << "anna" << anna << absent << true << QString();
    QTest::newRow("null expiry") << "anna" << anna << QJsonValue() << true << QString();
    // Expiry comes as seconds since 1970, as text or as a number, and is stored as UTC: 1700000000
    // becomes 2023-11-14 22:13:20.
    QTest::newRow("text") << "anna" << anna << QJsonValue("1700000000") << true << "2023-11-14 22:13:20";
    QTest::newRow("number") << "anna" << anna << QJsonValue(1700000000) << true << "2023-11-14 22:13:20";
    // Zero is a real moment and must not be taken for a missing expiry.
    QTest::newRow("epoch") << "anna" << anna << QJsonValue("0") << true << "1970-01-01 00:00:00";
    // Drops the first and last character, the braces, leaving 36 of 38 characters.
    QTest::newRow("guid without braces") << "anna" << anna.mid(1, anna.size() - 2) << absent << true << QString();
    // An expiry that cannot be used has to refuse the whole request, not install a token that
    // lasts forever.
    QTest::newRow("words") << "anna" << anna << QJsonValue("tomorrow") << false << "-";
    QTest::newRow("empty text") << "anna" << anna << QJsonValue("") << false << "-";
    QTest::newRow("fraction") << "anna" << anna << QJsonValue(1.5) << false << "-";
    QTest::newRow("beyond year 9999") << "anna" << anna << QJsonValue("999999999999999") << false << "-";
    QTest::newRow("object") << "anna" << anna << QJsonValue(QJsonObject{}) << false << "-";
    QTest::newRow("deleted user") << "dora" << guidOf("dora") << absent << false << "-";
    QTest::newRow("archived user") << "emil" << guidOf("emil") << absent << false << "-";
    QTest::newRow("no such user") << "anna" << "{0d5e0000-0000-4000-8000-00000000ffff}" << absent << false << "-";
    QTest::newRow("a group") << "anna" << "{0d5e0000-0000-4000-8000-00000000a0a0}" << absent << false << "-";
}

void TestAccountCommands::installLoginToken()
{
    QFETCH(QString, user);
    QFETCH(QString, guid);
    QFETCH(QJsonValue, expiry);
    QFETCH(bool, success);
    QFETCH(QString, stored);
    // The three users exist in each row, so a refusal in the deleted and archived rows comes from
    // the user's state and not from a missing entity.
    QVERIFY(addUser(dbPath(), QStringLiteral("anna"), true));
    QVERIFY(addUser(dbPath(), QStringLiteral("dora"), true, true));
    QVERIFY(addUser(dbPath(), QStringLiteral("emil"), true, false, true));
    {
        Database db;
        db.init(dbPath());
        // An entity that exists but is not a user, for the row that asks for a group's guid.
        OrvoSqlQuery group(&db);
        group.prepare(QStringLiteral("INSERT INTO entity_data (entity_type, creator, creationdate, guid)"
                                     " VALUES ((SELECT id FROM types_entity WHERE entity_type = 'group'), 1,"
                                     " '2020-01-01 00:00:00', '{0d5e0000-0000-4000-8000-00000000a0a0}')"));
        QVERIFY(group.exec());
        db.close();
    }
    const QString socket = startAccount();
    QVERIFY(!socket.isEmpty());

    const QString token = passForm(passForm(QStringLiteral("fresh")));
    QJsonObject request{{QStringLiteral("guid"), guid}, {QStringLiteral("token"), token}};
    // Inserting undefined would not express a missing key clearly, so the key is left out; null is
    // inserted and sent as such.
    if (!expiry.isUndefined())
        request.insert(QStringLiteral("expiry"), expiry);
    const QJsonObject reply = command(socket, QStringLiteral("/orvo/user/installLoginToken"), request);
    QCOMPARE(reply.value(QStringLiteral("success")), QJsonValue(success));

    OrvoSqlQuery query(m_server->server()->database());
    query.prepare(QStringLiteral("SELECT t.field_value, t.expiry FROM field_logintoken_data t"
                                 " JOIN entity_data e ON e.entity_id = t.entity_id WHERE e.guid = ?"));
    query.addBindValue(guidOf(user));
    QVERIFY(query.exec());
    if (stored == QLatin1String("-")) {
        // A refusal must leave no row behind, not even one without an expiry.
        QVERIFY(!query.next());
        return;
    }
    QVERIFY(query.next());
    // The hash is made with the guid in braces, also for the row that sent it without them, so the
    // server has to bring the guid into that form before hashing.
    QCOMPARE(query.value(0).toString(), CryptoUtil::bigShuffleHash(guidOf(user), token));
    // A token without expiry must hold NULL; an empty text would pass the comparison below but not
    // this one.
    QCOMPARE(query.value(1).isNull(), stored.isNull());
    QCOMPARE(query.value(1).toString(), stored.isNull() ? QString() : stored);
}

void TestAccountCommands::installedTokenLogsIn()
{
    // Anna gets no password here, so the token is the only thing that can let her in.
    QVERIFY(addUser(dbPath(), QStringLiteral("anna"), true));
    QVERIFY(m_server->start());
    // Declared before the listener and so removed after it, once the socket inside is closed.
    QTemporaryDir socketDir;
    CommandListener listener;
    QVERIFY(listener.listen(m_server->server(), socketDir.filePath(QStringLiteral("cmd"))));

    const QJsonObject request{{QStringLiteral("guid"), guidOf(QStringLiteral("anna"))},
                              {QStringLiteral("token"), passForm(passForm(QStringLiteral("fresh")))}};
    QCOMPARE(command(listener.path(), QStringLiteral("/orvo/user/installLoginToken"), request)
                 .value(QStringLiteral("success")),
             QJsonValue(true));

    Peer peer(m_server->port(), m_server->certificate().certificate(), QStringLiteral("anna"), QStringLiteral("fresh"));
    QVERIFY(peer.loggedIn());
    // Used up: the token is gone, the password stays.
    OrvoSqlQuery token(m_server->server()->database());
    token.prepare(QStringLiteral("SELECT COUNT(*) FROM field_logintoken_data"));
    QVERIFY(token.exec() && token.next());
    QCOMPARE(token.value(0).toInt(), 0);
    OrvoSqlQuery password(m_server->server()->database());
    password.prepare(QStringLiteral("SELECT p.field_value FROM field_password_data p"
                                    " JOIN entity_data e ON e.entity_id = p.entity_id WHERE e.guid = ?"));
    password.addBindValue(guidOf(QStringLiteral("anna")));
    QVERIFY(password.exec() && password.next());
    // The login itself has stored the password, in the same form addUser() would have written for
    // "fresh".
    QCOMPARE(password.value(0).toString(),
             CryptoUtil::bigShuffleHash(guidOf(QStringLiteral("anna")), passForm(QStringLiteral("fresh"))));
}

void TestAccountCommands::updateInformation()
{
    // Anna is the bystander: a logged-in user whom the command does not change.
    QVERIFY(addUser(dbPath(), QStringLiteral("anna"), true, false, false, QStringLiteral("anna-pw")));
    QVERIFY(m_server->start());
    QTemporaryDir socketDir;
    CommandListener listener;
    QVERIFY(listener.listen(m_server->server(), socketDir.filePath(QStringLiteral("cmd"))));
    const QSslCertificate certificate = m_server->certificate().certificate();
    Peer admin(m_server->port(), certificate, TestServer::adminName(), TestServer::adminPassword());
    Peer anna(m_server->port(), certificate, QStringLiteral("anna"), QStringLiteral("anna-pw"));
    // Both logins and both subscriptions have to be complete before the command is sent, or its
    // pushes could go out before a peer listens for them.
    QVERIFY(admin.loggedIn());
    QVERIFY(anna.loggedIn());
    QVERIFY(admin.subscribeUserPushes());
    QVERIFY(anna.subscribeUserPushes());

    // The request names no user and carries no login name; the changes are expected on entity 1,
    // the admin.
    const QJsonObject request{{QStringLiteral("passHash"), passForm(passForm(QStringLiteral("hosted")))},
                              {QStringLiteral("firstname"), QStringLiteral("Greta")},
                              {QStringLiteral("lastname"), QStringLiteral("Holm")},
                              {QStringLiteral("email"), QStringLiteral("greta.holm@example.org")}};
    QCOMPARE(command(listener.path(), QStringLiteral("/orvo/account/updateInformation"), request)
                 .value(QStringLiteral("success")),
             QJsonValue(true));

    OrvoSqlQuery fields(m_server->server()->database());
    // The four tables are joined on the same entity, so a row comes back only if each of the
    // fields was written; a single missing one already fails next().
    fields.prepare(QStringLiteral("SELECT f.field_value, l.field_value, m.field_value, n.field_value"
                                  " FROM field_firstname_data f, field_lastname_data l, field_email_data m,"
                                  " field_name_data n WHERE f.entity_id = 1 AND l.entity_id = 1"
                                  " AND m.entity_id = 1 AND n.entity_id = 1"));
    QVERIFY(fields.exec() && fields.next());
    QCOMPARE(fields.value(0).toString(), QStringLiteral("Greta"));
    QCOMPARE(fields.value(1).toString(), QStringLiteral("Holm"));
    QCOMPARE(fields.value(2).toString(), QStringLiteral("greta.holm@example.org"));
    QCOMPARE(fields.value(3).toString(), QStringLiteral("greta.holm"));

    // The user whose credentials changed is told so, while the other one only hears that a user
    // was modified. Pushes arrive some time after the reply, hence the polling.
    QTRY_COMPARE_WITH_TIMEOUT(admin.receivedPushes(), QStringList{QStringLiteral("CredentialsChanged")}, Timeout);
    QTRY_COMPARE_WITH_TIMEOUT(anna.receivedPushes(), QStringList{QStringLiteral("UserModified")}, Timeout);
}

void TestAccountCommands::published_data()
{
    QTest::addColumn<QJsonObject>("request");
    QTest::addColumn<bool>("success");
    // Only t-1 is given to an item by the test, so t-2 is well formed but matches nothing.
    QTest::newRow("token of an item") << QJsonObject{{"token", "t-1"}} << true;
    QTest::newRow("token of nothing") << QJsonObject{{"token", "t-2"}} << false;
    // An item whose token was cleared must not answer a request without one.
    QTest::newRow("no token") << QJsonObject{} << false;
}

void TestAccountCommands::published()
{
    QFETCH(QJsonObject, request);
    QFETCH(bool, success);
    {
        Database db;
        db.init(dbPath());
        // Two items that differ in their token only, so the reply depends on the token lookup
        // alone.
        for (const QString& token : {QStringLiteral("t-1"), QStringLiteral("")}) {
            OrvoSqlQuery item(&db);
            item.prepare(QStringLiteral("INSERT INTO entity_data (entity_type, creator, creationdate, guid)"
                                        " VALUES ((SELECT id FROM types_entity WHERE entity_type = 'publish'), 1,"
                                        " '2020-01-01 00:00:00', ?)"));
            // The fresh guid is used to find the entity_id of the row just inserted.
            const QString guid = QUuid::createUuid().toString();
            item.addBindValue(guid);
            QVERIFY(item.exec());
            OrvoSqlQuery publish(&db);
            publish.prepare(QStringLiteral("INSERT INTO field_publishtoken_data (entity_id, field_value)"
                                           " VALUES ((SELECT entity_id FROM entity_data WHERE guid = ?), ?)"));
            publish.addBindValue(guid);
            publish.addBindValue(token);
            QVERIFY(publish.exec());
        }
        db.close();
    }
    const QString socket = startAccount();
    QVERIFY(!socket.isEmpty());

    const QJsonObject reply = command(socket, QStringLiteral("/orvo/published"), request);
    QCOMPARE(reply.value(QStringLiteral("success")), QJsonValue(success));
    // A refusal must not carry any content along with the failure flag.
    QCOMPARE(reply.value(QStringLiteral("result")).toObject().contains(QStringLiteral("content")), success);
}

void TestAccountCommands::removeArchivesAccount()
{
    QTemporaryDir archive;
    // Set before the start, and a folder apart from the server's own, so a move can be told from a
    // file left in place.
    m_server->server()->config()->m_archiveDirectory = archive.path();
    const QString socket = startAccount();
    QVERIFY(!socket.isEmpty());
    // The archive keeps the account under the last part of its directory path, so /a/b/xyz ends up
    // as xyz in the archive folder.
    const QString account = QFileInfo(m_server->path()).fileName();

    const QJsonObject reply = command(socket, QStringLiteral("/account/remove"), {});
    QCOMPARE(reply.value(QStringLiteral("success")), QJsonValue(true));
    // The command ends the server as well. The reply still has to reach the peer, so it is checked
    // first.
    QVERIFY(!m_server->server()->running());
    QVERIFY(QFile::exists(archive.filePath(account + QStringLiteral("/orvo.db3"))));
    // Together with the check above this shows a move: the database is in the archive and no
    // longer at its old place.
    QVERIFY(!QFile::exists(dbPath()));
}

QTEST_MAIN(TestAccountCommands)
#include "tst_accountcommands.moc"
