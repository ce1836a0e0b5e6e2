#include "tagserver.h"

namespace AppServer {

QString TagServer::staticName()
{
    return QStringLiteral("TagServer");
}

QString TagServer::name() const
{
    return staticName();
}

void TagServer::createFunctions()
{
}

} // namespace AppServer
