/*
 * Derives the working copies' folder from the session's logged-in user on each call; nothing is
 * cached, so the signal only tells readers to ask again.
 */
#include "localfilestorage.h"

#include <QDir>
#include <QStandardPaths>

LocalFileStorage::LocalFileStorage(QObject* parent)
    : SessionObject(parent)
{
}

QString LocalFileStorage::userDirPath() const
{
    if (!session() || session()->loggedInUserGuid().isEmpty())
        return QString();
    const QString dataDir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(dataDir);
    // Both values go into one arg() call, so a "%2" inside dataDir is not replaced.
    return QStringLiteral("%1/downloads/%2").arg(dataDir, session()->loggedInUserGuid());
}

void LocalFileStorage::onSessionChanged()
{
    connect(session(), &OrvoSession::loggedInUserGuidChanged, this, &LocalFileStorage::userDirPathChanged);
    Q_EMIT userDirPathChanged();
}
