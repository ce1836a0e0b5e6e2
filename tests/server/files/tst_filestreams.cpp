// Uploads and downloads of stored files over a real TLS connection: a test module opens files
// through the file handlers; the client uploads with ClientStreamSender and reads downloads
// from its module's stream signals.

#include "db/database.h"
#include "db/orvosqlquery.h"
#include "files/abstractserverstreamreceiver.h"
#include "files/dbfile.h"
#include "files/dbfilepool.h"
#include "files/ifilehandler.h"
#include "files/serverstreamsender.h"
#include "functions/serverfunction.h"
#include "functions/servermodule.h"
#include "protocol/authdata.h"
#include "protocol/dispatchresult.h"
#include "protocol/pushevent.h"
#include "protocol/requestevent.h"
#include "schema/sqlutil.h"
#include "session/client.h"
#include "session/orvosession.h"
#include "session/session.h"
#include "support/messagecapture.h"
#include "support/modulerequestclient.h"
#include "support/pushlog.h"
#include "support/pushsubscription.h"
#include "support/streamupload.h"
#include "support/testserver.h"

#include <QBuffer>
#include <QDirIterator>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTemporaryFile>
#include <QTest>
#include <QtEndian>

#include <memory>
#include <utility>

using namespace AppServer;

namespace {

constexpr qint32 TaskType = 7;
constexpr int Wait = 20000;
// Larger than everything the loopback's socket buffers can hold, so a download of that size
// cannot complete while the peer reads nothing.
constexpr int BeyondSocketBuffers = 32 * 1024 * 1024;
const QString Attachment = QStringLiteral("attachment");

// Server side: "FileOpen" hands the request to the file handler of its parent; "Ping" answers
// whether a stream held the connection's channel while it ran.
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
        handler->fileOpen(text("guid"), text("parentGuid"), text("context"), text("fileName"),
                          text("overwriteFileGuid"), mode, request, result, this);
    }

private:
    QHash<IFileHandler*, QSharedPointer<IFileHandler>> m_handlers;
};

class PingFunction : public ServerFunction
{
public:
    QString signature() const override { return QStringLiteral("Ping"); }

    // Released once for every ping handled, so that a test can wait until the server has seen
    // one even while the answer is held back.
    static QSemaphore& handled()
    {
        static QSemaphore semaphore;
        return semaphore;
    }

    void onDoStuff(ProtocolEvent* event) override
    {
        auto* result = new DispatchResult(event, DispatchResult::OK);
        Client* channel = event->session() ? event->session()->client() : nullptr;
        result->createData(QStringLiteral("channelLocked")).setValue(channel && channel->lockedChannel() != 0);
        Q_EMIT sigDone(event, result);
        handled().release();
    }
};

class FileTestServer : public ServerModule
{
public:
    QString name() const override { return QStringLiteral("FileTest"); }
    void createFunctions() override
    {
        registerFunction(new FileOpenFunction);
        registerFunction(new PingFunction);
    }
};

// A file whose announced size exceeds its bytes by extra: its upload stops short.
class ShortFile : public QFile
{
public:
    ShortFile(const QString& name, qint64 extra)
        : QFile(name)
        , m_extra(extra)
    {
    }
    qint64 size() const override { return QFile::size() + m_extra; }

private:
    qint64 m_extra;
};

QByteArray randomBytes(int size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    for (int i = 0; i < size; ++i)
        bytes[i] = char(generator.generate() & 0xFF);
    return bytes;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Bytes of every file below path.
qint64 bytesOnDisk(const QString& path)
{
    qint64 total = 0;
    QDirIterator it(path, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        total += it.fileInfo().size();
    }
    return total;
}

// A JPEG of width x height whose left half is red and right half blue, carrying the EXIF
// orientation (APP1 segment inserted right after SOI).
QByteArray jpegWithOrientation(int width, int height, quint16 orientation)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QPainter(&image).fillRect(0, 0, width / 2, height, Qt::red);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 95);

    QByteArray tiff("MM\x00\x2a\x00\x00\x00\x08", 8); // big-endian header, IFD at offset 8
    tiff.append("\x00\x01", 2);                          // one entry
    tiff.append("\x01\x12\x00\x03\x00\x00\x00\x01", 8);  // orientation, SHORT, count 1
    tiff.append(char(orientation >> 8)).append(char(orientation & 0xFF)).append("\x00\x00", 2);
    tiff.append("\x00\x00\x00\x00", 4);                  // no next IFD
    const QByteArray exif = QByteArray("Exif\x00\x00", 6) + tiff;
    QByteArray segment("\xFF\xE1", 2);
    const quint16 length = quint16(exif.size() + 2);
    segment.append(char(length >> 8)).append(char(length & 0xFF)).append(exif);
    return jpeg.left(2) + segment + jpeg.mid(2);
}

} // namespace

