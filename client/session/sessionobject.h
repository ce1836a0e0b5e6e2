#pragma once

#include "foundation/busyobject.h"
#include "session/orvosession.h"

#include <QObject>
#include <QPointer>

// Base of every client object that needs the client session: list backends, editors, list
// items, caches and their shared records, settings documents. Setting the session on the root
// of an object tree hands it down to every child (through each child's "session" property), so
// QML sets it only once ("session: orvoSession").
//
// Derived classes connect to the session's signals in onSessionChanged() without keeping track
// of the connections: setSession() removes every connection between the object and its old
// session, both ways.
//
// GUI thread only.
class SessionObject : public QObject
{
    Q_OBJECT
    /// The client session; null until set.
    Q_PROPERTY(OrvoSession* session READ session WRITE setSession NOTIFY sessionChanged FINAL)
    /// Busy while the object waits for the server; goes with the object.
    Q_PROPERTY(BusyObject* busyObject READ busyObject CONSTANT FINAL)

public:
    explicit SessionObject(QObject* parent = nullptr);

    OrvoSession* session() const { return m_session; }
    BusyObject* busyObject() const { return m_busyObject; }

    // Does nothing for the current session. Otherwise drops the connections to the old one,
    // stores the new one, hands it to the direct children present at that moment and runs the
    // hooks (only for a non-null session); emits sessionChanged() also for null.
    void setSession(OrvoSession* session);

Q_SIGNALS:
    void sessionChanged();

protected Q_SLOTS:
    // After a non-null session was set and handed to the children.
    virtual void onSessionChanged() {}
    // After a non-null session was stored, before the children receive it.
    virtual void onSessionAssigned() {}

private:
    // Guarded: an object that outlives its session (a delegate deleted later, after its window
    // and session went, that still gets the answer of a request) finds none, not a freed one.
    QPointer<OrvoSession> m_session;
    BusyObject* m_busyObject = nullptr;
};
