#include "web/websocketdownload.h"
#include "web/websocketupload.h"

#include "../../support/messagecapture.h"

#include <QFile>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebSocket>
#include <QWebSocketServer>

namespace
{

// Two ends of one WebSocket connection on 127.0.0.1.
struct SocketPair
{
    QWebSocketServer server{QStringLiteral("tst_websocketfiletransfer"), QWebSocketServer::NonSecureMode};
    QWebSocket client;
    // Null until open() has accepted the connection; deleted by the destructor.
    QWebSocket* serverSide = nullptr;

    // Returns false if listening fails or either wait exceeds its 5 seconds. Tests must check the
    // result before they use serverSide.
    bool open()
    {
        // Port 0 lets the system pick a free port, so parallel test runs do not collide;
        // serverPort() then tells the client which one it was.
        if (!server.listen(QHostAddress::LocalHost, 0))
            return false;
        client.open(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(server.serverPort())));
        if (!QTest::qWaitFor([this]() { return server.hasPendingConnections(); }, 5000))
            return false;
        serverSide = server.nextPendingConnection();
        // The server has its end as soon as it has answered the handshake, but the client is
        // connected only after reading that answer, hence a second wait.
        return QTest::qWaitFor([this]() { return client.state() == QAbstractSocket::ConnectedState; }, 5000);
    }

    // The body runs before the members are destroyed, so both sockets are shut down while the
    // server object still exists.
    ~SocketPair()
    {
        client.abort();
        // The socket is a child of the server. Deleting it first removes it from the server's
        // children, so it is not deleted twice. After an early failure in open() the pointer is
        // null and the delete does nothing.
        delete serverSide;
        server.close();
    }
};

// Deterministic test bytes. The term i / 251 shifts the sequence, which i * 31 alone would repeat
// every 256 bytes: byte 0 is 0, byte 256 is 1 and byte 32768 is 130. A chunk that is repeated or
// swapped therefore shows up in a comparison.
QByteArray pattern(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 31 + i / 251) & 0xff);
    return bytes;
}

// Returns the full path, or an empty string if the file cannot be opened or takes fewer bytes than
// given. The QFile is closed on return, which flushes its buffer, so the content is on disk when
// the caller uses the path.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

// "t:" sends the rest as a text message, "b:" as a binary message.
void sendAll(QWebSocket* socket, const QStringList& messages)
{
    // Only "b:" is tested for. Any other message loses its first two characters and goes out as
    // text, so a text entry needs its "t:" prefix.
    for (const QString& message : messages)
    {
        if (message.startsWith(QLatin1String("b:")))
            socket->sendBinaryMessage(message.mid(2).toUtf8());
        else
            socket->sendTextMessage(message.mid(2));
    }
}

// Records the download's signals with their arguments. It has to be built before download() is
// called and must not outlive its use of the download object.
struct DownloadSpies
{
    QSignalSpy header;
    QSignalSpy data;
    QSignalSpy progress;
    QSignalSpy finished;
    QSignalSpy aborted;

    explicit DownloadSpies(WebSocketDownload* download)
        : header(download, &WebSocketDownload::header)
        , data(download, &WebSocketDownload::binaryData)
        , progress(download, &WebSocketDownload::downloadProgress)
        , finished(download, &WebSocketDownload::downloadFinished)
        , aborted(download, &WebSocketDownload::downloadAborted)
    {
    }
};

struct UploadSpies
{
    QSignalSpy openError;
    QSignalSpy progress;
    QSignalSpy finished;
    QSignalSpy aborted;

    explicit UploadSpies(WebSocketUpload* upload)
        : openError(upload, &WebSocketUpload::fileOpenError)
        , progress(upload, &WebSocketUpload::uploadProgress)
        , finished(upload, &WebSocketUpload::uploadFinished)
        , aborted(upload, &WebSocketUpload::uploadAborted)
    {
    }
    // True once the upload has reported one of its three outcomes. Progress does not count, so a
    // wait on this cannot stop in the middle of a transfer.
    bool ended() const { return openError.count() + finished.count() + aborted.count() > 0; }
};

// Adds up the payload sizes in a spy on a signal whose first argument is a QByteArray, such as
// binaryMessageReceived. The result does not depend on how the bytes were split into messages.
qint64 totalSize(const QSignalSpy& binaryMessages)
{
    qint64 total = 0;
    for (const QList<QVariant>& message : binaryMessages)
        total += message.at(0).toByteArray().size();
    return total;
}

