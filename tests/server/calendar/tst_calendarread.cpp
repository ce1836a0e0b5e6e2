// The calendar read functions over the wire: "CalendarList", "CalendarGetProperties" and
// "CalendarGetEvents" of a real server on 127.0.0.1 with the task account (aberg reads and
// writes below P only, gina everywhere, none holds no write right) and "reader", who reads P
// and Q but writes only below P. The events are saved through "CalendarSaveEvent" in July 2024:
// aberg's own calendar holds A1 (1 July), the weekly series A2 (three Mondays from 1 July,
// 12:00-13:00) and the endless daily A3 (from 10 July); P's calendar EP, P1's EP1, Q's EQ.

#include "recurrence/recurrencerule.h"
#include "support/calendaraccount.h"
#include "support/taskserverfixture.h"
#include "support/testserversetup.h"

#include <QTest>

using namespace AppServer;

namespace {

const QString Unknown = TaskServerFixture::unknownGuid();

// A request value that is left out of the request.
const QString Absent;

} // namespace

// The saves in initTestCase are the only writes; the tests just read, so they don't depend on each
// other's order. Requests and expected texts name entities by the fixture's labels, and guids in
// the answers are turned back into labels before comparing.
class TestCalendarRead : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void listWithoutContexts_data();
    void listWithoutContexts();
    void listWithContexts_data();
    void listWithContexts();
    void getProperties_data();
    void getProperties();
    void getPropertiesNeedsBothLists();
    void eventsInRange_data();
    void eventsInRange();
    void eventsCarryTheirProperties();
    void eventsWriteAccess_data();
    void eventsWriteAccess();
    void eventsWithoutCalendars();

private:
    QString guid(const QString& label) const { return m_fixture.guid(label); }
    // Saves an event named name from start to end (ISO text) into calendar as session; whether
    // it was stored. rrule: the series' RRULE text, none when empty.
    bool save(const QString& session, const QString& name, const QVariantMap& calendar, const QString& start,
              const QString& end, const QString& rrule = QString());
    // The guid matches no calendar, so the class alone picks the target: the own calendar of
    // whichever session saves.
    static QVariantMap ownCalendar() { return {{"guid", Unknown}, {"class", "currentUser"}}; }
    QVariantMap projectCalendar(const QString& project) const
    {
        // Here the class is empty and the parent's guid picks the project whose calendar takes the
        // event.
        return {{"guid", Unknown}, {"class", ""}, {"parent", QVariantMap{{"guid", guid(project)}}}};
    }
    // "label rw|ro: names", the names sorted, each marked "*" when it carries "writeAccess" false.
    QString entryText(const QVariantMap& entry) const;
    // Entries stay in the order of the answer, so a compare also checks the order and the repeats.
    QStringList entryTexts(const RawAnswer& answer) const;

    // Must stay declared before m_calendars, which gets a reference to it in its initializer.
    TaskServerFixture m_fixture;
    CalendarAccount m_calendars{m_fixture};
};

void TestCalendarRead::initTestCase()
{
    // A skip here skips the test functions too, but Qt Test still calls cleanupTestCase, so stop()
    // can be reached without a started server.
    if (const char* missing = TestServerSetup::missingTools(true))
        QSKIP(missing);
    // Filled in before start(), as the setup has to be complete when the server comes up.
    m_fixture.setup.module = CalendarAccount::module();
    QVERIFY(m_fixture.start(
        [](Database* db, TaskAccount& account) {
            // Both rights on P but only the read right on Q make reader the one user here who sees
            // EQ without being able to change it.
            const QStringList both{"read_context", "write_context"};
            return account.addUser(db, "reader", {"Rita", "Leser"}, {"login", "write_project"},
                                   {{account.guid("P"), both}, {account.guid("Q"), {"read_context"}}});
        },
        {"reader"}));

    QVERIFY(save("aberg", "A1", ownCalendar(), "2024-07-01T09:00:00Z", "2024-07-01T10:00:00Z"));
    // COUNT=3 gives 1, 8 and 15 July, so the last occurrence ends on 15 July at 13:00; the bounds
    // in eventsInRange_data are built around that second.
    QVERIFY(save("aberg", "A2", ownCalendar(), "2024-07-01T12:00:00Z", "2024-07-01T13:00:00Z",
                 "FREQ=WEEKLY;COUNT=3"));
    // Neither COUNT nor UNTIL, so the series has no last day and still matches a range in 2030.
    QVERIFY(save("aberg", "A3", ownCalendar(), "2024-07-10T08:00:00Z", "2024-07-10T08:30:00Z", "FREQ=DAILY"));
    QVERIFY(save("aberg", "EP", projectCalendar("P"), "2024-07-02T10:00:00Z", "2024-07-02T11:00:00Z"));
    QVERIFY(save("aberg", "EP1", projectCalendar("P1"), "2024-07-03T10:00:00Z", "2024-07-03T11:00:00Z"));
    // Saved as gina because aberg holds no write right on Q.
    QVERIFY(save("gina", "EQ", projectCalendar("Q"), "2024-07-04T10:00:00Z", "2024-07-04T11:00:00Z"));
    QVERIFY(m_calendars.labelCalendars({{"abergCal", "aberg"}, {"Pcal", "P"}, {"P1cal", "P1"}, {"Qcal", "Q"}}));
    // This calendar belongs to no user or project, so its guid is fetched separately and entered
    // under a label of its own. The check below stops the run early if there is none.
    m_fixture.account.insert("allCal", m_calendars.allProjectsCalendar());
    QVERIFY(!guid("allCal").isEmpty());
    // What objects relate to calendars in: a task of P shows P's and Q's, a task of Q Q's.
    QVERIFY(m_fixture.addLink("related", "TP", "Pcal") && m_fixture.addLink("related", "TP", "Qcal")
            && m_fixture.addLink("related", "TQ", "Qcal"));
}

