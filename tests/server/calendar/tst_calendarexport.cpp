// A stored calendar as outside calendar programs get it: the "ical" property read over the wire
// (CalendarGetProperties) and "/orvo/published" of the account command channel. Every text is
// read back by python3-icalendar and python3-dateutil (icaldocument_reader.py, a child
// /usr/bin/python3). The server's clock is fixed, so the export stamp tells a fresh export from
// a cached one. Users of the task account: Anna Berg (aberg, read_context on P and below only),
// Gina Rauch (gina, every project), Olga Eigen (owner) and the administrator.

#include "core/localserver.h"
#include "core/server.h"
#include "core/serverconfig.h"
#include "core/sessionproxy.h"
#include "db/database.h"
#include "db/orvosqlquery.h"
#include "functions/serverclock.h"
#include "schema/sqlutil.h"
#include "support/accountcommandpeer.h"
#include "support/calendaraccount.h"
#include "support/sqlrows.h"
#include "support/taskserverfixture.h"

#include "recurrence/recurrencedate.h"
#include "recurrence/recurrencerule.h"
#include "recurrence/recurrenceruleset.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace AppServer;
using CalendarRecords::eventRecord;
using CalendarRecords::ownCalendar;

namespace {

constexpr int ReaderTimeout = 60000;
const QString UidDomain = QStringLiteral("@veltrane.invalid");
// Every test starts at this second (UTC); its events lie after it.
const QDateTime Start(QDate(2031, 3, 3), QTime(8, 0), Qt::UTC);

QVariantMap projectCalendar(const QString& projectLabel, const QString& name = QString())
{
    QVariantMap calendar = CalendarRecords::projectCalendar(projectLabel);
    calendar.insert(QStringLiteral("name"), name);
    return calendar;
}

QVariantMap withTexts(QVariantMap event, const QString& annotation, const QString& location)
{
    event.insert(QStringLiteral("annotation"), annotation);
    event.insert(QStringLiteral("location"), location);
    return event;
}

QVariantMap fullDay(QVariantMap event)
{
    event.insert(QStringLiteral("fullday"), true);
    return event;
}

// A weekly series of count occurrences without the starts of exdates ("yyyyMMddTHHmmssZ").
QVariantMap weekly(QVariantMap event, int count, const QStringList& exdates)
{
    QList<RecurrenceDate> excluded;
    for (const QString& text : exdates)
        excluded << RecurrenceDate::fromString(text);
    RecurrenceRuleSet set;
    set.set({RecurrenceRule::fromString(QStringLiteral("FREQ=WEEKLY;COUNT=%1").arg(count))}, {}, {}, excluded);
    event.insert(QStringLiteral("rset"), set.toJson().toVariantMap());
    return event;
}

QString stampOf(const QString& ical)
{
    const int at = ical.indexOf(QLatin1String("\r\nDTSTAMP:"));
    return at < 0 ? QString() : ical.mid(at + 10, 16);
}

QString icalStamp(const QDateTime& time)
{
    return time.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
}

QStringList sorted(QStringList list)
{
    std::sort(list.begin(), list.end());
    return list;
}

} // namespace

class TestCalendarExport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void storedCalendarIsReadByCalendarPrograms();
    void allProjectsCalendarGathersEveryProject();
    void uidsStayAcrossExports();
    void cacheExportsOncePerChange();
    void icalOnlyForReadersOfEveryCalendar_data();
    void icalOnlyForReadersOfEveryCalendar();
    // Last on the shared server: it moves a project and unlinks and deletes events.
    void keptTextsFollowChangesPastTheStore();
    void publishedServesTheCalendarText();

