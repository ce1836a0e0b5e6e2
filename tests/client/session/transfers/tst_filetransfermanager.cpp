// The session's transfer queue against a real server: downloads into memory and to disk over the
// secondary connection, uploads and deletions confirmed by push or, without one, by the stored
// content hash, one job at a time in the order queued; uploads refused for their size, aborts
// that touch only their own stream (also when the ended stream's failure comes before the abort's
// push), the queue aborted by a logout, and requests it does not take.

#include "connection/pusheventsclient.h"
#include "files/dbfilepool.h"
#include "files/fileabortstream.h"
#include "files/fileserver.h"
#include "session/transfers/filetransfermanager.h"
#include "session/transfers/filetransferresponse.h"
#include "session/transfers/orvofile.h"
#include "support/cachesessions.h"
#include "support/privateuserfolders.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace CacheSessions;

// Drives the transfer manager through real logins against one server that lives for the whole run.
// A test queues with download() or upload(), connects or calls finishCodes() before the event loop
// runs again, and then reads the copies kept in m_ended. The admin session is shared, while tests
// that log out, abort, unsubscribe or change limits and timeouts log in a desktop of their own.
// Files stored on the server outlive the test that sent them, so each test that looks a file up by
// name uses a name of its own.
class tst_FileTransferManager : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void refusedRequests_data();
    void refusedRequests();
    void downloadsOneAtATimeInOrder();
    void jobsListTheRunningThenTheWaiting();
    void logoutAbortsTheQueue();
    void uploadAndDownloadKeepTheBytes();
    void diskTargets_data();
    void diskTargets();
    void uploadRefusedForItsSize_data();
    void uploadRefusedForItsSize();
    void unconfirmedJobsAreChecked_data();
    void unconfirmedJobsAreChecked();
    void uploadNotPushedIsCheckedAfterFiveSeconds();
    void abortStopsOnlyItsOwnStream();
    void failureBeforeAbortPushEndsAborted();
    void uploadsThatCannotPassFail_data();
    void uploadsThatCannotPassFail();
    void jobsThatCannotStartFail_data();
    void jobsThatCannotStartFail();
    void storedFileHandle();

private:
    // An empty url loads the file into memory, where data() gives the bytes; a local file url
    // writes it to disk. The result is null when the queue does not take the request, as with an
    // empty guid.
    FileTransferResponse* download(Desktop& desktop, const QString& fileGuid, const QUrl& url = QUrl());
    // With an empty fileGuid the server creates a new file below the parent; with a guid the
    // contents of that stored file are replaced.
    FileTransferResponse* upload(Desktop& desktop, const QString& path, const QString& parentLabel,
                                 const QString& fileGuid = QString());
    // The codes the responses finished with, in the order they finished; waits for all. What
    // each carried lands in m_ended: a response goes soon after the next job started.
    QList<int> finishCodes(const QList<FileTransferResponse*>& responses, int timeoutMs = Wait);
    // Returns the full path below m_folders, or an empty string when the file could not be opened
    // or not all bytes were written.
    QString writeFile(const QString& name, const QByteArray& bytes);
    QString storedHash(Desktop& desktop, const QString& fileGuid);
    // The new file of an upload: found by name below the parent.
    QString storedFile(Desktop& desktop, const QString& parentLabel, const QString& name);
    static QByteArray randomBytes(int size);

    // Declared before m_admin, so that even without cleanupTestCase() the session is destroyed
    // before the server it talks to.
    Fixture m_fixture;
    QTemporaryDir m_folders;
    std::unique_ptr<Desktop> m_admin;
    // The guid of gina's full-size picture, which many tests use as a small download that is known
    // to work; m_bytes holds the contents expected for it.
    QString m_file;
    QByteArray m_bytes;
    struct Ended
    {
        QByteArray data;
        QUrl url;
        quint64 hash = 0;
    };
    // Keyed by the response's address, which is only compared and not followed, since the response
    // may be gone by the time a test looks. A response that did not end yields an empty Ended with
    // hash 0. Should a later response get the same address, its end overwrites the older entry.
    QHash<FileTransferResponse*, Ended> m_ended;
};

// The private folders are set up before the first session exists. A skip here skips all test
// functions, because Qt Test runs none of them after initTestCase() was skipped or failed.
void tst_FileTransferManager::initTestCase()
{
    QVERIFY(m_folders.isValid());
    usePrivateUserFolders(m_folders.path());
    if (const char* missing = PictureFixture::missingTools())
        QSKIP(missing);
    QVERIFY(m_fixture.start());
    m_admin = m_fixture.login(QStringLiteral("admin"));
    QVERIFY(m_admin);
    // The size of 64x48 returns in storedFileHandle(), which expects it of the preview image;
    // change both together.
    m_bytes = m_fixture.makePicture({ "-size", "64x48", "xc:orange" }, "orange.png");
    QVERIFY(m_fixture.uploadPicture(*m_admin, m_fixture.guid(QStringLiteral("gina")), m_bytes));
    m_file = m_fixture.pictureFile(m_fixture.guid(QStringLiteral("gina")), PictureFixture::Full);
    QVERIFY(!m_file.isEmpty());
}

// The session goes first, while its server is still running.
void tst_FileTransferManager::cleanupTestCase()
{
    m_admin.reset();
    m_fixture.stop();
}

// The result of configureDownload() needs no check here: a failed configure leaves the request
// invalid, and queue() answers an invalid request with null.
FileTransferResponse* tst_FileTransferManager::download(Desktop& desktop, const QString& fileGuid, const QUrl& url)
{
    FileTransferRequest request;
    request.configureDownload(fileGuid, url);
    return desktop.session.fileTransferManager()->queue(request);
}

