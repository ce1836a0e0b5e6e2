#include "benchloadaverage.h"
#include "benchlog.h"
#include "benchserver.h"
#include "benchwaiter.h"
#include "support/desktopsession.h"
#include "support/privateuserfolders.h"
#include "support/serverpeer.h"
#include "support/sqlrows.h"

#include "calendar/calendar.h"
#include "calendar/calendarclient.h"
#include "calendar/calendarcontroller.h"
#include "calendar/calendarevent.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QUuid>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

// The calendar page's month view over a month of 1,000 events, and its day and week views over
// 200 overlapping events of one day, on the GUI thread; beside them the bare request that brings
// those 1,000 events from the in-process server.
//
// The account: the administrator's own calendar holds 900 single events in March 2027 (30 to 120
// minutes, every 50th over two days) and 100 weekly series that started in January 2024, half of
// them without end and half until the end of 2030; every third series has March's first two
// occurrences removed (EXDATE). They are saved through "CalendarSaveEvent" as the event editor
// saves them. The administrator's session (Network mode, TLS on loopback to the in-process test
// server, whose threads share the cores) then measures, each run on a new controller in
// Europe/Berlin, the median of Runs:
//
// - request: CalendarClient::getCalendarEvents for March's six weeks until the answer reached the
//   GUI thread;
// - read: the answer made into events (CalendarEvent::fromJson of each, as CalendarBackend does);
// - first month: configureRangeAroundDate "month", setModuleEvents and syncMonthSnippets(4), as the
//   page shows the month after its first load (the page sets its range before it loads);
// - next month: configureRangeAroundDate "month" of April (the rebuild) and syncMonthSnippets(4);
// - cached: syncMonthSnippets(4) once more, served from the controller's cache.
// - day views: 200 events of one day, each an hour or more and all overlapping, laid out with
//   syncDaySnippets for one day shown and for the week of seven days.
//
// The goal: a month change (next month) within one frame, 16 ms.
//
// Run by hand: nice taskset -c 6,7 build/bench/client/bench_calendar      (about 30 s)

