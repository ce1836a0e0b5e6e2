/*
 * Connects response frames to ResponseEvent, so code holding only a Protocol pointer can identify
 * the payload and get its reader.
 */
#include "responseprotocol.h"

#include "responseevent.h"

namespace AppServer {

ResponseProtocol::ResponseProtocol(qint64 length, QObject* parent)
    : Protocol(length, parent)
{
}

int ResponseProtocol::protocolIdentifier() const
{
    return Protocol::Response;
}

ProtocolEvent* ResponseProtocol::createEvent(ProtocolHub* hub)
{
    return new ResponseEvent(this, hub);
}

} // namespace AppServer
