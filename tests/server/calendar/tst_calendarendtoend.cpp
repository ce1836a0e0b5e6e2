// CalendarClient against the real module "CalendarServer": a server on 127.0.0.1 with the task
// account, one CalendarClient per session, each listening to both calendar pushes. Anna Berg
// (aberg: write_project, contexts on P) is the calendar's owner, Gina Rauch (gina:
// write_project everywhere, no write_user) her colleague, "lead" holds write_user alone, beside
// the administrator. Events are built as a client builds them (CalendarEvent::toJson) and go
// through the client's methods; its signals are taken queued into the test thread. Raw
// requests only rename a user; rows are read with the sqlite3 shell, apart from the server.

#include "calendar/calendar.h"
#include "calendar/calendarclient.h"
#include "calendar/calendarevent.h"
#include "protocol/dispatchresult.h"
#include "recurrence/recurrencerule.h"
#include "recurrence/recurrenceruleset.h"
#include "support/sessionsignallog.h"
#include "support/taskserverfixture.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMetaMethod>
#include <QTest>

#include <algorithm>
#include <functional>
#include <map>

using namespace AppServer;

namespace {

// Goes to the fixture as markerType in initTestCase, beside the change and the push that make up
// the marker.
constexpr qint32 CalendarType = 19;
// The middle part is the same request name that initTestCase sets as markerChange, so settle()
// waits for a push that its own change causes.
const QString CalendarModified = QStringLiteral("CalendarServer;CalendarSetProperties;CalendarModified");
// The order matters: receivers() lists sessions in this order and the expected lists of
// deletePushesToSubscribers are compared with it as they stand. A name that is not listed here has
// no entry in m_clients, and request() would throw on it.
const QStringList Sessions{"admin", "aberg", "gina", "lead"};


// A text ending in "Z" is already UTC and passes through unchanged. One without a suffix would be
// read as local time and shifted by toUTC(), so the test data carries the "Z" throughout.
QDateTime utc(const QString& text)
{
    return QDateTime::fromString(text, Qt::ISODate).toUTC();
}

} // namespace

// Qt Test runs the slots in the order they are declared, and the later ones build on the earlier:
// firstSaveCreatesTheOwnCalendar enters the label "Acal", projectSaveCreatesTheAllProjectsCalendar
// "Pcal" and "allCal", saveAgendaEvents "Gcal". Reordering the slots, or running a late one alone,
// leaves these labels unset. All of them share one server and one database, so each event name and
// date must also stay clear of the other tests' queries.
class TestCalendarEndToEnd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void firstSaveCreatesTheOwnCalendar();
    void projectSaveCreatesTheAllProjectsCalendar();
    void listCalendars_data();
    void listCalendars();
    void colleagueReadsEventsReadOnly_data();
    void colleagueReadsEventsReadOnly();
    void splitSendsOneSavedEvent();
    void deletePushesToSubscribers_data();
    void deletePushesToSubscribers();
    void agendaGroupsParticipations_data();
    void agendaGroupsParticipations();
    void colourChangeRecoloursUpcomingEventsOfTheOldColour();
    void userRenameRenamesTheCalendar_data();
    void userRenameRenamesTheCalendar();