class TestFileStreams : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void uploadAndDownload_data();
    void uploadAndDownload();
    void keepAlivesCrossAnUpload();
    void brokenUploadLeavesNoTrace_data();
    void brokenUploadLeavesNoTrace();
    void limits_data();
    void limits();
    void pictureGetsUprightPreview();
    void requestDuringDownloadIsAnsweredAfterIt();
    void stalledDownloadEndsTheConnection();

private:
    struct Answer
    {
        int code = -1;
        QVariantMap data;
    };
    Answer ask(const QString& function, const QVariantMap& params, QString* requestId = nullptr);
    // Opens a new file (overwrite empty) or a replacement and streams source; the open's answer.
    Answer upload(const QByteArray& source, const QString& overwrite = QString(), qint64 shortBy = 0);
    QByteArray download(const QString& guid);
    // The data of the pushes of that name received since the last clear.
    QList<QVariantMap> pushes(const QString& name) const { return m_pushes.dataOfEvent(name); }
    QList<QVariantMap> modified() const { return pushes(QStringLiteral("FileModified")); }
    qint32 entityId(const QString& guid);
    QString diskPath(const QString& guid) { return m_server->filePool()->filePath(entityId(guid)); }

    std::unique_ptr<TestServer> m_server;
    std::unique_ptr<OrvoSession> m_session;
    std::unique_ptr<Database> m_db;
    ModuleRequestClient* m_listener = nullptr;
    PushLog m_pushes;
    // Everything the listener reports reaches the test thread queued, in the order of arrival:
    // answers by request id, stream bytes and the order of both.
    QHash<QString, Answer> m_answers;
    QByteArray m_streamBytes;
    QStringList m_arrivals;
    QString m_parent;
};

void TestFileStreams::initTestCase()
{
    if (!TestCertificate::opensslAvailable())
        QSKIP("openssl is needed for the TLS material");
    m_server = std::make_unique<TestServer>([](QList<ServerModule*>& modules) { modules << new FileTestServer; });
    QVERIFY(m_server->prepare());
    {
        Database db;
        db.init(m_server->server()->config()->m_dbLocation);
        QVERIFY(db.isOpen());
        m_parent = Utility::SqlUtil(&db).createEntity(nullptr, TaskType, nullptr, nullptr, TestServer::adminGuid());
        QVERIFY(!m_parent.isEmpty());
    }
    QVERIFY(m_server->start());
    m_db = std::make_unique<Database>();
    m_db->init(m_server->server()->config()->m_dbLocation);

    m_session = std::make_unique<OrvoSession>();
    *m_session->authData() = AuthData(TestServer::adminName(), TestServer::adminPassForm());
    m_session->setTrustedCertificates({m_server->certificate().certificate()});
    Client* connection = m_session->connection(OrvoSession::Main);
    connection->connectToHostSsl(QStringLiteral("127.0.0.1"), m_server->port());
    QTRY_VERIFY_WITH_TIMEOUT(connection->connectionState() == Client::ConnectionState::Connected, Wait);

    m_listener = m_session->createClient<ModuleRequestClient>(OrvoSession::Main);
    QVERIFY(m_listener);
    m_listener->setUp(
        QStringLiteral("FileTest"), this,
        [this](const QString& id, int code, const QVariantMap& data) {
            m_answers.insert(id, {code, data});
            m_arrivals << id;
        },
        [this](const PushListener::Push& push) { m_pushes.append(push); });
    connect(m_listener, &ClientModule::sigStreamData, this, [this](const OrvoStreamData&, const QByteArray& data) {
        m_streamBytes += data;
        if (m_arrivals.isEmpty() || m_arrivals.last() != QLatin1String("data"))
            m_arrivals << QStringLiteral("data");
    });
    const QStringList ids = {PushEvent::makeId(QStringLiteral("FileTest"), QStringLiteral("FileOpen"),
                                               QStringLiteral("FileModified")),
                             PushEvent::makeId(QStringLiteral("FileServer"), QStringLiteral("FileReadStorageInfo"),
                                               QStringLiteral("StorageInfoChanged"))};
    for (const QString& id : ids) {
        m_listener->listenToPushEvent(id);
        QVERIFY(subscribeAll(*m_session, {id}, Wait));
    }
}

