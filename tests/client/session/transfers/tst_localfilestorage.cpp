// The local working copies end to end, against a real server on 127.0.0.1: a stored file opens
// as a copy in "<root>/<parent>/<name>" through the opener seam; the check (driven by its tick,
// not by waiting 30 s) uploads a copy edited here, downloads a version changed on the server
// (setting the old copy aside under its legacy name) and asks about conflicts; a changed copy is
// not discarded without force. Names that other users chose, as file names or as their own user
// names, never put a file outside the store and still show as they are. An unreadable index is
// kept aside at login; a logout forgets the index until the next login reads it.

#include "session/transfers/localfileindexfile.h"
#include "session/transfers/localfilepaths.h"
#include "session/transfers/localfilestorage.h"
#include "session/transfers/orvofile.h"
#include "framework/linkopener.h"
#include "support/asyncoutcome.h"
#include "support/cachesessions.h"
#include "support/localfilebytes.h"
#include "support/privateuserfolders.h"

#include <QDirIterator>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace CacheSessions;
using LocalFileBytes::contentOf;
using LocalFileBytes::fnvHex;

namespace {

// Replaces what the file held. The folder must exist already, and a short write counts as a
// failure.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Every file and folder below folder, links not followed.
QStringList treeOf(const QString& folder)
{
    QStringList paths;
    // Hidden entries are listed so that dot files such as the index are seen, and System brings in
    // links whose target is missing. A linked folder is listed itself, but nothing below it.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << it.next();
    return paths;
}

// Users who upload once and then get a hostile user name.
const QStringList Renamed{ "renamed1", "renamed2", "renamed3" };

} // namespace

// The tests share one server and two logged-in desktops: gina mostly uploads, and the storage
// under test belongs to admin. The opener seam only records URLs in m_opened, and the answers to
// the storage's questions are counted in m_asked. init() clears both and discards all copies
// before each test, while files on the server stay.
class tst_LocalFileStorage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void downloadAndOpenMakesTheCopy();
    void localChangeIsUploaded();
    void remoteChangeIsDownloadedBesideTheOldCopy();
    void conflictIsAsked_data();
    void conflictIsAsked();
    void changedCopyIsDiscardedOnlyWithForce();
    void failedDownloadLeavesNoEntry();
    void tamperedIndexTouchesNothingOutside();
    void plantedLinksAreRefused_data();
    void plantedLinksAreRefused();
    void hostileNamesStayInside_data();
    void hostileNamesStayInside();
    void indexFollowsTheLogin();

private:
    LocalFileStorage* storage() const { return m_admin->session.localFileStorage(); }
    // Resolved, because the paths that the storage hands out are compared with it as text.
    QString root() const { return QFileInfo(storage()->userDirPath()).canonicalFilePath(); }
    QString task() const { return m_fixture.guid("TP"); }
    // The const result makes chained lookups such as ["local"]["changed"] use the reading
    // operator, which gives an undefined value for a missing key instead of adding it.
    const QJsonObject entryOf(const QString& guid) const { return storage()->entryByGuid(guid); }
    // by stores bytes as a new file name on the task, or as new contents of overwrite; the
    // stored file's guid once the server holds those bytes.
    QString upload(Desktop& by, const QString& name, const QByteArray& bytes, const QString& overwrite = {},
                   const QString& parent = {});
    QString serverHash(const QString& guid);
    // The copy of guid, opened; its absolute path.
    QString openCopy(const QString& guid, OrvoFile* row = nullptr);
    // Moves the copy's modification time seconds past what the index holds, as an editor would.
    bool touch(const QString& guid, const QByteArray& bytes, int seconds);
    // Answers every question of the storage as given, counting them by signal.
    void answer(bool uploads, bool downloads, const QString& conflicts);

    Fixture m_fixture;
    QTemporaryDir m_folders;
    QTemporaryDir m_work;
    // Declared after the fixture and the folders, so that both desktops are destroyed before what
    // they work on.
    std::unique_ptr<Desktop> m_admin;
    std::unique_ptr<Desktop> m_gina;
    QList<QUrl> m_opened;
    // For "upload" and "download" this counts the entries asked about, for "conflict" and
    // "overwrite" the questions. A kind that was never asked has no key, so comparing the whole
    // map also proves that nothing else was asked.
    QMap<QString, int> m_asked;
    // Context object of every connection that answers a question: deleting it drops them all at
    // once.
    QObject* m_answers = nullptr;
    // Numbers the source files in m_work, so that no upload overwrites the source of an earlier
    // one.
    int m_uploads = 0;
};

