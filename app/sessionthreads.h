#pragma once

#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QThread>

namespace AppServer {
class Server;
}

// The threads of the sessions a server has served, so that a run can wait for them to end
// before the server or the process goes: a session thread winds down (and deletes its session
// and database connection) after its disconnect was reported.
//
// Lives in, and is used from, the server's thread only.
class SessionThreads
{
public:
    // Records the thread of every session that server reports as connected from now on.
    explicit SessionThreads(AppServer::Server* server);
    // Stops recording.
    ~SessionThreads();

    // Waits until every recorded thread has ended or timeoutMs have passed, handling the
    // calling thread's events meanwhile (the threads delete themselves on it and may still
    // report to it), then forgets them. Whether all of them ended.
    bool waitForAll(int timeoutMs);

private:
    Q_DISABLE_COPY(SessionThreads)

    QMetaObject::Connection m_recording;
    QList<QPointer<QThread>> m_threads;
};
