/*
 * Each getter reads one shared record of overrides and falls back to QCoreApplication's answer
 * while its field is empty or 0; the setters write that record. The fallback is evaluated on every
 * call, so resetting a field restores the default at once.
 */
#include "applocation.h"

#include <QCoreApplication>

namespace {

struct AppLocationOverrides
{
    QString installRoot;
    QString programPath;
    qint64 processId = 0;
};

AppLocationOverrides& appLocationOverrides()
{
    static AppLocationOverrides values;
    return values;
}

} // namespace

QString AppLocation::installRoot()
{
    const QString& root = appLocationOverrides().installRoot;
    return root.isEmpty() ? QCoreApplication::applicationDirPath() : root;
}

QString AppLocation::programPath()
{
    const QString& program = appLocationOverrides().programPath;
    return program.isEmpty() ? QCoreApplication::applicationFilePath() : program;
}

qint64 AppLocation::processId()
{
    const qint64 id = appLocationOverrides().processId;
    return id ? id : QCoreApplication::applicationPid();
}

void AppLocation::setInstallRoot(const QString& path)
{
    appLocationOverrides().installRoot = path;
}

void AppLocation::setProgramPath(const QString& path)
{
    appLocationOverrides().programPath = path;
}

void AppLocation::setProcessId(qint64 processId)
{
    appLocationOverrides().processId = processId;
}
