// The file list of an object against a real server: files picked, dropped and replacing a stored
// one go onto a task in one save and arrive whole; a project lists its own files before those
// of its tasks; another user's upload is noticed; a refused upload stays pending; files that
// cannot be read or copied add no row.

#include "files/filedialogs.h"
#include "files/filelistbackend.h"
#include "session/transfers/filetransfermanager.h"
#include "session/transfers/filetransferrequest.h"
#include "session/transfers/filetransferresponse.h"
#include "session/transfers/localfilestorage.h"
#include "session/transfers/orvofile.h"
#include "foundation/asyncresult.h"
#include "session/dirtyobject.h"
#include "framework/filesemantics.h"
#include "framework/linkopener.h"
#include "framework/responsetext.h"
#include "support/asyncoutcome.h"
#include "support/cachesessions.h"
#include "support/privateuserfolders.h"
#include "support/servercaughtup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QSortFilterProxyModel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

using namespace CacheSessions;

// The tests share one server and one admin session, and stored files stay from one test to the
// next. Their order therefore matters: removedAndAddedInOneSave needs the files the first test
// stored, and the project test adds to them. A test that counts rows on a shared object counts
// from what it finds.
class tst_FileListBackend : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void pickedDroppedAndReplacedFilesReachTheTask();
    void removedAndAddedInOneSave();
    void projectListsItsOwnFilesFirst();
    void anotherUsersUploadIsNoticed();
    void refusedUploadStaysPending();
    void busyFilesFollowAnUpload();
    void stagedWhileReloadingStays_data();
    void stagedWhileReloadingStays();
    void loadWithoutListFails();
    void dropsCheckedAgainstMimeTypes_data();
    void dropsCheckedAgainstMimeTypes();
    void dialogsPickAndSaveCopies();
    void storedFileOpensAsWorkingCopy();
    void unreadableFileAddsNoRow_data();
    void unreadableFileAddsNoRow();
    void bytesBecomeWholeFiles();
    void shortCopyAddsNoRow();

private:
    // A list of the labelled object for desktop, loaded.
    std::unique_ptr<FileListBackend> listOf(Desktop& desktop, const QString& label);
    QString writeFile(const QString& name, const QByteArray& bytes);
    // The stored bytes of a file, read back through the session's queue.
    QByteArray storedBytes(Desktop& desktop, const QString& fileGuid);
    // Adds a file of these bytes and saves; whether the save passed.
    bool attach(FileListBackend& list, const QString& name, const QByteArray& bytes);

    // The fixture is declared before the session that logs in to it, so the session is destroyed
    // first even if cleanupTestCase does not get to run.
    Fixture m_fixture;
    QTemporaryDir m_folders;
    QTemporaryDir m_work;
    std::unique_ptr<Desktop> m_admin;
};

void tst_FileListBackend::initTestCase()
{
    QVERIFY(m_folders.isValid());
    QVERIFY(m_work.isValid());
    // Comes before the login, so that the session already finds the private folders and leaves the
    // real user's home alone.
    usePrivateUserFolders(m_folders.path());
    QVERIFY(m_fixture.start());
    m_admin = m_fixture.login(QStringLiteral("admin"));
    QVERIFY(m_admin);
}

void tst_FileListBackend::cleanupTestCase()
{
    // The session ends while its server is still running, and only then is the server stopped.
    m_admin.reset();
    m_fixture.stop();
}

// The list keeps a pointer to the desktop's session, so the desktop has to outlive it. A failed
// load gives a warning but still returns the list, and the caller's own checks then fail.
std::unique_ptr<FileListBackend> tst_FileListBackend::listOf(Desktop& desktop, const QString& label)
{
    auto list = std::make_unique<FileListBackend>();
    list->setSession(&desktop.session);
    const AsyncOutcome loaded = outcomeOf(list->load(m_fixture.guid(label)), Wait);
    if (!loaded.finished || !loaded.success)
        qWarning() << "list of" << label << "not loaded";
    return list;
}

