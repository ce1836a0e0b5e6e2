// Upload and download of a 50 MB stored file over one TLS connection on loopback: the client
// connection (its own thread, as in the program) against the in-process test server, whose
// session thread receives into and reads from the file pool; beside it the same bytes copied
// through a plain QSslSocket pair whose receiving end runs in a thread of its own and writes
// them to a file. Every figure is wall-clock time of the whole transfer: for an upload until
// the server has committed the file and announced it, for a download until its last byte and
// the answer have arrived.
//
// Then, through FileClient against the module "FileServer": a 64 KiB upload into a pool of 10
// files beside the same upload into pools of 10,000 and 100,000 files (every upload announces the
// pool's usage, which the pool keeps instead of walking the tree; the figure runs from the
// request to the "FileModified" push, and the first run of each pool counts it once), and "FileList"
// of a 1,000-node project tree with a file on every node beside the files of one task of it.

#include "benchlog.h"
#include "benchserver.h"

#include "connection/clientmodule.h"
#include "db/database.h"
#include "files/dbfile.h"
#include "files/dbfilepool.h"
#include "files/fileclient.h"
#include "files/ifilehandler.h"
#include "functions/serverfunction.h"
#include "functions/servermodule.h"
#include "protocol/dispatchresult.h"
#include "protocol/pushevent.h"
#include "protocol/requestevent.h"
#include "schema/sqlutil.h"
#include "session/client.h"
#include "session/orvosession.h"
#include "session/session.h"
#include "support/modulerequestclient.h"
#include "support/pushsubscription.h"
#include "support/streamupload.h"
#include "support/taskaccount.h"
#include "support/testserver.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryFile>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>

#include <unistd.h>

using namespace AppServer;

namespace {

constexpr qint64 FileSize = 50 * 1000 * 1000;
constexpr int Runs = 3;
constexpr int Wait = 60000;
constexpr int ChunkSize = 65535;

// "FileTest" / "FileOpen": the open request of the file module, handed to the file handlers.
class FileOpenFunction : public ServerFunction
{
public:
    QString signature() const override { return QStringLiteral("FileOpen"); }

    void onDoStuff(ProtocolEvent* event) override
    {
        auto* request = qobject_cast<RequestEvent*>(event);
        if (!request)
            return;
        auto* result = new DispatchResult(event);
        auto text = [request](const char* name) { return request->param(QLatin1String(name)).value.toString(); };
        const auto mode = IFileHandler::OpenMode(request->param(QStringLiteral("mode")).value.toInt());
        const QSharedPointer<IFileHandler> handler =
            IFileHandler::create(mode, request->session()->database(), text("parentGuid"), text("context"));
        IFileHandler* raw = handler.data();
        m_handlers.insert(raw, handler);
        connect(raw, &IFileHandler::fileOpenDone, this, [this, raw, event, result] {
            Q_EMIT sigDone(event, result);
            QMetaObject::invokeMethod(this, [this, raw] { m_handlers.remove(raw); }, Qt::QueuedConnection);
        });
        handler->fileOpen(text("guid"), text("parentGuid"), text("context"), text("fileName"), QString(), mode,
                          request, result, this);
    }

private:
    QHash<IFileHandler*, QSharedPointer<IFileHandler>> m_handlers;
};

class FileTestServer : public ServerModule
{
public:
    QString name() const override { return QStringLiteral("FileTest"); }
    void createFunctions() override { registerFunction(new FileOpenFunction); }
};

bool waitFor(const std::function<bool()>& done)
{
    return QTest::qWaitFor(done, Wait);
}

// The system's path: open request, stream, commit (upload) or stream and answer (download).
class SystemTransfer
{
public:
    bool setUp(TestServer& server, const QString& parent)
    {
        m_parent = parent;
        m_session.setTrustedCertificates({server.certificate().certificate()});
        *m_session.authData() = AuthData(TestServer::adminName(), TestServer::adminPassForm());
        Client* connection = m_session.connection(OrvoSession::Main);
        connection->connectToHostSsl(QStringLiteral("127.0.0.1"), server.port());
        if (!waitFor([connection] { return connection->connectionState() == Client::ConnectionState::Connected; }))
            return false;
        m_client = m_session.createClient<ModuleRequestClient>(OrvoSession::Main);
        if (!m_client)
            return false;
        m_client->setUp(
            QStringLiteral("FileTest"), &m_context,
            [this](const QString&, int code, const QVariantMap& data) {
                m_code = code;
                m_guid = data.value(QStringLiteral("guid")).toString();
                ++m_answers;
            },
            [this](const PushListener::Push& push) {
                if (push.event == QLatin1String("FileModified"))
                    ++m_modified;
            });
        QObject::connect(m_client, &ClientModule::sigStreamData, &m_context,
                         [this](const OrvoStreamData&, const QByteArray& data) { m_received += data.size(); });
        const QString id = PushEvent::makeId(QStringLiteral("FileTest"), QStringLiteral("FileOpen"),
                                             QStringLiteral("FileModified"));
        m_client->listenToPushEvent(id);
        return subscribeAll(m_session, {id}, Wait);
    }

