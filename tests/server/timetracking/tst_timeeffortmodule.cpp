// Listing, deleting, merging and reading time efforts through "TimeEffortServer" over the wire:
// a real server on 127.0.0.1, the task account's users (a context right on P, global rights
// only, no right, the owner of a private task, the administrator), efforts written as rows on
// the server's file, and the export of an effort in-process on that file.

#include "access/accessvalidator.h"
#include "db/database.h"
#include "db/orvosqlquery.h"
#include "db/readonlysqltransaction.h"
#include "db/sqltransaction.h"
#include "functions/serverclock.h"
#include "links/linkserver.h"
#include "protocol/authtoken.h"
#include "schema/applicationids.h"
#include "schema/propertyaccess.h"
#include "schema/sqlutil.h"
#include "serialization/serialdocument.h"
#include "serialization/serializer.h"
#include "session/authcache.h"
#include "session/session.h"
#include "support/sqlrows.h"
#include "support/taskserverfixture.h"
#include "support/testserversetup.h"
#include "timetracking/timeeffortlistcolumns.h"
#include "timetracking/timeeffortserver.h"
#include "timetracking/timeeffortserversharedfunctionality.h"
#include "users/userserver.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include <algorithm>
#include <map>
#include <memory>

using namespace AppServer;

namespace {

// Milliseconds, the unit QTest::qWaitFor() takes: a push that has not arrived after 10 seconds
// fails the test.
constexpr int Wait = 10000;
const QString Module = QStringLiteral("TimeEffortServer");
// This id and the next serve twice: initTestCase() puts them in the setup's pushIds, and the tests
// pick entries out of the push logs by them.
const QString Deleted = QStringLiteral("TimeEffortServer;TimeEffortDelete;TimeEffortDeleted");
const QString Merged = QStringLiteral("TimeEffortServer;TimeEffortMerge;TimeEffortMerged");
// The space at the end belongs to the value: a time is appended directly, so Day + "09:00:00"
// gives "2026-03-02 09:00:00".
const QString Day = QStringLiteral("2026-03-02 ");
// Each name is both the session that ask() and pushes() use and the label from which guid() gets
// the user's guid.
const QStringList Users{"admin", "aberg", "gina", "none", "owner"};

// Takes the list by value, so the caller's own order stays as it was.
QStringList sorted(QStringList list)
{
    std::sort(list.begin(), list.end());
    return list;
}

} // namespace

// All tests share one server, one file and the efforts that initTestCase() adds, and several
// compare whole lists of them. A test that adds efforts therefore puts them on tasks outside the
// projects, or notes their labels in m_ownEfforts so that cleanup() removes them. Requests go
// through ask(), stored state is read straight from the file by spanOf(), exists() and count(),
// and pushes are read from the log of a user's session.
class TestTimeEffortModule : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    // Qt Test runs init() and cleanup() around every data row, not just around every test
    // function.
    void init();
    void cleanup();

    // Qt Test calls a _data slot before the slot of the same name, which then runs once for each
    // row.
    void list_data();
    void list();
    void listAnswer();
    void getProperties_data();
    void getProperties();
    void deleteOwnEffort();
    void deleteRefused_data();
    void deleteRefused();
    void merge_data();
    void merge();
    void mergeWriteFails();
    void exportOfAnEffort();
    void listMatchesObjectByObject_data();
    void listMatchesObjectByObject();

private:
    QString guid(const QString& label) const { return m_account.guid(label); }
    RawAnswer ask(const QString& user, const QString& function, const QVariantMap& params)
    {
        return m_fixture.peer(user).ask(Module, function, params);
    }
    // A task labelled label, outside every project, made by the administrator.
    bool addTask(const QString& label) { return m_account.addEntity(&m_db, label, TaskAccount::TaskType); }
    // An effort of owner on the labelled source from start to finish (running when empty),
    // full date texts, with an optional annotation.
    bool addEffort(const QString& label, const QString& owner, const QString& source, const QString& start,
                   const QString& finish, const QString& annotation = QString());
    // "start|finish" of the labelled effort as stored ("start|" while it runs); empty when it
    // is gone.
    QString spanOf(const QString& label);
    bool exists(const QString& label);
    int count(const QString& sql);
    // The labels of the efforts in a list answer, sorted.
    QStringList labelsOf(const QVariantList& objects, const QString& key = QStringLiteral("guid")) const;
    // Whether, since from, user received no push of the module: the delete of a spare effort of
    // "gina" is the only one that comes in, and pushes of one session arrive in order.
    bool nothingPushedSince(const QString& user, int from);
    // A session of user in this process on the server's file, as after a login.
    std::unique_ptr<Session> sessionOf(const QString& user);
    // The effort object that a list for user answers for the labelled effort, read object by
    // object: its own date reads, its source from its link, its owner; null when user may not
    // see it.
    QVariant effortReadAlone(Session* session, const QString& user, const QString& label);
    // The list that user asks for with params, by column, is the one answered as objects: the
    // array the client makes of either answer is one.
    void checkByColumn(const QString& user, QVariantMap params, const QVariantList& objects);

    TaskServerFixture m_fixture;
    // This reference and m_db are bound while the object is constructed, so m_fixture has to be
    // declared before them. The database pointer is also taken before start() is called.
    TaskAccount& m_account = m_fixture.account;
    Database& m_db = *m_fixture.database();
    // Shared by merge() and nothingPushedSince() for labels and for days of the month. A full run
    // takes it to 16; past 28, the February days that merge() builds from it would no longer
    // exist.
    int m_serial = 0;
    // Efforts that a test added for itself, hard-deleted after it.
    QStringList m_ownEfforts;
};