QString tst_FileListBackend::writeFile(const QString& name, const QByteArray& bytes)
{
    const QString path = m_work.filePath(QStringLiteral("src/") + name);
    // The name may contain a folder, as in "neu/bericht.txt". That lets a test have two different
    // files with the same file name.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // A short write counts as a failure as well. It only warns, and the path is returned either
    // way. The file is closed, and so completely written, when the function returns.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qWarning() << "not written:" << path;
    return path;
}

// Gives a null array if the transfer cannot be queued, finishes with another code than Ok or does
// not end in time. Callers use isNull() to tell that a file is gone.
QByteArray tst_FileListBackend::storedBytes(Desktop& desktop, const QString& fileGuid)
{
    FileTransferRequest request;
    request.configureDownload(fileGuid);
    FileTransferResponse* response = desktop.session.fileTransferManager()->queue(request);
    if (!response)
        return QByteArray();
    QByteArray bytes;
    bool done = false;
    connect(response, &FileTransferResponse::finished, this, [&](FileTransferResponse::FinishCode code) {
        if (code == FileTransferResponse::Ok)
            bytes = response->data();
        done = true;
    });
    // The answer comes through the event loop, which runs here, so the function behaves like a
    // blocking call for the tests.
    return QTest::qWaitFor([&done] { return done; }, Wait) ? bytes : QByteArray();
}

bool tst_FileListBackend::attach(FileListBackend& list, const QString& name, const QByteArray& bytes)
{
    // A refused file returns false before any save, so the result tells only whether the whole way
    // to the server and back worked.
    if (!list.addFile(writeFile(name, bytes)))
        return false;
    const AsyncOutcome saved = outcomeOf(list.save(), Wait);
    // The reload after the save is part of what the next step sees.
    return saved.success && QTest::qWaitFor([&list] { return !list.busyObject()->isBusy(); }, Wait);
}

void tst_FileListBackend::pickedDroppedAndReplacedFilesReachTheTask()
{
    std::unique_ptr<FileListBackend> list = listOf(*m_admin, QStringLiteral("TP"));
    QVERIFY(attach(*list, QStringLiteral("bericht.txt"), "erste Fassung"));
    QCOMPARE(list->files().size(), 1);
    // Kept to show later that replacing the content leaves the stored file's identity alone.
    const QString storedGuid = list->files().first()->guid();
    QVERIFY(!storedGuid.isEmpty());

    // 200000 equal bytes with a different ending, 200004 in all. A transfer that lost its tail
    // would differ in size and in the last bytes.
    const QByteArray dropped = QByteArray(200000, 'd') + "ende";
    const QByteArray picked = "gewählt";
    const QByteArray replacing = "zweite Fassung, länger als die erste";
    const QList<QUrl> drop{QUrl::fromLocalFile(writeFile(QStringLiteral("skizze.bin"), dropped))};
    // Only sorts the names into new ones and ones already listed. The rows are added by the calls
    // that follow.
    QCOMPARE(list->prepareAddFiles(drop),
             (QJsonObject{{"add", QJsonArray{"skizze.bin"}}, {"replace", QJsonArray{}}}));
    list->addFiles(drop);
    QVERIFY(list->addFile(writeFile(QStringLiteral("notiz.txt"), picked)));
    // Same file name in another folder: a replacement is recognised by its name, not by its path.
    const QString replacement = writeFile(QStringLiteral("neu/bericht.txt"), replacing);
    QCOMPARE(list->prepareAddFiles({QUrl::fromLocalFile(replacement)}),
             (QJsonObject{{"add", QJsonArray{}}, {"replace", QJsonArray{"bericht.txt"}}}));
    OrvoFile* replaced = list->addFile(replacement);
    QVERIFY(replaced);
    // The stored row is reused with its guid and marked for another upload, so the list has three
    // rows and not four.
    QCOMPARE(replaced->guid(), storedGuid);
    QCOMPARE(replaced->status(), FileSemantics::StatusReUpload);
    QCOMPARE(list->files().size(), 3);
    QVERIFY(list->dirtyObject()->dirty());

    // Connected after the first file was stored and reloaded, so they count only what the next
    // save causes.
    QSignalSpy statistics(list.get(), &FileListBackend::transferStatistics);
    QSignalSpy loaded(list.get(), &FileListBackend::loaded);
    QSignalSpy changed(list.get(), &FileListBackend::changedOnRemote);
    const AsyncOutcome saved = outcomeOf(list->save(), Wait);
    QVERIFY(saved.finished);
    QVERIFY(saved.success);
    // One report covers the whole save. Two new files and one replacement all count as uploads,
    // which makes 3.
    QCOMPARE(statistics.count(), 1);
    QCOMPARE(statistics.first().first().toJsonObject(), (QJsonObject{{"upload", QJsonObject{{"ok", 3}}}}));
    // The save reports its result before the list has been loaded again, so the reload is waited
    // for separately.
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, Wait);
    QVERIFY(!list->dirtyObject()->dirty());

    // Reads the contents back from the server by guid instead of trusting the list. Comparing the
    // map checks names and bytes together, whatever the order of the rows.
    QMap<QString, QByteArray> stored;
    for (const OrvoFile* file : list->files()) {
        QCOMPARE(file->status(), FileSemantics::StatusAttached);
        QVERIFY(!file->guid().isEmpty());
        stored.insert(file->fileName(), storedBytes(*m_admin, file->guid()));
    }
    QCOMPARE(stored, (QMap<QString, QByteArray>{
                         {"bericht.txt", replacing}, {"notiz.txt", picked}, {"skizze.bin", dropped}}));
    QCOMPARE(list->findFileByName(QStringLiteral("bericht.txt"))->guid(), storedGuid);
    // The user's own uploads are no news from elsewhere.
    QVERIFY(serverCaughtUp(m_admin->session, Wait));
    QCOMPARE(changed.count(), 0);
    QCOMPARE(list->findFileByName(QStringLiteral("skizze.bin"))->fileSize(), qlonglong(dropped.size()));
}