void TestFileStreams::init()
{
    m_server->filePool()->setMaxFileSize(-1);
    m_server->filePool()->setStorageQuota(-1);
    AbstractServerStreamReceiver::setReceiveTimeout(AbstractServerStreamReceiver::DefaultReceiveTimeout);
    m_pushes.clear();
}

void TestFileStreams::cleanupTestCase()
{
    m_session.reset();
    m_db.reset();
    m_server.reset();
}

TestFileStreams::Answer TestFileStreams::ask(const QString& function, const QVariantMap& params, QString* requestId)
{
    const QString id = m_listener->request(function, params);
    if (requestId)
        *requestId = id;
    if (!QTest::qWaitFor([&] { return m_answers.contains(id); }, Wait))
        return {};
    return m_answers.value(id);
}

TestFileStreams::Answer TestFileStreams::upload(const QByteArray& source, const QString& overwrite, qint64 shortBy)
{
    QString requestId;
    const Answer opened =
        ask(QStringLiteral("FileOpen"),
            {{QStringLiteral("mode"), overwrite.isEmpty() ? IFileHandler::New : IFileHandler::Replace},
             {QStringLiteral("parentGuid"), m_parent}, {QStringLiteral("context"), Attachment},
             {QStringLiteral("fileName"), QStringLiteral("upload.bin")}, {QStringLiteral("overwriteFileGuid"), overwrite}},
            &requestId);
    if (opened.code != DispatchResult::OK)
        return opened;

    auto* temp = new QTemporaryFile(this);
    temp->open();
    temp->write(source);
    temp->close();
    StreamUpload upload(m_session->connection(OrvoSession::Main), requestId,
                        [&] { return new ShortFile(temp->fileName(), shortBy); });
    if (!upload.waitForEnd(Wait))
        qWarning("upload did not end");
    return opened;
}

QByteArray TestFileStreams::download(const QString& guid)
{
    m_streamBytes.clear();
    const Answer answer = ask(QStringLiteral("FileOpen"), {{QStringLiteral("mode"), IFileHandler::Read}, {QStringLiteral("guid"), guid}});
    return answer.code == DispatchResult::OK ? m_streamBytes : QByteArray("<no download>");
}

qint32 TestFileStreams::entityId(const QString& guid)
{
    OrvoSqlQuery query(m_db.get());
    query.prepare(QStringLiteral("SELECT entity_id FROM entity_data WHERE guid = ?"));
    query.bindValue(0, guid);
    return query.exec() && query.next() ? query.value(0).toInt() : 0;
}

void TestFileStreams::uploadAndDownload_data()
{
    QTest::addColumn<int>("size");
    QTest::newRow("empty") << 0;
    QTest::newRow("one piece") << 65535;
    QTest::newRow("one piece and a byte") << 65536;
    QTest::newRow("5 MB") << 5 * 1024 * 1024;
}

void TestFileStreams::uploadAndDownload()
{
    QFETCH(int, size);
    const QByteArray source = randomBytes(size, quint32(size));
    const Answer opened = upload(source);
    QCOMPARE(opened.code, int(DispatchResult::OK));
    const QString guid = opened.data.value(QStringLiteral("guid")).toString();
    QTRY_COMPARE_WITH_TIMEOUT(modified().value(0).value(QStringLiteral("guid")).toString(), guid, Wait);
    QCOMPARE(modified().size(), 1);

    QCOMPARE(diskPath(guid), QStringLiteral("%1/files/%2/%3").arg(m_server->path()).arg(entityId(guid) / 1000).arg(entityId(guid)));
    QCOMPARE(readAll(diskPath(guid)), source);
    QVERIFY(!QFile::exists(diskPath(guid) + QStringLiteral(".incomplete")));
    {
        // A query holds the process-wide database lock while it lives: keep it short.
        OrvoSqlQuery hash(m_db.get());
        QVERIFY(hash.prepare(QStringLiteral("SELECT field_value FROM field_contenthash_data WHERE entity_id = ?")));
        hash.bindValue(0, entityId(guid));
        QVERIFY(hash.exec() && hash.next());
        QCOMPARE(hash.value(0).toString(), DbFile::contentHashText(DbFile::contentHash(source)));
    }

    QCOMPARE(download(guid), source);
}

