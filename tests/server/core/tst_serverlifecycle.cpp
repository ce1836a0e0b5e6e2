// The server's own preparation of an account: first start from the template, password reset
// and barebones starts, the administrator's local login and account details, and the TLS
// material it listens with.

#include "application/orvoapplication.h"
#include "core/server.h"
#include "core/serverconfig.h"
#include "core/sessionproxy.h"
#include "db/database.h"
#include "db/orvosqlquery.h"
#include "files/dbfilepool.h"
#include "foundation/asyncresult.h"
#include "foundation/cryptoutil.h"
#include "protocol/authdata.h"
#include "protocol/dispatchresult.h"
#include "protocol/pushevent.h"
#include "protocol/streamprotocol.h"
#include "session/client.h"
#include "session/orvosession.h"
#include "support/messagecapture.h"
#include "support/pushsubscription.h"
#include "support/testcertificate.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <memory>

#include <sys/stat.h>

using namespace AppServer;

namespace {

// The password value stored for an account with an empty password. The guid goes into the hash, so
// the value fits one account only and has to be computed again when the guid changes.
QString noPassword(const QString& guid)
{
    return CryptoUtil::bigShuffleHash(guid, CryptoUtil::makePassHash(QString()));
}

// Every row of every table (statistics tables aside) as "table|v1|v2|...", sorted.
QStringList dumpRows(const QString& path)
{
    QStringList rows;
    // Connection names are shared by the whole process. A fresh UUID keeps this connection apart
    // from those of the server and of earlier calls.
    const QString name = QUuid::createUuid().toString();
    {
        // The inner block ends the life of the database handle and its queries before
        // removeDatabase() is called. Qt warns that a connection is still in use if one of them is
        // left.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        // A file that cannot be opened gives an empty list, the same as a database without rows.
        if (db.open()) {
            QSqlQuery tables(db);
            tables.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"
                                       " AND name NOT LIKE 'sqlite_stat%' ORDER BY name"));
            QStringList names;
            while (tables.next())
                names << tables.value(0).toString();
            for (const QString& table : names) {
                QSqlQuery query(db);
                query.exec(QStringLiteral("SELECT * FROM \"%1\"").arg(table));
                while (query.next()) {
                    // The table name comes first, which tablesOf() relies on. NULL and empty text
                    // both become an empty part, so the dump cannot tell them apart.
                    QStringList values{table};
                    for (int i = 0; i < query.record().count(); ++i)
                        values << query.value(i).toString();
                    rows << values.join(QLatin1Char('|'));
                }
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    // SQLite promises no row order without ORDER BY. Sorting makes two dumps comparable as plain
    // lists.
    rows.sort();
    return rows;
}

// Reads through the server's own database, so the server has to be started first. dumpRows() is
// the counterpart for a stopped server and opens the file itself.
QString scalar(Database* db, const QString& sql)
{
    OrvoSqlQuery query(db);
    query.prepare(sql);
    return db->stringQuery(query);
}

// Takes one statement at a time, which is why the tests split their setup text at the semicolons.
// A failure to prepare and a failure to run both give false.
bool exec(Database* db, const QString& sql)
{
    OrvoSqlQuery query(db);
    return query.prepare(sql) && query.exec();
}

// The permission bits of path as octal text ("600"); empty when nothing is there.
QString modeOf(const QString& path)
{
    // lstat describes a symbolic link itself, where stat would report the file it points to.
    struct stat status;
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return QString();
    // The mask removes the file type and keeps the permission and special bits: a regular file
    // with mode 0100600 gives "600".
    return QString::number(status.st_mode & 07777, 8);
}

// Row text of a set difference, for failure messages and comparisons.
QStringList minus(const QStringList& a, const QStringList& b)
{
    // Asks whether a row occurs, not how often, so a different number of equal rows goes
    // unnoticed. A changed row shows up in both directions: its old text in one difference and its
    // new text in the other.
    QStringList out;
    for (const QString& row : a) {
        if (!b.contains(row))
            out << row;
    }
    return out;
}

// Tables in which the rows differ.
QStringList tablesOf(const QStringList& rows)
{
    QStringList tables;
    for (const QString& row : rows) {
        // The part before the first bar is the table, so "entity_data|1|1|1|||0" gives
        // "entity_data".
        const QString table = row.section(QLatin1Char('|'), 0, 0);
        if (!tables.contains(table))
            tables << table;
    }
    // Sorted, so that the result can be compared with a list written in alphabetical order.
    tables.sort();
    return tables;
}

} // namespace

// The folder and the certificate serve all tests, while the account folder and the server are made
// anew for each row. Within a test the same Server object is often stopped, reconfigured and
// started again, which shows that its state follows the configuration at each start.
class TestServerLifecycle : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void libInitRegistersTypesAndResources();
    void firstStartPreparesAccountOnce();
    void laterStarts_data();
    void laterStarts();
    void resetPasswordsLetsTheOwnerLogInWithoutPassword();
    void startMakesStoredFilesPrivate();
    void failedAdministratorSetupCommitsNothing_data();
    void failedAdministratorSetupCommitsNothing();
    void configureLocalLogin_data();
    void configureLocalLogin();
    void configureAdminAccount_data();
    void configureAdminAccount();
    void tlsMaterial_data();
    void tlsMaterial();
    void tlsSettingsSurviveSave();

private:
    // A server on dbPath() with the product application (unless withoutApplication), TCP on
    // 127.0.0.1 with a free port and the test's certificate.
    void makeServer(bool withApplication = true);
    bool startServer();
    bool stopServer();
    QString dbPath() const { return m_dir.filePath(QStringLiteral("account/orvo.db3")); }
    // Entity 1 is the administrator in all these tests. The query needs the open database of a
    // started server.
    QString adminGuid() { return scalar(m_server->database(), QStringLiteral("SELECT guid FROM entity_data WHERE entity_id = 1")); }
    // Whether a client on 127.0.0.1 that logs in with name and pass form gets a request through
    // within three seconds.
    bool logsIn(const QString& name, const QString& passForm);
    // s_client's report of a handshake with the running server.
    QByteArray handshake();

