// FileClient against the real module "FileServer": a server on 127.0.0.1 with the task account,
// one FileClient per session (the administrator and Gina Rauch, who holds the write rights and
// no context right, so reaches every object), each listening to every file push. Uploads,
// downloads, renames and removals go through the clients' methods; their signals are taken
// queued into the test thread, raw pushes come from the fixture's listeners, and rows are read
// with the sqlite3 shell, apart from the server.
//
// The listed tree, stored before the server starts: project E with tasks E1 and E2, and the
// subtask S below both of them. Its files, in the order of their entity ids: fS on S
// ("quarterly report draft"), fE on E ("report final"), fE2 on E2 ("meeting minutes", context
// "avatarThumb"), fE1 on E1 ("quarterly figures"), and fGone on E1, deleted.

#include "db/database.h"
#include "files/dbfile.h"
#include "files/dbfilepool.h"
#include "files/fileclient.h"
#include "protocol/dispatchresult.h"
#include "support/sessionsignallog.h"
#include "support/sqlrows.h"
#include "support/taskserverfixture.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <memory>

using namespace AppServer;

namespace {

constexpr int Wait = TaskServerFixture::Wait;
// The names serve as keys for clients, recorded signals and raw pushes; their count is also the
// number of listeners settle() is expected to report.
const QStringList Sessions{"admin", "gina"};

// The files are created in array order, so their entity ids rise in that order. The expected lists
// rely on it: fS comes before fE although S lies deepest in the tree, so a result in walking order
// would not match.
const struct ListedFile
{
    const char* label;
    const char* parent;
    const char* context;
    const char* name;
} ListedFiles[] = {
    {"fS", "S", "attachment", "quarterly report draft"}, {"fE", "E", "attachment", "report final"},
    {"fE2", "E2", "avatarThumb", "meeting minutes"},     {"fE1", "E1", "attachment", "quarterly figures"},
    {"fGone", "E1", "attachment", "quarterly gone"},
};

// A fixed seed gives the same bytes on every run. The array may start uninitialized because the
// loop writes each position.
QByteArray randomBytes(int size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    for (int i = 0; i < size; ++i)
        bytes[i] = char(generator.generate() & 0xFF);
    return bytes;
}

// A really encoded picture of 120 by 80 pixels: the upload of it is expected to produce a preview,
// which the random bytes are not.
QByteArray pngBytes()
{
    QImage image(120, 80, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

} // namespace

// Each test notes m_signals.size() before it acts and later searches only from that index, so
// signals recorded for earlier tests do not count.
class TestFileEndToEnd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    // Qt Test runs these slots in the order of declaration, and the order matters: the lists
    // compare the stored names before renamePushesTheRequester changes fE, and the removal uses
    // the picture that the second test uploaded.
    void uploadIsAnsweredBeforeItsBytesAndDownloadsIdentical();
    void pictureUploadAnnouncesFileAndPreview();
    void listOfAProject_data();
    void listOfAProject();
    void renamePushesTheRequester();
    void removalTakesThePreviewAlong();

private:
    QString guid(const QString& label) const { return m_fixture.guid(label); }
    QString cell(const QString& sql) const { return m_fixture.cell(sql); }
    FileClient* client(const QString& session) const { return m_clients.at(session); }

    // Sends through the session's client and waits for the answer: the code of its sigError,
    // 0 for none, -1 when no answer came.
    int request(const QString& session, const std::function<void(FileClient*)>& send);
    // The arguments of the first signal of name that reached session from index from on.
    QVariantList answer(int from, const QString& session, const QString& name) const
    {
        // value(0) gives an empty list when no such signal came, so a comparison fails instead of
        // reading past the end.
        return m_signals.since(from, session, name).value(0);
    }
    // Uploads bytes as a new file named name below the labelled parent through the session's
    // client and waits for its end and its "FileModified"; the new file's guid, empty on failure.
    QString upload(const QString& session, const QString& parent, const QString& name, const QByteArray& bytes);
    // The live file of that name below the labelled parent (names are the test's own, guids the
    // server's braced UUID texts: safe inside the statement).
    QString fileNamed(const QString& name, const QString& parentGuid) const
    {
        // In field_file_data, entity_id is the parent and field_value_id the file, hence
        // entity_data is joined once for each of them.
        return cell(QStringLiteral("SELECT e.guid FROM entity_data e JOIN field_name_data n USING (entity_id)"
                                   " JOIN field_file_data f ON f.field_value_id = e.entity_id"
                                   " JOIN entity_data p ON p.entity_id = f.entity_id"
                                   " WHERE n.field_value = '%1' AND p.guid = '%2' AND e.deleted = 0")
                        .arg(name, parentGuid));
    }
    int entityIdOf(const QString& guid) const
    {
        return cell(QStringLiteral("SELECT entity_id FROM entity_data WHERE guid = '%1'").arg(guid)).toInt();
    }
    QString localFile(const QString& name, const QByteArray& bytes)
    {
        // Returns the path only when every byte was accepted. The QFile goes out of scope on
        // return, which flushes and closes it before the caller hands the path to a client.
        const QString path = m_dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return QString();
        return path;
    }

    TaskServerFixture m_fixture;
    SessionSignalLog m_signals;
    std::map<QString, FileClient*> m_clients;
    QTemporaryDir m_dir;
    // The picture of pictureUploadAnnouncesFileAndPreview and its preview.
    QString m_picture;
    // Both stay empty until the picture's upload has succeeded, and removalTakesThePreviewAlong
    // checks that before it starts.
    QString m_preview;
};

void TestFileEndToEnd::initTestCase()
{
    // A skip in initTestCase() skips the whole test object, so a machine without the needed tools
    // reports no failures.
    if (const char* missing = TestServerSetup::missingTools(true))
        QSKIP(missing);
    QVERIFY(m_dir.isValid());
    m_fixture.setup.module = QStringLiteral("FileServer");
    m_fixture.setup.markerModule = QStringLiteral("TaskServer");
    m_fixture.setup.pushIds = FileClient::pushIds() << TaskServerFixture::modified();
    m_fixture.setup.sessions = Sessions;
    // The callback fills the database; returning false at any step makes start() report failure,
    // and QVERIFY ends the set-up there.
    QVERIFY(m_fixture.start([](Database* db, TaskAccount& account) {
        // Parents stand before their children, because addChild() is called as soon as the child
        // exists and needs the parent's label to be known. "Up" stands apart from E and takes the
        // uploads, so these never show up in the lists taken from E, E1 or S.
        const struct { const char* label; qint32 type; const char* parent; } tree[] = {
            {"E", TaskAccount::ProjectType, nullptr}, {"E1", TaskAccount::TaskType, "E"},
            {"E2", TaskAccount::TaskType, "E"},       {"S", TaskAccount::TaskType, "E1"},
            {"Up", TaskAccount::TaskType, nullptr},
        };
        for (const auto& entity : tree) {
            const QString label = QString::fromLatin1(entity.label);
            if (!account.addEntity(db, label, entity.type)
                || (entity.parent && !account.addChild(db, QString::fromLatin1(entity.parent), label)))
                return false;
        }
        // S is reached twice on the walk down from E.
        if (!account.addChild(db, QStringLiteral("E2"), QStringLiteral("S")))
            return false;
        // Each file is opened below its parent, written and closed; then its guid is registered
        // under the label, which setText() and the later guid() and labelOf() calls use.
        for (const ListedFile& listed : ListedFiles) {
            DbFile file(db);
            const QString label = QString::fromLatin1(listed.label);
            if (!file.openNew(account.guid(QString::fromLatin1(listed.parent)), QString::fromLatin1(listed.context),
                              TestServer::adminGuid()))
                return false;
            file.write(label.toUtf8());
            if (!file.close())
                return false;
            account.insert(label, file.fileGuid());
            if (!account.setText(db, QStringLiteral("field_name_data"), label, QString::fromLatin1(listed.name)))
                return false;
        }
        // fGone has the context "attachment", a name starting with "quarterly" and the parent E1,
        // so it would appear in several expected lists if the server ignored the deleted mark.
        return SqlRows::run(db, QStringLiteral("UPDATE entity_data SET deleted = 1 WHERE guid = ?"),
                            {account.guid(QStringLiteral("fGone"))});
    }));
    for (const QString& session : Sessions) {
        auto* files = m_fixture.client<FileClient>(session);
        QVERIFY2(files, qPrintable(session));
        m_clients[session] = files;
        // Recording starts before the first request, so no answer or push of a test can be missed.
        m_signals.record(session, files, &FileClient::sigFileList);
        m_signals.record(session, files, &FileClient::sigFileDownloaded);
        m_signals.record(session, files, &FileClient::sigSetFileProperties);
        m_signals.record(session, files, &FileClient::sigFileUploadStarting);
        m_signals.record(session, files, &FileClient::senderXferDone);
        m_signals.record(session, files, &FileClient::sigFileUploaded);
        m_signals.record(session, files, &FileClient::sigFileUploadIncomplete);
        m_signals.record(session, files, &FileClient::sigFileDeleted);
        m_signals.record(session, files, &FileClient::sigReadStorageInfo);
        m_signals.record(session, files, &FileClient::sigPushFileDeleted);
        m_signals.record(session, files, &FileClient::sigPushFileModified);
        m_signals.record(session, files, &FileClient::sigPushFileStorageChanged);
        m_signals.record(session, files, &ClientModule::sigStreamData);
        m_signals.record(session, files, &ClientModule::sigQueueEmpty);
        m_signals.recordFailures(session, files);
    }
}

void TestFileEndToEnd::cleanupTestCase()
{
    // The clients are finished before the fixture stops the server, and the map is emptied so that
    // none of its pointers is used after setDone().
    for (const auto& entry : m_clients)
        entry.second->setDone();
    m_clients.clear();
    m_fixture.stop();
}

int TestFileEndToEnd::request(const QString& session, const std::function<void(FileClient*)>& send)
{
    // The index is taken before sending, so an answer is found however quickly it is recorded.
    const int from = m_signals.size();
    send(client(session));
    return m_signals.answerCode(from, session);
}

QString TestFileEndToEnd::upload(const QString& session, const QString& parent, const QString& name,
                                 const QByteArray& bytes)
{
    const QString path = localFile(name, bytes);
    const int from = m_signals.size();
    if (path.isEmpty() || !client(session)->uploadFile(guid(parent), QStringLiteral("attachment"), path))
        return QString();
    QString made;
    (void)QTest::qWaitFor(
        [&] {
            // The guid is looked up in the database until the row appears, then kept, so the
            // sqlite3 shell is not run again on later rounds. The name must be unused below this
            // parent, or an older file could be taken for the new one.
            if (made.isEmpty())
                made = fileNamed(name, guid(parent));
            for (const QVariantList& push : m_signals.since(from, session, "sigPushFileModified")) {
                // Pushes for other files, such as a picture's preview, do not end the wait: the
                // first argument has to be the new file's guid.
                if (!made.isEmpty() && push.value(0) == made)
                    return !m_signals.since(from, session, "sigFileUploaded").isEmpty();
            }
            return false;
        },
        Wait);
    return m_signals.since(from, session, "sigFileUploaded").isEmpty() ? QString() : made;
}

void TestFileEndToEnd::uploadIsAnsweredBeforeItsBytesAndDownloadsIdentical()
{
    const QByteArray bytes = randomBytes(150000, 31);
    const QString path = localFile("upload.bin", bytes);
    QVERIFY(!path.isEmpty());

    // The module's thread halts at the answer until the test has looked at the rows: no byte
    // can have left by then.
    // Shared with the halted call, which may still be leaving acquire() when the test goes on.
    const auto answered = std::make_shared<QSemaphore>();
    const auto resume = std::make_shared<QSemaphore>();
    QObject hold;
    // The direct connection runs the lambda in the emitting thread, which is the one to be halted.
    // Queued, it would run in the test thread and block there in acquire(), with nobody left to
    // release it.
    QObject::connect(client("gina"), &FileClient::sigFileUploadStarting, &hold,
                     [answered, resume] {
                         answered->release();
                         resume->acquire();
                     },
                     Qt::DirectConnection);
    const int from = m_signals.size();
    QString requestGuid;
    QVERIFY(client("gina")->uploadFile(guid("Up"), "attachment", path, QString(), &requestGuid));
    // Polling with tryAcquire() keeps the test's event loop running and gives up after Wait; a
    // plain acquire() would hang forever if no answer came.
    const bool halted = QTest::qWaitFor([&] { return answered->tryAcquire(); }, Wait);
    const QString made = halted ? fileNamed("upload.bin", guid("Up")) : QString();
    // The creator column holds an entity id, so entity_data is joined to itself to get the user's
    // guid.
    const QString creator = halted ? cell(QStringLiteral("SELECT c.guid FROM entity_data e JOIN entity_data c"
                                                         " ON c.entity_id = e.creator WHERE e.guid = '%1'").arg(made))
                                   : QString();
    // The release and the disconnect come before the checks, because a failing QVERIFY leaves the
    // function at once and would keep the module's thread halted. If the answer has not come yet,
    // the released count lets a later acquire() pass directly.
    resume->release();
    QObject::disconnect(client("gina"), nullptr, &hold, nullptr);
    QVERIFY(halted);
    QVERIFY2(!made.isEmpty(), "the new file exists when the answer arrives");
    QCOMPARE(creator, guid("gina"));

    // Both signals are awaited because they reach different sessions: the end of Gina's upload
    // says nothing about whether the administrator's push has arrived.
    QVERIFY(QTest::qWaitFor(
        [&] {
            return !m_signals.since(from, "gina", "sigFileUploaded").isEmpty()
                   && !m_signals.since(from, "admin", "sigPushFileModified").isEmpty();
        },
        Wait));
    QCOMPARE(m_signals.since(from, "gina", "sigFileUploadIncomplete"), QList<QVariantList>());
    // The last progress signal has to carry the full size, 150000.
    QCOMPARE(m_signals.since(from, "gina", "senderXferDone").last().value(0).toULongLong(), quint64(bytes.size()));
    // A file that is no image gets no preview: one announcement, to every listener.
    QVERIFY(m_fixture.settle().size() == Sessions.size());
    // The arguments in their order: the file, its parent, the context and the user who made the
    // request.
    const QVariantList announced{made, guid("Up"), "attachment", guid("gina")};
    QCOMPARE(m_signals.since(from, "admin", "sigPushFileModified"), QList<QVariantList>{announced});
    QCOMPARE(m_signals.since(from, "gina", "sigPushFileModified"), QList<QVariantList>{announced});

    const int downloadFrom = m_signals.size();
    QString downloadGuid;
    QCOMPARE(request("admin", [&](FileClient* files) { files->downloadFile(made, {}, &downloadGuid); }), 0);
    QVERIFY(downloadGuid.startsWith('{'));
    QCOMPARE(answer(downloadFrom, "admin", "sigFileDownloaded"), QVariantList({true, made}));
    // Every byte arrived, under the download's id, before the answer (the log keeps the order
    // of arrival).
    const QStringList names = m_signals.names().mid(downloadFrom);
    // The log's entries read "session signal". If no chunk came, lastIndexOf() gives -1 and the
    // order check still passes; the size comparison further down catches that case.
    const int answerAt = names.indexOf(QStringLiteral("admin sigFileDownloaded"));
    QCOMPARE(names.lastIndexOf(QStringLiteral("admin sigStreamData")) < answerAt, true);
    QByteArray received;
    for (const QVariantList& chunk : m_signals.since(downloadFrom, "admin", "sigStreamData")) {
        // Each chunk carries its stream header first and its bytes second; appending them in order
        // of arrival rebuilds the file.
        StreamProtocol stream = chunk.value(0).value<StreamProtocol>();
        QCOMPARE(streamRequestId(&stream), downloadGuid);
        received += chunk.value(1).toByteArray();
    }
    // The sizes are compared first so that a short download shows up as two numbers; the contents
    // go through QVERIFY, which does not print them.
    QCOMPARE(received.size(), bytes.size());
    QVERIFY(received == bytes);
}

void TestFileEndToEnd::pictureUploadAnnouncesFileAndPreview()
{
    const int from = m_signals.size();
    m_picture = upload("admin", "Up", "picture.png", pngBytes());
    QVERIFY(!m_picture.isEmpty());
    // upload() waits only for the picture's own push in the administrator's session, so the second
    // announcement, for the preview, has to be awaited separately.
    QVERIFY(QTest::qWaitFor([&] { return m_signals.since(from, "gina", "sigPushFileModified").size() >= 2; }, Wait));
    // The preview is stored as a file below the picture, so it is found as the entity whose parent
    // is the picture.
    m_preview = cell(QStringLiteral("SELECT e.guid FROM entity_data e JOIN field_file_data f ON f.field_value_id ="
                                    " e.entity_id JOIN entity_data p ON p.entity_id = f.entity_id WHERE p.guid = '%1'")
                         .arg(m_picture));
    QVERIFY(!m_preview.isEmpty());
    m_fixture.settle();
    // The order is part of the check: the picture first, then the preview with the picture as its
    // parent and the same requesting user.
    const QList<QVariantList> expected{{m_picture, guid("Up"), "attachment", guid("admin")},
                                       {m_preview, m_picture, "preview", guid("admin")}};
    QCOMPARE(m_signals.since(from, "gina", "sigPushFileModified"), expected);
    QCOMPARE(m_signals.since(from, "admin", "sigPushFileModified"), expected);
    // The figures follow the upload.
    const QList<QVariantList> figures = m_signals.since(from, "gina", "sigPushFileStorageChanged");
    QVERIFY(!figures.isEmpty());
    QVERIFY(figures.last().value(0).toJsonObject().value("usedBytes").toDouble() > 0);
}

void TestFileEndToEnd::listOfAProject_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("context");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("files");

