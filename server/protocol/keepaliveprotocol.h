#pragma once

#include "protocol.h"

namespace AppServer {

// A keep-alive frame (type 4). It carries no payload: it completes as soon as its header is
// read, whatever size the header declares, and yields no event.
class KeepAliveProtocol : public Protocol
{
    Q_OBJECT

public:
    explicit KeepAliveProtocol(QObject* parent = nullptr);

    int protocolIdentifier() const override;
    // Always none.
    ProtocolEvent* createEvent(ProtocolHub* hub) override;
};

} // namespace AppServer
