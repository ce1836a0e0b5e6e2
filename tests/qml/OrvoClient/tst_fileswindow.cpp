// A task's files as a user handles them in the window: picked through the file dialog, dropped
// onto the task's file card, a stored name replaced after the question, and saved with the task;
// the server then holds exactly those bytes. An upload the server refuses stays on the card,
// which says so beside the save's German error; a file larger than the server takes shows the
// window's dialog; the transfer dialog follows a running upload and stops it.

#include "files/filedialogs.h"
#include "files/filelistbackend.h"
#include "files/filetransfermanager.h"
#include "files/filetransferrequest.h"
#include "files/filetransferresponse.h"
#include "files/dbfilepool.h"
#include "framework/dirtyobject.h"
#include "foundation/busyobject.h"
#include "foundation/asyncresult.h"
#include "support/asyncoutcome.h"
#include "support/privateuserfolders.h"
#include "support/sqlrows.h"
#include "support/taskaccount.h"
#include "support/testserver.h"
#include "support/testserversetup.h"
#include "support/windowfixture.h"

#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>

namespace {

constexpr int Wait = 20000;

} // namespace

class tst_FilesWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void filesGoOntoATaskThroughTheCard();
    void refusedUploadStaysOnTheCard();
    void tooLargeFileShowsTheDialog();
    void transferDialogAbortsARunningUpload();
    void quickCreationAttachesDroppedFiles();

private:
    QString writeFile(const QString& name, const QByteArray& bytes);
    // Logged in as aberg with task TP2 open in its editor, which is scrolled to the file card.
    void openTask(WindowFixture& fixture);
    // Every file picked through the desktop's dialog is the next of paths.
    void pickFiles(const QStringList& paths);
    void reveal(WindowFixture& fixture, const QString& objectName);
    // Scrolls up to the editor's button ("task.save", "task.discard") and clicks it once it
    // can be clicked; then back to the file card.
    void clickEditorButton(WindowFixture& fixture, const QString& objectName);
    static FileListBackend* cardBackend(WindowFixture& fixture);
    // The stored file's bytes, downloaded from the server; null when it cannot be.
    QByteArray storedBytes(WindowFixture& fixture, const QString& fileGuid);

    QTemporaryDir m_home;
    QTemporaryDir m_work;
    TestServer m_server;
    TaskAccount m_account;
    QStringList m_picks;
    // The name the last save dialog suggested.
    QString m_suggested;
};

void tst_FilesWindow::initTestCase()
{
    if (const char* missing = TestServerSetup::missingTools(true))
        QSKIP(missing);
    QVERIFY(m_home.isValid() && m_work.isValid());
    // Working copies, settings and the server's stored files stay in the test's own folders.
    usePrivateUserFolders(m_home.path());
    QVERIFY(m_server.prepare());
    QVERIFY(TestServerSetup::accountDatabase(m_server, m_account));
    QVERIFY(m_server.start());
    FileDialogs::setHandler([this](const FileDialogs::Request& request, const FileDialogs::Answer& answer) {
        if (request.save) {
            m_suggested = request.suggestedName;
            answer({m_work.filePath(QStringLiteral("kopie_") + request.suggestedName)});
            return;
        }
        answer(m_picks.isEmpty() ? QStringList() : QStringList{m_picks.takeFirst()});
    });
}

void tst_FilesWindow::cleanup()
{
    AppServer::DbFilePool::instance()->setMaxFileSize(-1);
    m_picks.clear();
}

QString tst_FilesWindow::writeFile(const QString& name, const QByteArray& bytes)
{
    static int folder = 0;
    // Each file in a folder of its own: two versions of one name may be in use at once.
    const QString dir = m_work.filePath(QString::number(++folder));
    QDir().mkpath(dir);
    const QString path = QDir(dir).filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qWarning() << "not written:" << path;
    return path;
}

void tst_FilesWindow::pickFiles(const QStringList& paths)
{
    m_picks = paths;
}

