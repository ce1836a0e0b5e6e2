#pragma once

#include "authdata.h"
#include "eventdata.h"
#include "eventtarget.h"

#include <QList>
#include <QString>

namespace AppServer {

class RequestProtocol;

// Builds request payloads: guid, target, credentials, parameter count and parameters in the
// caller's order, compressed (see PayloadCodec).
class RequestFactory
{
public:
    // A request under a new random guid (braced, lower-case), which is stored into guid. The
    // protocol has no parent, holds the whole payload and expects exactly its length; the
    // caller owns it.
    static RequestProtocol* build(const EventTarget& target, const AuthData& auth,
                                  const QList<EventData>& params, QString& guid);
    // The same under the given guid (for replays and known-answer tests).
    static RequestProtocol* buildWithGuid(const QString& guid, const EventTarget& target,
                                          const AuthData& auth, const QList<EventData>& params);
};

} // namespace AppServer