private:
    QString guid(const QString& label) const { return m_fixture.guid(label); }
    // The label is looked up when the text is built, not when the signal arrives. A new guid
    // therefore has to be entered in the account before pushesSince() or entryText() is called for
    // it.
    QString label(const QString& guid) const { return m_fixture.account.labelOf(guid); }
    QString cell(const QString& sql) const { return m_fixture.cell(sql); }

    // Sends through the session's client and waits for the answer: the code of its sigError,
    // 0 for none, -1 when no answer came.
    int request(const QString& session, const std::function<void(CalendarClient*)>& send);
    // The arguments of the first signal of name that reached session from index from on.
    QVariantList answer(int from, const QString& session, const QString& name) const
    {
        // Without such a signal value(0) yields an empty list, and a further
        // value(0).toJsonArray() an empty array, so a missing answer shows up as a failed
        // comparison in the caller.
        return m_signals.since(from, session, name).value(0);
    }
    // Source stays empty for a plain save. Only the split passes one: the shortened series, while
    // target is the new tail.
    int save(const QString& session, const QJsonObject& target, const QJsonObject& source = {})
    {
        // Capturing by reference is enough, because request() calls the function before it
        // returns.
        return request(session, [&](CalendarClient* client) { client->saveCalendarEvent(target, source); });
    }
    // Once the marker's change has reached every client, every push before it has too; the
    // index of the signals from then on, -1 when the marker did not arrive.
    int settle();
    // The calendar pushes the session's client turned into signals from index from on, the
    // marker's left out: "CalendarModified <calendar> by <user>", "SavedEvent by <user>".
    QStringList pushesSince(int from, const QString& session) const;
    // The sessions that received push (as pushesSince writes it) from index from on.
    QStringList receivers(int from, const QString& push) const;
    // "calendar rw|ro|-: names" of a listing or agenda entry: "-" without "writeAccess"; the
    // names sorted, each marked "*" when the event carries "writeAccess" false.
    QString entryText(const QJsonObject& entry) const;

    // Calendars in record form: the requester's own, a stored one, a project's.
    static Calendar newOwnCalendar();
    static Calendar storedCalendar(const QString& guid, const QString& colour = QString());
    Calendar projectCalendar(const QString& project) const;
    // An event in record form as the client saves it; a new one (empty guid) unless guid is given.
    static QJsonObject eventRecord(const Calendar& calendar, const QString& name, const QString& start,
                                   const QStringList& participants = {}, const QString& rrule = QString(),
                                   const QString& guid = QString(), const QString& ownColour = QString());

    // The live event of that name, the calendar a user or project owns (names and labels are
    // the test's own, guids the server's braced UUID texts: safe inside the statements).
    QString eventNamed(const QString& name) const;
    QString calendarOf(const QString& owner) const;
    QString allProjectsCalendar() const;
    QString colourOf(const QString& entityGuid) const;
    // The participation events of the agenda, saved once.
    bool saveAgendaEvents();

    // Also keeps the account that maps labels to guids; the tests add the calendars and events
    // they create to it.
    TaskServerFixture m_fixture;
    // One log for all sessions, which only grows. Tests remember an index into it and look at what
    // came after, so nothing has to be cleared between them.
    SessionSignalLog m_signals;
    // Plain pointers obtained from m_fixture.client(); this class never deletes them.
    std::map<QString, CalendarClient*> m_clients;
    // Becomes true only when all four saves succeeded, so the data rows of
    // agendaGroupsParticipations share one set of events.
    bool m_agendaSaved = false;
};

void TestCalendarEndToEnd::initTestCase()
{
    // Skipping here, before anything is started, skips every test function of the class.
    if (const char* missing = TestServerSetup::missingTools(true))
        QSKIP(missing);
    // The marker is a calendar without owner, which the administrator may write.
    m_fixture.setup.module = QStringLiteral("CalendarServer");
    m_fixture.setup.markerType = CalendarType;
    m_fixture.setup.markerChange = QStringLiteral("CalendarSetProperties");
    m_fixture.setup.markerPush = CalendarModified;
    // Taken from the client class itself, so the sessions listen to the pushes it names and no
    // second list has to be kept in step.
    m_fixture.setup.pushIds = CalendarClient::pushIds();
    m_fixture.setup.sessions = Sessions;
    // The callback adds the fourth account to the three that the fixture's account brings along;
    // "lead" must exist before its session can be used.
    QVERIFY(m_fixture.start(
        [](Database* db, TaskAccount& account) {
            return account.addUser(db, "lead", {"Lea", "Leitner"}, {"login", "write_user"});
        },
        {"lead"}));
    // Only signals recorded here can be found later: since() and answer() see nothing of any
    // other. A test that uses a further signal of the client needs a line in this loop, before the
    // first request is sent.
    for (const QString& session : Sessions) {
        auto* client = m_fixture.client<CalendarClient>(session);
        QVERIFY2(client, qPrintable(session));
        m_clients[session] = client;
        m_signals.record(session, client, &CalendarClient::sigCalendarList);
        m_signals.record(session, client, &CalendarClient::sigGetCalendarProperties);
        m_signals.record(session, client, &CalendarClient::sigSetCalendarProperties);
        m_signals.record(session, client, &CalendarClient::sigGetCalendarEvents);
        m_signals.record(session, client, &CalendarClient::sigGetAgenda);
        m_signals.record(session, client, &CalendarClient::sigPushCalendarModified);
        m_signals.record(session, client, &CalendarClient::sigPushCalendarEventChanged);
        m_signals.record(session, client, &ClientModule::sigQueueEmpty);
        // Logs the failures from which request() gets a code other than 0.
        m_signals.recordFailures(session, client);
    }
    // The clients hear the marker too.
    QVERIFY(settle() >= 0);
}