// A stored file put up for removal goes, a restored one stays, a new one comes, in one save.
void tst_FileListBackend::removedAndAddedInOneSave()
{
    std::unique_ptr<FileListBackend> list = listOf(*m_admin, QStringLiteral("TP"));
    OrvoFile* removed = list->findFileByName(QStringLiteral("notiz.txt"));
    OrvoFile* restored = list->findFileByName(QStringLiteral("skizze.bin"));
    QVERIFY(removed && restored);
    // Copied before the save, because the row is gone once the list has been reloaded and the
    // pointer must not be used after that.
    const QString removedGuid = removed->guid();
    removed->setStatus(FileSemantics::StatusRemove);
    // Marked and unmarked again, this file has to drop out of the save. The report below therefore
    // has one removal and not two.
    restored->setStatus(FileSemantics::StatusRemove);
    restored->setStatus(FileSemantics::StatusAttached);
    QVERIFY(list->dirtyObject()->dirty());
    QVERIFY(list->addFile(writeFile(QStringLiteral("dazu.txt"), "neu")));

    QSignalSpy statistics(list.get(), &FileListBackend::transferStatistics);
    QVERIFY(outcomeOf(list->save(), Wait).success);
    QCOMPARE(statistics.count(), 1);
    QCOMPARE(statistics.first().first().toJsonObject(),
             (QJsonObject{{"upload", QJsonObject{{"ok", 1}}}, {"remove", QJsonObject{{"ok", 1}}}}));
    // The rows are those from before the save until its reload has ended.
    QVERIFY(QTest::qWaitFor([&] { return !list->busyObject()->isBusy(); }, Wait));
    QStringList names;
    for (const OrvoFile* file : list->files())
        names << file->fileName();
    names.sort();
    // "bericht.txt" comes from the test before this one.
    QCOMPARE(names, (QStringList{"bericht.txt", "dazu.txt", "skizze.bin"}));
    // The list no longer showing the file is not enough; a download by its old guid must bring
    // nothing either.
    QVERIFY(storedBytes(*m_admin, removedGuid).isNull());
}

