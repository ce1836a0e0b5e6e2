#include "benchmain.h"
#include "recurrence/recurrencerule.h"
#include "recurrence/recurrenceruleset.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <benchmark/benchmark.h>

#include <cstdio>

// Recurrence expansion beside python3-dateutil. Each dateutil run starts recurrence_timing.py in
// the system's /usr/bin/python3, which reads the rule once and times the expansion alone; its
// time enters the table as the manual time of one iteration, the child's start-up left out. Both
// sides count CPU time (ours by the library's default, dateutil's by the script), which a busy
// machine disturbs less than wall-clock time.
//
// The first occurrence of a window ten years after DTSTART shows whether parse seeks into the
// window or walks the ten years from DTSTART.

namespace
{

constexpr int Occurrences = 10000;
constexpr char Python[] = "/usr/bin/python3";
constexpr int TimingTimeoutMs = 120000;
const QString TextFormat = QStringLiteral("yyyyMMddTHHmmss");

// The rules expanded in full, each with exactly Occurrences occurrences from ExpandStart, and
// their names in the summary.
struct ExpandRule
{
    const char* text;
    const char* label;
};
const ExpandRule ExpandRules[] = {
    { "FREQ=DAILY;COUNT=10000", "DAILY" },
    { "FREQ=WEEKLY;BYDAY=MO,WE,FR;COUNT=10000", "WEEKLY;BYDAY=MO,WE,FR" },
    { "FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1;COUNT=10000", "MONTHLY last weekday (BYSETPOS=-1)" },
    { "FREQ=YEARLY;BYMONTH=1,4,7,10;BYMONTHDAY=1,15,-1;COUNT=10000", "YEARLY 12 dates (1st, 15th, last)" },
};
constexpr int ExpandRuleCount = int(sizeof ExpandRules / sizeof *ExpandRules);

const QDateTime ExpandStart(QDate(2000, 1, 31), QTime(9, 0), Qt::UTC);

// The window rule: no end, so only the window (or max) bounds it.
constexpr char WindowRule[] = "FREQ=DAILY";
const QDateTime WindowSeriesStart(QDate(2016, 1, 31), QTime(9, 0), Qt::UTC);

QDateTime windowStart(int yearsAfterStart)
{
    return WindowSeriesStart.addYears(yearsAfterStart);
}

QDateTime windowEnd(int yearsAfterStart)
{
    return windowStart(yearsAfterStart).addMonths(1);
}

RecurrenceRuleSet ruleSet(const char* rule)
{
    RecurrenceRuleSet set;
    set.set({ RecurrenceRule::fromString(QString::fromLatin1(rule)) }, {}, {}, {});
    return set;
}

QString writeDateTime(const QDateTime& value)
{
    return value.toString(TextFormat);
}

// {"seconds", "occurrences"} from recurrence_timing.py, or an empty object with the reason in
// failure.
QJsonObject timeDateutil(const QStringList& arguments, QString* failure)
{
    QProcess process;
    process.start(QString::fromLatin1(Python),
                  QStringList{ QStringLiteral("-I"), QStringLiteral(RECURRENCE_TIMING_SCRIPT) } + arguments);
    if (!process.waitForFinished(TimingTimeoutMs) || process.exitCode() != 0) {
        process.kill();
        process.waitForFinished();
        *failure = QStringLiteral("recurrence_timing.py: ") + QString::fromUtf8(process.readAllStandardError());
        return {};
    }
    return QJsonDocument::fromJson(process.readAllStandardOutput()).object();
}

// One iteration: dateutil's own time for one expansion, its occurrences as the items.
void reportDateutil(benchmark::State& state, const QStringList& arguments)
{
    for (auto _ : state) {
        QString failure;
        const QJsonObject timing = timeDateutil(arguments, &failure);
        const double seconds = timing.value(QStringLiteral("seconds")).toDouble();
        if (seconds <= 0.0) {
            state.SkipWithError(qPrintable(failure.isEmpty() ? QStringLiteral("no timing") : failure));
            return;
        }
        state.SetIterationTime(seconds);
        state.SetItemsProcessed(timing.value(QStringLiteral("occurrences")).toInt());
    }
}

} // namespace

