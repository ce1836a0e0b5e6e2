// ControllingClient against a real server: the requests it sends and the one signal each answer
// and push becomes, first against a stand-in that takes the name "ControllingServer" in one
// session (it records what arrives and answers as scripted), then a round trip through the real
// module. Dates of local days are those of Europe/Berlin, which the test pins.

#include "support/parameternames.h"
#include "support/pushsubscription.h"
#include "support/serverpeer.h"
#include "support/signallog.h"
#include "support/standinserver.h"
#include "support/taskaccount.h"
#include "support/testserversetup.h"
#include "timetracking/controllingclient.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include <algorithm>
#include <ctime>

using namespace AppServer;

namespace {

constexpr int Wait = 10000;
const QString Module = QStringLiteral("ControllingServer");

// Every signal of a ControllingClient in order, as its name followed by its arguments.
class ControllingSignals : public SignalLog
{
public:
    // Recording starts here, so the object must exist before the request is sent or an answer
    // could pass unseen. Since failures are recorded in the same log, an unexpected error shows up
    // in place of the expected signal.
    explicit ControllingSignals(ControllingClient* client)
    {
        record(client, &ControllingClient::sigGetEstimatedStartDate);
        record(client, &ControllingClient::sigEstimatedStartDateSet);
        record(client, &ControllingClient::sigGetDueDate);
        record(client, &ControllingClient::sigDueDateSet);
        record(client, &ControllingClient::sigDateEventList);
        record(client, &ControllingClient::sigPushEstimatedStartDateModified);
        record(client, &ControllingClient::sigPushDueDateModified);
        recordFailures(client);
    }
};

} // namespace

// Scripted clients check what goes over the wire and how answers are turned into signals;
// unscripted ones talk to the real module. A test takes its signals in order with an exact
// expectation, so an extra signal spoils the next comparison.
class TestControllingClient : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void pushIdsAndMappings();
    void setRequestsSendTheirParameters_data();
    void setRequestsSendTheirParameters();
    void listRequestsSendTheirFilter_data();
    void listRequestsSendTheirFilter();
    void answersBecomeOneSignalEach();
    void pushesBecomeSignals();
    void roundTripThroughTheModule();

private:
    // A listening client of a new session of user; the session uses the stand-in when scripted.
    ControllingClient* client(const QString& user, bool scripted);

    // Takes the module's own name and lists the functions it handles, so a client sends the same
    // requests to it as to the real module.
    StandInServer m_standIn{Module,
                            {"ControllingGetEstimatedStartDate", "ControllingGetDueDate",
                             "ControllingSetEstimatedStartDate", "ControllingSetDueDate", "ControllingListDateEvents"}};
    TaskAccount m_account;
};

// The zone is set before any local date is converted, and tzset() makes the C library take up the
// changed variable. With another zone the UTC texts expected below would not match.
void TestControllingClient::initTestCase()
{
    // Local days are Berlin's whatever the environment says.
    qputenv("TZ", "Europe/Berlin");
    tzset();
    // missingTools gives a null pointer when nothing is missing and otherwise the text shown as
    // the reason. The skip here covers the test functions too.
    if (const char* missing = TestServerSetup::missingTools(false))
        QSKIP(missing);
    // The account is handed over for the start, and the round trip later takes the guid of its
    // task from it.
    QVERIFY(m_standIn.start(m_account));
}

// Runs before each function and data row. Tests that take exactly one request, or count them at
// the end, need a script without anything left from the row before.
void TestControllingClient::init()
{
    m_standIn.script->clear();
}

void TestControllingClient::cleanupTestCase()
{
    m_standIn.stop();
}

// May return null, so callers verify the pointer before use, and they call setDone() on it when
// they are finished.
ControllingClient* TestControllingClient::client(const QString& user, bool scripted)
{
    return m_standIn.client<ControllingClient>(user, TaskAccount::password(), scripted);
}

