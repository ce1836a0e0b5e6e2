// CalendarClient against a real server whose sessions meet a stand-in that takes the name
// "CalendarServer" (it records what arrives and answers as scripted): the parameters each
// request sends, the one signal each answer becomes, refusals
// reaching the base's error signal alone, and the signals the two calendar pushes become. The
// local zone is pinned far east of UTC (Pacific/Auckland), so a range built in local time would
// show as the wrong day and hour.

#include "calendar/calendarclient.h"

#include "protocol/dispatchresult.h"
#include "support/parameternames.h"
#include "support/signallog.h"
#include "support/standinserver.h"
#include "support/taskaccount.h"
#include "support/testserversetup.h"
#include "support/toeventdata.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include <ctime>

using namespace AppServer;

namespace {

// The same name opens the push ids that pushIdsAndMappings expects and the one that
// pushesBecomeSignals builds. Functions, below, is indexed with CalendarClient::Function values,
// so a new function has to take the same position in both; otherwise a script or a check would be
// tied to the wrong request.
const QString Module = QStringLiteral("CalendarServer");
// In the order of CalendarClient::Function.
const QStringList Functions{"CalendarList",      "CalendarGetProperties", "CalendarSetProperties",
                            "CalendarSaveEvent", "CalendarGetEvents",     "CalendarDeleteEvent",
                            "CalendarGetAgenda"};

// Every signal of a CalendarClient in order, as its name followed by its arguments, ending
// each answered request with sigQueueEmpty: a request that emits nothing still shows it was
// answered, and nothing may come between.
class CalendarSignals : public SignalLog
{
public:
    // The log has to exist before the request goes out or the push is raised, since a signal
    // emitted earlier would not be in it. The tests therefore build it right after they get the
    // client.
    explicit CalendarSignals(CalendarClient* client)
    {
        record(client, &CalendarClient::sigCalendarList);
        record(client, &CalendarClient::sigGetCalendarProperties);
        record(client, &CalendarClient::sigSetCalendarProperties);
        record(client, &CalendarClient::sigSaveCalendarEvent);
        record(client, &CalendarClient::sigDeleteCalendarEvent);
        record(client, &CalendarClient::sigGetCalendarEvents);
        record(client, &CalendarClient::sigGetAgenda);
        record(client, &CalendarClient::sigPushCalendarModified);
        record(client, &CalendarClient::sigPushCalendarEventChanged);
        // The queue signal closes an answered request, so tests take two entries per request: the
        // answer's signal and this one. A push has no such ending, which is why
        // pushesBecomeSignals takes one.
        record(client, &ClientModule::sigQueueEmpty);
        // A lost connection is logged as well, so it shows up as an unexpected entry in a
        // comparison and not merely as a missing answer.
        record(client, &ClientModule::sigNotConnected);
        // The "sigError" entries that the refusal test expects come from here, as none of the
        // record calls above names that signal.
        recordFailures(client);
    }
};

// Calls the request method of function with args in the order of its parameters.
void request(CalendarClient* client, int function, const QVariantList& args)
{
    // QVariantList::value() gives an invalid QVariant for an index past the end, which these
    // helpers turn into an empty text, an empty list, a null date or an empty object. A short args
    // list thus means empty arguments and does not read out of bounds.
    const auto text = [&args](int i) { return args.value(i).toString(); };
    const auto list = [&args](int i) { return args.value(i).toStringList(); };
    const auto date = [&args](int i) { return args.value(i).toDate(); };
    const auto object = [&args](int i) { return args.value(i).toJsonObject(); };
    switch (function) {
    case CalendarClient::ListCalendars:
        client->listCalendars(list(0), list(1));
        break;
    case CalendarClient::GetCalendarProperties:
        client->getCalendarProperties(list(0), list(1));
        break;
    case CalendarClient::SetCalendarProperties:
        // The values travel through the test table as a map, because a row can hold one, and
        // become the EventData list the method takes only here. A map is sorted by key, so the
        // order in which a row writes its values has no effect.
        client->setCalendarProperties(text(0), toEventData(args.value(1).toMap()));
        break;
    case CalendarClient::SaveCalendarEvent:
        // The target comes first and the source second, as in the "tgtEvent" and "srcEvent"
        // parameters that the rows expect.
        client->saveCalendarEvent(object(0), object(1));
        break;
    case CalendarClient::GetCalendarEvents:
        client->getCalendarEvents(list(0), date(1), date(2));
        break;
    case CalendarClient::DeleteCalendarEvent:
        client->deleteCalendarEvent(text(0));
        break;
    case CalendarClient::GetAgenda:
        client->getAgenda(text(0), date(1), date(2));
        break;
    default:
        // QFAIL records the failure and returns from this helper, not from the test that called
        // it. The caller goes on to wait for an answer to a request that was not sent.
        QFAIL("no such function");
    }
}

// Some arguments each request accepts, for answers whose request does not matter.
QVariantList someArgs(int function)
{
    // One day serves as both bounds, which is a valid range covering that whole day.
    const QDate day(2027, 3, 1);
    switch (function) {
    case CalendarClient::SetCalendarProperties:
        return {"{c}", QVariantMap{{"name", "x"}}};
    case CalendarClient::SaveCalendarEvent:
        // The empty second object stands for a save without a source event.
        return {QJsonObject{{"name", "x"}}, QJsonObject()};
    case CalendarClient::GetCalendarEvents:
        return {QStringList{"{c}"}, day, day};
    case CalendarClient::GetAgenda:
        return {"{u}", day, day};
    case CalendarClient::DeleteCalendarEvent:
        return {"{e}"};
    default:
        // This covers ListCalendars and GetCalendarProperties, which both take two text lists:
        // contexts or guids first, then property names.
        return {QStringList{"{c}"}, QStringList{"name"}};
    }
}

// An event in its record form as a client calendar saves it: nested objects, lists, a flag and
// texts that must arrive unchanged.
const QJsonObject Series{
    {"guid", "{e1}"},
    {"name", QStringLiteral("Weekly, \"sync\"; \u00e4\u20ac\U0001F600")},
    {"fullday", false},
    {"startDate", "2027-03-01T09:00:00Z"},
    {"finishDate", "2027-03-01T09:30:00Z"},
    {"calendar", QJsonObject{{"guid", "{c}"},
                             {"class", "currentUser"},
                             {"parent", QJsonObject{{"guid", "{u}"}, {"type", "user"}}}}},
    {"participants", QJsonArray{"{u}", "{v}"}},
    {"tags", QJsonArray()},
    {"color", "ff5722"},
    {"recurrence", QJsonObject{{"rrules", QJsonArray{QJsonObject{{"freq", "WEEKLY"}, {"count", 3}}}},
                               {"exdates", QJsonArray{"2027-03-08T09:00:00Z"}}}},
};
// The new tail of a split series.
const QJsonObject SplitTail{
    {"guid", ""},
    {"name", "Weekly, from the third"},
    {"startDate", "2027-03-15T09:00:00Z"},
    {"calendar", QJsonObject{{"guid", "{c}"}}},
    {"recurrence", QJsonObject{{"rrules", QJsonArray{QJsonObject{{"freq", "WEEKLY"}}}}}},
};

} // namespace