void tst_LocalFileStorage::initTestCase()
{
    QVERIFY(m_folders.isValid());
    // Comes before any session is made, so that the storage finds its place below the temporary
    // folder. The check on userDirPath() further down confirms it, and without it the tests could
    // write into a real user's store.
    usePrivateUserFolders(m_folders.path());
    QVERIFY(m_fixture.start([](AppServer::Database* db, TaskAccount& account) {
        for (const QString& label : Renamed) {
            if (!account.addUser(db, label, { label, "Umbenannt" }, { "login", "write_task", "write_project" }))
                return false;
        }
        return true;
    }));
    // Only the test's ticks check the copies.
    m_admin = m_fixture.prepare("admin");
    // The desktop is only prepared at first, so that the interval is set before the login. 24
    // hours are 86,400,000 ms, which is longer than any run.
    storage()->setCheckInterval(24 * 3600 * 1000);
    QVERIFY(m_admin->login());
    m_gina = m_fixture.login("gina");
    QVERIFY(m_gina);
    QVERIFY(storage()->userDirPath().startsWith(m_folders.path()));
    LinkOpener::setHandler([this](const QUrl& url) {
        m_opened << url;
        return true;
    });
}

// The opener's handler captures this object and goes first. The sessions then end while their
// server is still running.
void tst_LocalFileStorage::cleanupTestCase()
{
    LinkOpener::setHandler({});
    m_admin.reset();
    m_gina.reset();
    m_fixture.stop();
}

void tst_LocalFileStorage::init()
{
    // Every test starts with nothing of the storage under way.
    QTRY_VERIFY_WITH_TIMEOUT(!storage()->busyObject()->isBusy(), Wait);
    // and with no copy left over, so that each test's check asks only about its own.
    for (const QString& guid : storage()->indexData().entries.keys())
        QVERIFY(outcomeOf(storage()->discard(guid, true), Wait).success);
    m_opened.clear();
    m_asked.clear();
    // Handlers of the test before may hold references to its local variables, so their connections
    // must be gone before the next question. The first time the pointer is null and the delete
    // does nothing.
    delete m_answers;
    m_answers = new QObject(this);
}

// Returns an empty string when any step fails. A new file's guid is found by listing the owner's
// files before and after; with overwrite it is known already. In both cases the function waits
// until the server reports the hash of the new bytes, so a caller can rely on them being there.
QString tst_LocalFileStorage::upload(Desktop& by, const QString& name, const QByteArray& bytes, const QString& overwrite,
                                     const QString& parent)
{
    const QString owner = parent.isEmpty() ? task() : parent;
    const QString source = m_work.filePath(QStringLiteral("upload%1").arg(++m_uploads));
    if (!writeFile(source, bytes))
        return QString();
    const QStringList before = PictureFixture::filesOf(m_fixture.database(), owner);
    bool sent = false;
    // Ends the connection when the function returns, as the lambda writes to a local variable.
    QObject context;
    if (!by.request<AppServer::FileClient>(
            [&](AppServer::FileClient* module) {
                QObject::connect(module, &AppServer::FileClient::sigFileUploaded, &context, [&sent] { sent = true; });
                module->uploadFile(owner, "attachment", source, overwrite, nullptr, name);
            },
            [&sent] { return sent; }, OrvoSession::Secondary))
        return QString();
    QString guid = overwrite;
    if (guid.isEmpty()) {
        // The upload signal may come before the new file shows in the database, so the longer list
        // is waited for.
        if (!QTest::qWaitFor([&] { return PictureFixture::filesOf(m_fixture.database(), owner).size() > before.size(); },
                             Wait))
            return QString();
        const QStringList after = PictureFixture::filesOf(m_fixture.database(), owner);
        // The new file is taken to be the last in the list, and its guid is what follows the first
        // space of the line.
        guid = after.isEmpty() ? QString() : after.last().section(' ', 1);
    }
    const QString expected = fnvHex(bytes);
    // With overwrite the guid was there before, so only the hash tells that the new contents have
    // arrived.
    return QTest::qWaitFor([&] { return serverHash(guid) == expected; }, Wait) ? guid : QString();
}

// Asks the server through admin's session, whoever uploaded the file, and so does not depend on
// the local index. No answer or no such file gives an empty string, which matches no expected
// hash; upload() can therefore call it again and again while it waits.
QString tst_LocalFileStorage::serverHash(const QString& guid)
{
    QString hash;
    bool answered = false;
    QObject context;
    m_admin->request<AppServer::FileClient>(
        [&](AppServer::FileClient* module) {
            QObject::connect(module, &AppServer::FileClient::sigGetFileProperties, &context,
                             [&](const QJsonArray& objects) {
                                 answered = true;
                                 hash = objects.isEmpty() ? QString() : objects.first()["contentHash"].toString();
                             });
            module->getFileProperties({ guid }, { "contentHash" });
        },
        [&answered] { return answered; });
    return hash;
}

