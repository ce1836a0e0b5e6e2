// The "Dateien" page and the window's synchronisation questions as a user meets them, against the
// real server, with Olga Eigen changing the same file in a session of her own beside Gina Rauch's
// window: a file of the task TP opened as a working copy shows under its task and counts on the
// navigation entry; edited here, the window asks "Lokale Änderungen festgestellt" and its yes
// puts the copy's bytes on the server; changed by Olga, "Remote-Änderungen festgestellt" brings
// her version and keeps Gina's as an older version that opens; changed on both sides, the
// conflict and the overwrite questions offer their choices; discarding a changed copy asks first
// and removes it. Everything opens through the opener seam, which records it.

#include "session/transfers/filetransfermanager.h"
#include "session/transfers/filetransferrequest.h"
#include "session/transfers/filetransferresponse.h"
#include "files/fileclient.h"
#include "session/transfers/localfilepaths.h"
#include "session/transfers/localfilestorage.h"
#include "foundation/asyncresult.h"
#include "framework/linkopener.h"
#include "support/asyncoutcome.h"
#include "support/desktopsession.h"
#include "support/localfilebytes.h"
#include "support/privateuserfolders.h"
#include "support/taskserverfixture.h"
#include "support/windowfixture.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QQuickItem>
#include <QRegularExpression>
#include <QTemporaryDir>

using LocalFileBytes::contentOf;
using LocalFileBytes::fnvHex;

namespace {

constexpr int Wait = 15000;

} // namespace

class tst_FilesPageWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void workingCopyFollowsBothSides();
    void failedSyncHoldsTheCheckBack();
    void transfersShowUntilTheyEnd();
    void questionEndsWithTheSession();

private:
    // Olga stores bytes as the file name on TP, or as new contents of overwrite; the file's guid
    // once the server confirmed it.
    QString uploadAsOlga(const QString& name, const QByteArray& bytes, const QString& overwrite = QString());
    // name -> contentHash of TP's attachments, as Olga's session reads them.
    QMap<QString, QString> storedFiles(QMap<QString, QString>* guids = nullptr);
    // Writes the copy anew and moves its modification time two seconds past what the index holds,
    // as an editor would after a while.
    bool editCopy(LocalFileStorage* storage, const QString& guid, const QByteArray& bytes);
    // Logs Gina in, with only the test's ticks and clicks checking the copies, on the files page.
    void openFilesPage(WindowFixture& fixture);
    // Waits for the question dialog of that title and clicks its button.
    void answer(WindowFixture& fixture, const QString& title, const QString& button);

    QTemporaryDir m_dir;
    TaskServerFixture m_fixture;
    DesktopSession m_olga;
    QList<QUrl> m_opened;
    int m_uploads = 0;
};

void tst_FilesPageWindow::initTestCase()
{
    if (const char* missing = TestServerSetup::missingTools(true))
        QSKIP(missing);
    QVERIFY(m_dir.isValid());
    usePrivateUserFolders(m_dir.path());
    m_fixture.setup.sessions = QStringList{QStringLiteral("admin")};
    QVERIFY(m_fixture.start());
    m_olga.useAccount(m_fixture.server(), QStringLiteral("owner"), TaskAccount::password());
    QVERIFY(m_olga.login());
    LinkOpener::setHandler([this](const QUrl& url) {
        m_opened << url;
        return true;
    });
}

void tst_FilesPageWindow::cleanupTestCase()
{
    LinkOpener::setHandler({});
    if (m_olga.session.state() == OrvoSession::LoggedIn)
        QVERIFY(m_olga.logout());
    m_fixture.stop();
}