    // S can be reached through both E1 and E2, yet fS is expected once.
    QTest::newRow("every file once, by entity id") << "E" << "" << "" << QStringList{"fS", "fE", "fE2", "fE1"};
    QTest::newRow("a task and its subtask") << "E1" << "" << "" << QStringList{"fS", "fE1"};
    QTest::newRow("a subtask alone") << "S" << "" << "" << QStringList{"fS"};
    QTest::newRow("attachments") << "E" << "attachment" << "" << QStringList{"fS", "fE", "fE1"};
    QTest::newRow("another context") << "E" << "avatarThumb" << "" << QStringList{"fE2"};
    QTest::newRow("a context none carries") << "E" << "avatarFull" << "" << QStringList();
    // An unknown context gives an empty list and no error, since listOfAProject() expects code 0
    // for every row.
    QTest::newRow("an unknown context") << "E" << "nonsense" << "" << QStringList();
    QTest::newRow("one word prefix") << "E" << "" << "rep" << QStringList{"fS", "fE"};
    // Every word of the filter must begin some word of the name: "quarterly report draft" meets
    // both, while "report final" lacks "qua" and "quarterly figures" lacks "rep".
    QTest::newRow("two word prefixes") << "E" << "" << "qua rep" << QStringList{"fS"};
    QTest::newRow("word prefixes in any order") << "E" << "" << "dra quart" << QStringList{"fS"};
    QTest::newRow("a whole word") << "E" << "" << "minutes" << QStringList{"fE2"};
    // "port" occurs within "report" but begins no word, so nothing matches.
    QTest::newRow("inside a word only") << "E" << "" << "port" << QStringList();
    QTest::newRow("prefix and context") << "E" << "attachment" << "quarterly" << QStringList{"fS", "fE1"};
}

