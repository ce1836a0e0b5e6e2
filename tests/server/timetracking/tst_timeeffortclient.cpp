// TimeEffortClient against a real server whose sessions meet a stand-in that takes the name
// "TimeEffortServer" (it records what arrives and answers as scripted): the parameters each
// request sends, the one signal each answer becomes (a refused create or move with blocking
// efforts included), and the signals the seven effort pushes become.

#include "timetracking/timeeffortclient.h"

#include "protocol/dispatchresult.h"
#include "protocol/responseevent.h"
#include "support/parameternames.h"
#include "support/signallog.h"
#include "support/standinserver.h"
#include "support/taskaccount.h"
#include "support/testserversetup.h"
#include "support/toeventdata.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

using namespace AppServer;

namespace {

// Upper bound in milliseconds for takeComparable, which hands it to take as the timeout.
constexpr int Wait = 10000;
const QString Module = QStringLiteral("TimeEffortServer");
// Indexed with TimeEffortClient's function values, as in
// Functions.at(TimeEffortClient::CreateTimeEffort), so the order has to follow that enum. An entry
// out of place would script the answer for one function while the client calls another.
const QStringList Functions{"TimeEffortCreate", "TimeEffortDelete",  "TimeEffortGetProperties",
                            "TimeEffortList",   "TimeEffortToggle",  "TimeEffortMerge",
                            "TimeEffortMove",   "TimeEffortSetProperties", "TimeEffortSetTag"};

// Every signal of a TimeEffortClient in order, as its name followed by its arguments.
class EffortSignals : public SignalLog
{
public:
    // Construct this before sending a request, because a signal emitted earlier is not logged. A
    // new signal of the client has to be added here too, or the checks for exactly one signal
    // cannot notice it. Failures such as sigError come in through recordFailures.
    explicit EffortSignals(TimeEffortClient* client)
    {
        record(client, &TimeEffortClient::sigTimeEffortList);
        record(client, &TimeEffortClient::sigTimeEffortCreated);
        record(client, &TimeEffortClient::sigTimeEffortDeleted);
        record(client, &TimeEffortClient::sigGetTimeEffortProperties);
        record(client, &TimeEffortClient::sigSetTimeEffortProperties);
        record(client, &TimeEffortClient::sigTimeEffortToggled);
        record(client, &TimeEffortClient::sigTimeEffortMerged);
        record(client, &TimeEffortClient::sigTimeEffortMoved);
        record(client, &TimeEffortClient::sigTimeEffortTagSet);
        record(client, &TimeEffortClient::sigPushTimeEffortCreated);
        record(client, &TimeEffortClient::sigPushTimeEffortDeleted);
        record(client, &TimeEffortClient::sigPushTimeEffortToggled);
        record(client, &TimeEffortClient::sigPushTimeEffortMerged);
        record(client, &TimeEffortClient::sigPushTimeEffortMoved);
        record(client, &TimeEffortClient::sigPushTimeEffortModified);
        record(client, &TimeEffortClient::sigPushTimeEffortTagSet);
        record(client, &TimeEffortClient::sigErrorBlockingEfforts);
        recordFailures(client);
    }

