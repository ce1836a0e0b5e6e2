/*
 * Default bodies for the optional hooks; a platform has to override only update().
 */
#include "iplatformupdate.h"

IPlatformUpdate::IPlatformUpdate(QObject* parent)
    : QObject(parent)
{
}

void IPlatformUpdate::finish()
{
}

void IPlatformUpdate::setRunArguments(const QStringList& arguments)
{
    Q_UNUSED(arguments)
}

bool IPlatformUpdate::awaitsProgramEnd() const
{
    return false;
}