void TestCalendarEndToEnd::cleanupTestCase()
{
    // The clients are told to finish and the pointers dropped before the fixture stops, so none is
    // used after it. If initTestCase ended early, the map holds just the clients made until then.
    for (const auto& entry : m_clients)
        entry.second->setDone();
    m_clients.clear();
    m_fixture.stop();
}

// Returns the code alone. A caller that wants the content takes its own index before calling and
// passes it to answer() afterwards.
int TestCalendarEndToEnd::request(const QString& session, const std::function<void(CalendarClient*)>& send)
{
    // Taken before sending; taken afterwards, it could lie behind an answer that has already been
    // logged.
    const int from = m_signals.size();
    send(m_clients.at(session));
    return m_signals.answerCode(from, session);
}

int TestCalendarEndToEnd::settle()
{
    // The fixture makes the marker change, and each client must then report a modified calendar
    // with the marker's guid. Tests call this twice: before the action, so that pushes of earlier
    // steps fall before the index, and after it, so that a push absent from the log was really not
    // sent and is not merely late.
    if (!m_signals.eachReceivesAfter([this] { m_fixture.settle(); }, Sessions, "sigPushCalendarModified",
                                     guid("marker"))) {
        qWarning() << "the marker change did not reach every client";
        return -1;
    }
    return m_signals.size();
}

// Modified calendars come first and saved events second, whatever order they arrived in. Comparing
// the result with a one-element list also proves that the session received no further calendar
// push.
QStringList TestCalendarEndToEnd::pushesSince(int from, const QString& session) const
{
    QStringList pushes;
    for (const QVariantList& push : m_signals.since(from, session, "sigPushCalendarModified")) {
        // The marker's own push always follows the start index once settle() has run again, and
        // would otherwise appear in each expected list.
        if (push.value(0).toString() != guid("marker"))
            pushes << QStringLiteral("CalendarModified %1 by %2").arg(label(push.value(0).toString()),
                                                                       label(push.value(1).toString()));
    }
    for (const QVariantList& push : m_signals.since(from, session, "sigPushCalendarEventChanged"))
        pushes << QStringLiteral("SavedEvent by %1").arg(label(push.value(0).toString()));
    return pushes;
}

// Tells only whether the push arrived, not how often; deletePushesToSubscribers counts separately
// for that reason.
QStringList TestCalendarEndToEnd::receivers(int from, const QString& push) const
{
    QStringList sessions;
    for (const QString& session : Sessions) {
        if (pushesSince(from, session).contains(push))
            sessions << session;
    }
    return sessions;
}

QString TestCalendarEndToEnd::entryText(const QJsonObject& entry) const
{
    QStringList names;
    for (const QJsonValue& value : entry.value("events").toArray()) {
        const QJsonObject event = value.toObject();
        // An event without the key counts as writable and gets no mark. Only a present
        // "writeAccess" that is false adds the "*", as in "A first*".
        const bool readOnly = event.contains("writeAccess") && !event.value("writeAccess").toBool();
        names << event.value("name").toString() + (readOnly ? "*" : "");
    }
    // Makes the text independent of the order in which the server lists the events.
    names.sort();
    const QString access = !entry.contains("writeAccess") ? "-" : entry.value("writeAccess").toBool() ? "rw" : "ro";
    // The three-argument arg() fills all places in one pass, so a "%" in a name would do no harm.
    // With no events the text ends in ": " and trimmed() leaves "Acal rw:", which the split test
    // expects for an empty day.
    return QStringLiteral("%1 %2: %3")
        .arg(label(entry.value("calendarGuid").toString()), access, names.join(", "))
        .trimmed();
}

// Each call draws another guid, yet the second save in firstSaveCreatesTheOwnCalendar must land in
// the calendar of the first. The server therefore cannot rely on this guid to recognise the
// requester's calendar.
Calendar TestCalendarEndToEnd::newOwnCalendar()
{
    Calendar calendar;
    calendar.autoGuid();
    calendar.setCalendarClass(QStringLiteral("currentUser"));
    calendar.setName(QStringLiteral("Mein Kalender"));
    return calendar;
}

// Colour is given as six hex digits without "#", the form colourOf() returns, so one text serves
// for both setting and checking. Left empty, the record carries no colour set here.
Calendar TestCalendarEndToEnd::storedCalendar(const QString& guid, const QString& colour)
{
    Calendar calendar;
    calendar.setGuid(guid);
    if (!colour.isEmpty())
        calendar.setColor(QColor(QLatin1Char('#') + colour));
    return calendar;
}

