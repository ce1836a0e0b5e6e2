/*
 * Addresses a request by module and function name and streams that address together with an event
 * id. Copying and assigning pass on just the two names, while the stream operators carry all three
 * strings in one fixed order that both sides must share.
 */
#include "eventtarget.h"

#include "payloadcodec.h"

namespace AppServer {

EventTarget::EventTarget(QObject* parent)
    : QObject(parent)
{
}

EventTarget::EventTarget(const QString& moduleName, const QString& functionName, QObject* parent)
    : QObject(parent)
    , moduleName(moduleName)
    , functionName(functionName)
{
}

// The event id belongs to the request it was read from; copies address the same function but
// are not that request.
EventTarget::EventTarget(const EventTarget& other)
    : QObject(nullptr)
    , moduleName(other.moduleName)
    , functionName(other.functionName)
{
}

EventTarget& EventTarget::operator=(const EventTarget& other)
{
    // A null source is skipped, so assigning a default-constructed target cannot wipe an address
    // already set.
    if (this == &other || other.isNull())
        return *this;
    moduleName = other.moduleName;
    functionName = other.functionName;
    return *this;
}

bool EventTarget::isNull() const
{
    return moduleName.isNull() && functionName.isNull();
}

QDataStream& operator<<(QDataStream& stream, const EventTarget& target)
{
    stream << target.moduleName << target.functionName << target.eventId;
    return stream;
}

QDataStream& operator>>(QDataStream& stream, EventTarget& target)
{
    // Reading fills the members directly, so unlike assignment it also replaces eventId and
    // accepts null names.
    target.moduleName = PayloadCodec::readString(stream);
    target.functionName = PayloadCodec::readString(stream);
    target.eventId = PayloadCodec::readString(stream);
    return stream;
}

} // namespace AppServer