    // Members are destroyed in reverse order, so the server goes first, while its folder and the
    // certificate files still exist.
    QTemporaryDir m_dir;
    TestCertificate m_certificate;
    std::unique_ptr<Server> m_server;
};

void TestServerLifecycle::initTestCase()
{
    // A skip in initTestCase() skips the whole class, so the tests can rely on the certificate and
    // on the openssl program.
    if (!TestCertificate::opensslAvailable())
        QSKIP("openssl is needed for the TLS material");
    // Comes before init() makes the first server, and libInitRegistersTypesAndResources() checks
    // its effects without calling it again.
    Server::libInit();
    QVERIFY(m_dir.isValid());
    QVERIFY(m_certificate.create(m_dir.path()));
}

void TestServerLifecycle::init()
{
    // Only the subfolder is removed. The certificate and the encrypted key pair lie beside it and
    // are reused by later tests.
    QDir(m_dir.filePath(QStringLiteral("account"))).removeRecursively();
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("account")));
    makeServer();
}

void TestServerLifecycle::cleanup()
{
    // Also runs after a failed check, when the test had no chance to stop its server. If this stop
    // fails, the function ends here, and the reset in makeServer() removes the server before the
    // next test.
    if (m_server && m_server->running())
        QVERIFY(stopServer());
    m_server.reset();
    // A lock still held at this point would carry over into the next test, so it is reported for
    // the test that left it.
    QCOMPARE(Database::lockDepth(), 0);
}

void TestServerLifecycle::makeServer(bool withApplication)
{
    // Destroys the old server before the new one is built. The assignment below alone would create
    // the new one first, and for a moment two servers would exist side by side.
    m_server.reset();
    m_server = std::make_unique<Server>();
    m_server->config()->m_dbLocation = dbPath();
    // Port 0 lets the system pick a free port, so parallel test runs do not collide. Clients have
    // to ask the session proxy for the real number after the start.
    m_server->config()->m_port = 0;
    m_server->config()->m_tlsCertificate = m_certificate.certPath();
    m_server->config()->m_tlsKey = m_certificate.keyPath();
    m_server->sessionProxy()->setTcpAddress(QHostAddress(QHostAddress::LocalHost));
    if (withApplication)
        m_server->setApplication(new OrvoApplication);
}

// Asks for the state directly after start(), with no wait in between, so the outcome has to be
// settled when start() returns.
bool TestServerLifecycle::startServer()
{
    m_server->start();
    return m_server->running();
}

bool TestServerLifecycle::stopServer()
{
    // The spy is attached after stop() has returned. The signal therefore has to come from a later
    // turn of the event loop: one sent during the call would be missed, and the wait would end in
    // a timeout.
    AsyncResult* result = m_server->stop();
    QSignalSpy finished(result, &AsyncResult::finished);
    // With sessions still open the stop succeeds only once the last one has gone.
    return finished.wait(5000) && result->isSuccess();
}

QByteArray TestServerLifecycle::handshake()
{
    QProcess openssl;
    // The brief report of s_client goes to the error channel. Merging the channels lets readAll()
    // return it together with the normal output.
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("s_client"), QStringLiteral("-connect"),
                   QStringLiteral("127.0.0.1:%1").arg(m_server->sessionProxy()->serverPort()), QStringLiteral("-brief")});
    openssl.waitForStarted(10000);
    // The end of its input makes s_client quit after the handshake. With the channel open it would
    // wait for text to send until the timeout.
    openssl.closeWriteChannel();
    // The listener accepts on this thread: keep its event loop running meanwhile.
    if (!QTest::qWaitFor([&openssl] { return openssl.state() == QProcess::NotRunning; }, 30000))
        return QByteArray("openssl did not finish");
    return openssl.readAll();
}