// The mapping of a push is its position in pushIds(): the start date is 0 and the due date 1.
// Reordering that list without the mapping would turn one push into the other's signal.
void TestControllingClient::pushIdsAndMappings()
{
    QCOMPARE(ControllingClient::pushIds(),
             QStringList({"ControllingServer;ControllingSetEstimatedStartDate;Modified",
                          "ControllingServer;ControllingSetDueDate;Modified"}));
    ControllingClient* dates = client(QStringLiteral("gina"), true);
    QVERIFY(dates);
    QCOMPARE(dates->resolvePushMapping("ControllingSetEstimatedStartDate", "Modified"), 0);
    QCOMPARE(dates->resolvePushMapping("ControllingSetDueDate", "Modified"), 1);
    // Function and event must match together: a known function with another event, or a known
    // event with another function, gives -1.
    QCOMPARE(dates->resolvePushMapping("ControllingSetDueDate", "Created"), -1);
    QCOMPARE(dates->resolvePushMapping("ControllingGetDueDate", "Modified"), -1);
    dates->setDone();
}

// The map is the exact set of parameters that may arrive. A null name, a null event guid and an
// invalid date are left out, so a row also proves what is not sent.
void TestControllingClient::setRequestsSendTheirParameters_data()
{
    QTest::addColumn<QString>("eventGuid");
    QTest::addColumn<QDateTime>("dateTime");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariantMap>("values");

    QTest::newRow("clearing sends the object only") << QString() << QDateTime() << QString()
                                                    << QVariantMap{{"srcObjGuid", "{t}"}};
    QTest::newRow("an empty name is sent") << QString("") << QDateTime() << QString("")
                                           << QVariantMap{{"srcObjGuid", "{t}"}, {"eventName", ""}};
    // 00:30 at an offset of 3600 seconds is 23:30 UTC of the day before. As 2027 is no leap year,
    // that day is 28 February, so month and day change with the hour.
    QTest::newRow("a date east of UTC arrives in UTC")
        << QString() << QDateTime(QDate(2027, 3, 1), QTime(0, 30), Qt::OffsetFromUTC, 3600) << QString("Kick")
        << QVariantMap{{"srcObjGuid", "{t}"}, {"dateTime", "2027-02-28 23:30:00"}, {"eventName", "Kick"}};
    // Noon in Berlin on 1 July is two hours ahead of UTC, hence 10:00. No name is given, and
    // "eventName" is missing from the map.
    QTest::newRow("a local summer date") << QString("{e}") << QDateTime(QDate(2027, 7, 1), QTime(12, 0), Qt::LocalTime)
                                         << QString()
                                         << QVariantMap{{"srcObjGuid", "{t}"}, {"eventGuid", "{e}"},
                                                        {"dateTime", "2027-07-01 10:00:00"}};
}

void TestControllingClient::setRequestsSendTheirParameters()
{
    QFETCH(QString, eventGuid);
    QFETCH(QDateTime, dateTime);
    QFETCH(QString, name);
    QFETCH(QVariantMap, values);

    // The order the server sees does not matter; the names are those of the map, in order.
    QStringList names = parameterNames(ControllingClient::setDateParams("{t}", eventGuid, dateTime, name));
    // The keys of a QVariantMap come out sorted, so sorting the names of the built parameters is
    // enough to compare both lists.
    QStringList expectedNames = values.keys();
    std::sort(names.begin(), names.end());
    QCOMPARE(names, expectedNames);
    // Built a second time because the first list has been sorted by now. The object's guid has to
    // be the first parameter.
    QCOMPARE(parameterNames(ControllingClient::setDateParams("{t}", eventGuid, dateTime, name)).first(),
             QStringLiteral("srcObjGuid"));

    ControllingClient* dates = client(QStringLiteral("gina"), true);
    QVERIFY(dates);
    ControllingSignals seen(dates);
    // Both setters get the same arguments and must send the same values; they differ in the
    // function called and in the signal that follows.
    dates->setDueDate("{t}", eventGuid, dateTime, name);
    QCOMPARE(seen.take(1), QList<QVariantList>({{"sigDueDateSet"}}));
    StandInScript::Request request = m_standIn.takeOneReceived();
    QCOMPARE(request.function, QStringLiteral("ControllingSetDueDate"));
    QCOMPARE(request.values, values);
    dates->setEstimatedStartDate("{t}", eventGuid, dateTime, name);
    QCOMPARE(seen.take(1), QList<QVariantList>({{"sigEstimatedStartDateSet"}}));
    request = m_standIn.takeOneReceived();
    QCOMPARE(request.function, QStringLiteral("ControllingSetEstimatedStartDate"));
    QCOMPARE(request.values, values);
    dates->setDone();
}

