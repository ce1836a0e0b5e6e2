/*
 * Times the two hashes of a login separately, so a slowdown shows in the step that causes it.
 */
#include "foundation/cryptoutil.h"

#include <benchmark/benchmark.h>

// A login costs one makePassHash on the client and one bigShuffleHash on the server.

static void BM_makePassHash(benchmark::State& state)
{
    const QString password = QStringLiteral("Pässwörd€ 2024");
    for (auto _ : state)
        benchmark::DoNotOptimize(CryptoUtil::makePassHash(password));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_makePassHash);

static void BM_bigShuffleHash(benchmark::State& state)
{
    const QString guid = QStringLiteral("{6f1c2a3e-9b7d-4e21-8c5a-0d3f4b2e1a77}");
    // Made before the timed loop, so the figure covers bigShuffleHash alone and not the
    // makePassHash that feeds it.
    const QString passHash = CryptoUtil::makePassHash(QStringLiteral("secret123"));
    for (auto _ : state)
        benchmark::DoNotOptimize(CryptoUtil::bigShuffleHash(guid, passHash));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_bigShuffleHash);