// A failure is only logged here. The callers notice it because they check the returned path.
QString tst_LocalFileStorage::openCopy(const QString& guid, OrvoFile* row)
{
    const AsyncOutcome opened = outcomeOf(storage()->downloadAndOpen(guid, "attachment", row), Wait);
    if (!opened.finished || !opened.success)
        qWarning() << "not opened:" << opened.error;
    return opened.result.value<QJsonValue>().toString();
}

// The new time is counted from the one in the index and not from the clock, so the distance is
// exactly the given seconds however fast the test runs. The copy must have an entry already.
bool tst_LocalFileStorage::touch(const QString& guid, const QByteArray& bytes, int seconds)
{
    const LocalFileIndexEntry entry = storage()->indexData().entries.value(guid);
    const QString path = storage()->checkedAbsolutePath(entry->path);
    QFile file(path);
    // The time is set after the bytes were written and that file was closed, since writing sets a
    // time of its own. Changing it needs an open file, hence the second open.
    return writeFile(path, bytes) && file.open(QIODevice::ReadWrite)
           && file.setFileTime(entry->local.lastModified.addSecs(seconds).toLocalTime(), QFileDevice::FileModificationTime);
}

// Connects handlers that last until init() of the next test. They are needed before a check
// starts, because a question has to be both taken and answered for the storage to go on.
void tst_LocalFileStorage::answer(bool uploads, bool downloads, const QString& conflicts)
{
    // A yes sets success on the reply and a no leaves it out, but both finish it: an unfinished
    // reply keeps the storage busy. The event is marked as taken in either case.
    const auto yesOrNo = [](bool yes) {
        return [yes](AsyncResult* reply, AsyncResult*, const QJsonValue&, AsyncResult* event) {
            event->setSuccess();
            if (yes)
                reply->setSuccess();
            reply->setFinished();
        };
    };
    connect(storage(), &LocalFileStorage::queryUploadLocalChange, m_answers,
            [this, yes = yesOrNo(uploads)](AsyncResult* reply, AsyncResult* process, QJsonArray entries, AsyncResult* event) {
                // The signal carries a list, so the entries are added up: one question about two
                // files counts as two.
                m_asked["upload"] += entries.size();
                yes(reply, process, entries, event);
            });
    connect(storage(), &LocalFileStorage::queryDownloadRemoteChange, m_answers,
            [this, yes = yesOrNo(downloads)](AsyncResult* reply, AsyncResult* process, QJsonArray entries, AsyncResult* event) {
                m_asked["download"] += entries.size();
                yes(reply, process, entries, event);
            });
    connect(storage(), &LocalFileStorage::queryConflictChange, m_answers,
            [this, conflicts](AsyncResult* reply, QJsonObject, AsyncResult* event) {
                ++m_asked["conflict"];
                event->setSuccess();
                // An empty choice finishes the reply without success, which leaves the conflict as
                // it is. Otherwise the reply's result names the side that wins, "download" or
                // "upload".
                if (!conflicts.isEmpty()) {
                    reply->setJsonResult(conflicts);
                    reply->setSuccess();
                }
                reply->setFinished();
            });
}

