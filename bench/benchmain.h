#pragma once

#include <QCoreApplication>

#include <benchmark/benchmark.h>

// The main() of a benchmark whose code needs a QCoreApplication; Qt's log lines stay out of its
// table.
#define VELTRANE_BENCHMARK_MAIN()                                                                  \
    int main(int argc, char** argv)                                                                \
    {                                                                                              \
        QCoreApplication app(argc, argv);                                                          \
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});       \
        benchmark::Initialize(&argc, argv);                                                        \
        benchmark::RunSpecifiedBenchmarks();                                                       \
        benchmark::Shutdown();                                                                     \
        return 0;                                                                                  \
    }