// What happens to the file or the socket after the first progress signal of an upload.
enum class Interference { Shrink, Grow, Disconnect };

} // namespace

// Lets the enum travel in a QVariant, which the test data table needs. The macro has to stand
// outside the unnamed namespace.
Q_DECLARE_METATYPE(Interference)

class TestWebSocketFileTransfer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs the private slots as tests. A slot with a twin ending in _data runs once for
    // each row that the twin adds.
    void uploadToDownloadGivesIdenticalFile();
    void messageSizes_data();
    void messageSizes();
    void badSequenceAborts_data();
    void badSequenceAborts();
    void overlongLastMessageIsTrimmed();
    void interferenceDuringUpload_data();
    void interferenceDuringUpload();
    void unopenableFileSendsNothing();
    void unconnectedSocketAborts();
};

// Full round trip: the bytes on disk at the end must equal the source, and both sides must report
// one success and no abort.
void TestWebSocketFileTransfer::uploadToDownloadGivesIdenticalFile()
{
    QTemporaryDir dir;
    // 102400 bytes make three full chunks of 32768 and a last one of 4096, so full and partial
    // chunks are both covered.
    const QByteArray original = pattern(100 * 1024);
    const QString sourcePath = writeFile(dir, QStringLiteral("source.bin"), original);
    QVERIFY(!sourcePath.isEmpty());
    SocketPair pair;
    QVERIFY(pair.open());

    QFile target(dir.filePath(QStringLiteral("target.bin")));
    QVERIFY(target.open(QIODevice::WriteOnly));
    WebSocketDownload download;
    DownloadSpies downloadSpies(&download);
    connect(&download, &WebSocketDownload::binaryData, &target, [&target](const QByteArray& data) { target.write(data); });
    QSignalSpy headerText(&pair.client, &QWebSocket::textMessageReceived);
    download.download(&pair.client);

    // Capturing starts before the upload object exists, because its constructor line is expected
    // to be the first one logged.
    MessageCapture log;
    WebSocketUpload upload;
    UploadSpies uploadSpies(&upload);
    upload.upload(pair.serverSide, QStringLiteral("archive.bin"), sourcePath);
    // The sender can be done while the last bytes are still on their way, so the wait covers both
    // ends.
    QVERIFY(QTest::qWaitFor([&]() { return uploadSpies.ended() && downloadSpies.finished.count() > 0; }, 10000));
    // Closing flushes what the lambda has written; the file is then reopened to read it from the
    // start.
    target.close();

    QVERIFY(target.open(QIODevice::ReadOnly));
    QCOMPARE(target.readAll(), original);
    QCOMPARE(headerText.count(), 1);
    // The raw text is compared, so key order and the absence of spaces count too. The parsed
    // header is checked separately below.
    QCOMPARE(headerText.at(0).at(0).toString(), QStringLiteral(R"({"name":"archive.bin","size":102400})"));
    QCOMPARE(downloadSpies.header.count(), 1);
    QCOMPARE(downloadSpies.header.at(0).at(0).toJsonObject(),
             QJsonObject({{QStringLiteral("name"), QStringLiteral("archive.bin")}, {QStringLiteral("size"), 102400}}));
    // The arguments are bytes so far and total; they have to be equal in the last signal.
    QCOMPARE(downloadSpies.progress.last(), QVariantList({102400LL, 102400LL}));
    QCOMPARE(downloadSpies.finished.count(), 1);
    QCOMPARE(downloadSpies.aborted.count(), 0);
    QCOMPARE(uploadSpies.progress.last(), QVariantList({102400LL, 102400LL}));
    QCOMPARE(uploadSpies.finished.count(), 1);
    QCOMPARE(uploadSpies.aborted.count(), 0);
    QCOMPARE(uploadSpies.openError.count(), 0);
    const QStringList lines = log.lines();
    QCOMPARE(lines.first(), QStringLiteral("WebSocketUpload::WebSocketUpload(QObject *)"));
    QVERIFY(lines.contains(QStringLiteral("Uploading %1 void WebSocketUpload::upload(QWebSocket *, QString, QString)").arg(sourcePath)));
    QVERIFY(lines.contains(QStringLiteral("Upload of 102400 Bytes finished.")));
}