void tst_LocalFileStorage::downloadAndOpenMakesTheCopy()
{
    const QString guid = upload(*m_gina, "Bericht.final.txt", "eins");
    QVERIFY(!guid.isEmpty());

    // The file list's row shows the download's progress.
    OrvoFile row;
    QList<qlonglong> progress;
    // The row lives on this function's stack and takes its connections with it when it goes.
    connect(&row, &OrvoFile::xferDoneChanged, this, [&] { progress << row.xferDone(); });
    const QString path = openCopy(guid, &row);
    QCOMPARE(row.xferTotal(), 4);
    // "eins" has four bytes, so the last step of the progress must be 4 of 4.
    QVERIFY2(progress.contains(4), qPrintable(QString::number(progress.size())));
    QCOMPARE(path, root() + "/" + task() + "/Bericht.final.txt");
    QCOMPARE(contentOf(path), QByteArray("eins"));
    QCOMPARE(m_opened, QList<QUrl>{ QUrl::fromLocalFile(path) });
    // The download is written under a name of its own, and nothing of that may remain once the
    // copy is in place.
    QVERIFY(!QFileInfo::exists(path + ".incomplete"));

    const QJsonObject entry = storage()->entryByGuid(guid);
    QCOMPARE(entry["name"].toString(), QStringLiteral("Bericht.final.txt"));
    QCOMPARE(entry["path"].toString(), task() + "/Bericht.final.txt");
    QCOMPARE(entry["parent"]["guid"].toString(), task());
    QCOMPARE(entry["parent"]["entityType"].toString(), EntitySemantics::stringFromEntityType(EntitySemantics::EntityTask));
    QCOMPARE(entry["remote"]["contentHash"].toString(), fnvHex("eins"));
    // On disk too, for the next start.
    bool written = false;
    // Reads the index file itself, as entryByGuid() would answer from memory even if nothing had
    // been saved.
    for (const QJsonValue& value : LocalFileIndexFile::read(storage()->indexPath()))
        written = written || value["guid"].toString() == guid;
    QVERIFY(written);

    // An unchanged copy opens without a transfer.
    const int downloads = m_fixture.requests.count("FileOpen", m_admin->user(), guid);
    QCOMPARE(openCopy(guid), path);
    QCOMPARE(m_fixture.requests.count("FileOpen", m_admin->user(), guid), downloads);
    QCOMPARE(m_opened.size(), 2);

    // Only known entries open.
    storage()->open("{00000000-0000-4000-8000-000000000000}");
    // The path is no legacy version that the index knows, so it is refused although it ends in the
    // name of a real copy.
    storage()->openLegacy("../../" + task() + "/Bericht.final.txt");
    QCOMPARE(m_opened.size(), 2);
}

// Covers the whole way of a local edit: the index marks the copy as changed, the tick asks, the
// yes uploads it, and afterwards neither side counts as changed. The reply is held back on purpose
// to see what a second tick does meanwhile.
void tst_LocalFileStorage::localChangeIsUploaded()
{
    const QString guid = upload(*m_gina, "Notiz.txt", "alt");
    QVERIFY(!openCopy(guid).isEmpty());
    // Half a second is no change yet; two are.
    QVERIFY(touch(guid, "alt", 0));
    QVERIFY(outcomeOf(storage()->refreshIndex()).success);
    QVERIFY(!entryOf(guid)["local"]["changed"].toBool());
    const QByteArray edited("neu geschrieben");
    QVERIFY(touch(guid, edited, 2));

    // The tick asks; while the question waits, further ticks do nothing.
    QTRY_VERIFY_WITH_TIMEOUT(!storage()->busyObject()->isBusy(), Wait);
    AsyncResult* waiting = nullptr;
    connect(storage(), &LocalFileStorage::queryUploadLocalChange, m_answers,
            [&](AsyncResult* reply, AsyncResult*, QJsonArray entries, AsyncResult* event) {
                event->setSuccess();
                m_asked["upload"] += entries.size();
                // Keeps the reply without finishing it. The question stays open, and the storage
                // stays busy, until the test answers further down.
                waiting = reply;
            });
    storage()->checkTick();
    QTRY_VERIFY_WITH_TIMEOUT(waiting, Wait);
    QCOMPARE(m_asked, (QMap<QString, int>{ { "upload", 1 } }));
    // The second tick has to log this message, or the test fails: it shows that the tick ran and
    // gave up at once.
    QTest::ignoreMessage(QtInfoMsg, "LocalFileStorage is busy... skipping timer");
    storage()->checkTick();

    waiting->setSuccess();
    waiting->setFinished();
    QTRY_VERIFY_WITH_TIMEOUT(!storage()->busyObject()->isBusy(), Wait);
    // Still one: the skipped tick was not made up for later with another question.
    QCOMPARE(m_asked, (QMap<QString, int>{ { "upload", 1 } }));
    QCOMPARE(serverHash(guid), fnvHex(edited));
    const QJsonObject entry = storage()->entryByGuid(guid);
    QCOMPARE(entry["remote"]["contentHash"].toString(), fnvHex(edited));
    QVERIFY(!entry["local"]["changed"].toBool() && !entry["remote"]["changed"].toBool());
}

