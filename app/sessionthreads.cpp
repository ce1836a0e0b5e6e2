#include "sessionthreads.h"

#include "core/server.h"
#include "session/session.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

SessionThreads::SessionThreads(AppServer::Server* server)
{
    m_recording = QObject::connect(server, &AppServer::Server::sigClientConnected, server, [this](AppServer::Session* session) {
        m_threads.removeAll(QPointer<QThread>());
        m_threads.append(session->thread());
    });
}

SessionThreads::~SessionThreads()
{
    QObject::disconnect(m_recording);
}

bool SessionThreads::waitForAll(int timeoutMs)
{
    // Session threads delete themselves on this thread, so none can go while this loop runs
    // outside processEvents. QThread::isFinished() is already true while a thread still runs
    // its last deferred deletions: only wait() tells that it has ended.
    QElapsedTimer timer;
    timer.start();
    bool allEnded = true;
    for (const QPointer<QThread>& thread : qAsConst(m_threads)) {
        while (thread && !thread->wait(20)) {
            if (timer.elapsed() >= timeoutMs) {
                allEnded = false;
                break;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
    }
    m_threads.clear();
    return allEnded;
}