class TestCalendarClient : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    // Qt Test calls this before every test function and again before every data row, unlike
    // initTestCase(), which runs once.
    void init();
    void cleanupTestCase();

    void pushIdsAndMappings();
    void rangeCoversBothDaysWhole_data();
    void rangeCoversBothDaysWhole();
    void requestsSendTheirParameters_data();
    void requestsSendTheirParameters();
    void slotsRunQueuedByName();
    void answersBecomeOneSignalEach_data();
    void answersBecomeOneSignalEach();
    void refusalsReachTheErrorSignalOnly_data();
    void refusalsReachTheErrorSignalOnly();
    void pushesBecomeSignals_data();
    void pushesBecomeSignals();

private:
    // A listening client of a new session that meets the stand-in.
    CalendarClient* client(const QStringList& extraIds = {});

    StandInServer m_standIn{Module, Functions};
    TaskAccount m_account;
};

void TestCalendarClient::initTestCase()
{
    // The zone is set before anything is started or any date is converted, and tzset() makes the C
    // library take it over. On 1 March Auckland is 13 hours ahead of UTC, so local midnight
    // converted to UTC would read 2027-02-28 11:00:00 and fail the range checks.
    qputenv("TZ", "Pacific/Auckland");
    tzset();
    if (const char* missing = TestServerSetup::missingTools(false))
        QSKIP(missing);
    QVERIFY(m_standIn.start(m_account));
}

