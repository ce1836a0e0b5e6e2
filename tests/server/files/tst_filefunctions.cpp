// The "FileServer" functions over the wire against the task account ("none": login only;
// "gina": the write rights and no context right, so every object; "aberg": the write rights and
// read/write_context on project P; "owner" of the private tasks TX and TXP; the administrator).
// Files are stored before the server starts: fTP on TP (below P), fTP2 on TP2 (below P2 below
// P1 below P), fTQ on TQ (below Q) with its preview fPrev, fTX on TX, fTXP on TXP (the owner's
// private task below P), fAberg on aberg's own user, fTD on the deleted task TD (below P). Every
// row checks the stored owner's rights; a refusal keeps the stored bytes and name.

#include "db/database.h"
#include "files/abstractserverstreamreceiver.h"
#include "files/dbfile.h"
#include "files/dbfilepool.h"
#include "protocol/authdata.h"
#include "schema/applicationids.h"
#include "schema/sqlutil.h"
#include "support/modulerequestclient.h"
#include "support/streamupload.h"
#include "support/taskserverfixture.h"

#include <QHash>
#include <QScopeGuard>
#include <QTemporaryFile>

#include <QTest>

using namespace AppServer;

namespace {

// The same string serves as a stored context and as a request parameter. The StoredFiles table
// below spells the value out again, so both have to change together.
const QString Attachment = QStringLiteral("attachment");
// Push id in the form module;function;push. initTestCase() lists it among the fixture's push ids
// and the abort test filters by it, so both places have to use this one string.
const QString Aborted = QStringLiteral("FileServer;FileAbortStream;FileStreamAborted");

// label, parent label, context, name
const struct StoredFile
{
    // Key under which initTestCase() registers the file's guid with the account. It has to be
    // unique, also among the task and user labels, because guid lookups and labelOf() go by it.
    const char* label;
    // Label of the owner, which may itself be a file from an earlier row: fPrev hangs on fTQ and
    // therefore has to come after it.
    const char* parent;
    const char* context;
    // The words matter to list_data(): its filters expect "notes one" and "notes two" to share one
    // word and differ in the other.
    const char* name;
} StoredFiles[] = {
    {"fTP", "TP", "attachment", "notes one"},     {"fTP2", "TP2", "attachment", "notes two"},
    {"fTQ", "TQ", "attachment", "queue plan"},    {"fPrev", "fTQ", "preview", "queue plan preview"},
    {"fTX", "TX", "attachment", "private notes"}, {"fTXP", "TXP", "attachment", "hidden notes"},
    {"fAberg", "aberg", "attachment", "cv"},     {"fTD", "TD", "attachment", "gone notes"},
};

// Derives the content from the label, so fTQ holds "content of fTQ". No two files have equal
// bytes, and a test can work out what to expect without keeping a copy.
QByteArray bytesOf(const QString& label)
{
    return QByteArray("content of ") + label.toUtf8();
}

} // namespace

// All rows run against one server and one database, so a test that changes something has to put it
// back. Qt Test runs the slots in the order they are declared here, which is why that order
// counts.
class TestFileFunctions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void errors_data();
    void errors();
    void reads_data();
    void reads();
    void writes_data();
    void writes();
    void replacementNamingAnotherParent_data();
    void replacementNamingAnotherParent();
    void list_data();
    void list();
    void storageInfo();
    void abortReachesTheRequesterOnly();
    void genericRead_data();
    void genericRead();
    void abortReachesTheRequestersStreams_data();
    void abortReachesTheRequestersStreams();
    // Last: the fixture's server does not serve again once a second server has run.
    void configuredLimits();

