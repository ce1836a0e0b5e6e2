// A task's files as a user handles them in the window: picked through the card's picker, dropped
// onto the task's file card, a stored name replaced after the question (asked for a drop and for
// a pick alike), and saved with the task; the server then holds exactly those bytes. An upload
// the server refuses stays on the card, which says so beside the save's German error and on the
// row, as it does for a refused deletion; a file larger than the server takes shows the window's
// dialog; the transfer dialog follows a running upload and stops it. A project's card stores the
// project's own files under the project and lists them before those of its tasks.

#include "files/filedialogs.h"
#include "files/filelistbackend.h"
#include "session/transfers/filetransfermanager.h"
#include "session/transfers/filetransferrequest.h"
#include "session/transfers/filetransferresponse.h"
#include "files/dbfilepool.h"
#include "session/dirtyobject.h"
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
#include <QJsonArray>
#include <QJsonDocument>
#include <QQmlContext>
#include <QQmlExpression>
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
    void pickedNameAsksBeforeReplacing();
    void failedRowIsMarked();
    void projectCardListsOwnFilesFirst();

private:
    QString writeFile(const QString& name, const QByteArray& bytes);
    // Logged in as aberg with task TP2 open in its editor, which is scrolled to the file card.
    void openTask(WindowFixture& fixture);
    // Logged in as aberg with project P open in its editor on the tab of its files.
    void openProject(WindowFixture& fixture);
    // The card's picker, in place of the desktop's dialog, picks paths at every click from now.
    static void pickFiles(WindowFixture& fixture, const QStringList& paths,
                          const QString& card = QStringLiteral("task.files"));
    // The names of the live files stored below the labelled task or project, oldest first.
    QStringList storedNames(const QString& owner) const;
    void reveal(WindowFixture& fixture, const QString& objectName);
    // Scrolls up to the editor's button ("task.save", "task.discard") and clicks it once it
    // can be clicked; then back to the file card's head.
    void clickEditorButton(WindowFixture& fixture, const QString& objectName);
    static FileListBackend* cardBackend(WindowFixture& fixture);
    // The stored file's bytes, downloaded from the server; null when it cannot be.
    QByteArray storedBytes(WindowFixture& fixture, const QString& fileGuid);

    QTemporaryDir m_home;
    QTemporaryDir m_work;
    TestServer m_server;
    TaskAccount m_account;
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
    // Copies are saved where the test says; files are picked through the card's own picker.
    FileDialogs::setHandler([this](const FileDialogs::Request& request, const FileDialogs::Answer& answer) {
        if (!request.save) {
            answer({});
            return;
        }
        m_suggested = request.suggestedName;
        answer({m_work.filePath(QStringLiteral("kopie_") + request.suggestedName)});
    });
}