void TestTimeEffortModule::initTestCase()
{
    // The pointer is null when nothing is lacking. A QSKIP in initTestCase() skips all the tests
    // instead of failing them.
    if (const char* missing = TestServerSetup::missingTools(false))
        QSKIP(missing);
    m_fixture.setup.module = Module;
    m_fixture.setup.markerModule = TaskServerFixture::module();
    // Both ids are needed: the tests wait for one push of each kind, and nothingPushedSince()
    // itself relies on the delete push.
    m_fixture.setup.pushIds = QStringList{Deleted, Merged};
    m_fixture.setup.sessions = Users;
    QVERIFY(m_fixture.start());

    // On the day: aberg's efforts on P, TP (annotated), TP2 (all below P, which aberg reads)
    // and TQ (which aberg does not read); gina's on TP and TQ; owner's on the private TX.
    ServerClock::setNow(TimeEffortServer::SharedFunctionality::fromDateText(Day + "12:00:00"));
    // The times carry meaning for later tests: the date range rows of list_data() select by them,
    // and aberg's last effort ends at 10:30, which leaves 11:00 to 12:00 free for the running
    // effort in merge().
    QVERIFY(addEffort("eP", "aberg", "P", Day + "08:00:00", Day + "08:30:00"));
    // The only one of these efforts with an annotation; the comment filter, the property read and
    // the export all look for this text.
    QVERIFY(addEffort("eTP", "aberg", "TP", Day + "09:00:00", Day + "09:30:00", "review notes"));
    QVERIFY(addEffort("eTP2", "aberg", "TP2", Day + "10:00:00", Day + "10:30:00"));
    QVERIFY(addEffort("eTQa", "aberg", "TQ", Day + "07:00:00", Day + "07:30:00"));
    QVERIFY(addEffort("eTPg", "gina", "TP", Day + "11:00:00", Day + "11:30:00"));
    QVERIFY(addEffort("eTQg", "gina", "TQ", Day + "09:00:00", Day + "09:30:00"));
    QVERIFY(addEffort("eTX", "owner", "TX", Day + "09:00:00", Day + "09:30:00"));
}

void TestTimeEffortModule::cleanupTestCase()
{
    m_fixture.stop();
    ServerClock::reset();
}

// cleanup() resets the clock after each row, so it is set again here. Noon lies after the end of
// every effort made in initTestCase() and is the end that a running effort gets in a merge.
void TestTimeEffortModule::init()
{
    ServerClock::setNow(TimeEffortServer::SharedFunctionality::fromDateText(Day + "12:00:00"));
}

void TestTimeEffortModule::cleanup()
{
    ServerClock::reset();
    // The delete is called directly with a session in this process. Over the wire the
    // administrator would be refused with code 6, as deleteRefused() shows.
    const std::unique_ptr<Session> admin = sessionOf("admin");
    // The same labels are added again by the next row of listMatchesObjectByObject(), and the
    // fixed lists of the other tests must not grow, so nothing may stay behind.
    for (const QString& label : qAsConst(m_ownEfforts)) {
        // Each effort is deleted and committed in a transaction of its own.
        SqlTransaction transaction(&m_db);
        QVERIFY(TimeEffortServer::SharedFunctionality(admin.get()).deleteEffort(guid(label)) && transaction.commit());
    }
    m_ownEfforts.clear();
}

// No request is sent for this: the user is put into the session's auth cache as a token with
// access granted. It is meant for calls made directly on the server's classes, next to the answers
// that come over the wire.
std::unique_ptr<Session> TestTimeEffortModule::sessionOf(const QString& user)
{
    auto session = std::make_unique<Session>(&m_db, nullptr);
    AuthToken token;
    token.setUserGuid(guid(user));
    token.setAccessGranted();
    session->authCache()->setCachedToken(&token, QStringLiteral("digest"));
    return session;
}

// Writes the rows directly instead of asking the server, so the date texts are stored exactly as
// given. The effort "bOdd", with a start of "05:20", depends on that. Returns false at the first
// step that fails.
bool TestTimeEffortModule::addEffort(const QString& label, const QString& owner, const QString& source,
                                     const QString& start, const QString& finish, const QString& annotation)
{
    const QString made = Utility::SqlUtil(&m_db).createEntity(nullptr, TimeEffortServer::TimeEffortEntityType,
                                                              nullptr, nullptr, guid(owner));
    if (made.isEmpty())
        return false;
    // The label has to be known before the next statement, because setText() and guid() find the
    // effort by it.
    m_account.insert(label, made);
    // The chain stops at the first failure. An empty finish writes no row at all, which is what
    // makes the effort a running one, and an empty annotation is skipped likewise. The link counts
    // as made only if addLinks() gives back exactly the new guid.
    return m_account.setText(&m_db, QStringLiteral("field_startdate_data"), label, start)
        && (finish.isEmpty() || m_account.setText(&m_db, QStringLiteral("field_finishdate_data"), label, finish))
        && (annotation.isEmpty()
            || m_account.setText(&m_db, QStringLiteral("field_explanation_data"), label, annotation))
        && LinkServer::SharedFunctionality(&m_db)
                   .addLinks(TimeEffortServer::EffortLinkType, guid(source), {made})
                   .second
               == QStringList{made};
}

QString TestTimeEffortModule::spanOf(const QString& label)
{
    OrvoSqlQuery query(&m_db);
    // The start is joined strictly and the finish loosely, so a running effort still gives a row.
    // IFNULL is needed because in SQL a text joined with NULL is NULL, which would lose the start
    // as well.
    query.prepare(QStringLiteral("SELECT s.field_value || '|' || IFNULL(f.field_value, '') FROM entity_data e"
                                 " JOIN field_startdate_data s USING (entity_id)"
                                 " LEFT JOIN field_finishdate_data f USING (entity_id) WHERE e.guid = ?"));
    query.addBindValue(guid(label));
    // A failed query and an entity without a start date also end up as an empty text, so two equal
    // spans alone do not prove that the entity is still there.
    return query.exec() && query.next() ? query.value(0).toString() : QString();
}

