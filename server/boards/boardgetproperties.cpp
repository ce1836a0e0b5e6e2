#include "boardgetproperties.h"

#include "boards/boardserver.h"

namespace AppServer {

QString BoardGetProperties::staticSignature()
{
    return QStringLiteral("BoardGetProperties");
}

QString BoardGetProperties::signature() const
{
    return staticSignature();
}

void BoardGetProperties::onDoStuff(ProtocolEvent* event)
{
    // The generic read drops deleted entities (context filter) and entities of other types (the
    // bundle's type check), so only live boards answer.
    processGetProperties(event, BoardServer::BoardBundle);
}

} // namespace AppServer
