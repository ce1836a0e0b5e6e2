#include "embeddedserver.h"

#include "sessionthreads.h"

#include "core/server.h"
#include "core/serverconfig.h"
#include "core/sessionproxy.h"
#include "foundation/asyncresult.h"
#include "schema/application.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMutexLocker>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <functional>
#include <utility>

using AppServer::Server;

namespace {

// The receiver of the calls made into the server's thread. A class of our own, so that its
// event() is reached through a table built here: the ThreadSanitizer build sees what those calls
// hand over only there (a plain QObject's table lies inside Qt).
class ThreadContext : public QObject
{
public:
    using QObject::QObject;
};

// Handles the calling thread's events until done() holds or timeoutMs have passed; whether it
// holds.
bool handleEventsUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeoutMs) {
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return done();
}

} // namespace

EmbeddedServer::EmbeddedServer(AppServer::Application* application, QObject* parent)
    : QObject(parent)
    , m_thread(new QThread)
    , m_context(new ThreadContext)
{
    // Before the thread starts: it chooses the event dispatcher of threads started afterwards.
    Server::libInit();
    m_thread->setObjectName(QStringLiteral("EmbeddedServer"));
    m_context->moveToThread(m_thread);
    if (application)
        application->moveToThread(m_thread);
    m_thread->start();
    // The server's web-account session makes its network access manager as it is made: it
    // has to be made in the thread that uses it.
    QMetaObject::invokeMethod(m_context, [this, application] { createServer(application); },
                              Qt::BlockingQueuedConnection);
}

EmbeddedServer::~EmbeddedServer()
{
    shutdown(false);
}

void EmbeddedServer::createServer(AppServer::Application* application)
{
    m_server = new Server;
    m_server->setApplication(application);
    // No fixed port: another user's desktop or a company server on this machine may hold it,
    // and only this program connects, told the port once the server listens.
    m_server->config()->m_localPort = AppServer::ServerConfig::AnyPort;
    m_sessionThreads = std::make_unique<SessionThreads>(m_server);
    // Reports for the owner cross into its thread queued; what the server's thread must decide
    // at once (the listener's address, an idle stop) is decided here first.
    connect(m_server, &Server::sigStarted, m_context, [this] { onStarted(); });
    connect(m_server, &Server::sigStartError, this, &EmbeddedServer::sigStartError);
    connect(m_server, &Server::localConfigurationComplete, this, &EmbeddedServer::localConfigurationComplete);
    connect(m_server, &Server::localConfigurationFailed, this, &EmbeddedServer::localConfigurationFailed);
    m_clientGrace = new QTimer(m_context);
    m_clientGrace->setSingleShot(true);
    m_clientGrace->setInterval(ClientGraceMs);
    connect(m_clientGrace, &QTimer::timeout, m_context, [this] { stopIfIdle(); });
    connect(m_server, &Server::sigClientConnected, m_context, [this] {
        m_clientGrace->stop();
        onClientCountChanged();
        QMetaObject::invokeMethod(this, &EmbeddedServer::sigClientConnected, Qt::QueuedConnection);
    });
    connect(m_server, &Server::sigClientDisconnected, m_context, [this] {
        onClientCountChanged();
        QMetaObject::invokeMethod(this, &EmbeddedServer::sigClientDisconnected, Qt::QueuedConnection);
        // Decided in a later turn, once the listener has finished with the session that went;
        // a client that came meanwhile keeps the server running.
        QMetaObject::invokeMethod(m_context, [this] { stopIfIdle(); }, Qt::QueuedConnection);
    });
}

void EmbeddedServer::stopIfIdle()
{
    // A shutdown may have ended the server since this was queued: it is gone then. A start()
    // since the last client came means a login is on its way here (a logout's second
    // connection may close only after the next login was told the server runs).
    if (!m_finishing && m_server && m_stopWhenIdle && !m_clientGrace->isActive() && m_server->clientCount() == 0
        && m_server->running())
        stopNow();
}

QString EmbeddedServer::enableLocalLoginSecret()
{
    return m_server ? m_server->enableLocalLoginSecret() : QString();
}

void EmbeddedServer::setStopWhenIdle(bool stop)
{
    m_stopWhenIdle = stop;
}

QHostAddress EmbeddedServer::serverAddress() const
{
    QMutexLocker locker(&m_listenerMutex);
    return m_address;
}

quint16 EmbeddedServer::serverPort() const
{
    QMutexLocker locker(&m_listenerMutex);
    return m_port;
}

void EmbeddedServer::start(bool demo)
{
    if (!m_shutDown)
        QMetaObject::invokeMethod(m_context, [this, demo] { startNow(demo); }, Qt::QueuedConnection);
}

void EmbeddedServer::stop()
{
    if (!m_shutDown)
        QMetaObject::invokeMethod(m_context, [this] { stopNow(); }, Qt::QueuedConnection);
}

void EmbeddedServer::configureLocalLogin(const QString& firstName, const QString& lastName)
{
    if (m_shutDown)
        return;
    QMetaObject::invokeMethod(
        m_context, [this, firstName, lastName] { m_server->configureLocalLogin(firstName, lastName); },
        Qt::QueuedConnection);
}