private:
    // Tests pass labels such as "fTP" in the parameters and get the matching guid back in the
    // answers. Requests sent through a peer directly, as in genericRead(), pass
    // m_fixture.guid(label) instead.
    RawAnswer ask(const QString& session, const QString& function, const QVariantMap& params)
    {
        return m_fixture.ask(session, function, params);
    }
    // The stored bytes of the labelled file; empty when it cannot be read.
    QByteArray stored(const QString& label)
    {
        // Reads from the database without asking the server, so the result does not depend on any
        // session's rights.
        DbFile file(m_fixture.database());
        // An empty result cannot pass for unchanged content, because bytesOf() gives at least
        // "content of ".
        if (!file.openRead(m_fixture.guid(label)))
            return QByteArray();
        const QByteArray bytes = file.read();
        file.close();
        return bytes;
    }
    // Reverse of m_fixture.guid() for the stored files. A guid outside the table comes back as it
    // is, so a failed comparison shows which unexpected object was in the answer.
    QString labelOf(const QString& guid) const
    {
        for (const StoredFile& stored : StoredFiles) {
            if (m_fixture.guid(QString::fromLatin1(stored.label)) == guid)
                return QString::fromLatin1(stored.label);
        }
        return guid;
    }
    // Keeps the order of the answer. Comparisons with an expected list therefore check the order
    // as well as the members.
    QStringList labelsOf(const QVariantList& objects) const
    {
        QStringList labels;
        for (const QVariant& object : objects)
            labels << labelOf(object.toMap().value(QStringLiteral("guid")).toString());
        return labels;
    }

    // Started once in initTestCase() and shared by every row until cleanupTestCase().
    TaskServerFixture m_fixture;
};

void TestFileFunctions::initTestCase()
{
    // A skip in initTestCase() skips all test functions, so a machine lacking the tools reports a
    // skip and not a row of failures.
    if (const char* missing = TestServerSetup::missingTools(true))
        QSKIP(missing);
    m_fixture.setup.module = QStringLiteral("FileServer");
    m_fixture.setup.markerModule = QStringLiteral("TaskServer");
    // Pushes the tests want to look at later; pushesSince() is asked for the second one.
    m_fixture.setup.pushIds = QStringList{TaskServerFixture::modified(), Aborted};
    // Fills the database. Any step that fails returns false at once, so no test runs on half of
    // the data.
    QVERIFY(m_fixture.start([](Database* db, TaskAccount& account) {
        if (!account.addEntity(db, QStringLiteral("TXP"), TaskAccount::TaskType, account.guid("owner"))
            || !account.addChild(db, QStringLiteral("P"), QStringLiteral("TXP"))
            || !account.setPrivate(db, QStringLiteral("TXP"))
            || !account.addEntity(db, QStringLiteral("TD"), TaskAccount::TaskType)
            || !account.addChild(db, QStringLiteral("P"), QStringLiteral("TD")))
            return false;
        // Rows are stored in table order, because the parent's guid is looked up by label: when
        // fPrev's turn comes, fTQ must already have been inserted.
        for (const StoredFile& stored : StoredFiles) {
            DbFile file(db);
            const QString label = QString::fromLatin1(stored.label);
            // Every file is stored with the administrator's guid as the last argument. What
            // differs between the files is the parent, and that is what the access rows turn on.
            if (!file.openNew(account.guid(QString::fromLatin1(stored.parent)), QString::fromLatin1(stored.context),
                              TestServer::adminGuid()))
                return false;
            file.write(bytesOf(label));
            // The result of close() has to be checked before the file counts as stored; only then
            // are its guid and name registered.
            if (!file.close())
                return false;
            // Makes the label known to guid(), for the following rows of the table as well as for
            // the tests.
            account.insert(label, file.fileGuid());
            if (!account.setText(db, QStringLiteral("field_name_data"), label, QString::fromLatin1(stored.name)))
                return false;
        }
        // Comes after the loop so that fTD is stored under a task that still exists and loses its
        // owner afterwards.
        return Utility::SqlUtil(db).markAsDeleted(account.guid(QStringLiteral("TD")));
    }));
}

void TestFileFunctions::cleanupTestCase()
{
    // Qt Test calls this also after a skipped or failed initTestCase(), so stop() may meet a
    // fixture that never started.
    m_fixture.stop();
}