private:
    RawAnswer ask(const QString& session, const QString& function, const QVariantMap& params)
    {
        return m_fixture.ask(session, function, params);
    }
    bool save(const QString& session, const QVariantMap& event) { return m_calendars.saved(session, event); }
    QString cell(const QString& sql) const { return m_fixture.cell(sql); }
    QString eventNamed(const QString& name) const { return m_calendars.eventNamed(name); }
    QString calendarOf(const QString& label) const { return m_calendars.calendarOf(label); }
    QString allProjectsCalendar() const { return m_calendars.allProjectsCalendar(); }
    // The calendar's object as CalendarGetProperties gives user "ical" and "class"; empty when
    // the answer holds none for it.
    QVariantMap readIcal(const QString& user, const QString& calendarGuid);
    // The reader's view of each text, by id; texts it cannot read fail the test.
    QHash<QString, QJsonObject> parse(const QHash<QString, QString>& texts, const QStringList& window = {});
    QJsonObject eventOf(const QJsonObject& document, const QString& summary) const;
    bool buildCalendars();

    TaskServerFixture m_fixture;
    CalendarAccount m_calendars{m_fixture};
    QTemporaryDir m_socketDir;
    int m_tests = 0;
};

void TestCalendarExport::initTestCase()
{
    if (const char* missing = TestServerSetup::missingTools(true))
        QSKIP(missing);
    QVERIFY(m_socketDir.isValid());
    // The account-command tests' peer and interpreter, unless the environment names others.
    if (qEnvironmentVariableIsEmpty("VELTRANE_PYTHON3"))
        qputenv("VELTRANE_PYTHON3", "/usr/bin/python3");
    if (qEnvironmentVariableIsEmpty("VELTRANE_ACCOUNTCOMMAND"))
        qputenv("VELTRANE_ACCOUNTCOMMAND", ACCOUNT_COMMAND_SCRIPT);
    // The account's command socket is named in the temporary folder: the test's own.
    qputenv("TMPDIR", m_socketDir.path().toUtf8());
    CalendarAccount::serve(m_fixture.setup);
    m_fixture.setup.sessions = QStringList{"admin", "aberg", "gina", "owner"};
    QVERIFY(m_fixture.start());
    ServerClock::setNow(Start);
    QVERIFY(buildCalendars());
}

void TestCalendarExport::init()
{
    // Time only moves forward from test to test, as the cache expects of a clock.
    ServerClock::setNow(Start.addSecs(60 * ++m_tests));
}

void TestCalendarExport::cleanupTestCase()
{
    m_fixture.stop();
    ServerClock::reset();
}

QVariantMap TestCalendarExport::readIcal(const QString& user, const QString& calendarGuid)
{
    const RawAnswer answer = ask(user, QStringLiteral("CalendarGetProperties"),
                                 {{"guids", QStringList{calendarGuid}}, {"properties", QStringList{"ical", "class"}}});
    if (answer.code != 0)
        qWarning() << "reading ical answered" << answer.code;
    for (const QVariant& object : answer.data.value(QStringLiteral("objects")).toList()) {
        if (object.toMap().value(QStringLiteral("guid")).toString() == calendarGuid)
            return object.toMap();
    }
    return {};
}

QHash<QString, QJsonObject> TestCalendarExport::parse(const QHash<QString, QString>& texts, const QStringList& window)
{
    QJsonArray documents;
    for (auto it = texts.constBegin(); it != texts.constEnd(); ++it) {
        QJsonObject document{{"id", it.key()}, {"ical", QString::fromLatin1(it.value().toUtf8().toBase64())}};
        if (!window.isEmpty())
            document.insert(QStringLiteral("window"), QJsonArray::fromStringList(window));
        documents.append(document);
    }
    QProcess reader;
    reader.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-I"), QStringLiteral(ICALDOCUMENT_READER_SCRIPT)});
    reader.write(QJsonDocument(QJsonObject{{"documents", documents}}).toJson(QJsonDocument::Compact));
    reader.closeWriteChannel();
    if (!QTest::qWaitFor([&reader] { return reader.state() == QProcess::NotRunning; }, ReaderTimeout))
        reader.kill();
    const QByteArray output = reader.readAllStandardOutput();
    QHash<QString, QJsonObject> results;
    for (const QJsonValue& value : QJsonDocument::fromJson(output).object().value("documents").toArray()) {
        const QJsonObject result = value.toObject();
        if (result.contains(QStringLiteral("error")))
            qWarning() << "python3-icalendar cannot read" << result.value("id") << result.value("error");
        else
            results.insert(result.value(QStringLiteral("id")).toString(), result);
    }
    if (results.size() != texts.size())
        qWarning() << "reader:" << output << reader.readAllStandardError();
    return results;
}