    // As take, with the answer copy of sigSetTimeEffortProperties replaced by its named data.
    QList<QVariantList> takeComparable(int count, int timeoutMs = Wait)
    {
        // The values are a local copy, so the loop can rewrite entries in place and leave the
        // order of the signals as take returned it.
        QList<QVariantList> values = take(count, timeoutMs);
        for (QVariantList& signal : values) {
            // Entry 0 is the name of the signal and its arguments follow from entry 1. Signals
            // other than this one can already be compared by value.
            if (signal.value(0) != QStringLiteral("sigSetTimeEffortProperties"))
                continue;
            // A shared pointer would compare by address, which no expected row could state. A null
            // pointer leaves the data empty and so ends up as an empty map, which differs from any
            // row that expects values.
            const auto answer = signal.value(1).value<QSharedPointer<ResponseEvent>>();
            QList<EventData> data;
            if (answer)
                answer->allData(&data);
            // Keying by name drops the order of the answer's data, and a repeated name would keep
            // its last value. An answer with guid "{e}" and modified 2 becomes {"guid": "{e}",
            // "modified": 2}.
            QVariantMap named;
            for (const EventData& entry : qAsConst(data))
                named.insert(entry.name, entry.value);
            signal[1] = named;
        }
        return values;
    }
};

// Calls the request method of function with args in the order of its parameters.
void request(TimeEffortClient* client, int function, const QVariantList& args)
{
    // value(i) beyond the end gives an invalid variant and therefore an empty text, so a caller
    // may pass fewer arguments than the request has parameters.
    const auto text = [&args](int i) { return args.value(i).toString(); };
    // A missing entry, or a text that is no date such as "{a}", turns into an invalid QDateTime. A
    // real QDateTime keeps its offset, so the conversion to UTC is left to the client.
    const auto date = [&args](int i) { return args.value(i).toDateTime(); };
    switch (function) {
    // Begin and end come first, then the source, context and creator guids.
    case TimeEffortClient::CreateTimeEffort:
        client->createTimeEffort(date(0), date(1), text(2), text(3), text(4));
        break;
    case TimeEffortClient::DeleteTimeEffort:
        client->deleteTimeEffort(text(0), text(1));
        break;
    case TimeEffortClient::GetTimeEffortProperties:
        client->getTimeEffortProperties(args.value(0).toStringList(), args.value(1).toStringList());
        break;
    // Nine arguments: source, context, creator, start, finish, properties, comment filter, full
    // text filter and tags. The rows of listSendsItsFilter_data use the same positions.
    case TimeEffortClient::ListTimeEfforts:
        client->listTimeEfforts(text(0), text(1), text(2), date(3), date(4), args.value(5).toStringList(), text(6),
                                text(7), args.value(8).toStringList());
        break;
    case TimeEffortClient::ToggleTimeEffort:
        client->toggleTimeEffort(text(0), text(1), text(2));
        break;
    case TimeEffortClient::MergeTimeEfforts:
        client->mergeTimeEfforts(text(0), text(1), text(2));
        break;
    case TimeEffortClient::MoveTimeEffort:
        client->moveTimeEffort(text(0), date(1), date(2));
        break;
    // The guid stays apart from the properties here. The client joins the two into one object,
    // which the "set properties" row checks.
    case TimeEffortClient::SetTimeEffortProperties:
        client->setTimeEffortProperties(text(0), toEventData(args.value(1).toMap()));
        break;
    case TimeEffortClient::SetTimeEffortTag:
        client->setTimeEffortTag(text(0), text(1));
        break;
    // QFAIL marks the test as failed but returns from this helper only, so the calling test still
    // runs on to its next check.
    default:
        QFAIL("no such function");
    }
}

// Some arguments each request accepts, for answers whose request does not matter.
QVariantList someArgs(int function)
{
    // A plain text converts to an empty map, so setting properties gets a real one, and reading
    // them gets proper lists. The three texts of the default case fit the rest: create reads the
    // first two as invalid dates, delete ignores the third, and list finds its later arguments
    // empty.
    switch (function) {
    case TimeEffortClient::GetTimeEffortProperties:
        return {QStringList{"{e}"}, QStringList{"comment"}};
    case TimeEffortClient::SetTimeEffortProperties:
        return {"{e}", QVariantMap{{"comment", "x"}}};
    default:
        return {"{a}", "{b}", "{c}"};
    }
}

// Half past midnight at one hour east of UTC is 23:30 on 28 February in UTC. The day and the month
// change along with the hour, so a date sent without conversion cannot pass by chance.
const QDateTime EastOfUtc(QDate(2027, 3, 1), QTime(0, 30), Qt::OffsetFromUTC, 3600);
// Already in UTC, so it must arrive unchanged. It has no milliseconds, which lets it survive the
// trip through whole seconds since the epoch in the list answers.
const QDateTime Utc(QDate(2027, 3, 1), QTime(10, 15, 5), Qt::UTC);

} // namespace

class TestTimeEffortClient : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void pushIdsAndMappings();
    void listSendsItsFilter_data();
    void listSendsItsFilter();
    void requestsSendTheirParameters_data();
    void requestsSendTheirParameters();
    void answersBecomeOneSignalEach_data();
    void answersBecomeOneSignalEach();
    void propertyRequestsHandBackTheirGuid();
    void pushesBecomeSignals_data();
    void pushesBecomeSignals();

private:
    // A listening client of a new session that meets the stand-in.
    TimeEffortClient* client();

    // Initialised from the constants above, which exist before main creates the test object. Tests
    // use its script to set answers and takeOneReceived to see what the client sent.
    StandInServer m_standIn{Module, Functions};
    TaskAccount m_account;
};

void TestTimeEffortClient::initTestCase()
{
    // missingTools gives null when the tests can run and otherwise the text for the skip. A skip
    // here skips the whole test case, not just this function.
    if (const char* missing = TestServerSetup::missingTools(false))
        QSKIP(missing);
    QVERIFY(m_standIn.start(m_account));
}

void TestTimeEffortClient::init()
{
    // Qt Test calls init before every row as well as every test function, so an answer scripted
    // for one row cannot reach the next.
    m_standIn.script->clear();
}

void TestTimeEffortClient::cleanupTestCase()
{
    m_standIn.stop();
}

TimeEffortClient* TestTimeEffortClient::client()
{
    // The result can be null, so callers check it with QVERIFY before use. They also end the
    // client with setDone() when they are through.
    return m_standIn.client<TimeEffortClient>(QStringLiteral("gina"), TaskAccount::password(), true);
}