void TestFileFunctions::errors_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<QVariantMap>("params");
    QTest::addColumn<int>("code");
    // An empty message means that errors() checks the code alone.
    QTest::addColumn<QString>("message");

    QTest::newRow("open without fileName") << "FileOpen" << QVariantMap{{"parentGuid", "TP"}, {"context", Attachment}}
                                           << 5 << "open failed";
    QTest::newRow("open of no file") << "FileOpen" << QVariantMap{{"guid", TaskServerFixture::unknownGuid()}} << 5
                                     << "No file to open";
    // TP exists but is a task and not a file. The answer is the same as for a guid nobody has.
    QTest::newRow("open of a task's guid") << "FileOpen" << QVariantMap{{"guid", "TP"}} << 5 << "No file to open";
    QTest::newRow("list without source") << "FileList" << QVariantMap{} << 3 << "Missing srcObjGuid";
    // A parameter that is present but empty gets the same code as a missing one. The "Missing
    // srcObjGuid" text is expected only when the key is absent.
    QTest::newRow("list of empty source") << "FileList" << QVariantMap{{"srcObjGuid", ""}} << 3 << "";
    QTest::newRow("delete of unknown guid") << "FileDelete" << QVariantMap{{"guid", TaskServerFixture::unknownGuid()}}
                                            << 3 << "";
    QTest::newRow("delete without guid") << "FileDelete" << QVariantMap{} << 3 << "Missing guid";
    QTest::newRow("abort without streamId") << "FileAbortStream" << QVariantMap{} << 5 << "Missing streamId";
    // Valid in everything but the name, so the refusal of the rows below can only come from the
    // name.
    const auto newFile = [](const QString& name) {
        return QVariantMap{{"parentGuid", "TP"}, {"context", Attachment}, {"fileName", name}};
    };
    QTest::newRow("new file, empty name") << "FileOpen" << newFile("") << 3 << "";
    QTest::newRow("new file, 256 characters") << "FileOpen" << newFile(QString(256, QLatin1Char('n'))) << 3 << "";
    QTest::newRow("new file, line break") << "FileOpen" << newFile("a\nb") << 3 << "";
    // The NUL is added as a QChar because a plain literal "a\0b" would end at the NUL when
    // converted, leaving the harmless name "a".
    QTest::newRow("new file, NUL") << "FileOpen" << newFile(QStringLiteral("a") + QChar(0) + "b") << 3 << "";
    // Renames go through a list of objects, each with its guid and new values. All rename rows aim
    // at fTP, whose name errors() checks at the end.
    const auto rename = [](const QString& name) {
        return QVariantMap{{"objects", QVariantList{QVariantMap{{"guid", "fTP"}, {"name", name}}}}};
    };
    QTest::newRow("rename to empty") << "FileSetProperties" << rename("") << 3 << "";
    QTest::newRow("rename with tab") << "FileSetProperties" << rename("a\tb") << 3 << "";
    QTest::newRow("rename to 256 characters") << "FileSetProperties" << rename(QString(256, QLatin1Char('r'))) << 3
                                              << "";
}

void TestFileFunctions::errors()
{
    QFETCH(QString, function);
    QFETCH(QVariantMap, params);
    QFETCH(int, code);
    QFETCH(QString, message);
    // Counted before and after the request: a refused open must not leave a new file behind, and a
    // refused delete must not take one away.
    const int filesBefore = m_fixture.shell("SELECT count(*) FROM field_file_data").value(0).toInt();
    // Asked as the administrator, so that the parameters and not missing rights cause the error.
    const RawAnswer answer = ask("admin", function, params);
    QCOMPARE(answer.code, code);
    if (!message.isEmpty())
        QCOMPARE(answer.message, message);
    QCOMPARE(m_fixture.shell("SELECT count(*) FROM field_file_data").value(0).toInt(), filesBefore);
    QCOMPARE(m_fixture.nameOf("fTP"), QStringLiteral("notes one"));
}

