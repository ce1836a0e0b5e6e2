#pragma once

#include "eventdata.h"
#include "eventtarget.h"

#include <QList>
#include <QObject>
#include <QString>

namespace AppServer {

class PushProtocol;
class RequestEvent;

// Builds push payloads: event name, target (event id always null), data count and data in
// the given order, compressed (see PayloadCodec).
class PushFactory : public QObject
{
    Q_OBJECT

public:
    // The protocol has no parent, holds the whole payload and expects exactly its length,
    // however small; the caller owns it (normally it goes to Session::sendPushEvent).
    static PushProtocol* build(const QString& eventName, const EventTarget& target,
                               const QList<EventData>& data);
    // The push a server function raises while handling request: the target is the request's
    // module and function (a null target for a null request).
    static PushProtocol* build(const QString& eventName, RequestEvent* request,
                               const QList<EventData>& data);

private:
    PushFactory() = delete;
};

} // namespace AppServer
