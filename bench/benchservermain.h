#pragma once

// main() of a benchmark against the in-process test server; benchserver.h has the pieces, for a
// program that measures without the benchmark library too.
#include "benchmain.h"
#include "benchserver.h"

#include <functional>

// main() of a benchmark against the in-process test server, once its application stands: starts
// server with fillAccount (see startBenchServer), runs the benchmarks with printSummary (see
// runBenchmarks), then lets releaseClients drop what still talks to the server before it stops.
// Returns main()'s exit code.
inline int runServerBenchmarks(int& argc, char** argv, TestServer& server,
                               const std::function<bool(const QString&)>& fillAccount,
                               const BenchSummaryPrinter& printSummary,
                               const std::function<void()>& releaseClients = {})
{
    if (!startBenchServer(server, fillAccount))
        return 1;
    const int result = runBenchmarks(argc, argv, printSummary);
    if (releaseClients)
        releaseClients();
    server.stop();
    return result;
}

// The main() of a benchmark against the in-process test server that needs nothing else set up:
// serverPointer points to the server while the benchmarks run; the further arguments are
// runServerBenchmarks' from fillAccount on.
#define VELTRANE_SERVER_BENCHMARK_MAIN(serverPointer, ...)                                         \
    int main(int argc, char** argv)                                                                \
    {                                                                                              \
        BenchApplication app(argc, argv);                                                          \
        TestServer server;                                                                         \
        serverPointer = &server;                                                                   \
        return runServerBenchmarks(argc, argv, server, __VA_ARGS__);                               \
    }