void TestFileFunctions::reads_data()
{
    QTest::addColumn<QString>("session");
    QTest::addColumn<QString>("file");
    // genericRead_data() takes over these columns and rows, so a row added here also has to hold
    // for "GenericGetProperties".
    QTest::addColumn<bool>("readable");

    QTest::newRow("login only, below P") << "none" << "fTP" << true;
    QTest::newRow("login only, private task") << "none" << "fTX" << false;
    QTest::newRow("every context, below Q") << "gina" << "fTQ" << true;
    QTest::newRow("every context, private task") << "gina" << "fTX" << false;
    QTest::newRow("context P, below P") << "aberg" << "fTP" << true;
    // TP2 lies under P2 and P1, so the right on P has to reach down through both levels.
    QTest::newRow("context P, deep below P") << "aberg" << "fTP2" << true;
    QTest::newRow("context P, below Q") << "aberg" << "fTQ" << false;
    // The preview's owner is the file fTQ, whose owner is the task TQ below Q. The check has to
    // follow that chain up to the project.
    QTest::newRow("context P, preview below Q") << "aberg" << "fPrev" << false;
    // TXP lies below P, where aberg may read, but it is private to another user, and the private
    // mark wins over the project's context.
    QTest::newRow("context P, private task below P") << "aberg" << "fTXP" << false;
    QTest::newRow("context P, own user") << "aberg" << "fAberg" << true;
    QTest::newRow("administrator, below Q") << "admin" << "fTQ" << true;
    QTest::newRow("administrator, preview") << "admin" << "fPrev" << true;
    QTest::newRow("owner, own private task") << "owner" << "fTX" << true;
}

void TestFileFunctions::reads()
{
    QFETCH(QString, session);
    QFETCH(QString, file);
    QFETCH(bool, readable);

    const RawAnswer opened = ask(session, "FileOpen", {{"guid", file}});
    // An open names one file, so an unreadable one is refused with code 6.
    QCOMPARE(opened.code, readable ? 0 : 6);
    if (readable)
        QCOMPARE(opened.data.value("guid").toString(), m_fixture.guid(file));

    const QVariantMap params{{"guids", QVariantList{file}}, {"properties", QStringList{"name"}}};
    const RawAnswer read = ask(session, "FileGetProperties", params);
    // Reading properties takes a list of guids and succeeds even when nothing is readable. For
    // "none" and fTX the open gives 6, while this gives 0 with an empty list.
    QCOMPARE(read.code, 0);
    QCOMPARE(labelsOf(read.data.value("objects").toList()), readable ? QStringList{file} : QStringList{});
}

void TestFileFunctions::writes_data()
{
    QTest::addColumn<QString>("session");
    QTest::addColumn<QString>("file");
    // 0 where the write is allowed, 6 where it is refused; writes() takes a different path for
    // each.
    QTest::addColumn<int>("code");

    QTest::newRow("login only") << "none" << "fTP" << 6;
    QTest::newRow("context P, below Q") << "aberg" << "fTQ" << 6;
    QTest::newRow("context P, preview below Q") << "aberg" << "fPrev" << 6;
    QTest::newRow("every context, private task") << "gina" << "fTX" << 6;
    QTest::newRow("context P, own user without write_user") << "aberg" << "fAberg" << 0;
    QTest::newRow("context P, below P") << "aberg" << "fTP2" << 0;
    QTest::newRow("owner, own private task") << "owner" << "fTX" << 0;
}