// An empty path, which is what writeFile() returns on failure, makes an empty url. The configure
// refuses that, so the caller gets null and finishCodes() then returns an empty list, which fails
// the comparison in the test.
FileTransferResponse* tst_FileTransferManager::upload(Desktop& desktop, const QString& path,
                                                      const QString& parentLabel, const QString& fileGuid)
{
    FileTransferRequest request;
    if (!request.configureUpload(fileGuid, m_fixture.guid(parentLabel), QStringLiteral("attachment"),
                                 QUrl::fromLocalFile(path)))
        return nullptr;
    return desktop.session.fileTransferManager()->queue(request);
}

// Must be called before control returns to the event loop after queueing, or a finish could be
// missed. The codes stand in the order of finishing, not of the list; for jobs of one queue both
// are the same. On a timeout the list is shorter than expected, so the caller's comparison fails.
QList<int> tst_FileTransferManager::finishCodes(const QList<FileTransferResponse*>& responses, int timeoutMs)
{
    QList<int> codes;
    // Declared after codes and therefore destroyed before it. Its end cuts the connections, so a
    // transfer that finishes after a timeout cannot write into a list that no longer exists.
    QObject context;
    for (FileTransferResponse* response : responses) {
        // A null response means that the queue did not take the request. The empty list differs
        // from whatever codes a caller expects, so the test fails at its comparison.
        if (!response)
            return {};
        connect(response, &FileTransferResponse::finished, &context,
                [this, &codes, response](FileTransferResponse::FinishCode code) {
                    codes << int(code);
                    // Data, url and hash are copied while the signal is being delivered, the last
                    // moment at which the response is sure to exist.
                    m_ended.insert(response, {response->data(), response->url(), response->hashValue()});
                });
    }
    // Those that ended in time; the caller compares them with what it expected.
    if (!QTest::qWaitFor([&] { return codes.size() >= responses.size(); }, timeoutMs))
        qWarning("only %d of %d transfers ended in time", int(codes.size()), int(responses.size()));
    return codes;
}

// Truncate lets a test write a name again, as the rows of a data-driven test do, without remains
// of the longer contents. The file is closed on return, so the bytes are on disk before an upload
// opens it.
QString tst_FileTransferManager::writeFile(const QString& name, const QByteArray& bytes)
{
    QFile file(m_folders.filePath(name));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return QString();
    return file.fileName();
}

// Asks the server for the hash it stored instead of trusting the one the client computed. The text
// is hexadecimal and is compared as text, so it has to match the form of QString::number(hash,
// 16).
QString tst_FileTransferManager::storedHash(Desktop& desktop, const QString& fileGuid)
{
    QString hash;
    bool answered = false;
    // Receiver of the connection made below. It lives only as long as this call, so a late answer
    // cannot reach the local variables captured by reference.
    QObject context;
    desktop.request<AppServer::FileClient>(
        [&](AppServer::FileClient* module) {
            connect(module, &AppServer::FileClient::sigGetFileProperties, &context, [&](const QJsonArray& objects) {
                hash = objects.first().toObject().value(QStringLiteral("contentHash")).toString();
                answered = true;
            });
            module->getFileProperties({fileGuid}, {QStringLiteral("contentHash")});
        },
        [&answered] { return answered; });
    return hash;
}

// Compares the name exactly, including case, and takes the last match if several files share it.
// An empty string means that no entry has the name, which tests use to show that nothing was
// stored.
QString tst_FileTransferManager::storedFile(Desktop& desktop, const QString& parentLabel, const QString& name)
{
    QString guid;
    bool answered = false;
    QObject context;
    desktop.request<AppServer::FileClient>(
        [&](AppServer::FileClient* module) {
            connect(module, &AppServer::FileClient::sigFileList, &context, [&](const QJsonArray& objects) {
                for (const QJsonValue& value : objects) {
                    if (value.toObject().value(QStringLiteral("name")).toString() == name)
                        guid = value.toObject().value(QStringLiteral("guid")).toString();
                }
                answered = true;
            });
            AppServer::FileClient::OptionalFileListFilterParameters filter;
            // Only the name has to be asked for; the guid is read from each entry without being
            // listed here.
            filter.properties = QStringList{QStringLiteral("name")};
            module->listFiles(m_fixture.guid(parentLabel), filter);
        },
        [&answered] { return answered; });
    return guid;
}

// The size is also the seed, so equal sizes give equal bytes in every run and a failure can be
// repeated. Two calls that need different contents must therefore ask for different sizes, as the
// 300007 and 1000 bytes of uploadAndDownloadKeepTheBytes() do.
QByteArray tst_FileTransferManager::randomBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(size);
    for (char& byte : bytes)
        byte = char(generator.bounded(256));
    return bytes;
}

namespace {

// FNV-1a 64 of a file as an independent program computes it.
QString pythonFnv1a64(const QString& path)
{
    QProcess python;
    // The path goes as a separate argument and arrives as sys.argv[1], so a space as in "round
    // trip.bin" needs no quoting. Python's integers do not overflow; the modulo by 1 << 64 does
    // what the wraparound of an unsigned 64-bit value does in C++.
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys\n"
                                 "h = 0xcbf29ce484222325\n"
                                 "for b in open(sys.argv[1], 'rb').read():\n"
                                 "    h = ((h ^ b) * 0x100000001b3) % (1 << 64)\n"
                                 "print(format(h, 'x'))\n"),
                  path});
    // False also when python3 could not be started. The text returned is no hexadecimal number, so
    // it cannot equal a hash by accident and it names the cause in the failed comparison.
    if (!python.waitForFinished(60000) || python.exitCode() != 0)
        return QStringLiteral("python failed");
    return QString::fromLatin1(python.readAllStandardOutput()).trimmed();
}

} // namespace