void TestTimeEffortClient::pushIdsAndMappings()
{
    // The position of a pair is the number that resolvePushMapping must return for it, and also
    // its place in pushIds(). The event for TimeEffortSetProperties is TimeEffortModified, so
    // event names cannot be derived from function names.
    const QList<QPair<QString, QString>> pushes{
        {"TimeEffortCreate", "TimeEffortCreated"},      {"TimeEffortDelete", "TimeEffortDeleted"},
        {"TimeEffortToggle", "TimeEffortToggled"},      {"TimeEffortMerge", "TimeEffortMerged"},
        {"TimeEffortMove", "TimeEffortMoved"},          {"TimeEffortSetProperties", "TimeEffortModified"},
        {"TimeEffortSetTag", "TimeEffortTagSet"},
    };
    // An id joins module, function and event with semicolons, for example
    // "TimeEffortServer;TimeEffortCreate;TimeEffortCreated".
    QStringList ids;
    for (const auto& push : pushes)
        ids << QStringLiteral("TimeEffortServer;%1;%2").arg(push.first, push.second);
    // Comparing whole lists fixes the order and the number of ids, not only their presence.
    QCOMPARE(TimeEffortClient::pushIds(), ids);

    TimeEffortClient* efforts = client();
    QVERIFY(efforts);
    // Moving an effort, for example, is the fifth pair and must resolve to 4.
    for (int index = 0; index < pushes.size(); ++index)
        QCOMPARE(efforts->resolvePushMapping(pushes.at(index).first, pushes.at(index).second), index);
    // Events of another function, and functions that push nothing, are not mapped.
    QCOMPARE(efforts->resolvePushMapping("TimeEffortCreate", "TimeEffortDeleted"), -1);
    QCOMPARE(efforts->resolvePushMapping("TimeEffortList", "TimeEffortCreated"), -1);
    QCOMPARE(efforts->resolvePushMapping("TimeEffortGetProperties", "TimeEffortModified"), -1);
    efforts->setDone();
}

void TestTimeEffortClient::listSendsItsFilter_data()
{
    // A row holds the arguments in the order request() expects, the parameter names in the order
    // they must be built, and the values by name. The names need a column of their own because a
    // QVariantMap sorts its keys and cannot show the order.
    QTest::addColumn<QVariantList>("args");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QVariantMap>("values");

    // An invalid date and an empty list stand for a filter that is not set.
    const QDateTime null;
    const QStringList none;
    // The source guid is sent even when it is empty. The other filters are left out when empty, so
    // the server sees no blank creator or date.
    QTest::newRow("nothing set: the empty source only")
        << QVariantList{"", "", "", null, null, none, "", "", none} << QStringList{"srcObjectGuid"}
        << QVariantMap{{"srcObjectGuid", ""}};
    QTest::newRow("by context, source empty")
        << QVariantList{"", "{p}", "", null, null, none, "", "", none} << QStringList{"srcObjectGuid", "contextGuid"}
        << QVariantMap{{"srcObjectGuid", ""}, {"contextGuid", "{p}"}};
    // Dates travel as text without an offset, so both have to be in UTC: 00:30 at +01:00 arrives
    // as 23:30 of the day before.
    QTest::newRow("a colleague's week, dates in UTC")
        << QVariantList{"", "", "{u}", EastOfUtc, Utc, none, "", "", none}
        << QStringList{"srcObjectGuid", "creatorGuid", "startDate", "finishDate"}
        << QVariantMap{{"srcObjectGuid", ""},
                       {"creatorGuid", "{u}"},
                       {"startDate", "2027-02-28 23:30:00"},
                       {"finishDate", "2027-03-01 10:15:05"}};
    // Each date is decided on its own, so a missing finish neither drops the start nor adds an
    // empty finishDate.
    QTest::newRow("a start date alone")
        << QVariantList{"{t}", "", "", Utc, null, none, "", "", none} << QStringList{"srcObjectGuid", "startDate"}
        << QVariantMap{{"srcObjectGuid", "{t}"}, {"startDate", "2027-03-01 10:15:05"}};
    // The properties and the tags arrive as lists, the two text filters as plain texts.
    QTest::newRow("properties and filters")
        << QVariantList{"{t}", "", "", null, null, QStringList{"comment", "tag"}, "fix", "login page",
                        QStringList{"{g1}", "{g2}"}}
        << QStringList{"srcObjectGuid", "queryProperties", "commentFilter", "fullTextFilter", "tagFilter"}
        << QVariantMap{{"srcObjectGuid", "{t}"},
                       {"queryProperties", QStringList{"comment", "tag"}},
                       {"commentFilter", "fix"},
                       {"fullTextFilter", "login page"},
                       {"tagFilter", QStringList{"{g1}", "{g2}"}}};
    // With all nine filters set, this row fixes the complete order of the names.
    QTest::newRow("everything")
        << QVariantList{"{t}", "{p}", "{u}", Utc, Utc, QStringList{"duration"}, "a", "b", QStringList{"{g}"}}
        << QStringList{"srcObjectGuid", "contextGuid", "creatorGuid", "startDate", "finishDate",
                       "queryProperties", "commentFilter", "fullTextFilter", "tagFilter"}
        << QVariantMap{{"srcObjectGuid", "{t}"},
                       {"contextGuid", "{p}"},
                       {"creatorGuid", "{u}"},
                       {"startDate", "2027-03-01 10:15:05"},
                       {"finishDate", "2027-03-01 10:15:05"},
                       {"queryProperties", QStringList{"duration"}},
                       {"commentFilter", "a"},
                       {"fullTextFilter", "b"},
                       {"tagFilter", QStringList{"{g}"}}};
}