void TestCalendarClient::init()
{
    // An answer scripted for one row would otherwise still be in place for the next, and a request
    // left over from a failed row would upset the next row's count of received requests.
    m_standIn.script->clear();
}

void TestCalendarClient::cleanupTestCase()
{
    m_standIn.stop();
}

CalendarClient* TestCalendarClient::client(const QStringList& extraIds)
{
    // Any extraIds are push ids of the form "module;function;event" to listen to besides the usual
    // ones. The result can be null, so callers check it before use, and they call setDone() when
    // they have finished with the client.
    return m_standIn.client<CalendarClient>(QStringLiteral("gina"), TaskAccount::password(), true, extraIds);
}

void TestCalendarClient::pushIdsAndMappings()
{
    // The order counts: the mapping numbers checked below, 0 and 1, are the positions of these ids
    // in the list.
    QCOMPARE(CalendarClient::pushIds(), QStringList({"CalendarServer;CalendarSetProperties;CalendarModified",
                                                     "CalendarServer;CalendarSaveEvent;SavedEvent"}));
    CalendarClient* calendars = client();
    QVERIFY(calendars);
    QCOMPARE(calendars->resolvePushMapping("CalendarSetProperties", "CalendarModified"), 0);
    QCOMPARE(calendars->resolvePushMapping("CalendarSaveEvent", "SavedEvent"), 1);
    // A delete sends the save's push; nothing else is mapped.
    QCOMPARE(calendars->resolvePushMapping("CalendarSaveEvent", "CalendarModified"), -1);
    // Function and event are matched as a pair. Both names here occur in a mapped id, but not in
    // the same one, so the result is -1.
    QCOMPARE(calendars->resolvePushMapping("CalendarSetProperties", "SavedEvent"), -1);
    QCOMPARE(calendars->resolvePushMapping("CalendarDeleteEvent", "SavedEvent"), -1);
    QCOMPARE(calendars->resolvePushMapping("CalendarGetEvents", "SavedEvent"), -1);
    calendars->setDone();
}

void TestCalendarClient::rangeCoversBothDaysWhole_data()
{
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QString>("fromText");
    QTest::addColumn<QString>("toText");

    const QDate day(2027, 3, 1);
    QTest::newRow("one day as both bounds") << day << day << "2027-03-01 00:00:00" << "2027-03-01 23:59:59";
    // Clocks go forward on this Sunday, so the local day has 23 hours. An end computed as the
    // start plus 24 hours less a second would land on 2027-09-27 00:59:59; the expected text shows
    // that the bounds come from the calendar date alone.
    QTest::newRow("local summer time, day of the change")
        << QDate(2027, 9, 26) << QDate(2027, 9, 26) << "2027-09-26 00:00:00" << "2027-09-26 23:59:59";
    QTest::newRow("across the year") << QDate(2026, 12, 31) << QDate(2027, 1, 1) << "2026-12-31 00:00:00"
                                     << "2027-01-01 23:59:59";
    QTest::newRow("leap day") << QDate(2028, 2, 29) << QDate(2028, 2, 29) << "2028-02-29 00:00:00"
                              << "2028-02-29 23:59:59";
    // A null QDate leaves its side open and is written as an empty text. The parameter itself
    // stays in the list, as the check of the names in the test shows.
    QTest::newRow("no start: open below") << QDate() << day << "" << "2027-03-01 23:59:59";
    QTest::newRow("no end: open above") << day << QDate() << "2027-03-01 00:00:00" << "";
    QTest::newRow("no bounds") << QDate() << QDate() << "" << "";
}

