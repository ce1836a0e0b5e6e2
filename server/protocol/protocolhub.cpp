#include "protocolhub.h"

#include "authtoken.h"
#include "protocolevent.h"
#include "streamprotocol.h"

namespace AppServer {

ProtocolHub::ProtocolHub()
    : QObject(nullptr)
{
}

void ProtocolHub::forgetSession()
{
    // A second session must not leave the first one's streams forwarded as well.
    if (m_sessionObject)
        disconnect(m_sessionObject.data(), nullptr, this, nullptr);
    m_session = nullptr;
    m_sessionObject = nullptr;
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