// A rename and a replacement with the stored attachment, then a removal (of a file made for the
// row): allowed or refused together, and a refusal changes nothing.
void TestFileFunctions::writes()
{
    QFETCH(QString, session);
    QFETCH(QString, file);
    QFETCH(int, code);

    // Kept both to prove that a refusal left the name alone and to restore it after an allowed
    // rename.
    const QString name = m_fixture.nameOf(file);
    const RawAnswer renamed = ask(session, "FileSetProperties",
                                  {{"objects", QVariantList{QVariantMap{{"guid", file}, {"name", "renamed " + file}}}}});
    QCOMPARE(renamed.code, code);
    QCOMPARE(m_fixture.nameOf(file), code == 0 ? "renamed " + file : name);
    // Restores the name directly in the database. Later tests rely on it: list() expects "notes
    // one", and the filter rows match words of the original names.
    if (code == 0)
        QVERIFY(m_fixture.account.setText(m_fixture.database(), "field_name_data", file, name));

    // Finds the file's own parent and context. The replacement below sends exactly these, so its
    // refusal comes from the rights and not from parameters that disagree with the stored ones.
    const StoredFile* entry = nullptr;
    for (const StoredFile& each : StoredFiles) {
        if (file == QLatin1String(each.label))
            entry = &each;
    }
    // Stops a row whose file is not in the table before the null pointer is used.
    QVERIFY(entry);
    // Replacement is asked only in the refused rows. After all three refusals the stored bytes
    // still have to be those from the set-up.
    if (code != 0) {
        const RawAnswer replaced = ask(session, "FileOpen", {{"overwriteFileGuid", file}, {"parentGuid", entry->parent},
                                                            {"context", entry->context}});
        QCOMPARE(replaced.code, code);
        const RawAnswer deleted = ask(session, "FileDelete", {{"guid", file}});
        QCOMPARE(deleted.code, code);
        QCOMPARE(stored(file), bytesOf(file));
        return;
    }
    // A file of the row's own, removed by the row's user.
    DbFile made(m_fixture.database());
    // Stored under the same parent as the row's file, so the same rights decide about the removal,
    // while the labelled file stays for later tests.
    QVERIFY(made.openNew(m_fixture.guid(entry->parent), Attachment, TestServer::adminGuid()));
    made.write("to be removed");
    QVERIFY(made.close());
    const QString madeGuid = made.fileGuid();
    const RawAnswer deleted = ask(session, "FileDelete", {{"guid", madeGuid}});
    QCOMPARE(deleted.code, 0);
    QCOMPARE(deleted.data.value("guid").toString(), madeGuid);
    // Counts without looking at the deleted column: the entity row has to be gone, not just marked
    // as deleted.
    QCOMPARE(m_fixture.shell("SELECT count(*) FROM entity_data WHERE guid = '" + madeGuid + "'").value(0),
             QStringLiteral("0"));
}

void TestFileFunctions::replacementNamingAnotherParent_data()
{
    QTest::addColumn<QString>("session");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QString>("context");

    QTest::newRow("own user as parent") << "aberg" << "aberg" << Attachment;
    QTest::newRow("writable task as parent") << "aberg" << "TP" << Attachment;
    // The administrator may write fTQ and names the right parent, yet "avatarFull" does not match
    // the stored "attachment". The refusal comes from the mismatch and not from a missing right.
    QTest::newRow("stored parent, other context") << "admin" << "TQ" << "avatarFull";
    QTest::newRow("no parent") << "admin" << "" << Attachment;
}

// The rights of "parentGuid" never stand in for those of the stored owner: aberg may write
// itself and TP but not TQ, where fTQ hangs.
void TestFileFunctions::replacementNamingAnotherParent()
{
    QFETCH(QString, session);
    QFETCH(QString, parent);
    QFETCH(QString, context);
    const RawAnswer replaced = ask(session, "FileOpen", {{"overwriteFileGuid", "fTQ"}, {"parentGuid", parent},
                                                         {"context", context}});
    QCOMPARE(replaced.code, 6);
    // The refusal has to come before anything of the stored content is touched.
    QCOMPARE(stored("fTQ"), bytesOf("fTQ"));
}