void tst_FilesWindow::openTask(WindowFixture& fixture)
{
    QVERIFY(fixture.open());
    QVERIFY(fixture.logInNetwork(m_server.port(), m_server.certificate().certificate(), QStringLiteral("aberg"),
                                 TaskAccount::password()));
    QTRY_VERIFY(fixture.item(QStringLiteral("tasks.page")));
    fixture.click(QStringLiteral("tasks.tab.finder"));
    fixture.type(QStringLiteral("taskFinder.field"), QStringLiteral("TP2"));
    QTRY_COMPARE_WITH_TIMEOUT(fixture.text(QStringLiteral("taskFinder.row.0.name")), QStringLiteral("TP2"), Wait);
    fixture.click(QStringLiteral("taskFinder.row.0"));
    QTRY_COMPARE_WITH_TIMEOUT(fixture.text(QStringLiteral("task.synopsis")), QStringLiteral("TP2"), Wait);
    QTRY_VERIFY_WITH_TIMEOUT(cardBackend(fixture) && !cardBackend(fixture)->busyObject()->isBusy(), Wait);
    QTRY_VERIFY_WITH_TIMEOUT(fixture.item(QStringLiteral("task.files.add"))
                                 && fixture.item(QStringLiteral("task.files.add"))->isVisible(),
                             Wait);
    reveal(fixture, QStringLiteral("task.files"));
}

void tst_FilesWindow::reveal(WindowFixture& fixture, const QString& objectName)
{
    QQuickItem* editor = fixture.item(QStringLiteral("openTasks.editor"));
    QVERIFY(editor);
    fixture.settle();
    QQuickItem* target = fixture.item(objectName);
    QVERIFY(target);
    const qreal top = target->mapToItem(editor, QPointF()).y();
    const qreal end = qMax(0.0, editor->property("contentHeight").toReal() - editor->height());
    editor->setProperty("contentY", qBound(0.0, editor->property("contentY").toReal() + top - 40, end));
    fixture.settle();
}

void tst_FilesWindow::clickEditorButton(WindowFixture& fixture, const QString& objectName)
{
    QQuickItem* editor = fixture.item(QStringLiteral("openTasks.editor"));
    QVERIFY(editor);
    editor->setProperty("contentY", 0);
    QTRY_VERIFY_WITH_TIMEOUT(fixture.item(objectName)->isEnabled(), Wait);
    fixture.click(objectName);
    reveal(fixture, QStringLiteral("task.files"));
}

FileListBackend* tst_FilesWindow::cardBackend(WindowFixture& fixture)
{
    QQuickItem* card = fixture.item(QStringLiteral("task.files"));
    return card ? qobject_cast<FileListBackend*>(card->property("backend").value<QObject*>()) : nullptr;
}

QByteArray tst_FilesWindow::storedBytes(WindowFixture& fixture, const QString& fileGuid)
{
    FileTransferRequest request;
    request.configureDownload(fileGuid);
    FileTransferResponse* response = fixture.session().fileTransferManager()->queue(request);
    if (!response)
        return QByteArray();
    QByteArray bytes;
    bool done = false;
    QObject context;
    connect(response, &FileTransferResponse::finished, &context, [&](FileTransferResponse::FinishCode code) {
        if (code == FileTransferResponse::Ok)
            bytes = response->data();
        done = true;
    });
    static_cast<void>(QTest::qWaitFor([&done] { return done; }, Wait));
    return bytes;
}

