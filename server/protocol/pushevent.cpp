/*
 * Turns a received push payload into an event name, a target and named data. The constructor takes
 * the recipients from the protocol object, since they are no part of the payload; parse() later
 * inflates the payload and reads the fields in the order PushFactory::build() writes them. The ids
 * and param() draw on those fields, so they are of use only after parse().
 */
#include "pushevent.h"

#include "payloadcodec.h"
#include "protocol.h"
#include "pushprotocol.h"
#include "requestevent.h"

#include <QDebug>
#include <QStringList>

namespace AppServer {

EventData PushEvent::m_nullParam;

PushEvent::PushEvent(PushProtocol* push, ProtocolHub* hub)
    : ProtocolEvent(hub)
    , m_protocol(push)
{
    if (!push)
        return;
    const QStringList recipients = push->recipients();
    m_recipients = QSet<QString>(recipients.cbegin(), recipients.cend());
    m_hasRecipientList = push->hasRecipientList();
    // QObject::setParent() needs both objects in the same thread, so a push living elsewhere stays
    // with its owner.
    if (push->thread() == thread())
        push->setParent(this);
    connect(push, &QObject::destroyed, this, &PushEvent::onPushDestroyed);
}

QString PushEvent::id() const
{
    return eventId();
}

QString PushEvent::eventId() const
{
    return makeId(m_target.moduleName, m_target.functionName, m_eventName);
}

bool PushEvent::parse()
{
    PushProtocol* protocol = m_protocol.data();
    if (!protocol)
        return false;
    const QByteArray raw = PayloadCodec::uncompress(protocol->data());
    if (raw.isEmpty())
        return true;

    QDataStream in(raw);
    PayloadCodec::prepare(in);
    m_eventName = PayloadCodec::readString(in);
    in >> m_target;
    PayloadCodec::readEntriesInto(in, m_data);
    return true;
}

void PushEvent::auth()
{
    // Emitted directly, without hub or token, so a push without a hub passes too.
    Q_EMIT sigAuthDone(this, true);
}

PushProtocol* PushEvent::push() const
{
    return m_protocol.data();
}

int PushEvent::protocolIdentifier() const
{
    return Protocol::Push;
}

EventData& PushEvent::param(const QString& name)
{
    auto it = m_data.find(name);
    return it != m_data.end() ? it.value() : m_nullParam;
}

QString PushEvent::makeId(const QString& module, const QString& function, const QString& event)
{
    // The names are joined unescaped: a semicolon inside one gives four parts, which parseId()
    // refuses.
    return module + QLatin1Char(';') + function + QLatin1Char(';') + event;
}

QString PushEvent::makeId(PushEvent* event)
{
    if (!event)
        return QString();
    return makeId(event->m_target.moduleName, event->m_target.functionName, event->m_eventName);
}

QString PushEvent::makeId(RequestEvent* request)
{
    if (!request)
        return QString();
    // A missing parameter yields m_nullParam, whose invalid value fails the check below; an empty
    // string is valid and gives an empty part.
    const QVariant module = request->param(QStringLiteral("moduleName")).value;
    const QVariant function = request->param(QStringLiteral("functionName")).value;
    const QVariant event = request->param(QStringLiteral("eventName")).value;
    if (!module.isValid() || !function.isValid() || !event.isValid())
        return QString();
    return makeId(module.toString(), function.toString(), event.toString());
}

bool PushEvent::parseId(const QString* id, QString* module, QString* function, QString* event)
{
    // Empty parts count: ";;" gives three and is accepted, "a;b" gives two and is refused. A null
    // id gives none and fails the same way.
    const QStringList parts = id ? id->split(QLatin1Char(';'), Qt::KeepEmptyParts) : QStringList();
    if (parts.size() != 3) {
        qDebug().noquote().nospace() << "incorrect split count '" << parts.size() << "' in parseId";
        return false;
    }
    if (module)
        *module = parts.at(0);
    if (function)
        *function = parts.at(1);
    if (event)
        *event = parts.at(2);
    return true;
}

void PushEvent::onPushDestroyed()
{
    m_protocol = nullptr;
}

} // namespace AppServer