void TestCalendarClient::rangeCoversBothDaysWhole()
{
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(QString, fromText);
    QFETCH(QString, toText);

    // The static builder is checked first without a server, including the order of its two
    // parameters, which the at(0) and at(1) below rely on.
    const QList<EventData> params = CalendarClient::rangeParams(from, to);
    QCOMPARE(parameterNames(params), QStringList({"from", "to"}));
    QCOMPARE(params.at(0).value.toString(), fromText);
    QCOMPARE(params.at(1).value.toString(), toText);

    // Both requests with a range send it so.
    CalendarClient* calendars = client();
    QVERIFY(calendars);
    CalendarSignals seen(calendars);
    calendars->getCalendarEvents({"{c}"}, from, to);
    // Waiting for the answer and the empty queue before the next request keeps the two exchanges
    // apart, and the size check ends the row here if one of them is missing.
    QCOMPARE(seen.take(2).size(), 2);
    calendars->getAgenda("{u}", from, to);
    QCOMPARE(seen.take(2).size(), 2);
    calendars->setDone();
    const QList<StandInScript::Request> received = m_standIn.script->takeReceived();
    // Two requests were answered, so two must have been recorded. Without this count the loop
    // below would pass on an empty list.
    QCOMPARE(received.size(), 2);
    for (const StandInScript::Request& one : received) {
        QCOMPARE(one.values.value("from"), QVariant(fromText));
        QCOMPARE(one.values.value("to"), QVariant(toText));
    }
}

void TestCalendarClient::requestsSendTheirParameters_data()
{
    QTest::addColumn<int>("function");
    QTest::addColumn<QVariantList>("args");
    // The complete parameter map expected at the server, not a selection, so a parameter too many
    // fails a row just as a missing one does.
    QTest::addColumn<QVariantMap>("values");

    // An empty list is an argument like any other: the rows using it expect the parameter to
    // arrive with an empty list as its value, not to be left out.
    const QStringList none;
    QTest::newRow("list, own and all-projects calendars, guids only")
        << int(CalendarClient::ListCalendars) << QVariantList{none, none}
        << QVariantMap{{"contextGuids", none}, {"properties", none}};
    QTest::newRow("list by context with properties")
        << int(CalendarClient::ListCalendars)
        << QVariantList{QStringList{"{p1}", "{p2}"}, QStringList{"name", "color"}}
        << QVariantMap{{"contextGuids", QStringList{"{p1}", "{p2}"}}, {"properties", QStringList{"name", "color"}}};
    QTest::newRow("get properties")
        << int(CalendarClient::GetCalendarProperties)
        << QVariantList{QStringList{"{c1}", "{c2}"}, QStringList{"name", "subscribedUsers"}}
        << QVariantMap{{"guids", QStringList{"{c1}", "{c2}"}}, {"properties", QStringList{"name", "subscribedUsers"}}};
    // The guid argument and the separate values are folded into one map, which is sent as the
    // single element of the "objects" list.
    QTest::newRow("set properties: one object with guid and values")
        << int(CalendarClient::SetCalendarProperties)
        << QVariantList{"{c}", QVariantMap{{"color", "ff5722"}, {"subscribedUsers", QStringList{"{u}"}}}}
        << QVariantMap{{"objects", QVariantList{QVariantMap{{"guid", "{c}"},
                                                            {"color", "ff5722"},
                                                            {"subscribedUsers", QStringList{"{u}"}}}}}};
    // Even with nothing to set, the object is sent with its guid alone; the client does not drop
    // the request.
    QTest::newRow("set properties without values")
        << int(CalendarClient::SetCalendarProperties) << QVariantList{"{c}", QVariantMap()}
        << QVariantMap{{"objects", QVariantList{QVariantMap{{"guid", "{c}"}}}}};
    // The source parameter is present as an empty map, so a receiver can count on both keys in a
    // plain save too.
    QTest::newRow("save, no source: an empty one is sent")
        << int(CalendarClient::SaveCalendarEvent) << QVariantList{Series, QJsonObject()}
        << QVariantMap{{"tgtEvent", Series.toVariantMap()}, {"srcEvent", QVariantMap()}};
    // The tail is the target and has an empty guid, while the shortened series is the source and
    // keeps "{e1}". Swapping the arguments would swap the two roles at the server.
    QTest::newRow("save a split: the new tail and the shortened series")
        << int(CalendarClient::SaveCalendarEvent) << QVariantList{SplitTail, Series}
        << QVariantMap{{"tgtEvent", SplitTail.toVariantMap()}, {"srcEvent", Series.toVariantMap()}};
    QTest::newRow("events of one day")
        << int(CalendarClient::GetCalendarEvents)
        << QVariantList{QStringList{"{c}"}, QDate(2027, 3, 1), QDate(2027, 3, 1)}
        << QVariantMap{{"calendarGuids", QStringList{"{c}"}},
                       {"from", "2027-03-01 00:00:00"},
                       {"to", "2027-03-01 23:59:59"}};
    // The repeated "{c1}" arrives twice and in its place: the client neither removes duplicates
    // nor sorts. The end of the month shows the last day included up to its final second.
    QTest::newRow("events of repeated calendars, a month")
        << int(CalendarClient::GetCalendarEvents)
        << QVariantList{QStringList{"{c1}", "{c2}", "{c1}"}, QDate(2027, 2, 1), QDate(2027, 2, 28)}
        << QVariantMap{{"calendarGuids", QStringList{"{c1}", "{c2}", "{c1}"}},
                       {"from", "2027-02-01 00:00:00"},
                       {"to", "2027-02-28 23:59:59"}};
    QTest::newRow("events of no calendar, open range")
        << int(CalendarClient::GetCalendarEvents) << QVariantList{none, QDate(), QDate()}
        << QVariantMap{{"calendarGuids", none}, {"from", ""}, {"to", ""}};
    QTest::newRow("delete") << int(CalendarClient::DeleteCalendarEvent) << QVariantList{"{e}"}
                            << QVariantMap{{"guid", "{e}"}};
    // The client does not hold back an empty guid; the request goes out and the answer is left to
    // the server.
    QTest::newRow("delete with an empty guid")
        << int(CalendarClient::DeleteCalendarEvent) << QVariantList{""} << QVariantMap{{"guid", ""}};
    QTest::newRow("agenda: the guid unchanged")
        << int(CalendarClient::GetAgenda)
        << QVariantList{"{0f8fad5b-d9cb-469f-a165-70867728950e}", QDate(2027, 3, 1), QDate(2027, 3, 7)}
        << QVariantMap{{"userGuid", "{0f8fad5b-d9cb-469f-a165-70867728950e}"},
                       {"from", "2027-03-01 00:00:00"},
                       {"to", "2027-03-07 23:59:59"}};
}