// Names the project as parent and has a fresh guid, so it describes a calendar that may not exist
// yet. Not static like its neighbours, since it needs the fixture to turn the label into a guid.
Calendar TestCalendarEndToEnd::projectCalendar(const QString& project) const
{
    Calendar calendar;
    calendar.autoGuid();
    calendar.setParent({{"guid", guid(project)}, {"type", "project"}});
    return calendar;
}

// Being static, it takes guids and not labels; the parameter guid also hides the member function
// of that name. Participants are guids too, as account.guids() returns them.
QJsonObject TestCalendarEndToEnd::eventRecord(const Calendar& calendar, const QString& name, const QString& start,
                                              const QStringList& participants, const QString& rrule,
                                              const QString& guid, const QString& ownColour)
{
    CalendarEvent event;
    // An empty guid makes a new event, a stored one changes that event. The split uses both in one
    // request.
    event.setGuid(guid);
    event.setCalendar(calendar);
    event.setName(name);
    event.setStartDate(utc(start).date());
    event.setStartTime(utc(start).time());
    event.setDuration(3600);
    event.setParticipants(participants);
    // Without an own colour none is set on the event. The colour test still expects "coming" to be
    // stored with 3366cc, the colour of the calendar it is saved with.
    if (!ownColour.isEmpty())
        event.setColor(QColor(QLatin1Char('#') + ownColour));
    // Single events get no rule set at all, not an empty one.
    if (!rrule.isEmpty()) {
        RecurrenceRuleSet set;
        set->rrules << RecurrenceRule::fromString(rrule);
        event.setRecurrence(set);
    }
    return event.toJson();
}

// Searches by name over all calendars, so the names have to be unique among live events. A deleted
// event is no longer found; a test that checks its row afterwards must fetch the guid first.
QString TestCalendarEndToEnd::eventNamed(const QString& name) const
{
    return cell(QStringLiteral("SELECT e.guid FROM entity_data e JOIN types_entity t ON t.id = e.entity_type"
                               " JOIN field_name_data n ON n.entity_id = e.entity_id WHERE t.entity_type = 'event'"
                               " AND e.deleted = 0 AND n.field_value = '%1'").arg(name));
}

// Follows the "child" link from the owner to an entity of type calendar; the type check is needed
// because other children are possible. The same query serves users and projects. An empty text
// means no live calendar, which the first test relies on before its save.
QString TestCalendarEndToEnd::calendarOf(const QString& owner) const
{
    return cell(QStringLiteral("SELECT c.guid FROM entity_data o JOIN field_relative_data r ON r.entity_id ="
                               " o.entity_id JOIN field_relative_options ro ON ro.id = r.field_option_id AND"
                               " ro.field_value = 'child' JOIN entity_data c ON c.entity_id = r.field_value_id"
                               " JOIN types_entity t ON t.id = c.entity_type AND t.entity_type = 'calendar'"
                               " WHERE o.guid = '%1' AND c.deleted = 0").arg(guid(owner)));
}

// Found by its class and not through an owner, unlike the calendars of calendarOf().
QString TestCalendarEndToEnd::allProjectsCalendar() const
{
    return cell("SELECT e.guid FROM entity_data e JOIN field_class_data d ON d.entity_id = e.entity_id"
                " JOIN field_class_options o ON o.id = d.field_value_id WHERE o.field_value = 'allProjects'"
                " AND e.deleted = 0");
}

// The colour is stored as a number; %06x restores leading zeros, so 65280 reads "00ff00" and not
// "ff00". arg() replaces only the lowest-numbered place, %1, and leaves the printf format alone.
QString TestCalendarEndToEnd::colourOf(const QString& entityGuid) const
{
    return cell(QStringLiteral("SELECT printf('%06x', field_value) FROM field_color_data JOIN entity_data"
                               " USING (entity_id) WHERE guid = '%1'").arg(entityGuid));
}

// The dates lie in May 2101, away from the other tests' events, so the agenda's range catches
// these four alone. Each covers one case: Anna's own calendar without participants, a colleague's
// and a project's calendar with her, and a colleague's event without her, which no expected list
// contains. The chain stops at the first save that fails.
bool TestCalendarEndToEnd::saveAgendaEvents()
{
    if (m_agendaSaved)
        return true;
    const QStringList anna = m_fixture.account.guids({"aberg"});
    // Gina has no calendar before "G meeting"; that save creates it, and her second one goes into
    // the same.
    m_agendaSaved = save("aberg", eventRecord(storedCalendar(guid("Acal")), "A alone", "2101-05-03T09:00:00Z")) == 0
                    && save("gina", eventRecord(newOwnCalendar(), "G meeting", "2101-05-04T09:00:00Z", anna)) == 0
                    && save("aberg", eventRecord(storedCalendar(guid("Pcal")), "P meeting", "2101-05-05T09:00:00Z",
                                                 anna)) == 0
                    && save("gina", eventRecord(newOwnCalendar(), "G without Anna", "2101-05-06T09:00:00Z")) == 0;
    // Only possible after the saves, as Gina's calendar has no guid in the database before them.
    m_fixture.account.insert("Gcal", calendarOf("gina"));
    return m_agendaSaved;
}

