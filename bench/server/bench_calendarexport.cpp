// A calendar of 1,000 events as outside calendar programs fetch it: the iCalendar export
// (CalendarServer::SharedFunctionality::exportIcal) beside listing the same events with
// enumerateEvents alone, and beside the "ical" property read that finds a fresh cache, in the
// same run.
//
// The account: a user "planner" whose own calendar holds 1,000 events saved through the store
// (saveEvent, one transaction): an hour each on consecutive days from 2031-01-01 09:00 UTC, with
// name, annotation (two lines) and location; every tenth of them (100) is a weekly series of 20,
// and every third series has two EXDATEs.
//
// Measured, in-process on the planner's session over the server's database file (a connection
// of its own), each call in one read transaction as the property read runs it:
// - Export: exportIcal of the calendar (the listing, the records, the text).
// - Listing: enumerateEvents with RelatedEvents | SubProjectCalendars and the default event
//   properties, what the export reads.
// - IcalCached: the "ical" property read (bundle "calendar") with a cache made after the
//   calendar's last change: the read rule (the own calendar of every exported event is
//   readable: a listing of their parents) and the cached text.
// - IcalUncached: the same read with the cache row removed before each call (untimed): the
//   read rule, the export and the cache write.
// Before the timings the export is checked to hold 1,000 VEVENTs, the listing 1,000 events and
// the cached read to equal the export of the same second.
//
// The summary prints exports per second beside listings and cached reads, with the ratios.
// Wall-clock time throughout. The server's clock is fixed, so that the cache stays fresh. Needs
// openssl for the test certificate (the server's application stands for the in-process calls).

#include "benchservermain.h"

#include "calendar/calendarserver.h"
#include "calendar/calendarserversharedfunctionality.h"
#include "db/database.h"
#include "db/readonlysqltransaction.h"
#include "db/sqltransaction.h"
#include "functions/serverclock.h"
#include "protocol/authtoken.h"
#include "schema/dbentitycache.h"
#include "schema/propertyaccess.h"
#include "schema/propertyids.h"
#include "session/authcache.h"
#include "session/session.h"
#include "support/accountusers.h"
#include "support/sqlrows.h"

#include "recurrence/recurrencedate.h"
#include "recurrence/recurrencerule.h"
#include "recurrence/recurrenceruleset.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <memory>

using namespace AppServer;

