/*
 * Passes a session's signals on to the listener in two hops: a direct connection brings each
 * signal to this object in the emitting thread, and a second connection or a queued call carries
 * it into the listener's thread. Connect and disconnect go from signal to signal, while pushes and
 * stream aborts stop in a forwarding method that picks the blocking or the queued way by
 * Database::lockDepth().
 */
#include "sessionthreadproxy.h"

#include "sessionthread.h"

#include "sessionproxy.h"
#include "db/database.h"
#include "protocol/pushprotocol.h"

namespace AppServer {

SessionThreadProxy::SessionThreadProxy(SessionThread* thread)
    : QObject(nullptr)
    , m_thread(thread)
{
    // The session must already be set on the thread; with none, nothing is wired.
    Session* session = thread->session();
    if (!session)
        return;
    connect(session, &Session::sigClientConnected, this, &SessionThreadProxy::sigClientConnected,
            Qt::DirectConnection);
    // SessionThread::run() connects its logout recording to this signal before it creates this
    // object, and Qt calls slots in connection order, so the logout comes first.
    connect(session, &Session::sigClientDisconnected, this, &SessionThreadProxy::sigClientDisconnected,
            Qt::DirectConnection);
    connect(session, &Session::sigSendPushEvent, this, &SessionThreadProxy::forwardPushEvent,
            Qt::DirectConnection);
    connect(session, &Session::sigRequestStreamAbort, this, &SessionThreadProxy::forwardAbortStream,
            Qt::DirectConnection);

    SessionProxy* listener = thread->sessionProxy();
    if (!listener)
        return;
    // A blocking queued connection deadlocks when emitter and receiver share a thread, so these
    // signals must not be emitted in the listener's thread.
    connect(this, &SessionThreadProxy::sigClientConnected, listener, &SessionProxy::onConnected,
            Qt::BlockingQueuedConnection);
    connect(this, &SessionThreadProxy::sigClientDisconnected, listener, &SessionProxy::onDisconnected,
            Qt::BlockingQueuedConnection);
    connect(this, &SessionThreadProxy::sigForwardPushEvent, listener, &SessionProxy::onReceivePushEvent,
            Qt::BlockingQueuedConnection);
    connect(this, &SessionThreadProxy::sigForwardAbortStream, listener, &SessionProxy::onAbortStream,
            Qt::BlockingQueuedConnection);
}

void SessionThreadProxy::forwardPushEvent(Session* session, PushProtocol* push, Session::PushScope scope)
{
    SessionProxy* listener = m_thread->sessionProxy();
    if (!listener) {
        // Nobody else will take the push over, so it is disposed of here.
        push->deleteLater();
        return;
    }
    if (Database::lockDepth() == 0) {
        Q_EMIT sigForwardPushEvent(session, push, scope);
        return;
    }
    // The listener takes the push over in its own thread, so that it can still delete it once
    // this thread has ended.
    if (!push->parent())
        push->moveToThread(listener->thread());
    // The listener is also the call's context object: if it is destroyed first, Qt drops the call.
    QMetaObject::invokeMethod(
        listener, [listener, session, push, scope] { listener->onReceivePushEvent(session, push, scope); },
        Qt::QueuedConnection);
}

void SessionThreadProxy::forwardAbortStream(const QString& requestId, bool anyUser)
{
    SessionProxy* listener = m_thread->sessionProxy();
    if (!listener)
        return;
    if (Database::lockDepth() == 0) {
        Q_EMIT sigForwardAbortStream(m_thread->session(), requestId, anyUser);
        return;
    }
    // The session is read now and the request id copied into the lambda, since this method has
    // returned by the time the call runs.
    Session* session = m_thread->session();
    QMetaObject::invokeMethod(
        listener, [listener, session, requestId, anyUser] { listener->onAbortStream(session, requestId, anyUser); },
        Qt::QueuedConnection);
}

} // namespace AppServer