// Only the server's version changes here, so the check must ask about a download and nothing else.
// The path of the copy stays the same and gets the new contents, while the old contents move to
// the legacy name.
void tst_LocalFileStorage::remoteChangeIsDownloadedBesideTheOldCopy()
{
    const QString guid = upload(*m_gina, "Plan.v2.txt", "eins");
    const QString path = openCopy(guid);
    QVERIFY(!path.isEmpty());
    QCOMPARE(upload(*m_gina, "Plan.v2.txt", "zwei", guid), guid);
    answer(false, true, {});

    outcomeOf(storage()->processIndex(), Wait);
    // The result of the check is not looked at. What counts is that the storage is idle, as the
    // contents are compared next.
    QTRY_VERIFY_WITH_TIMEOUT(!storage()->busyObject()->isBusy(), Wait);
    QCOMPARE(m_asked, (QMap<QString, int>{ { "download", 1 } }));
    QCOMPARE(contentOf(path), QByteArray("zwei"));
    const QJsonArray legacy = entryOf(guid)["legacyVersions"].toArray();
    QCOMPARE(legacy.size(), 1);
    const QString legacyPath = legacy.first()["path"].toString();
    // The time and the user stand before the first dot, so ".v2.txt" stays whole. The name is
    // gina's, who uploaded the version set aside. The guid is escaped because its braces mean
    // something in a pattern.
    QVERIFY2(QRegularExpression("^" + QRegularExpression::escape(task()) + "/Plan_\\d{8}_\\d{6}_gina\\.v2\\.txt$")
                 .match(legacyPath).hasMatch(),
             qPrintable(legacyPath));
    QCOMPARE(contentOf(root() + "/" + legacyPath), QByteArray("eins"));
    QVERIFY(!legacy.first()["localChanged"].toBool());
}

// Every row starts from "hier" in the copy and "dort" on the server; the last two columns say what
// each side holds after the choice.
void tst_LocalFileStorage::conflictIsAsked_data()
{
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QByteArray>("copy");
    QTest::addColumn<QByteArray>("server");
    QTest::newRow("Ignorieren") << "" << QByteArray("hier") << QByteArray("dort");
    QTest::newRow("Vom Server Laden") << "download" << QByteArray("dort") << QByteArray("dort");
    QTest::newRow("Meine Version Hochladen") << "upload" << QByteArray("hier") << QByteArray("hier");
}

void tst_LocalFileStorage::conflictIsAsked()
{
    QFETCH(QString, choice);
    QFETCH(QByteArray, copy);
    QFETCH(QByteArray, server);
    // The choice is part of the name, so each row works on a file with a name of its own.
    const QString guid = upload(*m_gina, "Konflikt " + choice + ".txt", "eins");
    const QString path = openCopy(guid);
    QVERIFY(!path.isEmpty());
    QVERIFY(touch(guid, "hier", 2));
    QCOMPARE(upload(*m_gina, "Konflikt " + choice + ".txt", "dort", guid), guid);
    // Uploads and downloads would be agreed to as well, so a wrong question would not block the
    // check but show up as an extra key in m_asked.
    answer(true, true, choice);

    const AsyncOutcome checked = outcomeOf(storage()->processIndex(), Wait);
    QVERIFY(checked.success);
    QTRY_VERIFY_WITH_TIMEOUT(!storage()->busyObject()->isBusy(), Wait);
    QCOMPARE(m_asked, (QMap<QString, int>{ { "conflict", 1 } }));
    QCOMPARE(contentOf(path), copy);
    QCOMPARE(serverHash(guid), fnvHex(server));
    const QJsonObject entry = entryOf(guid);
    const bool ignored = choice.isEmpty();
    // An ignored conflict leaves both marks set. Either choice clears both, as the two sides are
    // then equal.
    QCOMPARE(entry["local"]["changed"].toBool(), ignored);
    QCOMPARE(entry["remote"]["changed"].toBool(), ignored);
    const QJsonArray legacy = entry["legacyVersions"].toArray();
    // Only a download replaces the copy and so sets it aside. An upload keeps the copy where it
    // is.
    QCOMPARE(legacy.size(), choice == "download" ? 1 : 0);
    if (!legacy.isEmpty()) {
        // The set-aside copy held changes made here: it carries the name of the user here.
        QVERIFY2(legacy.first()["path"].toString().endsWith("_admin.txt"), qPrintable(legacy.first()["path"].toString()));
        QVERIFY(legacy.first()["localChanged"].toBool());
        QCOMPARE(contentOf(root() + "/" + legacy.first()["path"].toString()), QByteArray("hier"));
    }
}

