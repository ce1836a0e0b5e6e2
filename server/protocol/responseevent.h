#pragma once

#include "dispatchresult.h"
#include "eventdata.h"
#include "protocolevent.h"

#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>

namespace AppServer {

class ResponseProtocol;

// A received response (frame type 1): the answered request's guid, the response code, a
// message and the named data, kept in ascending name order. Owns its ResponseProtocol.
class ResponseEvent : public ProtocolEvent
{
    Q_OBJECT

public:
    // No hub, no protocol, empty fields.
    ResponseEvent();
    // Takes protocol as child; protocol and hub may be null.
    ResponseEvent(ResponseProtocol* protocol, ProtocolHub* hub);
    // Copies guid, message, response code and data; the copy keeps its own hub and protocol
    // (none, for a default-constructed one).
    ResponseEvent& operator=(const ResponseEvent& other);

    // The guid of the answered request.
    QString id() const override;
    // False only when the protocol is gone; a corrupt payload reads as far as it is intact.
    bool parse() override;
    // Responses need no token: reports success at once.
    void auth() override;
    int protocolIdentifier() const override;

    // A DispatchResult::ResponseCode; ExecError until a code has been read, so a response cut
    // short before its code never reads as success.
    int responseCode() const { return m_responseCode; }
    QString message() const { return m_message; }
    ResponseProtocol* response() const;

    // The entry of that name, or m_nullParam (null name, invalid value); adds nothing.
    // Callers must not modify the value returned for a missing name: it is shared.
    EventData& param(const QString& name);
    // Appends every entry to out in ascending name order; nothing when out is null.
    void allData(QList<EventData>* out) const;

    // The empty value for missing names; created at program start, read-only after.
    static EventData m_nullParam;

public Q_SLOTS:
    void onResponseDestroyed();

private:
    QPointer<ResponseProtocol> m_protocol;
    QString m_guid;
    QString m_message;
    int m_responseCode = DispatchResult::ExecError;
    QMap<QString, EventData> m_data;
};

} // namespace AppServer