void TestTimeEffortClient::listSendsItsFilter()
{
    QFETCH(QVariantList, args);
    QFETCH(QStringList, names);
    QFETCH(QVariantMap, values);

    // listParams is static, so the order of the filter can be checked before a client exists. The
    // columns flag is not part of its result and is expected only in the request itself.
    QCOMPARE(parameterNames(TimeEffortClient::listParams(
                 args.at(0).toString(), args.at(1).toString(), args.at(2).toString(), args.at(3).toDateTime(),
                 args.at(4).toDateTime(), args.at(5).toStringList(), args.at(6).toString(), args.at(7).toString(),
                 args.at(8).toStringList())),
             names);
    TimeEffortClient* efforts = client();
    QVERIFY(efforts);
    EffortSignals seen(efforts);
    request(efforts, TimeEffortClient::ListTimeEfforts, args);
    // Nothing is scripted for this request, and the answer it gets still becomes the list signal,
    // with no efforts and an invalid server time.
    QCOMPARE(seen.take(1), QList<QVariantList>({{"sigTimeEffortList", QJsonArray(), QDateTime()}}));
    efforts->setDone();
    const StandInScript::Request received = m_standIn.takeOneReceived();
    QCOMPARE(received.function, QStringLiteral("TimeEffortList"));
    // Beside the filter, the request asks for the efforts by column.
    values.insert("columns", true);
    // The maps are compared whole, so a parameter too many fails just as a missing one does.
    QCOMPARE(received.values, values);
}

void TestTimeEffortClient::requestsSendTheirParameters_data()
{
    // The column holds an int, and Qt Test checks the type of each streamed value, which is why
    // the rows cast the enum values.
    QTest::addColumn<int>("function");
    QTest::addColumn<QVariantList>("args");
    QTest::addColumn<QString>("serverFunction");
    QTest::addColumn<QVariantMap>("values");

    const QDateTime null;
    QTest::newRow("create, dates in UTC")
        << int(TimeEffortClient::CreateTimeEffort) << QVariantList{EastOfUtc, Utc, "{t}", "{p}", "{u}"}
        << "TimeEffortCreate"
        << QVariantMap{{"beginDateTime", "2027-02-28 23:30:00"},
                       {"endDateTime", "2027-03-01 10:15:05"},
                       {"srcObjGuid", "{t}"},
                       {"contextGuid", "{p}"},
                       {"creatorGuid", "{u}"}};
    // Unlike the list filter, create leaves nothing out: an invalid date and an empty guid are
    // both sent as empty texts.
    QTest::newRow("create sends empty values too")
        << int(TimeEffortClient::CreateTimeEffort) << QVariantList{null, null, "", "", ""} << "TimeEffortCreate"
        << QVariantMap{{"beginDateTime", ""}, {"endDateTime", ""}, {"srcObjGuid", ""}, {"contextGuid", ""},
                       {"creatorGuid", ""}};
    QTest::newRow("delete") << int(TimeEffortClient::DeleteTimeEffort) << QVariantList{"{e}", "{p}"}
                            << "TimeEffortDelete" << QVariantMap{{"guid", "{e}"}, {"srcObjGuid", "{p}"}};
    QTest::newRow("get properties")
        << int(TimeEffortClient::GetTimeEffortProperties)
        << QVariantList{QStringList{"{e1}", "{e2}"}, QStringList{"comment", "startDate"}} << "TimeEffortGetProperties"
        << QVariantMap{{"guids", QStringList{"{e1}", "{e2}"}}, {"properties", QStringList{"comment", "startDate"}}};
    // The guid and the properties are merged into a single object inside a list, so "{e}" with
    // comment "review" becomes one entry that holds both.
    QTest::newRow("set properties")
        << int(TimeEffortClient::SetTimeEffortProperties)
        << QVariantList{"{e}", QVariantMap{{"comment", "review"}}} << "TimeEffortSetProperties"
        << QVariantMap{{"objects", QVariantList{QVariantMap{{"guid", "{e}"}, {"comment", "review"}}}}};
    // Toggle drops an empty tag and an empty comment, and sends the source alone.
    QTest::newRow("toggle, source only") << int(TimeEffortClient::ToggleTimeEffort) << QVariantList{"{t}", "", ""}
                                         << "TimeEffortToggle" << QVariantMap{{"srcObjGuid", "{t}"}};
    QTest::newRow("toggle with tag and comment")
        << int(TimeEffortClient::ToggleTimeEffort) << QVariantList{"{t}", "{g}", "call with Anna"}
        << "TimeEffortToggle" << QVariantMap{{"srcObjGuid", "{t}"}, {"tagGuid", "{g}"}, {"comment", "call with Anna"}};
    // Tag and comment are judged separately, so an empty tag does not take the comment with it.
    QTest::newRow("toggle with comment, no tag")
        << int(TimeEffortClient::ToggleTimeEffort) << QVariantList{"{t}", "", "note"} << "TimeEffortToggle"
        << QVariantMap{{"srcObjGuid", "{t}"}, {"comment", "note"}};
    QTest::newRow("merge") << int(TimeEffortClient::MergeTimeEfforts) << QVariantList{"{p}", "{l}", "{r}"}
                           << "TimeEffortMerge"
                           << QVariantMap{{"srcObjGuid", "{p}"}, {"leftEventGuid", "{l}"}, {"rightEventGuid", "{r}"}};
    QTest::newRow("merge sends empty values too")
        << int(TimeEffortClient::MergeTimeEfforts) << QVariantList{"", "", ""} << "TimeEffortMerge"
        << QVariantMap{{"srcObjGuid", ""}, {"leftEventGuid", ""}, {"rightEventGuid", ""}};
    // The effort is named effortGuid here, whereas delete sends it as guid.
    QTest::newRow("move, dates in UTC")
        << int(TimeEffortClient::MoveTimeEffort) << QVariantList{"{e}", EastOfUtc, Utc} << "TimeEffortMove"
        << QVariantMap{{"effortGuid", "{e}"},
                       {"beginDateTime", "2027-02-28 23:30:00"},
                       {"endDateTime", "2027-03-01 10:15:05"}};
    // Missing dates stay in the request as empty texts, as they do for create.
    QTest::newRow("move without dates")
        << int(TimeEffortClient::MoveTimeEffort) << QVariantList{"{e}", null, null} << "TimeEffortMove"
        << QVariantMap{{"effortGuid", "{e}"}, {"beginDateTime", ""}, {"endDateTime", ""}};
    // The tag goes by its name, in tagName, whereas toggle passes a tagGuid.
    QTest::newRow("set tag") << int(TimeEffortClient::SetTimeEffortTag) << QVariantList{"{e}", "Meeting"}
                             << "TimeEffortSetTag" << QVariantMap{{"effortGuid", "{e}"}, {"tagName", "Meeting"}};
}

