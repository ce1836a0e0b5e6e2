#include "benchmain.h"

#include "timetracking/timelinebackend.h"
#include "timetracking/timelinerow.h"
#include "timetracking/timelinerowfilter.h"

#include <QDateTime>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

// The timeline's layout (TimelineBackend::refreshTimeDensity) of 10 rows of 1,000 bars each with
// 100 collapsed stretches (skips), all in the viewport: the layout with skips, the same with the
// overview strip laid out again (a new overview width each iteration), and beside both the linear
// layout that the same data gets when the skips do not fit the viewport's width. Then 1,000
// calls of viewportXCoordinateFromTimestamp after each kind of layout.

namespace
{

constexpr int Rows = 10;
constexpr int Skips = 100;
constexpr int BarsPerGap = 10; // per row, between two skips: 100 gaps of 10 give 1,000 bars
constexpr qint64 Hour = 3600;
constexpr qint64 Day = 86400;
// Wide enough for 100 skips of 50 pixels: the layout with skips.
constexpr double WideContent = 6000;
// Too narrow for them: the linear layout.
constexpr double NarrowContent = 1500;
constexpr double Overview = 8000;

// Skip i runs from noon of day 3i + 1 to noon of day 3i + 2 of 2027; every row has ten bars in
// each two-day gap before a skip, a row's bars five minutes longer than the row's above.
std::unique_ptr<TimelineBackend> makeTimeline()
{
    auto timeline = std::make_unique<TimelineBackend>();
    const qint64 begin = QDateTime(QDate(2027, 1, 1), QTime(0, 0), Qt::LocalTime).toSecsSinceEpoch();
    const qint64 end = begin + (3 * Skips + 1) * Day;
    timeline->beginAdd();
    for (int r = 0; r < Rows; ++r) {
        TimelineRow* row = timeline->addRow();
        qint64 sum = 0;
        for (int gap = 0; gap < Skips; ++gap) {
            const qint64 gapBegin = begin + (3 * gap - 1) * Day + Day / 2;
            for (int b = 0; b < BarsPerGap; ++b) {
                const qint64 barBegin = gapBegin + Hour + b * 4 * Hour;
                const qint64 barEnd = barBegin + Hour + r * 300;
                row->addEvent(barBegin, barEnd, QString(), TimelineSemantics::RelatedType::TimeEffort, 0, QString(), {});
                sum += barEnd - barBegin;
            }
        }
        row->setSecondsSum(sum);
    }
    for (int i = 0; i < Skips; ++i)
        timeline->addSkip(begin + (3 * i + 1) * Day + Day / 2, begin + (3 * i + 2) * Day + Day / 2);
    timeline->endAdd();
    qobject_cast<TimelineRowFilter*>(timeline->filteredTimelineRows())->setMaxRow(Rows);
    timeline->setOverviewTimespan(begin - Day, end);
    timeline->setTimespan(begin - Day, end);
    return timeline;
}

// range(0): the content width; range(1): 1 to lay the overview out again every iteration.
void BM_RefreshTimeDensity(benchmark::State& state)
{
    const std::unique_ptr<TimelineBackend> timeline = makeTimeline();
    const double content = double(state.range(0));
    const bool newOverview = state.range(1) != 0;
    int iteration = 0;
    for (auto _ : state) {
        // The overview is laid out again only for another width.
        timeline->refreshTimeDensity(content, Overview + (newOverview ? (++iteration % 2) : 0));
    }
}

// 1,000 conversions spread over the viewport after a layout of the given content width.
void BM_ViewportXCoordinates(benchmark::State& state)
{
    const std::unique_ptr<TimelineBackend> timeline = makeTimeline();
    const double content = double(state.range(0));
    timeline->refreshTimeDensity(content, Overview);
    const qint64 step = timeline->seconds() / 1000;
    for (auto _ : state) {
        double sum = 0;
        for (int i = 0; i < 1000; ++i)
            sum += timeline->viewportXCoordinateFromTimestamp(timeline->beginTimestamp() + i * step, content);
        benchmark::DoNotOptimize(sum);
    }
}

void printSummary(const BenchSummary& summary)
{
    const std::string wide = std::to_string(int(WideContent));
    const std::string narrow = std::to_string(int(NarrowContent));
    std::printf("\nMilliseconds: the layout with %d skips beside the linear layout of the same %d bars, and\n"
                "1,000 timestamp-to-pixel conversions after each:\n",
                Skips, Rows * Skips * BarsPerGap);
    summary.printPair("viewport only", { "with skips", "BM_RefreshTimeDensity/" + wide + "/0" },
                      { "linear", "BM_RefreshTimeDensity/" + narrow + "/0" }, BenchSummary::Measure::Milliseconds);
    summary.printPair("overview laid out too", { "with skips", "BM_RefreshTimeDensity/" + wide + "/1" },
                      { "linear", "BM_RefreshTimeDensity/" + narrow + "/1" }, BenchSummary::Measure::Milliseconds);
    summary.printPair("1,000 conversions", { "with skips", "BM_ViewportXCoordinates/" + wide },
                      { "linear", "BM_ViewportXCoordinates/" + narrow }, BenchSummary::Measure::Milliseconds);
}

} // namespace

BENCHMARK(BM_RefreshTimeDensity)
    ->Args({ int(WideContent), 0 })
    ->Args({ int(NarrowContent), 0 })
    ->Args({ int(WideContent), 1 })
    ->Args({ int(NarrowContent), 1 })
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewportXCoordinates)->Arg(int(WideContent))->Arg(int(NarrowContent))->Unit(benchmark::kMillisecond);

VELTRANE_BENCHMARK_MAIN(printSummary)