// The calendar is announced, not the event; the next save finds it and announces the event.
void TestCalendarEndToEnd::firstSaveCreatesTheOwnCalendar()
{
    QVERIFY(calendarOf("aberg").isEmpty());
    int from = settle();
    QCOMPARE(save("aberg", eventRecord(newOwnCalendar(), "A first", "2100-01-04T09:00:00Z")), 0);
    // Must precede the pushesSince() calls below, which turn the calendar's guid into "Acal".
    m_fixture.account.insert("Acal", calendarOf("aberg"));
    QVERIFY(!guid("Acal").isEmpty());
    QVERIFY(settle() >= 0);
    for (const QString& session : Sessions)
        QCOMPARE(pushesSince(from, session), QStringList{"CalendarModified Acal by aberg"});

    from = settle();
    QCOMPARE(save("aberg", eventRecord(newOwnCalendar(), "A second", "2100-01-05T09:00:00Z")), 0);
    QVERIFY(settle() >= 0);
    // The second record carried a different calendar guid, so this proves that no second calendar
    // was made.
    QCOMPARE(calendarOf("aberg"), guid("Acal"));
    for (const QString& session : Sessions)
        QCOMPARE(pushesSince(from, session), QStringList{"SavedEvent by aberg"});
    QVERIFY(!eventNamed("A first").isEmpty() && !eventNamed("A second").isEmpty());
}

void TestCalendarEndToEnd::projectSaveCreatesTheAllProjectsCalendar()
{
    QVERIFY(allProjectsCalendar().isEmpty());
    const int from = settle();
    QCOMPARE(save("aberg", eventRecord(projectCalendar("P"), "in P", "2100-01-06T09:00:00Z")), 0);
    m_fixture.account.insert("Pcal", calendarOf("P"));
    m_fixture.account.insert("allCal", allProjectsCalendar());
    // linksFrom() works with labels, so the event needs one as well before its links can be read.
    m_fixture.account.insert("in P", eventNamed("in P"));
    QVERIFY(!guid("Pcal").isEmpty() && !guid("allCal").isEmpty());
    // The event hangs in two calendars at once, the project's and the one for all projects. The
    // save named only the first; the server adds the second.
    QCOMPARE(m_fixture.linksFrom("in P", "related"), QStringList({"Pcal", "allCal"}));
    QCOMPARE(m_fixture.linksFrom("Pcal", "child"), QStringList{"in P"});
    // One push per save that made a calendar, naming the target; the clients reload the list.
    QVERIFY(settle() >= 0);
    for (const QString& session : Sessions)
        QCOMPARE(pushesSince(from, session), QStringList{"CalendarModified Pcal by aberg"});
}

void TestCalendarEndToEnd::listCalendars_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QStringList>("expected");
    // Both rows need the calendars of the two tests before. No row expects "Pcal": a project's
    // calendar is not listed by itself.
    QTest::newRow("own, then all projects") << "aberg" << QStringList{"currentUser Acal", "allProjects allCal"};
    QTest::newRow("no own calendar") << "lead" << QStringList{"allProjects allCal"};
}

void TestCalendarEndToEnd::listCalendars()
{
    QFETCH(QString, user);
    QFETCH(QStringList, expected);
    const int from = m_signals.size();
    // Only "class" is asked for, yet the guid is read from the properties below, so the answer has
    // to include it unasked.
    QCOMPARE(request(user, [](CalendarClient* client) { client->listCalendars({}, {"class"}); }), 0);
    QStringList listed;
    for (const QJsonValue& value : answer(from, user, "sigCalendarList").value(0).toJsonArray()) {
        const QJsonObject properties = value.toObject().value("properties").toObject();
        // The class inside the properties and the context around them must agree for each entry.
        QCOMPARE(properties.value("class").toString(), value.toObject().value("context").toString());
        listed << value.toObject().value("context").toString() + " " + label(properties.value("guid").toString());
    }
    QCOMPARE(listed, expected);
}

