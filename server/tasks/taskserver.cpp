#include "taskserver.h"

namespace AppServer {

QString TaskServer::staticName()
{
    return QStringLiteral("TaskServer");
}

QString TaskServer::name() const
{
    return staticName();
}

void TaskServer::createFunctions()
{
}

} // namespace AppServer