// Rows around the chunk size of 32768. For 70000 bytes the sizes are 32768 + 32768 + 4464.
void TestWebSocketFileTransfer::messageSizes_data()
{
    QTest::addColumn<int>("fileSize");
    QTest::addColumn<QList<int>>("messageSizes");
    QTest::addColumn<bool>("downloadFinishes");

    QTest::newRow("70000 bytes") << 70000 << QList<int>{32768, 32768, 4464} << true;
    QTest::newRow("exactly one chunk") << 32768 << QList<int>{32768} << true;
    QTest::newRow("one byte more") << 32769 << QList<int>{32768, 1} << true;
    // The upload of an empty file succeeds with just the header, but the receiver rejects a size
    // of 0 and aborts.
    QTest::newRow("empty file") << 0 << QList<int>{} << false;
}

void TestWebSocketFileTransfer::messageSizes()
{
    QFETCH(int, fileSize);
    QFETCH(QList<int>, messageSizes);
    QFETCH(bool, downloadFinishes);

    QTemporaryDir dir;
    const QString path = writeFile(dir, QStringLiteral("file.bin"), pattern(fileSize));
    QVERIFY(!path.isEmpty());
    SocketPair pair;
    QVERIFY(pair.open());
    WebSocketDownload download;
    DownloadSpies downloadSpies(&download);
    download.download(&pair.client);
    QSignalSpy texts(&pair.client, &QWebSocket::textMessageReceived);
    QSignalSpy binaries(&pair.client, &QWebSocket::binaryMessageReceived);

    WebSocketUpload upload;
    UploadSpies uploadSpies(&upload);
    upload.upload(pair.serverSide, QStringLiteral("f"), path);
    QVERIFY(QTest::qWaitFor(
        [&]() { return uploadSpies.ended() && downloadSpies.finished.count() + downloadSpies.aborted.count() > 0; }, 10000));

    QCOMPARE(uploadSpies.finished.count(), 1);
    // One progress signal per binary message, so none for the empty file.
    QCOMPARE(uploadSpies.progress.count(), messageSizes.size());
    QCOMPARE(texts.count(), 1);
    QCOMPARE(texts.at(0).at(0).toString(), QStringLiteral(R"({"name":"f","size":%1})").arg(fileSize));
    QList<int> received;
    for (const QList<QVariant>& message : binaries)
        received.append(message.at(0).toByteArray().size());
    QCOMPARE(received, messageSizes);
    QCOMPARE(downloadSpies.finished.count(), downloadFinishes ? 1 : 0);
    QCOMPARE(downloadSpies.aborted.count(), downloadFinishes ? 0 : 1);
}

// Message sequences that the download must refuse. The numbers are the header and binaryData
// signals expected before the abort; the flag tells whether the JSON error is logged.
void TestWebSocketFileTransfer::badSequenceAborts_data()
{
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<int>("headers");
    QTest::addColumn<int>("dataMessages");
    QTest::addColumn<bool>("invalidJsonLine");

    const QString header10 = QStringLiteral(R"(t:{"name":"a","size":10})");
    QTest::newRow("size 0") << QStringList{QStringLiteral(R"(t:{"name":"a","size":0})")} << 0 << 0 << false;
    QTest::newRow("size missing") << QStringList{QStringLiteral(R"(t:{"name":"a"})")} << 0 << 0 << false;
    QTest::newRow("size negative") << QStringList{QStringLiteral(R"(t:{"size":-5})")} << 0 << 0 << false;
    QTest::newRow("size as string") << QStringList{QStringLiteral(R"(t:{"size":"10"})")} << 0 << 0 << false;
    QTest::newRow("size beyond 64 bits") << QStringList{QStringLiteral(R"(t:{"size":1e300})")} << 0 << 0 << false;
    // Valid JSON, but not an object, so it is logged like unreadable text. The rows with a bad
    // size hold an object and do not log that line.
    QTest::newRow("json array") << QStringList{QStringLiteral("t:[1,2]")} << 0 << 0 << true;
    QTest::newRow("not json") << QStringList{QStringLiteral("t:hello")} << 0 << 0 << true;
    QTest::newRow("second text") << QStringList{header10, header10} << 1 << 0 << false;
    QTest::newRow("text after bytes") << QStringList{header10, QStringLiteral("b:abcd"), header10} << 1 << 1 << false;
    // The abort is final: the correct header that follows is not reported either.
    QTest::newRow("binary before header") << QStringList{QStringLiteral("b:abcd"), header10} << 0 << 0 << false;
}