void TestCalendarRead::cleanupTestCase()
{
    m_fixture.stop();
}

bool TestCalendarRead::save(const QString& session, const QString& name, const QVariantMap& calendar,
                            const QString& start, const QString& end, const QString& rrule)
{
    QVariantMap rset;
    // The server takes rules as JSON, so the RRULE text is parsed and sent as the one element of
    // "rrules". Without a rule the event still carries "rset", as an empty map.
    if (!rrule.isEmpty())
        rset.insert("rrules", QVariantList{RecurrenceRule::fromString(rrule).toJson().toVariantMap()});
    QVariantMap event = CalendarRecords::eventRecord(calendar, name, start, end);
    event.insert("rset", rset);
    return m_calendars.saved(session, event);
}

// Gives for example "abergCal ro: A1* A2* A3*" for a calendar whose three events may not be
// changed.
QString TestCalendarRead::entryText(const QVariantMap& entry) const
{
    QStringList names;
    for (const QVariant& value : entry.value("events").toList()) {
        const QVariantMap event = value.toMap();
        // The key has to be looked for first: a missing "writeAccess" means a writable event, but
        // toBool() of a missing value would be false.
        const bool readOnly = event.contains("writeAccess") && !event.value("writeAccess").toBool();
        names << event.value("name").toString() + (readOnly ? "*" : "");
    }
    // The order of events within a calendar is not checked. The mark is already part of the sorted
    // text, but "*" sorts before the digits, so "EP*" still comes before "EP1*".
    names.sort();
    // Other than on an event, a missing flag on the entry reads as "ro".
    const QString access = entry.value("writeAccess").toBool() ? "rw" : "ro";
    // Without events the text would end in a blank; trimming leaves "Qcal ro:" as the rows write
    // it.
    return QStringLiteral("%1 %2: %3")
        .arg(m_fixture.account.labelOf(entry.value("calendarGuid").toString()), access, names.join(' '))
        .trimmed();
}

QStringList TestCalendarRead::entryTexts(const RawAnswer& answer) const
{
    QStringList texts;
    for (const QVariant& entry : answer.data.value("objects").toList())
        texts << entryText(entry.toMap());
    return texts;
}

// The own calendar first, then the all-projects one; the properties objects hold "guid" and
// what was asked for.
void TestCalendarRead::listWithoutContexts_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QStringList>("properties");
    QTest::addColumn<QStringList>("expected");

    // An expected text is the context, the calendar's label and the keys of its properties object.
    // The keys come out of a QVariantMap and are therefore sorted.
    QTest::newRow("own and all projects") << "aberg" << QStringList{}
                                          << QStringList{"currentUser abergCal guid", "allProjects allCal guid"};
    // A user without an own calendar gets no empty entry for it, just the all-projects one.
    QTest::newRow("no own calendar") << "none" << QStringList{} << QStringList{"allProjects allCal guid"};
    // "guid" comes along though only "class" was asked for.
    QTest::newRow("properties") << "aberg" << QStringList{"class"}
                                << QStringList{"currentUser abergCal class=currentUser guid",
                                               "allProjects allCal class=allProjects guid"};
}

