/*
 * Times the conversion of UTC date-times to text and back, one value per iteration. The parser's
 * input is the formatter's own output for the same values, built before timing starts.
 */
#include "foundation/datetimeutils.h"

#include <benchmark/benchmark.h>

#include <QVector>

// Every request, event and stored date passes through the UTC text form, in both directions.

namespace {

QVector<QDateTime> sampleValues()
{
    QVector<QDateTime> values;
    const QDateTime start(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
    // Each step is 11 days 10:20:54, so date and time of day both vary; i = 63 falls on 22
    // December 2027.
    for (int i = 0; i < 64; ++i)
        values.append(start.addSecs(qint64(i) * 987654));
    return values;
}

QVector<QString> sampleTexts()
{
    QVector<QString> texts;
    for (const QDateTime& value : sampleValues())
        texts.append(utcDateTimeToString(value));
    return texts;
}

} // namespace

static void BM_utcDateTimeToString(benchmark::State& state)
{
    const QVector<QDateTime> values = sampleValues();
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(utcDateTimeToString(values[i]));
        // Wraps from 63 to 0; the modulo needs a non-empty list.
        i = (i + 1) % values.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_utcDateTimeToString);

static void BM_utcDateTimeFromString(benchmark::State& state)
{
    const QVector<QString> texts = sampleTexts();
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(utcDateTimeFromString(texts[i]));
        i = (i + 1) % texts.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_utcDateTimeFromString);
