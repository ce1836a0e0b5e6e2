// The session's transfer queue against a real server: downloads into memory over the secondary
// connection, one at a time in the order queued, a file the server refuses, the queue aborted by
// a logout, and requests the queue does not take.

#include "files/filetransfermanager.h"
#include "files/filetransferresponse.h"
#include "support/cachesessions.h"
#include "support/privateuserfolders.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace CacheSessions;

// Runs queued transfers on logged-in sessions and compares what each response reports with the
// requests the server counted. initTestCase must succeed first: it starts the server, logs in the
// admin and uploads one picture, whose guid and bytes the later tests take as the known content.
// The refused requests are checked without a transfer, while the two queue tests go through
// download() and collect the finish codes from the finished signal. The admin session is shared by
// the tests, so the logout test logs in a second user and ends only that session.
class tst_FileTransferManager : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void refusedRequests_data();
    void refusedRequests();
    void downloadsOneAtATimeInOrder();
    void logoutAbortsTheQueue();

private:
    FileTransferResponse* download(Desktop& desktop, const QString& fileGuid);

    // Members are destroyed in reverse order, so the desktop goes before the folders and the
    // fixture even when cleanupTestCase has not reset it.
    Fixture m_fixture;
    QTemporaryDir m_folders;
    std::unique_ptr<Desktop> m_admin;
    QString m_file;
    QByteArray m_bytes;
};

void tst_FileTransferManager::initTestCase()
{
    QVERIFY(m_folders.isValid());
    usePrivateUserFolders(m_folders.path());
    // A skip in initTestCase skips all the test functions, so none of them runs without the
    // uploaded picture.
    if (const char* missing = PictureFixture::missingTools())
        QSKIP(missing);
    QVERIFY(m_fixture.start());
    m_admin = m_fixture.login(QStringLiteral("admin"));
    QVERIFY(m_admin);
    m_bytes = m_fixture.makePicture({ "-size", "64x48", "xc:orange" }, "orange.png");
    QVERIFY(m_fixture.uploadPicture(*m_admin, m_fixture.guid(QStringLiteral("gina")), m_bytes));
    m_file = m_fixture.pictureFile(m_fixture.guid(QStringLiteral("gina")), PictureFixture::Full);
    QVERIFY(!m_file.isEmpty());
}

void tst_FileTransferManager::cleanupTestCase()
{
    // The session ends while its server still runs. After a failed login the pointer is null and
    // reset() does nothing.
    m_admin.reset();
    m_fixture.stop();
}

// The empty url selects a download into memory, which is why the callers can compare
// response->data(). The result of configureDownload is not looked at: an empty guid leaves the
// request invalid, and queue() then returns null.
FileTransferResponse* tst_FileTransferManager::download(Desktop& desktop, const QString& fileGuid)
{
    FileTransferRequest request;
    request.configureDownload(fileGuid, QUrl());
    return desktop.session.fileTransferManager()->queue(request);
}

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
    const QString parent = QStringLiteral("{p}");
    const QString attachment = QStringLiteral("attachment");
    const int up = FileTransferRequest::Upload;
    const int down = FileTransferRequest::Download;
    const int del = FileTransferRequest::Delete;
    // This row keeps the request as it was constructed, to show that one without a successful
    // configure call is invalid.
    QTest::newRow("no request") << 0 << QString() << QString() << QString() << QUrl() << false;
    QTest::newRow("download, empty guid") << down << QString() << QString() << QString() << QUrl() << false;
    QTest::newRow("download to memory") << down << QStringLiteral("{f}") << QString() << QString() << QUrl() << true;
    QTest::newRow("download to a file") << down << QStringLiteral("{f}") << QString() << QString() << local << true;
    QTest::newRow("delete, empty guid") << del << QString() << QString() << QString() << QUrl() << false;
    QTest::newRow("upload, no parent") << up << QString() << QString() << attachment << local << false;
    QTest::newRow("upload, no context") << up << QString() << parent << QString() << local << false;
    // Neither url is transferred: refusedRequests only configures the valid rows and queues just
    // the invalid ones.
    QTest::newRow("upload, not a local file") << up << QString() << parent << attachment << remote << false;
    QTest::newRow("upload, no url") << up << QString() << parent << attachment << QUrl() << false;
    // An upload may have an empty guid, which stands for a new file here, whereas download and
    // delete are refused without one.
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
    // A failed configure must not leave the attempted kind behind. An upload without a parent, for
    // example, gives false, not valid and Invalid.
    QCOMPARE(int(request.kind()), valid ? kind : int(FileTransferRequest::Invalid));
    // Valid rows stay out of the queue, because they would start real transfers for the made-up
    // guid {f} in the session that the next test counts requests for.
    if (!valid)
        QVERIFY(!m_admin->session.fileTransferManager()->queue(request));
}

void tst_FileTransferManager::downloadsOneAtATimeInOrder()
{
    const QString unknown = QStringLiteral("{00000000-0000-4000-8000-00000000beef}");
    QStringList order;
    QList<QByteArray> received;
    QList<FileTransferResponse*> responses;
    // The unknown guid stands between two good downloads, so a refused file must not stop the one
    // queued after it.
    for (const QString& guid : { m_file, unknown, m_file }) {
        FileTransferResponse* response = download(*m_admin, guid);
        QVERIFY(response);
        // A response is busy from the moment it is queued, also while it still waits for its turn.
        QVERIFY(response->busyObject()->isBusy());
        responses << response;
        const int index = responses.size() - 1;
        // The index is captured by value because it differs in each turn. The request counts are
        // totals for the admin: 1 + 0 when the first response ends, 1 + 1 after the refused one, 2
        // + 1 after the last. Anything that opens m_file as admin before this test would break
        // these numbers.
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
    // Each entry is the index and the finish code: 0 for a completed download, 1 for the file the
    // server refused.
    QCOMPARE(order, (QStringList{ "0:0", "1:1", "2:0" }));
    QCOMPARE(received, (QList<QByteArray>{ m_bytes, QByteArray(), m_bytes }));
    // A refused file is asked for once and not tried again.
    QCOMPARE(m_fixture.requests.count(QStringLiteral("FileOpen"), m_admin->user(), unknown), 1);
}

void tst_FileTransferManager::logoutAbortsTheQueue()
{
    std::unique_ptr<Desktop> gina = m_fixture.login(QStringLiteral("gina"));
    QVERIFY(gina);
    QList<int> codes;
    // The loop does not return to the event loop, so all three downloads are still unfinished when
    // the logout begins.
    for (int i = 0; i < 3; ++i) {
        FileTransferResponse* response = download(*gina, m_file);
        connect(response, &FileTransferResponse::finished, this,
                [&codes](FileTransferResponse::FinishCode code) { codes << int(code); });
    }
    gina->session.setState(OrvoSession::Logout);
    QTRY_COMPARE_WITH_TIMEOUT(codes.size(), 3, Wait);
    // Code 2 marks an abort, apart from the 1 of a refusal. The transfers still waiting must
    // report it too, otherwise their callers would wait for a signal that never comes.
    QCOMPARE(codes, (QList<int>{ 2, 2, 2 }));
    QTRY_COMPARE_WITH_TIMEOUT(gina->session.state(), OrvoSession::NotConnected, Wait);
    // The count is read after the session has reached NotConnected, when nothing may be left in
    // the queue.
    QCOMPARE(gina->session.fileTransferManager()->queuedCount(), 0);
}

QTEST_MAIN(tst_FileTransferManager)
#include "tst_filetransfermanager.moc"