void tst_FileListBackend::projectListsItsOwnFilesFirst()
{
    // Stored in an order that is not the list's: the deeper task first, the project last.
    for (const QString& label : {QStringLiteral("TP2"), QStringLiteral("TP"), QStringLiteral("P")}) {
        std::unique_ptr<FileListBackend> list = listOf(*m_admin, label);
        // The label is used as content and in the name, so each row can be traced to the object it
        // was stored on.
        QVERIFY(attach(*list, QStringLiteral("von_%1.txt").arg(label), label.toUtf8()));
    }
    std::unique_ptr<FileListBackend> project = listOf(*m_admin, QStringLiteral("P"));
    QStringList rows;
    // The project's own files have an empty section, which makes their entry start with the slash:
    // "/von_P.txt" against "TP/von_TP.txt".
    for (const OrvoFile* file : project->files())
        rows << file->section() + QLatin1Char('/') + file->fileName();
    // TP's list already held files of the first test.
    QCOMPARE(rows.first(), QStringLiteral("/von_P.txt"));
    // Neighbouring rows of the same section are merged into one entry. Rows in sections "", TP,
    // TP, TP2 give three entries, while a section split into two runs would appear twice and fail
    // the comparison.
    QStringList sections;
    for (const OrvoFile* file : project->files()) {
        if (sections.isEmpty() || sections.last() != file->section())
            sections << file->section();
    }
    QCOMPARE(sections, (QStringList{"", "TP", "TP2"}));
    QVERIFY(rows.contains(QStringLiteral("TP2/von_TP2.txt")));
    QVERIFY(rows.contains(QStringLiteral("TP/von_TP.txt")));
}

void tst_FileListBackend::anotherUsersUploadIsNoticed()
{
    std::unique_ptr<FileListBackend> watched = listOf(*m_admin, QStringLiteral("TQ"));
    // News about files stored by earlier tests has to be in before the spy is connected, or it
    // could be taken for Gina's upload.
    QVERIFY(serverCaughtUp(m_admin->session, Wait));
    QSignalSpy changed(watched.get(), &FileListBackend::changedOnRemote);

    std::unique_ptr<Desktop> gina = m_fixture.login(QStringLiteral("gina"));
    QVERIFY(gina);
    std::unique_ptr<FileListBackend> theirs = listOf(*gina, QStringLiteral("TQ"));
    QVERIFY(attach(*theirs, QStringLiteral("von_gina.txt"), "hallo"));
    // At least one, because a single upload may lead to more than one push.
    QTRY_VERIFY_WITH_TIMEOUT(changed.count() >= 1, Wait);
    // Noticed only: the list shows what it showed until the user reloads it.
    QVERIFY(watched->files().isEmpty());

    // Gina's other window shows her upload without a notice.
    std::unique_ptr<Desktop> ginaAgain = m_fixture.login(QStringLiteral("gina"));
    QVERIFY(ginaAgain);
    std::unique_ptr<FileListBackend> other = listOf(*ginaAgain, QStringLiteral("TQ"));
    // Lets the push for Gina's first upload pass, so that the spy below sees only the effects of
    // the second.
    QVERIFY(serverCaughtUp(ginaAgain->session, Wait));
    QSignalSpy otherChanged(other.get(), &FileListBackend::changedOnRemote);
    QVERIFY(attach(*theirs, QStringLiteral("noch_von_gina.txt"), "hallo"));
    // For the same user the other window reloads by itself. The row turning up without a load from
    // the test shows it.
    QTRY_VERIFY_WITH_TIMEOUT(other->findFileByName(QStringLiteral("noch_von_gina.txt")), Wait);
    QCOMPARE(otherChanged.count(), 0);
}