void tst_FilesWindow::cleanup()
{
    m_server.filePool()->setMaxFileSize(-1);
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

void tst_FilesWindow::pickFiles(WindowFixture& fixture, const QStringList& paths, const QString& card)
{
    QJsonArray urls;
    for (const QString& path : paths)
        urls.append(QUrl::fromLocalFile(path).toString());
    QObject* item = fixture.item(card);
    QVERIFY(item);
    QQmlExpression seam(qmlContext(item), item,
                        QStringLiteral("pickFile = function (accept) { accept(%1) }")
                            .arg(QString::fromUtf8(QJsonDocument(urls).toJson(QJsonDocument::Compact))));
    seam.evaluate();
    QVERIFY2(!seam.hasError(), qPrintable(seam.error().toString()));
}

QStringList tst_FilesWindow::storedNames(const QString& owner) const
{
    return SqlRows::shell(m_server.server()->config()->m_dbLocation,
                          QStringLiteral("SELECT n.field_value FROM field_file_data f"
                                         " JOIN entity_data o ON o.entity_id = f.entity_id"
                                         " JOIN entity_data e ON e.entity_id = f.field_value_id"
                                         " JOIN field_name_data n ON n.entity_id = f.field_value_id"
                                         " WHERE o.guid = '%1' AND e.deleted = 0 ORDER BY e.entity_id;")
                              .arg(m_account.guid(owner)));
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
    // The card's head: a card of many rows is taller than the editor, and its middle would put
    // the head under the bar of the editor's actions.
    reveal(fixture, QStringLiteral("task.files.add"));
}

void tst_FilesWindow::openProject(WindowFixture& fixture)
{
    QVERIFY(fixture.open());
    // Room for the editor's tabs below its fields.
    fixture.window()->resize(1400, 1000);
    QTRY_COMPARE(fixture.window()->height(), 1000);
    QVERIFY(fixture.logInNetwork(m_server.port(), m_server.certificate().certificate(), QStringLiteral("aberg"),
                                 TaskAccount::password()));
    QTRY_VERIFY(fixture.item(QStringLiteral("tasks.page")));
    fixture.click(QStringLiteral("nav.projects"));
    QTRY_VERIFY(fixture.isOpen(QStringLiteral("projectFinder.field")));
    fixture.type(QStringLiteral("projectFinder.field"), QStringLiteral("P"));
    // Rows found before the search's answer go when it comes.
    QObject* finder = fixture.item(QStringLiteral("projectFinder"))->property("backend").value<QObject*>();
    QTRY_VERIFY_WITH_TIMEOUT(finder->property("filter").toString() == QLatin1String("P")
                                 && !finder->property("busyObject").value<QObject*>()->property("isBusy").toBool(),
                             Wait);
    // The search finds P1 and P2 beside P: the row named exactly so is the one.
    QString row;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (int i = 0; fixture.item(QStringLiteral("projectFinder.row.%1").arg(i)); ++i) {
                if (fixture.text(QStringLiteral("projectFinder.row.%1.name").arg(i)) == QLatin1String("P")) {
                    row = QStringLiteral("projectFinder.row.%1").arg(i);
                    return true;
                }
            }
            return false;
        }(),
        Wait);
    fixture.click(row);
    QTRY_COMPARE_WITH_TIMEOUT(fixture.text(QStringLiteral("project.name")), QStringLiteral("P"), Wait);
    // Every part loaded, the files among them.
    QTRY_VERIFY_WITH_TIMEOUT(!fixture.item(QStringLiteral("projectEditor"))
                                  ->property("openProject")
                                  .value<QObject*>()
                                  ->property("busyObject")
                                  .value<QObject*>()
                                  ->property("isBusy")
                                  .toBool(),
                             Wait);
    fixture.click(QStringLiteral("projectEditor.tab.files"));
    QTRY_VERIFY(fixture.isOpen(QStringLiteral("projectEditor.files.add")));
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
    // In the middle of the editor: its top is covered by the bar of its actions, which stays.
    const qreal middle = (editor->height() - target->height()) / 2;
    editor->setProperty("contentY", qBound(0.0, editor->property("contentY").toReal() + top - middle, end));
    fixture.settle();
}