QMap<QString, QString> tst_FilesPageWindow::storedFiles(QMap<QString, QString>* guids)
{
    QMap<QString, QString> hashes;
    bool answered = false;
    QObject context;
    auto* module = m_olga.session.createClient<AppServer::FileClient>(OrvoSession::Main);
    if (!module)
        return hashes;
    connect(module, &AppServer::FileClient::sigFileList, &context, [&](const QJsonArray& objects) {
        for (const QJsonValue& value : objects) {
            hashes.insert(value["name"].toString(), value["contentHash"].toString());
            if (guids)
                guids->insert(value["name"].toString(), value["guid"].toString());
        }
        answered = true;
    });
    AppServer::FileClient::OptionalFileListFilterParameters filter;
    filter.context = QStringLiteral("attachment");
    filter.properties = QStringList{QStringLiteral("name"), QStringLiteral("contentHash")};
    module->listFiles(m_fixture.guid(QStringLiteral("TP")), filter);
    module->setDone();
    static_cast<void>(QTest::qWaitFor([&] { return answered; }, Wait));
    return hashes;
}

QString tst_FilesPageWindow::uploadAsOlga(const QString& name, const QByteArray& bytes, const QString& overwrite)
{
    QFile source(m_dir.filePath(QStringLiteral("olga%1").arg(++m_uploads)));
    if (!source.open(QIODevice::WriteOnly) || source.write(bytes) != bytes.size())
        return QString();
    source.close();
    FileTransferRequest request;
    request.configureUpload(overwrite, m_fixture.guid(QStringLiteral("TP")), QStringLiteral("attachment"),
                            QUrl::fromLocalFile(source.fileName()), name);
    FileTransferResponse* response = m_olga.session.fileTransferManager()->queue(request);
    if (!response)
        return QString();
    int code = -1;
    connect(response, &FileTransferResponse::finished, this, [&code](FileTransferResponse::FinishCode finished) {
        code = int(finished);
    });
    if (!QTest::qWaitFor([&] { return code >= 0; }, Wait) || code != FileTransferResponse::Ok)
        return QString();
    QMap<QString, QString> guids;
    return storedFiles(&guids).value(name) == fnvHex(bytes) ? guids.value(name) : QString();
}

bool tst_FilesPageWindow::editCopy(LocalFileStorage* storage, const QString& guid, const QByteArray& bytes)
{
    const LocalFileIndexEntry entry = storage->indexData().entries.value(guid);
    QFile file(storage->checkedAbsolutePath(entry->path));
    // Flushed first: bytes written on closing would move the time to now again.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size() && file.flush()
           && file.setFileTime(entry->local.lastModified.addSecs(2).toLocalTime(), QFileDevice::FileModificationTime);
}

void tst_FilesPageWindow::answer(WindowFixture& fixture, const QString& title, const QString& button)
{
    QTRY_VERIFY_WITH_TIMEOUT(fixture.isOpen(QStringLiteral("sync.dialog")), Wait);
    QVERIFY(fixture.waitUntilOpened(QStringLiteral("sync.dialog")));
    QCOMPARE(fixture.object(QStringLiteral("sync.dialog"))->property("title").toString(), title);
    QVERIFY2(fixture.accessibilityFaults().isEmpty(), qPrintable(fixture.accessibilityFaults().join(", ")));
    fixture.click(button);
    QTRY_VERIFY_WITH_TIMEOUT(!fixture.isOpen(QStringLiteral("sync.dialog")), Wait);
}

void tst_FilesPageWindow::openFilesPage(WindowFixture& fixture)
{
    QVERIFY(fixture.open([](OrvoSettings&, OrvoSession& session) {
        session.localFileStorage()->setCheckInterval(24 * 3600 * 1000);
    }));
    fixture.window()->resize(1400, 900);
    QVERIFY(fixture.logInNetwork(m_fixture.server().port(), m_fixture.server().certificate().certificate(),
                                 QStringLiteral("gina"), TaskAccount::password()));
    fixture.click(QStringLiteral("nav.files"));
    QTRY_VERIFY_WITH_TIMEOUT(fixture.item(QStringLiteral("files.page")), Wait);
}