void tst_FileListBackend::refusedUploadStaysPending()
{
    // "none" may log in and nothing more: the server refuses the upload.
    std::unique_ptr<Desktop> none = m_fixture.login(QStringLiteral("none"));
    QVERIFY(none);
    FileListBackend list;
    list.setSession(&none->session);
    // Names the target without loading it, so that the save has an object to attach to although
    // this user may not read it.
    list.setLoadedGuid(m_fixture.guid(QStringLiteral("TQ")));
    QVERIFY(list.addFile(writeFile(QStringLiteral("abgelehnt.txt"), "nein")));

    QSignalSpy statistics(&list, &FileListBackend::transferStatistics);
    const AsyncOutcome saved = outcomeOf(list.save(), Wait);
    QVERIFY(saved.finished);
    QVERIFY(!saved.success);
    // The error has to be a response code with a text that can be shown to the user.
    QVERIFY(!ResponseText::forCode(saved.error.toInt()).isEmpty());
    QCOMPARE(statistics.count(), 1);
    QCOMPARE(statistics.first().first().toJsonObject(), (QJsonObject{{"upload", QJsonObject{{"failed", 1}}}}));
    // The reload after the save keeps the row the user added.
    QTRY_VERIFY_WITH_TIMEOUT(!list.busyObject()->isBusy(), Wait);
    const OrvoFile* kept = list.findFileByName(QStringLiteral("abgelehnt.txt"));
    QVERIFY(kept);
    // An empty guid and the Add status together mean "not stored yet", which is what makes the
    // next save pick the row up.
    QVERIFY(kept->guid().isEmpty());
    QCOMPARE(kept->status(), FileSemantics::StatusAdd);
    QVERIFY(list.dirtyObject()->dirty());
    // Saving again tries that row again, and only that one.
    const AsyncOutcome again = outcomeOf(list.save(), Wait);
    QVERIFY(!again.success);
    // The spy now holds both reports. The last one again counts a single failure, so the row was
    // neither doubled nor dropped by the reload in between.
    QCOMPARE(statistics.last().first().toJsonObject(), (QJsonObject{{"upload", QJsonObject{{"failed", 1}}}}));
}

void tst_FileListBackend::busyFilesFollowAnUpload()
{
    std::unique_ptr<FileListBackend> list = listOf(*m_admin, QStringLiteral("TQ"));
    // 8 MiB, so that the upload takes long enough to be listed as busy.
    QVERIFY(list->addFile(writeFile(QStringLiteral("gross.bin"), QByteArray(8 * 1024 * 1024, 'g'))));
    int mostBusy = 0;
    QList<int> counts;
    // The counts are noted as they change, because the busy list is empty again by the time the
    // save has ended. The row count of the model is taken along to show that both agree.
    connect(list.get(), &FileListBackend::busyFilesCountChanged, this, [&] {
        counts << list->busyFilesCount();
        mostBusy = qMax(mostBusy, list->busyFiles()->rowCount());
    });
    QVERIFY(outcomeOf(list->save(), Wait).success);
    // Shown from its first bytes to its last, then gone.
    QCOMPARE(mostBusy, 1);
    // The last count recorded has to be 0, so the end of the transfer is signalled too and a view
    // bound to the count does not stay at 1.
    QVERIFY(counts.contains(1));
    QCOMPARE(counts.last(), 0);
    QCOMPARE(list->busyFiles()->rowCount(), 0);
    QCOMPARE(list->busyFilesCount(), 0);
}

void tst_FileListBackend::stagedWhileReloadingStays_data()
{
    QTest::addColumn<bool>("afterSave");
    QTest::newRow("reload of a clean list") << false;
    QTest::newRow("reload that ends a save") << true;
}