void tst_FilesWindow::clickEditorButton(WindowFixture& fixture, const QString& objectName)
{
    QQuickItem* editor = fixture.item(QStringLiteral("openTasks.editor"));
    QVERIFY(editor);
    editor->setProperty("contentY", 0);
    QTRY_VERIFY_WITH_TIMEOUT(fixture.item(objectName)->isEnabled(), Wait);
    fixture.click(objectName);
    // The card's head (its add and transfer buttons) in the middle: a card of many rows is taller
    // than the editor, and its middle put the head under the bar of the editor's actions.
    reveal(fixture, QStringLiteral("task.files.add"));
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
    pickFiles(fixture, {writeFile(QStringLiteral("angebot.txt"), first)});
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
    pickFiles(fixture, {writeFile(QStringLiteral("notizen.txt"), notes)});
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
    m_server.filePool()->setMaxFileSize(10);

    pickFiles(fixture, {writeFile(QStringLiteral("zu_gross.txt"), QByteArray("elf Zeichen"))});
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
    m_server.filePool()->setMaxFileSize(10);
    WindowFixture fixture;
    openTask(fixture);
    if (QTest::currentTestFailed())
        return;
    QTRY_COMPARE_WITH_TIMEOUT(fixture.session().maxFileSize(), qint64(10), Wait);
    FileListBackend* files = cardBackend(fixture);
    const int before = files->files().size();

    pickFiles(fixture, {writeFile(QStringLiteral("elf.txt"), QByteArray("elf Zeichen"))});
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
// it, the card counts it as aborted, its row says so (not that it failed) until "Verwerfen", and
// the server keeps nothing of it.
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
    pickFiles(fixture, {path});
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
    OrvoFile* kept = files->findFileByName(QStringLiteral("gross.bin"));
    QVERIFY(kept);
    QVERIFY(kept->guid().isEmpty());
    QVERIFY(!fixture.text(QStringLiteral("task.error")).isEmpty());
    const QString row = QStringLiteral("task.files.row.%1").arg(files->files().indexOf(kept));
    QTRY_COMPARE(fixture.text(row + QStringLiteral(".aborted")), QStringLiteral("Hochladen abgebrochen"));
    QVERIFY(fixture.isOpen(row + QStringLiteral(".aborted")));
    QVERIFY(!fixture.isOpen(row + QStringLiteral(".failed")));
    fixture.click(QStringLiteral("task.files.transfers.dialog.close"));
    QTRY_VERIFY(!fixture.isOpen(QStringLiteral("task.files.transfers.dialog")));
    const QStringList rowFaults = fixture.accessibilityFaults();
    QVERIFY2(rowFaults.isEmpty(), qPrintable(rowFaults.join(QLatin1String(", "))));
    clickEditorButton(fixture, QStringLiteral("task.discard"));
    QTRY_VERIFY_WITH_TIMEOUT(!files->findFileByName(QStringLiteral("gross.bin")), Wait);
    QVERIFY(!fixture.isOpen(row + QStringLiteral(".aborted")));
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

// A picked file whose name the card lists is replaced only after the question, as a dropped one
// is: "Abbrechen" leaves the stored file as it was, "Ersetzen" gives it the new bytes on save.
void tst_FilesWindow::pickedNameAsksBeforeReplacing()
{
    WindowFixture fixture;
    openTask(fixture);
    if (QTest::currentTestFailed())
        return;
    FileListBackend* files = cardBackend(fixture);
    const QString name = QStringLiteral("vertrag.txt");
    const QByteArray first("Vertrag, Entwurf");
    pickFiles(fixture, {writeFile(name, first)});
    fixture.click(QStringLiteral("task.files.add"));
    QTRY_VERIFY(files->findFileByName(name));
    clickEditorButton(fixture, QStringLiteral("task.save"));
    QTRY_VERIFY_WITH_TIMEOUT(files->findFileByName(name) && !files->findFileByName(name)->guid().isEmpty()
                                 && !files->dirtyObject()->dirty() && !files->busyObject()->isBusy(),
                             Wait);
    const QString storedGuid = files->findFileByName(name)->guid();
    const int rows = files->files().size();
    const QString row = QStringLiteral("task.files.row.%1").arg(files->files().indexOf(files->findFileByName(name)));

    const struct
    {
        const char* button;
        QByteArray bytes;
    } answers[] = {{"task.files.replace.cancel", QByteArray("Vertrag, verworfen")},
                   {"task.files.replace.accept", QByteArray("Vertrag, unterschrieben")}};
    for (const auto& answer : answers) {
        pickFiles(fixture, {writeFile(name, answer.bytes)});
        fixture.click(QStringLiteral("task.files.add"));
        QVERIFY(fixture.waitUntilOpened(QStringLiteral("task.files.replace")));
        QCOMPARE(fixture.object(QStringLiteral("task.files.replace"))->property("title").toString(),
                 QStringLiteral("Dateien ersetzen?"));
        QVERIFY(fixture.text(QStringLiteral("task.files.replace.text")).contains(name));
        // Nothing changes while the question is open.
        QCOMPARE(fixture.text(row + QStringLiteral(".details")), QStringLiteral("16 Bytes"));
        fixture.click(QString::fromLatin1(answer.button));
        QTRY_VERIFY(!fixture.isOpen(QStringLiteral("task.files.replace")));
        QCOMPARE(files->files().size(), rows);
    }
    QTRY_COMPARE(fixture.text(row + QStringLiteral(".details")), QStringLiteral("23 Bytes · Wird ersetzt"));
    clickEditorButton(fixture, QStringLiteral("task.save"));
    QTRY_VERIFY_WITH_TIMEOUT(!files->dirtyObject()->dirty() && !files->busyObject()->isBusy()
                                 && files->findFileByName(name)->status() == FileSemantics::StatusAttached,
                             Wait);
    QCOMPARE(files->findFileByName(name)->guid(), storedGuid);
    QCOMPARE(storedNames(QStringLiteral("TP2")).count(name), 1);
    QCOMPARE(storedBytes(fixture, storedGuid), QByteArray("Vertrag, unterschrieben"));
    QVERIFY(fixture.logOut());
}

// A row whose upload the server refused, or whose deletion it refused, says so on the row; the
// next save that stores it, or a reload, takes the mark away.
void tst_FilesWindow::failedRowIsMarked()
{
    WindowFixture fixture;
    openTask(fixture);
    if (QTest::currentTestFailed())
        return;
    FileListBackend* files = cardBackend(fixture);
    const int before = files->files().size();
    const QString row = QStringLiteral("task.files.row.%1").arg(before);
    const QString name = QStringLiteral("liste.txt");
    // Larger than the server takes, which the session does not know from its login.
    m_server.filePool()->setMaxFileSize(10);
    pickFiles(fixture, {writeFile(name, QByteArray("elf Zeichen"))});
    fixture.click(QStringLiteral("task.files.add"));
    QTRY_COMPARE(files->files().size(), before + 1);
    QVERIFY(!fixture.isOpen(row + QStringLiteral(".failed")));
    clickEditorButton(fixture, QStringLiteral("task.save"));
    QTRY_COMPARE_WITH_TIMEOUT(fixture.text(row + QStringLiteral(".failed")),
                              QStringLiteral("Hochladen fehlgeschlagen"), Wait);
    QVERIFY(fixture.isOpen(row + QStringLiteral(".failed")));
    QCOMPARE(fixture.text(row + QStringLiteral(".details")), QStringLiteral("11 Bytes · Neu"));
    QVERIFY(!storedNames(QStringLiteral("TP2")).contains(name));
    const QStringList faults = fixture.accessibilityFaults();
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1String(", "))));

    m_server.filePool()->setMaxFileSize(-1);
    clickEditorButton(fixture, QStringLiteral("task.save"));
    QTRY_VERIFY_WITH_TIMEOUT(files->findFileByName(name) && !files->findFileByName(name)->guid().isEmpty()
                                 && !files->dirtyObject()->dirty() && !files->busyObject()->isBusy(),
                             Wait);
    QTRY_VERIFY(!fixture.isOpen(row + QStringLiteral(".failed")));
    QCOMPARE(storedNames(QStringLiteral("TP2")).count(name), 1);

    // The stored bytes are held open for writing elsewhere: the server cannot remove them.
    const QString guid = files->findFileByName(name)->guid();
    const int entityId = SqlRows::shell(m_server.server()->config()->m_dbLocation,
                                        QStringLiteral("SELECT entity_id FROM entity_data WHERE guid = '%1';").arg(guid))
                             .value(0)
                             .toInt();
    QVERIFY(entityId > 0);
    fixture.session().fileTransferManager()->setConfirmTimeoutMs(200);
    {
        AppServer::DbFilePool::ScopedFile writer(
            AppServer::DbFilePool::ofDatabaseFile(m_server.server()->databasePath()), AppServer::DbFilePool::Write,
            entityId);
        QVERIFY(writer.file());
        reveal(fixture, row);
        fixture.click(row + QStringLiteral(".remove"));
        QTRY_COMPARE(fixture.text(row + QStringLiteral(".details")), QStringLiteral("11 Bytes · Wird gelöscht"));
        clickEditorButton(fixture, QStringLiteral("task.save"));
        QTRY_COMPARE_WITH_TIMEOUT(fixture.text(row + QStringLiteral(".failed")),
                                  QStringLiteral("Löschen fehlgeschlagen"), Wait);
        QTRY_VERIFY_WITH_TIMEOUT(!files->busyObject()->isBusy(), Wait);
    }
    QCOMPARE(fixture.text(row + QStringLiteral(".details")), QStringLiteral("11 Bytes · Wird gelöscht"));
    QCOMPARE(fixture.text(QStringLiteral("task.files.notice")), QStringLiteral("1 Datei wurde nicht gelöscht."));
    QCOMPARE(storedNames(QStringLiteral("TP2")).count(name), 1);

    // "Verwerfen" reads the list again: the file is stored and nothing failed.
    clickEditorButton(fixture, QStringLiteral("task.discard"));
    QTRY_VERIFY_WITH_TIMEOUT(!files->dirtyObject()->dirty() && !files->busyObject()->isBusy(), Wait);
    QTRY_COMPARE(fixture.text(row + QStringLiteral(".details")), QStringLiteral("11 Bytes"));
    QVERIFY(!fixture.isOpen(row + QStringLiteral(".failed")));
    QVERIFY(fixture.logOut());
}

