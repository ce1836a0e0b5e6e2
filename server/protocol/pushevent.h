#pragma once

#include "eventdata.h"
#include "eventtarget.h"
#include "protocolevent.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QString>

namespace AppServer {

class PushProtocol;
class RequestEvent;

// A received push (frame type 2): event name, the raising module and function, and named data.
// Identified by its push id "module;function;event".
class PushEvent : public ProtocolEvent
{
    Q_OBJECT

public:
    // Takes push as child when it lives in this thread; otherwise only watches it (its owner
    // deletes it). push and hub may be null. The recipients are copied from push here.
    PushEvent(PushProtocol* push, ProtocolHub* hub);

    // Both the push id of this event (makeId(this)).
    QString id() const override;
    QString eventId() const;
    // False only when the protocol is gone; a corrupt payload reads as far as it is intact
    // (an undecodable one gives the id ";;").
    bool parse() override;
    // Pushes need no token: reports success at once.
    void auth() override;
    int protocolIdentifier() const override;

    QString eventName() const { return m_eventName; }
    const EventTarget& target() const { return m_target; }
    PushProtocol* push() const;

    // The entry of that name, or m_nullParam (null name, invalid value); adds nothing.
    // Callers must not modify the value returned for a missing name: it is shared.
    EventData& param(const QString& name);
    // Every entry by name.
    const QHash<QString, EventData>& params() const { return m_data; }

    // The push's recipient user guids and whether it had a recipient list at all (see
    // PushProtocol::setRecipients: an empty list reaches nobody, no list reaches everyone).
    const QSet<QString>& recipients() const { return m_recipients; }
    bool hasRecipientList() const { return m_hasRecipientList; }

    static QString makeId(const QString& module, const QString& function, const QString& event);
    static QString makeId(PushEvent* event);
    // From the request's parameters "moduleName", "functionName" and "eventName" (as text); a
    // null string when any of them is missing or the request is null.
    static QString makeId(RequestEvent* request);
    // Splits id at every semicolon, keeping empty parts. Exactly three parts: stores them into
    // the outputs given (null ones are skipped) and returns true; otherwise logs, leaves the
    // outputs alone and returns false.
    static bool parseId(const QString* id, QString* module, QString* function, QString* event);

    // The empty value for missing names; created at program start, read-only after.
    static EventData m_nullParam;

public Q_SLOTS:
    void onPushDestroyed();

private:
    // Guarded: a push owned by another thread may go at any time.
    QPointer<PushProtocol> m_protocol;
    QString m_eventName;
    EventTarget m_target;
    QHash<QString, EventData> m_data;
    QSet<QString> m_recipients;
    bool m_hasRecipientList = false;
};

} // namespace AppServer
