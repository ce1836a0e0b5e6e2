// "CalendarGetAgenda" over the wire: a real server on 127.0.0.1 with the task account (aberg
// reads and writes below P only, gina everywhere, none and owner hold no calendar) and
// "manager", who holds write_user and no write right on projects. The events are saved
// through "CalendarSaveEvent" in July 2024:
//   aberg's own calendar: A1 (1 July, aberg participates too) and A2 (20 July);
//   gina's own calendar: G1 (1 July) and G2 (2 July, with none) with aberg, G3 without him, the
//   endless daily GE from 5 July with aberg, and GX with aberg, whose parent is then made task TP;
//   P's calendar: EP (1 July) with aberg; Q's calendar: EQ (1 July) with aberg.

#include "connection/clientmodule.h"
#include "recurrence/recurrencerule.h"
#include "support/calendaraccount.h"
#include "support/sqlrows.h"
#include "support/taskserverfixture.h"
#include "support/testserversetup.h"

#include <QTest>

using namespace AppServer;

namespace {

const QString Unknown = TaskServerFixture::unknownGuid();
// More participations than a listing page of the link store holds.
constexpr int ManyEvents = 1001;

} // namespace

class TestCalendarAgenda : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void agenda_data();
    void agenda();
    void refusals_data();
    void refusals();
    void missingBounds();
    void everyParticipationIsRead();

private:
    QString guid(const QString& label) const { return m_fixture.guid(label); }
    // Saves an event named name from start to end (ISO text) into the own calendar of session
    // (project empty) or the project's calendar, with the labelled participants; whether it was
    // stored. rrule: the series' RRULE text, none when empty.
    bool save(const QString& session, const QString& name, const QString& project, const QString& start,
              const QString& end, const QStringList& participants, const QString& rrule = QString());
    // GX's parent becomes task TP: its calendar's "child" link now starts at TP.
    bool moveOutOfItsCalendar(const QString& name);
    // "label rw|ro|-: names": "-" for an entry without "writeAccess"; names sorted, each marked
    // "*" when it carries "writeAccess" false. The first entry stays first, the others are sorted.
    QStringList entryTexts(const RawAnswer& answer) const;

    TaskServerFixture m_fixture;
    CalendarAccount m_calendars{m_fixture};
};

void TestCalendarAgenda::initTestCase()
{
    if (const char* missing = TestServerSetup::missingTools(true))
        QSKIP(missing);
    m_fixture.setup.module = CalendarAccount::module();
    QVERIFY(m_fixture.start(
        [](Database* db, TaskAccount& account) {
            return account.addUser(db, "manager", {"Mia", "Leitung"}, {"login", "write_user"});
        },
        {"manager"}));

    const QString day1 = "2024-07-01T";
    QVERIFY(save("aberg", "A1", "", day1 + "09:00:00Z", day1 + "10:00:00Z", {"aberg"}));
    QVERIFY(save("aberg", "A2", "", "2024-07-20T09:00:00Z", "2024-07-20T10:00:00Z", {}));
    QVERIFY(save("gina", "G1", "", day1 + "14:00:00Z", day1 + "15:00:00Z", {"aberg"}));
    QVERIFY(save("gina", "G2", "", "2024-07-02T14:00:00Z", "2024-07-02T15:00:00Z", {"aberg", "none"}));
    QVERIFY(save("gina", "G3", "", "2024-07-02T16:00:00Z", "2024-07-02T17:00:00Z", {"gina"}));
    QVERIFY(save("gina", "GE", "", "2024-07-05T08:00:00Z", "2024-07-05T08:15:00Z", {"aberg"}, "FREQ=DAILY"));
    QVERIFY(save("gina", "GX", "", day1 + "16:00:00Z", day1 + "17:00:00Z", {"aberg"}));
    QVERIFY(save("aberg", "EP", "P", day1 + "11:00:00Z", day1 + "12:00:00Z", {"aberg"}));
    QVERIFY(save("gina", "EQ", "Q", day1 + "12:00:00Z", day1 + "13:00:00Z", {"aberg"}));
    QVERIFY(m_calendars.labelCalendars({{"abergCal", "aberg"}, {"ginaCal", "gina"}, {"Pcal", "P"}, {"Qcal", "Q"}}));
    QVERIFY(moveOutOfItsCalendar("GX"));
}

void TestCalendarAgenda::cleanupTestCase()
{
    m_fixture.stop();
}