// A changed copy is guarded in two places: opening it asks before the server's version replaces
// it, and discarding it without force fails with an error that names the reason. Force removes
// both the file and its entry.
void tst_LocalFileStorage::changedCopyIsDiscardedOnlyWithForce()
{
    const QString guid = upload(*m_gina, "Verwerfen.txt", "eins");
    const QString path = openCopy(guid);
    QVERIFY(touch(guid, "hier", 2));

    // Opening a changed copy asks first; "Lokale Kopie öffnen" keeps it.
    connect(storage(), &LocalFileStorage::queryDownloadOverwrite, m_answers,
            [this](AsyncResult* reply, AsyncResult*, QJsonObject, AsyncResult* event) {
                ++m_asked["overwrite"];
                event->setSuccess();
                // Finished without success means no to overwriting, so the copy opens as it is and
                // keeps the edit.
                reply->setFinished();
            });
    QCOMPARE(openCopy(guid), path);
    QCOMPARE(m_asked, (QMap<QString, int>{ { "overwrite", 1 } }));
    QCOMPARE(contentOf(path), QByteArray("hier"));

    const AsyncOutcome kept = outcomeOf(storage()->discard(guid, false), Wait);
    QCOMPARE(kept.error.toString(), QStringLiteral("main_changed"));
    QCOMPARE(contentOf(path), QByteArray("hier"));
    QVERIFY(outcomeOf(storage()->discard(guid, true), Wait).success);
    QVERIFY(!QFileInfo::exists(path));
    QVERIFY(entryOf(guid)["guid"].toString().isEmpty());
    // The entry is gone after the first discard, so force does not make a second one succeed.
    QCOMPARE(outcomeOf(storage()->discard(guid, true), Wait).error.toString(), QStringLiteral("guid_not_found"));
}

void tst_LocalFileStorage::failedDownloadLeavesNoEntry()
{
    // Well formed, but no file on the server has it. The download therefore fails when the file's
    // properties are asked for, before there is anything to store.
    const QString unknown = "{00000000-0000-4000-8000-00000000beef}";
    const AsyncOutcome opened = outcomeOf(storage()->downloadAndOpen(unknown, "attachment", nullptr), Wait);
    QVERIFY(opened.finished && !opened.success);
    QCOMPARE(opened.error.toString(), QStringLiteral("file_props"));
    QVERIFY(entryOf(unknown)["guid"].toString().isEmpty());
    QVERIFY(m_opened.isEmpty());
}

// The index is only a file on disk, so its paths may say anything. The entry is read and shown
// with the false path as it stands; each action then has to refuse the path by itself.
void tst_LocalFileStorage::tamperedIndexTouchesNothingOutside()
{
    // An index that another program wrote, pointing at a file beside the store.
    const QString outside = QFileInfo(root() + "/..").canonicalFilePath() + "/outside.txt";
    QVERIFY(writeFile(outside, "privat"));
    const QString guid = upload(*m_gina, "Fremd.txt", "eins");
    QVERIFY(!openCopy(guid).isEmpty());
    // Forgets the opening that made the copy, so that an empty list proves the refusals below.
    m_opened.clear();
    LocalFileIndex& index = storage()->indexData();
    LocalFileIndexEntry entry = index.entries.value(guid);
    // Nothing is put back into the index: the entry shares its data with the one held there, so
    // the change is part of what toJson() writes.
    entry->path = task() + "/../../outside.txt";
    // Marks the copy as edited, so that the check wants to upload it and comes to the false path.
    entry->local.changed = true;
    entry->legacyVersions << LocalFileLegacyEntry{ "../outside.txt", QDateTime(), {}, false };
    QVERIFY(LocalFileIndexFile::write(storage()->indexPath(), index.toJson()));
    // Forgets the time of the file that was last read, so that readIndex() takes in the one just
    // written.
    index.fileTime = QDateTime();
    storage()->readIndex();
    QCOMPARE(entryOf(guid)["path"].toString(), task() + "/../../outside.txt");

    // Nothing opens, uploads, counts or goes there.
    storage()->open(guid);
    storage()->openLegacy("../outside.txt");
    QVERIFY(m_opened.isEmpty());
    // The size shown is the one for a missing file, so not even the length of the outside file
    // gets known.
    QCOMPARE(storage()->fileSizeAsString(entryOf(guid)["path"].toString()), storage()->fileSizeAsString("missing"));
    answer(true, false, {});
    outcomeOf(storage()->processIndex(true), Wait);
    QTRY_VERIFY_WITH_TIMEOUT(!storage()->busyObject()->isBusy(), Wait);
    QCOMPARE(m_asked, (QMap<QString, int>{ { "upload", 1 } }));
    // The question was asked and answered with yes, and still the server keeps "eins": the outside
    // file's bytes were not sent.
    QCOMPARE(serverHash(guid), fnvHex("eins"));
    // Discarding has to succeed in spite of the false path, or the entry could never be removed.
    // It takes away the entry and leaves the outside file alone, as the next line checks.
    QVERIFY(outcomeOf(storage()->discard(guid, true), Wait).success);
    QCOMPARE(contentOf(outside), QByteArray("privat"));
}