// Every occurrence of a COUNT rule, walked from DTSTART.
static void BM_Expand_Ours(benchmark::State& state)
{
    const RecurrenceRuleSet set = ruleSet(ExpandRules[state.range(0)].text);
    for (auto _ : state) {
        const RecurrenceParseResult result = set.parse(ExpandStart, {}, {}, 0, false);
        if (result.dateTimes.size() != Occurrences) {
            state.SkipWithError("the rule did not give its COUNT");
            return;
        }
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations() * Occurrences);
}
BENCHMARK(BM_Expand_Ours)->ArgName("rule")->DenseRange(0, ExpandRuleCount - 1)->Unit(benchmark::kMillisecond);

static void BM_Expand_Dateutil(benchmark::State& state)
{
    reportDateutil(state, { QStringLiteral("expand"), writeDateTime(ExpandStart),
                            QString::fromLatin1(ExpandRules[state.range(0)].text) });
}
BENCHMARK(BM_Expand_Dateutil)
    ->ArgName("rule")
    ->DenseRange(0, ExpandRuleCount - 1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The first occurrence at or after a window's start: no `to`, max 1.
static void BM_FirstInWindow_Ours(benchmark::State& state)
{
    const RecurrenceRuleSet set = ruleSet(WindowRule);
    const QDateTime from = windowStart(int(state.range(0)));
    for (auto _ : state) {
        const RecurrenceParseResult result = set.parse(WindowSeriesStart, from, {}, 1, false);
        if (result.dateTimes.size() != 1) {
            state.SkipWithError("no first occurrence");
            return;
        }
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FirstInWindow_Ours)->ArgName("years")->Arg(0)->Arg(10)->Unit(benchmark::kMicrosecond);

// The whole one-month window, both bounds inclusive.
static void BM_Window_Ours(benchmark::State& state)
{
    const RecurrenceRuleSet set = ruleSet(WindowRule);
    const int years = int(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(set.parse(WindowSeriesStart, windowStart(years), windowEnd(years), 0, false));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Window_Ours)->ArgName("years")->Arg(0)->Arg(10)->Unit(benchmark::kMicrosecond);

static void BM_Window_Dateutil(benchmark::State& state)
{
    const int years = int(state.range(0));
    reportDateutil(state, { QStringLiteral("between"), writeDateTime(WindowSeriesStart), QString::fromLatin1(WindowRule),
                            writeDateTime(windowStart(years)), writeDateTime(windowEnd(years)) });
    // One window per iteration, as for ours: the figure is the time of one window.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Window_Dateutil)
    ->ArgName("years")
    ->Arg(0)
    ->Arg(10)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

namespace
{

void printSummary(const BenchSummary& summary)
{
    using Measure = BenchSummary::Measure;
    std::printf("\nOccurrences per second, %d of each rule, ours vs python3-dateutil:\n", Occurrences);
    for (int i = 0; i < ExpandRuleCount; ++i) {
        const std::string arg = "/rule:" + std::to_string(i);
        summary.printPair(ExpandRules[i].label, { "ours", "BM_Expand_Ours" + arg },
                          { "dateutil", "BM_Expand_Dateutil" + arg }, Measure::PerSecond);
    }
    std::printf("\nOne-month window of %s, microseconds:\n", WindowRule);
    summary.printPair("first occurrence, 10y on vs at start", { "10y", "BM_FirstInWindow_Ours/years:10" },
                      { "start", "BM_FirstInWindow_Ours/years:0" }, Measure::MicrosecondsPerItem);
    // dateutil first, so that the ratio is how many times faster ours is, as above.
    summary.printPair("whole window at start", { "dateutil", "BM_Window_Dateutil/years:0" },
                      { "ours", "BM_Window_Ours/years:0" }, Measure::MicrosecondsPerItem);
    summary.printPair("whole window 10 years on", { "dateutil", "BM_Window_Dateutil/years:10" },
                      { "ours", "BM_Window_Ours/years:10" }, Measure::MicrosecondsPerItem);
}

} // namespace

VELTRANE_BENCHMARK_MAIN(printSummary)