namespace {

constexpr int Runs = 7;
constexpr int Singles = 900;
constexpr int Series = 100;
constexpr int DayEvents = 200;
constexpr int MaxRowsPerDay = 4;
constexpr int WaitMs = 120000;
constexpr double FrameMs = 16.0;
const QDate March(2027, 3, 1);
const QDate Overlapped(2027, 3, 17);
const QTimeZone Zone("Europe/Berlin");

double msOf(qint64 ns)
{
    return double(ns) / 1e6;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values.at(values.size() / 2);
}

QString utcText(const QDateTime& dateTime)
{
    return dateTime.toUTC().toString(Qt::ISODate);
}

// The administrator's own calendar as the editor names it; the server makes it with the first save.
QVariantMap ownCalendar()
{
    return {{"guid", QUuid::createUuid().toString()}, {"class", "currentUser"}, {"name", "Bench"}};
}

QVariantMap single(int i)
{
    const QDateTime start(March.addDays(i % 31), QTime(7 + (i / 31) % 12, (i * 7) % 60), Qt::UTC);
    const int minutes = i % 50 == 49 ? 48 * 60 : 30 + (i % 4) * 30;
    return {{"guid", QString()}, {"calendar", ownCalendar()}, {"name", QStringLiteral("Termin %1").arg(i)},
            {"start", utcText(start)}, {"end", utcText(start.addSecs(minutes * 60))}};
}

QVariantMap series(int i)
{
    const QDateTime start(QDate(2024, 1, 1).addDays(i % 7), QTime(8 + i % 8, 0), Qt::UTC);
    QVariantMap rule{{"FREQ", "WEEKLY"}};
    if (i % 2 == 1)
        rule.insert("UNTIL", "2030-12-31T23:59:59Z");
    QVariantMap recurrence{{"rrules", QVariantList{rule}}};
    if (i % 3 == 0) {
        // March's first two occurrences.
        QDateTime first = start;
        while (first.date() < March)
            first = first.addDays(7);
        recurrence.insert("exdates", QVariantList{first.toString(QStringLiteral("yyyyMMddTHHmmssZ")),
                                                  first.addDays(7).toString(QStringLiteral("yyyyMMddTHHmmssZ"))});
    }
    return {{"guid", QString()}, {"calendar", ownCalendar()}, {"name", QStringLiteral("Serie %1").arg(i)},
            {"start", utcText(start)}, {"end", utcText(start.addSecs(3600))}, {"rset", recurrence}};
}

bool saveAll(OrvoSession& session)
{
    for (int i = 0; i < Singles + Series; ++i) {
        const QVariantMap event = i < Singles ? single(i) : series(i - Singles);
        const RawAnswer answer = ServerPeer::askOn(session, QStringLiteral("CalendarServer"),
                                                   QStringLiteral("CalendarSaveEvent"),
                                                   {{"tgtEvent", event}, {"srcEvent", QVariantMap()}}, WaitMs);
        if (answer.code != 0) {
            std::fprintf(stderr, "saving event %d answered %d %s\n", i, answer.code, qPrintable(answer.message));
            return false;
        }
    }
    return true;
}

// The administrator's own calendar on the server.
QString ownCalendarGuid(const TestServer& server)
{
    return SqlRows::shell(server.server()->config()->m_dbLocation,
                          QStringLiteral("SELECT c.guid FROM entity_data o JOIN field_relative_data r ON r.entity_id ="
                                         " o.entity_id JOIN field_relative_options ro ON ro.id = r.field_option_id AND"
                                         " ro.field_value = 'child' JOIN entity_data c ON c.entity_id = r.field_value_id"
                                         " JOIN types_entity t ON t.id = c.entity_type AND t.entity_type = 'calendar'"
                                         " WHERE o.guid = '%1' AND c.deleted = 0")
                              .arg(TestServer::adminGuid()))
        .value(0);
}

// The events of an answer, each once, in the calendar given, as CalendarBackend reads them.
QList<AppServer::CalendarEvent> eventsOf(const QJsonArray& objects, const AppServer::Calendar& calendar)
{
    QList<AppServer::CalendarEvent> events;
    for (const QJsonValue& entry : objects) {
        for (const QJsonValue& value : entry.toObject().value(QStringLiteral("events")).toArray()) {
            AppServer::CalendarEvent event = AppServer::CalendarEvent::fromJson(value.toObject());
            event.setCalendar(calendar);
            events.append(event);
        }
    }
    return events;
}

qint64 timed(const std::function<void()>& step)
{
    QElapsedTimer clock;
    clock.start();
    step();
    return clock.nsecsElapsed();
}

struct Controller
{
    explicit Controller(const AppServer::Calendar& calendar)
    {
        controller.setTimeZone(Zone);
        controller.setModuleCalendars(key, {calendar});
        QObject::connect(&controller, &CalendarController::monthSnippets, &controller,
                         [this](const QJsonArray& laid) { monthEntries = laid.size(); });
    }
    CalendarController controller;
    const QString key = QStringLiteral("bench");
    int monthEntries = 0;
};

// 200 events of one day from 08:00 on, two minutes apart, each one to three hours long.
QList<AppServer::CalendarEvent> overlapping(const AppServer::Calendar& calendar)
{
    QList<AppServer::CalendarEvent> events;
    for (int i = 0; i < DayEvents; ++i) {
        const QDateTime start = QDateTime(Overlapped, QTime(8, 0), Zone).addSecs(i * 120).toUTC();
        const QJsonObject json{{"guid", QUuid::createUuid().toString()},
                               {"name", QStringLiteral("Block %1").arg(i)},
                               {"startDate", start.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))},
                               {"finishDate", start.addSecs(3600 * (1 + i % 3)).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))}};
        AppServer::CalendarEvent event = AppServer::CalendarEvent::fromJson(json);
        event.setCalendar(calendar);
        events.append(event);
    }
    return events;
}

} // namespace