// A file picked on a project's card goes up under the project; the card lists it before the
// sections of its tasks' files, which came first to the server, and those by task name.
void tst_FilesWindow::projectCardListsOwnFilesFirst()
{
    WindowFixture fixture;
    openProject(fixture);
    if (QTest::currentTestFailed())
        return;
    QQuickItem* card = fixture.item(QStringLiteral("projectEditor.files"));
    auto* files = qobject_cast<FileListBackend*>(card->property("backend").value<QObject*>());
    QVERIFY(files);

    // The task's file goes to the server beside the window's editor.
    const QString taskFile = QStringLiteral("aufgabe.txt");
    FileTransferRequest upload;
    QVERIFY(upload.configureUpload(QString(), m_account.guid(QStringLiteral("TP")), QStringLiteral("attachment"),
                                   QUrl::fromLocalFile(writeFile(taskFile, QByteArray("zur Aufgabe"))), taskFile));
    FileTransferResponse* response = fixture.session().fileTransferManager()->queue(upload);
    QVERIFY(response);
    int code = -1;
    connect(response, &FileTransferResponse::finished, card, [&code](FileTransferResponse::FinishCode finished) {
        code = finished;
    });
    QTRY_COMPARE_WITH_TIMEOUT(code, int(FileTransferResponse::Ok), Wait);
    // The clean card reads its list again; beside the new file, those of TP2, further below P,
    // that other cases stored.
    QTRY_VERIFY_WITH_TIMEOUT(files->findFileByName(taskFile) && !files->busyObject()->isBusy(), Wait);
    const int before = files->files().size();

    const QString projectFile = QStringLiteral("projekt.txt");
    const QByteArray bytes("zum Projekt");
    pickFiles(fixture, {writeFile(projectFile, bytes)}, QStringLiteral("projectEditor.files"));
    fixture.click(QStringLiteral("projectEditor.files.add"));
    QTRY_COMPARE(files->files().size(), before + 1);
    QVERIFY(files->findFileByName(projectFile));
    QTRY_VERIFY(fixture.item(QStringLiteral("projectEditor.save"))->isEnabled());
    fixture.click(QStringLiteral("projectEditor.save"));
    QTRY_VERIFY_WITH_TIMEOUT(files->files().size() == before + 1 && !files->findFileByName(projectFile)->guid().isEmpty()
                                 && !files->dirtyObject()->dirty() && !files->busyObject()->isBusy(),
                             Wait);
    QCOMPARE(storedNames(QStringLiteral("P")), QStringList{projectFile});
    QCOMPARE(storedNames(QStringLiteral("TP")), QStringList{taskFile});
    QCOMPARE(storedBytes(fixture, files->findFileByName(projectFile)->guid()), bytes);

    QTRY_COMPARE(fixture.text(QStringLiteral("projectEditor.files.row.0.name")), projectFile);
    QTRY_COMPARE(fixture.text(QStringLiteral("projectEditor.files.row.1.name")), taskFile);
    QCOMPARE(files->files().at(0)->section(), QString());
    QCOMPARE(files->files().at(1)->section(), QStringLiteral("TP"));
    for (int i = 2; i < files->files().size(); ++i)
        QCOMPARE(files->files().at(i)->section(), QStringLiteral("TP2"));
    QVERIFY(fixture.logOut());
}

QTEST_MAIN(tst_FilesWindow)
#include "tst_fileswindow.moc"
