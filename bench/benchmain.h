#pragma once

#include "benchlog.h"
#include "benchsummary.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <functional>

// Prints what a benchmark sets side by side after its table.
using BenchSummaryPrinter = std::function<void(const BenchSummary&)>;

// What main() does once its set-up stands: reads the benchmark flags out of argc and argv, runs
// the chosen benchmarks and, given printSummary, hands it their figures after the table (without
// it the library's own reporter runs, so --benchmark_format still applies). Returns main()'s exit
// code: 1 for an argument that neither Qt nor the library took.
inline int runBenchmarks(int& argc, char** argv, const BenchSummaryPrinter& printSummary = {})
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    if (printSummary) {
        BenchSummary summary;
        benchmark::RunSpecifiedBenchmarks(&summary);
        printSummary(summary);
    } else {
        benchmark::RunSpecifiedBenchmarks();
    }
    benchmark::Shutdown();
    return 0;
}

// The main() of a benchmark that needs nothing set up beyond a QCoreApplication; the argument,
// if any, prints its summary (see runBenchmarks).
#define VELTRANE_BENCHMARK_MAIN(...)                                                               \
    int main(int argc, char** argv)                                                                \
    {                                                                                              \
        BenchApplication app(argc, argv);                                                          \
        return runBenchmarks(argc, argv, BenchSummaryPrinter{__VA_ARGS__});                        \
    }
