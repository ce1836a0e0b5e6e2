/*
 * Builds the answer to a dispatched event: a response code, a message and named values. A result
 * made for an event takes over the event's id and ties its own lifetime to that event; createData
 * then fills the map that data looks up.
 */
#include "dispatchresult.h"

#include "protocolevent.h"

namespace AppServer {

DispatchResult::DispatchResult()
    : QObject(nullptr)
{
}

DispatchResult::DispatchResult(ProtocolEvent* event)
    : DispatchResult(event, ExecError)
{
}

DispatchResult::DispatchResult(ProtocolEvent* event, ResponseCode code)
    : QObject(nullptr)
    , responseCode(code)
{
    // Without an event there is no id to take and no deletion to schedule, so the result stays
    // with its maker.
    if (!event)
        return;
    requestGuid = event->id();
    // Receivers may still hold the result while the event's destruction unwinds; deferring
    // keeps it valid until control is back in the event loop.
    connect(event, &QObject::destroyed, this, &QObject::deleteLater);
}

EventData& DispatchResult::data(const QString& name)
{
    auto it = dataMap.find(name);
    if (it != dataMap.end())
        return it.value();
    // Function-local static: initialised once, also under concurrent first use.
    static EventData empty;
    return empty;
}

EventData& DispatchResult::createData(const QString& name)
{
    // The subscript inserts a missing entry, and the reset below clears one that already existed,
    // so a second call with the same name discards the earlier value.
    EventData& entry = dataMap[name];
    entry = EventData();
    entry.name = name;
    return entry;
}

QDebug operator<<(QDebug debug, const DispatchResult::ResponseCode& code)
{
    const char* name = nullptr;
    switch (code) {
    case DispatchResult::OK: name = "OK"; break;
    case DispatchResult::ErrModuleNotFound: name = "ErrModuleNotFound"; break;
    case DispatchResult::ProtocolNotHandled: name = "ProtocolNotHandled"; break;
    case DispatchResult::ParameterError: name = "ParameterError"; break;
    case DispatchResult::UnknownFunction: name = "UnknownFunction"; break;
    case DispatchResult::ExecError: name = "ExecError"; break;
    case DispatchResult::AccessDenied: name = "AccessDenied"; break;
    }
    if (!name)
        name = "Undefined";
    // Restores the caller's quoting mode on return, so noquote affects this one output only.
    QDebugStateSaver saver(debug);
    debug.noquote() << QStringLiteral("DispatchResult::ResponseCode::%1").arg(QLatin1String(name));
    return debug;
}

} // namespace AppServer