void TestCalendarEndToEnd::colleagueReadsEventsReadOnly_data()
{
    QTest::addColumn<QString>("reader");
    QTest::addColumn<QString>("expected");
    // "in P" is dated January 2100 too but belongs to Pcal, so it must not appear. Even the
    // administrator only reads another user's calendar.
    QTest::newRow("owner") << "aberg" << "Acal rw: A first, A second";
    QTest::newRow("colleague") << "gina" << "Acal ro: A first*, A second*";
    QTest::newRow("administrator") << "admin" << "Acal ro: A first*, A second*";
}

void TestCalendarEndToEnd::colleagueReadsEventsReadOnly()
{
    QFETCH(QString, reader);
    QFETCH(QString, expected);
    const int from = m_signals.size();
    QCOMPARE(request(reader,
                     [this](CalendarClient* client) {
                         client->getCalendarEvents({guid("Acal")}, QDate(2100, 1, 1), QDate(2100, 1, 31));
                     }),
             0);
    const QJsonArray entries = answer(from, reader, "sigGetCalendarEvents").value(0).toJsonArray();
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entryText(entries.first().toObject()), expected);
}

// The series keeps three weeks, the tail takes the rest: one save, one push.
void TestCalendarEndToEnd::splitSendsOneSavedEvent()
{
    const Calendar own = storedCalendar(guid("Acal"));
    // Ten Mondays, from 1 March to 3 May 2100.
    QCOMPARE(save("aberg", eventRecord(own, "series", "2100-03-01T09:00:00Z", {}, "FREQ=WEEKLY;COUNT=10")), 0);
    // The guid is needed below: with it the source changes the stored series, without it a second
    // "series" would be created.
    const QString series = eventNamed("series");
    QVERIFY(!series.isEmpty());

    const int from = settle();
    // Three occurrences (1, 8 and 15 March) stay with the series and seven (22 March to 3 May) go
    // to the tail, together the ten from before.
    QCOMPARE(save("aberg", eventRecord(own, "tail", "2100-03-22T09:00:00Z", {}, "FREQ=WEEKLY;COUNT=7"),
                  eventRecord(own, "series", "2100-03-01T09:00:00Z", {}, "FREQ=WEEKLY;COUNT=3", series)),
             0);
    QVERIFY(settle() >= 0);
    for (const QString& session : Sessions)
        QCOMPARE(pushesSince(from, session), QStringList{"SavedEvent by aberg"});

    // Read back through the client: the third Monday is the series' last, the fourth the tail's first.
    const auto listed = [this](const QDate& day) {
        const int before = m_signals.size();
        if (request("aberg", [&](CalendarClient* client) { client->getCalendarEvents({guid("Acal")}, day, day); }) != 0)
            return QString();
        return entryText(answer(before, "aberg", "sigGetCalendarEvents").value(0).toJsonArray().first().toObject());
    };
    QCOMPARE(listed(QDate(2100, 3, 15)), QStringLiteral("Acal rw: series"));
    // "series" is missing here only if its count was really cut to three; otherwise both names
    // would be listed.
    QCOMPARE(listed(QDate(2100, 3, 22)), QStringLiteral("Acal rw: tail"));
    QCOMPARE(listed(QDate(2100, 5, 3)), QStringLiteral("Acal rw: tail"));
    // One week after the tail's last occurrence. The calendar keeps its entry in the answer though
    // it has no event that day.
    QCOMPARE(listed(QDate(2100, 5, 10)), QStringLiteral("Acal rw:"));
}

void TestCalendarEndToEnd::deletePushesToSubscribers_data()
{
    QTest::addColumn<QStringList>("subscribers");
    QTest::addColumn<QStringList>("expected");
    // The second row also removes the subscription stored by the first, so Acal has no subscribers
    // in the tests that follow.
    QTest::newRow("subscribers and requester") << QStringList{"gina"} << QStringList{"aberg", "gina"};
    QTest::newRow("no subscribers: everyone") << QStringList{} << Sessions;
}

