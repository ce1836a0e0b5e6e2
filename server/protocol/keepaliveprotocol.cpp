/*
 * A protocol of expected length 0 that reports the keep-alive type and creates no event.
 */
#include "keepaliveprotocol.h"

namespace AppServer {

KeepAliveProtocol::KeepAliveProtocol(QObject* parent)
    : Protocol(0, parent)
{
}

int KeepAliveProtocol::protocolIdentifier() const
{
    return Protocol::KeepAlive;
}

ProtocolEvent* KeepAliveProtocol::createEvent(ProtocolHub*)
{
    return nullptr;
}

} // namespace AppServer