void TestServerLifecycle::libInitRegistersTypesAndResources()
{
    // Queued signals between session threads and the main thread name these types.
    for (const char* name : {"OrvoStreamData", "OrvoRequestProtocol*", "StringIdMappingList", "Protocol::Id",
                             "QPointer<Session>", "Session::PushScope", "QMultiMap<QString, QString>", "SerialJsonDocument"})
        QVERIFY2(QMetaType::type(name) != QMetaType::UnknownType, name);
    // The name stands for the declared type, not for a second type id of the same class.
    QCOMPARE(QMetaType::type("OrvoStreamData"), qMetaTypeId<StreamProtocol>());
    // Resource names are looked up at run time, so a file that is absent from the resources would
    // not stop the build. It would only show when the server needs its template, an upgrade script
    // or the built-in certificate.
    for (const char* path : {":/cfg/res/orvo.db3", ":/upgrade-sql/res/upgrade-sql/0-to-1.sql",
                             ":/upgrade-sql/res/upgrade-sql/57-to-58.sql", ":/ssl/res/server.crt", ":/ssl/res/server.key"})
        QVERIFY2(QFile::exists(QString::fromLatin1(path)), path);
}

// Compares the finished account with the template row by row, so that an unintended change in any
// table shows, and then starts again to prove that the preparation happens only once.
void TestServerLifecycle::firstStartPreparesAccountOnce()
{
    QVERIFY(!QFile::exists(dbPath()));
    QVERIFY(startServer());
    const QString guid = adminGuid();
    // The text form of a QUuid: braces around 36 lower-case hexadecimal digits and hyphens.
    QVERIFY(QRegularExpression(QStringLiteral("^\\{[0-9a-f-]{36}\\}$")).match(guid).hasMatch());
    QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"))
                .match(scalar(m_server->database(), QStringLiteral("SELECT creationdate FROM entity_data WHERE entity_id = 1")))
                .hasMatch());
    QCOMPARE(scalar(m_server->database(), QStringLiteral("SELECT field_value FROM field_password_data WHERE entity_id = 1")),
             noPassword(guid));
    // The implicit group: created by the administrator, of type implicit, with them as its only member.
    QCOMPARE(scalar(m_server->database(),
                    QStringLiteral("SELECT group_concat(m.entity_id) FROM entity_data g"
                                   " JOIN field_group_type_data gt ON gt.entity_id = g.entity_id"
                                   " JOIN field_group_type_options o ON o.id = gt.field_value_id AND o.field_value = 'implicit'"
                                   " JOIN field_relative_data r ON r.entity_id = g.entity_id"
                                   " JOIN field_relative_options ro ON ro.id = r.field_option_id AND ro.field_value = 'group'"
                                   " JOIN entity_data m ON m.entity_id = r.field_value_id WHERE g.creator = 1")),
             QStringLiteral("1"));
    QVERIFY(stopServer());
    // The account folder must not keep a file with the suffix ".new" once the account is ready.
    QVERIFY(!QFile::exists(dbPath() + QStringLiteral(".new")));

    // Everything else is the template as it is.
    const QString templateCopy = m_dir.filePath(QStringLiteral("account/template.db3"));
    QVERIFY(QFile::copy(QStringLiteral(":/cfg/res/orvo.db3"), templateCopy));
    // A file copied out of the Qt resources is read-only. The owner gets write permission so that
    // SQLite can open the copy like an ordinary database.
    QFile::setPermissions(templateCopy, QFile::ReadOwner | QFile::WriteOwner);
    const QStringList templateRows = dumpRows(templateCopy);
    const QStringList firstRows = dumpRows(dbPath());
    // The difference is taken both ways: rows of the template that are gone, and rows that are
    // new. A changed row counts in both.
    const QStringList removed = minus(templateRows, firstRows);
    const QStringList added = minus(firstRows, templateRows);
    // The administrator's row has an empty creation date and guid in the template, and both are
    // filled in at the start. The sequence row holds the highest id given out so far, so it
    // changes once the group gets an id.
    QCOMPARE(removed, QStringList({QStringLiteral("entity_data|1|1|1|||0"), QStringLiteral("sqlite_sequence|entity_data|2")}));
    // Five tables and no others may hold new rows. Two of them appear through the changed rows
    // above, the rest through the password and the group.
    QCOMPARE(tablesOf(added), QStringList({QStringLiteral("entity_data"), QStringLiteral("field_group_type_data"), QStringLiteral("field_password_data"),
                                           QStringLiteral("field_relative_data"), QStringLiteral("sqlite_sequence")}));

    // A second start takes the file as it is.
    QVERIFY(startServer());
    QCOMPARE(adminGuid(), guid);
    QVERIFY(stopServer());
    // Rows are compared, not file bytes, since SQLite may change its file header without changing
    // the data.
    QCOMPARE(dumpRows(dbPath()), firstRows);
}