void TestTimeEffortClient::requestsSendTheirParameters()
{
    QFETCH(int, function);
    QFETCH(QVariantList, args);
    QFETCH(QString, serverFunction);
    QFETCH(QVariantMap, values);

    TimeEffortClient* efforts = client();
    QVERIFY(efforts);
    EffortSignals seen(efforts);
    request(efforts, function, args);
    // Only the number of signals matters here, since their content is the subject of
    // answersBecomeOneSignalEach. Waiting for the signal also makes sure that the request was
    // received before it is looked up.
    QCOMPARE(seen.take(1).size(), 1);
    efforts->setDone();
    const StandInScript::Request received = m_standIn.takeOneReceived();
    QCOMPARE(received.function, serverFunction);
    QCOMPARE(received.values, values);
}

void TestTimeEffortClient::answersBecomeOneSignalEach_data()
{
    // A row scripts the data and the result code of the answer and states the one signal expected,
    // its name first and then its arguments.
    QTest::addColumn<int>("function");
    QTest::addColumn<QVariantMap>("answer");
    QTest::addColumn<int>("code");
    QTest::addColumn<QVariantList>("signal");

    const int ok = DispatchResult::OK;
    const int exec = DispatchResult::ExecError;
    // The empty finishDate has to come through as an empty text and must not be dropped or turned
    // into null.
    const QVariantMap effort{{"guid", "{e}"}, {"startDate", "2027-03-01 09:00:00"}, {"finishDate", ""}};
    const QVariantMap blocker{{"guid", "{b}"}, {"startDate", "2027-03-01 10:00:00"},
                              {"finishDate", "2027-03-01 10:20:00"}};
    // The same refusal data serves all the rows with blockers, so only the function and the code
    // decide whether sigErrorBlockingEfforts or sigError follows.
    const QVariantMap blocked{{"blockingEfforts", QVariantList{blocker}}};
    const QJsonArray blockers{QJsonObject::fromVariantMap(blocker)};
    const int create = TimeEffortClient::CreateTimeEffort;
    const int move = TimeEffortClient::MoveTimeEffort;

    QTest::newRow("create") << create << QVariantMap{{"guid", "{e}"}} << ok
                            << QVariantList{"sigTimeEffortCreated", true, "{e}"};
    // The success flag depends on the guid in the answer: code OK without a guid still reports
    // false.
    QTest::newRow("create without guid")
        << create << QVariantMap() << ok << QVariantList{"sigTimeEffortCreated", false, ""};
    QTest::newRow("delete") << int(TimeEffortClient::DeleteTimeEffort)
                            << QVariantMap{{"guid", "{e}"}, {"srcObjGuid", "{p}"}} << ok
                            << QVariantList{"sigTimeEffortDeleted", true, "{e}", "{p}"};
    // As for create, an OK answer without data reports false, with empty texts for both guids.
    QTest::newRow("delete without data") << int(TimeEffortClient::DeleteTimeEffort) << QVariantMap() << ok
                                         << QVariantList{"sigTimeEffortDeleted", false, "", ""};
    QTest::newRow("get properties")
        << int(TimeEffortClient::GetTimeEffortProperties) << QVariantMap{{"objects", QVariantList{effort}}} << ok
        << QVariantList{"sigGetTimeEffortProperties", QJsonArray{QJsonObject::fromVariantMap(effort)}};
    // The server time is sent as whole seconds since the epoch and handed on as a UTC date and
    // time. The same effort appears twice to show that entries are passed on one by one and
    // duplicates stay.
    QTest::newRow("list with server time")
        << int(TimeEffortClient::ListTimeEfforts)
        << QVariantMap{{"effortObjects", QVariantList{effort, effort}}, {"serverTime", Utc.toSecsSinceEpoch()}}
        << ok
        << QVariantList{"sigTimeEffortList",
                        QJsonArray{QJsonObject::fromVariantMap(effort), QJsonObject::fromVariantMap(effort)}, Utc};
    // A server time of 0 counts as none and gives an invalid QDateTime, not the first second of
    // 1970.
    QTest::newRow("list, server time 0")
        << int(TimeEffortClient::ListTimeEfforts) << QVariantMap{{"effortObjects", QVariantList()}, {"serverTime", 0}}
        << ok << QVariantList{"sigTimeEffortList", QJsonArray(), QDateTime()};
    // The smallest time above 0 is a real one, 00:00:01 on 1 January 1970 in UTC. Missing efforts
    // give an empty array and do not hold the signal back.
    QTest::newRow("list, server time only")
        << int(TimeEffortClient::ListTimeEfforts) << QVariantMap{{"serverTime", 1}} << ok
        << QVariantList{"sigTimeEffortList", QJsonArray(), QDateTime::fromSecsSinceEpoch(1, Qt::UTC)};
    // By column: the finish is an empty text, not a missing one.
    QTest::newRow("list by column")
        << int(TimeEffortClient::ListTimeEfforts)
        << QVariantMap{{"effortColumns",
                        QVariantMap{{"count", 2},
                                    {"references", QStringList()},
                                    {"guid", QStringList{"{e}", "{e}"}},
                                    {"startDate", QStringList{"2027-03-01 09:00:00", "2027-03-01 09:00:00"}},
                                    {"finishDate", QStringList{"", ""}}}},
                       {"serverTime", Utc.toSecsSinceEpoch()}}
        << ok
        << QVariantList{"sigTimeEffortList",
                        QJsonArray{QJsonObject::fromVariantMap(effort), QJsonObject::fromVariantMap(effort)}, Utc};
    // The count says 2 but the guid column has one entry. The result is an empty list, without
    // falling back to the effortObjects sent beside it, and the server time is still delivered.
    QTest::newRow("list by column that does not hold together")
        << int(TimeEffortClient::ListTimeEfforts)
        << QVariantMap{{"effortColumns", QVariantMap{{"count", 2}, {"guid", QStringList{"{e}"}}}},
                       {"effortObjects", QVariantList{effort}},
                       {"serverTime", 1}}
        << ok << QVariantList{"sigTimeEffortList", QJsonArray(), QDateTime::fromSecsSinceEpoch(1, Qt::UTC)};
    QTest::newRow("toggle") << int(TimeEffortClient::ToggleTimeEffort)
                            << QVariantMap{{"guid", "{e}"}, {"srcObjGuid", "{t}"}} << ok
                            << QVariantList{"sigTimeEffortToggled", "{e}", "{t}"};
    // Toggle has no success flag, so an answer without data shows only as two empty guids.
    QTest::newRow("toggle without data") << int(TimeEffortClient::ToggleTimeEffort) << QVariantMap() << ok
                                         << QVariantList{"sigTimeEffortToggled", "", ""};
    QTest::newRow("merge") << int(TimeEffortClient::MergeTimeEfforts) << QVariantMap{{"srcObjGuid", "{p}"}} << ok
                           << QVariantList{"sigTimeEffortMerged", "{p}"};
    QTest::newRow("merge without data") << int(TimeEffortClient::MergeTimeEfforts) << QVariantMap() << ok
                                        << QVariantList{"sigTimeEffortMerged", ""};
    QTest::newRow("move") << move << QVariantMap{{"guid", "{e}"}} << ok << QVariantList{"sigTimeEffortMoved", "{e}"};
    // The signal carries the answer event itself, which takeComparable turns into this map.
    QTest::newRow("set properties: the whole answer")
        << int(TimeEffortClient::SetTimeEffortProperties) << QVariantMap{{"guid", "{e}"}, {"modified", 2}} << ok
        << QVariantList{"sigSetTimeEffortProperties", QVariantMap{{"guid", "{e}"}, {"modified", 2}}};
    QTest::newRow("set tag") << int(TimeEffortClient::SetTimeEffortTag) << QVariantMap{{"guid", "{e}"}} << ok
                             << QVariantList{"sigTimeEffortTagSet", "{e}"};

    // Blocking efforts replace the error, for create and move refused with ExecError only.
    QTest::newRow("create blocked") << create << blocked << exec
                                    << QVariantList{"sigErrorBlockingEfforts", blockers};
    QTest::newRow("move blocked") << move << blocked << exec << QVariantList{"sigErrorBlockingEfforts", blockers};
    // The presence of blockingEfforts decides, not its content: an empty list still gives the
    // blocking signal, with an empty array.
    QTest::newRow("create blocked by none")
        << create << QVariantMap{{"blockingEfforts", QVariantList()}} << exec
        << QVariantList{"sigErrorBlockingEfforts", QJsonArray()};
    // Without blockingEfforts the same code ends in the ordinary error, which the log holds by its
    // name alone.
    QTest::newRow("create failed") << create << QVariantMap() << exec << QVariantList{"sigError"};
    QTest::newRow("move failed") << move << QVariantMap{{"guid", "{e}"}} << exec << QVariantList{"sigError"};
    // The blockers are present here too, but a code other than ExecError leaves them unread.
    QTest::newRow("create refused, other code")
        << create << blocked << int(DispatchResult::ParameterError) << QVariantList{"sigError"};
    QTest::newRow("move denied") << move << blocked << int(DispatchResult::AccessDenied) << QVariantList{"sigError"};
    for (int other : {TimeEffortClient::DeleteTimeEffort, TimeEffortClient::ListTimeEfforts,
                      TimeEffortClient::ToggleTimeEffort, TimeEffortClient::MergeTimeEfforts,
                      TimeEffortClient::SetTimeEffortTag, TimeEffortClient::SetTimeEffortProperties}) {
        // The row is named after the server function, taken from Functions by the value of the
        // enum.
        QTest::addRow("%s failed, blockers ignored", qPrintable(Functions.at(other)))
            << other << blocked << exec << QVariantList{"sigError"};
    }
}

