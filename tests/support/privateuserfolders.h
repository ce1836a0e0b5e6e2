#pragma once

// Settings and data of a client test in folders of its own, and no secret store: the session
// keeps password hashes for the run only, so nothing of the test reaches the user's keyring or
// configuration.

#include <QDir>
#include <QString>
#include <QtGlobal>

inline void usePrivateUserFolders(const QString& root)
{
    qputenv("XDG_CONFIG_HOME", QDir(root).filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", QDir(root).filePath(QStringLiteral("data")).toUtf8());
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
}