void tst_FileTransferManager::refusedRequests_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("guid");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QString>("context");
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<bool>("valid");
    const QUrl local = QUrl::fromLocalFile(QStringLiteral("/tmp/x.png"));
    const QUrl remote(QStringLiteral("https://example.org/x.png"));
    // Placeholder guids are enough: the rows with valid requests are only configured and never
    // queued, so no server sees them.
    const QString parent = QStringLiteral("{p}");
    const QString attachment = QStringLiteral("attachment");
    const int up = FileTransferRequest::Upload;
    const int down = FileTransferRequest::Download;
    const int del = FileTransferRequest::Delete;
    QTest::newRow("no request") << 0 << QString() << QString() << QString() << QUrl() << false;
    QTest::newRow("download, empty guid") << down << QString() << QString() << QString() << QUrl() << false;
    QTest::newRow("download to memory") << down << QStringLiteral("{f}") << QString() << QString() << QUrl() << true;
    QTest::newRow("download to a file") << down << QStringLiteral("{f}") << QString() << QString() << local << true;
    QTest::newRow("delete, empty guid") << del << QString() << QString() << QString() << QUrl() << false;
    // Each of the four refused upload rows breaks one condition of the accepted row at the end:
    // the parent, the context, or a url that names a local file. An empty guid is allowed for an
    // upload, where it means a new file, but not for a download or a deletion.
    QTest::newRow("upload, no parent") << up << QString() << QString() << attachment << local << false;
    QTest::newRow("upload, no context") << up << QString() << parent << QString() << local << false;
    QTest::newRow("upload, not a local file") << up << QString() << parent << attachment << remote << false;
    QTest::newRow("upload, no url") << up << QString() << parent << attachment << QUrl() << false;
    QTest::newRow("upload of a new file") << up << QString() << parent << attachment << local << true;
}

// A failed configure leaves the request invalid, and the queue takes no invalid request.
void tst_FileTransferManager::refusedRequests()
{
    QFETCH(int, kind);
    QFETCH(QString, guid);
    QFETCH(QString, parent);
    QFETCH(QString, context);
    QFETCH(QUrl, url);
    QFETCH(bool, valid);
    FileTransferRequest request;
    bool configured = false;
    if (kind == FileTransferRequest::Upload)
        configured = request.configureUpload(guid, parent, context, url);
    else if (kind == FileTransferRequest::Download)
        configured = request.configureDownload(guid, url);
    else if (kind == FileTransferRequest::Delete)
        configured = request.configureDelete(guid);
    QCOMPARE(configured, valid);
    QCOMPARE(request.isValid(), valid);
    // A refused configure must not leave the kind it was called for behind; the request reads as
    // Invalid again.
    QCOMPARE(int(request.kind()), valid ? kind : int(FileTransferRequest::Invalid));
    // Only invalid requests are offered to the queue, so this test starts no transfer in the
    // shared admin session.
    if (!valid)
        QVERIFY(!m_admin->session.fileTransferManager()->queue(request));
}