void TestCalendarRead::listWithoutContexts()
{
    QFETCH(QString, user);
    QFETCH(QStringList, properties);
    QFETCH(QStringList, expected);

    QVariantMap params;
    // An empty list is not sent, so the first two rows test a request without the key, not one
    // with an empty list.
    if (!properties.isEmpty())
        params.insert("properties", properties);
    const RawAnswer answer = m_fixture.ask(user, "CalendarList", params);
    QCOMPARE(answer.code, 0);
    QStringList entries;
    for (const QVariant& value : answer.data.value("objects").toList()) {
        const QVariantMap entry = value.toMap();
        // Without contexts "properties" is a single object; with "contextGuids" it is a list of
        // them, see listWithContexts.
        const QVariantMap object = entry.value("properties").toMap();
        QStringList keys;
        // The guid's value differs between runs and is shown as a label already, so here its key
        // is enough.
        for (auto it = object.cbegin(); it != object.cend(); ++it)
            keys << (it.key() == "guid" ? it.key() : it.key() + "=" + it.value().toString());
        entries << QStringLiteral("%1 %2 %3")
                       .arg(entry.value("context").toString(), m_fixture.account.labelOf(object.value("guid").toString()),
                            keys.join(' '));
    }
    QCOMPARE(entries, expected);
}

// One entry per readable context that relates to a readable calendar, in request order.
void TestCalendarRead::listWithContexts_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QStringList>("contexts");
    QTest::addColumn<QStringList>("expected");

    // TP2 relates to no calendar and Unknown is no context, so both drop out without an error; TQ
    // was asked for twice and is answered twice.
    QTest::newRow("everywhere") << "gina" << QStringList{"TQ", "TP2", "TP", Unknown, "TQ"}
                                << QStringList{"TQ: Qcal", "TP: Pcal Qcal", "TQ: Qcal"};
    // Two separate filters: TQ goes because aberg cannot read the task, while TP stays but loses
    // Qcal.
    QTest::newRow("unreadable calendar and context") << "aberg" << QStringList{"TQ", "TP"}
                                                     << QStringList{"TP: Pcal"};
    QTest::newRow("reads both projects") << "reader" << QStringList{"TP", "TQ"}
                                         << QStringList{"TP: Pcal Qcal", "TQ: Qcal"};
}

void TestCalendarRead::listWithContexts()
{
    QFETCH(QString, user);
    QFETCH(QStringList, contexts);
    QFETCH(QStringList, expected);

    const RawAnswer answer = m_fixture.ask(user, "CalendarList", {{"contextGuids", contexts}});
    QCOMPARE(answer.code, 0);
    QStringList entries;
    for (const QVariant& value : answer.data.value("objects").toList()) {
        const QVariantMap entry = value.toMap();
        QStringList calendars;
        for (const QVariant& object : entry.value("properties").toList()) {
            // No "properties" were asked for, so each calendar is reduced to its guid.
            QCOMPARE(object.toMap().keys(), QStringList{"guid"});
            calendars << m_fixture.account.labelOf(object.toMap().value("guid").toString());
        }
        // Only the calendars within one context are sorted; the entries themselves must come in
        // request order.
        calendars.sort();
        entries << m_fixture.account.labelOf(entry.value("contextGuid").toString()) + ": " + calendars.join(' ');
    }
    QCOMPARE(entries, expected);
}

// Unreadable calendars are left out like unknown guids and other entities.
void TestCalendarRead::getProperties_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QStringList>("expected");

    // Qcal is missing for lack of the read right. The all-projects calendar is readable even with
    // rights on P only.
    QTest::newRow("context rights on P") << "aberg" << QStringList{"abergCal", "Pcal", "allCal"};
    QTest::newRow("everywhere") << "gina" << QStringList{"abergCal", "Pcal", "Qcal", "allCal"};
}

void TestCalendarRead::getProperties()
{
    QFETCH(QString, user);
    QFETCH(QStringList, expected);

    // Mixes readable calendars with a task, an unknown guid and a repeated Pcal. The second Pcal
    // yields no second object, while CalendarList and CalendarGetEvents do repeat their entries.
    const QStringList guids{"abergCal", "Pcal", "Qcal", "TP", Unknown, "allCal", "Pcal"};
    const RawAnswer answer =
        m_fixture.ask(user, "CalendarGetProperties", {{"guids", guids}, {"properties", QStringList{"subscribedUsers"}}});
    QCOMPARE(answer.code, 0);
    QStringList answered;
    for (const QVariant& object : answer.data.value("objects").toList()) {
        QVERIFY(object.toMap().contains("subscribedUsers"));
        answered << m_fixture.account.labelOf(object.toMap().value("guid").toString());
    }
    QCOMPARE(answered, expected);
}