// One file picked and saved; then one dropped beside a new version of the stored one, whose
// name the card asks about, and a third picked: the server holds the three with their bytes.
void tst_FilesWindow::filesGoOntoATaskThroughTheCard()
{
    WindowFixture fixture;
    openTask(fixture);
    if (QTest::currentTestFailed())
        return;
    FileListBackend* files = cardBackend(fixture);
    QVERIFY(files);
    QVERIFY(fixture.isOpen(QStringLiteral("task.files.empty")));

    const QByteArray first("Angebot, erste Fassung");
    pickFiles({writeFile(QStringLiteral("angebot.txt"), first)});
    fixture.click(QStringLiteral("task.files.add"));
    QTRY_COMPARE(fixture.text(QStringLiteral("task.files.row.0.name")), QStringLiteral("angebot.txt"));
    QCOMPARE(fixture.text(QStringLiteral("task.files.row.0.details")), QStringLiteral("22 Bytes · Neu"));
    clickEditorButton(fixture, QStringLiteral("task.save"));
    QTRY_VERIFY_WITH_TIMEOUT(files->findFileByName(QStringLiteral("angebot.txt"))
                                 && !files->findFileByName(QStringLiteral("angebot.txt"))->guid().isEmpty(),
                             Wait);
    QTRY_COMPARE_WITH_TIMEOUT(fixture.text(QStringLiteral("task.files.row.0.details")), QStringLiteral("22 Bytes"),
                              Wait);
    const QString storedGuid = files->findFileByName(QStringLiteral("angebot.txt"))->guid();

    // The drop holds a new file and a new version of the stored one: the card asks first.
    const QByteArray second("Angebot, zweite Fassung mit Preisen");
    const QByteArray plan("Bauplan");
    const QList<QUrl> dropped{QUrl::fromLocalFile(writeFile(QStringLiteral("plan.txt"), plan)),
                              QUrl::fromLocalFile(writeFile(QStringLiteral("angebot.txt"), second))};
    QVERIFY(QMetaObject::invokeMethod(fixture.item(QStringLiteral("task.files")), "dropUrls",
                                      Q_ARG(QVariant, QVariant::fromValue(dropped))));
    QVERIFY(fixture.waitUntilOpened(QStringLiteral("task.files.replace")));
    QVERIFY(fixture.text(QStringLiteral("task.files.replace.text")).contains(QStringLiteral("angebot.txt")));
    QVERIFY(!fixture.text(QStringLiteral("task.files.replace.text")).contains(QStringLiteral("plan.txt")));
    QCOMPARE(files->files().size(), 1);
    const QStringList faults = fixture.accessibilityFaults();
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1String(", "))));
    fixture.click(QStringLiteral("task.files.replace.accept"));
    QTRY_VERIFY(!fixture.isOpen(QStringLiteral("task.files.replace")));
    QTRY_COMPARE(files->files().size(), 2);
    QCOMPARE(fixture.text(QStringLiteral("task.files.row.0.details")), QStringLiteral("35 Bytes · Wird ersetzt"));

    const QByteArray notes("Notizen zur Baustelle");
    pickFiles({writeFile(QStringLiteral("notizen.txt"), notes)});
    fixture.click(QStringLiteral("task.files.add"));
    QTRY_COMPARE(files->files().size(), 3);

    // Every row of the card can be found and read out.
    const QStringList rowFaults = fixture.accessibilityFaults();
    QVERIFY2(rowFaults.isEmpty(), qPrintable(rowFaults.join(QLatin1String(", "))));

    clickEditorButton(fixture, QStringLiteral("task.save"));
    QTRY_VERIFY_WITH_TIMEOUT(!fixture.session().busyObject()->isBusy() && !files->dirtyObject()->dirty()
                                 && files->files().size() == 3 && !files->busyObject()->isBusy(),
                             Wait);
    QTRY_VERIFY_WITH_TIMEOUT(std::all_of(files->files().cbegin(), files->files().cend(),
                                         [](const OrvoFile* file) { return !file->guid().isEmpty(); }),
                             Wait);
    QVERIFY(!fixture.isOpen(QStringLiteral("task.files.notice")));
    QCOMPARE(fixture.text(QStringLiteral("task.error")), QString());

    // The replaced file kept its guid and holds the new bytes.
    const QHash<QString, QByteArray> expected{{QStringLiteral("angebot.txt"), second},
                                              {QStringLiteral("plan.txt"), plan},
                                              {QStringLiteral("notizen.txt"), notes}};
    QCOMPARE(files->findFileByName(QStringLiteral("angebot.txt"))->guid(), storedGuid);
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        const OrvoFile* file = files->findFileByName(it.key());
        QVERIFY2(file, qPrintable(it.key()));
        QCOMPARE(storedBytes(fixture, file->guid()), it.value());
    }

    // A copy goes where the save dialog says; a stored file is deleted only through the save,
    // and until then it can be restored.
    const QString planGuid = files->findFileByName(QStringLiteral("plan.txt"))->guid();
    const int plannedRow = files->files().indexOf(files->findFileByName(QStringLiteral("plan.txt")));
    const QString row = QStringLiteral("task.files.row.%1").arg(plannedRow);
    reveal(fixture, row);
    fixture.click(row + QStringLiteral(".saveCopy"));
    QTRY_VERIFY_WITH_TIMEOUT(fixture.object(QStringLiteral("task.files.toast")), Wait);
    QTRY_COMPARE_WITH_TIMEOUT(fixture.object(QStringLiteral("task.files.toast"))->property("text").toString(),
                              QStringLiteral("Kopie gespeichert"), Wait);
    QCOMPARE(m_suggested, QStringLiteral("plan.txt"));
    QFile copy(m_work.filePath(QStringLiteral("kopie_plan.txt")));
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), plan);
    fixture.click(row + QStringLiteral(".remove"));
    QTRY_COMPARE(fixture.text(row + QStringLiteral(".details")), QStringLiteral("7 Bytes · Wird gelöscht"));
    fixture.click(row + QStringLiteral(".restore"));
    QTRY_COMPARE(fixture.text(row + QStringLiteral(".details")), QStringLiteral("7 Bytes"));
    fixture.click(row + QStringLiteral(".remove"));
    clickEditorButton(fixture, QStringLiteral("task.save"));
    QTRY_VERIFY_WITH_TIMEOUT(!files->findFileByName(QStringLiteral("plan.txt")) && !files->dirtyObject()->dirty(), Wait);
    QTRY_VERIFY_WITH_TIMEOUT(storedBytes(fixture, planGuid).isNull(), Wait);
    QVERIFY(fixture.logOut());
}