// Looks for the entity row alone, so unlike spanOf() it also works for a task.
bool TestTimeEffortModule::exists(const QString& label)
{
    OrvoSqlQuery query(&m_db);
    query.prepare(QStringLiteral("SELECT COUNT(*) FROM entity_data WHERE guid = ?"));
    query.addBindValue(guid(label));
    return m_db.intQuery(query) == 1;
}

// The statement must yield one number and have no placeholders, as nothing is bound here.
int TestTimeEffortModule::count(const QString& sql)
{
    OrvoSqlQuery query(&m_db);
    query.prepare(sql);
    return m_db.intQuery(query);
}

QStringList TestTimeEffortModule::labelsOf(const QVariantList& objects, const QString& key) const
{
    QStringList labels;
    for (const QVariant& object : objects)
        labels << m_account.labelOf(object.toMap().value(key).toString());
    // Expected lists written by hand must be in this order too. QString compares by character
    // code, digits before capitals before small letters: "eTP2" comes before "eTPg".
    return sorted(labels);
}

// Absence cannot be waited for, so a later push marks the end: once the delete of the spare effort
// has arrived, everything sent to that session before it is in the log too. A failure to make or
// delete the spare also returns false.
bool TestTimeEffortModule::nothingPushedSince(const QString& user, int from)
{
    const QString spare = QStringLiteral("spare%1").arg(++m_serial);
    // January is used by no other test, so the spare overlaps nothing; the third call in a run
    // gets "2026-01-03 ".
    const QString day = QStringLiteral("2026-01-%1 ").arg(m_serial, 2, 10, QLatin1Char('0'));
    // The order matters: task, effort on it, delete by its owner, then the wait. Each step needs
    // the one before, and the first failure ends the chain.
    if (!addTask(spare + "T") || !addEffort(spare, "gina", spare + "T", day + "01:00:00", day + "01:10:00")
        || ask("gina", "TimeEffortDelete", {{"guid", guid(spare)}, {"srcObjGuid", guid(spare + "T")}}).code != 0
        || !m_fixture.pushes(user).waitForGuid(from, Deleted, guid(spare), Wait))
        return false;
    const PushLog& log = m_fixture.pushes(user);
    for (int i = from; i < log.size(); ++i) {
        // A push without a "guid" gives an empty text here, which differs from the spare's guid,
        // so it is reported as well.
        if (log.at(i).data.value(QStringLiteral("guid")).toString() != guid(spare)) {
            // The caller's QVERIFY shows only that the result was false; this line tells which
            // push came in.
            qWarning() << user << "received" << log.at(i).id << log.at(i).data;
            return false;
        }
    }
    return true;
}

void TestTimeEffortModule::list_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QVariantMap>("params");
    QTest::addColumn<QStringList>("expected");

    // Labels are resolved in list().
    QTest::newRow("a project with its tasks and sub-projects")
        << "aberg" << QVariantMap{{"srcObjectGuid", "P"}} << QStringList{"eP", "eTP", "eTP2", "eTPg"};
    // eTQg lies on the same task but belongs to gina, so it is left out.
    QTest::newRow("an unreadable source: only the own efforts")
        << "aberg" << QVariantMap{{"srcObjectGuid", "TQ"}} << QStringList{"eTQa"};
    // The same source as in the row before, but gina gets both efforts, her own and aberg's.
    QTest::newRow("no context right: every source")
        << "gina" << QVariantMap{{"srcObjectGuid", "TQ"}} << QStringList{"eTQa", "eTQg"};
    // An empty srcObjectGuid sets no source as long as a creator is given. Of gina's two efforts,
    // eTQg is dropped because aberg may not read TQ.
    QTest::newRow("a colleague by creator, unreadable sources left out")
        << "aberg" << QVariantMap{{"srcObjectGuid", ""}, {"creatorGuid", "gina"}} << QStringList{"eTPg"};
    QTest::newRow("another user's private task is left out")
        << "gina" << QVariantMap{{"srcObjectGuid", ""}, {"creatorGuid", "owner"}} << QStringList{};
    QTest::newRow("the owner sees its efforts on its private task")
        << "owner" << QVariantMap{{"srcObjectGuid", ""}, {"creatorGuid", "owner"}} << QStringList{"eTX"};
    // "revi" is only the start of "review notes": a part of the text is enough to match.
    QTest::newRow("comment filter")
        << "aberg" << QVariantMap{{"srcObjectGuid", "P"}, {"commentFilter", "revi"}} << QStringList{"eTP"};
    // eP and eTP end at 08:30 and 09:30, before the range begins at 09:45; the two others lie
    // wholly inside it.
    QTest::newRow("date range")
        << "aberg"
        << QVariantMap{{"srcObjectGuid", "P"}, {"startDate", Day + "09:45:00"}, {"finishDate", Day + "12:00:00"}}
        << QStringList{"eTP2", "eTPg"};
    // eTP runs from 09:00 to 09:30 and so ends after the range, yet it is listed: it need not lie
    // wholly inside. eP ended at 08:30, before the range.
    QTest::newRow("date range and creator")
        << "gina"
        << QVariantMap{{"srcObjectGuid", "P"}, {"creatorGuid", "aberg"}, {"startDate", Day + "08:45:00"},
                       {"finishDate", Day + "09:15:00"}}
        << QStringList{"eTP"};
}