// The guid and the first name tell whether the account is still the old one. A barebones start
// gives a new guid and the template's "admin", while a password reset keeps both "Marker" and the
// guid.
void TestServerLifecycle::laterStarts_data()
{
    QTest::addColumn<bool>("barebones");
    QTest::addColumn<bool>("resetPasswords");
    QTest::addColumn<bool>("withPasswordRow");
    QTest::addColumn<bool>("sameGuid");
    QTest::addColumn<QString>("firstName");
    QTest::addColumn<bool>("passwordReset");

    QTest::newRow("plain") << false << false << true << true << "Marker" << false;
    QTest::newRow("reset") << false << true << true << true << "Marker" << true;
    // With no row to update, the reset has to insert one. An UPDATE alone would change nothing and
    // leave the account without a stored password.
    QTest::newRow("reset without password row") << false << true << false << true << "Marker" << true;
    QTest::newRow("barebones") << true << false << true << false << "admin" << true;
    // Same expectations as plain barebones: the account is replaced anyway, so the reset adds
    // nothing.
    QTest::newRow("barebones ignores reset") << true << true << true << false << "admin" << true;
}

void TestServerLifecycle::laterStarts()
{
    QFETCH(bool, barebones);
    QFETCH(bool, resetPasswords);
    QFETCH(bool, withPasswordRow);
    QFETCH(bool, sameGuid);
    QFETCH(QString, firstName);
    QFETCH(bool, passwordReset);

    QVERIFY(startServer());
    const QString oldGuid = adminGuid();
    // A password other than the empty one, hashed with the guid of this account, so that a start
    // that leaves it alone can be told from one that resets it.
    const QString ownPassword = CryptoUtil::bigShuffleHash(oldGuid, CryptoUtil::makePassHash(QStringLiteral("secret")));
    // The template has "admin" here, so "Marker" identifies the account made by the first start.
    QVERIFY(exec(m_server->database(), QStringLiteral("UPDATE field_firstname_data SET field_value = 'Marker' WHERE entity_id = 1")));
    QVERIFY(exec(m_server->database(),
                 withPasswordRow ? QStringLiteral("UPDATE field_password_data SET field_value = '%1' WHERE entity_id = 1").arg(ownPassword)
                                 : QStringLiteral("DELETE FROM field_password_data WHERE entity_id = 1")));
    QVERIFY(stopServer());

    // Set between two starts of the same server, so the flags have to be read at each start and
    // not once when the server is built.
    m_server->config()->m_barebones = barebones;
    m_server->config()->m_resetPasswords = resetPasswords;
    QVERIFY(startServer());
    const QString guid = adminGuid();
    // Checks both directions: the guid has to stay in the rows that keep the account and has to
    // change in the barebones rows.
    QCOMPARE(guid == oldGuid, sameGuid);
    QCOMPARE(scalar(m_server->database(), QStringLiteral("SELECT field_value FROM field_firstname_data WHERE entity_id = 1")), firstName);
    // Uses the guid read after the second start. After a barebones start a hash made with the old
    // guid would not match the new account.
    QCOMPARE(scalar(m_server->database(), QStringLiteral("SELECT field_value FROM field_password_data WHERE entity_id = 1")),
             passwordReset ? noPassword(guid) : ownPassword);
}

// Each call uses a session of its own, so a login granted earlier cannot help a later one. The
// password is passed in the form that makePassHash() gives, not as plain text.
bool TestServerLifecycle::logsIn(const QString& name, const QString& passForm)
{
    OrvoSession session;
    *session.authData() = AuthData(name, passForm);
    // The client is given the test's certificate so that it can verify a server that no public
    // authority vouches for.
    session.setTrustedCertificates({m_certificate.certificate()});
    Client* connection = session.connection(OrvoSession::Main);
    connection->connectToHostSsl(QStringLiteral("127.0.0.1"), m_server->sessionProxy()->serverPort());
    // A connection that fails gives false just like a refused login. The tests therefore pair each
    // expected refusal with a login that succeeds against the same running server.
    if (!QTest::qWaitFor([connection] { return connection->connectionState() == Client::ConnectionState::Connected; }, 20000))
        return false;
    // A refused login is not answered at all: a granted one is answered within milliseconds.
    return subscribeAll(session,
                        {PushEvent::makeId(QStringLiteral("FileServer"), QStringLiteral("FileReadStorageInfo"),
                                           QStringLiteral("StorageInfoChanged"))},
                        3000);
}

