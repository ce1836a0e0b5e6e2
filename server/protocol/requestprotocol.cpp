/*
 * Gives the common payload class the request type number and creates the RequestEvent, which
 * adopts this object as its child.
 */
#include "requestprotocol.h"

#include "requestevent.h"

namespace AppServer {

RequestProtocol::RequestProtocol(qint64 length, QObject* parent)
    : Protocol(length, parent)
{
}

int RequestProtocol::protocolIdentifier() const
{
    return Protocol::Request;
}

ProtocolEvent* RequestProtocol::createEvent(ProtocolHub* hub)
{
    return new RequestEvent(this, hub);
}

} // namespace AppServer
