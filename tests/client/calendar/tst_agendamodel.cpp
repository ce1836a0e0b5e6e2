// The agenda list of a calendar view under a German desktop: the week headings, the list by day
// and the flat list by snippet with its section headings, and what an empty or missing range
// gives. Run in several time zones; the events sit at hours whose date is the same in each.

#include "calendar/agendamodelbuilder.h"
#include "calendar/calendarcontroller.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>

using AppServer::Calendar;
using AppServer::CalendarEvent;

namespace {

// These tests check the agenda lists and the week heading text by flattening each result into
// strings and comparing it whole, so a wrong order, a missing row or an extra one fails alike.
// Before every test function and every data row a fresh controller is filled with the same five
// events. The list tests then set a range and call agendaOf, which asks the controller for one
// list shape and returns what its signal carried. The week heading is tested on the builder
// directly, without the controller.
CalendarEvent makeEvent(const QString& name, const Calendar& calendar, const QDate& date, const QTime& time,
                        qint64 seconds)
{
    CalendarEvent made;
    made.autoGuid();
    made.setName(name);
    made.setCalendar(calendar);
    made.setStartDate(date);
    made.setStartTime(time);
    made.setDuration(seconds);
    return made;
}

// The list syncAgendaModel emits.
QJsonArray agendaOf(CalendarController& controller, CalendarController::AgendaType type)
{
    // The spy has to be attached before the call. No event loop runs between the call and the
    // count, so the signal must be emitted inside syncAgendaModel.
    QSignalSpy emitted(&controller, &CalendarController::agendaModel);
    controller.syncAgendaModel(type);
    // Zero or several emissions yield a one-element array holding a text, which matches no
    // expectation here. An empty array would let emptyLists pass although nothing was emitted.
    if (emitted.count() != 1)
        return {QStringLiteral("not emitted once")};
    return emitted.constFirst().constFirst().toJsonArray();
}

} // namespace

class tst_AgendaModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void weekText_data();
    void weekText();
    void listByDay();
    void listBySnippet();
    void emptyLists_data();
    void emptyLists();

private:
    // Replaced in init, so no range or event carries over from one test to the next; the rows of
    // emptyLists without a range depend on that.
    std::unique_ptr<CalendarController> m_controller;
};

void tst_AgendaModel::initTestCase()
{
    // QLocale objects made by the default constructor take this locale only when created after the
    // call, so it is set before init builds the first controller.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
}

void tst_AgendaModel::init()
{
    m_controller = std::make_unique<CalendarController>();
    Calendar calendar;
    calendar.setGuid(QStringLiteral("cal"));
    // 10:00 and 12:00 UTC keep their date from UTC-3:30 to UTC+5:45; the full-day event has no zone.
    CalendarEvent fullDay;
    // Built by hand because makeEvent always sets a start time, and this event must have none.
    fullDay.autoGuid();
    fullDay.setName(QStringLiteral("Messe"));
    fullDay.setCalendar(calendar);
    fullDay.setStartDate(QDate(2024, 3, 7));
    // Two whole days from 7 March cover the 7th and the 8th. The end falls on the midnight that
    // begins the 9th, and the expected lists have no row for that day.
    fullDay.setDuration(2 * 86400);
    // Planung at 12:00 is passed before Frühstück at 10:00, so the expected order of 5 March
    // cannot come from the order of insertion.
    m_controller->setModuleEvents(
        QStringLiteral("m"),
        {makeEvent(QStringLiteral("Planung"), calendar, QDate(2024, 3, 5), QTime(12, 0), 3600),
         makeEvent(QStringLiteral("Frühstück"), calendar, QDate(2024, 3, 5), QTime(10, 0), 1800), fullDay,
         makeEvent(QStringLiteral("Review"), calendar, QDate(2024, 3, 7), QTime(10, 0), 3600),
         makeEvent(QStringLiteral("Rückblick"), calendar, QDate(2024, 4, 2), QTime(10, 0), 3600)});
}

void tst_AgendaModel::weekText_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("text");
    QTest::newRow("Tuesday") << QDate(2024, 3, 5) << "Woche 10, 4. März - 10. März";
    QTest::newRow("Monday") << QDate(2024, 3, 4) << "Woche 10, 4. März - 10. März";
    QTest::newRow("Sunday") << QDate(2024, 3, 10) << "Woche 10, 4. März - 10. März";
    // A week is named by its Monday and Sunday, each with its own month: 30 April 2024 is a
    // Tuesday, so its week runs from 29 April to 5 May.
    QTest::newRow("over a month end") << QDate(2024, 4, 30) << "Woche 18, 29. April - 5. Mai";
    // ISO weeks belong to the year of their Thursday. Here that is 1 January 2026, so a December
    // date already gets week 1.
    QTest::newRow("week 1 in December") << QDate(2025, 12, 31) << "Woche 1, 29. Dezember - 4. Januar";
    // The reverse case: the Thursday is 31 December 2020, so this January Sunday still counts to
    // week 53.
    QTest::newRow("week 53 in January") << QDate(2021, 1, 3) << "Woche 53, 28. Dezember - 3. Januar";
}

void tst_AgendaModel::weekText()
{
    QFETCH(QDate, date);
    QFETCH(QString, text);
    QCOMPARE(AgendaModelBuilder::weekText(date), text);
}