// Files stored while the storage was readable by every local user become as private as the
// database before the server listens; a link in the storage is left as it is.
void TestServerLifecycle::startMakesStoredFilesPrivate()
{
    const QString storage = m_dir.filePath(QStringLiteral("account/files"));
    m_server->config()->setFilesDirectory(storage);
    // Folder mode 755 and, below, file mode 644: readable by every local user, which is the state
    // the start has to end.
    const QFile::Permissions readableFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                              | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    const QFile::Permissions readableFile = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    const QString outside = m_dir.filePath(QStringLiteral("account/outside.txt"));
    // The empty name is the storage folder itself, so the top level is covered along with its
    // subfolders.
    for (const char* folder : {"", "/0", "/2"})
        QVERIFY(QDir().mkpath(storage + QLatin1String(folder)));
    // Covers a complete file, one with the suffix ".incomplete" and one in a second subfolder, so
    // neither the name nor the place may exempt a file.
    for (const char* file : {"/0/7", "/0/8.incomplete", "/2/2500"}) {
        QFile stored(storage + QLatin1String(file));
        QVERIFY(stored.open(QIODevice::WriteOnly));
        stored.write("bytes");
        stored.close();
        // The mode is set explicitly because that of a new file depends on the umask of whoever
        // runs the test.
        QVERIFY(stored.setPermissions(readableFile));
    }
    QFile outsideFile(outside);
    QVERIFY(outsideFile.open(QIODevice::WriteOnly));
    outsideFile.close();
    QVERIFY(outsideFile.setPermissions(readableFile));
    // The link lies in the storage but points outside it. Changing permissions through a link acts
    // on its target, so the start has to recognise links and pass over them.
    QVERIFY(QFile::link(outside, storage + QStringLiteral("/0/link")));
    for (const char* folder : {"", "/0", "/2"})
        QVERIFY(QFile::setPermissions(storage + QLatin1String(folder), readableFolder));

    QVERIFY(startServer());
    QCOMPARE(modeOf(dbPath()), QStringLiteral("600"));
    // Folders need the execute bit to be entered, hence 700 where the files get 600.
    for (const char* folder : {"", "/0", "/2"})
        QCOMPARE(modeOf(storage + QLatin1String(folder)), QStringLiteral("700"));
    for (const char* file : {"/0/7", "/0/8.incomplete", "/2/2500"})
        QCOMPARE(modeOf(storage + QLatin1String(file)), QStringLiteral("600"));
    // Still the 644 set above, so the permissions of the target were not changed through the link.
    QCOMPARE(modeOf(outside), QStringLiteral("644"));
}

// Tests the reset with real logins over TLS, where laterStarts() only looks at the stored value.
// The guid serves as the login name.
void TestServerLifecycle::resetPasswordsLetsTheOwnerLogInWithoutPassword()
{
    QVERIFY(startServer());
    const QString guid = adminGuid();
    const QString secret = CryptoUtil::makePassHash(QStringLiteral("secret"));
    // Stores the hash of the guid and the password form. The client later sends just the password
    // form, so the login succeeds only if the server combines the two in the same way.
    QVERIFY(exec(m_server->database(), QStringLiteral("UPDATE field_password_data SET field_value = '%1' WHERE entity_id = 1")
                                           .arg(CryptoUtil::bigShuffleHash(guid, secret))));
    QVERIFY(stopServer());
    QVERIFY(startServer());
    QVERIFY(logsIn(guid, secret));
    // The refusal counts because the login one line above worked: the server is reachable and its
    // certificate accepted, so only the password can be the cause.
    QVERIFY(!logsIn(guid, CryptoUtil::makePassHash(QString())));
    QVERIFY(stopServer());

    // Both answers turn round after this start: the empty password is let in and the old one is
    // refused.
    m_server->config()->m_resetPasswords = true;
    QVERIFY(startServer());
    QVERIFY(logsIn(guid, CryptoUtil::makePassHash(QString())));
    QVERIFY(!logsIn(guid, secret));
}

// The setup has to be all or nothing in both cases: no file where there was none, and an unchanged
// account where there was one.
void TestServerLifecycle::failedAdministratorSetupCommitsNothing_data()
{
    QTest::addColumn<bool>("existing");
    QTest::newRow("first start") << false;
    QTest::newRow("barebones over an account") << true;
}

void TestServerLifecycle::failedAdministratorSetupCommitsNothing()
{
    QFETCH(bool, existing);
    QStringList before;
    if (existing) {
        QVERIFY(startServer());
        QVERIFY(exec(m_server->database(), QStringLiteral("UPDATE field_firstname_data SET field_value = 'Marker' WHERE entity_id = 1")));
        QVERIFY(stopServer());
        // Taken while the server is stopped and after the marker was written, so the later
        // comparison covers the user's own change as well.
        before = dumpRows(dbPath());
    }

    // Without the application's types the implicit group cannot be made: the setup fails at its
    // last step.
    makeServer(false);
    // Without barebones, a start over an existing account would not run the administrator setup
    // and so could not fail in it.
    m_server->config()->m_barebones = existing;
    QSignalSpy startError(m_server.get(), &Server::sigStartError);
    m_server->start();
    // Counted right after start(), so the error has to be reported during the call. Exactly one
    // report is allowed.
    QCOMPARE(startError.count(), 1);
    QVERIFY(!m_server->running());
    // The listing catches leftovers of a half-finished setup: next to the old database there must
    // be no temporary file, and after a failed first start the folder is empty.
    QCOMPARE(QDir(m_dir.filePath(QStringLiteral("account"))).entryList(QDir::Files),
             existing ? QStringList{QStringLiteral("orvo.db3")} : QStringList());
    if (existing)
        QCOMPARE(dumpRows(dbPath()), before);

    // Not counted as done: the next start prepares the account.
    m_server->setApplication(new OrvoApplication);
    // The barebones flag is still set from above, so an existing account is now really replaced.
    // That is why both rows expect "admin" and not "Marker".
    QVERIFY(startServer());
    QCOMPARE(scalar(m_server->database(), QStringLiteral("SELECT field_value FROM field_firstname_data WHERE entity_id = 1")),
             QStringLiteral("admin"));
    QCOMPARE(scalar(m_server->database(), QStringLiteral("SELECT field_value FROM field_password_data WHERE entity_id = 1")),
             noPassword(adminGuid()));
}