void TestWebSocketFileTransfer::badSequenceAborts()
{
    QFETCH(QStringList, messages);
    QFETCH(int, headers);
    QFETCH(int, dataMessages);
    QFETCH(bool, invalidJsonLine);

    SocketPair pair;
    QVERIFY(pair.open());
    WebSocketDownload download;
    DownloadSpies spies(&download);
    download.download(&pair.client);
    // Created after download(), since Qt calls slots in the order of their connection: handlers
    // connected in that call have seen a message before this spy counts it.
    QSignalSpy sentinel(&pair.client, &QWebSocket::binaryMessageReceived);

    MessageCapture log;
    sendAll(pair.serverSide, messages);
    // Whatever follows the abort, bytes included, must not reach the download any more.
    pair.serverSide->sendBinaryMessage(QByteArrayLiteral("sentinel"));
    // Checks the last message, because some rows send "abcd" as binary first. In the row "second
    // text" a download still listening would take these 8 bytes towards its 10 and raise the data
    // count from 0 to 1.
    QVERIFY(QTest::qWaitFor([&]() { return !sentinel.isEmpty() && sentinel.last().at(0) == QByteArray("sentinel"); }, 5000));

    QCOMPARE(spies.aborted.count(), 1);
    QCOMPARE(spies.finished.count(), 0);
    QCOMPARE(spies.header.count(), headers);
    QCOMPARE(spies.data.count(), dataMessages);
    QCOMPARE(log.lines().contains(QStringLiteral("Invalid file header JSON.")), invalidJsonLine);
}

// The announced size is a hard limit: 4 + 4 bytes leave room for 2, so "ijkl" is cut to "ij" and
// "mnop" is ignored.
void TestWebSocketFileTransfer::overlongLastMessageIsTrimmed()
{
    SocketPair pair;
    QVERIFY(pair.open());
    WebSocketDownload download;
    DownloadSpies spies(&download);
    download.download(&pair.client);
    QSignalSpy binaries(&pair.client, &QWebSocket::binaryMessageReceived);
    QSignalSpy disconnected(&pair.client, &QWebSocket::disconnected);

    sendAll(pair.serverSide, {QStringLiteral(R"(t:{"name":"a","size":10})"), QStringLiteral("b:abcd"),
                              QStringLiteral("b:efgh"), QStringLiteral("b:ijkl"), QStringLiteral("b:mnop")});
    // The socket itself still delivers all four messages; only the download stops after the third.
    QVERIFY(QTest::qWaitFor([&]() { return binaries.count() == 4; }, 5000));

    QCOMPARE(spies.header.count(), 1);
    QCOMPARE(spies.data.count(), 3);
    QCOMPARE(spies.data.at(0).at(0).toByteArray(), QByteArray("abcd"));
    QCOMPARE(spies.data.at(1).at(0).toByteArray(), QByteArray("efgh"));
    QCOMPARE(spies.data.at(2).at(0).toByteArray(), QByteArray("ij"));
    QCOMPARE(spies.progress.count(), 3);
    QCOMPARE(spies.progress.at(0), QVariantList({4LL, 10LL}));
    QCOMPARE(spies.progress.at(1), QVariantList({8LL, 10LL}));
    QCOMPARE(spies.progress.at(2), QVariantList({10LL, 10LL}));
    QCOMPARE(spies.finished.count(), 1);

    // A disconnect after completion must not turn the finished download into an aborted one.
    pair.serverSide->close();
    QVERIFY(disconnected.wait(5000));
    QCOMPARE(spies.aborted.count(), 0);
    QCOMPARE(spies.finished.count(), 1);
}

void TestWebSocketFileTransfer::interferenceDuringUpload_data()
{
    QTest::addColumn<Interference>("interference");
    QTest::addColumn<bool>("finishes");
    // Total of binary bytes the client must get; a negative value skips that check.
    QTest::addColumn<qint64>("bytesReceived");

    // A shrunk file would leave the receiver waiting for bytes that never come.
    QTest::newRow("file shrinks") << Interference::Shrink << false << qint64(40000);
    // Bytes beyond the announced size are not sent.
    QTest::newRow("file grows") << Interference::Grow << true << qint64(100000);
    // How much arrives before the connection breaks depends on timing, so no byte count is given.
    QTest::newRow("socket disconnects") << Interference::Disconnect << false << qint64(-1);
}