void TestCalendarClient::requestsSendTheirParameters()
{
    QFETCH(int, function);
    QFETCH(QVariantList, args);
    QFETCH(QVariantMap, values);

    CalendarClient* calendars = client();
    QVERIFY(calendars);
    CalendarSignals seen(calendars);
    request(calendars, function, args);
    // Answered: one signal, then the empty queue.
    const QList<QVariantList> answered = seen.take(2);
    QCOMPARE(answered.size(), 2);
    QCOMPARE(answered.last(), QVariantList{"sigQueueEmpty"});
    calendars->setDone();
    const StandInScript::Request received = m_standIn.takeOneReceived();
    // The lookup by number works because Functions keeps the order of the enum. A wrong function
    // name would show here even if the parameters happened to match.
    QCOMPARE(received.function, Functions.at(function));
    QCOMPARE(received.values, values);
}

void TestCalendarClient::slotsRunQueuedByName()
{
    // A consumer in another thread, or QML, calls the slots through the meta-object system.
    CalendarClient* calendars = client();
    QVERIFY(calendars);
    CalendarSignals seen(calendars);
    const QList<EventData> values{EventData(QStringLiteral("name"), QStringLiteral("Team"))};
    // A true result means that the slot was found and the call posted, not that it ran; its effect
    // appears once take() waits for it.
    QVERIFY(QMetaObject::invokeMethod(calendars, "setCalendarProperties", Qt::QueuedConnection,
                                      Q_ARG(QString, QStringLiteral("{c}")),
                                      Q_ARG(QList<AppServer::EventData>, values)));
    QCOMPARE(seen.take(2), QList<QVariantList>({{"sigSetCalendarProperties"}, {"sigQueueEmpty"}}));
    QVERIFY(QMetaObject::invokeMethod(calendars, "getAgenda", Qt::QueuedConnection,
                                      Q_ARG(QString, QStringLiteral("{u}")), Q_ARG(QDate, QDate(2027, 3, 1)),
                                      Q_ARG(QDate, QDate(2027, 3, 1))));
    // The default answer holds no objects, and the agenda signal then carries an empty array,
    // unlike the signal of setCalendarProperties, which has no argument at all.
    QCOMPARE(seen.take(2), QList<QVariantList>({{"sigGetAgenda", QJsonArray()}, {"sigQueueEmpty"}}));
    calendars->setDone();
    const QList<StandInScript::Request> received = m_standIn.script->takeReceived();
    QCOMPARE(received.size(), 2);
    QCOMPARE(received.at(0).values.value("objects"),
             QVariant(QVariantList{QVariantMap{{"guid", "{c}"}, {"name", "Team"}}}));
    QCOMPARE(received.at(1).values.value("userGuid"), QVariant("{u}"));
}

