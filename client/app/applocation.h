#pragma once

#include <QString>

// Where and as what the running program lives, for the update installer and the restart: the
// install root (the folder of the program file, which an update replaces as a whole), the
// program file itself and the process that an installed update waits for. Tests point them at
// a throw-away folder, a stub program and a child process of their own; the program keeps the
// defaults. Main thread only.
class AppLocation
{
public:
    // The folder an update replaces; QCoreApplication::applicationDirPath() unless set.
    static QString installRoot();
    // Absolute path of the program file; QCoreApplication::applicationFilePath() unless set.
    static QString programPath();
    // The process whose end lets an installed update swap the folders; this process unless set.
    static qint64 processId();

    // An empty text or a processId of 0 restores the default.
    static void setInstallRoot(const QString& path);
    static void setProgramPath(const QString& path);
    static void setProcessId(qint64 processId);
};