// Each row has a parent of its own, because a planted link stays in the store and would disturb
// the rows after it. "%1" stands for the parent's guid, and "%1" alone means that the parent
// folder itself is the link.
void tst_LocalFileStorage::plantedLinksAreRefused_data()
{
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QString>("link"); // below the root, pointing at the folder "elsewhere" or a file in it
    QTest::newRow("linked parent folder") << "TP2" << "%1";
    QTest::newRow("linked copy") << "TQ" << "%1/Gelenkt.txt";
    QTest::newRow("linked download name") << "TP" << "%1/Gelenkt.txt.incomplete";
}

void tst_LocalFileStorage::plantedLinksAreRefused()
{
    QFETCH(QString, parent);
    QFETCH(QString, link);
    const bool linksFolder = link == "%1";
    const QString elsewhere = m_work.filePath("elsewhere-" + parent);
    QVERIFY(QDir().mkpath(elsewhere));
    QVERIFY(writeFile(elsewhere + "/Gelenkt.txt", "privat"));
    // Creates the root along with the parent folder. In the row that links the folder it is
    // removed again below to make room for the link, which works only while it is empty.
    QVERIFY(QDir().mkpath(root() + "/" + m_fixture.guid(parent)));
    QVERIFY(!QFileInfo::exists(root() + "/" + m_fixture.guid(parent) + "/Gelenkt.txt"));
    const QString planted = root() + "/" + link.arg(m_fixture.guid(parent));
    if (linksFolder)
        QVERIFY(QDir().rmdir(planted));
    QVERIFY(QFile::link(linksFolder ? elsewhere : elsewhere + "/Gelenkt.txt", planted));

    const QString guid = upload(*m_gina, "Gelenkt.txt", "vom Server", {}, m_fixture.guid(parent));
    QVERIFY(!guid.isEmpty());
    const AsyncOutcome opened = outcomeOf(storage()->downloadAndOpen(guid, "attachment", nullptr), Wait);
    QVERIFY(opened.finished && !opened.success);
    // The download has to fail on the path and not for some other reason, so the error is compared
    // too.
    QCOMPARE(opened.error.toString(), QStringLiteral("bad_path"));
    QVERIFY(m_opened.isEmpty());
    // The whole folder is compared, as a download through the link could also leave a new file
    // beside the old one.
    QCOMPARE(treeOf(elsewhere), QStringList{ elsewhere + "/Gelenkt.txt" });
    QCOMPARE(contentOf(elsewhere + "/Gelenkt.txt"), QByteArray("privat"));
    QVERIFY(entryOf(guid)["guid"].toString().isEmpty());
}

// The first rows give the file a hostile name, the last three the user. The user's name reaches
// the disk only in the legacy name, so those rows also need a second version.
void tst_LocalFileStorage::hostileNamesStayInside_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("userName"); // empty: gina uploads under her own name
    QTest::addColumn<QString>("uploader");
    const QString bytes300 = QString(150, QChar(0xe4));
    QTest::newRow("climbing file") << "../../x" << "" << "gina";
    QTest::newRow("folder file") << "a/b" << "" << "gina";
    QTest::newRow("dot dot file") << ".." << "" << "gina";
    QTest::newRow("backslash file") << "\\evil" << "" << "gina";
    QTest::newRow("300 bytes file") << bytes300 + ".txt" << "" << "gina";
    QTest::newRow("climbing user") << "u1.txt" << "../../y" << Renamed.at(0);
    QTest::newRow("control user") << "u2.txt" << QStringLiteral("a\x01/b") << Renamed.at(1);
    QTest::newRow("300 bytes user") << "u3.txt" << bytes300 << Renamed.at(2);
}

