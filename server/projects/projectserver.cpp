#include "projectserver.h"

namespace AppServer {

QString ProjectServer::staticName()
{
    return QStringLiteral("ProjectServer");
}

QString ProjectServer::name() const
{
    return staticName();
}

void ProjectServer::createFunctions()
{
}

} // namespace AppServer