// The request counts checked below start at zero, so no earlier test may let admin open m_file. Qt
// Test runs the functions in the order they are declared, which is why this one stands before the
// other tests that download as admin.
void tst_FileTransferManager::downloadsOneAtATimeInOrder()
{
    const QString unknown = QStringLiteral("{00000000-0000-4000-8000-00000000beef}");
    QStringList order;
    QList<QByteArray> received;
    QList<FileTransferResponse*> responses;
    for (const QString& guid : { m_file, unknown, m_file }) {
        FileTransferResponse* response = download(*m_admin, guid);
        QVERIFY(response);
        QVERIFY(response->busyObject()->isBusy());
        responses << response;
        // Captured by value together with response, since both belong to one turn of the loop
        // while the signal comes long after it. The index is also the number of jobs that ended
        // before, so the handler expects index + 1 opened files: 1, 2 and 3.
        const int index = responses.size() - 1;
        connect(response, &FileTransferResponse::finished, this,
                [&, response, index, unknown](FileTransferResponse::FinishCode code) {
                    order << QStringLiteral("%1:%2").arg(index).arg(int(code));
                    received << response->data();
                    // Only one runs: the next starts after this one ended.
                    QCOMPARE(m_fixture.requests.count(QStringLiteral("FileOpen"), m_admin->user(), m_file)
                                 + m_fixture.requests.count(QStringLiteral("FileOpen"), m_admin->user(), unknown),
                             index + 1);
                });
    }
    // Nothing ends inside queue(): the caller connects first.
    QVERIFY(order.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(order.size(), 3, Wait);
    // Each entry is the job's index and its finish code. The unknown guid in the middle ends with
    // code 1 and no data, and the job behind it still gets its bytes.
    QCOMPARE(order, (QStringList{ "0:0", "1:1", "2:0" }));
    QCOMPARE(received, (QList<QByteArray>{ m_bytes, QByteArray(), m_bytes }));
    // A failed download is not tried again.
    QCOMPARE(m_fixture.requests.count(QStringLiteral("FileOpen"), m_admin->user(), unknown), 1);
}

// What the views show of the queue: each job with its name and kind, the running one first,
// until it has ended.
void tst_FileTransferManager::jobsListTheRunningThenTheWaiting()
{
    FileTransferManager* manager = m_admin->session.fileTransferManager();
    // The admin session is shared, and a job leaves the list only some time after its finished
    // signal. Without this wait a job of the test before could appear in the list or add to the
    // count of changes.
    QTRY_VERIFY_WITH_TIMEOUT(manager->jobs().isEmpty(), Wait);
    QTemporaryDir target;
    QSignalSpy changed(manager, &FileTransferManager::jobsChanged);
    // The download is queued with ".incomplete" appended to this path, and the list is expected to
    // show "Bild.png" without the suffix.
    const QString copy = target.filePath(QStringLiteral("Bild.png"));
    QList<FileTransferResponse*> responses{ download(*m_admin, m_file, QUrl::fromLocalFile(copy + ".incomplete")),
                                            download(*m_admin, m_file),
                                            upload(*m_admin, writeFile("Liste.txt", "abc"), QStringLiteral("TP")) };
    const auto shown = [manager] {
        QStringList jobs;
        for (const QVariant& job : manager->jobs()) {
            const QVariantMap map = job.toMap();
            // The arg() call with two strings fills %2 and %3 in one pass, so a percent sign
            // inside a file name is not taken for a placeholder.
            jobs << QStringLiteral("%1 %2 %3")
                        .arg(map["kind"].toInt())
                        .arg(map["name"].toString(), map["file"].value<OrvoFile*>() ? "file" : "none");
        }
        return jobs;
    };
    // One change for each queued job, checked before the event loop runs and any of them can end.
    QCOMPARE(changed.count(), 3);
    // Kind 2 is a download and kind 1 an upload. The download into memory has no name, which
    // leaves two spaces in "2  file". The waiting jobs have their OrvoFile already, not just the
    // running one.
    QCOMPARE(shown(), (QStringList{ "2 Bild.png file", "2  file", "1 Liste.txt file" }));
    QCOMPARE(finishCodes(responses), (QList<int>{ 0, 0, 0 }));
    // Retried, because the list empties after the finished signals that finishCodes() waited for.
    QTRY_COMPARE_WITH_TIMEOUT(shown(), QStringList(), Wait);
}

void tst_FileTransferManager::logoutAbortsTheQueue()
{
    std::unique_ptr<Desktop> gina = m_fixture.login(QStringLiteral("gina"));
    QVERIFY(gina);
    QList<int> codes;
    for (int i = 0; i < 3; ++i) {
        FileTransferResponse* response = download(*gina, m_file);
        connect(response, &FileTransferResponse::finished, this,
                [&codes](FileTransferResponse::FinishCode code) { codes << int(code); });
    }
    // Set before the event loop has run since the three jobs were queued, so none of them can have
    // ended yet. The first job and those waiting behind it must all end with code 2.
    gina->session.setState(OrvoSession::Logout);
    QTRY_COMPARE_WITH_TIMEOUT(codes.size(), 3, Wait);
    QCOMPARE(codes, (QList<int>{ 2, 2, 2 }));
    // The aborted jobs must not hold up the logout: the session still gets to NotConnected, with
    // nothing left in the queue.
    QTRY_COMPARE_WITH_TIMEOUT(gina->session.state(), OrvoSession::NotConnected, Wait);
    QCOMPARE(gina->session.fileTransferManager()->queuedCount(), 0);
}

// An upload ends Ok on its push with the hash of the bytes sent, which is the server's stored
// "contentHash" and what an independent FNV-1a 64 gives; downloads into memory and to disk give
// the same bytes and hash back; a replacement keeps the file's guid.
void tst_FileTransferManager::uploadAndDownloadKeepTheBytes()
{
    std::unique_ptr<Desktop> gina = m_fixture.login(QStringLiteral("gina"));
    QVERIFY(gina);
    // An odd number of bytes, 300007, so a transfer in blocks of any even size ends with a partial
    // block.
    const QByteArray bytes = randomBytes(300 * 1000 + 7);
    const QString path = writeFile(QStringLiteral("round trip.bin"), bytes);
    QVERIFY(!path.isEmpty());

    FileTransferResponse* sent = upload(*gina, path, QStringLiteral("TP"));
    // The spies are attached after queueing but before the event loop runs, early enough to see
    // the first signal.
    QSignalSpy started(sent, &FileTransferResponse::started);
    QSignalSpy updates(sent, &FileTransferResponse::update);
    QCOMPARE(finishCodes({sent}), QList<int>{FileTransferResponse::Ok});
    QCOMPARE(started.count(), 1);
    // The first argument of update is the total, the second the bytes moved so far.
    QCOMPARE(updates.last().at(0).toLongLong(), qlonglong(bytes.size()));
    QCOMPARE(m_ended.value(sent).url, QUrl::fromLocalFile(path));
    // QString::number() with base 16 and Python's format 'x' both write lower case without leading
    // zeros, so the hashes can be compared as text; 255 would be "ff" in both.
    const QString hash = QString::number(m_ended.value(sent).hash, 16);
    QCOMPARE(hash, pythonFnv1a64(path));
    QCOMPARE(QString::number(OrvoFile::fnv1a64(bytes), 16), hash);
    const QString stored = storedFile(*gina, QStringLiteral("TP"), QStringLiteral("round trip.bin"));
    QVERIFY(!stored.isEmpty());
    QCOMPARE(storedHash(*gina, stored), hash);

    FileTransferResponse* inMemory = download(*gina, stored);
    const QString target = m_folders.filePath(QStringLiteral("copy.bin"));
    FileTransferResponse* onDisk = download(*gina, stored, QUrl::fromLocalFile(target));
    QCOMPARE(finishCodes({inMemory, onDisk}), (QList<int>{FileTransferResponse::Ok, FileTransferResponse::Ok}));
    QCOMPARE(m_ended.value(inMemory).data, bytes);
    QCOMPARE(QString::number(m_ended.value(inMemory).hash, 16), hash);
    QCOMPARE(QString::number(m_ended.value(onDisk).hash, 16), hash);
    QCOMPARE(m_ended.value(onDisk).url, QUrl::fromLocalFile(target));
    // A download to disk leaves data() empty; the bytes are only in the target file.
    QVERIFY(m_ended.value(onDisk).data.isEmpty());
    QFile copy(target);
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), bytes);

    // New contents for the same stored file.
    const QByteArray second = randomBytes(1000);
    const QString secondPath = writeFile(QStringLiteral("second.bin"), second);
    // The guid given here makes this a replacement. Asking for the hash under the same guid
    // afterwards shows that the new contents went into the old file.
    FileTransferResponse* replaced = upload(*gina, secondPath, QStringLiteral("TP"), stored);
    QCOMPARE(finishCodes({replaced}), QList<int>{FileTransferResponse::Ok});
    QCOMPARE(storedHash(*gina, stored), QString::number(OrvoFile::fnv1a64(second), 16));
}