// A file added and a stored one put up for removal while a reload of the list is on its way (the
// one a save ends with, or one a push asked for) stay staged, and the rows the save sent are not
// staged again; a load asked for on the staged list (a discard) lets them go.
void tst_FileListBackend::stagedWhileReloadingStays()
{
    QFETCH(bool, afterSave);
    // Both rows of this test store files on the same task. The letter keeps their names apart, so
    // the second run does not find files left by the first.
    const QString tag = afterSave ? QStringLiteral("s") : QStringLiteral("r");
    std::unique_ptr<FileListBackend> list = listOf(*m_admin, QStringLiteral("TP2"));
    const QString stored = QStringLiteral("stamm_%1.txt").arg(tag);
    const QString added = QStringLiteral("neu_%1.txt").arg(tag);
    const QString sent = QStringLiteral("gesendet_%1.txt").arg(tag);
    QVERIFY(attach(*list, stored, "gespeichert"));
    // Stages one addition and one removal, the two kinds of pending change a reload could lose.
    // The row is looked up on each call because a reload may have replaced the objects.
    const auto stage = [&] {
        list->addFile(writeFile(added, "neu"));
        if (OrvoFile* file = list->findFileByName(stored))
            file->setStatus(FileSemantics::StatusRemove);
    };
    if (afterSave) {
        QVERIFY(list->addFile(writeFile(sent, "gesendet")));
        // Staged the moment the save has asked for its reload, before any answer can come.
        AsyncResult* saving = list->save();
        // The list is the context object, so the connection ends with it.
        connect(saving, &AsyncResult::finished, list.get(), stage);
    } else {
        // Nothing can answer before control returns to the event loop.
        list->load(list->loadedGuid());
        stage();
    }
    // Both conditions are needed. After a save the new row is staged only when the save finishes,
    // and before that an idle list would prove nothing.
    QTRY_VERIFY_WITH_TIMEOUT(list->findFileByName(added) && !list->busyObject()->isBusy(), Wait);
    QVERIFY(list->dirtyObject()->dirty());
    QCOMPARE(list->findFileByName(added)->status(), FileSemantics::StatusAdd);
    QCOMPARE(list->findFileByName(stored)->status(), FileSemantics::StatusRemove);
    QStringList names;
    for (const OrvoFile* file : list->files()) {
        names << file->fileName();
        // The file the save sent has to come back as stored. Still carrying the Add status, it
        // would be uploaded a second time by the next save.
        if (file->fileName() == sent) {
            QVERIFY(!file->guid().isEmpty());
            QCOMPARE(file->status(), FileSemantics::StatusAttached);
        }
    }
    // Exactly one row: the pending row and the stored one must not both survive the reload.
    QCOMPARE(names.count(sent), afterSave ? 1 : 0);
    QCOMPARE(names.count(added), 1);

    // Unlike the load above, this one is asked for when the changes are already staged. That means
    // the user wants to discard them, so the new row goes and the removal is taken back.
    QVERIFY(outcomeOf(list->load(list->loadedGuid()), Wait).success);
    QVERIFY(!list->findFileByName(added));
    QCOMPARE(list->findFileByName(stored)->status(), FileSemantics::StatusAttached);
    QVERIFY(!list->dirtyObject()->dirty());
}

void tst_FileListBackend::loadWithoutListFails()
{
    FileListBackend list;
    list.setSession(&m_admin->session);
    QSignalSpy loaded(&list, &FileListBackend::loaded);
    // A well-formed guid that belongs to no object here, so the request gets as far as the
    // server's answer and fails there.
    const AsyncOutcome outcome = outcomeOf(list.load(QStringLiteral("{00000000-0000-4000-8000-00000000beef}")), Wait);
    QVERIFY(outcome.finished);
    QVERIFY(!outcome.success);
    QVERIFY(!ResponseText::forCode(outcome.error.toInt()).isEmpty());
    // A view waiting for loaded() must not take a failed load for an empty list.
    QCOMPARE(loaded.count(), 0);
}

void tst_FileListBackend::dropsCheckedAgainstMimeTypes_data()
{
    // Both files start with the signature of their format, so that name and content point to the
    // same type.
    const QString pdf = writeFile(QStringLiteral("rechnung.pdf"), "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n");
    const QString png = writeFile(QStringLiteral("bild.png"), QByteArray::fromHex("89504e470d0a1a0a0000000d49484452"));
    const QUrl web(QStringLiteral("https://example.org/a.png"));
    QTest::addColumn<QJsonArray>("supported");
    QTest::addColumn<QList<QUrl>>("drop");
    QTest::addColumn<bool>("accepted");
    // An empty list of types sets no limit.
    QTest::newRow("anything") << QJsonArray() << QList<QUrl>{QUrl::fromLocalFile(png)} << true;
    // The web link is accepted although its path ends in .png and only PDF is supported: the type
    // check concerns local files.
    QTest::newRow("pdf and a link") << QJsonArray{"application/pdf"}
                                    << QList<QUrl>{QUrl::fromLocalFile(pdf), web} << true;
    // One unsuitable file refuses the whole drop, not just itself.
    QTest::newRow("a picture") << QJsonArray{"application/pdf"}
                               << QList<QUrl>{QUrl::fromLocalFile(pdf), QUrl::fromLocalFile(png)} << false;
}

void tst_FileListBackend::dropsCheckedAgainstMimeTypes()
{
    QFETCH(QJsonArray, supported);
    QFETCH(QList<QUrl>, drop);
    QFETCH(bool, accepted);
    FileListBackend list;
    list.setSupportedMimeTypes(supported);
    QCOMPARE(list.validateDraggedUrls(drop), accepted);
}