// The connection's keep-alives fall due all through the upload; none may land inside the
// stream's frame, which the server would store as part of the file.
void TestFileStreams::keepAlivesCrossAnUpload()
{
    Client* connection = m_session->connection(OrvoSession::Main);
    const auto restore = qScopeGuard([] { Client::setKeepAliveInterval(Client::DefaultKeepAliveInterval); });
    Client::setKeepAliveInterval(1);
    const quint64 before = connection->keepAlivesSent();
    // Many chunks of the sender, each one a write of its own.
    const QByteArray source = randomBytes(3 * 1024 * 1024 + 17, 47);
    const Answer opened = upload(source);
    QCOMPARE(opened.code, int(DispatchResult::OK));
    const QString guid = opened.data.value(QStringLiteral("guid")).toString();
    QTRY_COMPARE_WITH_TIMEOUT(modified().value(0).value(QStringLiteral("guid")).toString(), guid, Wait);
    QCOMPARE(readAll(diskPath(guid)), source);
    QVERIFY(connection->keepAlivesSent() > before);
    // And the connection still serves.
    QCOMPARE(download(guid), source);
}

void TestFileStreams::brokenUploadLeavesNoTrace_data()
{
    QTest::addColumn<bool>("replace");
    QTest::newRow("new file") << false;
    QTest::newRow("replacement") << true;
}

void TestFileStreams::brokenUploadLeavesNoTrace()
{
    QFETCH(bool, replace);
    const QByteArray old = randomBytes(100000, 7);
    QString existing;
    if (replace) {
        existing = upload(old).data.value(QStringLiteral("guid")).toString();
        QTRY_COMPARE_WITH_TIMEOUT(modified().size(), 1, Wait);
        m_pushes.clear();
    }
    AbstractServerStreamReceiver::setReceiveTimeout(1000);

    // The stream announces 1,000 bytes more than it carries, then stalls.
    const Answer opened = upload(randomBytes(200000, 8), existing, 1000);
    QCOMPARE(opened.code, int(DispatchResult::OK));
    const QString guid = opened.data.value(QStringLiteral("guid")).toString();
    const QString path = diskPath(guid);
    QVERIFY(entityId(guid) > 0);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path + QStringLiteral(".incomplete")), Wait);
    // Until a commit, readers get the old bytes.
    if (replace) {
        DbFile reader(m_db.get());
        QVERIFY(reader.openRead(guid));
        QByteArray read;
        for (QByteArray chunk = reader.read(); !chunk.isEmpty(); chunk = reader.read())
            read += chunk;
        QCOMPARE(read, old);
    }

    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(path + QStringLiteral(".incomplete")), Wait);
    QCOMPARE(QFile::exists(path), replace);
    if (replace)
        QCOMPARE(readAll(path), old);
    QCOMPARE(entityId(guid) > 0, replace);
    // The connection is in step again.
    QCOMPARE(ask(QStringLiteral("Ping"), {}).code, int(DispatchResult::OK));
    QCOMPARE(modified().size(), 0);
}

void TestFileStreams::limits_data()
{
    QTest::addColumn<qint64>("maxFileSize");
    QTest::addColumn<bool>("quotaReached");
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("stored");

    QTest::newRow("exactly the maximum") << qint64(70000) << false << 70000 << true;
    QTest::newRow("a byte over the maximum") << qint64(70000) << false << 70001 << false;
    // Refused early, with most of the stream still to come.
    QTest::newRow("far over the maximum") << qint64(70000) << false << 300000 << false;
    QTest::newRow("no maximum") << qint64(-1) << false << 300000 << true;
    QTest::newRow("quota reached") << qint64(-1) << true << 10 << false;
}