// A download to disk replaces a longer file whole; a target that cannot be opened fails the
// download, and the queue goes on with the next job.
void tst_FileTransferManager::diskTargets_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("code");
    QTest::newRow("longer file there") << QStringLiteral("longer.png") << int(FileTransferResponse::Ok);
    // Nothing creates the folder "missing", and "." in the next row is the temporary folder
    // itself, which cannot be opened as a file for writing.
    QTest::newRow("folder missing") << QStringLiteral("missing/x.png") << int(FileTransferResponse::Failed);
    QTest::newRow("a folder") << QStringLiteral(".") << int(FileTransferResponse::Failed);
}

void tst_FileTransferManager::diskTargets()
{
    QFETCH(QString, target);
    QFETCH(int, code);
    const QString path = m_folders.filePath(target);
    // Filled to three times the size of the picture. If the download only wrote over the start,
    // two thirds of the file would remain as 'x' and the comparison at the end would fail.
    if (target == QLatin1String("longer.png"))
        QVERIFY(!writeFile(target, QByteArray(m_bytes.size() * 3, 'x')).isEmpty());
    FileTransferResponse* toDisk = download(*m_admin, m_file, QUrl::fromLocalFile(path));
    FileTransferResponse* next = download(*m_admin, m_file);
    QCOMPARE(finishCodes({toDisk, next}), (QList<int>{code, FileTransferResponse::Ok}));
    QCOMPARE(m_ended.value(next).data, m_bytes);
    if (code == FileTransferResponse::Ok) {
        QFile written(path);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), m_bytes);
    }
}

// With a largest file of 10 bytes an upload of 11 bytes is refused before it starts (as is one
// that does not fit into the account's storage): it fails, the session tells why, and the jobs
// queued behind it end Aborted without reaching the server; the job before it is not touched.
void tst_FileTransferManager::uploadRefusedForItsSize_data()
{
    // The reason is both the choice of the limit to set and the text expected from the session's
    // cannotUpload signal.
    QTest::addColumn<QString>("reason");
    QTest::newRow("larger than the largest file") << QStringLiteral("fileSize");
    QTest::newRow("storage full") << QStringLiteral("totalSize");
}

void tst_FileTransferManager::uploadRefusedForItsSize()
{
    QFETCH(QString, reason);
    const bool fileSize = reason == QLatin1String("fileSize");
    if (fileSize)
        m_fixture.server->filePool()->setMaxFileSize(10);
    else
        m_fixture.server->filePool()->setStorageQuota(1);
    // The limits have to be set before this login, since the session is expected to hold them
    // afterwards. They are put back right after it, ahead of the first check that could leave the
    // function, so a failure here does not carry them into later tests.
    std::unique_ptr<Desktop> gina = m_fixture.login(QStringLiteral("gina"));
    m_fixture.server->filePool()->setMaxFileSize(-1);
    m_fixture.server->filePool()->setStorageQuota(-1);
    QVERIFY(gina);
    if (fileSize)
        QTRY_COMPARE_WITH_TIMEOUT(gina->session.maxFileSize(), qint64(10), Wait);
    else
        QTRY_COMPARE_WITH_TIMEOUT(gina->session.totalBytes(), qint64(1), Wait);
    QSignalSpy told(&gina->session, &OrvoSession::cannotUpload);
    // "eleven byte" has 11 characters, one more than the limit of 10, while "ten bytes!" has
    // exactly 10 and would pass that limit. In the fileSize row the small upload therefore ends
    // Aborted because of its place in the queue, not because of its own size.
    const QString big = writeFile(QStringLiteral("eleven.txt"), QByteArray("eleven byte"));
    // Makes sure the name is not there beforehand, so that its absence at the end says something
    // about this run.
    QVERIFY(storedFile(*gina, QStringLiteral("TP"), QStringLiteral("ten.txt")).isEmpty());
    const QString small = writeFile(QStringLiteral("ten.txt"), QByteArray("ten bytes!"));
    // Gina has opened this file in earlier tests, so only the difference counts. It must be 1: the
    // first download reached the server, the one behind the refused upload did not.
    const int opensBefore = m_fixture.requests.count(QStringLiteral("FileOpen"), gina->user(), m_file);

    const QList<FileTransferResponse*> jobs{download(*gina, m_file), upload(*gina, big, QStringLiteral("TP")),
                                            download(*gina, m_file), upload(*gina, small, QStringLiteral("TP"))};
    QCOMPARE(finishCodes(jobs), (QList<int>{FileTransferResponse::Ok, FileTransferResponse::Failed,
                                            FileTransferResponse::Aborted, FileTransferResponse::Aborted}));
    // Told once, for the upload that was refused; the second upload in the queue is aborted
    // without a message of its own.
    QCOMPARE(told.count(), 1);
    QCOMPARE(told.first().first().toString(), reason);
    QCOMPARE(m_fixture.requests.count(QStringLiteral("FileOpen"), gina->user(), m_file), opensBefore + 1);
    QVERIFY(storedFile(*gina, QStringLiteral("TP"), QStringLiteral("ten.txt")).isEmpty());
    QCOMPARE(gina->session.fileTransferManager()->queuedCount(), 0);
}

// Without a confirming push the server is asked: a deletion the server refused leaves the file
// there and fails, one that took place is Ok.
void tst_FileTransferManager::unconfirmedJobsAreChecked_data()
{
    QTest::addColumn<QString>("deleter");
    QTest::addColumn<int>("code");
    QTest::newRow("refused") << QStringLiteral("none") << int(FileTransferResponse::Failed);
    QTest::newRow("deleted") << QStringLiteral("gina") << int(FileTransferResponse::Ok);
}