void tst_LocalFileStorage::hostileNamesStayInside()
{
    QFETCH(QString, fileName);
    QFETCH(QString, userName);
    QFETCH(QString, uploader);
    // Only the rows with a renamed user need another session; the rest use gina's, which is open
    // already.
    std::unique_ptr<Desktop> other = uploader == "gina" ? nullptr : m_fixture.login(uploader);
    Desktop& by = other ? *other : *m_gina;
    // Taken after the login, so that files made by the second session do not count as new.
    const QStringList before = treeOf(m_folders.path());

    const QString guid = upload(by, fileName, "eins");
    QVERIFY(!guid.isEmpty());
    const QString path = openCopy(guid);
    QCOMPARE(QFileInfo(path).fileName(), LocalFilePaths::workingCopyName(fileName));
    if (!userName.isEmpty()) {
        // A second version of the renamed user sets the first aside under that user's name.
        QCOMPARE(upload(by, fileName, "zwei", guid), guid);
        // The user is renamed only after both uploads, so the account logs in and uploads under
        // its ordinary name. The check that follows has to use the new one.
        QVERIFY(m_fixture.saveUser(*m_admin, uploader, { { "username", userName } }));
        answer(false, true, {});
        outcomeOf(storage()->processIndex(), Wait);
        QTRY_VERIFY_WITH_TIMEOUT(!storage()->busyObject()->isBusy(), Wait);
        QCOMPARE(contentOf(path), QByteArray("zwei"));
        const QJsonArray legacy = entryOf(guid)["legacyVersions"].toArray();
        QCOMPARE(legacy.size(), 1);
        // Only the first 20 characters are compared, because a long user name is cut to make the
        // legacy name fit: the name of 150 umlauts does not appear whole.
        QVERIFY2(legacy.first()["path"].toString().contains(LocalFilePaths::component(userName).left(20)),
                 qPrintable(legacy.first()["path"].toString()));
    }

    // The name shows as the server has it; every new file or folder lies inside the store.
    QCOMPARE(entryOf(guid)["name"].toString(), fileName);
    // One opening in all: the second version that the check downloads replaces the copy without
    // opening it.
    QCOMPARE(m_opened.size(), 1);
    QVERIFY(m_opened.first().toLocalFile().startsWith(root() + "/" + task() + "/"));
    const QStringList after = treeOf(m_folders.path());
    // The folder two levels above the uploaded file, where the server keeps its files. What the
    // server adds there is not the storage's doing and is left out.
    const QString pool = QFileInfo(QFileInfo(PictureFixture::diskPath(m_fixture.database(), guid)).absolutePath() + "/..")
                             .canonicalFilePath();
    for (const QString& made : after) {
        if (before.contains(made) || made.startsWith(pool + "/"))
            continue;
        // Resolves links, so an entry that only seems to lie in the store is caught. A dangling
        // link resolves to an empty path and fails as well. The slash after the root keeps out a
        // neighbour whose name merely begins like it.
        const QString canonical = QFileInfo(made).canonicalFilePath();
        QVERIFY2(canonical == root() || canonical.startsWith(root() + "/"), qPrintable(made));
    }
}

// Works with a user and a desktop of its own, because it logs out, and the other tests need
// admin's storage to stay logged in.
void tst_LocalFileStorage::indexFollowsTheLogin()
{
    std::unique_ptr<Desktop> none = m_fixture.prepare("none");
    // Put together by hand, as the index has to lie there before the login, and the storage has no
    // index path while nobody is logged in.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/downloads/"
                           + m_fixture.guid("none");
    QVERIFY(QDir().mkpath(folder));
    // Breaks off in the middle of an object, so it cannot be read as JSON.
    QVERIFY(writeFile(folder + "/.index", "[{\"guid\": "));
    QVERIFY(none->login());

    LocalFileStorage* storage = none->session.localFileStorage();
    QCOMPARE(storage->indexPath(), folder + "/.index");
    // The login succeeds in spite of the broken file and starts with an empty index.
    QCOMPARE(storage->index(), QJsonArray());
    QCOMPARE(contentOf(folder + "/.index.corrupt"), QByteArray("[{\"guid\": "));
    // Writing must work again after the failure, and must leave the file kept aside as it was.
    storage->writeIndex();
    QCOMPARE(contentOf(folder + "/.index"), QByteArray("[\n]\n"));
    QCOMPARE(contentOf(folder + "/.index.corrupt"), QByteArray("[{\"guid\": "));

    // A logout forgets the index; the next login reads it again.
    LocalFileIndexEntry entry;
    entry->guid = "{e}";
    storage->indexData().entries.insert(entry->guid, entry);
    // Saved before the logout, since the next login can only find what is on disk.
    storage->writeIndex();
    QVERIFY(none->logout());
    QCOMPARE(storage->index(), QJsonArray());
    QVERIFY(storage->indexPath().isEmpty());
    QVERIFY(none->login());
    // The entry was gone from memory after the logout, so it can only have come back from the
    // file.
    QCOMPARE(storage->index(), QJsonArray{ entry.toJson() });
}

QTEST_MAIN(tst_LocalFileStorage)
#include "tst_localfilestorage.moc"