void TestCalendarEndToEnd::deletePushesToSubscribers()
{
    QFETCH(QStringList, subscribers);
    QFETCH(QStringList, expected);
    // The row's name is part of the event's name, so the rows cannot pick up each other's event.
    const QString name = QStringLiteral("to delete, %1").arg(QTest::currentDataTag());
    QCOMPARE(save("aberg", eventRecord(storedCalendar(guid("Acal")), name, "2100-04-05T09:00:00Z")), 0);
    const QString event = eventNamed(name);
    QVERIFY(!event.isEmpty());
    const QList<EventData> values{EventData("subscribedUsers", m_fixture.account.guids(subscribers))};
    QCOMPARE(request("aberg", [&](CalendarClient* client) { client->setCalendarProperties(guid("Acal"), values); }),
             0);
    QStringList stored = m_fixture.account.labels(m_fixture.shell(
        QStringLiteral("SELECT u.guid FROM field_relative_data r JOIN entity_data c ON c.entity_id = r.entity_id"
                       " JOIN entity_data u ON u.entity_id = r.field_value_id JOIN field_relative_options o"
                       " ON o.id = r.field_option_id WHERE o.field_value = 'subscription' AND c.guid = '%1'")
            .arg(guid("Acal"))));
    // Checks that the subscription is stored before the push is judged by it; for the empty list
    // it proves that the earlier subscriber is gone.
    QCOMPARE(stored, subscribers);

    // Only now, after the save and the property change, so that their pushes are not counted with
    // those of the deletion.
    const int from = settle();
    QCOMPARE(request("aberg", [&](CalendarClient* client) { client->deleteCalendarEvent(event); }), 0);
    // Deleting keeps the row and only marks it, which is why it can still be read by its guid.
    QCOMPARE(cell(QStringLiteral("SELECT deleted FROM entity_data WHERE guid = '%1'").arg(event)), QStringLiteral("1"));
    QVERIFY(settle() >= 0);
    QCOMPARE(receivers(from, "SavedEvent by aberg"), expected);
    // The bool becomes the expected count: exactly one push for a receiver, none at all for the
    // others, also of the other kind.
    for (const QString& session : Sessions)
        QVERIFY2(pushesSince(from, session).size() == int(expected.contains(session)), qPrintable(session));
}

// The own calendar first, then one entry per calendar of the user's participations.
void TestCalendarEndToEnd::agendaGroupsParticipations_data()
{
    QTest::addColumn<QString>("requester");
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("expected");
    // The own calendar's entry has no "writeAccess" when Anna asks for herself, hence "-"; others
    // get "ro" for it.
    QTest::newRow("own") << "aberg" << 0
                         << QStringList{"Acal -: A alone", "Gcal ro: G meeting*", "Pcal rw: P meeting"};
    QTest::newRow("colleague without write_user") << "gina" << int(DispatchResult::AccessDenied) << QStringList{};
    // write_user opens the agenda but gives no write access to the events; the administrator in
    // the next row may also write the project's calendar.
    QTest::newRow("write_user") << "lead" << 0
                                << QStringList{"Acal ro: A alone*", "Gcal ro: G meeting*", "Pcal ro: P meeting*"};
    QTest::newRow("administrator") << "admin" << 0
                                   << QStringList{"Acal ro: A alone*", "Gcal ro: G meeting*", "Pcal rw: P meeting"};
}

void TestCalendarEndToEnd::agendaGroupsParticipations()
{
    QFETCH(QString, requester);
    QFETCH(int, code);
    QFETCH(QStringList, expected);
    QVERIFY(saveAgendaEvents());
    const int from = m_signals.size();
    QCOMPARE(request(requester,
                     [this](CalendarClient* client) {
                         client->getAgenda(guid("aberg"), QDate(2101, 5, 1), QDate(2101, 5, 31));
                     }),
             code);
    QStringList entries;
    for (const QJsonValue& entry : answer(from, requester, "sigGetAgenda").value(0).toJsonArray())
        entries << entryText(entry.toObject());
    // The first entry stays in place because its position is part of the check; the order of the
    // rest is not, so they are sorted by label. With one entry or none there is nothing to sort,
    // and begin() + 1 would be invalid for an empty list.
    if (entries.size() > 1)
        std::sort(entries.begin() + 1, entries.end());
    QCOMPARE(entries, expected);
    // A refused request must fail without also delivering an agenda, even an empty one.
    if (code != 0)
        QVERIFY(m_signals.since(from, requester, "sigGetAgenda").isEmpty());
}