    // Seconds for the upload of path; negative on failure. Leaves the file's guid.
    double upload(const QString& path)
    {
        const int answers = m_answers;
        const int modified = m_modified;
        QElapsedTimer timer;
        timer.start();
        const QString requestId = m_client->request(QStringLiteral("FileOpen"),
                                                    {{QStringLiteral("mode"), IFileHandler::New},
                                                     {QStringLiteral("parentGuid"), m_parent},
                                                     {QStringLiteral("context"), QStringLiteral("attachment")},
                                                     {QStringLiteral("fileName"), QStringLiteral("bench.bin")}});
        if (!waitFor([&] { return m_answers > answers; }) || m_code != DispatchResult::OK)
            return -1;
        const StreamUpload stream(m_session.connection(OrvoSession::Main), requestId, path);
        if (!waitFor([&] { return m_modified > modified; }))
            return -1;
        return timer.nsecsElapsed() / 1e9;
    }

    double download()
    {
        const int answers = m_answers;
        m_received = 0;
        QElapsedTimer timer;
        timer.start();
        m_client->request(QStringLiteral("FileOpen"),
                          {{QStringLiteral("mode"), IFileHandler::Read}, {QStringLiteral("guid"), m_guid}});
        if (!waitFor([&] { return m_answers > answers; }) || m_code != DispatchResult::OK || m_received != FileSize)
            return -1;
        return timer.nsecsElapsed() / 1e9;
    }

private:
    OrvoSession m_session;
    ModuleRequestClient* m_client = nullptr;
    // Where the answers, pushes and stream bytes are taken in the main thread.
    QObject m_context;
    QString m_parent;
    QString m_guid;
    int m_code = -1;
    int m_answers = 0;
    int m_modified = 0;
    qint64 m_received = 0;
};

// The receiving end of the plain copy, in a thread of its own: writes what arrives to a file.
class PlainReceiver : public QObject
{
public:
    PlainReceiver(const TestCertificate& certificate, const QString& target)
        : m_certificate(certificate)
        , m_target(target)
    {
    }

    void accept(qintptr descriptor)
    {
        m_socket = new QSslSocket(this);
        m_socket->setSocketDescriptor(descriptor);
        m_socket->setSslConfiguration(m_certificate.serverConfiguration());
        connect(m_socket, &QSslSocket::readyRead, this, [this] {
            const QByteArray bytes = m_socket->readAll();
            m_file.write(bytes);
            m_received += bytes.size();
        });
        m_socket->startServerEncryption();
    }

    void restart()
    {
        m_file.close();
        m_file.setFileName(m_target);
        m_file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        m_received = 0;
    }
    void flush() { m_file.flush(); }

    std::atomic<qint64> m_received{0};

private:
    const TestCertificate& m_certificate;
    QString m_target;
    QSslSocket* m_socket = nullptr;
    QFile m_file;
};

class DescriptorServer : public QTcpServer
{
public:
    std::function<void(qintptr)> onDescriptor;

protected:
    void incomingConnection(qintptr descriptor) override { onDescriptor(descriptor); }
};

// The same bytes through a plain QSslSocket: read from the file in pieces of ChunkSize, one
// piece per write report, into the receiving end, which writes them to a file.
class PlainTransfer
{
public:
    ~PlainTransfer()
    {
        m_thread.quit();
        m_thread.wait();
    }