void tst_FileTransferManager::unconfirmedJobsAreChecked()
{
    QFETCH(QString, deleter);
    QFETCH(int, code);
    std::unique_ptr<Desktop> gina = m_fixture.login(QStringLiteral("gina"));
    QVERIFY(gina);
    const QString name = QStringLiteral("to delete by %1.txt").arg(deleter);
    FileTransferResponse* sent = upload(*gina, writeFile(name, "delete me"), QStringLiteral("TP"));
    QCOMPARE(finishCodes({sent}), QList<int>{FileTransferResponse::Ok});
    const QString stored = storedFile(*gina, QStringLiteral("TP"), name);
    QVERIFY(!stored.isEmpty());

    // In the "gina" row the session that uploaded also deletes, and gina is null from here on. In
    // the other row a second user logs in beside her, and the server refuses that user the
    // deletion.
    std::unique_ptr<Desktop> by = deleter == QLatin1String("gina") ? std::move(gina) : m_fixture.login(deleter);
    QVERIFY(by);
    FileTransferManager* manager = by->session.fileTransferManager();
    // Shortens the wait for a push from the default of 5000 ms, so that the check by asking comes
    // soon.
    manager->setConfirmTimeoutMs(200);
    if (code == FileTransferResponse::Ok) {
        // The deletion's push does not come: the session no longer listens for it.
        bool answered = false;
        QObject context;
        by->request<AppServer::PushEventsClient>(
            [&](AppServer::PushEventsClient* module) {
                connect(module, &AppServer::PushEventsClient::sigUnsubscribed, &context, [&answered] { answered = true; });
                module->unsubscribe(QStringLiteral("FileServer;FileDelete;FileDeleted"));
            },
            [&answered] { return answered; });
    }
    FileTransferRequest request;
    QVERIFY(request.configureDelete(stored));
    QCOMPARE(finishCodes({manager->queue(request)}), QList<int>{code});
    // Both sides are truth values: the file must be gone when Ok was expected and still listed
    // when Failed was. storedFile() works through the file list.
    QCOMPARE(storedFile(*by, QStringLiteral("TP"), name).isEmpty(), code == FileTransferResponse::Ok);
    // Decided by asking, not by a push.
    QCOMPARE(m_fixture.requests.count(QStringLiteral("FileGetProperties"), by->user(), stored), 1);
}

// The real wait: an upload whose push does not come ends Ok five seconds after its stream, once
// the stored hash matches.
void tst_FileTransferManager::uploadNotPushedIsCheckedAfterFiveSeconds()
{
    std::unique_ptr<Desktop> gina = m_fixture.login(QStringLiteral("gina"));
    QVERIFY(gina);
    // The default is checked and left as it is, because the length of this wait is what the test
    // measures.
    QCOMPARE(gina->session.fileTransferManager()->confirmTimeoutMs(), 5000);
    bool answered = false;
    QObject context;
    gina->request<AppServer::PushEventsClient>(
        [&](AppServer::PushEventsClient* module) {
            connect(module, &AppServer::PushEventsClient::sigUnsubscribed, &context, [&answered](const QString& id) {
                answered = id.endsWith(QLatin1String("FileModified"));
            });
            // Both events of an upload are unsubscribed, so neither push can confirm the job
            // before the wait is over. The flag turns true with the answer for FileModified, the
            // second one asked for, and the upload is queued only after that.
            module->unsubscribe(QStringLiteral("FileServer;FileOpen;FileCreated"));
            module->unsubscribe(QStringLiteral("FileServer;FileOpen;FileModified"));
        },
        [&answered] { return answered; });
    const QByteArray bytes = randomBytes(5000);
    FileTransferResponse* sent = upload(*gina, writeFile(QStringLiteral("unpushed.bin"), bytes), QStringLiteral("TP"));
    QElapsedTimer clock;
    qint64 lastByte = -1;
    connect(sent, &FileTransferResponse::update, &context, [&](qlonglong total, qlonglong current) {
        // The time is taken when the last byte is reported, since the wait runs from the end of
        // the stream and not from the start of the upload.
        if (total > 0 && current == total)
            lastByte = clock.elapsed();
    });
    clock.start();
    QCOMPARE(finishCodes({sent}, Wait), QList<int>{FileTransferResponse::Ok});
    // Still -1 if no update reported all bytes. The bound used next is the wait of 5000 ms less 5
    // %, which is 250 ms, and so 4750 ms.
    QVERIFY(lastByte >= 0);
    // A coarse timer may fire up to 5 % early.
    QVERIFY2(clock.elapsed() - lastByte >= 4750, qPrintable(QString::number(clock.elapsed() - lastByte)));
    QCOMPARE(m_ended.value(sent).hash, OrvoFile::fnv1a64(bytes));
}

