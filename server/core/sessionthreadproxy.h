#pragma once

#include "session/session.h"

#include <QObject>
#include <QString>

namespace AppServer {

class PushProtocol;
class SessionThread;

// Relays one session's reports to the listener in the server's main thread.
//
// Connect and disconnect reports are blocking calls: the session's thread waits until the
// listener has run them, so a disconnect is known to the listener before the thread ends.
// Pushes and stream aborts are blocking as well, so that a push is fanned out before the
// publishing function goes on, except while the session's thread holds the database lock:
// then they are handed over queued and the thread goes on at once. A thread that holds the
// database lock never waits for the main thread, which may itself be waiting for that lock.
//
// Created in the session's thread after the session has adopted its socket; owned by the
// session thread. Without a listener it relays nothing to it.
class SessionThreadProxy : public QObject
{
    Q_OBJECT

public:
    explicit SessionThreadProxy(SessionThread* thread);

Q_SIGNALS:
    void sigClientConnected(AppServer::Session* session);
    void sigClientDisconnected(AppServer::Session* session);
    void sigForwardPushEvent(AppServer::Session* session, AppServer::PushProtocol* push,
                             AppServer::Session::PushScope scope);
    void sigForwardAbortStream(AppServer::Session* session, QString requestId, bool anyUser);

private:
    void forwardPushEvent(Session* session, PushProtocol* push, Session::PushScope scope);
    void forwardAbortStream(const QString& requestId, bool anyUser);

    SessionThread* m_thread = nullptr;
};

} // namespace AppServer
