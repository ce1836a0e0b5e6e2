#include "boardsetproperties.h"

#include "boards/boardserver.h"

namespace AppServer {

QString BoardSetProperties::staticSignature()
{
    return QStringLiteral("BoardSetProperties");
}

QString BoardSetProperties::signature() const
{
    return staticSignature();
}

QString BoardSetProperties::eventName(int eventId)
{
    return eventId == BoardModified ? QStringLiteral("BoardModified") : QString();
}

void BoardSetProperties::onDoStuff(ProtocolEvent* event)
{
    processSetProperties(event, BoardServer::BoardBundle, eventName(BoardModified));
}

} // namespace AppServer