void TestFileEndToEnd::listOfAProject()
{
    QFETCH(QString, source);
    QFETCH(QString, context);
    QFETCH(QString, filter);
    QFETCH(QStringList, files);

    const int from = m_signals.size();
    // The last member asks for the "name" property in the returned objects, which the comparison
    // of names below reads.
    FileClient::OptionalFileListFilterParameters parameters{context, filter, {"name"}};
    QCOMPARE(request("gina", [&](FileClient* client) { client->listFiles(guid(source), parameters); }), 0);
    const QJsonArray objects = answer(from, "gina", "sigFileList").value(0).toJsonArray();
    QStringList listed;
    for (const QJsonValue& value : objects) {
        const QString label = m_fixture.account.labelOf(value.toObject().value("guid").toString());
        listed << label;
        for (const ListedFile& file : ListedFiles) {
            if (label == QLatin1String(file.label))
                QCOMPARE(value.toObject().value("name").toString(), QString::fromLatin1(file.name));
        }
    }
    // Comparing the whole label list checks the selection, the order and the absence of duplicates
    // at once.
    QCOMPARE(listed, files);
}

void TestFileEndToEnd::renamePushesTheRequester()
{
    const QString file = guid("fE");
    const int from = m_signals.size();
    // Raw pushes are kept apart from the clients' signals, so they need a starting index of their
    // own.
    const int pushesFrom = m_fixture.pushes("admin").size();
    QCOMPARE(request("gina", [&](FileClient* client) { client->setFileProperties(file, {{"name", "report final v2"}}); }),
             0);
    QCOMPARE(m_signals.since(from, "gina", "sigSetFileProperties").size(), 1);
    QCOMPARE(m_fixture.nameOf("fE"), QStringLiteral("report final v2"));
    const QString modified = QStringLiteral("FileServer;FileSetProperties;FileModified");
    QVERIFY(m_fixture.waitForGuid("admin", pushesFrom, modified, file));
    // The administrator receives the push, but it names Gina, who asked for the rename.
    QCOMPARE(m_fixture.pushesSince("admin", pushesFrom, modified).first().value("requestUserGuid").toString(),
             guid("gina"));
    QVERIFY(QTest::qWaitFor([&] { return !m_signals.since(from, "admin", "sigPushFileModified").isEmpty(); }, Wait));
    // After a rename the signal carries only the file's guid; the parent, context and user, filled
    // after an upload, are empty here.
    QCOMPARE(m_signals.since(from, "admin", "sigPushFileModified"), QList<QVariantList>({{file, "", "", ""}}));
    // The new name is found by its words.
    const int listFrom = m_signals.size();
    QCOMPARE(request("gina", [&](FileClient* client) { client->listFiles(guid("E"), {QString(), "v2", {}}); }), 0);
    const QJsonArray objects = answer(listFrom, "gina", "sigFileList").value(0).toJsonArray();
    QCOMPARE(objects.size(), 1);
    QCOMPARE(objects.first().toObject().value("guid").toString(), file);
}