void TestFileFunctions::list_data()
{
    QTest::addColumn<QString>("session");
    QTest::addColumn<QVariantMap>("params");
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("files");

    // Asks for the names too, which makes list() check the name of the first object.
    const QVariantMap ofP{{"srcObjGuid", "P"}, {"properties", QStringList{"name"}}};
    // Four files lie below P. fTXP is left out as another user's private file and fTD because its
    // task is deleted, leaving fTP and fTP2.
    QTest::newRow("P with descendants, private task of another left out")
        << "gina" << ofP << 0 << QStringList{"fTP", "fTP2"};
    QTest::newRow("P for the owner of its private task") << "owner" << ofP << 0 << QStringList{"fTP", "fTP2", "fTXP"};
    QTest::newRow("P in aberg's context") << "aberg" << ofP << 0 << QStringList{"fTP", "fTP2"};
    // An unreadable source is refused as a whole, unlike unreadable files below a readable source,
    // which are just left out.
    QTest::newRow("Q outside aberg's context") << "aberg" << QVariantMap{{"srcObjGuid", "Q"}} << 6 << QStringList{};
    QTest::newRow("prefix of a word") << "gina" << QVariantMap{{"srcObjGuid", "P"}, {"filterString", "tw"}} << 0
                                      << QStringList{"fTP2"};
    // Every word of the filter has to begin some word of the name. "not" fits "notes" in both
    // files, but "on" fits only "one", so fTP2 with "notes two" drops out.
    QTest::newRow("two prefixes") << "gina" << QVariantMap{{"srcObjGuid", "P"}, {"filterString", "not on"}} << 0
                                  << QStringList{"fTP"};
    // The source may be a file itself: this lists what hangs on fTQ.
    QTest::newRow("context of the previews") << "admin" << QVariantMap{{"srcObjGuid", "fTQ"}, {"context", "preview"}}
                                             << 0 << QStringList{"fPrev"};
    QTest::newRow("context nothing carries") << "gina" << QVariantMap{{"srcObjGuid", "P"}, {"context", "avatarFull"}}
                                             << 0 << QStringList{};
    // A context the server does not know is no error; it gives an empty list, just as a known one
    // without files does.
    QTest::newRow("unknown context") << "gina" << QVariantMap{{"srcObjGuid", "P"}, {"context", "nonsense"}} << 0
                                     << QStringList{};
}

void TestFileFunctions::list()
{
    QFETCH(QString, session);
    QFETCH(QVariantMap, params);
    QFETCH(int, code);
    QFETCH(QStringList, files);
    const RawAnswer answer = ask(session, "FileList", params);
    QCOMPARE(answer.code, code);
    // A refused list carries no objects to compare.
    if (code != 0)
        return;
    const QVariantList objects = answer.data.value("objects").toList();
    QCOMPARE(labelsOf(objects), files);
    // The name is fixed, so any row that asks for properties has to have fTP as its first file.
    if (params.contains("properties") && !objects.isEmpty())
        QCOMPARE(objects.first().toMap().value("name").toString(), QStringLiteral("notes one"));
}

void TestFileFunctions::storageInfo()
{
    // Login alone is enough to read the figures.
    const RawAnswer first = ask("none", "FileReadStorageInfo", {});
    QCOMPARE(first.code, 0);
    const QVariantMap info = first.data.value("storageInfo").toMap();
    // No limit is set for the fixture's server in these tests, and -1 is what both limits then
    // read as. configuredLimits() covers the other case.
    QCOMPARE(info.value("totalBytes").toLongLong(), qint64(-1));
    QCOMPARE(info.value("maxFileSize").toLongLong(), qint64(-1));
    QVERIFY(info.value("usedBytes").toLongLong() > 0);
    // A second read without an upload between answers the same figures.
    QCOMPARE(ask("gina", "FileReadStorageInfo", {}).data.value("storageInfo").toMap(), info);
}

void TestFileFunctions::abortReachesTheRequesterOnly()
{
    // Marks how many pushes each session has so far, so that the checks below see only those that
    // come after the request.
    const QMap<QString, int> from = m_fixture.settle();
    // No upload uses this id. The request still succeeds and is still pushed back to the one who
    // asked.
    const QString streamId = QStringLiteral("{00000000-0000-4000-8000-0000000abcde}");
    const RawAnswer answer = ask("aberg", "FileAbortStream", {{"streamId", streamId}});
    QCOMPARE(answer.code, 0);
    QCOMPARE(answer.data.value("streamId").toString(), streamId);
    // The push may arrive after the answer, so this waits for it. The exact count also catches a
    // push delivered twice.
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture.pushesSince("aberg", from.value("aberg"), Aborted).size(), 1,
                              TaskServerFixture::Wait);
    QCOMPARE(m_fixture.pushesSince("aberg", from.value("aberg"), Aborted).first().value("streamId").toString(),
             streamId);
    // Gives pushes still under way time to arrive. Without it, an empty list for the others could
    // just mean that the check came too early.
    m_fixture.settle();
    for (const QString& other : {QStringLiteral("admin"), QStringLiteral("gina"), QStringLiteral("none")})
        QVERIFY2(m_fixture.pushesSince(other, from.value(other), Aborted).isEmpty(), qPrintable(other));
}

