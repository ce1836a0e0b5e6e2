#pragma once

#include "protocol.h"

namespace AppServer {

// The payload of a push frame (type 2): a compressed push event, read by a PushEvent.
class PushProtocol : public Protocol
{
    Q_OBJECT

public:
    explicit PushProtocol(qint64 length, QObject* parent = nullptr);

    int protocolIdentifier() const override;
    // A new PushEvent that reads this payload; the caller owns it.
    ProtocolEvent* createEvent(ProtocolHub* hub) override;
};

} // namespace AppServer