void TestFileEndToEnd::removalTakesThePreviewAlong()
{
    if (m_picture.isEmpty() || m_preview.isEmpty())
        QSKIP("needs the picture of pictureUploadAnnouncesFileAndPreview");
    // The ids are read now because the rows that map the guids to them are gone after the removal,
    // while the paths in the file pool are still needed then.
    const QList<int> ids{entityIdOf(m_picture), entityIdOf(m_preview)};
    for (int id : ids)
        QVERIFY(QFile::exists(m_fixture.server().filePool()->filePath(id)));

    const int from = m_signals.size();
    QCOMPARE(request("gina", [&](FileClient* client) { client->deleteFile(m_picture); }), 0);
    QCOMPARE(answer(from, "gina", "sigFileDeleted"), QVariantList({true, m_picture}));
    // There is no waiting here: both stored files must already be gone when the answer arrives.
    for (int id : ids)
        QVERIFY2(!QFile::exists(m_fixture.server().filePool()->filePath(id)), qPrintable(QString::number(id)));
    const QString guids = QStringLiteral("'%1', '%2'").arg(m_picture, m_preview);
    // The rows must be gone altogether, not just marked as deleted, since the query does not look
    // at that column.
    QCOMPARE(cell(QStringLiteral("SELECT count(*) FROM entity_data WHERE guid IN (%1)").arg(guids)), QStringLiteral("0"));
    // Both columns are searched, so this covers the picture's link to its parent as well as the
    // preview's link to the picture. arg() fills both places of %1 with the same two ids.
    QCOMPARE(cell(QStringLiteral("SELECT count(*) FROM field_file_data WHERE entity_id IN (%1)"
                                 " OR field_value_id IN (%1)").arg(QString::number(ids.at(0)) + ", " + QString::number(ids.at(1)))),
             QStringLiteral("0"));

    // One removal announced, the preview's removal silent; the figures follow.
    m_fixture.settle();
    for (const QString& session : Sessions) {
        // The push names Gina, who removed the picture, and not the administrator, who uploaded
        // it.
        QCOMPARE(m_signals.since(from, session, "sigPushFileDeleted"),
                 QList<QVariantList>({{m_picture, guid("Up"), "attachment", guid("gina")}}));
        const QList<QVariantList> figures = m_signals.since(from, session, "sigPushFileStorageChanged");
        QCOMPARE(figures.size(), 1);
        // JSON numbers are read as doubles, so the figure is turned back into an integer before it
        // is compared with the pool's own usage.
        const qint64 used = qint64(figures.first().value(0).toJsonObject().value("usedBytes").toDouble());
        QCOMPARE(used, m_fixture.server().filePool()->readStorageInfo(false).usage);
    }
}

// The guiless main provides the event loop that the queued signals and qWaitFor() need, without
// requiring a display.
QTEST_GUILESS_MAIN(TestFileEndToEnd)
#include "tst_fileendtoend.moc"