// Two sessions of one user: aborting the upload of the one leaves the download of the other
// running to its end, though both hear of the abort.
void tst_FileTransferManager::abortStopsOnlyItsOwnStream()
{
    std::unique_ptr<Desktop> first = m_fixture.login(QStringLiteral("gina"));
    std::unique_ptr<Desktop> second = m_fixture.login(QStringLiteral("gina"));
    QVERIFY(first && second);
    // 50 MB, so that both streams are still running when abort() is called; waits for whole
    // transfers of this size get 60 seconds.
    const QByteArray bytes = randomBytes(50 * 1000 * 1000);
    const QString path = writeFile(QStringLiteral("fifty.bin"), bytes);
    FileTransferResponse* stored = upload(*second, path, QStringLiteral("TQ"));
    QCOMPARE(finishCodes({stored}, 60000), QList<int>{FileTransferResponse::Ok});
    const QString big = storedFile(*second, QStringLiteral("TQ"), QStringLiteral("fifty.bin"));
    QVERIFY(!big.isEmpty());

    // Recorded as they end: a response goes soon after its end.
    QList<int> downloadCode;
    QList<int> uploadCodes;
    int downloadedSize = 0;
    quint64 downloadedHash = 0;
    bool downloadRanPastAbort = false;
    QObject context;
    // The download runs in the queue of the second session, the upload and the job behind it in
    // that of the first. The abort must end the two jobs of the first session only.
    FileTransferResponse* downloading = download(*second, big);
    FileTransferResponse* uploading = upload(*first, path, QStringLiteral("TQ"));
    FileTransferResponse* behind = download(*first, m_file);
    connect(downloading, &FileTransferResponse::finished, &context, [&, downloading](FileTransferResponse::FinishCode code) {
        downloadCode << int(code);
        downloadedSize = downloading->data().size();
        downloadedHash = downloading->hashValue();
    });
    for (FileTransferResponse* response : {uploading, behind}) {
        connect(response, &FileTransferResponse::finished, &context, [&](FileTransferResponse::FinishCode code) {
            uploadCodes << int(code);
            // Set at the end of each aborted job, so the later one decides: true if the download
            // had not finished by then.
            downloadRanPastAbort = downloadCode.isEmpty();
        });
    }
    QSignalSpy downloadStarted(downloading, &FileTransferResponse::started);
    QSignalSpy uploadStarted(uploading, &FileTransferResponse::started);
    // Both must have started first. An abort that met an upload still waiting, or no running
    // download, would not show whether the streams are told apart.
    QVERIFY(QTest::qWaitFor([&] { return !downloadStarted.isEmpty() && !uploadStarted.isEmpty(); }, Wait));
    first->session.fileTransferManager()->abort();
    QVERIFY(QTest::qWaitFor([&] { return uploadCodes.size() == 2 && downloadCode.size() == 1; }, 60000));
    QCOMPARE(uploadCodes, (QList<int>{FileTransferResponse::Aborted, FileTransferResponse::Aborted}));
    // Guards the meaning of the test: a download that was complete before the abort would have
    // ended Ok in any case.
    QVERIFY(downloadRanPastAbort);
    QCOMPARE(downloadCode, QList<int>{FileTransferResponse::Ok});
    QCOMPARE(downloadedSize, bytes.size());
    QCOMPARE(downloadedHash, OrvoFile::fnv1a64(bytes));
}

// abort() makes the server end the running upload's stream and push "FileStreamAborted"; the
// upload's failure answer travels on the other connection and may come first. It comes first
// here, the push after it: the upload still ends Aborted with the job queued behind it, the
// manager reports one abort, and the push that follows touches no later job.
void tst_FileTransferManager::failureBeforeAbortPushEndsAborted()
{
    std::unique_ptr<Desktop> desktop = m_fixture.login(QStringLiteral("gina"));
    QVERIFY(desktop);
    FileTransferManager* manager = desktop->session.fileTransferManager();
    // The server's push of the abort, as the session hears it beside the manager.
    auto* listener = desktop->session.createClient<AppServer::FileClient>(OrvoSession::Main);
    QVERIFY(listener);
    // Subscribed separately from the manager, so that the test can tell when the push has really
    // arrived at this session.
    listener->listenToPushEvent(AppServer::PushEvent::makeId(
        AppServer::FileServer::staticName(), AppServer::FileAbortStream::staticSignature(),
        AppServer::FileAbortStream::eventName(AppServer::FileAbortStream::FileStreamAborted)));
    QSignalSpy pushed(listener, &AppServer::FileClient::sigPushStreamAborted);
    // Waits for the server to take in the subscription before there is anything to abort.
    QVERIFY(serverCaughtUp(desktop->session, Wait));

    // Large enough to be still on its way when the test acts.
    const QString path = writeFile(QStringLiteral("abgebrochen.bin"), randomBytes(50 * 1000 * 1000));
    FileTransferResponse* uploading = upload(*desktop, path, QStringLiteral("TQ"));
    FileTransferResponse* behind = download(*desktop, m_file);
    QSignalSpy started(uploading, &FileTransferResponse::started);
    QSignalSpy aborted(manager, &FileTransferManager::aborted);
    QList<int> codes;
    QObject context;
    for (FileTransferResponse* response : {uploading, behind})
        connect(response, &FileTransferResponse::finished, &context,
                [&codes](FileTransferResponse::FinishCode code) { codes << int(code); });
    QVERIFY(started.wait(Wait));
    QVERIFY(codes.isEmpty());
    // The running job comes first in jobs(), so this is the file of the upload. With an empty list
    // the chain of value() calls ends in a null pointer, which the next check catches.
    auto* file = manager->jobs().value(0).toMap().value(QStringLiteral("file")).value<OrvoFile*>();
    QVERIFY(file);

    manager->abort();
    // Before the event loop can bring the push: the upload's failure comes first.
    Q_EMIT file->uploadFileFailed();
    // The event loop has not run since abort(), so both jobs have ended by the time the emitted
    // signal returns. A failure that follows an abort counts as Aborted, not as Failed, and the
    // waiting job is not started.
    QCOMPARE(codes, (QList<int>{FileTransferResponse::Aborted, FileTransferResponse::Aborted}));
    QCOMPARE(aborted.count(), 1);

    // Queued before the push arrives, so that the late push finds a new job in the queue which it
    // could wrongly end.
    FileTransferResponse* later = download(*desktop, m_file);
    connect(later, &FileTransferResponse::finished, &context,
            [&codes](FileTransferResponse::FinishCode code) { codes << int(code); });
    // wait() only notices a signal that comes after it was called. That works here because pushes
    // are delivered by the event loop, which has not run since abort().
    QVERIFY(pushed.wait(Wait));
    QTRY_COMPARE_WITH_TIMEOUT(codes.size(), 3, Wait);
    QCOMPARE(codes.last(), int(FileTransferResponse::Ok));
    // Still one: the push that arrived in the meantime did not make the manager report the same
    // abort again.
    QCOMPARE(aborted.count(), 1);
    QVERIFY(storedFile(*desktop, QStringLiteral("TQ"), QStringLiteral("abgebrochen.bin")).isEmpty());
    listener->setDone();
}

// An upload whose source cannot be read, or which the server refuses, fails, and the next job
// runs.
void tst_FileTransferManager::uploadsThatCannotPassFail_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("readable");
    QTest::newRow("unreadable source") << QStringLiteral("gina") << false;
    // This user may read m_file but not add files to TP: the upload fails, and the download behind
    // it is expected to end Ok.
    QTest::newRow("refused by the server") << QStringLiteral("none") << true;
}

