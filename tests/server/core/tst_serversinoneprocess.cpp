// Two servers in one process, each on its own database file, as a test run with a network server
// and a desktop's embedded server has them: whatever the second does (running beside the first,
// stopping, going away), the first keeps answering logins and lookups from its own file. Real
// clients over TLS on 127.0.0.1, raw ones and client sessions logged in through their state
// machine. The hardest case for what the process keeps in memory is an account and a copy of
// it: the same user guids, names and entity ids, with other rights and other records. Each
// server keeps its stored files in a folder of its own, with a quota of its own.

#include "application/orvoapplication.h"
#include "core/server.h"
#include "db/orvosqlquery.h"
#include "files/fileclient.h"
#include "schema/applicationids.h"
#include "schema/dbentitycache.h"
#include "schema/entitytype.h"
#include "schema/sqlutil.h"
#include "support/accountusers.h"
#include "support/desktopsession.h"
#include "support/privateuserfolders.h"
#include "support/pushsubscription.h"
#include "support/serverpeer.h"
#include "support/testserver.h"

#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace AppServer;

namespace {

// What the second server has done when the first is asked again.
enum class SecondServer {
    MadeOnly, // given its application, never started, gone
    RanAndWent, // started, served a login, stopped, gone
    Stopped, // started, served a login, stopped, still there
    Running, // started, served a login, still listening
};

} // namespace

Q_DECLARE_METATYPE(SecondServer)

class TestServersInOneProcess : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void firstServerKeepsItsUsers_data();
    void firstServerKeepsItsUsers();
    void serversAskedInTurnAnswerFromTheirOwnFile();
    void copiedAccountAnswersFromItsOwnRights_data();
    void copiedAccountAnswersFromItsOwnRights();
    void sessionsCreateAndReadOnTheirOwnAccount();
    void eachServerPresentsItsOwnCertificate();
    void storedFilesStayWithTheirServer();

private:
    // A storage folder of the server's own ("stored" in its folder) and the quota, before its
    // start.
    static void giveOwnStorage(TestServer& server, qint64 quota);
    // The second server, started, with TLS material of its own.
    bool makeSecond();
    // The second server on a copy of the first's database file (its users, guids and entity
    // ids), in which each user guid of rights holds those global rights instead; started.
    bool makeCopyOfFirst(const QHash<QString, QStringList>& rights);
    // The user's login on server: UserExists names guid and grants the login.
    static void checkLogin(const TestServer& server, const QString& name, const QString& guid);
    // The cache resolves the user's guid on the server's file as a user.
    static void checkUserType(const TestServer& server, const QString& guid);

    QTemporaryDir m_userFolders;
    std::unique_ptr<TestServer> m_first;
    std::unique_ptr<TestServer> m_second;
    QString m_olga;
};