void TestServerLifecycle::configureLocalLogin_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("loginName"); // empty: the configuration fails
    QTest::addColumn<QString>("storedFirst");
    QTest::addColumn<QString>("storedLast");

    // The placeholder fills the "deleted" column, so one text serves for an active and for a
    // deleted user. Its name "aberg" is the one that Anna Maria Berg would get.
    const QString otherUser = QStringLiteral(
        "INSERT INTO entity_data (entity_id, entity_type, creator, creationdate, guid, deleted)"
        " VALUES (50, 1, 1, '2020-01-01 00:00:00', '{00000000-0000-4000-8000-000000000050}', %1);"
        "INSERT INTO field_name_data (entity_id, field_value) VALUES (50, 'aberg')");
    // With both names the login name is the first letter and the last name in lower case: "Anna
    // Maria" and "Berg" give "aberg". The first name is stored without its space.
    QTest::newRow("both names") << "Anna Maria" << "Berg" << QString() << "aberg" << "AnnaMaria" << "Berg";
    QTest::newRow("last name only") << "" << "Berg" << QString() << "Berg" << "" << "Berg";
    // A single name is used as it is: the space and the capitals stay, both in the login name and
    // in the stored first name.
    QTest::newRow("first name only") << "Anna Maria" << "" << QString() << "Anna Maria" << "Anna Maria" << "";
    // An account that holds no last name at all hands over a null text.
    QTest::newRow("no last name") << "Anna Maria" << QString() << QString() << "Anna Maria" << "Anna Maria" << "";
    // The name of an active user cannot be given twice, so a number is added: "aberg" becomes
    // "aberg2". In the next row its owner is deleted, and the plain name is free again.
    QTest::newRow("name taken") << "Anna Maria" << "Berg" << otherUser.arg(0) << "aberg2" << "AnnaMaria" << "Berg";
    QTest::newRow("name of a deleted user") << "Anna Maria" << "Berg" << otherUser.arg(1) << "aberg" << "AnnaMaria" << "Berg";
    // An account that has a password of its own is not taken over by a local login: the call fails
    // and the names stay at "admin".
    QTest::newRow("password protected") << "Anna" << "Berg"
                                        << "UPDATE field_password_data SET field_value = 'own' WHERE entity_id = 1"
                                        << QString() << "admin" << "admin";
    QTest::newRow("no names") << "" << "" << QString() << QString() << "admin" << "admin";
}