void tst_FileTransferManager::uploadsThatCannotPassFail()
{
    QFETCH(QString, user);
    QFETCH(bool, readable);
    std::unique_ptr<Desktop> desktop = m_fixture.login(user);
    QVERIFY(desktop);
    // Keeps the test short if the failing upload has to be settled by asking the server after a
    // missing push.
    desktop->session.fileTransferManager()->setConfirmTimeoutMs(200);
    const QString name = QStringLiteral("cannot pass %1.txt").arg(user);
    // No test writes "gone.txt". The configure accepts the path all the same, as it does not
    // require the file to exist, so the failure comes from the running job.
    const QString path = readable ? writeFile(name, "refused") : m_folders.filePath(QStringLiteral("gone.txt"));
    FileTransferResponse* failing = upload(*desktop, path, QStringLiteral("TP"));
    FileTransferResponse* next = download(*desktop, m_file);
    QCOMPARE(finishCodes({failing, next}), (QList<int>{FileTransferResponse::Failed, FileTransferResponse::Ok}));
    // Asked through the admin session, so the answer does not depend on what the failing user is
    // allowed to see.
    QVERIFY(storedFile(*m_admin, QStringLiteral("TP"), name).isEmpty());
}

// Without a connection no job can start: each fails, none waits.
void tst_FileTransferManager::jobsThatCannotStartFail_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("download") << int(FileTransferRequest::Download);
    QTest::newRow("upload") << int(FileTransferRequest::Upload);
    QTest::newRow("delete") << int(FileTransferRequest::Delete);
}

void tst_FileTransferManager::jobsThatCannotStartFail()
{
    QFETCH(int, kind);
    // Prepared but not logged in. The requests below can still be configured, and queue() still
    // returns a response; the missing connection shows as a finish code, not as null.
    std::unique_ptr<Desktop> offline = m_fixture.prepare(QStringLiteral("gina"));
    FileTransferRequest request;
    if (kind == FileTransferRequest::Download)
        QVERIFY(request.configureDownload(m_file));
    else if (kind == FileTransferRequest::Upload)
        QVERIFY(request.configureUpload(QString(), m_fixture.guid(QStringLiteral("TP")), QStringLiteral("attachment"),
                                        QUrl::fromLocalFile(writeFile(QStringLiteral("offline.txt"), "offline"))));
    else
        QVERIFY(request.configureDelete(m_file));
    FileTransferResponse* response = offline->session.fileTransferManager()->queue(request);
    // The limit of 1000 ms lies well below the default confirmation wait of 5000 ms, so an upload
    // or deletion has to fail at its start and not after waiting for a push.
    QCOMPARE(finishCodes({response}, 1000), QList<int>{FileTransferResponse::Failed});
}

// A file list's row: refresh reads the metadata, a rename shows once the server answered, and
// the server's preview comes from the image cache.
void tst_FileTransferManager::storedFileHandle()
{
    FileTransferResponse* sent = upload(*m_admin, writeFile(QStringLiteral("bild.png"), m_bytes), QStringLiteral("TQ"));
    QCOMPARE(finishCodes({sent}), QList<int>{FileTransferResponse::Ok});
    const QString stored = storedFile(*m_admin, QStringLiteral("TQ"), QStringLiteral("bild.png"));
    QVERIFY(!stored.isEmpty());

    // Used on its own here, without the transfer queue. It is given its session and guid before
    // the first request.
    OrvoFile file;
    file.setSession(&m_admin->session);
    file.setGuid(stored);
    QSignalSpy refreshed(&file, &OrvoFile::refreshFileDone);
    file.refresh();
    QVERIFY(refreshed.wait(Wait));
    QCOMPARE(file.fileName(), QStringLiteral("bild.png"));
    QCOMPARE(file.fileSize(), qlonglong(m_bytes.size()));
    QVERIFY(file.lastModifiedTime().isValid());
    // The time is expected converted to local time, ready to be shown.
    QCOMPARE(file.lastModifiedTime().timeSpec(), Qt::LocalTime);

    QVERIFY(file.rename(QStringLiteral("Bild 2.png")));
    // The same signal reports both the refresh and the rename, so the new name is read only after
    // the server's answer.
    QVERIFY(refreshed.wait(Wait));
    QCOMPARE(file.fileName(), QStringLiteral("Bild 2.png"));

    // A download to disk may name its target as a file URL's text.
    const QString target = m_folders.filePath(QStringLiteral("Bild als URL.png"));
    file.setTargetFilePath(QUrl::fromLocalFile(target).toString());
    QSignalSpy passed(&file, &OrvoFile::downloadFilePassed);
    // The return value only says that the download was started; the end comes with
    // downloadFilePassed, after which the hash and the file on disk are complete.
    QVERIFY(file.download(OrvoFile::DownloadToDiskFile));
    QVERIFY(passed.wait(Wait));
    QCOMPARE(file.hashValue(), OrvoFile::fnv1a64(m_bytes));
    QFile written(target);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), m_bytes);

    QSignalSpy preview(&file, &OrvoFile::previewImageChanged);
    // True for the first call, which takes up the record; a second call with the same guid changes
    // nothing and returns false.
    QVERIFY(file.loadPreviewImage(stored));
    QVERIFY(!file.loadPreviewImage(stored)); // the same record
    QTRY_VERIFY_WITH_TIMEOUT(file.hasPreviewImage(), Wait);
    QCOMPARE(file.previewImage().sharedPtr()->size(), QSize(64, 48));
    // Only a lower bound, since how often the change is announced on the way to the finished image
    // is left open.
    QVERIFY(preview.count() >= 2);
}

QTEST_MAIN(tst_FileTransferManager)
#include "tst_filetransfermanager.moc"
