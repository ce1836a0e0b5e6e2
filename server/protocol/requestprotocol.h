#pragma once

#include "protocol.h"

namespace AppServer {

// The payload of a request frame (type 0): a compressed request, read by a RequestEvent.
class RequestProtocol : public Protocol
{
    Q_OBJECT

public:
    explicit RequestProtocol(qint64 length, QObject* parent = nullptr);

    int protocolIdentifier() const override;
    // A new RequestEvent that reads this payload; the caller owns it.
    ProtocolEvent* createEvent(ProtocolHub* hub) override;
};

} // namespace AppServer