void TestTimeEffortModule::list()
{
    QFETCH(QString, user);
    QFETCH(QVariantMap, params);
    QFETCH(QStringList, expected);
    // The rows hold labels, the server expects guids. An empty value is sent as it is, since it
    // stands for no source and must not be looked up as a label.
    for (const char* key : {"srcObjectGuid", "creatorGuid"}) {
        const QString label = params.value(QLatin1String(key)).toString();
        if (!label.isEmpty())
            params.insert(QLatin1String(key), guid(label));
    }
    const RawAnswer answer = ask(user, "TimeEffortList", params);
    QCOMPARE(answer.code, 0);
    const QVariantList objects = answer.data.value("effortObjects").toList();
    QCOMPARE(labelsOf(objects), expected);
    // Every row is asked a second time in the column form, so both forms are held to the same
    // filters and rights.
    checkByColumn(user, params, objects);
}

// params is a copy, so the added "columns" does not reach the caller's map. A failed check returns
// from this method only; a caller that goes on afterwards has to ask QTest::currentTestFailed().
void TestTimeEffortModule::checkByColumn(const QString& user, QVariantMap params, const QVariantList& objects)
{
    params.insert("columns", true);
    const RawAnswer byColumn = ask(user, "TimeEffortList", params);
    QCOMPARE(byColumn.code, 0);
    // The answer holds one form or the other, never both.
    QVERIFY(!byColumn.data.contains("effortObjects"));
    QJsonArray fromColumns;
    QVERIFY(TimeEffortListColumns::toArray(byColumn.data.value("effortColumns").toMap(), fromColumns));
    // Arrays are compared element by element, so the order of the efforts must agree as well as
    // their content.
    QCOMPARE(fromColumns, QJsonArray::fromVariantList(objects));
}

void TestTimeEffortModule::listAnswer()
{
    // Without a source parameter, even with a creator.
    RawAnswer answer = ask("aberg", "TimeEffortList", {{"creatorGuid", guid("aberg")}});
    QCOMPARE(answer.code, 3);
    QCOMPARE(answer.message, QStringLiteral("Missing srcObjectGuid"));
    // The source is now sent but empty, and there is no creator to narrow the list. The code is
    // again 3, so only the message tells the two refusals apart.
    answer = ask("aberg", "TimeEffortList", {{"srcObjectGuid", ""}, {"contextGuid", ""}});
    QCOMPARE(answer.code, 3);
    QCOMPARE(answer.message, QStringLiteral("Tried to query for ALL efforts in the database."));

    // selectRange without properties reads both dates; the server time is the clock's, in seconds.
    answer = ask("aberg", "TimeEffortList", {{"srcObjectGuid", guid("TP2")}, {"selectRange", true}});
    QCOMPARE(answer.code, 0);
    const QVariantList objects = answer.data.value("effortObjects").toList();
    // Checked first because first() below needs a list that is not empty.
    QCOMPARE(objects.size(), 1);
    QCOMPARE(objects.first().toMap().value("startDate").toString(), Day + "10:00:00");
    QCOMPARE(objects.first().toMap().value("finishDate").toString(), Day + "10:30:00");
    QCOMPARE(answer.data.value("serverTime").toLongLong(), ServerClock::nowUtc().toSecsSinceEpoch());

    // Without selectRange no property is read.
    answer = ask("aberg", "TimeEffortList", {{"srcObjectGuid", guid("TP2")}});
    QCOMPARE(answer.data.value("effortObjects").toList().first().toMap().contains("startDate"), false);
}

void TestTimeEffortModule::getProperties_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QStringList>("expected");

    // eTQa lies on TQ, which aberg cannot read, but it is aberg's own effort; eTQg on the same
    // task is left out.
    QTest::newRow("context right on P") << "aberg" << QStringList{"eTP", "eTQa"};
    // Global rights open TQ but not the private task, so only eTX is left out.
    QTest::newRow("global rights") << "gina" << QStringList{"eTP", "eTQa", "eTQg"};
    QTest::newRow("owner of the private task") << "owner" << QStringList{"eTP", "eTQa", "eTQg", "eTX"};
}

void TestTimeEffortModule::getProperties()
{
    QFETCH(QString, user);
    QFETCH(QStringList, expected);
    // A task among the guids never answers as an effort.
    const RawAnswer answer
        = ask(user, "TimeEffortGetProperties",
              {{"guids", QStringList{guid("eTP"), guid("eTQa"), guid("eTQg"), guid("eTX"), guid("TP")}},
               {"properties", QStringList{"startDate", "annotation"}}});
    // Guids that the user may not read, and the one of the task, do not fail the request: the code
    // stays 0 and they are simply not in the list.
    QCOMPARE(answer.code, 0);
    const QVariantList objects = answer.data.value("objects").toList();
    QCOMPARE(labelsOf(objects), expected);
    // The comparison above has already shown that eTP is in the list for every user, so the checks
    // in this loop do run.
    for (const QVariant& object : objects) {
        if (object.toMap().value("guid") == guid("eTP")) {
            QCOMPARE(object.toMap().value("startDate").toString(), Day + "09:00:00");
            QCOMPARE(object.toMap().value("annotation").toString(), QStringLiteral("review notes"));
        }
    }
}