void tst_FilesPageWindow::workingCopyFollowsBothSides()
{
    WindowFixture fixture;
    openFilesPage(fixture);
    if (QTest::currentTestFailed())
        return;
    LocalFileStorage* storage = fixture.session().localFileStorage();
    QVERIFY(fixture.isOpen(QStringLiteral("files.empty")));
    // The page says where files are added, as it lists only the copies opened from there.
    QVERIFY(fixture.isOpen(QStringLiteral("files.hint")));
    QVERIFY(fixture.text(QStringLiteral("files.hint")).contains(QStringLiteral("Aufgabe, einem Projekt")));
    QVERIFY(!fixture.isOpen(QStringLiteral("nav.files.badge")));

    // Opened, as the file card opens it: the copy lies in "<root>/<task>/<name>" and shows under
    // its task, counted on the entry.
    const QString guid = uploadAsOlga(QStringLiteral("Bericht.final.txt"), "eins");
    QVERIFY(!guid.isEmpty());
    const AsyncOutcome opened = outcomeOf(storage->downloadAndOpen(guid, QStringLiteral("attachment"), nullptr), Wait);
    QVERIFY(opened.success);
    const QString root = QFileInfo(storage->userDirPath()).canonicalFilePath();
    const QString task = m_fixture.guid(QStringLiteral("TP"));
    const QString path = root + "/" + task + "/Bericht.final.txt";
    QCOMPARE(opened.result.value<QJsonValue>().toString(), path);
    QCOMPARE(m_opened, QList<QUrl>{QUrl::fromLocalFile(path)});
    const QString row = "files.copy." + guid;
    QTRY_COMPARE_WITH_TIMEOUT(fixture.text(row + ".name"), QStringLiteral("Bericht.final.txt"), Wait);
    // The task's number and name, from the task's shared record.
    QTRY_VERIFY_WITH_TIMEOUT(QRegularExpression("^Aufgabe #[1-9]\\d* TP$").match(fixture.text("files.group." + task)).hasMatch(),
                             Wait);
    QCOMPARE(fixture.text(row + ".size"), QStringLiteral("4 Bytes"));
    QCOMPARE(fixture.text(QStringLiteral("nav.files.badge")), QStringLiteral("1"));
    QVERIFY(!fixture.isOpen(QStringLiteral("files.empty")));
    QVERIFY2(fixture.accessibilityFaults().isEmpty(), qPrintable(fixture.accessibilityFaults().join(", ")));
    fixture.click(row + ".open");
    QTRY_COMPARE(m_opened.size(), 2);
    QCOMPARE(m_opened.last(), QUrl::fromLocalFile(path));

    // Edited here: the tick asks, and the yes sends the copy.
    QVERIFY(editCopy(storage, guid, "von Gina"));
    QTRY_VERIFY_WITH_TIMEOUT(!storage->busyObject()->isBusy(), Wait);
    storage->checkTick();
    QTRY_VERIFY_WITH_TIMEOUT(fixture.isOpen(QStringLiteral("sync.dialog")), Wait);
    QCOMPARE(fixture.text(QStringLiteral("sync.dialog.file.0")), QStringLiteral("Bericht.final.txt"));
    QCOMPARE(fixture.text(QStringLiteral("sync.dialog.later")), QStringLiteral("Später"));
    answer(fixture, QStringLiteral("Lokale Änderungen festgestellt"), QStringLiteral("sync.dialog.now"));
    QTRY_COMPARE_WITH_TIMEOUT(storedFiles().value(QStringLiteral("Bericht.final.txt")), fnvHex("von Gina"), Wait);
    QTRY_COMPARE_WITH_TIMEOUT(fixture.object(QStringLiteral("sync.notice"))->property("text").toString(),
                              QStringLiteral("Änderungen synchronisiert"), Wait);

    // Changed by Olga: "Synchronisieren" asks, the yes brings her version and keeps Gina's aside.
    QTRY_VERIFY_WITH_TIMEOUT(!storage->busyObject()->isBusy(), Wait);
    QCOMPARE(uploadAsOlga(QStringLiteral("Bericht.final.txt"), "von Olga", guid), guid);
    fixture.click(QStringLiteral("files.sync"));
    answer(fixture, QStringLiteral("Remote-Änderungen festgestellt"), QStringLiteral("sync.dialog.now"));
    QTRY_COMPARE_WITH_TIMEOUT(contentOf(path), QByteArray("von Olga"), Wait);
    QTRY_COMPARE_WITH_TIMEOUT(fixture.text(row + ".versions"), QStringLiteral("Ältere Versionen (1)"), Wait);
    fixture.click(row + ".versions");
    QTRY_VERIFY(fixture.item(row + ".version.0.open"));
    QVERIFY2(fixture.accessibilityFaults().isEmpty(), qPrintable(fixture.accessibilityFaults().join(", ")));
    fixture.click(row + ".version.0.open");
    QTRY_COMPARE(m_opened.size(), 3);
    const QString legacy = m_opened.last().toLocalFile();
    QVERIFY2(legacy.startsWith(root + "/" + task + "/Bericht_") && legacy.endsWith(".final.txt"), qPrintable(legacy));
    QCOMPARE(contentOf(legacy), QByteArray("von Gina"));

    // Changed on both sides: the conflict offers its three choices; "Ignorieren" leaves both.
    QTRY_VERIFY_WITH_TIMEOUT(!storage->busyObject()->isBusy(), Wait);
    QVERIFY(editCopy(storage, guid, "wieder Gina"));
    QCOMPARE(uploadAsOlga(QStringLiteral("Bericht.final.txt"), "wieder Olga", guid), guid);
    fixture.click(QStringLiteral("files.sync"));
    QTRY_VERIFY_WITH_TIMEOUT(fixture.isOpen(QStringLiteral("sync.dialog")), Wait);
    QCOMPARE(fixture.text(QStringLiteral("sync.dialog.download")), QStringLiteral("Vom Server Laden"));
    QCOMPARE(fixture.text(QStringLiteral("sync.dialog.upload")), QStringLiteral("Meine Version Hochladen"));
    answer(fixture, QStringLiteral("Versionskonflikt"), QStringLiteral("sync.dialog.ignore"));
    QTRY_COMPARE_WITH_TIMEOUT(fixture.text(row + ".state"), QStringLiteral("Hier und auf dem Server geändert"), Wait);
    QCOMPARE(contentOf(path), QByteArray("wieder Gina"));
    QCOMPARE(storedFiles().value(QStringLiteral("Bericht.final.txt")), fnvHex("wieder Olga"));

    // Opened again from a file list, the changed copy asks before it is loaded over.
    QTRY_VERIFY_WITH_TIMEOUT(!storage->busyObject()->isBusy(), Wait);
    AsyncResult* reopened = storage->downloadAndOpen(guid, QStringLiteral("attachment"), nullptr);
    QString reopenedPath;
    connect(reopened, &AsyncResult::finished, this,
            [&reopenedPath, reopened] { reopenedPath = reopened->jsonResult().toString(); });
    QTRY_VERIFY_WITH_TIMEOUT(fixture.isOpen(QStringLiteral("sync.dialog")), Wait);
    QCOMPARE(fixture.text(QStringLiteral("sync.dialog.download")), QStringLiteral("Vom Server Laden"));
    answer(fixture, QStringLiteral("Konflikt festgestellt"), QStringLiteral("sync.dialog.openLocal"));
    QTRY_COMPARE_WITH_TIMEOUT(reopenedPath, path, Wait);
    QCOMPARE(m_opened.last(), QUrl::fromLocalFile(path));
    QCOMPARE(contentOf(path), QByteArray("wieder Gina"));

    // Discarding the changed copy asks first; "Löschen" removes it with its older version.
    fixture.click(row + ".discard");
    QTRY_VERIFY_WITH_TIMEOUT(fixture.isOpen(QStringLiteral("files.discardDialog")), Wait);
    QVERIFY(fixture.waitUntilOpened(QStringLiteral("files.discardDialog")));
    QCOMPARE(fixture.object(QStringLiteral("files.discardDialog"))->property("title").toString(),
             QStringLiteral("Änderungen verwerfen?"));
    QVERIFY(QFileInfo::exists(path));
    fixture.click(QStringLiteral("files.discardDialog.delete"));
    QTRY_VERIFY_WITH_TIMEOUT(!fixture.item(row + ".name"), Wait);
    QTRY_VERIFY_WITH_TIMEOUT(!fixture.isOpen(QStringLiteral("files.discardDialog")), Wait);
    QVERIFY(!QFileInfo::exists(path) && !QFileInfo::exists(legacy));
    QVERIFY(fixture.isOpen(QStringLiteral("files.empty")));
    QVERIFY(!fixture.isOpen(QStringLiteral("nav.files.badge")));
    QVERIFY(fixture.logOut());
}