    bool setUp(const TestCertificate& certificate, const QString& target)
    {
        m_receiver = new PlainReceiver(certificate, target);
        m_receiver->moveToThread(&m_thread);
        QObject::connect(&m_thread, &QThread::finished, m_receiver, &QObject::deleteLater);
        m_thread.start();
        m_server.onDescriptor = [this](qintptr descriptor) {
            QMetaObject::invokeMethod(m_receiver, [this, descriptor] { m_receiver->accept(descriptor); });
        };
        if (!m_server.listen(QHostAddress::LocalHost))
            return false;
        m_client.setSslConfiguration(certificate.clientConfiguration());
        m_client.connectToHostEncrypted(QStringLiteral("127.0.0.1"), m_server.serverPort());
        return waitFor([this] { return m_client.isEncrypted(); });
    }

    double copy(const QString& path)
    {
        QMetaObject::invokeMethod(m_receiver, [this] { m_receiver->restart(); }, Qt::BlockingQueuedConnection);
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        QElapsedTimer timer;
        timer.start();
        auto sendPiece = [&] {
            if (!file.atEnd())
                m_client.write(file.read(ChunkSize));
        };
        const auto written = QObject::connect(&m_client, &QSslSocket::bytesWritten, sendPiece);
        sendPiece();
        const bool ok = waitFor([this] { return m_receiver->m_received == FileSize; });
        QMetaObject::invokeMethod(m_receiver, [this] { m_receiver->flush(); }, Qt::BlockingQueuedConnection);
        QObject::disconnect(written);
        return ok ? timer.nsecsElapsed() / 1e9 : -1;
    }

private:
    QThread m_thread;
    PlainReceiver* m_receiver = nullptr;
    DescriptorServer m_server;
    QSslSocket m_client;
};

double megabytesPerSecond(double seconds)
{
    return seconds > 0 ? FileSize / 1e6 / seconds : 0;
}

double best(const QList<double>& seconds)
{
    double result = -1;
    for (double value : seconds) {
        if (value <= 0)
            return -1;
        result = result < 0 ? value : std::min(result, value);
    }
    return result;
}

constexpr int SmallUpload = 64 * 1024;
constexpr int SmallRuns = 15;
constexpr int ListRuns = 20;

// A project with 9 sub-projects of 10 tasks with 10 subtasks each (1,000 nodes), one stored file
// of 1 KiB on every node; leaf is one of the subtasks. Written before the server starts.
struct ProjectTree
{
    QString root;
    QString leaf;
    int files = 0;