void TestFileStreams::limits()
{
    QFETCH(qint64, maxFileSize);
    QFETCH(bool, quotaReached);
    QFETCH(int, size);
    QFETCH(bool, stored);

    m_server->filePool()->setMaxFileSize(maxFileSize);
    if (quotaReached)
        m_server->filePool()->setStorageQuota(m_server->filePool()->readStorageInfo(false).usage);
    const qint64 usageBefore = bytesOnDisk(m_server->filePool()->basePath());

    const QByteArray source = randomBytes(size, 9);
    const Answer opened = upload(source);
    if (quotaReached) {
        QCOMPARE(opened.code, int(DispatchResult::ExecError));
    } else {
        QCOMPARE(opened.code, int(DispatchResult::OK));
        const QString guid = opened.data.value(QStringLiteral("guid")).toString();
        if (stored) {
            QTRY_COMPARE_WITH_TIMEOUT(modified().size(), 1, Wait);
            QCOMPARE(readAll(diskPath(guid)), source);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(entityId(guid), 0, Wait);
        }
    }
    // The rest of a refused stream does not upset the connection.
    QCOMPARE(ask(QStringLiteral("Ping"), {}).code, int(DispatchResult::OK));
    QCOMPARE(bytesOnDisk(m_server->filePool()->basePath()), usageBefore + (stored ? size : 0));
    if (stored) {
        // The storage notice counts what is on disk.
        const QVariantMap info =
            pushes(QStringLiteral("StorageInfoChanged")).value(0).value(QStringLiteral("storageInfo")).toMap();
        QCOMPARE(info.value(QStringLiteral("usedBytes")).toLongLong(), usageBefore + size);
        QCOMPARE(info.value(QStringLiteral("maxFileSize")).toLongLong(), maxFileSize);
    }
    QCOMPARE(modified().size(), stored ? 1 : 0);
}

void TestFileStreams::pictureGetsUprightPreview()
{
    // Orientation 6: the picture is shown turned 90 degrees clockwise, so its left half (red)
    // is on top.
    const Answer opened = upload(jpegWithOrientation(200, 100, 6));
    QCOMPARE(opened.code, int(DispatchResult::OK));
    const QString guid = opened.data.value(QStringLiteral("guid")).toString();
    QTRY_COMPARE_WITH_TIMEOUT(this->modified().size(), 2, Wait);
    const QList<QVariantMap> modified = this->modified();
    QCOMPARE(modified.at(0).value(QStringLiteral("guid")).toString(), guid);
    QCOMPARE(modified.at(1).value(QStringLiteral("parentGuid")).toString(), guid);
    QCOMPARE(modified.at(1).value(QStringLiteral("context")).toString(), QStringLiteral("preview"));

    const QString previewGuid = modified.at(1).value(QStringLiteral("guid")).toString();
    QImage preview;
    QVERIFY(preview.loadFromData(readAll(diskPath(previewGuid)), "PNG"));
    QCOMPARE(preview.size(), QSize(400, 400));
    const QRgb top = preview.pixel(200, 50);
    const QRgb bottom = preview.pixel(200, 350);
    QVERIFY2(qRed(top) > 200 && qBlue(top) < 60, qPrintable(QString::number(top, 16)));
    QVERIFY2(qBlue(bottom) > 200 && qRed(bottom) < 60, qPrintable(QString::number(bottom, 16)));
}

