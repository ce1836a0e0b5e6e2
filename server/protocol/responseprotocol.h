#pragma once

#include "protocol.h"

namespace AppServer {

// The payload of a response frame (type 1): a compressed response, read by a ResponseEvent.
class ResponseProtocol : public Protocol
{
    Q_OBJECT

public:
    explicit ResponseProtocol(qint64 length, QObject* parent = nullptr);

    int protocolIdentifier() const override;
    // A new ResponseEvent that reads this payload; the caller owns it.
    ProtocolEvent* createEvent(ProtocolHub* hub) override;
};

} // namespace AppServer