QJsonObject TestCalendarExport::eventOf(const QJsonObject& document, const QString& summary) const
{
    for (const QJsonValue& event : document.value(QStringLiteral("events")).toArray()) {
        if (event.toObject().value(QStringLiteral("summary")).toString() == summary)
            return event.toObject();
    }
    return {};
}

// Project P's calendar (named with text that needs escaping) with a timed event, a full-day
// event, a weekly series with an exception, and a deleted event; P2's calendar (two levels
// down) with one event, Q's with one; Gina's own calendar, Olga's own calendar.
bool TestCalendarExport::buildCalendars()
{
    const QVariantMap p = projectCalendar(QStringLiteral("P"), QStringLiteral("Plan, P; nr\\1"));
    if (!save("gina", withTexts(eventRecord(p, "Kick-off, phase 1; room\\2", "2031-03-05T10:30:00Z", "2031-03-05T11:00:00Z"),
                                "line one\nline two", "Hall A, 3rd floor"))
        || !save("gina", fullDay(eventRecord(p, "Offsite", "2031-03-10T00:00:00Z", "2031-03-11T23:59:59Z")))
        || !save("gina", weekly(eventRecord(p, "Standup", "2031-03-03T09:00:00Z", "2031-03-03T09:15:00Z"), 5,
                                {"20310310T090000Z"}))
        || !save("gina", eventRecord(p, "Cancelled", "2031-03-06T09:00:00Z", "2031-03-06T10:00:00Z")))
        return false;
    if (ask("gina", QStringLiteral("CalendarDeleteEvent"), {{"guid", eventNamed("Cancelled")}}).code != 0)
        return false;
    return save("gina", eventRecord(projectCalendar("P2"), "Deep work", "2031-03-07T13:00:00Z", "2031-03-07T15:00:00Z"))
           && save("gina", eventRecord(projectCalendar("Q"), "Q review", "2031-03-08T13:00:00Z", "2031-03-08T14:00:00Z"))
           && save("gina", eventRecord(ownCalendar(), "Gina alone", "2031-03-09T08:00:00Z", "2031-03-09T09:00:00Z"))
           && save("owner", eventRecord(ownCalendar(), "Olga alone", "2031-03-09T08:00:00Z", "2031-03-09T09:00:00Z"));
}