// The dialogs answer later; a picked file becomes a row, a stored one is copied to the place
// chosen, and a cancelled dialog does nothing.
void tst_FileListBackend::dialogsPickAndSaveCopies()
{
    QStringList answer;
    QList<FileDialogs::Request> asked;
    FileDialogs::Answer pending;
    // Keeps the reply instead of calling it, so the test decides when the dialog is answered. The
    // handler refers to local variables and is therefore removed at the end of the test.
    FileDialogs::setHandler([&](const FileDialogs::Request& request, const FileDialogs::Answer& reply) {
        asked << request;
        pending = reply;
    });
    std::unique_ptr<FileListBackend> list = listOf(*m_admin, QStringLiteral("TQ"));
    const QByteArray bytes = "aus dem Dialog";
    list->addFileFromRequester();
    QCOMPARE(asked.size(), 1);
    QVERIFY(!asked.last().save);
    // A dialog starts in the user's home (a private one here), not in the working folder.
    QCOMPARE(asked.last().folder, QUrl::fromLocalFile(QDir::homePath()));
    // Counted while the dialog is still open; the row may only come with the answer.
    const int rows = list->files().size();
    pending({writeFile(QStringLiteral("gewaehlt.txt"), bytes)});
    QCOMPARE(list->files().size(), rows + 1);
    QVERIFY(outcomeOf(list->save(), Wait).success);
    QVERIFY(QTest::qWaitFor([&] { return !list->busyObject()->isBusy(); }, Wait));
    const OrvoFile* stored = list->findFileByName(QStringLiteral("gewaehlt.txt"));
    QVERIFY(stored && !stored->guid().isEmpty());

    QSignalSpy statistics(list.get(), &FileListBackend::transferStatistics);
    list->saveFileToDisk(stored->clientId());
    QCOMPARE(asked.size(), 2);
    QVERIFY(asked.last().save);
    QCOMPARE(asked.last().suggestedName, QStringLiteral("gewaehlt.txt"));
    // then where the last file was chosen
    QCOMPARE(asked.last().folder, QUrl::fromLocalFile(m_work.filePath(QStringLiteral("src"))));
    // An empty answer is a cancelled dialog. If it started a transfer, the report count of 1 below
    // would not hold.
    pending({});
    const QString target = m_work.filePath(QStringLiteral("kopie.txt"));
    list->saveFileToDisk(stored->clientId());
    pending({target});
    QVERIFY(statistics.wait(Wait));
    QCOMPARE(statistics.count(), 1);
    // A download is reported with the path it was written to, whereas uploads are reported as a
    // plain number.
    QCOMPARE(statistics.first().first().toJsonObject(),
             (QJsonObject{{"download", QJsonObject{{"ok", QJsonArray{QJsonObject{{"targetFilePath", target}}}}}}}));
    QFile copy(target);
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), bytes);
    FileDialogs::setHandler({});
}

void tst_FileListBackend::storedFileOpensAsWorkingCopy()
{
    QList<QUrl> opened;
    // Takes the place of the system's opener, so no program is started. Returning true reports
    // that the link was opened.
    LinkOpener::setHandler([&opened](const QUrl& url) {
        opened << url;
        return true;
    });
    std::unique_ptr<FileListBackend> list = listOf(*m_admin, QStringLiteral("TP2"));
    const QByteArray bytes = "zum Bearbeiten";
    QVERIFY(list->addFile(writeFile(QStringLiteral("offen.txt"), bytes)));
    // Not stored yet: the picked file itself opens.
    const AsyncOutcome local = outcomeOf(list->openFile(list->findFileByName("offen.txt")->clientId()), Wait);
    QVERIFY(local.finished);
    QCOMPARE(opened.size(), 1);
    // Compares the file handed to the opener with the picked one by size.
    QCOMPARE(QFile(opened.first().toLocalFile()).size(), qint64(bytes.size()));
    QVERIFY(outcomeOf(list->save(), Wait).success);
    QVERIFY(QTest::qWaitFor([&] { return !list->busyObject()->isBusy(); }, Wait));

    const OrvoFile* stored = list->findFileByName(QStringLiteral("offen.txt"));
    QVERIFY(stored && !stored->guid().isEmpty());
    const AsyncOutcome copy = outcomeOf(list->openFile(stored->clientId()), Wait);
    QVERIFY(copy.finished);
    QVERIFY(copy.success);
    QCOMPARE(opened.size(), 2);
    const QString path = opened.last().toLocalFile();
    // The stored file is downloaded into the session's own folder for this user. The picked
    // original is not what opens any more.
    QVERIFY2(path.startsWith(m_admin->session.localFileStorage()->userDirPath()), qPrintable(path));
    QFile working(path);
    QVERIFY(working.open(QIODevice::ReadOnly));
    QCOMPARE(working.readAll(), bytes);
    QVERIFY(!outcomeOf(list->openFile(QStringLiteral("{unbekannt}")), Wait).success);
    // The handler refers to the local list of links and must not outlive it.
    LinkOpener::setHandler({});
}