// Upcoming events of the calendar's old colour follow it; past ones, own colours and other
// calendars' events keep theirs.
void TestCalendarEndToEnd::colourChangeRecoloursUpcomingEventsOfTheOldColour()
{
    const QString calendar = guid("Acal");
    // Gives the calendar a known colour first, since the later change affects only events that
    // have exactly the old one.
    const QList<EventData> oldColour{EventData("color", "3366cc")};
    QCOMPARE(request("aberg", [&](CalendarClient* client) { client->setCalendarProperties(calendar, oldColour); }), 0);
    QCOMPARE(colourOf(calendar), QStringLiteral("3366cc"));
    const Calendar own = storedCalendar(calendar, "3366cc");
    QCOMPARE(save("aberg", eventRecord(own, "coming", "2100-06-01T09:00:00Z")), 0);
    QCOMPARE(save("aberg", eventRecord(own, "coming, own colour", "2100-06-02T09:00:00Z", {}, {}, {}, "00ff00")), 0);
    QCOMPARE(save("aberg", eventRecord(own, "gone", "2000-06-01T09:00:00Z")), 0);
    // Gina's calendar exists by now through saveAgendaEvents(). Her event has the same date and
    // colour as "coming", so only its calendar can keep it from being recoloured.
    QCOMPARE(save("gina", eventRecord(storedCalendar(calendarOf("gina"), "3366cc"), "Gina, same colour",
                                      "2100-06-01T09:00:00Z")),
             0);
    // Confirms the starting point; without the old colour on "coming" the change below would prove
    // nothing.
    QCOMPARE(colourOf(eventNamed("coming")), QStringLiteral("3366cc"));

    const int from = settle();
    const QList<EventData> newColour{EventData("color", "ff0000")};
    QCOMPARE(request("aberg", [&](CalendarClient* client) { client->setCalendarProperties(calendar, newColour); }), 0);
    // request() only reports that no error came; this also demands the client's success signal.
    QVERIFY(!m_signals.since(from, "aberg", "sigSetCalendarProperties").isEmpty());
    QCOMPARE(colourOf(calendar), QStringLiteral("ff0000"));
    QCOMPARE(colourOf(eventNamed("coming")), QStringLiteral("ff0000"));
    QCOMPARE(colourOf(eventNamed("coming, own colour")), QStringLiteral("00ff00"));
    QCOMPARE(colourOf(eventNamed("gone")), QStringLiteral("3366cc"));
    QCOMPARE(colourOf(eventNamed("Gina, same colour")), QStringLiteral("3366cc"));
    QVERIFY(settle() >= 0);
    // The recoloured events are not announced singly: the one push for the calendar stands for
    // them too.
    QCOMPARE(pushesSince(from, "gina"), QStringList{"CalendarModified Acal by aberg"});
}

void TestCalendarEndToEnd::userRenameRenamesTheCalendar_data()
{
    QTest::addColumn<QString>("requester");
    QTest::addColumn<QString>("firstName");
    QTest::addColumn<QString>("lastName");
    QTest::addColumn<QString>("expected");
    // The calendar was created as "Mein Kalender", so the expected name can only come from the
    // rename. Each row sends both names and does not depend on what the row before left behind.
    QTest::newRow("by herself") << "aberg" << "Anja" << "Berg" << "Anja Berg";
    QTest::newRow("by the administrator") << "admin" << "Anna" << "Neu" << "Anna Neu";
}

void TestCalendarEndToEnd::userRenameRenamesTheCalendar()
{
    QFETCH(QString, requester);
    QFETCH(QString, firstName);
    QFETCH(QString, lastName);
    QFETCH(QString, expected);
    const int from = settle();
    const QVariantMap object{{"guid", guid("aberg")}, {"firstname", firstName}, {"lastname", lastName}};
    // The request goes to the user module as a raw message, while the effect is checked on the
    // calendar.
    QCOMPARE(m_fixture.peer(requester)
                 .ask(QStringLiteral("UserServer"), QStringLiteral("UserSetProperties"),
                      {{"objects", QVariantList{object}}})
                 .code,
             0);
    QVERIFY(settle() >= 0);
    // The push names whoever made the change, not the calendar's owner: "by admin" in the second
    // row.
    QCOMPARE(pushesSince(from, "gina"), QStringList{"CalendarModified Acal by " + requester});

    // A new index, taken after the pushes, for the answer to the request that follows.
    const int asked = m_signals.size();
    // Her colleague's client reads the new name.
    QCOMPARE(request("gina",
                     [this](CalendarClient* client) { client->getCalendarProperties({guid("Acal")}, {"name"}); }),
             0);
    const QJsonArray objects = answer(asked, "gina", "sigGetCalendarProperties").value(0).toJsonArray();
    QCOMPARE(objects.size(), 1);
    QCOMPARE(objects.first().toObject().value("name").toString(), expected);
}

QTEST_MAIN(TestCalendarEndToEnd)
#include "tst_calendarendtoend.moc"