// Olga's version cannot come down while Gina's copy cannot be set aside (something already has
// its older version's name): the window says so, and the periodic check waits until the user
// has read it; the copy stays as it was.
void tst_FilesPageWindow::failedSyncHoldsTheCheckBack()
{
    WindowFixture fixture;
    openFilesPage(fixture);
    if (QTest::currentTestFailed())
        return;
    LocalFileStorage* storage = fixture.session().localFileStorage();
    const QString guid = uploadAsOlga(QStringLiteral("Sperre.txt"), "eins");
    QVERIFY(!guid.isEmpty());
    const AsyncOutcome opened = outcomeOf(storage->downloadAndOpen(guid, QStringLiteral("attachment"), nullptr), Wait);
    QVERIFY(opened.success);
    const QString path = opened.result.value<QJsonValue>().toString();
    QCOMPARE(uploadAsOlga(QStringLiteral("Sperre.txt"), "zwei", guid), guid);
    // Set aside, the copy would be named after its time and Olga, the last writer.
    const QString taken = QFileInfo(path).dir().filePath(
        LocalFilePaths::legacyName(QStringLiteral("Sperre.txt"), QFileInfo(path).lastModified(), QStringLiteral("owner")));
    QVERIFY(QDir().mkpath(taken));

    QTRY_VERIFY_WITH_TIMEOUT(!storage->busyObject()->isBusy(), Wait);
    fixture.click(QStringLiteral("files.sync"));
    answer(fixture, QStringLiteral("Remote-Änderungen festgestellt"), QStringLiteral("sync.dialog.now"));
    QTRY_VERIFY_WITH_TIMEOUT(fixture.isOpen(QStringLiteral("sync.failed")), Wait);
    QCOMPARE(fixture.object(QStringLiteral("sync.failed"))->property("title").toString(),
             QStringLiteral("Das hat nicht funktioniert"));
    QCOMPARE(fixture.text(QStringLiteral("sync.failed.text")),
             QStringLiteral("Die Datei scheint noch in einem Programm geöffnet zu sein. Schließe sie und versuche es noch einmal."));
    QCOMPARE(contentOf(path), QByteArray("eins"));
    // While the dialog shows, the check waits.
    QVERIFY(fixture.waitUntilOpened(QStringLiteral("sync.failed")));
    QVERIFY(storage->busyObject()->isBusy());
    QTest::ignoreMessage(QtInfoMsg, "LocalFileStorage is busy... skipping timer");
    storage->checkTick();
    fixture.click(QStringLiteral("sync.failed.ok"));
    QTRY_VERIFY_WITH_TIMEOUT(!storage->busyObject()->isBusy(), Wait);
    QVERIFY(QDir(taken).removeRecursively());
    QVERIFY(outcomeOf(storage->discard(guid, true), Wait).success);
    QVERIFY(fixture.logOut());
}