void TestCalendarClient::answersBecomeOneSignalEach_data()
{
    QTest::addColumn<int>("function");
    QTest::addColumn<QVariantMap>("answer");
    // The expected log entry: the signal's name, followed by its arguments if it has any.
    QTest::addColumn<QVariantList>("signal");

    // The three list entries differ in shape: "properties" is a single map in the first two and a
    // list of maps in the third. The client has to pass both on as they are.
    const QVariantMap own{{"context", "currentUser"}, {"properties", QVariantMap{{"guid", "{c}"}, {"name", "Gina"}}}};
    const QVariantMap all{{"context", "allProjects"}, {"properties", QVariantMap{{"guid", "{a}"}}}};
    const QVariantMap byContext{
        {"contextGuid", "{p}"},
        {"properties", QVariantList{QVariantMap{{"guid", "{c1}"}}, QVariantMap{{"guid", "{c2}"}}}}};
    const QVariantMap calendar{{"guid", "{c}"}, {"name", "Gina Rauch"}, {"color", "2196f3"}};
    const QVariantMap event{{"guid", "{e}"},
                            {"name", "Sync"},
                            {"startDate", "2027-03-01 09:00:00"},
                            {"recurrence", QVariantMap{{"rrules", QVariantList{QVariantMap{{"freq", "WEEKLY"}}}}}},
                            {"writeAccess", false}};
    const QVariantMap foreign{{"calendarGuid", "{c}"}, {"events", QVariantList{event}}, {"writeAccess", false}};
    // This entry has no "writeAccess" and an empty event list. The expected array shows that the
    // client neither adds the missing key nor drops an entry without events.
    const QVariantMap ownEntry{{"calendarGuid", "{o}"}, {"events", QVariantList()}};
    const auto array = [](const QVariantList& list) { return QJsonArray::fromVariantList(list); };

    QTest::newRow("list") << int(CalendarClient::ListCalendars) << QVariantMap{{"objects", QVariantList{own, all}}}
                          << QVariantList{"sigCalendarList", array({own, all})};
    QTest::newRow("list by context") << int(CalendarClient::ListCalendars)
                                     << QVariantMap{{"objects", QVariantList{byContext}}}
                                     << QVariantList{"sigCalendarList", array({byContext})};
    QTest::newRow("list, empty objects") << int(CalendarClient::ListCalendars)
                                         << QVariantMap{{"objects", QVariantList()}}
                                         << QVariantList{"sigCalendarList", QJsonArray()};
    // An answer without "objects" gives the same signal as one with an empty list, so a consumer
    // has no third case to handle.
    QTest::newRow("list, no objects")
        << int(CalendarClient::ListCalendars) << QVariantMap() << QVariantList{"sigCalendarList", QJsonArray()};
    QTest::newRow("get properties") << int(CalendarClient::GetCalendarProperties)
                                    << QVariantMap{{"objects", QVariantList{calendar}}}
                                    << QVariantList{"sigGetCalendarProperties", array({calendar})};
    QTest::newRow("get properties, no objects") << int(CalendarClient::GetCalendarProperties) << QVariantMap()
                                                << QVariantList{"sigGetCalendarProperties", QJsonArray()};
    QTest::newRow("set properties: no arguments, whatever the answer holds")
        << int(CalendarClient::SetCalendarProperties) << QVariantMap{{"objects", QVariantList{calendar}}}
        << QVariantList{"sigSetCalendarProperties"};
    QTest::newRow("events") << int(CalendarClient::GetCalendarEvents)
                            << QVariantMap{{"objects", QVariantList{foreign, ownEntry}}}
                            << QVariantList{"sigGetCalendarEvents", array({foreign, ownEntry})};
    QTest::newRow("events, empty objects") << int(CalendarClient::GetCalendarEvents)
                                           << QVariantMap{{"objects", QVariantList()}}
                                           << QVariantList{"sigGetCalendarEvents", QJsonArray()};
    // The entries are in the opposite order to the events row above, so the two rows together show
    // that the order of the answer is kept.
    QTest::newRow("agenda") << int(CalendarClient::GetAgenda)
                            << QVariantMap{{"objects", QVariantList{ownEntry, foreign}}}
                            << QVariantList{"sigGetAgenda", array({ownEntry, foreign})};
    QTest::newRow("agenda, no objects")
        << int(CalendarClient::GetAgenda) << QVariantMap() << QVariantList{"sigGetAgenda", QJsonArray()};
    // A save or delete confirms without arguments, whatever its answer carries.
    QTest::newRow("save") << int(CalendarClient::SaveCalendarEvent) << QVariantMap{{"objects", QVariantList{event}}}
                          << QVariantList{"sigSaveCalendarEvent"};
    QTest::newRow("delete") << int(CalendarClient::DeleteCalendarEvent)
                            << QVariantMap{{"objects", QVariantList{event}}} << QVariantList{"sigDeleteCalendarEvent"};
}