// The server takes no file above 10 bytes, which the session does not know from its login: the
// save fails, the row stays new, and the card and the editor say so in German.
void tst_FilesWindow::refusedUploadStaysOnTheCard()
{
    WindowFixture fixture;
    openTask(fixture);
    if (QTest::currentTestFailed())
        return;
    FileListBackend* files = cardBackend(fixture);
    const int before = files->files().size();
    AppServer::DbFilePool::instance()->setMaxFileSize(10);

    pickFiles({writeFile(QStringLiteral("zu_gross.txt"), QByteArray("elf Zeichen"))});
    fixture.click(QStringLiteral("task.files.add"));
    QTRY_COMPARE(files->files().size(), before + 1);
    clickEditorButton(fixture, QStringLiteral("task.save"));
    QTRY_COMPARE_WITH_TIMEOUT(fixture.text(QStringLiteral("task.files.notice")),
                              QStringLiteral("1 Datei wurde nicht hochgeladen."), Wait);
    QTRY_VERIFY_WITH_TIMEOUT(!fixture.text(QStringLiteral("task.error")).isEmpty(), Wait);
    QVERIFY(fixture.isOpen(QStringLiteral("task.error")));
    QTRY_VERIFY_WITH_TIMEOUT(!files->busyObject()->isBusy(), Wait);
    const OrvoFile* kept = files->findFileByName(QStringLiteral("zu_gross.txt"));
    QVERIFY(kept);
    QVERIFY(kept->guid().isEmpty());
    QVERIFY(files->dirtyObject()->dirty());
    QVERIFY(!fixture.isOpen(QStringLiteral("cannotUpload.dialog")));
    // The row is still there to save again or to take back.
    const QString row = QStringLiteral("task.files.row.%1").arg(before);
    QCOMPARE(fixture.text(row + QStringLiteral(".details")), QStringLiteral("11 Bytes · Neu"));
    reveal(fixture, row);
    fixture.click(row + QStringLiteral(".remove"));
    QTRY_COMPARE(files->files().size(), before);
    clickEditorButton(fixture, QStringLiteral("task.discard"));
    QVERIFY(fixture.logOut());
}

