#pragma once

#include "protocol.h"

#include <QStringList>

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

    // The users (by guid) a push is meant for, set by the publishing server function; never
    // part of the payload. Once set, even to an empty list, the push is addressed: it reaches
    // only subscribers among these users, so an empty list reaches nobody. A push whose list
    // was never set is meant for every subscriber.
    void setRecipients(const QStringList& userGuids);
    QStringList recipients() const { return m_recipients; }
    bool hasRecipientList() const { return m_hasRecipientList; }

private:
    QStringList m_recipients;
    bool m_hasRecipientList = false;
};

} // namespace AppServer