void TestCalendarClient::answersBecomeOneSignalEach()
{
    QFETCH(int, function);
    QFETCH(QVariantMap, answer);
    QFETCH(QVariantList, signal);

    m_standIn.script->answer(Functions.at(function), answer);
    CalendarClient* calendars = client();
    QVERIFY(calendars);
    CalendarSignals seen(calendars);
    request(calendars, function, someArgs(function));
    const QList<QVariantList> expected{signal, {"sigQueueEmpty"}};
    QCOMPARE(seen.take(expected.size()), expected);
    // The expected entries have been taken by now, so anything that turns up within 200 ms is a
    // second signal for the same answer and fails the row.
    QVERIFY(!seen.wait(1, 200));
    calendars->setDone();
    QCOMPARE(m_standIn.takeOneReceived().function, Functions.at(function));
}

void TestCalendarClient::refusalsReachTheErrorSignalOnly_data()
{
    QTest::addColumn<int>("function");
    QTest::addColumn<int>("code");

    const int parameter = DispatchResult::ParameterError;
    const int exec = DispatchResult::ExecError;
    const int denied = DispatchResult::AccessDenied;
    QTest::newRow("list failed") << int(CalendarClient::ListCalendars) << exec;
    QTest::newRow("properties without guids") << int(CalendarClient::GetCalendarProperties) << parameter;
    QTest::newRow("set without objects") << int(CalendarClient::SetCalendarProperties) << parameter;
    QTest::newRow("set denied") << int(CalendarClient::SetCalendarProperties) << denied;
    QTest::newRow("save denied") << int(CalendarClient::SaveCalendarEvent) << denied;
    QTest::newRow("save stored nothing") << int(CalendarClient::SaveCalendarEvent) << exec;
    QTest::newRow("events failed") << int(CalendarClient::GetCalendarEvents) << exec;
    QTest::newRow("delete without guid") << int(CalendarClient::DeleteCalendarEvent) << parameter;
    QTest::newRow("delete denied") << int(CalendarClient::DeleteCalendarEvent) << denied;
    QTest::newRow("agenda of no user") << int(CalendarClient::GetAgenda) << parameter;
    QTest::newRow("agenda of a colleague without write_user") << int(CalendarClient::GetAgenda) << denied;
}