void tst_FileListBackend::unreadableFileAddsNoRow_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("missing") << m_work.filePath(QStringLiteral("fehlt.txt"));
    // The path exists but cannot be read as a file, which a mere check for existence would let
    // through.
    QTest::newRow("a folder") << m_work.path();
}

void tst_FileListBackend::unreadableFileAddsNoRow()
{
    QFETCH(QString, path);
    FileListBackend list;
    QSignalSpy refused(&list, &FileListBackend::fileRefused);
    QVERIFY(!list.addFile(path));
    // The same path by the other route. Dropped files are refused one by one with the same signal,
    // hence two in all.
    list.addFiles({QUrl::fromLocalFile(path)});
    QVERIFY(list.files().isEmpty());
    QVERIFY(!list.dirtyObject()->dirty());
    QCOMPARE(refused.count(), 2);
    // The signal carries the German text for the user, saying that the file cannot be read.
    QVERIFY(refused.first().first().toString().contains(QStringLiteral("kann nicht gelesen werden")));
}

void tst_FileListBackend::bytesBecomeWholeFiles()
{
    FileListBackend list;
    const QByteArray bytes(100000, 'x');
    OrvoFile* file = list.addFile(QStringLiteral("report 2021-03 (copy).pdf"), bytes);
    QVERIFY(file);
    // Blanks, the hyphen and the parentheses are dropped from the name, while letters, digits and
    // the dot before the extension stay.
    QCOMPARE(file->fileName(), QStringLiteral("report202103copy.pdf"));
    QCOMPARE(file->fileSize(), qlonglong(bytes.size()));
    // The bytes are written to a local file, which the later upload can read like a picked one.
    QFile copy(file->localSourcePath());
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), bytes);
    // Given as a string, the content is taken as Base64.
    QVERIFY(list.addFile(QStringLiteral("b.txt"), QString::fromLatin1(QByteArray("abc").toBase64())));
    // A name made only of dots and a slash is refused, so no row and no file outside the intended
    // folder can come from it.
    QVERIFY(!list.addFile(QStringLiteral("../"), bytes));
}

void tst_FileListBackend::shortCopyAddsNoRow()
{
    // Files may grow to 1 KiB only: the copy of 4 KiB ends short.
    struct rlimit before{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &before), 0);
    // Writing past the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets
    // the write return an error that the code under test has to handle.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = before;
    // Only the soft limit is lowered. The hard one stays, so the old value can be set again
    // without special rights.
    limited.rlim_cur = 1024;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
    FileListBackend list;
    OrvoFile* file = list.addFile(QStringLiteral("gross.bin"), QByteArray(4096, 'g'));
    // Undone before the checks, because a failing one returns at once and would leave the process
    // unable to write larger files. The limit goes back before the signal handler, so there is no
    // moment when a longer write could end the process.
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previousHandler);
    QVERIFY(!file);
    // Neither a row nor a pending change may remain of a copy that is shorter than its source, or
    // the next save would store a damaged file.
    QVERIFY(list.files().isEmpty());
}

QTEST_MAIN(tst_FileListBackend)
#include "tst_filelistbackend.moc"