int main(int argc, char** argv)
{
    BenchApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    usePrivateUserFolders(dir.path());
    TestServer server;
    if (!startBenchServer(server))
        return 1;

    int result = 0;
    {
        DesktopSession admin;
        admin.useAccount(server, TestServer::adminName(), QString());
        if (!admin.login() || !saveAll(admin.session)) {
            std::fprintf(stderr, "the account could not be filled\n");
            server.stop();
            return 1;
        }
        AppServer::Calendar calendar;
        calendar.setGuid(ownCalendarGuid(server));
        calendar.setSubscribed(true);
        calendar.setCalendarClass(QStringLiteral("currentUser"));

        BenchWaiter waiter(WaitMs);
        std::vector<double> request, read, first, next, cached, oneDay, sevenDays;
        int events = 0, monthEntries = 0, nextEntries = 0;
        for (int run = 0; run < Runs; ++run) {
            // The six weeks the month view shows, as CalendarBackend asks for them.
            QJsonArray objects;
            int answered = 0;
            auto* client = admin.session.createClient<AppServer::CalendarClient>(OrvoSession::Main);
            QObject::connect(client, &AppServer::CalendarClient::sigGetCalendarEvents, client,
                             [&](const QJsonArray& answer) {
                                 objects = answer;
                                 ++answered;
                                 waiter.notify();
                             });
            QElapsedTimer clock;
            clock.start();
            client->getCalendarEvents({calendar.guid()}, QDate(2027, 2, 21), QDate(2027, 4, 12));
            client->setDone();
            if (!waiter.waitFor(&answered, 1)) {
                std::fprintf(stderr, "the events did not come\n");
                result = 1;
                break;
            }
            request.push_back(msOf(clock.nsecsElapsed()));

            QList<AppServer::CalendarEvent> loaded;
            read.push_back(msOf(timed([&] { loaded = eventsOf(objects, calendar); })));
            events = loaded.size();

            Controller month(calendar);
            first.push_back(msOf(timed([&] {
                month.controller.configureRangeAroundDate(QStringLiteral("2027-03-15"), QStringLiteral("month"));
                month.controller.setModuleEvents(month.key, loaded);
                month.controller.syncMonthSnippets(MaxRowsPerDay);
            })));
            monthEntries = month.monthEntries;
            next.push_back(msOf(timed([&] {
                month.controller.configureRangeAroundDate(QStringLiteral("2027-04-15"), QStringLiteral("month"));
                month.controller.syncMonthSnippets(MaxRowsPerDay);
            })));
            nextEntries = month.monthEntries;
            cached.push_back(msOf(timed([&] { month.controller.syncMonthSnippets(MaxRowsPerDay); })));

            Controller day(calendar);
            day.controller.setModuleEvents(day.key, overlapping(calendar));
            day.controller.configureRangeAroundDate(Overlapped.toString(Qt::ISODate), QStringLiteral("day"));
            // A column of 1,440 px: a pixel a minute.
            oneDay.push_back(msOf(timed([&] { day.controller.syncDaySnippets(Overlapped, 1, 1.0 / 60); })));
            day.controller.configureRangeAroundDate(Overlapped.toString(Qt::ISODate), QStringLiteral("week"));
            const QDate monday = Overlapped.addDays(1 - Overlapped.dayOfWeek());
            sevenDays.push_back(msOf(timed([&] { day.controller.syncDaySnippets(monday, 7, 1.0 / 60); })));
        }

        std::printf("\nCalendar of %d events (%d single, %d weekly series), ms, median of %d runs;"
                    " load average %s\n\n",
                    Singles + Series, Singles, Series, Runs, qPrintable(benchLoadAverage()));
        std::printf("%-44s %10s\n", "step", "ms");
        const auto row = [](const char* what, double ms) { std::printf("%-44s %10.2f\n", what, ms); };
        row("request getCalendarEvents (six weeks)", median(request));
        row("read the answer (fromJson)", median(read));
        row("first month: range+setModuleEvents+layout", median(first));
        row("next month: range (rebuild) + layout", median(next));
        row("layout from the cache", median(cached));
        row("day layout, 200 events, one day", median(oneDay));
        row("day layout, 200 events, seven days", median(sevenDays));
        std::printf("\nevents in the answer %d; weeks laid out: March %d, April %d\n", events, monthEntries,
                    nextEntries);
        const double change = median(next);
        std::printf("month change %s the frame of %.0f ms (%.2f ms)\n", change <= FrameMs ? "within" : "OVER",
                    FrameMs, change);
    }
    server.stop();
    return result;
}