// A session that knows the largest file the server takes refuses a larger one before sending a
// byte, and the window says why.
void tst_FilesWindow::tooLargeFileShowsTheDialog()
{
    AppServer::DbFilePool::instance()->setMaxFileSize(10);
    WindowFixture fixture;
    openTask(fixture);
    if (QTest::currentTestFailed())
        return;
    QTRY_COMPARE_WITH_TIMEOUT(fixture.session().maxFileSize(), qint64(10), Wait);
    FileListBackend* files = cardBackend(fixture);
    const int before = files->files().size();

    pickFiles({writeFile(QStringLiteral("elf.txt"), QByteArray("elf Zeichen"))});
    fixture.click(QStringLiteral("task.files.add"));
    QTRY_COMPARE(files->files().size(), before + 1);
    clickEditorButton(fixture, QStringLiteral("task.save"));
    QVERIFY(fixture.waitUntilOpened(QStringLiteral("cannotUpload.dialog"), Wait));
    QCOMPARE(fixture.object(QStringLiteral("cannotUpload.dialog"))->property("title").toString(),
             QStringLiteral("Hochladen nicht möglich"));
    QCOMPARE(fixture.text(QStringLiteral("cannotUpload.text")),
             QStringLiteral("Die Datei ist größer als erlaubt. Dateien dürfen höchstens 10 Bytes groß sein."));
    const QStringList faults = fixture.accessibilityFaults();
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1String(", "))));
    fixture.click(QStringLiteral("cannotUpload.ok"));
    QTRY_VERIFY(!fixture.isOpen(QStringLiteral("cannotUpload.dialog")));
    QTRY_COMPARE_WITH_TIMEOUT(fixture.text(QStringLiteral("task.files.notice")),
                              QStringLiteral("1 Datei wurde nicht hochgeladen."), Wait);
    QTRY_VERIFY_WITH_TIMEOUT(!files->busyObject()->isBusy(), Wait);
    clickEditorButton(fixture, QStringLiteral("task.discard"));
    QVERIFY(fixture.logOut());
}

// While a large file goes up, the transfer dialog lists it with its progress; "Abbrechen" ends
// it, the card counts it as aborted and the server keeps nothing of it.
void tst_FilesWindow::transferDialogAbortsARunningUpload()
{
    WindowFixture fixture;
    openTask(fixture);
    if (QTest::currentTestFailed())
        return;
    FileListBackend* files = cardBackend(fixture);
    // Large enough to be still on its way when the click arrives.
    const QString path = m_work.filePath(QStringLiteral("gross.bin"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QByteArray chunk(1024 * 1024, Qt::Uninitialized);
        QRandomGenerator random(7);
        for (int i = 0; i < 160; ++i) {
            random.fillRange(reinterpret_cast<quint32*>(chunk.data()), chunk.size() / int(sizeof(quint32)));
            QCOMPARE(file.write(chunk), qint64(chunk.size()));
        }
    }
    pickFiles({path});
    fixture.click(QStringLiteral("task.files.add"));
    QTRY_VERIFY(files->findFileByName(QStringLiteral("gross.bin")));

    clickEditorButton(fixture, QStringLiteral("task.save"));
    QTRY_VERIFY_WITH_TIMEOUT(fixture.isOpen(QStringLiteral("task.files.transfers")), Wait);
    fixture.click(QStringLiteral("task.files.transfers"));
    QVERIFY(fixture.waitUntilOpened(QStringLiteral("task.files.transfers.dialog")));
    QTRY_COMPARE(fixture.text(QStringLiteral("task.files.transfers.dialog.row.0.name")), QStringLiteral("gross.bin"));
    const QStringList faults = fixture.accessibilityFaults();
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1String(", "))));
    fixture.click(QStringLiteral("task.files.transfers.dialog.abort"));

    QTRY_COMPARE_WITH_TIMEOUT(fixture.text(QStringLiteral("task.files.notice")),
                              QStringLiteral("1 Upload wurde abgebrochen."), Wait);
    QTRY_VERIFY_WITH_TIMEOUT(fixture.isOpen(QStringLiteral("task.files.transfers.dialog.empty")), Wait);
    QTRY_VERIFY_WITH_TIMEOUT(!files->busyObject()->isBusy(), Wait);
    const OrvoFile* kept = files->findFileByName(QStringLiteral("gross.bin"));
    QVERIFY(kept);
    QVERIFY(kept->guid().isEmpty());
    QVERIFY(!fixture.text(QStringLiteral("task.error")).isEmpty());
    fixture.click(QStringLiteral("task.files.transfers.dialog.close"));
    QTRY_VERIFY(!fixture.isOpen(QStringLiteral("task.files.transfers.dialog")));
    clickEditorButton(fixture, QStringLiteral("task.discard"));
    QFile::remove(path);
    QVERIFY(fixture.logOut());
}