bool TestCalendarAgenda::save(const QString& session, const QString& name, const QString& project,
                              const QString& start, const QString& end, const QStringList& participants,
                              const QString& rrule)
{
    QVariantMap calendar{{"guid", Unknown}, {"class", project.isEmpty() ? "currentUser" : ""}};
    if (!project.isEmpty())
        calendar.insert("parent", QVariantMap{{"guid", guid(project)}});
    QVariantMap rset;
    if (!rrule.isEmpty())
        rset.insert("rrules", QVariantList{RecurrenceRule::fromString(rrule).toJson().toVariantMap()});
    QVariantMap event = CalendarRecords::eventRecord(calendar, name, start, end);
    event.insert("rset", rset);
    event.insert("participants", m_fixture.account.guids(participants));
    return m_calendars.saved(session, event);
}

bool TestCalendarAgenda::moveOutOfItsCalendar(const QString& name)
{
    return SqlRows::run(m_fixture.database(),
                        "UPDATE field_relative_data SET entity_id = (SELECT entity_id FROM entity_data WHERE guid = ?)"
                        " WHERE entity_id = (SELECT entity_id FROM entity_data WHERE guid = ?)"
                        " AND field_value_id = (SELECT entity_id FROM entity_data WHERE guid = ?)"
                        " AND field_option_id = (SELECT id FROM field_relative_options WHERE field_value = 'child')",
                        {guid("TP"), guid("ginaCal"), m_calendars.eventNamed(name)});
}

QStringList TestCalendarAgenda::entryTexts(const RawAnswer& answer) const
{
    QStringList texts;
    for (const QVariant& value : answer.data.value("objects").toList()) {
        const QVariantMap entry = value.toMap();
        QStringList names;
        for (const QVariant& event : entry.value("events").toList()) {
            const QVariantMap object = event.toMap();
            const bool readOnly = object.contains("writeAccess") && !object.value("writeAccess").toBool();
            names << object.value("name").toString() + (readOnly ? "*" : "");
        }
        names.sort();
        const QString access =
            !entry.contains("writeAccess") ? "-" : entry.value("writeAccess").toBool() ? "rw" : "ro";
        texts << QStringLiteral("%1 %2: %3")
                     .arg(m_fixture.account.labelOf(entry.value("calendarGuid").toString()), access, names.join(' '))
                     .trimmed();
    }
    if (texts.size() > 1)
        std::sort(texts.begin() + 1, texts.end());
    return texts;
}

// requester asks for user's agenda from from to to; expected as entryTexts.
void TestCalendarAgenda::agenda_data()
{
    QTest::addColumn<QString>("requester");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QStringList>("expected");

    const QString july = "2024-07-01 00:00:00";
    const QString julyEnd = "2024-07-31 23:59:59";
    // A1 once, in the own calendar; GX (parent a task) and EQ (Q unreadable to aberg) left out.
    QTest::newRow("own agenda") << "aberg" << "aberg" << july << julyEnd
                                << QStringList{"abergCal -: A1 A2", "Pcal rw: EP", "ginaCal ro: G1* G2* GE*"};
    QTest::newRow("one day") << "aberg" << "aberg" << july << "2024-07-01 23:59:59"
                             << QStringList{"abergCal -: A1", "Pcal rw: EP", "ginaCal ro: G1*"};
    QTest::newRow("before the endless series starts")
        << "aberg" << "aberg" << "2024-07-04 00:00:00" << "2024-07-04 23:59:59" << QStringList{"abergCal -:"};
    QTest::newRow("endless series years later") << "aberg" << "aberg" << "2030-01-01 00:00:00"
                                                << "2030-01-01 23:59:59"
                                                << QStringList{"abergCal -:", "ginaCal ro: GE*"};
    QTest::newRow("administrator") << "admin" << "aberg" << july << julyEnd
                                   << QStringList{"abergCal ro: A1* A2*", "Pcal rw: EP", "Qcal rw: EQ",
                                                  "ginaCal ro: G1* G2* GE*"};
    QTest::newRow("write_user alone") << "manager" << "aberg" << july << julyEnd
                                      << QStringList{"abergCal ro: A1* A2*", "Pcal ro: EP*", "Qcal ro: EQ*",
                                                     "ginaCal ro: G1* G2* GE*"};
    QTest::newRow("participations only") << "none" << "none" << july << julyEnd
                                         << QStringList{"ginaCal ro: G2*"};
    QTest::newRow("nothing at all") << "owner" << "owner" << july << julyEnd << QStringList{};
}

void TestCalendarAgenda::agenda()
{
    QFETCH(QString, requester);
    QFETCH(QString, user);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QStringList, expected);

    const RawAnswer answer =
        m_fixture.ask(requester, "CalendarGetAgenda", {{"userGuid", user}, {"from", from}, {"to", to}});
    QCOMPARE(answer.code, 0);
    QVERIFY(answer.data.contains("objects"));
    QCOMPARE(entryTexts(answer), expected);
}

