/*
 * Reads a response payload into guid, code, message and named data, which the accessors then
 * serve. The event adopts its protocol, and parse() inflates a copy of the payload, so the fields
 * outlive the protocol.
 */
#include "responseevent.h"

#include "payloadcodec.h"
#include "protocol.h"
#include "responseprotocol.h"

namespace AppServer {

EventData ResponseEvent::m_nullParam;

ResponseEvent::ResponseEvent()
    : ProtocolEvent(nullptr)
{
}

ResponseEvent::ResponseEvent(ResponseProtocol* protocol, ProtocolHub* hub)
    : ProtocolEvent(hub)
    , m_protocol(protocol)
{
    if (!protocol)
        return;
    protocol->setParent(this);
    connect(protocol, &QObject::destroyed, this, &ResponseEvent::onResponseDestroyed);
}

ResponseEvent& ResponseEvent::operator=(const ResponseEvent& other)
{
    if (this == &other)
        return *this;
    // Only the response's content is copied; parent, hub, token and protocol stay those of this
    // object.
    m_guid = other.m_guid;
    m_message = other.m_message;
    m_responseCode = other.m_responseCode;
    m_data = other.m_data;
    return *this;
}

QString ResponseEvent::id() const
{
    return m_guid;
}

bool ResponseEvent::parse()
{
    if (!m_protocol)
        return false;
    const QByteArray raw = PayloadCodec::uncompress(m_protocol->data());
    if (raw.isEmpty())
        return true;

    QDataStream in(raw);
    PayloadCodec::prepare(in);
    m_guid = PayloadCodec::readString(in);
    qint32 code = 0;
    in >> code;
    // The code goes through a local, so a payload that ends inside it leaves m_responseCode,
    // message and data untouched, while the guid is already set.
    if (in.status() != QDataStream::Ok)
        return true;
    m_responseCode = code;
    m_message = PayloadCodec::readString(in);
    PayloadCodec::readEntriesInto(in, m_data);
    return true;
}

void ResponseEvent::auth()
{
    Q_EMIT sigAuthDone(this, true);
}

ResponseProtocol* ResponseEvent::response() const
{
    return m_protocol.data();
}

int ResponseEvent::protocolIdentifier() const
{
    return Protocol::Response;
}

EventData& ResponseEvent::param(const QString& name)
{
    auto it = m_data.find(name);
    return it != m_data.end() ? it.value() : m_nullParam;
}

void ResponseEvent::allData(QList<EventData>* out) const
{
    if (!out)
        return;
    // Entries go behind those already in the list, so room is made for both: 2 present and 3 new
    // reserve 5.
    out->reserve(out->size() + m_data.size());
    for (const EventData& entry : m_data)
        out->append(entry);
}

void ResponseEvent::onResponseDestroyed()
{
    m_protocol = nullptr;
}

} // namespace AppServer