void TestTimeEffortModule::deleteOwnEffort()
{
    // The task lies outside P, so the effort never shows up in the lists that other tests compare.
    QVERIFY(addTask("delT"));
    QVERIFY(addEffort("del", "aberg", "delT", "2026-02-01 09:00:00", "2026-02-01 10:00:00", "gone soon"));
    // The logs keep growing over the whole run. Taking the size before the request limits the
    // later checks to pushes that came after it.
    const int from = m_fixture.pushes("gina").size();
    // The list source travels back as sent, whatever the effort's own source.
    const RawAnswer answer = ask("aberg", "TimeEffortDelete", {{"guid", guid("del")}, {"srcObjGuid", guid("P")}});
    QCOMPARE(answer.code, 0);
    QCOMPARE(answer.data.value("guid").toString(), guid("del"));
    QCOMPARE(answer.data.value("srcObjGuid").toString(), guid("P"));
    QVERIFY(!exists("del"));
    // The effort was given an annotation for this check: its row must go with the entity, so no
    // annotation may be left whose entity no longer exists.
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM field_explanation_data e WHERE NOT EXISTS"
                                          " (SELECT 1 FROM entity_data d WHERE d.entity_id = e.entity_id)")),
             0);
    // The push travels apart from the answer and may arrive after it, so it is waited for. Only
    // then is first() below sure to find an entry.
    QVERIFY(m_fixture.pushes("gina").waitForGuid(from, Deleted, guid("del"), Wait));
    const QVariantMap push = m_fixture.pushes("gina").dataSince(from, Deleted).first();
    // The push names the user who asked for the delete, here aberg, although it is read in gina's
    // session.
    QCOMPARE(push.value("requestUserGuid").toString(), guid("aberg"));
    QCOMPARE(push.value("srcObjGuid").toString(), guid("P"));
}

void TestTimeEffortModule::deleteRefused_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("code");

    QTest::newRow("another user's effort") << "gina" << "eTP" << 6;
    // Being the administrator does not help: only the owner may delete an effort.
    QTest::newRow("the administrator, another user's effort") << "admin" << "eTP" << 6;
    // The guid is that of a task, not of an effort, and the expected code is 5 instead of 6.
    QTest::newRow("a task its creator names") << "admin" << "TQ" << 5;
}

void TestTimeEffortModule::deleteRefused()
{
    QFETCH(QString, user);
    QFETCH(QString, target);
    QFETCH(int, code);
    // aberg owns eTP and would be told of its delete, so this is the log to watch.
    const int from = m_fixture.pushes("aberg").size();
    const QString before = spanOf(target);
    const RawAnswer answer = ask(user, "TimeEffortDelete", {{"guid", guid(target)}, {"srcObjGuid", guid("P")}});
    QCOMPARE(answer.code, code);
    // Needed next to the span: for the task TQ, spanOf() is empty before and after, which would
    // hide a delete.
    QVERIFY(exists(target));
    QCOMPARE(spanOf(target), before);
    QVERIFY(nothingPushedSince("aberg", from));
}

void TestTimeEffortModule::merge_data()
{
    QTest::addColumn<QString>("user");
    // "start-finish" (hh:mm) of the two efforts, the second on another task when otherSource;
    // an empty finish: running.
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("otherSource");
    // A third effort of aberg in between; empty: none.
    QTest::addColumn<QString>("third");
    // Only changes which guid is sent as the left and which as the right one; the stored efforts
    // are the same.
    QTest::addColumn<bool>("swap");
    QTest::addColumn<int>("code");
    // The kept span ("hh:mm-hh:mm") when merged.
    QTest::addColumn<QString>("kept");

    // The kept span runs from the earlier start to the later finish, so the gap from 09:30 to
    // 09:40 becomes part of it.
    QTest::newRow("later finish") << "aberg" << "09:00-09:30" << "09:40-10:10" << false << "" << false << 0
                                  << "09:00-10:10";
    // The effort that starts first is the one kept, even when it is sent as the right one.
    QTest::newRow("given later first") << "aberg" << "09:00-09:30" << "09:40-10:10" << false << "" << true << 0
                                       << "09:00-10:10";
    // The second effort ends at 09:30, inside the first. The end is the later of the two finishes,
    // so it stays at 10:00.
    QTest::newRow("an inner effort keeps the outer end") << "aberg" << "09:00-10:00" << "09:15-09:30" << false
                                                         << "" << false << 0 << "09:00-10:00";
    // The second effort has no finish, and the clock stands at 12:00:00, which becomes the stored
    // end.
    QTest::newRow("a running one counts as now") << "aberg" << "11:00-11:10" << "11:20-" << false << "" << false
                                                 << 0 << "11:00-12:00";
    // The third effort, from 09:40 to 09:50, would fall inside the merged span from 09:00 to
    // 10:30, so the merge is refused.
    QTest::newRow("across a third effort") << "aberg" << "09:00-09:30" << "10:00-10:30" << false << "09:40-09:50"
                                           << false << 5 << "";
    // Both efforts are aberg's and nothing lies between them; the different tasks alone cause the
    // refusal.
    QTest::newRow("different sources") << "aberg" << "09:00-09:30" << "09:40-10:10" << true << "" << false << 3
                                       << "";
    // The same times as in the first row, so ownership is the only thing that can refuse it.
    QTest::newRow("not own") << "gina" << "09:00-09:30" << "09:40-10:10" << false << "" << false << 6 << "";
    QTest::newRow("the administrator, not own") << "admin" << "09:00-09:30" << "09:40-10:10" << false << ""
                                                << false << 6 << "";
}