// Files dropped onto the quick input's line go up with the task it creates.
void tst_FilesWindow::quickCreationAttachesDroppedFiles()
{
    WindowFixture fixture;
    QVERIFY(fixture.open());
    QVERIFY(fixture.logInNetwork(m_server.port(), m_server.certificate().certificate(), QStringLiteral("aberg"),
                                 TaskAccount::password()));
    fixture.window()->resize(1400, 900);
    QTRY_COMPARE(fixture.window()->width(), 1400);
    QTRY_VERIFY(fixture.item(QStringLiteral("tasks.page")));
    QTRY_VERIFY(fixture.isOpen(QStringLiteral("activeTasks.empty")) || fixture.item(QStringLiteral("activeTasks.row.0")));
    fixture.click(QStringLiteral("quickCreate.name.input"));
    fixture.type(QStringLiteral("quickCreate.name.input"), QStringLiteral("Aufmass nehmen"));
    QTRY_COMPARE(fixture.text(QStringLiteral("quickCreate.name.input")), QStringLiteral("Aufmass nehmen"));
    const QByteArray bytes("Aufmass Keller");
    const QString path = writeFile(QStringLiteral("aufmass.txt"), bytes);
    QVERIFY(QMetaObject::invokeMethod(fixture.item(QStringLiteral("quickCreate")), "dropUrls",
                                      Q_ARG(QVariant, QVariant::fromValue(QList<QUrl>{QUrl::fromLocalFile(path)}))));
    QTRY_COMPARE(fixture.text(QStringLiteral("quickCreate.attachments")), QStringLiteral("Anhänge: aufmass.txt"));
    fixture.click(QStringLiteral("quickCreate.create"));
    QTRY_COMPARE_WITH_TIMEOUT(fixture.text(QStringLiteral("activeTasks.row.0.name")), QStringLiteral("Aufmass nehmen"),
                              Wait);
    QTRY_VERIFY_WITH_TIMEOUT(!fixture.isOpen(QStringLiteral("quickCreate.attachments")), Wait);

    // The name is the test's own text without quotes.
    const QString guid = SqlRows::shell(m_server.server()->config()->m_dbLocation,
                                        QStringLiteral("SELECT e.guid FROM entity_data e JOIN field_name_data n USING"
                                                       " (entity_id) WHERE n.field_value = 'Aufmass nehmen';"))
                             .value(0);
    QVERIFY(!guid.isEmpty());
    FileListBackend list;
    list.setSession(&fixture.session());
    QTRY_VERIFY_WITH_TIMEOUT((static_cast<void>(outcomeOf(list.load(guid), Wait)), list.findFileByName(QStringLiteral("aufmass.txt"))), Wait);
    QCOMPARE(storedBytes(fixture, list.findFileByName(QStringLiteral("aufmass.txt"))->guid()), bytes);
    QVERIFY(fixture.logOut());
}

QTEST_MAIN(tst_FilesWindow)
#include "tst_fileswindow.moc"
