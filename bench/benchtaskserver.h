#pragma once

// For benchmarks against the tests' in-process task server; they add the tests' folder to
// their include path.

#include "support/privateuserfolders.h"
#include "support/taskserverfixture.h"

#include <QTemporaryDir>

#include <functional>

// Starts fixture on the tests' task account with the administrator's session, the process's
// per-user folders in dir (which outlives the run); false when a step failed. The fixture's own
// connection to the account file is closed: its timers would run on the benchmark's thread and
// wait for the server's lock, which is no work of what is measured.
inline bool startBenchTaskServer(TaskServerFixture& fixture, const QTemporaryDir& dir,
                                 const std::function<bool()>& fillAccount = {})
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