void TestTimeEffortModule::merge()
{
    QFETCH(QString, user);
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(bool, otherSource);
    QFETCH(QString, third);
    QFETCH(bool, swap);
    QFETCH(int, code);
    QFETCH(QString, kept);

    // Each row on a day of its own; a running effort only on the clock's day, where aberg's
    // efforts end before 11:00.
    const int row = ++m_serial;
    // A second effort written as "11:20-" ends with the dash and is running. All other rows get a
    // February day from the serial: 4 gives "2026-02-04 ".
    const QString day
        = second.endsWith(QLatin1Char('-')) ? Day : QStringLiteral("2026-02-%1 ").arg(row, 2, 10, QLatin1Char('0'));
    // On that day "09:00" becomes "2026-02-04 09:00:00". An empty time stays empty, which
    // addEffort() takes as running.
    const auto at = [&day](const QString& time) { return time.isEmpty() ? QString() : day + time + ":00"; };
    const QString a = QStringLiteral("mA%1").arg(row);
    const QString b = QStringLiteral("mB%1").arg(row);
    const QString c = QStringLiteral("mC%1").arg(row);
    QVERIFY(addTask(a + "T"));
    QVERIFY(addTask(b + "T"));
    QVERIFY(addEffort(a, "aberg", a + "T", at(first.section('-', 0, 0)), at(first.section('-', 1, 1)), "first"));
    // The second task is made in every row, but b lies on it only when otherSource is set.
    QVERIFY(addEffort(b, "aberg", otherSource ? b + "T" : a + "T", at(second.section('-', 0, 0)),
                      at(second.section('-', 1, 1)), "second"));
    // The third effort lies on the other task, so it blocks by its time and not by sharing the
    // source.
    if (!third.isEmpty())
        QVERIFY(addEffort(c, "aberg", b + "T", at(third.section('-', 0, 0)), at(third.section('-', 1, 1))));
    const QString spanA = spanOf(a);
    const QString spanB = spanOf(b);
    const int from = m_fixture.pushes("gina").size();

    // P is the source of neither effort; it is sent only to check that it comes back in the answer
    // and in the push.
    const RawAnswer answer = ask(user, "TimeEffortMerge",
                                 {{"srcObjGuid", guid("P")},
                                  {"leftEventGuid", guid(swap ? b : a)},
                                  {"rightEventGuid", guid(swap ? a : b)}});
    QCOMPARE(answer.code, code);
    if (code != 0) {
        QCOMPARE(spanOf(a), spanA);
        QCOMPARE(spanOf(b), spanB);
        // The refusal has to name the effort that is in the way.
        if (!third.isEmpty()) {
            QCOMPARE(labelsOf(answer.data.value("blockingEfforts").toList()), QStringList{c});
        }
        QVERIFY(nothingPushedSince("gina", from));
        return;
    }
    QCOMPARE(answer.data.value("srcObjGuid").toString(), guid("P"));
    QVERIFY(!exists(b));
    // a starts first in every row that merges, so it is the survivor whether sent left or right.
    // For "09:00-10:10" on 4 February its span reads "2026-02-04 09:00:00|2026-02-04 10:10:00".
    QCOMPARE(spanOf(a), at(kept.section('-', 0, 0)) + "|" + at(kept.section('-', 1, 1)));
    // Waits by push id, while the delete tests wait for a guid. The start index keeps out the
    // merge pushes of earlier rows.
    QVERIFY(QTest::qWaitFor([&] { return !m_fixture.pushes("gina").dataSince(from, Merged).isEmpty(); }, Wait));
    const QVariantMap push = m_fixture.pushes("gina").dataSince(from, Merged).first();
    QCOMPARE(push.value("srcObjGuid").toString(), guid("P"));
    QCOMPARE(push.value("requestUserGuid").toString(), guid("aberg"));
}

// The kept effort's new end cannot be written: the request answers 5, the absorbed effort is
// back, and nothing is pushed.
void TestTimeEffortModule::mergeWriteFails()
{
    // The serial does not reach 27 in merge(), so these efforts share their day with no others.
    const QString day = QStringLiteral("2026-02-27 ");
    QVERIFY(addTask("mfT"));
    QVERIFY(addEffort("mfA", "aberg", "mfT", day + "09:00:00", day + "09:30:00"));
    QVERIFY(addEffort("mfB", "aberg", "mfT", day + "09:40:00", day + "10:10:00"));
    // RAISE(ABORT) fails the statement and undoes only that statement; in SQLite the surrounding
    // transaction stays open. That the absorbed effort comes back therefore depends on the server
    // rolling back its own transaction.
    const QString trigger = QStringLiteral(" ON field_finishdate_data WHEN NEW.entity_id = (SELECT entity_id"
                                           " FROM entity_data WHERE guid = '%1') BEGIN SELECT RAISE(ABORT,"
                                           " 'refused'); END")
                                .arg(guid("mfA"));
    // Made only after addEffort(), which writes mfA's finish itself. An SQLite trigger covers one
    // kind of write, so there are two, and the test holds whether the server inserts the new end
    // or updates it.
    QVERIFY(SqlRows::run(&m_db, QStringLiteral("CREATE TRIGGER merge_refuse_insert BEFORE INSERT") + trigger));
    QVERIFY(SqlRows::run(&m_db, QStringLiteral("CREATE TRIGGER merge_refuse_update BEFORE UPDATE") + trigger));
    const QString spanA = spanOf("mfA");
    const QString spanB = spanOf("mfB");
    const int from = m_fixture.pushes("gina").size();

    const RawAnswer answer = ask("aberg", "TimeEffortMerge",
                                 {{"srcObjGuid", guid("P")},
                                  {"leftEventGuid", guid("mfA")},
                                  {"rightEventGuid", guid("mfB")}});
    // The triggers go before the answer is checked: a failed QCOMPARE leaves the function at once
    // and would leave them in the shared file.
    QVERIFY(SqlRows::run(&m_db, QStringLiteral("DROP TRIGGER merge_refuse_insert")));
    QVERIFY(SqlRows::run(&m_db, QStringLiteral("DROP TRIGGER merge_refuse_update")));
    QCOMPARE(answer.code, 5);
    QCOMPARE(spanOf("mfA"), spanA);
    QCOMPARE(spanOf("mfB"), spanB);
    QVERIFY(nothingPushedSince("gina", from));
}