void TestFileStreams::requestDuringDownloadIsAnsweredAfterIt()
{
    const QByteArray source = randomBytes(BeyondSocketBuffers, 11);
    const QString guid = upload(source).data.value(QStringLiteral("guid")).toString();
    QTRY_COMPARE_WITH_TIMEOUT(modified().size(), 1, Wait);
    m_streamBytes.clear();
    m_arrivals.clear();
    PingFunction::handled().acquire(PingFunction::handled().available());

    // The first stream bytes send the ping and then hold the reading connection's thread until
    // the server has handled it: the download cannot end before, so the server reads the ping
    // while the stream runs. The hold must not count as a stalled peer. The connection's thread
    // writes the hold's state before it hands on the open's answer; shared, since a thread held
    // past the end of the test must still find it.
    struct Hold
    {
        bool pinged = false;
        QString pingId;
        bool pingSeen = false;
    };
    const auto hold = std::make_shared<Hold>();
    Client* connection = m_session->connection(OrvoSession::Main);
    const QMetaObject::Connection holding = connect(connection, &Client::sigStreamData, connection, [this, hold] {
        if (std::exchange(hold->pinged, true))
            return;
        hold->pingId = m_listener->requestNow(QStringLiteral("Ping"), {});
        hold->pingSeen = PingFunction::handled().tryAcquire(1, Wait);
    }, Qt::DirectConnection);
    ServerStreamSender::setProgressTimeout(Wait);
    const QString openId =
        m_listener->request(QStringLiteral("FileOpen"), {{QStringLiteral("mode"), IFileHandler::Read}, {QStringLiteral("guid"), guid}});
    const bool answered = QTest::qWaitFor([&] { return m_answers.contains(openId); }, Wait);
    disconnect(holding);
    ServerStreamSender::setProgressTimeout(ServerStreamSender::DefaultProgressTimeout);
    QVERIFY(answered);
    QVERIFY2(hold->pingSeen, "the server did not handle the ping during the download");
    QVERIFY(m_streamBytes == source);

    // The ping was handled while the download held the channel.
    QCOMPARE(m_answers.value(hold->pingId).data.value(QStringLiteral("channelLocked")).toBool(), true);
    // Held answers leave when the stream releases the channel; the open is answered once the
    // sender is gone.
    QCOMPARE(m_arrivals, (QStringList{QStringLiteral("data"), hold->pingId, openId}));
}

void TestFileStreams::stalledDownloadEndsTheConnection()
{
    constexpr int Size = BeyondSocketBuffers;
    const QString guid = upload(randomBytes(Size, 12)).data.value(QStringLiteral("guid")).toString();
    QTRY_COMPARE_WITH_TIMEOUT(modified().size(), 1, Wait);

    OrvoSession reader;
    *reader.authData() = AuthData(TestServer::adminName(), TestServer::adminPassForm());
    reader.setTrustedCertificates({m_server->certificate().certificate()});
    Client* connection = reader.connection(OrvoSession::Main);
    connection->connectToHostSsl(QStringLiteral("127.0.0.1"), m_server->port());
    QTRY_VERIFY_WITH_TIMEOUT(connection->connectionState() == Client::ConnectionState::Connected, Wait);
    auto* module = reader.createClient<ModuleRequestClient>(OrvoSession::Main);
    QVERIFY(module);
    // Its answer is not read: the test watches the server's log and the connection.
    module->setUp(QStringLiteral("FileTest"), this, {});

    // The first stream bytes stop the reading connection's thread until the test lets it go.
    // Shared with the halted call, which may still be leaving acquire() when the test ends.
    const auto resume = std::make_shared<QSemaphore>();
    const auto stopped = std::make_shared<bool>(false); // touched by the connection's thread only
    connect(connection, &Client::sigStreamData, connection, [resume, stopped] {
        if (!std::exchange(*stopped, true))
            resume->acquire();
    }, Qt::DirectConnection);
    bool disconnected = false;
    connect(connection, &Client::sigDisconnected, this, [&disconnected] { disconnected = true; });

    MessageCapture capture;
    ServerStreamSender::setProgressTimeout(500);
    module->request(QStringLiteral("FileOpen"), {{QStringLiteral("mode"), IFileHandler::Read}, {QStringLiteral("guid"), guid}});
    const QRegularExpression abandoned(QStringLiteral("download abandoned after (\\d+) of (\\d+) bytes"));
    QRegularExpressionMatch match;
    const bool ended = QTest::qWaitFor([&] {
        match = abandoned.match(capture.text());
        return match.hasMatch();
    }, Wait);
    resume->release();
    ServerStreamSender::setProgressTimeout(ServerStreamSender::DefaultProgressTimeout);
    QVERIFY2(ended, "the server did not give up the stalled download");
    QCOMPARE(match.captured(2).toLongLong(), qint64(Size));
    // Only a bounded part of the file left the server before it stalled.
    QVERIFY2(match.captured(1).toLongLong() < Size / 2, qPrintable(match.captured(0)));

    // The connection ends, so nothing after the short stream can be taken for file bytes.
    QVERIFY(QTest::qWaitFor([&] { return disconnected; }, Wait));
}

QTEST_MAIN(TestFileStreams)
#include "tst_filestreams.moc"