// A day is sent as the moment it begins in Berlin, written in UTC, which always falls on the
// calendar day before.
void TestControllingClient::listRequestsSendTheirFilter_data()
{
    QTest::addColumn<QVariant>("filter");
    QTest::addColumn<QVariantMap>("values");

    // Local midnight in UTC: one hour east of it in winter, two in summer.
    QTest::newRow("winter day") << QVariant(QDate(2031, 1, 14))
                                << QVariantMap{{"filterDateTime", "2031-01-13 23:00:00"}};
    // Midnight on 14 July is two hours ahead of UTC, giving 22:00 on the 13th, where the winter
    // row gives 23:00.
    QTest::newRow("summer day") << QVariant(QDate(2031, 7, 14))
                                << QVariantMap{{"filterDateTime", "2031-07-13 22:00:00"}};
    // The clocks change at 02:00 local time, after this day has begun. Its midnight still has the
    // winter offset of one hour, so 23:00 and not 22:00 is right.
    QTest::newRow("the day the clocks go forward") << QVariant(QDate(2031, 3, 30))
                                                   << QVariantMap{{"filterDateTime", "2031-03-29 23:00:00"}};
    QTest::newRow("invalid day") << QVariant(QDate()) << QVariantMap{{"filterDateTime", ""}};
    QTest::newRow("name") << QVariant(QStringLiteral("kick off")) << QVariantMap{{"filterName", "kick off"}};
    QTest::newRow("empty name") << QVariant(QStringLiteral("")) << QVariantMap{{"filterName", ""}};
}

void TestControllingClient::listRequestsSendTheirFilter()
{
    QFETCH(QVariant, filter);
    QFETCH(QVariantMap, values);

    ControllingClient* dates = client(QStringLiteral("gina"), true);
    QVERIFY(dates);
    ControllingSignals seen(dates);
    // listDateEvents has one overload for a day and one for a name. The type held in the variant
    // picks it, which keeps an invalid QDate on the day overload.
    if (filter.userType() == QMetaType::QDate)
        dates->listDateEvents(filter.toDate());
    else
        dates->listDateEvents(filter.toString());
    // No answer is scripted, so the reply has no "eventList"; the client reports that as an empty
    // array, not as an error.
    QCOMPARE(seen.take(1), QList<QVariantList>({{"sigDateEventList", QJsonArray()}}));
    dates->setDone();
    const StandInScript::Request request = m_standIn.takeOneReceived();
    QCOMPARE(request.function, QStringLiteral("ControllingListDateEvents"));
    QCOMPARE(request.values, values);
}

void TestControllingClient::answersBecomeOneSignalEach()
{
    const QVariantMap event{{"eventGuid", "{e}"}, {"dateTime", "2027-03-01 10:00:00"}, {"name", "Kick"},
                            {"ownerGuid", "{t}"}, {"ownerType", "task"}};
    const QJsonObject object = QJsonObject::fromVariantMap(event);
    ControllingClient* dates = client(QStringLiteral("gina"), true);
    QVERIFY(dates);
    ControllingSignals seen(dates);
    // The answer has to be scripted before the request leaves, and the signal is taken after it.
    // Returning what was recorded lets each comparison state one request and its one result.
    const auto answerOf = [&](const QString& function, const QVariantMap& answer,
                              const std::function<void()>& request) {
        m_standIn.script->answer(function, answer);
        request();
        return seen.take(1);
    };
    // Without "event" the object has no such date: an empty object, no error.
    QCOMPARE(answerOf("ControllingGetDueDate", {}, [dates] { dates->getDueDate("{t}"); }),
             QList<QVariantList>({{"sigGetDueDate", QJsonObject()}}));
    // The content of "event" is passed on by itself, without the map around it.
    QCOMPARE(answerOf("ControllingGetDueDate", {{"event", event}}, [dates] { dates->getDueDate("{t}"); }),
             QList<QVariantList>({{"sigGetDueDate", object}}));
    QCOMPARE(answerOf("ControllingGetEstimatedStartDate", {{"event", event}},
                      [dates] { dates->getEstimatedStartDate("{t}"); }),
             QList<QVariantList>({{"sigGetEstimatedStartDate", object}}));
    // The start date is asked in the reverse order of the due date: first with an event, then
    // without one. An object kept from the earlier answer would show here.
    QCOMPARE(answerOf("ControllingGetEstimatedStartDate", {}, [dates] { dates->getEstimatedStartDate("{t}"); }),
             QList<QVariantList>({{"sigGetEstimatedStartDate", QJsonObject()}}));
    // Two equal events must stay two entries, so the list is passed on without merging duplicates.
    QCOMPARE(answerOf("ControllingListDateEvents", {{"eventList", QVariantList{event, event}}},
                      [dates] { dates->listDateEvents(QStringLiteral("kick")); }),
             QList<QVariantList>({{"sigDateEventList", QJsonArray{object, object}}}));
    // A refusal reaches the base's error signal only.
    m_standIn.script->answerCode(QStringLiteral("ControllingGetDueDate"), DispatchResult::AccessDenied);
    // The log also records sigGetDueDate, so finding sigError alone proves that a refused read is
    // not reported as an empty date as well.
    dates->getDueDate("{t}");
    QCOMPARE(seen.take(1), QList<QVariantList>({{"sigError"}}));
    m_standIn.script->answerCode(QStringLiteral("ControllingSetDueDate"), DispatchResult::ParameterError);
    // A setter behaves like a getter when refused: the error comes instead of sigDueDateSet.
    dates->setDueDate("{t}", QString(), QDateTime(), QString());
    QCOMPARE(seen.take(1), QList<QVariantList>({{"sigError"}}));
    dates->setDone();
    // Five requests through answerOf and the two refused ones make seven, so no call was sent
    // twice or repeated after its error.
    QCOMPARE(m_standIn.script->takeReceived().size(), 7);
}