// The session's queue on the page: each job with what it does and its file, the running one
// first, gone once it has ended.
void tst_FilesPageWindow::transfersShowUntilTheyEnd()
{
    WindowFixture fixture;
    openFilesPage(fixture);
    if (QTest::currentTestFailed())
        return;
    // A name that reads as markup shows as written.
    const QString name = QStringLiteral("<i>Liste</i>.txt");
    const QString guid = uploadAsOlga(name, "eins");
    QVERIFY(!guid.isEmpty());
    QVERIFY(fixture.isOpen(QStringLiteral("files.transfers.empty")));
    QTemporaryDir target;
    int ended = 0;
    for (const QString& name : {QStringLiteral("Liste.txt"), QStringLiteral("Kopie.txt")}) {
        FileTransferRequest request;
        QVERIFY(request.configureDownload(guid, QUrl::fromLocalFile(target.filePath(name))));
        FileTransferResponse* response = fixture.session().fileTransferManager()->queue(request);
        QVERIFY(response);
        connect(response, &FileTransferResponse::finished, this, [&ended] { ++ended; });
    }
    // Both listed before the first has started.
    QCOMPARE(fixture.text(QStringLiteral("files.transfer.0")), QStringLiteral("Herunterladen: Liste.txt"));
    QCOMPARE(fixture.text(QStringLiteral("files.transfer.1")), QStringLiteral("Herunterladen: Kopie.txt"));
    QVERIFY(!fixture.isOpen(QStringLiteral("files.transfers.empty")));
    QVERIFY2(fixture.accessibilityFaults().isEmpty(), qPrintable(fixture.accessibilityFaults().join(", ")));
    QTRY_COMPARE_WITH_TIMEOUT(ended, 2, Wait);
    QTRY_VERIFY_WITH_TIMEOUT(!fixture.item(QStringLiteral("files.transfer.0")), Wait);
    QVERIFY(fixture.isOpen(QStringLiteral("files.transfers.empty")));
    QCOMPARE(contentOf(target.filePath(QStringLiteral("Kopie.txt"))), QByteArray("eins"));

    QVERIFY(outcomeOf(fixture.session().localFileStorage()->downloadAndOpen(guid, QStringLiteral("attachment"), nullptr),
                      Wait).success);
    const QString label = "files.copy." + guid + ".name";
    QTRY_COMPARE_WITH_TIMEOUT(fixture.text(label), name, Wait);
    QCOMPARE(fixture.item(label)->property("textFormat").toInt(), int(Qt::PlainText));
    QVERIFY(outcomeOf(fixture.session().localFileStorage()->discard(guid, true), Wait).success);
    QVERIFY(fixture.logOut());
}