namespace {

const QString Login = QStringLiteral("login");
const QString WriteTask = QStringLiteral("write_task");
const QString TaskServer = QStringLiteral("TaskServer");

const qint64 FirstQuota = 40000000;
const qint64 SecondQuota = 60000000;

QString passwordOf(const QString& name)
{
    return QStringLiteral("pw-") + name;
}

QString storageOf(const TestServer& server)
{
    return server.path() + QStringLiteral("/stored");
}

// Where a server that keeps its files in storage holds the bytes of file entity id.
QString storedPath(const QString& storage, int id)
{
    return QStringLiteral("%1/%2/%3").arg(storage).arg(id / 1000).arg(id);
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The administrator's file module on one server: uploads and downloads through the module's
// own methods, its answers taken queued into the test thread.
class AdminFiles
{
public:
    explicit AdminFiles(const TestServer& server)
        : m_peer(ServerPeer::forAdmin(server))
    {
    }

    ~AdminFiles()
    {
        if (m_files)
            m_files->setDone();
    }

    bool start()
    {
        if (!m_peer->waitConnected())
            return false;
        m_files = m_peer->session.createClient<FileClient>(OrvoSession::Main);
        if (!m_files)
            return false;
        QObject::connect(m_files, &FileClient::sigFileUploaded, &m_context, [this] { m_uploaded = true; });
        QObject::connect(m_files, &FileClient::sigFileUploadIncomplete, &m_context, [this] { m_failed = true; });
        // Announced once the bytes are in place.
        QObject::connect(m_files, &FileClient::sigPushFileModified, &m_context,
                         [this](const QString& guid, const QString& parent) {
                             if (!parent.isEmpty())
                                 m_announced.insert(parent, guid);
                         });
        QObject::connect(m_files, &ClientModule::sigStreamData, &m_context,
                         [this](const OrvoStreamData&, const QByteArray& data) { m_downloaded += data; });
        QObject::connect(m_files, &FileClient::sigFileDownloaded, &m_context, [this](bool success, const QString&) {
            m_downloadDone = true;
            m_failed = !success;
        });
        QObject::connect(m_files, &ClientModule::sigError, &m_context, [this] { m_failed = true; });
        for (const QString& id : FileClient::pushIds())
            m_files->listenToPushEvent(id);
        return subscribeAll(m_peer->session, FileClient::pushIds(), ServerPeer::Wait);
    }

    // The guid of the new file of the local file's bytes, attached to parent, once the server
    // has put them in place; empty when the upload failed.
    QString upload(const QString& parent, const QString& localPath)
    {
        m_uploaded = m_failed = false;
        m_announced.remove(parent);
        if (!m_files->uploadFile(parent, QStringLiteral("attachment"), localPath))
            return QString();
        const bool ended = QTest::qWaitFor(
            [&] { return m_failed || (m_uploaded && m_announced.contains(parent)); }, ServerPeer::Wait);
        return ended && !m_failed ? m_announced.value(parent) : QString();
    }

    // The bytes the server sends for the file; "<failed>" when it refused or did not answer.
    QByteArray download(const QString& guid)
    {
        m_downloaded.clear();
        m_downloadDone = m_failed = false;
        m_files->downloadFile(guid, {});
        if (!QTest::qWaitFor([this] { return m_downloadDone || m_failed; }, ServerPeer::Wait) || m_failed)
            return QByteArrayLiteral("<failed>");
        return m_downloaded;
    }

    // The figures the server tells clients: quota ("totalBytes"), usage ("usedBytes") and the
    // upload limit ("maxFileSize").
    QList<qint64> storageInfo()
    {
        const QVariantMap info = m_peer->ask(QStringLiteral("FileServer"), QStringLiteral("FileReadStorageInfo"), {})
                                     .data.value(QStringLiteral("storageInfo"))
                                     .toMap();
        QList<qint64> figures;
        for (const char* name : {"totalBytes", "usedBytes", "maxFileSize"})
            figures << info.value(QLatin1String(name), QStringLiteral("<none>")).toLongLong();
        return figures;
    }

private:
    std::unique_ptr<ServerPeer> m_peer;
    FileClient* m_files = nullptr;
    QObject m_context;
    bool m_uploaded = false;
    bool m_downloadDone = false;
    bool m_failed = false;
    QByteArray m_downloaded;
    // The file announced as modified, by parent.
    QHash<QString, QString> m_announced;
};

// The guid of a task named name, made by the session's user; empty when refused.
QString createTask(OrvoSession& session, const QString& name)
{
    const RawAnswer answer = ServerPeer::askOn(session, TaskServer, QStringLiteral("TaskCreate"),
                                               {{"properties", QVariantMap{{"name", name}}}});
    return answer.code == int(DispatchResult::OK) ? answer.data.value(QStringLiteral("guid")).toString() : QString();
}

// The names of the tasks of guids that the session's server knows, by guid.
QHash<QString, QString> taskNames(OrvoSession& session, const QStringList& guids)
{
    const RawAnswer answer = ServerPeer::askOn(session, TaskServer, QStringLiteral("TaskGetProperties"),
                                               {{"guids", guids}, {"properties", QStringList{"name"}}});
    QHash<QString, QString> names;
    for (const QVariant& object : answer.data.value(QStringLiteral("objects")).toList()) {
        const QVariantMap task = object.toMap();
        names.insert(task.value(QStringLiteral("guid")).toString(), task.value(QStringLiteral("name")).toString());
    }
    return names;
}

} // namespace

void TestServersInOneProcess::initTestCase()
{
    QVERIFY(m_userFolders.isValid());
    usePrivateUserFolders(m_userFolders.path());
}

void TestServersInOneProcess::init()
{
    if (!TestCertificate::opensslAvailable())
        QSKIP("openssl is needed for the TLS material");
    m_first = std::make_unique<TestServer>();
    QVERIFY(m_first->prepare());
    giveOwnStorage(*m_first, FirstQuota);
    QVERIFY(m_first->start());
    m_olga = AccountUsers::createUser(m_first->server()->database(), QStringLiteral("olga"), QStringLiteral("pw-olga"));
    QVERIFY(!m_olga.isEmpty());
}

void TestServersInOneProcess::cleanup()
{
    m_second.reset();
    m_first.reset();
}

void TestServersInOneProcess::giveOwnStorage(TestServer& server, qint64 quota)
{
    server.server()->config()->setFilesDirectory(storageOf(server));
    server.server()->config()->m_storageQuota = quota;
}

bool TestServersInOneProcess::makeSecond()
{
    m_second = std::make_unique<TestServer>();
    if (!m_second->prepare())
        return false;
    giveOwnStorage(*m_second, SecondQuota);
    return m_second->start();
}

bool TestServersInOneProcess::makeCopyOfFirst(const QHash<QString, QStringList>& rights)
{
    m_second = std::make_unique<TestServer>();
    if (!m_second->prepare())
        return false;
    const QString copy = m_second->server()->databasePath();
    if (!QFile::remove(copy))
        return false;
    {
        // One consistent copy of the live file, whatever its write-ahead log still holds.
        OrvoSqlQuery vacuum(m_first->server()->database());
        vacuum.prepare(QStringLiteral("VACUUM INTO ?"));
        vacuum.addBindValue(copy);
        if (!vacuum.exec())
            return false;
    }
    {
        Database db;
        db.init(copy);
        for (auto it = rights.cbegin(); it != rights.cend(); ++it) {
            if (!AccessRightsServer::SharedFunctionality(&db).setAccessRights(it.key(), it.value(), nullptr))
                return false;
        }
        db.close();
    }
    giveOwnStorage(*m_second, SecondQuota);
    return m_second->start();
}

void TestServersInOneProcess::checkLogin(const TestServer& server, const QString& name, const QString& guid)
{
    const auto peer = ServerPeer::forUser(server, name, QStringLiteral("pw-") + name);
    QVERIFY(peer->waitConnected());
    const RawAnswer answer = peer->ask(QStringLiteral("UserServer"), QStringLiteral("UserExists"), {});
    QCOMPARE(answer.code, int(DispatchResult::OK));
    QCOMPARE(answer.data.value(QStringLiteral("guid")).toString(), guid);
    QCOMPARE(answer.data.value(QStringLiteral("canLogin")).toBool(), true);
}

void TestServersInOneProcess::checkUserType(const TestServer& server, const QString& guid)
{
    Database* db = server.server()->database();
    DbEntityCache* cache = DbEntityCache::instance();
    const qint32 id = cache->entityIdFromGuid(guid, db);
    QVERIFY(id > 0);
    QCOMPARE(cache->entityTypeIdFromEntityId(id, db), qint32(EntityTypeIds::User));
    QCOMPARE(cache->entityTypeIdFromGuid(guid, db), qint32(EntityTypeIds::User));
}

void TestServersInOneProcess::firstServerKeepsItsUsers_data()
{
    QTest::addColumn<SecondServer>("second");
    QTest::newRow("second made only") << SecondServer::MadeOnly;
    QTest::newRow("second ran and went") << SecondServer::RanAndWent;
    QTest::newRow("second stopped") << SecondServer::Stopped;
    QTest::newRow("second running") << SecondServer::Running;
}

void TestServersInOneProcess::firstServerKeepsItsUsers()
{
    QFETCH(SecondServer, second);
    // Known to the cache before the second server exists.
    checkUserType(*m_first, m_olga);
    // What the first server's bundles and sessions point to: never replaced under it.
    const EntityType* userType = DbEntityCache::instance()->entityTypeFromId(EntityTypeIds::User);
    QVERIFY(userType);

    if (second == SecondServer::MadeOnly) {
        // A bare server: a TestServer's preparation would install its own TLS material.
        Server made;
        made.setApplication(new OrvoApplication);
    } else {
        QVERIFY(makeSecond());
        const QString erika = AccountUsers::createUser(m_second->server()->database(), QStringLiteral("erika"),
                                                       QStringLiteral("pw-erika"));
        QVERIFY(!erika.isEmpty());
        checkLogin(*m_second, QStringLiteral("erika"), erika);
    }
    if (second == SecondServer::RanAndWent || second == SecondServer::Stopped)
        QVERIFY(m_second->stop());
    if (second == SecondServer::RanAndWent)
        m_second.reset();

    QCOMPARE(DbEntityCache::instance()->entityTypeFromId(EntityTypeIds::User), userType);
    checkLogin(*m_first, QStringLiteral("olga"), m_olga);
    checkUserType(*m_first, m_olga);
}

void TestServersInOneProcess::serversAskedInTurnAnswerFromTheirOwnFile()
{
    QVERIFY(makeSecond());
    // The same entity ids name other users in the two files.
    const QString erika =
        AccountUsers::createUser(m_second->server()->database(), QStringLiteral("erika"), QStringLiteral("pw-erika"));
    QVERIFY(!erika.isEmpty());
    QCOMPARE(DbEntityCache::instance()->entityIdFromGuid(erika, m_second->server()->database()),
             DbEntityCache::instance()->entityIdFromGuid(m_olga, m_first->server()->database()));

    for (int turn = 0; turn < 2; ++turn) {
        checkLogin(*m_first, QStringLiteral("olga"), m_olga);
        checkUserType(*m_first, m_olga);
        checkLogin(*m_second, QStringLiteral("erika"), erika);
        checkUserType(*m_second, erika);
        QCOMPARE(DbEntityCache::instance()->entityIdFromGuid(erika, m_first->server()->database()), 0);
        QCOMPARE(DbEntityCache::instance()->entityIdFromGuid(m_olga, m_second->server()->database()), 0);
    }
}

void TestServersInOneProcess::copiedAccountAnswersFromItsOwnRights_data()
{
    QTest::addColumn<bool>("copyAskedFirst");
    QTest::newRow("first account asked first") << false;
    QTest::newRow("copy asked first") << true;
}

void TestServersInOneProcess::copiedAccountAnswersFromItsOwnRights()
{
    QFETCH(bool, copyAskedFirst);
    Database* firstDb = m_first->server()->database();
    const QString berta = AccountUsers::createUser(firstDb, QStringLiteral("berta"), passwordOf("berta"), {Login});
    const QString carl =
        AccountUsers::createUser(firstDb, QStringLiteral("carl"), passwordOf("carl"), {Login, WriteTask});
    QVERIFY(!berta.isEmpty() && !carl.isEmpty());
    // In the copy berta may write tasks, and carl may not even log in.
    QVERIFY(makeCopyOfFirst({{berta, {Login, WriteTask}}, {carl, {}}}));

    struct Turn
    {
        TestServer* server;
        QString user;
        bool mayLogIn;
        bool mayWriteTasks;
    };
    QList<Turn> turns{{m_first.get(), QStringLiteral("berta"), true, false},
                      {m_first.get(), QStringLiteral("carl"), true, true},
                      {m_second.get(), QStringLiteral("berta"), true, true},
                      {m_second.get(), QStringLiteral("carl"), false, false}};
    // Whichever account is asked first, the other must not answer from what it read.
    if (copyAskedFirst)
        std::rotate(turns.begin(), turns.begin() + 2, turns.end());
    for (int round = 0; round < 2; ++round) {
        for (const Turn& turn : qAsConst(turns)) {
            const QString on = turn.server == m_first.get() ? QStringLiteral("first") : QStringLiteral("copy");
            const auto peer = ServerPeer::forUser(*turn.server, turn.user, passwordOf(turn.user));
            QVERIFY(peer->waitConnected());
            // Without the login right a request is refused before its module sees it; with it,
            // the list asked without its parameters is the module's to refuse.
            const RawAnswer list = peer->ask(TaskServer, QStringLiteral("TaskList"), {});
            QVERIFY(list.code >= 0);
            QVERIFY2((list.code != int(DispatchResult::AccessDenied)) == turn.mayLogIn,
                     qPrintable(QStringLiteral("%1 listing on the %2: %3").arg(turn.user, on).arg(list.code)));
            const RawAnswer created = peer->ask(TaskServer, QStringLiteral("TaskCreate"),
                                                {{"properties", QVariantMap{{"name", turn.user + QLatin1Char(' ') + on}}}});
            QVERIFY2((created.code == int(DispatchResult::OK)) == turn.mayWriteTasks,
                     qPrintable(QStringLiteral("%1 creating on the %2: %3").arg(turn.user, on).arg(created.code)));
        }
    }
}

void TestServersInOneProcess::sessionsCreateAndReadOnTheirOwnAccount()
{
    // Two fresh accounts from the template: the same administrator guid and the same entity ids
    // for what is made in turn.
    QVERIFY(makeSecond());
    // The first account holds one user more (see init).
    QVERIFY(!AccountUsers::createUser(m_second->server()->database(), QStringLiteral("erika"), passwordOf("erika"))
                 .isEmpty());
    DesktopSession first;
    first.useAccount(*m_first, TestServer::adminName(), QString());
    QVERIFY(first.login());
    DesktopSession second;
    second.useAccount(*m_second, TestServer::adminName(), QString());
    QVERIFY(second.login());

    QStringList firstTasks;
    QStringList secondTasks;
    for (int turn = 0; turn < 3; ++turn) {
        firstTasks.append(createTask(first.session, QStringLiteral("Angebot Nord %1").arg(turn)));
        secondTasks.append(createTask(second.session, QStringLiteral("Angebot Süd %1").arg(turn)));
        QVERIFY(!firstTasks.last().isEmpty() && !secondTasks.last().isEmpty());
        QCOMPARE(DbEntityCache::instance()->entityIdFromGuid(firstTasks.last(), m_first->server()->database()),
                 DbEntityCache::instance()->entityIdFromGuid(secondTasks.last(), m_second->server()->database()));
    }
    const QStringList all = firstTasks + secondTasks;
    const auto checkNames = [&](OrvoSession& session, const QStringList& own, const QString& prefix) {
        const QHash<QString, QString> names = taskNames(session, all);
        QCOMPARE(names.size(), own.size());
        for (int turn = 0; turn < own.size(); ++turn)
            QCOMPARE(names.value(own.at(turn)), prefix.arg(turn));
    };
    checkNames(first.session, firstTasks, QStringLiteral("Angebot Nord %1"));
    checkNames(second.session, secondTasks, QStringLiteral("Angebot Süd %1"));

    // The second going leaves the first's session working on its own records.
    QVERIFY(second.logout());
    QVERIFY(m_second->stop());
    firstTasks.append(createTask(first.session, QStringLiteral("Angebot West")));
    QVERIFY(!firstTasks.last().isEmpty());
    const QHash<QString, QString> names = taskNames(first.session, firstTasks + secondTasks);
    QCOMPARE(names.size(), firstTasks.size());
    QCOMPARE(names.value(firstTasks.last()), QStringLiteral("Angebot West"));
    QCOMPARE(names.value(firstTasks.first()), QStringLiteral("Angebot Nord 0"));
    QVERIFY(first.logout());
}

void TestServersInOneProcess::eachServerPresentsItsOwnCertificate()
{
    // Each with the TLS material its own configuration names, which its clients pin.
    QVERIFY(makeSecond());
    QVERIFY(m_first->certificate().certificate() != m_second->certificate().certificate());
    const QString erika =
        AccountUsers::createUser(m_second->server()->database(), QStringLiteral("erika"), passwordOf("erika"));
    QVERIFY(!erika.isEmpty());
    for (int turn = 0; turn < 2; ++turn) {
        checkLogin(*m_first, QStringLiteral("olga"), m_olga);
        checkLogin(*m_second, QStringLiteral("erika"), erika);
    }
    QVERIFY(m_second->stop());
    checkLogin(*m_first, QStringLiteral("olga"), m_olga);
}

void TestServersInOneProcess::storedFilesStayWithTheirServer()
{
    // One task in both accounts (its guid too), and the next entity of each gets one id.
    QString task;
    {
        Utility::SqlUtil util(m_first->server()->database());
        task = util.createEntity(nullptr, EntityTypeIds::Task, nullptr, nullptr, TestServer::adminGuid());
    }
    QVERIFY(!task.isEmpty());
    QVERIFY(makeCopyOfFirst({}));
    QTemporaryDir local;
    QVERIFY(local.isValid());
    const QByteArray firstBytes = QByteArrayLiteral("Angebot Nord, Fassung des ersten Kontos");
    const QByteArray secondBytes = QByteArrayLiteral("Angebot Süd (Kopie)");
    for (const auto& [name, bytes] : {std::make_pair("first.txt", firstBytes), std::make_pair("second.txt", secondBytes)}) {
        QFile file(local.filePath(QLatin1String(name)));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    }

    AdminFiles first(*m_first);
    AdminFiles second(*m_second);
    QVERIFY(first.start() && second.start());
    const QString firstFile = first.upload(task, local.filePath(QStringLiteral("first.txt")));
    const QString secondFile = second.upload(task, local.filePath(QStringLiteral("second.txt")));
    QVERIFY(!firstFile.isEmpty() && !secondFile.isEmpty());
    const int id = DbEntityCache::instance()->entityIdFromGuid(firstFile, m_first->server()->database());
    QVERIFY(id > 0);
    QCOMPARE(DbEntityCache::instance()->entityIdFromGuid(secondFile, m_second->server()->database()), id);

    // Each answers its own bytes, kept in its own folder.
    QCOMPARE(first.download(firstFile), firstBytes);
    QCOMPARE(second.download(secondFile), secondBytes);
    QCOMPARE(readAll(storedPath(storageOf(*m_first), id)), firstBytes);
    QCOMPARE(readAll(storedPath(storageOf(*m_second), id)), secondBytes);

    // And its own figures.
    const auto figures = [](qint64 quota, qint64 used) { return QList<qint64>{quota, used, -1}; };
    QCOMPARE(first.storageInfo(), figures(FirstQuota, firstBytes.size()));
    QCOMPARE(second.storageInfo(), figures(SecondQuota, secondBytes.size()));

    // The second stopping, and then going, leaves the first's files and figures as they were.
    QVERIFY(m_second->stop());
    QCOMPARE(first.download(firstFile), firstBytes);
    QCOMPARE(first.storageInfo(), figures(FirstQuota, firstBytes.size()));
    m_second.reset();
    QCOMPARE(first.download(firstFile), firstBytes);
    QCOMPARE(first.storageInfo(), figures(FirstQuota, firstBytes.size()));
}

QTEST_GUILESS_MAIN(TestServersInOneProcess)
#include "tst_serversinoneprocess.moc"