void TestCalendarExport::storedCalendarIsReadByCalendarPrograms()
{
    const QString calendar = calendarOf("P");
    const QString ical = readIcal("gina", calendar).value(QStringLiteral("ical")).toString();
    QVERIFY(ical.startsWith(QLatin1String("BEGIN:VCALENDAR\r\n")));
    const QJsonObject document = parse({{"P", ical}}, {"20310301T000000", "20310501T000000"}).value("P");
    QVERIFY(!document.isEmpty());
    QCOMPARE(document.value("name").toString(), QStringLiteral("Plan, P; nr\\1"));
    QCOMPARE(document.value("calname").toString(), QStringLiteral("Plan, P; nr\\1"));

    QStringList summaries;
    QStringList uids;
    for (const QJsonValue& event : document.value("events").toArray()) {
        summaries << event.toObject().value("summary").toString();
        uids << event.toObject().value("uid").toString();
    }
    // The sub-project's event is there, the deleted one is not.
    QCOMPARE(sorted(summaries), sorted({"Kick-off, phase 1; room\\2", "Offsite", "Standup", "Deep work"}));
    QStringList stored;
    for (const QString& name : summaries)
        stored << eventNamed(name) + UidDomain;
    QCOMPARE(sorted(uids), sorted(stored));

    const QJsonObject timed = eventOf(document, "Kick-off, phase 1; room\\2");
    QCOMPARE(timed.value("description").toString(), QStringLiteral("line one\nline two"));
    QCOMPARE(timed.value("location").toString(), QStringLiteral("Hall A, 3rd floor"));
    QCOMPARE(timed.value("dtstart").toString(), QStringLiteral("20310305T103000Z"));
    QCOMPARE(timed.value("dtend").toString(), QStringLiteral("20310305T110000Z"));

    const QJsonObject fullDay = eventOf(document, "Offsite");
    QCOMPARE(fullDay.value("dtstart").toString(), QStringLiteral("20310310"));
    QCOMPARE(fullDay.value("dtend").toString(), QStringLiteral("20310312"));
    QCOMPARE(fullDay.value("kinds").toArray(), QJsonArray{"date"});

    // A series keeps the wall clock of a zone: saved without one of its own, the server's.
    const QJsonObject series = eventOf(document, "Standup");
    QCOMPARE(series.value("tzid").toString(), QStringLiteral("Europe/Berlin"));
    QCOMPARE(series.value("dtstart").toString(), QStringLiteral("20310303T100000"));
    QCOMPARE(series.value("kinds").toArray(), QJsonArray{"offset"});
    // 10:00 in Berlin each time: the last one falls after the change to summer time.
    QCOMPARE(series.value("occurrences").toArray(),
             QJsonArray({"20310303T090000", "20310317T090000", "20310324T090000", "20310331T080000"}));
}

void TestCalendarExport::allProjectsCalendarGathersEveryProject()
{
    const QString ical = readIcal("gina", allProjectsCalendar()).value(QStringLiteral("ical")).toString();
    const QJsonObject document = parse({{"all", ical}}).value("all");
    QVERIFY(!document.isEmpty());
    QCOMPARE(document.value("name").toString(), QStringLiteral("Projekte"));
    QCOMPARE(document.value("calname").toString(), QStringLiteral("Projekte"));
    QStringList summaries;
    for (const QJsonValue& event : document.value("events").toArray())
        summaries << event.toObject().value("summary").toString();
    QCOMPARE(sorted(summaries), sorted({"Kick-off, phase 1; room\\2", "Offsite", "Standup", "Deep work", "Q review"}));
}

void TestCalendarExport::uidsStayAcrossExports()
{
    const QString calendar = calendarOf("P");
    const QString before = readIcal("gina", calendar).value(QStringLiteral("ical")).toString();
    ServerClock::advance(5);
    QVERIFY(save("gina", eventRecord(projectCalendar("P"), "Later", "2031-04-01T09:00:00Z", "2031-04-01T10:00:00Z")));
    ServerClock::advance(1);
    const QString after = readIcal("gina", calendar).value(QStringLiteral("ical")).toString();
    QVERIFY(stampOf(before) != stampOf(after));

    const QHash<QString, QJsonObject> documents = parse({{"before", before}, {"after", after}});
    QCOMPARE(documents.size(), 2);
    QHash<QString, QString> uidBefore;
    for (const QJsonValue& event : documents.value("before").value("events").toArray())
        uidBefore.insert(event.toObject().value("summary").toString(), event.toObject().value("uid").toString());
    const QJsonArray later = documents.value("after").value("events").toArray();
    QCOMPARE(later.size(), uidBefore.size() + 1);
    for (const QJsonValue& event : later) {
        const QString summary = event.toObject().value("summary").toString();
        if (summary != QLatin1String("Later"))
            QCOMPARE(event.toObject().value("uid").toString(), uidBefore.value(summary));
    }
}