void TestCalendarClient::refusalsReachTheErrorSignalOnly()
{
    QFETCH(int, function);
    QFETCH(int, code);

    // The refusal carries objects: none of them may reach an answer signal.
    const QString name = Functions.at(function);
    m_standIn.script->answer(name, {{"objects", QVariantList{QVariantMap{{"guid", "{c}"}}}}}, code);
    CalendarClient* calendars = client();
    QVERIFY(calendars);
    CalendarSignals seen(calendars);
    request(calendars, function, someArgs(function));
    // The refused request still leaves the queue, so sigQueueEmpty follows the error just as it
    // follows an answer. An answer signal emitted by mistake would stand between or before the two
    // and break the comparison.
    QCOMPARE(seen.take(2), QList<QVariantList>({{"sigError"}, {"sigQueueEmpty"}}));
    QVERIFY(!seen.wait(1, 200));
    calendars->setDone();
    QCOMPARE(m_standIn.takeOneReceived().function, name);
}

void TestCalendarClient::pushesBecomeSignals_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("event");
    QTest::addColumn<QVariantMap>("data");
    // An empty list means that the push must not become a signal.
    QTest::addColumn<QVariantList>("signal");

    const QVariantMap modified{{"guid", "{c}"}, {"requestUserGuid", "{u}"}};
    QTest::newRow("calendar modified") << "CalendarSetProperties" << "CalendarModified" << modified
                                       << QVariantList{"sigPushCalendarModified", "{c}", "{u}"};
    // Missing values do not suppress the signal; they arrive as empty texts, so a receiver has to
    // cope with an empty guid.
    QTest::newRow("calendar modified, values missing") << "CalendarSetProperties" << "CalendarModified"
                                                       << QVariantMap()
                                                       << QVariantList{"sigPushCalendarModified", "", ""};
    // A push that also names an event still hands on the requesting user.
    QTest::newRow("saved event: the requester, not the event")
        << "CalendarSaveEvent" << "SavedEvent" << QVariantMap{{"guid", "{e}"}, {"requestUserGuid", "{u}"}}
        << QVariantList{"sigPushCalendarEventChanged", "{u}"};
    QTest::newRow("saved event, requester missing")
        << "CalendarSaveEvent" << "SavedEvent" << QVariantMap() << QVariantList{"sigPushCalendarEventChanged", ""};
    // Listened to, but not a pair of the mapping.
    QTest::newRow("the save's event name under set properties")
        << "CalendarSetProperties" << "SavedEvent" << modified << QVariantList();
    QTest::newRow("the set's event name under save")
        << "CalendarSaveEvent" << "CalendarModified" << modified << QVariantList();
    QTest::newRow("a function without pushes") << "CalendarDeleteEvent" << "SavedEvent" << modified
                                               << QVariantList();
}

void TestCalendarClient::pushesBecomeSignals()
{
    QFETCH(QString, function);
    QFETCH(QString, event);
    QFETCH(QVariantMap, data);
    QFETCH(QVariantList, signal);

    // Listening to the row's own id lets an unmapped pair reach the client at all; otherwise its
    // silence would prove nothing about the mapping. For the mapped rows this repeats an id of
    // pushIds(), and still a single signal is expected.
    CalendarClient* calendars = client({QStringLiteral("CalendarServer;%1;%2").arg(function, event)});
    QVERIFY(calendars);
    CalendarSignals seen(calendars);
    QCOMPARE(m_standIn.raise(function, event, data), 0);
    if (signal.isEmpty()) {
        // Pushes arrive in order: a mapped one after it shows that the first came and went.
        QCOMPARE(m_standIn.raise("CalendarSaveEvent", "SavedEvent", {{"requestUserGuid", "{after}"}}), 0);
        // The marker becomes the expected first entry. For "CalendarDeleteEvent" with
        // "SavedEvent", a signal wrongly made from the first push would carry "{u}" or another
        // name, come before "{after}" and fail the comparison.
        signal = QVariantList{"sigPushCalendarEventChanged", "{after}"};
    }
    QCOMPARE(seen.take(1), QList<QVariantList>{signal});
    // This catches a push that is delivered twice, and in the unmapped rows a late signal behind
    // the marker.
    QVERIFY(!seen.wait(1, 200));
    calendars->setDone();
}

// The guiless variant creates a QCoreApplication, which gives the tests the event loop that queued
// calls and signals need without requiring a display.
QTEST_GUILESS_MAIN(TestCalendarClient)
#include "tst_calendarclient.moc"