// The client end has no WebSocketDownload here, just a spy that counts what arrives. The
// interference comes after the first chunk: with the file cut to 40000 bytes, 32768 are sent
// already and the remaining 7232 still go out before the abort.
void TestWebSocketFileTransfer::interferenceDuringUpload()
{
    QFETCH(Interference, interference);
    QFETCH(bool, finishes);
    QFETCH(qint64, bytesReceived);

    QTemporaryDir dir;
    const QString path = writeFile(dir, QStringLiteral("file.bin"), pattern(100000));
    QVERIFY(!path.isEmpty());
    SocketPair pair;
    QVERIFY(pair.open());
    QSignalSpy binaries(&pair.client, &QWebSocket::binaryMessageReceived);

    MessageCapture log;
    WebSocketUpload upload;
    UploadSpies spies(&upload);
    bool interfered = false;
    connect(&upload, &WebSocketUpload::uploadProgress, this, [&]() {
        // exchange() returns the old value, so the first signal gets past this line and later ones
        // return. Without it the file would grow again with each chunk.
        if (std::exchange(interfered, true))
            return;
        QFile file(path);
        switch (interference)
        {
        case Interference::Shrink:
            QVERIFY(file.resize(40000));
            break;
        case Interference::Grow:
            QVERIFY(file.open(QIODevice::Append));
            // The file object is closed when the lambda ends, so the extra 50000 bytes are on disk
            // before the upload continues.
            file.write(pattern(50000));
            break;
        case Interference::Disconnect:
            pair.serverSide->abort();
            break;
        }
    });
    upload.upload(pair.serverSide, QStringLiteral("f"), path);
    QVERIFY(QTest::qWaitFor([&]() { return spies.ended(); }, 10000));

    QCOMPARE(spies.finished.count(), finishes ? 1 : 0);
    QCOMPARE(spies.aborted.count(), finishes ? 0 : 1);
    QCOMPARE(log.lines().contains(QStringLiteral("Upload aborted.")), !finishes);
    if (bytesReceived >= 0)
    {
        // The upload can end before the client has read everything. Waiting for at least the
        // expected amount and then comparing exactly also catches surplus bytes.
        QVERIFY(QTest::qWaitFor([&]() { return totalSize(binaries) >= bytesReceived; }, 5000));
        QCOMPARE(totalSize(binaries), bytesReceived);
        QCOMPARE(spies.progress.last().at(0).toLongLong(), bytesReceived);
    }
}

void TestWebSocketFileTransfer::unopenableFileSendsNothing()
{
    QTemporaryDir dir;
    // The subdirectory "missing" is never created, so opening the file fails.
    const QString path = dir.filePath(QStringLiteral("missing/file.bin"));
    SocketPair pair;
    QVERIFY(pair.open());
    QSignalSpy texts(&pair.client, &QWebSocket::textMessageReceived);

    MessageCapture log;
    WebSocketUpload upload;
    UploadSpies spies(&upload);
    upload.upload(pair.serverSide, QStringLiteral("f"), path);
    // Messages keep their order on a connection. Had the upload sent a header, it would arrive
    // before this text and be the first entry in the spy.
    pair.serverSide->sendTextMessage(QStringLiteral("sentinel"));
    QVERIFY(texts.wait(5000));

    QCOMPARE(spies.openError.count(), 1);
    QCOMPARE(spies.openError.at(0).at(0).toString(), path);
    QCOMPARE(spies.progress.count() + spies.finished.count() + spies.aborted.count(), 0);
    QCOMPARE(texts.count(), 1);
    QCOMPARE(texts.at(0).at(0).toString(), QStringLiteral("sentinel"));
    // The whole log is compared, so a failed open must not add an abort line.
    QCOMPARE(log.lines(), QStringList({QStringLiteral("WebSocketUpload::WebSocketUpload(QObject *)"),
                                       QStringLiteral("Uploading %1 void WebSocketUpload::upload(QWebSocket *, QString, QString)").arg(path)}));
}

void TestWebSocketFileTransfer::unconnectedSocketAborts()
{
    QTemporaryDir dir;
    const QString path = writeFile(dir, QStringLiteral("file.bin"), pattern(10));
    QWebSocket socket;
    WebSocketUpload upload;
    UploadSpies spies(&upload);
    // No event loop runs between this call and the checks, so the abort has to be signalled before
    // upload() returns.
    upload.upload(&socket, QStringLiteral("f"), path);
    // Nothing would ever be written, so no write notification could drive the transfer.
    QCOMPARE(spies.aborted.count(), 1);
    QCOMPARE(spies.finished.count(), 0);
    QCOMPARE(spies.progress.count(), 0);
}

// The generated main() creates the application object that socket events need. The .moc include
// supplies the meta-object code for a Q_OBJECT class defined in a .cpp file.
QTEST_MAIN(TestWebSocketFileTransfer)
#include "tst_websocketfiletransfer.moc"