void TestTimeEffortModule::exportOfAnEffort()
{
    // In this process on the server's file, with a session of aberg as after a login.
    Session session(&m_db, nullptr);
    AuthToken token;
    token.setUserGuid(guid("aberg"));
    token.setAccessGranted();
    session.authCache()->setCachedToken(&token, QStringLiteral("digest"));
    // The users' handlers are needed as well, because the export nests the creator as an object
    // with the user's own fields.
    UserServer().registerSerializationHandlers();
    TimeEffortServer().registerSerializationHandlers();
    SerialDocument document(&session);

    const QJsonObject effort = Serializer(&document, TimeEffortServer::TimeEffortEntityType).exportEntity(guid("eTP"));
    QCOMPARE(effort.value("annotation").toString(), QStringLiteral("review notes"));
    QCOMPARE(effort.value("startDate").toString(), Day + "09:00:00");
    QCOMPARE(effort.value("finishDate").toString(), Day + "09:30:00");
    // This effort has no tag, and a property without a value is left out of the export.
    QVERIFY(!effort.contains("tag"));
    const QJsonObject creator = effort.value("creator").toObject();
    QCOMPARE(creator.value("username").toString(), QStringLiteral("aberg"));
    QCOMPARE(creator.value("firstname").toString(), QStringLiteral("Anna"));

    // A selection without "creator" has no nested object; the import creates nothing.
    const QJsonObject dates = Serializer(&document, TimeEffortServer::TimeEffortEntityType,
                                        {{TimeEffortServer::TimeEffortEntityType, {"startDate"}}})
                                  .exportEntity(guid("eTP"));
    // Compares the whole object, so any further key, such as the finish date or the creator, would
    // fail it.
    QCOMPARE(dates, (QJsonObject{{"startDate", Day + "09:00:00"}}));
    const int entities = count(QStringLiteral("SELECT COUNT(*) FROM entity_data"));
    // The input is the full export from above. The import gives back a null value, and the entity
    // count shows that no effort and no user was added.
    QVERIFY(Serializer(&document, TimeEffortServer::TimeEffortEntityType).importEntity(effort).isNull());
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM entity_data")), entities);
}


// The second way to the same result: access, dates, source and owner are worked out for one effort
// at a time, to hold against the batched list. The session must belong to the user named, because
// the owner check uses the name and the access check the session.
QVariant TestTimeEffortModule::effortReadAlone(Session* session, const QString& user, const QString& label)
{
    TimeEffortServer::SharedFunctionality shared(session);
    const QString source = shared.determineSourceObject(guid(label));
    OrvoSqlQuery owner(&m_db);
    // The creator is stored as an entity id, so the entity table is joined with itself to get the
    // owner's guid.
    owner.prepare(QStringLiteral("SELECT o.guid FROM entity_data e JOIN entity_data o ON o.entity_id = e.creator"
                                 " WHERE e.guid = ?"));
    owner.addBindValue(guid(label));
    const QString ownerGuid = owner.exec() && owner.next() ? owner.value(0).toString() : QString();
    // The owner sees the effort whatever its source. Anyone else needs a source and the read right
    // on it, so an effort whose source was deleted is refused to them.
    if (ownerGuid != guid(user)
        && (source.isEmpty()
            || !AccessValidator::instance()->hasContextAccess(session, source, AccessTypeIds::ReadContext)))
        return QVariant();
    PropertyAccess dates(session, TimeEffortServer::TimeEffortBundle, guid(label), PropertyAccess::Local);
    dates.setProperties(QStringList{"startDate", "finishDate"});
    QVariantMap object = dates.readObject().toVariantMap();
    object.insert("guid", guid(label));
    object.insert("creator", QVariantMap{{"guid", ownerGuid}, {"entityType", "user"}});
    // The type is told from the label: one that begins with P is taken as a project, any other as
    // a task. A task used as a source here must not have a label that begins with P. Without a
    // source the context is an empty map, not a missing key.
    const QString sourceLabel = m_account.labelOf(source);
    object.insert("context", source.isEmpty() ? QVariantMap()
                                              : QVariantMap{{"guid", source},
                                                            {"entityType", sourceLabel.startsWith('P') ? "project" : "task"}});
    return object;
}

void TestTimeEffortModule::listMatchesObjectByObject_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("creator");
    QTest::addColumn<QStringList>("candidates");
    QTest::addColumn<QStringList>("expected");

    // What each list selects before the rights filter: at least eight efforts, so that they are
    // read in batches.
    const QStringList ofP{"eP",  "eTP", "eTP2", "eTPg", "b1", "b2",  "b3",
                          "b4",  "b5",  "b6",   "b7",   "b8", "bX4", "bOdd"};
    // Nine efforts of owner. bDeleted is in neither list, since a deleted effort must not be
    // selected at all.
    const QStringList ofOwner{"eTX", "b7", "b8", "bX", "bX2", "bX3", "bX4", "bX5", "bOrphan"};
    QTest::newRow("context right on P") << "aberg" << "P" << "" << ofP << ofP;
    // b7, b8 and bX4 lie on TP, P and TP2, which aberg reads. TQ, the private sources and the
    // deleted task drop the other six.
    QTest::newRow("by owner, private and unreadable sources left out")
        << "aberg" << "" << "owner" << ofOwner << QStringList{"b7", "b8", "bX4"};
    // One more than aberg gets: bX2 lies on TQ, which gina reads.
    QTest::newRow("by owner, no context right") << "gina" << "" << "owner" << ofOwner
                                                << QStringList{"b7", "b8", "bX2", "bX4"};
    // owner gets all nine, bOrphan included, because an own effort needs no readable source.
    QTest::newRow("the own, one without a live source") << "owner" << "" << "owner" << ofOwner << ofOwner;
}