namespace {

using Store = CalendarServer::SharedFunctionality;

constexpr int EventCount = 1000;
// Every SeriesEvery-th event is a weekly series of SeriesLength; every ExdateEvery-th series
// leaves out two of its weeks.
constexpr int SeriesEvery = 10;
constexpr int SeriesLength = 20;
constexpr int ExdateEvery = 3;
const QDateTime FirstStart(QDate(2031, 1, 1), QTime(9, 0), Qt::UTC);
// The saves run at this second, the reads ten seconds later: the cache is of a later second.
const QDateTime SavedAt(QDate(2030, 12, 1), QTime(12, 0), Qt::UTC);
const QString Password = QStringLiteral("bench-secret");

TestServer* g_server = nullptr;
QString g_planner;
QString g_calendar;
qint32 g_calendarId = 0;

// The connection of the in-process benchmarks and the planner's session on it, made after the
// server started; both go before it stops.
std::unique_ptr<Database> g_db;
std::unique_ptr<Session> g_session;

std::unique_ptr<Session> sessionOf(Database* db, const QString& user)
{
    auto session = std::make_unique<Session>(db, nullptr);
    AuthToken token;
    token.setUserGuid(user);
    token.setAccessGranted();
    session->authCache()->setCachedToken(&token, QStringLiteral("digest"));
    return session;
}

// ---- The account --------------------------------------------------------------------------

QJsonObject eventRecord(int i)
{
    const QDateTime start = FirstStart.addDays(i);
    QJsonObject event{{"guid", QString()},
                      {"calendar", QJsonObject{{"guid", QUuid::createUuid().toString()}, {"class", "currentUser"},
                                               {"name", "Planner"}}},
                      {"name", QStringLiteral("Meeting %1, room %2").arg(i).arg(i % 17)},
                      {"annotation", QStringLiteral("Agenda of meeting %1\nMinutes follow; bring notes").arg(i)},
                      {"location", QStringLiteral("Building %1, floor %2").arg(i % 5).arg(i % 9)},
                      {"start", start.toString(Qt::ISODate)},
                      {"end", start.addSecs(3600).toString(Qt::ISODate)}};
    if (i % SeriesEvery == 0) {
        QList<RecurrenceDate> exdates;
        if ((i / SeriesEvery) % ExdateEvery == 0) {
            for (int week : {2, 5})
                exdates << RecurrenceDate(start.addDays(7 * week));
        }
        RecurrenceRuleSet set;
        set.set({RecurrenceRule::fromString(QStringLiteral("FREQ=WEEKLY;COUNT=%1").arg(SeriesLength))}, {}, {},
                exdates);
        event.insert(QStringLiteral("rset"), set.toJson());
    }
    return event;
}

bool prepareAccount(const QString& path)
{
    Database db;
    db.init(path);
    if (!db.isOpen())
        return false;
    g_planner = AccountUsers::createUser(&db, QStringLiteral("planner"), Password);
    if (g_planner.isEmpty())
        return false;
    ServerClock::setNow(SavedAt);
    const std::unique_ptr<Session> planner = sessionOf(&db, g_planner);
    SqlTransaction transaction(&db);
    if (!transaction.isActive())
        return false;
    Store store(planner.get());
    for (int i = 0; i < EventCount; ++i) {
        const Store::SaveEventResult saved = store.saveEvent(eventRecord(i));
        if (!saved.ok())
            return false;
        g_calendar = saved.calendarGuid;
    }
    if (!transaction.commit())
        return false;
    g_calendarId = DbEntityCache::instance()->entityIdFromGuid(g_calendar, &db);
    ServerClock::setNow(SavedAt.addSecs(10));
    return g_calendarId > 0;
}

Session* plannerSession()
{
    if (!g_session) {
        g_db = std::make_unique<Database>();
        g_db->init(g_server->server()->config()->m_dbLocation);
        g_session = sessionOf(g_db.get(), g_planner);
    }
    return g_session.get();
}

// ---- The calls ----------------------------------------------------------------------------

QString exportText()
{
    Session* session = plannerSession();
    ReadonlySqlTransaction transaction(session->database());
    return transaction.isActive() ? Store(session).exportIcal(g_calendar) : QString();
}

int listedEvents()
{
    Session* session = plannerSession();
    ReadonlySqlTransaction transaction(session->database());
    if (!transaction.isActive())
        return -1;
    return Store(session)
        .enumerateEvents(g_calendar, QDateTime(), QDateTime(), {}, Store::RelatedEvents | Store::SubProjectCalendars)
        .size();
}

QString icalRead()
{
    Session* session = plannerSession();
    ReadonlySqlTransaction transaction(session->database());
    if (!transaction.isActive())
        return QString();
    PropertyAccess access(session, CalendarServer::CalendarBundle, PropertyAccess::Remote);
    return access.setEntityId(g_calendarId) ? access.readValue(PropertyIds::Ical).toString() : QString();
}

bool dropCache()
{
    return SqlRows::run(plannerSession()->database(), QStringLiteral("DELETE FROM cache_ical_data WHERE entity_id = ?"),
                        {g_calendarId});
}

// The checks before any timing; a text for SkipWithError, null when all hold.
const char* checkCalls()
{
    static const char* failure = [] () -> const char* {
        const QString text = exportText();
        if (text.count(QLatin1String("\r\nBEGIN:VEVENT\r\n")) != EventCount)
            return "the export does not hold every event";
        if (listedEvents() != EventCount)
            return "the listing does not hold every event";
        if (!dropCache() || icalRead() != text || icalRead() != text)
            return "the ical read differs from the export";
        return nullptr;
    }();
    return failure;
}

void countExports(benchmark::State& state)
{
    state.SetItemsProcessed(state.iterations());
    state.counters["events"] = EventCount;
}

void runExport(benchmark::State& state)
{
    if (const char* failure = checkCalls())
        return state.SkipWithError(failure);
    for (auto _ : state)
        benchmark::DoNotOptimize(exportText());
    countExports(state);
}

void runListing(benchmark::State& state)
{
    if (const char* failure = checkCalls())
        return state.SkipWithError(failure);
    for (auto _ : state)
        benchmark::DoNotOptimize(listedEvents());
    countExports(state);
}

void runIcalCached(benchmark::State& state)
{
    if (const char* failure = checkCalls())
        return state.SkipWithError(failure);
    if (icalRead().isEmpty())
        return state.SkipWithError("the ical read gave no text");
    for (auto _ : state)
        benchmark::DoNotOptimize(icalRead());
    countExports(state);
}

void runIcalUncached(benchmark::State& state)
{
    if (const char* failure = checkCalls())
        return state.SkipWithError(failure);
    for (auto _ : state) {
        state.PauseTiming();
        if (!dropCache())
            return state.SkipWithError("the cache row could not be removed");
        state.ResumeTiming();
        benchmark::DoNotOptimize(icalRead());
    }
    countExports(state);
}

// ---- Registration and summary -------------------------------------------------------------

std::string runName(const char* what)
{
    return std::string("BM_CalendarExport_") + what;
}

constexpr double MinSeconds = 3.0;

[[maybe_unused]] const bool g_registered = [] {
    const auto add = [](const char* what, void (*run)(benchmark::State&)) {
        // An export takes a good part of a second: enough of them for a figure of more than two.
        benchmark::RegisterBenchmark(runName(what).c_str(), run)
            ->UseRealTime()
            ->MinTime(MinSeconds)
            ->Unit(benchmark::kMillisecond);
    };
    add("Export", runExport);
    add("Listing", runListing);
    add("IcalCached", runIcalCached);
    add("IcalUncached", runIcalUncached);
    return true;
}();

void printSummary(const BenchSummary& summary)
{
    using Measure = BenchSummary::Measure;
    std::printf("\nA calendar of %d events (%d weekly series, %d of them with EXDATEs), calls per second:\n",
                EventCount, EventCount / SeriesEvery, (EventCount / SeriesEvery + ExdateEvery - 1) / ExdateEvery);
    summary.printPair("export beside listing alone", {"export", runName("Export")}, {"listing", runName("Listing")},
                      Measure::PerSecond);
    summary.printPair("cached ical read beside export", {"cached", runName("IcalCached")},
                      {"export", runName("Export")}, Measure::PerSecond);
    summary.printPair("cached ical read beside listing", {"cached", runName("IcalCached")},
                      {"listing", runName("Listing")}, Measure::PerSecond);
    summary.printPair("uncached ical read beside export", {"uncached", runName("IcalUncached")},
                      {"export", runName("Export")}, Measure::PerSecond);
}

} // namespace

VELTRANE_SERVER_BENCHMARK_MAIN(g_server, prepareAccount, printSummary, [] {
    g_session.reset();
    g_db.reset();
    ServerClock::reset();
})