// Either list alone is refused with code 3, whereas the other two functions answer a request
// without their guid list with code 0.
void TestCalendarRead::getPropertiesNeedsBothLists()
{
    QCOMPARE(m_fixture.ask("gina", "CalendarGetProperties", {{"guids", QStringList{"Pcal"}}}).code, 3);
    QCOMPARE(m_fixture.ask("gina", "CalendarGetProperties", {{"properties", QStringList{"name"}}}).code, 3);
}

// aberg's own calendar; an absent bound is left out of the request.
void TestCalendarRead::eventsInRange_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("message");

    // The bounds are passed on as QString so that a null one stays null; the test tells an absent
    // bound by that.
    const auto row = [](const char* tag, const QString& from, const QString& to, const char* expected,
                        const char* message = "") {
        QTest::newRow(tag) << from << to << QString::fromLatin1(expected) << QString::fromLatin1(message);
    };
    // The calendar still gets its entry when no event matches, just without names.
    row("before everything", "2024-06-01 00:00:00", "2024-06-30 23:59:59", "");
    row("first day", "2024-07-01 00:00:00", "2024-07-01 23:59:59", "A1 A2");
    // The second occurrence of A2; A1 is over and A3 starts two days later.
    row("inside the series", "2024-07-08 00:00:00", "2024-07-08 23:59:59", "A2");
    // The range starts in the very second the last occurrence ends, and that still counts. A3 is
    // expected although its half hour at 08:00 lies outside this afternoon: a series matches by
    // its whole span, not by single occurrences.
    row("end of the last occurrence", "2024-07-15 13:00:00", "2024-07-15 23:59:59", "A2 A3");
    // One second later A2 is out.
    row("just after the series", "2024-07-15 13:00:01", "2024-07-15 23:59:59", "A3");
    row("endless series years later", "2030-01-01 00:00:00", "2030-01-31 23:59:59", "A3");
    // A missing bound is no error: the code stays 0 and the message names the bound.
    row("start only", "2024-07-05 00:00:00", Absent, "A3", "Missing to");
    row("end only", Absent, "2024-07-02 23:59:59", "A1 A3", "Missing from");
    // With both bounds missing, only "to" is reported.
    row("neither", Absent, Absent, "A1 A2 A3", "Missing to");
    // The key is there, so no message is given, but a text that is no date selects the same events
    // as no start at all.
    row("unreadable start", "1 July", "2024-07-02 23:59:59", "A1 A3");
}

void TestCalendarRead::eventsInRange()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, expected);
    QFETCH(QString, message);

    QVariantMap params{{"calendarGuids", QStringList{"abergCal"}}};
    // isNull, not isEmpty: only the null Absent leaves the key out.
    if (!from.isNull())
        params.insert("from", from);
    if (!to.isNull())
        params.insert("to", to);
    const RawAnswer answer = m_fixture.ask("aberg", "CalendarGetEvents", params);
    QCOMPARE(answer.code, 0);
    QCOMPARE(answer.message, message);
    QCOMPARE(entryTexts(answer), QStringList{("abergCal rw: " + expected).trimmed()});
}

// The property form the client reads, without "writeAccess" for a writable calendar.
void TestCalendarRead::eventsCarryTheirProperties()
{
    const RawAnswer answer = m_fixture.ask("aberg", "CalendarGetEvents",
                                           {{"calendarGuids", QStringList{"abergCal"}},
                                            {"from", "2024-07-08 00:00:00"},
                                            {"to", "2024-07-08 23:59:59"}});
    // value(0) gives an invalid value for an empty list, so a missing entry shows up as size 0 in
    // the next check instead of an assertion.
    const QVariantList events = answer.data.value("objects").toList().value(0).toMap().value("events").toList();
    QCOMPARE(events.size(), 1);
    const QVariantMap event = events.first().toMap();
    for (const char* key : {"guid", "creator", "name", "startDate", "finishDate", "recurrence", "parent",
                            "creationDate", "lastModifiedTime"})
        QVERIFY2(event.contains(key), key);
    QVERIFY(!event.contains("writeAccess"));
    // The series itself is returned with its first start, not the occurrence of 8 July that the
    // range asked for.
    QCOMPARE(event.value("startDate").toString(), QStringLiteral("2024-07-01 12:00:00"));
    // The parent of an event is the calendar that holds it.
    QCOMPARE(m_fixture.account.labelOf(event.value("parent").toMap().value("guid").toString()),
             QStringLiteral("abergCal"));
}