void TestServerLifecycle::configureLocalLogin()
{
    QFETCH(QString, first);
    QFETCH(QString, last);
    QFETCH(QString, setup);
    QFETCH(QString, loginName);
    QFETCH(QString, storedFirst);
    QFETCH(QString, storedLast);

    QVERIFY(startServer());
    // Splitting at each semicolon is enough because none of the setup texts has one inside a
    // quoted value. An empty setup gives no statement at all.
    for (const QString& statement : setup.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        QVERIFY(exec(m_server->database(), statement));
    // Both spies exist before the call, and their counts are read directly after it, so the
    // outcome has to be signalled during the call.
    QSignalSpy complete(m_server.get(), &Server::localConfigurationComplete);
    QSignalSpy failed(m_server.get(), &Server::localConfigurationFailed);
    m_server->configureLocalLogin(first, last);

    // Exactly one of the two signals may come: silence would leave the caller waiting, and both at
    // once would contradict each other.
    QCOMPARE(complete.count() + failed.count(), 1);
    // The signal's argument is read only if there was a signal. A failure counts as the empty name
    // that the data rows use for it.
    QCOMPARE(complete.isEmpty() ? QString() : complete.first().first().toString(), loginName);
    Database* db = m_server->database();
    QCOMPARE(scalar(db, QStringLiteral("SELECT field_value FROM field_name_data WHERE entity_id = 1")),
             loginName.isEmpty() ? QStringLiteral("admin") : loginName);
    QCOMPARE(scalar(db, QStringLiteral("SELECT field_value FROM field_firstname_data WHERE entity_id = 1")), storedFirst);
    QCOMPARE(scalar(db, QStringLiteral("SELECT field_value FROM field_lastname_data WHERE entity_id = 1")), storedLast);
}

void TestServerLifecycle::configureAdminAccount_data()
{
    QTest::addColumn<QJsonObject>("information");
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("email");

    // Another active user who already holds "office_team", the name that would be derived from the
    // e-mail address below.
    const QString taken = QStringLiteral(
        "INSERT INTO entity_data (entity_id, entity_type, creator, creationdate, guid, deleted)"
        " VALUES (50, 1, 1, '2020-01-01 00:00:00', '{00000000-0000-4000-8000-000000000050}', 0);"
        "INSERT INTO field_name_data (entity_id, field_value) VALUES (50, 'office_team')");
    const QJsonObject office{{"email", "Office Team@example.com"}, {"firstname", "Eva"}, {"lastname", "Lind"},
                             {"passHash", "c2VjcmV0LXBhc3MtaGFzaA"}};
    // The login name comes from the part before the "@": "Office Team" is put in lower case and
    // its space becomes an underscore. The e-mail address itself is stored unchanged.
    QTest::newRow("e-mail") << office << QString() << "office_team" << "Eva" << "Office Team@example.com";
    // Spaces become underscores and the characters "ü", "&" and "ö" are dropped. The "&" stood
    // between two spaces, so two underscores remain next to each other: "mller__shne_gmbh".
    QTest::newRow("organisation") << QJsonObject{{"organization", "Müller & Söhne GmbH"}} << QString()
                                  << "mller__shne_gmbh" << "admin" << QString();
    // Only the template's "admin" is replaced by a derived name. An account already called "jdoe"
    // keeps it, while its first name and e-mail address are still updated.
    QTest::newRow("own name stays") << office
                                    << "UPDATE field_name_data SET field_value = 'jdoe' WHERE entity_id = 1"
                                    << "jdoe" << "Eva" << "Office Team@example.com";
    QTest::newRow("name taken") << office << taken << "office_team2" << "Eva" << "Office Team@example.com";
    // Details that are not handed over stay as they are: the first name is still "admin", and
    // without a pass hash no login token is stored.
    QTest::newRow("only e-mail") << QJsonObject{{"email", "x@example.com"}} << QString() << "x" << "admin"
                                 << "x@example.com";
}

void TestServerLifecycle::configureAdminAccount()
{
    QFETCH(QJsonObject, information);
    QFETCH(QString, setup);
    QFETCH(QString, name);
    QFETCH(QString, first);
    QFETCH(QString, email);

    QVERIFY(startServer());
    Database* db = m_server->database();
    for (const QString& statement : setup.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        QVERIFY(exec(db, statement));

    // Set up before the call so that the messages logged while the account is configured are
    // captured for the checks at the end.
    MessageCapture log;
    auto* result = new AsyncResult;
    bool success = false;
    QSignalSpy finished(result, &AsyncResult::finished);
    // The outcome is copied while the signal is being delivered, so the test does not have to
    // touch the result object after the wait.
    connect(result, &AsyncResult::finished, this, [&success, result] { success = result->isSuccess(); });
    m_server->configureAdminAccount(information, result);
    QVERIFY(finished.wait(5000));
    QVERIFY(success);

    QCOMPARE(scalar(db, QStringLiteral("SELECT field_value FROM field_name_data WHERE entity_id = 1")), name);
    QCOMPARE(scalar(db, QStringLiteral("SELECT field_value FROM field_firstname_data WHERE entity_id = 1")), first);
    QCOMPARE(scalar(db, QStringLiteral("SELECT field_value FROM field_email_data WHERE entity_id = 1")), email);
    const QString passHash = information.value(QStringLiteral("passHash")).toString();
    // The login token is hashed with the guid like a stored password, so the pass hash that was
    // handed over does not stand in the database as it is.
    QCOMPARE(scalar(db, QStringLiteral("SELECT field_value FROM field_logintoken_data WHERE entity_id = 1")),
             passHash.isEmpty() ? QString() : CryptoUtil::bigShuffleHash(adminGuid(), passHash));
    // The account is logged with its name, never with its pass hash.
    QVERIFY(log.text().contains(QStringLiteral("Configuring admin account as")));
    // The text has no space after the colon, so it matches compact JSON only, not the indented
    // form.
    QVERIFY(log.text().contains(QStringLiteral("\"name\":\"%1\"").arg(name)));
    if (!passHash.isEmpty())
        QVERIFY(!log.text().contains(passHash));
}

void TestServerLifecycle::tlsMaterial_data()
{
    QTest::addColumn<QString>("certificate"); // "test", "built" or a file name in the test folder
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("passPhrase"); // empty: the default
    QTest::addColumn<QByteArray>("subject"); // empty: the start fails

    QTest::newRow("built default") << "built" << "built" << QString() << QByteArray("O = Veltrane embedded server");
    // The line break at the end is part of the comparison: the subject has to end after
    // "localhost" and may not go on with further parts.
    QTest::newRow("settings") << "test" << "test" << QString() << QByteArray("Peer certificate: CN = localhost\n");
    QTest::newRow("encrypted key") << "enc-cert.pem" << "enc-key.pem" << "open sesame" << QByteArray("CN = encrypted");
    QTest::newRow("wrong pass phrase") << "enc-cert.pem" << "enc-key.pem" << "wrong" << QByteArray();
    // Both files can be read and the pass phrase opens the key, but the two do not belong
    // together. Loading them one by one would succeed, so the start has to check that they match.
    QTest::newRow("key of another certificate") << "test" << "enc-key.pem" << "open sesame" << QByteArray();
    QTest::newRow("missing file") << "nothing.pem" << "test" << QString() << QByteArray();
}

void TestServerLifecycle::tlsMaterial()
{
    QFETCH(QString, certificate);
    QFETCH(QString, key);
    QFETCH(QString, passPhrase);
    QFETCH(QByteArray, subject);

    // The pair is made by the first row that runs and kept beside the account folder, which init()
    // does not clear. Creating an RSA key takes time, so later rows reuse it.
    if (!QFile::exists(m_dir.filePath(QStringLiteral("enc-key.pem")))) {
        QProcess openssl;
        // The arguments are passed as a list and no shell is involved, so the space in the pass
        // phrase needs no quotes. As one is given for the output, the key file is written
        // encrypted.
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                       QStringLiteral("-passout"), QStringLiteral("pass:open sesame"), QStringLiteral("-days"), QStringLiteral("2"),
                       QStringLiteral("-subj"), QStringLiteral("/CN=encrypted"), QStringLiteral("-keyout"),
                       m_dir.filePath(QStringLiteral("enc-key.pem")), QStringLiteral("-out"),
                       m_dir.filePath(QStringLiteral("enc-cert.pem"))});
        QVERIFY(openssl.waitForFinished(60000));
        QCOMPARE(openssl.exitCode(), 0);
    }
    // Turns a word from the data row into a path: "test" and "built" stand for the two known sets,
    // and other text is a file name in the test folder.
    const auto path = [this](const QString& which, const QString& test, const QString& built) {
        return which == QLatin1String("test") ? test
            : which == QLatin1String("built") ? built
                                              : m_dir.filePath(which);
    };
    ServerConfig* config = m_server->config();
    config->m_tlsCertificate = path(certificate, m_certificate.certPath(), ServerConfig::defaultTlsCertificate());
    config->m_tlsKey = path(key, m_certificate.keyPath(), ServerConfig::defaultTlsKey());
    // An empty pass phrase in a row means the configuration's default and is not passed on as an
    // empty one.
    config->m_tlsPassPhrase = passPhrase.isEmpty() ? ServerConfig::defaultTlsPassPhrase() : passPhrase;

    QSignalSpy startError(m_server.get(), &Server::sigStartError);
    m_server->start();
    // An empty subject marks the rows in which the start has to be refused. There is no server to
    // connect to in that case, so the test ends before the handshake.
    if (subject.isEmpty()) {
        QCOMPARE(startError.count(), 1);
        QVERIFY(!m_server->running());
        // Nothing was touched before the refusal.
        QVERIFY(!QFile::exists(dbPath()));
        return;
    }
    QVERIFY(m_server->running());
    const QByteArray output = handshake();
    // Checks for an established connection as well as the subject, and prints the whole report of
    // s_client if either is absent.
    QVERIFY2(output.contains("CONNECTION ESTABLISHED") && output.contains(subject), output.constData());
}

