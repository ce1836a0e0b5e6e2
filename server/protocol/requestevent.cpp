#include "requestevent.h"

#include "authtoken.h"
#include "payloadcodec.h"
#include "protocol.h"
#include "requestprotocol.h"

#include <QIODevice>

#include <atomic>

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

namespace {

std::atomic<int> g_maxRequestParameters{RequestEvent::DefaultMaxParameters};
std::atomic<qint64> g_maxRequestParameterBytes{RequestEvent::DefaultMaxParameterBytes};

} // namespace

void RequestEvent::setMaxParameters(int count)
{
    g_maxRequestParameters = count;
}

int RequestEvent::maxParameters()
{
    return g_maxRequestParameters;
}

void RequestEvent::setMaxParameterBytes(qint64 bytes)
{
    g_maxRequestParameterBytes = bytes;
}

qint64 RequestEvent::maxParameterBytes()
{
    return g_maxRequestParameterBytes;
}

bool RequestEvent::parse()
{
    if (!parseForAuth())
        return false;
    if (!parseRest())
        clearHead();
    return true;
}

void RequestEvent::clearHead()
{
    // EventTarget's and AuthData's assignments ignore a null source: cleared field by field.
    m_guid = QString();
    m_target.moduleName = QString();
    m_target.functionName = QString();
    m_target.eventId = QString();
    m_auth.user = QString();
    m_auth.pass = QString();
}

bool RequestEvent::parseForAuth()
{
    if (!m_protocol)
        return false;
    const QByteArray payload = m_protocol->data();
    // The head window covers such a payload whole anyway; inflating it exactly once gives the
    // same head bytes and spares the second pass. One that does not decode as a whole keeps
    // the tolerant head read.
    if (PayloadCodec::claimsAtMost(payload, HeadWindow))
        m_body = PayloadCodec::uncompress(payload);
    const QByteArray head = !m_body.isEmpty() ? m_body : PayloadCodec::uncompressHead(payload, HeadWindow);
    if (head.isEmpty())
        return true;
    QDataStream in(head);
    PayloadCodec::prepare(in);
    m_guid = PayloadCodec::readString(in);
    in >> m_target >> m_auth;
    return true;
}

bool RequestEvent::parseRest()
{
    if (!m_protocol)
        return false;
    const QByteArray raw = !m_body.isEmpty() ? m_body : PayloadCodec::uncompress(m_protocol->data());
    m_body = QByteArray();
    // A head read from bytes that do not decode as a whole belongs to no request.
    if (raw.isEmpty())
        return m_guid.isNull();
    QDataStream in(raw);
    PayloadCodec::prepare(in);
    // The head again, to stand at the parameters; it was read from the same bytes.
    PayloadCodec::readString(in);
    EventTarget target;
    AuthData auth;
    in >> target >> auth;
    // Everything behind the head is parameters: measured before a single one is decoded.
    if (in.status() == QDataStream::Ok && raw.size() - in.device()->pos() > maxParameterBytes()) {
        m_parametersTooLarge = true;
        return true;
    }
    bool withinBound = true;
    const QList<EventData> entries = PayloadCodec::readEntries(in, quint32(qMax(0, maxParameters())), &withinBound);
    m_tooManyParameters = !withinBound;
    for (const EventData& entry : entries)
        m_params.insert(entry.name, entry);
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