void TestControllingClient::pushesBecomeSignals()
{
    ControllingClient* dates = client(QStringLiteral("gina"), true);
    QVERIFY(dates);
    ControllingSignals seen(dates);
    // A pair it listens to but has no mapping for, then the mapped ones.
    const QStringList odd{"ControllingServer;ControllingSetDueDate;Created"};
    dates->listenToPushEvent(odd.first());
    // Waits for the subscription to be in place; a push raised before that could be missed for
    // this reason and the test would prove nothing about the mapping.
    QVERIFY(subscribeAll(m_standIn.lastPeer().session, odd, Wait));
    // Raised first on purpose. If this unmapped pair became a signal, it would stand before the
    // due date signal in the log and the comparison with "{t}" would fail on "{x}".
    QCOMPARE(m_standIn.raise("ControllingSetDueDate", "Created", {{"srcObjGuid", "{x}"}}), 0);
    // The user's guid travels in the push as well, but the signal does not pass it on.
    QCOMPARE(m_standIn.raise("ControllingSetDueDate", "Modified", {{"srcObjGuid", "{t}"}, {"requestUserGuid", "{u}"}}),
             0);
    QCOMPARE(seen.take(1), QList<QVariantList>({{"sigPushDueDateModified", "{t}"}}));
    QCOMPARE(m_standIn.raise("ControllingSetEstimatedStartDate", "Modified", {{"srcObjGuid", "{p}"}}), 0);
    QCOMPARE(seen.take(1), QList<QVariantList>({{"sigPushEstimatedStartDateModified", "{p}"}}));
    dates->setDone();
}

