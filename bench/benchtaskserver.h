#pragma once

// For benchmarks against the tests' in-process task server; they add the tests' folder to
// their include path.

#include "support/privateuserfolders.h"
#include "support/taskserverfixture.h"

#include <QTemporaryDir>

#include <functional>

// The tests' task server of a benchmark run, with the administrator's session, and the
// process's per-user folders in a folder of its own (declared first, so it outlives the server).
struct BenchTaskServer
{
    QTemporaryDir dir;
    TaskServerFixture fixture;

    // Starts the server, then lets fillAccount add what the run needs through the fixture;
    // false when a step failed. The fixture's own connection to the account file is closed
    // after: its timers would run on the benchmark's thread and wait for the server's lock,
    // which is no work of what is measured.
    bool start(const std::function<bool()>& fillAccount = {})
    {
        if (!dir.isValid())
            return false;
        usePrivateUserFolders(dir.path());
        fixture.setup.sessions = QStringList{QStringLiteral("admin")};
        if (!fixture.start() || (fillAccount && !fillAccount()))
            return false;
        fixture.database()->close();
        return true;
    }
};