// "storageQuota" and "maxFileSize" of the server's configuration are the figures clients read.
void TestFileFunctions::configuredLimits()
{
    TestServer server;
    QVERIFY(server.prepare());
    // Set between prepare() and start(), so that the server already has the figures when it
    // starts.
    server.server()->config()->m_storageQuota = 5000000;
    server.server()->config()->m_maxFileSize = 70000;
    QVERIFY(server.start());
    // Declared after the server, so the peer is destroyed first, while the server still exists.
    const std::unique_ptr<ServerPeer> admin = ServerPeer::forAdmin(server);
    QVERIFY(admin->waitConnected(TaskServerFixture::Wait));
    const RawAnswer answer = admin->ask(QStringLiteral("FileServer"), QStringLiteral("FileReadStorageInfo"), {});
    QCOMPARE(answer.code, 0);
    const QVariantMap info = answer.data.value("storageInfo").toMap();
    QCOMPARE(info.value("totalBytes").toLongLong(), qint64(5000000));
    QCOMPARE(info.value("maxFileSize").toLongLong(), qint64(70000));
    // The fixture's server beside it keeps its own figures.
    QCOMPARE(m_fixture.server().filePool()->storageQuota(), qint64(-1));
    QCOMPARE(m_fixture.server().filePool()->maxFileSize(), qint64(-1));
}

void TestFileFunctions::genericRead_data()
{
    // Whatever the file functions let a session read has to be readable here too, hence the same
    // rows. Only the deleted owner is added, which hides the file even from the administrator.
    reads_data();
    QTest::newRow("administrator, owner deleted") << "admin" << "fTD" << false;
    QTest::newRow("every context, owner deleted") << "gina" << "fTD" << false;
}

// "GenericGetProperties" of a file guid follows its stored owner as the file functions do: a
// file under an unreadable project, or whose owner is gone, comes as no object.
void TestFileFunctions::genericRead()
{
    QFETCH(QString, session);
    QFETCH(QString, file);
    QFETCH(bool, readable);
    // The request goes straight to the peer, so the label is turned into a guid here.
    const QVariantMap params{{"guids", QStringList{m_fixture.guid(file)}}, {"properties", QStringList{"name"}}};
    const RawAnswer read =
        m_fixture.peer(session).ask(QStringLiteral("GenericServer"), QStringLiteral("GenericGetProperties"), params);
    QCOMPARE(read.code, 0);
    const QVariantList objects = read.data.value("objects").toList();
    QCOMPARE(labelsOf(objects), readable ? QStringList{file} : QStringList{});
    if (readable)
        QCOMPARE(objects.first().toMap().value("name").toString(), m_fixture.nameOf(file));
}

void TestFileFunctions::abortReachesTheRequestersStreams_data()
{
    QTest::addColumn<QString>("session");
    QTest::addColumn<bool>("stops");
    QTest::newRow("another user") << "gina" << false;
    QTest::newRow("a user with login only") << "none" << false;
    QTest::newRow("the same user on its main connection") << "aberg" << true;
    QTest::newRow("the administrator") << "admin" << true;
}

