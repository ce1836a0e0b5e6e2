#pragma once

#include "eventdata.h"

#include <QDebug>
#include <QMap>
#include <QObject>
#include <QString>

namespace AppServer {

class ProtocolEvent;

// The answer to one dispatched event; the session turns it into the response. A result made
// for an event deletes itself (deferred) when that event is destroyed; one made without an
// event belongs to whoever made it.
class DispatchResult : public QObject
{
    Q_OBJECT

public:
    // Sent as qint32 in responses. A peer may answer with any code; the fixed underlying type
    // makes every qint32 a value of the type, so that such a code can be kept and printed.
    enum ResponseCode : qint32 {
        OK = 0,
        ErrModuleNotFound = 1,
        ProtocolNotHandled = 2,
        ParameterError = 3,
        UnknownFunction = 4,
        ExecError = 5,
        AccessDenied = 6,
    };
    Q_ENUM(ResponseCode)

    // Code ExecError until someone sets another.
    DispatchResult();
    explicit DispatchResult(ProtocolEvent* event);
    DispatchResult(ProtocolEvent* event, ResponseCode code);

    void setResponseCode(ResponseCode code) { responseCode = code; }

    // The entry of that name, or a shared empty EventData (nothing is added).
    EventData& data(const QString& name);
    // An empty entry of that name, inserted or reset, for the caller to fill.
    EventData& createData(const QString& name);

    QString requestGuid;
    ResponseCode responseCode = ExecError;
    QString message;
    // Written into the response in ascending name order.
    QMap<QString, EventData> dataMap;
};

// "DispatchResult::ResponseCode::<Name>", or "...::Undefined" for other values.
QDebug operator<<(QDebug debug, const DispatchResult::ResponseCode& code);

} // namespace AppServer