void TestTimeEffortClient::answersBecomeOneSignalEach()
{
    QFETCH(int, function);
    QFETCH(QVariantMap, answer);
    QFETCH(int, code);
    QFETCH(QVariantList, signal);

    const QString name = Functions.at(function);
    m_standIn.script->answer(name, answer, code);
    TimeEffortClient* efforts = client();
    QVERIFY(efforts);
    EffortSignals seen(efforts);
    request(efforts, function, someArgs(function));
    QCOMPARE(seen.takeComparable(1), QList<QVariantList>{signal});
    // Nothing follows the one signal: no sigError after the blocking efforts either.
    QVERIFY(!seen.wait(1, 200));
    efforts->setDone();
    QCOMPARE(m_standIn.takeOneReceived().function, name);
}

void TestTimeEffortClient::propertyRequestsHandBackTheirGuid()
{
    // Only the set request gets scripted data. The get request further down runs without any,
    // hence its empty array.
    m_standIn.script->answer("TimeEffortSetProperties", {{"guid", "{e}"}});
    TimeEffortClient* efforts = client();
    QVERIFY(efforts);
    EffortSignals seen(efforts);
    // The returned id belongs to the request, and the answer carries the same one, so a receiver
    // can match the two.
    const QString setId = efforts->setTimeEffortProperties("{e}", {EventData("comment", "x")});
    QVERIFY(!setId.isEmpty());
    // Plain take keeps the shared pointer, which takeComparable would replace with a map.
    const QList<QVariantList> answered = seen.take(1);
    QCOMPARE(answered.size(), 1);
    // The copy is the answer to that request, and no thread owns it, so the receiver may keep it.
    const auto answer = answered.first().value(1).value<QSharedPointer<ResponseEvent>>();
    QVERIFY(answer);
    QCOMPARE(answer->id(), setId);
    QCOMPARE(answer->responseCode(), int(DispatchResult::OK));
    QCOMPARE(answer->param("guid").value.toString(), QStringLiteral("{e}"));
    // An object without a thread can be claimed by whichever thread receives it, through
    // moveToThread. One still bound to another thread could not be.
    QVERIFY(!answer->thread());

    const QString getId = efforts->getTimeEffortProperties({"{e}"}, {"comment"});
    QVERIFY(!getId.isEmpty());
    // Two requests of one client need different ids, or their answers could not be told apart.
    QVERIFY(getId != setId);
    QCOMPARE(seen.take(1), QList<QVariantList>({{"sigGetTimeEffortProperties", QJsonArray()}}));
    efforts->setDone();
}