// Who reads which events of which calendar, and which of them may change; July 2024.
void TestCalendarRead::eventsWriteAccess_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QStringList>("calendars");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("own calendar") << "aberg" << QStringList{"abergCal"} << QStringList{"abergCal rw: A1 A2 A3"};
    // Rights on every project do not extend to another user's calendar: gina can read it but
    // changes nothing, and the administrator in the next row fares the same.
    QTest::newRow("colleague's calendar") << "gina" << QStringList{"abergCal"}
                                          << QStringList{"abergCal ro: A1* A2* A3*"};
    QTest::newRow("administrator on a user's calendar") << "admin" << QStringList{"abergCal"}
                                                        << QStringList{"abergCal ro: A1* A2* A3*"};
    // A project's calendar also shows the events of its sub-projects; the next row shows that P1
    // does not show those of P.
    QTest::newRow("project with its sub-projects") << "aberg" << QStringList{"Pcal"}
                                                   << QStringList{"Pcal rw: EP EP1"};
    QTest::newRow("sub-project only") << "aberg" << QStringList{"P1cal"} << QStringList{"P1cal rw: EP1"};
    // Unlike in CalendarGetProperties, an unreadable calendar keeps its entry, read-only and
    // empty.
    QTest::newRow("unreadable project calendar") << "aberg" << QStringList{"Qcal"} << QStringList{"Qcal ro:"};
    QTest::newRow("readable, not writable project") << "reader" << QStringList{"Qcal"}
                                                    << QStringList{"Qcal ro: EQ*"};
    QTest::newRow("all projects, context rights on P") << "aberg" << QStringList{"allCal"}
                                                       << QStringList{"allCal rw: EP EP1"};
    // The flags of entry and event are independent: the calendar is "rw" while EQ alone is marked.
    QTest::newRow("all projects, writes below P only") << "reader" << QStringList{"allCal"}
                                                       << QStringList{"allCal rw: EP EP1 EQ*"};
    QTest::newRow("all projects, everywhere") << "gina" << QStringList{"allCal"}
                                              << QStringList{"allCal rw: EP EP1 EQ"};
    QTest::newRow("all projects, no write right") << "none" << QStringList{"allCal"}
                                                  << QStringList{"allCal ro: EP* EP1* EQ*"};
    // Guids that are no calendar get empty entries too, a task's guid included, so that the answer
    // matches the request one to one.
    QTest::newRow("unknown guid, order and repeats")
        << "gina" << QStringList{Unknown, "Pcal", "TP", Unknown}
        << QStringList{Unknown + " rw:", "Pcal rw: EP EP1", "TP rw:", Unknown + " rw:"};
    // Even for an unknown guid the entry's flag follows the user: "ro" for someone without any
    // write right, "rw" for gina above.
    QTest::newRow("unknown guid, no write right") << "none" << QStringList{Unknown}
                                                  << QStringList{Unknown + " ro:"};
}

void TestCalendarRead::eventsWriteAccess()
{
    QFETCH(QString, user);
    QFETCH(QStringList, calendars);
    QFETCH(QStringList, expected);

    const RawAnswer answer = m_fixture.ask(
        user, "CalendarGetEvents",
        {{"calendarGuids", calendars}, {"from", "2024-07-01 00:00:00"}, {"to", "2024-07-31 23:59:59"}});
    QCOMPARE(answer.code, 0);
    QCOMPARE(entryTexts(answer), expected);
}

void TestCalendarRead::eventsWithoutCalendars()
{
    const RawAnswer answer = m_fixture.ask("aberg", "CalendarGetEvents",
                                           {{"from", "2024-07-01 00:00:00"}, {"to", "2024-07-31 23:59:59"}});
    QCOMPARE(answer.code, 0);
    // Checked on its own, because a missing key would also read as an empty list.
    QVERIFY(answer.data.contains("objects"));
    QVERIFY(answer.data.value("objects").toList().isEmpty());
}

QTEST_MAIN(TestCalendarRead)
#include "tst_calendarread.moc"