    bool build(Database* db)
    {
        TaskAccount labels;
        const QByteArray content(1024, 'x');
        const auto node = [&](const QString& label, qint32 type, const QString& parent) {
            if (!labels.addEntity(db, label, type) || (!parent.isEmpty() && !labels.addChild(db, parent, label)))
                return false;
            DbFile file(db);
            if (!file.openNew(labels.guid(label), QStringLiteral("attachment"), TestServer::adminGuid()))
                return false;
            file.write(content);
            ++files;
            return file.close();
        };
        if (!node(QStringLiteral("R"), TaskAccount::ProjectType, QString()))
            return false;
        for (int p = 0; p < 9; ++p) {
            const QString project = QStringLiteral("R%1").arg(p);
            if (!node(project, TaskAccount::ProjectType, QStringLiteral("R")))
                return false;
            for (int t = 0; t < 10; ++t) {
                const QString task = QStringLiteral("%1-%2").arg(project).arg(t);
                if (!node(task, TaskAccount::TaskType, project))
                    return false;
                for (int u = 0; u < 10; ++u) {
                    if (!node(QStringLiteral("%1-%2").arg(task).arg(u), TaskAccount::TaskType, task))
                        return false;
                }
            }
        }
        root = labels.guid(QStringLiteral("R"));
        leaf = labels.guid(QStringLiteral("R4-5-5"));
        return true;
    }
};

// Fills pool below its current base path with count files of 1 KiB, laid out as the pool lays
// out its own, under ids no entity has.
bool fillPool(DbFilePool* pool, int count)
{
    const QByteArray content(1024, 'p');
    for (int i = 0; i < count; ++i) {
        const int id = 5000000 + i;
        QFile file(pool->filePath(id));
        if (!QDir().mkpath(pool->directoryPath(id)) || !file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            return false;
    }
    // Handed to the disk before the timed uploads: the commit of their database rows would
    // otherwise wait for the file system to write out the whole fresh pool first.
    ::sync();
    return true;
}

// The admin's FileClient on a connection of its own, with the pushes it needs.
class FileClientBench
{
public:
    bool setUp(TestServer& server)
    {
        if (!connectBenchSession(m_session, server, AuthData(TestServer::adminName(), TestServer::adminPassForm()),
                                 m_waiter))
            return false;
        m_files = m_session.createClient<FileClient>(OrvoSession::Main);
        if (!m_files)
            return false;
        const QStringList ids = FileClient::pushIds();
        for (const QString& id : ids)
            m_files->listenToPushEvent(id);
        QObject::connect(m_files, &FileClient::sigPushFileModified, &m_context,
                         [this](const QString&, const QString&, const QString&, const QString&) { arrived(); });
        QObject::connect(m_files, &FileClient::sigFileList, &m_context, [this](const QJsonArray& objects) {
            m_listed = objects.size();
            arrived();
        });
        QObject::connect(m_files, &ClientModule::sigAnyRequestError, &m_context, [this] {
            m_failed = true;
            arrived();
        });
        return subscribeAll(m_session, ids, Wait);
    }

    ~FileClientBench()
    {
        if (m_files)
            m_files->setDone();
    }

    // Milliseconds from the request to the upload's announcement; negative on failure.
    double upload(const QString& parent, const QString& path)
    {
        const int target = m_events + 1;
        QElapsedTimer timer;
        timer.start();
        if (!m_files->uploadFile(parent, QStringLiteral("attachment"), path))
            return -1;
        return m_waiter.waitFor(&m_events, target) && !m_failed ? timer.nsecsElapsed() / 1e6 : -1;
    }

    // Milliseconds of one "FileList" with descendants; listed receives the count of files.
    double list(const QString& source, int* listed)
    {
        const int target = m_events + 1;
        QElapsedTimer timer;
        timer.start();
        m_files->listFiles(source, {QString(), QString(), {QStringLiteral("name")}});
        if (!m_waiter.waitFor(&m_events, target) || m_failed)
            return -1;
        *listed = m_listed;
        return timer.nsecsElapsed() / 1e6;
    }

private:
    void arrived()
    {
        ++m_events;
        m_waiter.notify();
    }

    OrvoSession m_session;
    FileClient* m_files = nullptr;
    QObject m_context;
    BenchWaiter m_waiter{Wait};
    int m_events = 0;
    int m_listed = 0;
    bool m_failed = false;
};

// Median and least of the figures; both negative when any failed.
struct Spread
{
    double median = -1;
    double least = -1;
};

Spread spreadOf(QList<double> values)
{
    if (values.isEmpty() || *std::min_element(values.cbegin(), values.cend()) <= 0)
        return {};
    std::sort(values.begin(), values.end());
    return {values.at(values.size() / 2), values.first()};
}

// A 64 KiB upload into the server's pool, moved to basePath and filled with poolSize files,
// SmallRuns times.
Spread uploadsIntoPool(FileClientBench& bench, DbFilePool* pool, const QString& basePath, int poolSize,
                       const QString& parent, const QString& source)
{
    pool->setBasePath(basePath);
    if (!fillPool(pool, poolSize))
        return {};
    QList<double> figures;
    for (int run = 0; run < SmallRuns; ++run)
        figures << bench.upload(parent, source);
    return spreadOf(figures);
}

Spread listings(FileClientBench& bench, const QString& source, int* listed)
{
    QList<double> figures;
    for (int run = 0; run < ListRuns; ++run)
        figures << bench.list(source, listed);
    return spreadOf(figures);
}

} // namespace

int main(int argc, char** argv)
{
    BenchApplication app(argc, argv);
    TestServer server([](QList<ServerModule*>& modules) { modules << new FileTestServer; });
    QString parent;
    ProjectTree tree;
    const bool started = startBenchServer(server, [&parent, &tree](const QString& path) {
        Database db;
        db.init(path);
        parent = Utility::SqlUtil(&db).createEntity(nullptr, 7, nullptr, nullptr, TestServer::adminGuid());
        return !parent.isEmpty() && tree.build(&db);
    });
    if (!started)
        return 1;

    QTemporaryFile source;
    source.open();
    {
        QByteArray piece(1 << 20, Qt::Uninitialized);
        for (int i = 0; i < piece.size(); ++i)
            piece[i] = char((i * 2654435761u) >> 24);
        for (qint64 left = FileSize; left > 0; left -= piece.size())
            source.write(piece.left(int(std::min<qint64>(left, piece.size()))));
        source.flush();
    }

    SystemTransfer system;
    PlainTransfer plain;
    if (!system.setUp(server, parent) || !plain.setUp(server.certificate(), server.path() + QStringLiteral("/plain.bin"))) {
        std::fprintf(stderr, "set-up failed\n");
        return 1;
    }

    QList<double> uploads, downloads, copies;
    for (int run = 0; run < Runs; ++run) {
        uploads << system.upload(source.fileName());
        downloads << system.download();
        copies << plain.copy(source.fileName());
    }
    const double upload = megabytesPerSecond(best(uploads));
    const double download = megabytesPerSecond(best(downloads));
    const double copy = megabytesPerSecond(best(copies));
    std::printf("A %.0f MB file over one TLS connection on loopback, best of %d runs:\n", FileSize / 1e6, Runs);
    std::printf("  upload   %8.1f MB/s   plain QSslSocket copy %8.1f MB/s   ratio %.2f\n", upload, copy,
                copy > 0 ? upload / copy : 0);
    std::printf("  download %8.1f MB/s   plain QSslSocket copy %8.1f MB/s   ratio %.2f\n", download, copy,
                copy > 0 ? download / copy : 0);

    FileClientBench files;
    QTemporaryFile small;
    small.open();
    small.write(QByteArray(SmallUpload, 's'));
    small.flush();
    if (!files.setUp(server)) {
        std::fprintf(stderr, "file client set-up failed\n");
        return 1;
    }
    DbFilePool* pool = server.filePool();
    const QString mainPool = pool->basePath();
    const Spread fewFiles =
        uploadsIntoPool(files, pool, server.path() + QStringLiteral("/pool10"), 10, parent, small.fileName());
    const Spread manyFiles =
        uploadsIntoPool(files, pool, server.path() + QStringLiteral("/pool10000"), 10000, parent, small.fileName());
    const Spread mostFiles =
        uploadsIntoPool(files, pool, server.path() + QStringLiteral("/pool100000"), 100000, parent, small.fileName());
    pool->setBasePath(mainPool);
    std::printf("A %d KiB upload through FileClient, request to announcement, median (least) of %d runs:\n",
                SmallUpload / 1024, SmallRuns);
    std::printf("  pool of 10 files     %8.2f ms (%.2f)\n", fewFiles.median, fewFiles.least);
    std::printf("  pool of 10,000 files %8.2f ms (%.2f)   ratio %.2f\n", manyFiles.median, manyFiles.least,
                fewFiles.median > 0 ? manyFiles.median / fewFiles.median : 0);
    std::printf("  pool of 100,000 files %7.2f ms (%.2f)   ratio %.2f\n", mostFiles.median, mostFiles.least,
                fewFiles.median > 0 ? mostFiles.median / fewFiles.median : 0);

    int treeListed = 0;
    int taskListed = 0;
    const Spread wholeTree = listings(files, tree.root, &treeListed);
    const Spread oneTask = listings(files, tree.leaf, &taskListed);
    std::printf("\"FileList\" with descendants and \"name\", as the administrator, median (least) of %d runs:\n",
                ListRuns);
    std::printf("  project tree of 1,000 nodes (%d files) %8.2f ms (%.2f)\n", treeListed, wholeTree.median,
                wholeTree.least);
    std::printf("  one task (%d file)                     %8.2f ms (%.2f)   ratio %.1f\n", taskListed,
                oneTask.median, oneTask.least, oneTask.median > 0 ? wholeTree.median / oneTask.median : 0);
    const bool filesMeasured = fewFiles.median > 0 && manyFiles.median > 0 && mostFiles.median > 0
                               && wholeTree.median > 0 && oneTask.median > 0 && treeListed == tree.files
                               && taskListed == 1;

    server.stop();
    return upload > 0 && download > 0 && copy > 0 && filesMeasured ? 0 : 1;
}