void TestTimeEffortClient::pushesBecomeSignals_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("event");
    QTest::addColumn<QVariantMap>("data");
    QTest::addColumn<QVariantList>("signal");

    // Each mapped push can be raised with all three values, so the rows also show which of them a
    // signal leaves out.
    const QVariantMap full{{"guid", "{e}"}, {"srcObjGuid", "{t}"}, {"requestUserGuid", "{u}"}};
    QTest::newRow("created") << "TimeEffortCreate" << "TimeEffortCreated" << full
                             << QVariantList{"sigPushTimeEffortCreated", "{e}", "{t}", "{u}"};
    QTest::newRow("deleted") << "TimeEffortDelete" << "TimeEffortDeleted" << full
                             << QVariantList{"sigPushTimeEffortDeleted", "{e}", "{t}", "{u}"};
    QTest::newRow("toggled") << "TimeEffortToggle" << "TimeEffortToggled" << full
                             << QVariantList{"sigPushTimeEffortToggled", "{e}", "{t}", "{u}"};
    // Empty guids are passed on as they are and do not suppress the signal.
    QTest::newRow("toggled with empty texts")
        << "TimeEffortToggle" << "TimeEffortToggled"
        << QVariantMap{{"guid", ""}, {"srcObjGuid", ""}, {"requestUserGuid", "{u}"}}
        << QVariantList{"sigPushTimeEffortToggled", "", "", "{u}"};
    // Merged, moved, modified and tag set report the source and the user only, although the push
    // carries a guid as well.
    QTest::newRow("merged") << "TimeEffortMerge" << "TimeEffortMerged" << full
                            << QVariantList{"sigPushTimeEffortMerged", "{t}", "{u}"};
    QTest::newRow("moved") << "TimeEffortMove" << "TimeEffortMoved" << full
                           << QVariantList{"sigPushTimeEffortMoved", "{t}", "{u}"};
    QTest::newRow("modified") << "TimeEffortSetProperties" << "TimeEffortModified" << full
                              << QVariantList{"sigPushTimeEffortModified", "{t}", "{u}"};
    QTest::newRow("tag set") << "TimeEffortSetTag" << "TimeEffortTagSet" << full
                             << QVariantList{"sigPushTimeEffortTagSet", "{t}", "{u}"};
    // Missing values become empty texts and the signal is still emitted.
    QTest::newRow("values missing") << "TimeEffortCreate" << "TimeEffortCreated" << QVariantMap()
                                    << QVariantList{"sigPushTimeEffortCreated", "", "", ""};
    // The number 42 arrives as the text "42", since the signal's arguments are texts.
    QTest::newRow("a number as text") << "TimeEffortSetTag" << "TimeEffortTagSet"
                                      << QVariantMap{{"srcObjGuid", 42}, {"requestUserGuid", "{u}"}}
                                      << QVariantList{"sigPushTimeEffortTagSet", "42", "{u}"};
    // Listened to, but not a pair of the mapping.
    QTest::newRow("unmapped pair") << "TimeEffortCreate" << "TimeEffortDeleted" << full << QVariantList();
    QTest::newRow("unmapped function") << "TimeEffortList" << "TimeEffortCreated" << full << QVariantList();
}