void tst_AgendaModel::listByDay()
{
    // The range must be set before the list is requested. It has to reach from 5 March to 2 April,
    // as events on both days are expected.
    m_controller->configureRangeAroundDate(QStringLiteral("2024-03-15"), QStringLiteral("agenda"));
    const QJsonArray days = agendaOf(*m_controller, CalendarController::DayAgenda);

    QStringList lines;
    for (const QJsonValue& day : days) {
        QStringList names;
        for (const QJsonValue& snip : day[QStringLiteral("snippets")].toArray())
            names << m_controller->eventFromGuid(snip[QStringLiteral("eventGuid")].toString()).name();
        lines << day[QStringLiteral("date")].toString() + QLatin1Char(' ') + day[QStringLiteral("week")].toString()
                     + QStringLiteral(": ") + names.join(QLatin1Char(','));
    }
    // The full-day event comes first on each of its days; timed ones by start.
    const QStringList expected{QStringLiteral("2024-03-05 Woche 10, 4. März - 10. März: Frühstück,Planung"),
                               QStringLiteral("2024-03-07 Woche 10, 4. März - 10. März: Messe,Review"),
                               QStringLiteral("2024-03-08 Woche 10, 4. März - 10. März: Messe"),
                               QStringLiteral("2024-04-02 Woche 14, 1. April - 7. April: Rückblick")};
    QCOMPARE(lines, expected);
    // The snippets are the snippets' own JSON.
    const QJsonObject first = days.at(0)[QStringLiteral("snippets")].toArray().at(0).toObject();
    // The guid comes from the listed snippet itself, so the whole object is compared with the
    // controller's own lookup.
    QCOMPARE(first, m_controller->snippetObject(first[QStringLiteral("guid")].toString()));
}

void tst_AgendaModel::listBySnippet()
{
    m_controller->configureRangeAroundDate(QStringLiteral("2024-03-15"), QStringLiteral("agenda"));
    const QJsonArray rows = agendaOf(*m_controller, CalendarController::SnippetAgenda);

    QStringList lines;
    for (const QJsonValue& row : rows) {
        // The two texts go in through one arg call, so a percent sign in a name is not taken for a
        // later placeholder. The flags print as 1 or 0.
        lines << QStringLiteral("%1 %2 first=%3 last=%4 newWeek=%5")
                     .arg(row[QStringLiteral("agendaDay")].toString(),
                          m_controller->eventFromGuid(row[QStringLiteral("eventGuid")].toString()).name())
                     .arg(row[QStringLiteral("firstOfDay")].toBool())
                     .arg(row[QStringLiteral("lastOfDay")].toBool())
                     .arg(row[QStringLiteral("newWeek")].toBool());
    }
    // newWeek belongs to the day, not the row: both rows of 5 March carry it, while 7 and 8 March
    // stay in week 10 and do not.
    const QStringList expected{QStringLiteral("2024-03-05 Frühstück first=1 last=0 newWeek=1"),
                               QStringLiteral("2024-03-05 Planung first=0 last=1 newWeek=1"),
                               QStringLiteral("2024-03-07 Messe first=1 last=0 newWeek=0"),
                               QStringLiteral("2024-03-07 Review first=0 last=1 newWeek=0"),
                               QStringLiteral("2024-03-08 Messe first=1 last=1 newWeek=0"),
                               QStringLiteral("2024-04-02 Rückblick first=1 last=1 newWeek=1")};
    QCOMPARE(lines, expected);
    // The heading as compact JSON text, in the key order the list views group by.
    QCOMPARE(rows.at(0)[QStringLiteral("section")].toString(),
             QStringLiteral(R"({"day":"2024-03-05","newWeek":true,"week":"Woche 10, 4. März - 10. März"})"));
    // Row 4 is Messe on its second day, whose section differs from that of its first day.
    QCOMPARE(rows.at(4)[QStringLiteral("section")].toString(),
             QStringLiteral(R"({"day":"2024-03-08","newWeek":false,"week":"Woche 10, 4. März - 10. März"})"));
    QVERIFY(rows.at(0)[QStringLiteral("start")].isString());
}

void tst_AgendaModel::emptyLists_data()
{
    QTest::addColumn<QString>("around");
    QTest::addColumn<int>("type");
    QTest::newRow("no range, by day") << "" << int(CalendarController::DayAgenda);
    QTest::newRow("no range, by snippet") << "" << int(CalendarController::SnippetAgenda);
    QTest::newRow("range without snippets, by day") << "2030-06-01" << int(CalendarController::DayAgenda);
    QTest::newRow("range without snippets, by snippet") << "2030-06-01" << int(CalendarController::SnippetAgenda);
    // This range does hold events, so the empty list can only come from the type, which must match
    // neither agenda shape.
    QTest::newRow("unknown shape") << "2024-03-15" << 7;
}

void tst_AgendaModel::emptyLists()
{
    QFETCH(QString, around);
    QFETCH(int, type);
    if (!around.isEmpty())
        m_controller->configureRangeAroundDate(around, QStringLiteral("agenda"));
    QCOMPARE(agendaOf(*m_controller, CalendarController::AgendaType(type)), QJsonArray());
}

QTEST_GUILESS_MAIN(tst_AgendaModel)
#include "tst_agendamodel.moc"