void EmbeddedServer::startNow(bool demo)
{
    if (m_finishing)
        return;
    m_clientGrace->start();
    if (m_stopping) {
        // Server::start would refuse while the last run's sessions are still closing.
        m_startPending = true;
        m_pendingDemo = demo;
        return;
    }
    if (m_server->running() && m_server->isDemo() != demo) {
        // Serving the other account's data: the local login must not land on the demo's
        // database, nor the demo on the user's.
        stopNow();
        if (m_stopping) {
            m_startPending = true;
            m_pendingDemo = demo;
            return;
        }
    }
    if (m_server->running()) {
        // Whoever asked waits for the report before it connects.
        QMetaObject::invokeMethod(this, &EmbeddedServer::sigStarted, Qt::QueuedConnection);
        return;
    }
    AppServer::ServerConfig* config = m_server->config();
    // setDemo(true) points the configuration at the demo's data for good: the account's own
    // are kept from the first start and given back whenever the demo is not wanted.
    if (!m_accountDataKept && !config->m_demo) {
        m_accountDataKept = true;
        m_accountDbLocation = config->m_dbLocation;
        m_accountFilesDirectory = config->m_filesDirectory;
    }
    if (!demo && m_accountDataKept) {
        config->m_dbLocation = m_accountDbLocation;
        config->setFilesDirectory(m_accountFilesDirectory);
    }
    // Server::stop clears both; the local connection sets them for every start.
    config->m_localOnly = true;
    config->setDemo(demo);
    m_server->start();
}

void EmbeddedServer::onStarted()
{
    recordListener(m_server->sessionProxy()->serverAddress(), m_server->sessionProxy()->serverPort());
    m_running = true;
    QMetaObject::invokeMethod(this, &EmbeddedServer::sigStarted, Qt::QueuedConnection);
}

void EmbeddedServer::stopNow()
{
    m_startPending = false;
    if (m_stopping)
        return;
    if (!m_server->running()) {
        QMetaObject::invokeMethod(this, &EmbeddedServer::sigStopped, Qt::QueuedConnection);
        return;
    }
    m_stopping = true;
    m_running = false;
    recordListener(QHostAddress(), 0);
    AsyncResult* result = m_server->stop();
    if (result->isFinished()) {
        onStopFinished(result->isSuccess());
        result->deleteLater();
        return;
    }
    connect(result, &AsyncResult::finished, m_context, [this, result] {
        onStopFinished(result->isSuccess());
        result->deleteLater();
    });
}

void EmbeddedServer::onStopFinished(bool success)
{
    if (!success)
        qDebug() << "FAIL The embedded server did not stop cleanly" << Q_FUNC_INFO;
    m_stopping = false;
    QMetaObject::invokeMethod(this, &EmbeddedServer::sigStopped, Qt::QueuedConnection);
    if (std::exchange(m_startPending, false))
        startNow(m_pendingDemo);
}

void EmbeddedServer::onClientCountChanged()
{
    m_clientCount = m_server->clientCount();
}

void EmbeddedServer::recordListener(const QHostAddress& address, quint16 port)
{
    QMutexLocker locker(&m_listenerMutex);
    m_address = address;
    m_port = port;
}

bool EmbeddedServer::shutdown(bool saveConfiguration, int timeoutMs)
{
    if (m_shutDown)
        return true;
    m_shutDown = true;
    auto completed = std::make_shared<std::atomic<bool>>(false);
    QEventLoop loop;
    connect(m_thread, &QThread::finished, &loop, &QEventLoop::quit);
    QMetaObject::invokeMethod(
        m_context,
        [this, saveConfiguration, timeoutMs, completed] {
            *completed = finishInThread(saveConfiguration, timeoutMs);
        },
        Qt::QueuedConnection);
    // Each step in the server's thread is bounded; this bound only keeps the window's thread
    // from waiting blind should one of them not be.
    QTimer::singleShot(2 * timeoutMs + 1000, &loop, &QEventLoop::quit);
    if (!m_thread->isFinished())
        loop.exec();
    const bool inTime = m_thread->isFinished();
    if (!inTime)
        qDebug() << "FAIL The embedded server's thread did not end in time" << Q_FUNC_INFO;
    // A thread object must not go while its thread runs.
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    m_running = false;
    m_clientCount = 0;
    recordListener(QHostAddress(), 0);
    return inTime && *completed;
}

bool EmbeddedServer::finishInThread(bool saveConfiguration, int timeoutMs)
{
    m_finishing = true;
    m_startPending = false;
    if (m_server->running())
        stopNow();
    bool completed = handleEventsUntil([this] { return !m_stopping; }, timeoutMs);
    if (!completed)
        qDebug() << "FAIL The embedded server did not stop within" << timeoutMs << "ms" << Q_FUNC_INFO;
    if (!m_sessionThreads->waitForAll(timeoutMs)) {
        qDebug() << "FAIL Session threads still running after" << timeoutMs << "ms" << Q_FUNC_INFO;
        completed = false;
    }
    if (saveConfiguration)
        m_server->config()->save();
    m_sessionThreads.reset();
    delete m_server;
    m_server = nullptr;
    // Deferred: it is the receiver of the call running now.
    m_context->deleteLater();
    QThread::currentThread()->quit();
    return completed;
}
