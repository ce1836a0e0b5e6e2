#include "requestevent.h"

#include "authtoken.h"
#include "payloadcodec.h"
#include "protocol.h"
#include "requestprotocol.h"

namespace AppServer {

EventData RequestEvent::m_nullParam;

RequestEvent::RequestEvent(RequestProtocol* protocol, ProtocolHub* hub)
    : ProtocolEvent(hub)
    , m_protocol(protocol)
{
    if (!protocol)
        return;
    protocol->setParent(this);
    connect(protocol, &QObject::destroyed, this, &RequestEvent::onRequestDestroyed);
}

QString RequestEvent::id() const
{
    return m_guid;
}

bool RequestEvent::parse()
{
    if (!m_protocol)
        return false;
    const QByteArray raw = PayloadCodec::uncompress(m_protocol->data());
    if (raw.isEmpty())
        return true;

    QDataStream in(raw);
    PayloadCodec::prepare(in);
    m_guid = PayloadCodec::readString(in);
    in >> m_target >> m_auth;
    PayloadCodec::readEntriesInto(in, m_params);
    return true;
}

RequestProtocol* RequestEvent::request() const
{
    return m_protocol.data();
}

int RequestEvent::protocolIdentifier() const
{
    return Protocol::Request;
}

AuthToken* RequestEvent::spawnAuthToken()
{
    auto* token = new AuthToken(this);
    token->setRequestGuid(id());
    token->setUser(m_auth.user);
    token->setPass(m_auth.pass);
    token->setModuleName(m_target.moduleName);
    token->setFunctionName(m_target.functionName);
    token->setEventId(m_target.eventId);
    return token;
}

EventData& RequestEvent::param(const QString& name)
{
    auto it = m_params.find(name);
    return it != m_params.end() ? it.value() : m_nullParam;
}

void RequestEvent::onRequestDestroyed()
{
    m_protocol = nullptr;
}

} // namespace AppServer
