#include "protocolhub.h"

#include "authtoken.h"
#include "protocolevent.h"
#include "streamprotocol.h"
#include "session/session.h"

namespace AppServer {

ProtocolHub::ProtocolHub()
    : QObject(nullptr)
{
}

void ProtocolHub::setSession(Session* session)
{
    // A second call must not leave the first session's streams forwarded as well.
    if (m_session)
        disconnect(m_session.data(), nullptr, this, nullptr);
    m_session = session;
    if (!session)
        return;
    connect(session, &Session::sigStreamHdr, this, &ProtocolHub::sigForwardStreamHdr);
    connect(session, &Session::sigStreamData, this, &ProtocolHub::sigForwardStreamData);
    connect(session, &Session::sigStreamDone, this, &ProtocolHub::sigForwardStreamDone);
}

Session* ProtocolHub::session() const
{
    return m_session.data();
}

void ProtocolHub::onAuth(AuthToken* token)
{
    Q_EMIT sigForwardAuth(token);
}

void ProtocolHub::onAuthDone(AuthToken* token)
{
    if (!token)
        return;
    // The verdict names its event only through the token's parent; a token that has none
    // cannot be answered.
    if (auto* event = qobject_cast<ProtocolEvent*>(token->parent()))
        event->onAuthResponse(token);
}

void ProtocolHub::onDispatch(ProtocolEvent* event)
{
    Q_EMIT sigForwardDispatch(event);
}

void ProtocolHub::onDispatchDone(ProtocolEvent* event, DispatchResult* result)
{
    if (event)
        event->onDispatchResponse(event, result);
}

} // namespace AppServer