void TestCalendarAgenda::refusals_data()
{
    QTest::addColumn<QString>("requester");
    QTest::addColumn<QVariant>("user");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");

    QTest::newRow("another user's, no write_user") << "gina" << QVariant("aberg") << 6 << "";
    QTest::newRow("another user's, login only") << "none" << QVariant("aberg") << 6 << "";
    QTest::newRow("a task") << "aberg" << QVariant("TP") << 3 << "";
    QTest::newRow("unknown") << "admin" << QVariant(Unknown) << 3 << "";
    QTest::newRow("empty") << "admin" << QVariant("") << 3 << "";
    QTest::newRow("missing") << "admin" << QVariant() << 3 << "Missing userGuid";
}

void TestCalendarAgenda::refusals()
{
    QFETCH(QString, requester);
    QFETCH(QVariant, user);
    QFETCH(int, code);
    QFETCH(QString, message);

    QVariantMap params{{"from", "2024-07-01 00:00:00"}, {"to", "2024-07-31 23:59:59"}};
    if (user.isValid())
        params.insert("userGuid", user);
    const RawAnswer answer = m_fixture.ask(requester, "CalendarGetAgenda", params);
    QCOMPARE(answer.code, code);
    QCOMPARE(answer.message, message);
    QVERIFY(answer.data.isEmpty());
}

// An absent bound leaves that side open and names itself in the message.
void TestCalendarAgenda::missingBounds()
{
    const RawAnswer answer = m_fixture.ask("aberg", "CalendarGetAgenda", {{"userGuid", "aberg"}, {"from", "2024-07-02 00:00:00"}});
    QCOMPARE(answer.code, 0);
    QCOMPARE(answer.message, QStringLiteral("Missing to"));
    QCOMPARE(entryTexts(answer), (QStringList{"abergCal -: A2", "ginaCal ro: G2* GE*"}));
}

// More participations in one calendar than one page of links: rows made past the store, in
// 2031, children of gina's calendar with aberg as participant.
void TestCalendarAgenda::everyParticipationIsRead()
{
    // No QString::arg here: the printf pattern holds a '%0'.
    const QString insert =
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + QString::number(ManyEvents)
        + ") INSERT INTO entity_data (entity_type, creator, creationdate, guid)"
          " SELECT t.id, 1, '2024-01-01 00:00:00', printf('{00000000-0000-4000-8000-%012d}', i)"
          " FROM n, types_entity t WHERE t.entity_type = 'event'";
    const QString many = "SELECT entity_id FROM entity_data WHERE guid LIKE '{00000000-0000-4000-8000-0%'";
    const QString option = "(SELECT id FROM field_relative_options WHERE field_value = '%1')";
    const QString entityOf = "(SELECT entity_id FROM entity_data WHERE guid = ?)";
    Database* db = m_fixture.database();
    QVERIFY(SqlRows::run(db, insert));
    QVERIFY(SqlRows::run(db, QStringLiteral("INSERT INTO field_relative_data SELECT %1, entity_id, %2, 0 FROM (%3)")
                                 .arg(entityOf, option.arg("child"), many),
                         {guid("ginaCal")}));
    QVERIFY(SqlRows::run(db, QStringLiteral("INSERT INTO field_relative_data SELECT entity_id, %1, %2, 0 FROM (%3)")
                                 .arg(entityOf, option.arg("related"), many),
                         {guid("aberg")}));
    for (const char* table : {"field_startdate_data", "field_expirydate_data"}) {
        QVERIFY(SqlRows::run(db, QStringLiteral("INSERT INTO %1 (entity_id, field_value) SELECT entity_id,"
                                                " '2031-03-01 10:00:00' FROM (%2)").arg(table, many)));
    }

    // As long as a client module waits: a thousand events are read one by one, which takes a
    // sanitizer build on a loaded machine longer than a peer's usual wait.
    const RawAnswer answer = m_fixture.peer("aberg").ask(
        CalendarAccount::module(), "CalendarGetAgenda",
        m_fixture.account.resolved(QVariantMap{{"userGuid", "aberg"}, {"from", "2031-03-01 00:00:00"}, {"to", "2031-03-01 23:59:59"}}),
        ClientModule::DefaultTimeout);
    QCOMPARE(answer.code, 0);
    const QVariantList entries = answer.data.value("objects").toList();
    QCOMPARE(entries.size(), 2);
    QCOMPARE(m_fixture.account.labelOf(entries.at(1).toMap().value("calendarGuid").toString()), QStringLiteral("ginaCal"));
    // GE, endless, is there too.
    QCOMPARE(entries.at(1).toMap().value("events").toList().size(), ManyEvents + 1);
}

QTEST_MAIN(TestCalendarAgenda)
#include "tst_calendaragenda.moc"