// A question still open when the session ends goes unanswered with it: nothing of the storage
// stays busy for the next login, which asks anew.
void tst_FilesPageWindow::questionEndsWithTheSession()
{
    WindowFixture fixture;
    openFilesPage(fixture);
    if (QTest::currentTestFailed())
        return;
    LocalFileStorage* storage = fixture.session().localFileStorage();
    const QString guid = uploadAsOlga(QStringLiteral("Offen.txt"), "eins");
    QVERIFY(!guid.isEmpty());
    QVERIFY(outcomeOf(storage->downloadAndOpen(guid, QStringLiteral("attachment"), nullptr), Wait).success);
    QVERIFY(editCopy(storage, guid, "geändert"));
    QTRY_VERIFY_WITH_TIMEOUT(!storage->busyObject()->isBusy(), Wait);
    storage->checkTick();
    QTRY_VERIFY_WITH_TIMEOUT(fixture.isOpen(QStringLiteral("sync.dialog")), Wait);
    fixture.session().setState(OrvoSession::Logout);
    QVERIFY(fixture.waitForState(OrvoSession::NotConnected));
    QTRY_VERIFY_WITH_TIMEOUT(!fixture.isOpen(QStringLiteral("sync.dialog")), Wait);
    QTRY_VERIFY_WITH_TIMEOUT(!storage->busyObject()->isBusy(), Wait);
    // The server kept Olga's bytes.
    QCOMPARE(storedFiles().value(QStringLiteral("Offen.txt")), fnvHex("eins"));
}

QTEST_MAIN(tst_FilesPageWindow)
#include "tst_filespagewindow.moc"
