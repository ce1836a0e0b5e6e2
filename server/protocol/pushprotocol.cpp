/*
 * Adds the push type number, the matching event and a recipient list to the common payload class.
 */
#include "pushprotocol.h"

#include "pushevent.h"

namespace AppServer {

PushProtocol::PushProtocol(qint64 length, QObject* parent)
    : Protocol(length, parent)
{
}

int PushProtocol::protocolIdentifier() const
{
    return Protocol::Push;
}

ProtocolEvent* PushProtocol::createEvent(ProtocolHub* hub)
{
    return new PushEvent(this, hub);
}

void PushProtocol::setRecipients(const QStringList& userGuids)
{
    m_recipients = userGuids;
    // An empty list alone could not be told from one never set.
    m_hasRecipientList = true;
}

} // namespace AppServer