// aberg uploads on its second connection, as the client does; the row's user asks to abort that
// stream from its main connection. A stream that was not stopped still takes its bytes.
void TestFileFunctions::abortReachesTheRequestersStreams()
{
    QFETCH(QString, session);
    QFETCH(bool, stops);
    // The upload waits for its bytes longer than any row takes.
    AbstractServerStreamReceiver::setReceiveTimeout(120000);
    // The timeout is static and would carry over to other rows and tests. The guard also restores
    // it when a failed check returns early.
    const auto restoreTimeout = qScopeGuard(
        [] { AbstractServerStreamReceiver::setReceiveTimeout(AbstractServerStreamReceiver::DefaultReceiveTimeout); });
    ServerPeer& aberg = m_fixture.peer("aberg");
    Client* second = aberg.session.connection(OrvoSession::Secondary);
    // The second connection stays up between rows, so only the first row that needs it connects,
    // using the host and port of the main one.
    if (second->connectionState() != Client::ConnectionState::Connected) {
        const Client* first = aberg.session.connection(OrvoSession::Main);
        second->connectToHostSsl(first->host(), first->port());
        QTRY_VERIFY_WITH_TIMEOUT(second->connectionState() == Client::ConnectionState::Connected,
                                 TaskServerFixture::Wait);
    }
    auto* streams = aberg.session.createClient<ModuleRequestClient>(OrvoSession::Secondary);
    QVERIFY(streams);
    // Releases the client on every way out, including failed checks and the early return for
    // stopped streams.
    const auto setDone = qScopeGuard([streams] { streams->setDone(); });
    // Answers are taken in this thread; shared, so a late one finds them after the row.
    const auto answers = std::make_shared<QHash<QString, RawAnswer>>();
    streams->setUp(QStringLiteral("FileServer"), this, [answers](const QString& id, int code, const QVariantMap& data) {
        answers->insert(id, RawAnswer{code, QString(), data});
    });
    // Returns the request id together with the answer, because the id of a "FileOpen" request also
    // names its stream.
    const auto askSecond = [&](const QString& function, const QVariantMap& params) {
        const QString id = streams->request(function, params);
        // A missing answer reads as an empty one, which the caller's comparison shows.
        static_cast<void>(QTest::qWaitFor([&] { return answers->contains(id); }, TaskServerFixture::Wait));
        return qMakePair(id, answers->value(id));
    };
    // True while the entity exists and is not marked as deleted, so it turns false for either way
    // of removing it.
    const auto live = [this](const QString& guid) {
        return m_fixture.shell("SELECT count(*) FROM entity_data WHERE deleted = 0 AND guid = '" + guid + "'")
                   .value(0)
               == QLatin1String("1");
    };

    const auto opened = askSecond(QStringLiteral("FileOpen"), {{"parentGuid", m_fixture.guid("TP")},
                                                              {"context", Attachment},
                                                              {"fileName", "upload during abort"}});
    QCOMPARE(opened.second.code, 0);
    const QString streamId = opened.first;
    const QString guid = opened.second.data.value("guid").toString();
    // The entity is there as soon as the open is answered, before a single byte has been sent.
    QVERIFY(live(guid));

    const RawAnswer aborted = ask(session, "FileAbortStream", {{"streamId", streamId}});
    // The code is 0 whether or not a stream was stopped, so only the state of the file below tells
    // the rows apart.
    QCOMPARE(aborted.code, 0);
    if (stops) {
        // A new file whose stream is given up leaves no entity behind.
        QTRY_VERIFY_WITH_TIMEOUT(!live(guid), TaskServerFixture::Wait);
        return;
    }
    // An abort would have reached the second connection before its next answer.
    QCOMPARE(askSecond(QStringLiteral("FileReadStorageInfo"), {}).second.code, 0);
    QVERIFY(live(guid));
    QTemporaryFile source;
    QVERIFY(source.open());
    const QByteArray bytes("still running for ");
    // The content names the session, for example "still running for gina", so bytes left from
    // another row would not match.
    source.write(bytes + session.toUtf8());
    // Closing writes out the buffered bytes before the upload opens the file by name. The file
    // itself stays until source goes out of scope.
    source.close();
    StreamUpload upload(second, streamId, source.fileName());
    QVERIFY(upload.waitForEnd(TaskServerFixture::Wait));
    const auto storedBytes = [&] {
        DbFile file(m_fixture.database());
        if (!file.openRead(guid))
            return QByteArray();
        const QByteArray read = file.read();
        file.close();
        return read;
    };
    // The client's end of the upload may come before the server has stored the file, so the
    // content is polled.
    QTRY_COMPARE_WITH_TIMEOUT(storedBytes(), bytes + session.toUtf8(), TaskServerFixture::Wait);
    // Leaves TP as it was for the next row. aberg may remove the file because TP lies below P.
    QCOMPARE(ask("aberg", "FileDelete", {{"guid", guid}}).code, 0);
}

// The class with Q_OBJECT is defined in this source file, so the moc output has to be included
// after it.
QTEST_MAIN(TestFileFunctions)
#include "tst_filefunctions.moc"
