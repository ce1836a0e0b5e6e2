#include "protocolevent.h"

#include "authtoken.h"
#include "protocolhub.h"

#include <QDebug>

namespace AppServer {

ProtocolEvent::ProtocolEvent(ProtocolHub* hub)
    : QObject(nullptr)
    , m_hub(hub)
{
}

AuthToken* ProtocolEvent::authToken()
{
    if (!m_token)
        initAuthToken();
    return m_token;
}

Session* ProtocolEvent::session() const
{
    return m_hub ? m_hub->session() : nullptr;
}

void ProtocolEvent::initAuthToken()
{
    // The replaced token may still be on its way through the hub (a verdict for it names this
    // event as its parent), so it goes at the next turn of the event loop, not here.
    if (m_token)
        m_token->deleteLater();
    m_token = spawnAuthToken();
}

QString ProtocolEvent::id() const
{
    return QString();
}

void ProtocolEvent::auth()
{
    initAuthToken();
    if (m_hub)
        m_hub->onAuth(m_token);
}

void ProtocolEvent::dispatch()
{
    if (m_hub)
        m_hub->onDispatch(this);
}

AuthToken* ProtocolEvent::spawnAuthToken()
{
    qDebug() << "Why do you need an auth token if the protocol does not support it?";
    return new AuthToken(this);
}

void ProtocolEvent::onAuthResponse(AuthToken* token)
{
    Q_EMIT sigAuthDone(this, token && token->isAccessGranted());
}

void ProtocolEvent::onDispatchResponse(ProtocolEvent* event, DispatchResult* result)
{
    if (event == this)
        Q_EMIT sigDispatchDone(this, result);
}

} // namespace AppServer