// The export stamp is the server's now of the export, so a text with an older stamp came from
// the cache.
void TestCalendarExport::cacheExportsOncePerChange()
{
    const QDateTime changed = ServerClock::nowUtc();
    QVERIFY(save("aberg", eventRecord(ownCalendar(), "Anna first", "2031-03-12T08:00:00Z", "2031-03-12T09:00:00Z")));
    const QString calendar = calendarOf("aberg");
    QVERIFY(!calendar.isEmpty());
    const QString cacheTime =
        QStringLiteral("SELECT c.field_time FROM cache_ical_data c JOIN entity_data e USING (entity_id)"
                       " WHERE e.guid = '%1'").arg(calendar);

    ServerClock::advance(1);
    const QString first = readIcal("aberg", calendar).value("ical").toString();
    QCOMPARE(stampOf(first), icalStamp(changed.addSecs(1)));
    QCOMPARE(cell(cacheTime), changed.addSecs(1).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));

    ServerClock::advance(4);
    QCOMPARE(readIcal("aberg", calendar).value("ical").toString(), first);
    QCOMPARE(readIcal("gina", calendar).value("ical").toString(), first);
    QCOMPARE(cell(cacheTime), changed.addSecs(1).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));

    // A change after the cache's second is exported; so is one in the same second as the cache
    // that follows it, for that cache may predate the change.
    QVERIFY(save("aberg", eventRecord(ownCalendar(), "Anna second", "2031-03-13T08:00:00Z", "2031-03-13T09:00:00Z")));
    const QString second = readIcal("aberg", calendar).value("ical").toString();
    QVERIFY(second.contains(QLatin1String("SUMMARY:Anna second")));
    QCOMPARE(cell(cacheTime), changed.addSecs(5).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    QVERIFY(save("aberg", eventRecord(ownCalendar(), "Anna third", "2031-03-14T08:00:00Z", "2031-03-14T09:00:00Z")));
    const QString third = readIcal("aberg", calendar).value("ical").toString();
    QVERIFY(third.contains(QLatin1String("SUMMARY:Anna second")));
    QVERIFY(third.contains(QLatin1String("SUMMARY:Anna third")));

    // Once a later second has exported the last change, reads stay on that text.
    ServerClock::advance(1);
    const QString settled = readIcal("aberg", calendar).value("ical").toString();
    QCOMPARE(stampOf(settled), icalStamp(changed.addSecs(6)));
    ServerClock::advance(3);
    QCOMPARE(readIcal("aberg", calendar).value("ical").toString(), settled);
    QCOMPARE(cell(cacheTime), changed.addSecs(6).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

void TestCalendarExport::icalOnlyForReadersOfEveryCalendar_data()
{
    QTest::addColumn<QString>("owner");
    QTest::addColumn<QString>("reader");
    QTest::addColumn<bool>("readsIcal");
    // "all": the all-projects calendar, with events of P and of Q.
    QTest::newRow("all projects, reader of P only") << "all" << "aberg" << false;
    QTest::newRow("all projects, reader of every project") << "all" << "gina" << true;
    QTest::newRow("all projects, administrator") << "all" << "admin" << true;
    QTest::newRow("P with its sub-projects, reader of P") << "P" << "aberg" << true;
    QTest::newRow("Q, reader of P only") << "Q" << "aberg" << false;
    QTest::newRow("a colleague's calendar") << "owner" << "aberg" << true;
    // Gina's calendar also shows Q's event (a link made past the store below).
    QTest::newRow("a colleague's calendar showing Q") << "gina" << "aberg" << false;
    QTest::newRow("own calendar showing Q") << "gina" << "gina" << true;
}

void TestCalendarExport::icalOnlyForReadersOfEveryCalendar()
{
    QFETCH(QString, owner);
    QFETCH(QString, reader);
    QFETCH(bool, readsIcal);
    const QString gina = calendarOf("gina");
    const QString review = eventNamed("Q review");
    if (cell(QStringLiteral("SELECT COUNT(*) FROM field_relative_data r JOIN entity_data e ON e.entity_id = r.entity_id"
                            " JOIN entity_data c ON c.entity_id = r.field_value_id WHERE e.guid = '%1'"
                            " AND c.guid = '%2'").arg(review, gina))
        == QLatin1String("0")) {
        QVERIFY(SqlRows::run(m_fixture.database(),
                             QStringLiteral("INSERT INTO field_relative_data (entity_id, field_value_id,"
                                            " field_option_id, field_context_id) SELECT e.entity_id, c.entity_id,"
                                            " o.id, 0 FROM entity_data e, entity_data c, field_relative_options o"
                                            " WHERE e.guid = ? AND c.guid = ? AND o.field_value = 'related'"),
                             {review, gina}));
    }

    const QString calendar = owner == QLatin1String("all") ? allProjectsCalendar() : calendarOf(owner);
    QVERIFY(!calendar.isEmpty());
    const QVariantMap object = readIcal(reader, calendar);
    QCOMPARE(object.contains(QStringLiteral("ical")), readsIcal);
    if (readsIcal)
        QVERIFY(object.value(QStringLiteral("ical")).toString().startsWith(QLatin1String("BEGIN:VCALENDAR")));
}

// Over the account's "_cmd" socket, on a server of its own in account mode (which serves no TCP
// clients, so its rows are written before it starts): a publish entity related to a calendar
// serves that calendar's text, one related to a task none, and a token nobody holds fails.
void TestCalendarExport::publishedServesTheCalendarText()
{
    TestServer server;
    QVERIFY(server.prepare());
    TaskAccount account;
    {
        const std::unique_ptr<Database> db = TestServerSetup::accountDatabase(server, account);
        QVERIFY(db);
        const auto made = [&](const QString& label, qint32 type) {
            const QString guid = Utility::SqlUtil(db.get()).createEntity(nullptr, type, nullptr, nullptr,
                                                                         TestServer::adminGuid());
            account.insert(label, guid);
            return !guid.isEmpty();
        };
        const auto value = [&](const QString& table, const QString& label, const QString& text) {
            return SqlRows::run(db.get(),
                                QStringLiteral("INSERT INTO %1 (entity_id, field_value) SELECT entity_id, ?"
                                               " FROM entity_data WHERE guid = ?").arg(table),
                                {text, account.guid(label)});
        };
        const auto link = [&](const QString& option, const QString& from, const QString& to) {
            return SqlRows::run(db.get(),
                                QStringLiteral("INSERT INTO field_relative_data (entity_id, field_value_id,"
                                               " field_option_id, field_context_id) SELECT a.entity_id, b.entity_id,"
                                               " o.id, 0 FROM entity_data a, entity_data b, field_relative_options o"
                                               " WHERE a.guid = ? AND b.guid = ? AND o.field_value = ?"),
                                {account.guid(from), account.guid(to), option});
        };
        QVERIFY(made("calendar", CalendarAccount::CalendarType) && value("field_name_data", "calendar", "Published"));
        QVERIFY(made("event", 12) && value("field_name_data", "event", "Published standup")
                && value("field_startdate_data", "event", "2031-03-04 09:00:00")
                && value("field_finishdate_data", "event", "2031-03-04 09:30:00"));
        QVERIFY(link("child", "calendar", "event") && link("related", "event", "calendar"));
        QVERIFY(made("calendar publish", 21) && value("field_publishtoken_data", "calendar publish", "calendar-token")
                && link("related", "calendar publish", "calendar"));
        QVERIFY(made("task publish", 21) && value("field_publishtoken_data", "task publish", "task-token")
                && link("related", "task publish", "TP"));
    }
    server.server()->config()->m_accountId = QStringLiteral("acc");
    QVERIFY(server.start());
    const QString socket = server.server()->sessionProxy()->commandSocketServer()->fullServerName();

    QByteArray report;
    const QJsonObject served = AccountCommandPeer::send(socket, QStringLiteral("/orvo/published"),
                                                        {{"token", "calendar-token"}}, &report);
    QVERIFY2(served.value("success").toBool(), report.constData());
    const QString text = served.value("result").toObject().value("content").toString();
    const QJsonObject document = parse({{"published", text}}).value("published");
    QCOMPARE(document.value("name").toString(), QStringLiteral("Published"));
    const QJsonArray events = document.value("events").toArray();
    QCOMPARE(events.size(), 1);
    QCOMPARE(events.first().toObject().value("summary").toString(), QStringLiteral("Published standup"));
    QCOMPARE(events.first().toObject().value("uid").toString(), account.guid("event") + UidDomain);
    QCOMPARE(events.first().toObject().value("dtstart").toString(), QStringLiteral("20310304T090000Z"));

    const QJsonObject task = AccountCommandPeer::send(socket, QStringLiteral("/orvo/published"),
                                                      {{"token", "task-token"}}, &report);
    QVERIFY2(task.value("success").toBool(), report.constData());
    QVERIFY(task.value("result").toObject().contains(QStringLiteral("content")));
    QVERIFY(task.value("result").toObject().value("content").isNull());

    const QJsonObject nobody = AccountCommandPeer::send(socket, QStringLiteral("/orvo/published"),
                                                        {{"token", "no-such-token"}}, &report);
    QVERIFY2(!nobody.isEmpty(), report.constData());
    QVERIFY(!nobody.value("success").toBool());
}

QTEST_MAIN(TestCalendarExport)
// Changes that pass the calendar store by, and so move no calendar's modification time: a
// sub-project moved to another project and an event unlinked from its calendar through the link
// functions, and an event soft-deleted by code of its own. Every read comes a second after the
// last one, so a text that still shows the old state came from the cache.
void TestCalendarExport::keptTextsFollowChangesPastTheStore()
{
    const QString p = calendarOf("P");
    const QString q = calendarOf("Q");
    const auto text = [this](const QString& calendar) {
        ServerClock::advance(1);
        return readIcal("gina", calendar).value(QStringLiteral("ical")).toString();
    };
    const auto links = [this](const QString& function, const QString& type, const QString& source,
                              const QString& target) {
        const RawAnswer answer = m_fixture.peer("admin").ask(
            QStringLiteral("LinkServer"), function,
            {{"linkType", type}, {"srcGuid", source}, {"tgtGuids", QStringList{target}}});
        return answer.code == 0 ? answer.data.value(function == QLatin1String("LinkAdd") ? "addedGuids" : "removedGuids")
                                      .toStringList()
                                : QStringList();
    };
    const QString deepWork = QStringLiteral("SUMMARY:Deep work");
    QVERIFY(text(p).contains(deepWork));
    QVERIFY(!text(q).contains(deepWork));

    const QString p1 = m_fixture.guid("P1");
    const QString p2 = m_fixture.guid("P2");
    QCOMPARE(links("LinkRemove", "child", p1, p2), QStringList{p2});
    QCOMPARE(links("LinkAdd", "child", m_fixture.guid("Q"), p2), QStringList{p2});
    QVERIFY(!text(p).contains(deepWork));
    QVERIFY(text(q).contains(deepWork));

    const QString review = eventNamed("Q review");
    QVERIFY(text(q).contains(QLatin1String("SUMMARY:Q review")));
    QCOMPARE(links("LinkRemove", "related", review, q), QStringList{q});
    QVERIFY(!text(q).contains(QLatin1String("SUMMARY:Q review")));

    QVERIFY(text(p).contains(QLatin1String("SUMMARY:Offsite")));
    QVERIFY(Utility::SqlUtil(m_fixture.database()).markAsDeleted(eventNamed("Offsite")));
    const QString afterDelete = text(p);
    QVERIFY(!afterDelete.contains(QLatin1String("SUMMARY:Offsite")));
    QVERIFY(afterDelete.contains(QLatin1String("SUMMARY:Standup")));
}

#include "tst_calendarexport.moc"