void TestTimeEffortClient::pushesBecomeSignals()
{
    QFETCH(QString, function);
    QFETCH(QString, event);
    QFETCH(QVariantMap, data);
    QFETCH(QVariantList, signal);

    // Built from the row's own function and event, so that the client also listens to pairs its
    // mapping does not know. Without that, an unmapped push might never reach the client and the
    // row would prove nothing.
    const QString id = QStringLiteral("TimeEffortServer;%1;%2").arg(function, event);
    auto* efforts =
        m_standIn.client<TimeEffortClient>(QStringLiteral("gina"), TaskAccount::password(), true, {id});
    QVERIFY(efforts);
    EffortSignals seen(efforts);
    // raise has to return 0 before the signals are worth checking, otherwise silence could simply
    // mean that no push was sent.
    QCOMPARE(m_standIn.raise(function, event, data), 0);
    // An empty expectation means that the push must produce no signal.
    if (signal.isEmpty()) {
        // Pushes arrive in order: a mapped one after it shows that the first came and went.
        QCOMPARE(m_standIn.raise("TimeEffortCreate", "TimeEffortCreated", {{"guid", "{after}"}}), 0);
        // Only the guid was sent, so source and user are expected to be empty. The value "{after}"
        // occurs in no row, which keeps this push apart from the first.
        signal = QVariantList{"sigPushTimeEffortCreated", "{after}", "", ""};
    }
    // A signal from an unmapped push would be taken here in place of the "{after}" one, and the
    // comparison would fail.
    QCOMPARE(seen.take(1), QList<QVariantList>{signal});
    // A further 200 ms without a signal shows that one push does not become two.
    QVERIFY(!seen.wait(1, 200));
    efforts->setDone();
}

// The guiless main creates a QCoreApplication, which supplies the event handling without needing a
// display. The moc file is included because the Q_OBJECT class is defined in this source file and
// not in a header.
QTEST_GUILESS_MAIN(TestTimeEffortClient)
#include "tst_timeeffortclient.moc"
