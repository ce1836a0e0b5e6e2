/*
 * Serialises a push, compresses the bytes and wraps them in a PushProtocol. The overload taking a
 * request only works out the target and leaves the rest to the other one.
 */
#include "pushfactory.h"

#include "payloadcodec.h"
#include "pushprotocol.h"
#include "requestevent.h"

namespace AppServer {

PushProtocol* PushFactory::build(const QString& eventName, const EventTarget& target,
                                 const QList<EventData>& data)
{
    // A copy never carries an event id; a push names only who raised it.
    const EventTarget raiser(target);
    QByteArray raw;
    QDataStream out(&raw, QIODevice::WriteOnly);
    PayloadCodec::prepare(out);
    // PushEvent::parse() reads name, target and entries in this order, so both sides must change
    // together.
    out << eventName << raiser;
    PayloadCodec::writeEntries(out, data);
    return PayloadCodec::wrap<PushProtocol>(PayloadCodec::compress(raw));
}

PushProtocol* PushFactory::build(const QString& eventName, RequestEvent* request,
                                 const QList<EventData>& data)
{
    if (!request)
        return build(eventName, EventTarget(), data);
    const EventTarget& target = request->target();
    return build(eventName, EventTarget(target.moduleName, target.functionName), data);
}

} // namespace AppServer