// Two sessions of different users watch the same task, so the test sees both what the writer gets
// back and what others are told. The steps build on each other: the date set first is the one
// listed, cleared and finally checked again.
void TestControllingClient::roundTripThroughTheModule()
{
    ControllingClient* writer = client(QStringLiteral("gina"), false);
    ControllingClient* other = client(QStringLiteral("aberg"), false);
    QVERIFY(writer && other);
    ControllingSignals writerSeen(writer);
    ControllingSignals otherSeen(other);
    const QString task = m_account.guid(QStringLiteral("TP"));

    // An undated task: an empty object, no error.
    writer->getDueDate(task);
    QCOMPARE(writerSeen.take(1), QList<QVariantList>({{"sigGetDueDate", QJsonObject()}}));

    // 00:30 on a Berlin summer day is 22:30 UTC of the day before.
    const QDateTime due(QDate(2031, 7, 14), QTime(0, 30), Qt::LocalTime);
    writer->setDueDate(task, QString(), due, QStringLiteral("Handover"));
    // The writer gets the answer and also the push for its own change. Which arrives first is not
    // fixed, so the two are compared sorted.
    QCOMPARE(writerSeen.takeSorted(2), QList<QVariantList>({{"sigDueDateSet"}, {"sigPushDueDateModified", task}}));
    // The other session gets the push alone. It carries just the guid, so a client that needs the
    // new date has to ask for it.
    QCOMPARE(otherSeen.take(1), QList<QVariantList>({{"sigPushDueDateModified", task}}));

    writer->getDueDate(task);
    const QList<QVariantList> read = writerSeen.take(1);
    // Checked before first() is used, which must not be called on an empty list.
    QCOMPARE(read.size(), 1);
    QCOMPARE(read.first().value(0).toString(), QStringLiteral("sigGetDueDate"));
    const QJsonObject event = read.first().value(1).toJsonObject();
    QCOMPARE(event.value("dateTime").toString(), QStringLiteral("2031-07-13 22:30:00"));
    QCOMPARE(event.value("name").toString(), QStringLiteral("Handover"));
    // The event names the task it belongs to, which lets a list of events from several objects be
    // told apart.
    QCOMPARE(event.value("ownerGuid").toString(), task);
    QCOMPARE(event.value("ownerType").toString(), QStringLiteral("task"));

    // The local day lists it, the day before does not.
    other->listDateEvents(QDate(2031, 7, 14));
    // The local day runs from 22:00 UTC on the 13th to 22:00 UTC on the 14th, and 22:30 on the
    // 13th lies inside it.
    QCOMPARE(otherSeen.take(1), QList<QVariantList>({{"sigDateEventList", QJsonArray{event}}}));
    other->listDateEvents(QDate(2031, 7, 13));
    // In UTC the event is dated the 13th, so a filter by UTC date would list it here. The local
    // 13th ends at 22:00 UTC, half an hour before it.
    QCOMPARE(otherSeen.take(1), QList<QVariantList>({{"sigDateEventList", QJsonArray()}}));
    // Finds "Handover" from a part of the name in other case, so the name filter is neither exact
    // nor case-sensitive.
    other->listDateEvents(QStringLiteral("hando"));
    QCOMPARE(otherSeen.take(1), QList<QVariantList>({{"sigDateEventList", QJsonArray{event}}}));
    other->listDateEvents(QString(""));
    QCOMPARE(otherSeen.take(1), QList<QVariantList>({{"sigDateEventList", QJsonArray()}}));

    // A start after the due date clears it; the start's own push only.
    writer->setEstimatedStartDate(task, QString(), due.addDays(1), QString());
    QCOMPARE(writerSeen.takeSorted(2),
             QList<QVariantList>({{"sigEstimatedStartDateSet"}, {"sigPushEstimatedStartDateModified", task}}));
    QCOMPARE(otherSeen.take(1), QList<QVariantList>({{"sigPushEstimatedStartDateModified", task}}));
    // Nothing announces that the due date was dropped, so reading it again is how a client learns
    // of it.
    writer->getDueDate(task);
    QCOMPARE(writerSeen.take(1), QList<QVariantList>({{"sigGetDueDate", QJsonObject()}}));

    // Refused for a user who may not write the task: the error only, no push.
    ControllingClient* reader = client(QStringLiteral("none"), false);
    QVERIFY(reader);
    ControllingSignals readerSeen(reader);
    reader->setDueDate(task, QString(), due, QString());
    // The signal log would also hold sigDueDateSet, so the single sigError shows that the write
    // was not confirmed.
    QCOMPARE(readerSeen.take(1), QList<QVariantList>({{"sigError"}}));
    // An invalid day sends an empty date: refused as a missing filter.
    reader->listDateEvents(QDate());
    QCOMPARE(readerSeen.take(1), QList<QVariantList>({{"sigError"}}));
    // Serves two checks: the refused date was not stored, and no push reached the writer, as that
    // would be in the log ahead of this answer.
    writer->getDueDate(task);
    QCOMPARE(writerSeen.take(1), QList<QVariantList>({{"sigGetDueDate", QJsonObject()}}));
    writer->setDone();
    other->setDone();
    reader->setDone();
}

// The guiless form runs the tests under a QCoreApplication, which gives the event loop the network
// needs without requiring a display.
QTEST_GUILESS_MAIN(TestControllingClient)
#include "tst_controllingclient.moc"