// A list answer over the wire, read in batches, holds for each effort the object that reading
// it alone gives (its dates, source object and owner), in the order of the effort query, and
// leaves out what the access check of the effort alone refuses: efforts on private and
// unreadable sources and one whose source was deleted (only its owner sees it, without a
// source). A deleted effort is never listed.
void TestTimeEffortModule::listMatchesObjectByObject()
{
    QFETCH(QString, user);
    QFETCH(QString, source);
    QFETCH(QString, creator);
    QFETCH(QStringList, candidates);
    QFETCH(QStringList, expected);

    // The times come without a day, which is put in front when the effort is added; an empty
    // finish means running.
    struct Planned
    {
        const char* label;
        const char* owner;
        const char* source;
        const char* start;
        const char* finish;
    };
    const QList<Planned> planned{
        {"b1", "aberg", "P", "01:00:00", "01:10:00"},      {"b2", "aberg", "TP", "01:20:00", "01:30:00"},
        {"b3", "aberg", "TP2", "01:40:00", "01:50:00"},    {"b4", "aberg", "TP", "02:00:00", ""},
        {"b5", "gina", "TP", "01:00:00", "01:10:00"},      {"b6", "gina", "TP2", "01:20:00", "01:30:00"},
        {"b7", "owner", "TP", "01:00:00", "01:10:00"},     {"b8", "owner", "P", "01:20:00", "01:30:00"},
        {"bX", "owner", "TX", "02:00:00", "02:10:00"},     {"bX2", "owner", "TQ", "02:20:00", "02:30:00"},
        {"bX3", "owner", "PX", "02:40:00", "02:50:00"},    {"bX4", "owner", "TP2", "03:00:00", "03:10:00"},
        {"bX5", "owner", "TX", "03:20:00", ""},            {"bOrphan", "owner", "TD", "04:00:00", "04:10:00"},
        {"bDeleted", "owner", "TP", "05:00:00", "05:10:00"},
        // A start stored in another form: the list answers it as the property read does.
        {"bOdd", "aberg", "TP", "05:20", "05:30:00"}};
    // TD: a task below P, deleted with its effort still linked.
    QVERIFY(m_account.addEntity(&m_db, "TD", TaskAccount::TaskType) && m_account.addChild(&m_db, "P", "TD"));
    // The day before the other efforts, ending before the clock's now.
    const QString day = QStringLiteral("2026-03-01 ");
    for (const Planned& effort : planned) {
        // Noted before the effort is added, so that cleanup() also covers a row that stops
        // halfway.
        m_ownEfforts << QLatin1String(effort.label);
        const QString finish = QLatin1String(effort.finish);
        QVERIFY(addEffort(effort.label, effort.owner, effort.source, day + effort.start,
                          finish.isEmpty() ? QString() : day + finish));
    }
    // Marked only now, after the links were made, so the list meets a deleted effort on a live
    // task and a live effort on a deleted one.
    QVERIFY(Utility::SqlUtil(&m_db).markAsDeleted(guid("bDeleted")));
    QVERIFY(Utility::SqlUtil(&m_db).markAsDeleted(guid("TD")));

    // An empty text and not a left-out key: without srcObjectGuid the request would be answered
    // with code 3.
    QVariantMap params{{"srcObjectGuid", source.isEmpty() ? QString("") : guid(source)},
                       {"queryProperties", QStringList{"startDate", "finishDate"}}};
    if (!creator.isEmpty())
        params.insert("creatorGuid", guid(creator));
    const RawAnswer answer = ask(user, "TimeEffortList", params);
    QCOMPARE(answer.code, 0);
    const QVariantList listed = answer.data.value("effortObjects").toList();
    QCOMPARE(labelsOf(listed), sorted(expected));
    checkByColumn(user, params, listed);
    // A failure inside checkByColumn() has only left that method, so the row has to be ended here.
    if (QTest::currentTestFailed())
        return;

    const std::unique_ptr<Session> session = sessionOf(user);
    QStringList seen;
    QVariantMap alone;
    for (const QString& label : candidates) {
        QVariant object = effortReadAlone(session.get(), user, label);
        if (!object.isValid())
            continue;
        seen << label;
        // When a creator was asked for, the listed objects do not carry one, so it is taken out
        // before comparing.
        if (!creator.isEmpty()) {
            QVariantMap map = object.toMap();
            map.remove("creator");
            object = map;
        }
        alone.insert(guid(label), object);
    }
    // Checks the table itself: the access check on each effort alone must give the same labels as
    // the hand-written list.
    QCOMPARE(sorted(seen), sorted(expected));
    QVariantMap answered;
    // The map below sorts by guid and loses the order of the answer, so that order is kept apart.
    QStringList order;
    for (const QVariant& object : listed) {
        order << object.toMap().value("guid").toString();
        answered.insert(order.last(), object);
    }
    // Both maps give their keys sorted. Comparing these first ensures that each lookup in the loop
    // finds an entry on both sides.
    QCOMPARE(answered.keys(), alone.keys());
    for (const QString& key : answered.keys())
        QCOMPARE(answered.value(key), alone.value(key));

    // The order of the effort query, which lists every candidate before the rights filter.
    TimeEffortServer::SharedFunctionality::EnumerateEffortParameters query;
    query.srcObjectGuid = params.value("srcObjectGuid").toString();
    query.creatorGuid = creator.isEmpty() ? QString() : guid(creator);
    QStringList queryOrder;
    {
        ReadonlySqlTransaction transaction(&m_db);
        for (const QJsonValue& value : TimeEffortServer::SharedFunctionality(session.get())
                                           .enumerateEfforts(query)
                                           .value("effortObjects")
                                           .toArray()) {
            // The query also gives efforts that the user may not see. Skipping them keeps the
            // relative order of the rest, which is what the answer must follow.
            if (answered.contains(value.toObject().value("guid").toString()))
                queryOrder << value.toObject().value("guid").toString();
        }
    }
    QCOMPARE(order, queryOrder);
}

// The class with Q_OBJECT is declared in a .cpp, so the code that moc makes for it has to be
// included after the class; otherwise its meta-object would not be defined.
QTEST_MAIN(TestTimeEffortModule)
#include "tst_timeeffortmodule.moc"