void TestServerLifecycle::tlsSettingsSurviveSave()
{
    // Relative paths are taken from the file's folder; a rewrite keeps what was configured.
    const QString cfg = m_dir.filePath(QStringLiteral("server.cfg"));
    QFile file(cfg);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Both names are relative, and the comparisons below expect the full paths of the test's
    // certificate. "other" is a key that the configuration does not know.
    file.write(R"({"port": 8443, "tlsCertificate": "test-cert.pem", "tlsKey": "test-key.pem", "other": 1})");
    file.close();

    ServerConfig config;
    config.load(cfg);
    QCOMPARE(config.m_port, 8443);
    QCOMPARE(config.m_tlsCertificate, m_certificate.certPath());
    QCOMPARE(config.m_tlsKey, m_certificate.keyPath());
    // The file sets no pass phrase, so the default is in force. It must not appear in the saved
    // file.
    QCOMPARE(config.m_tlsPassPhrase, ServerConfig::defaultTlsPassPhrase());
    config.save();
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Compared as JSON objects, so layout and key order do not matter. The saved paths are
    // absolute now, and the unknown key "other" is gone because save() writes the configuration's
    // own values and not the text it once read.
    QCOMPARE(QJsonDocument::fromJson(file.readAll()).object(),
             QJsonObject({{"port", 8443}, {"tlsCertificate", m_certificate.certPath()}, {"tlsKey", m_certificate.keyPath()}}));
    file.close();

    // Defaults are not written: the file of a plain configuration still holds only the port.
    ServerConfig plain;
    // There is no such file yet, so load() itself writes it, and no save() is needed before it is
    // read below.
    plain.load(m_dir.filePath(QStringLiteral("plain.cfg")));
    QFile written(m_dir.filePath(QStringLiteral("plain.cfg")));
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(QJsonDocument::fromJson(written.readAll()).object(), QJsonObject({{"port", 1337}}));
    // The default key is a path into the Qt resources. It has to stay as it is and must not be
    // taken as relative to the configuration file's folder.
    QCOMPARE(plain.m_tlsKey, QStringLiteral(":/ssl/res/server.key"));
}

// Provides the application object whose event loop drives the waits for stops, handshakes and
// logins.
QTEST_MAIN(TestServerLifecycle)
#include "tst_serverlifecycle.moc"
