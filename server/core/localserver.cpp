/*
 * Reports accepted connections by signal instead of queueing ready-made QLocalSocket objects.
 */
#include "localserver.h"

namespace AppServer {

LocalServer::LocalServer(QObject* parent)
    : QLocalServer(parent)
{
}

void LocalServer::incomingConnection(quintptr descriptor)
{
    Q_EMIT newLocalConnection(descriptor);
}

} // namespace AppServer
