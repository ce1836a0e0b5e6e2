#include "sessionproxy.h"

#include "localserver.h"
#include "server.h"
#include "serverconfig.h"

#include "sessionthread.h"
#include "protocol/pushevent.h"
#include "protocol/pushprotocol.h"
#include "push/pusheventsserver.h"
#include "session/authcache.h"
#include "web/webrequestserver.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDebug>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QSemaphore>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <memory>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace AppServer {

namespace {

const char* const ConnectedSignature = "void AppServer::SessionProxy::onConnected(AppServer::Session *)";
const char* const DisconnectedSignature = "void AppServer::SessionProxy::onDisconnected(AppServer::Session *)";
const char* const InitLocalSignature = "bool AppServer::SessionProxy::onInitLocalSocket(QString)";
const char* const LocalIntakeSignature = "void AppServer::SessionProxy::incomingLocalConnection(quintptr)";
const char* const DestructorSignature = "virtual AppServer::SessionProxy::~SessionProxy()";

void registerProxyMetaTypes()
{
    static const bool registered = [] {
        qRegisterMetaType<AppServer::Session*>("AppServer::Session*");
        qRegisterMetaType<AppServer::PushProtocol*>("AppServer::PushProtocol*");
        qRegisterMetaType<AppServer::Session::PushScope>("AppServer::Session::PushScope");
        qRegisterMetaType<AppServer::Session::PushScope>("Session::PushScope");
        return true;
    }();
    Q_UNUSED(registered)
}

// Descriptors the process keeps for its own files beside its connections, and what one
// connection costs at most while it works.
constexpr qint64 DescriptorReserve = 64;
constexpr qint64 DescriptorsPerConnection = 4;
// A burst has ended when at least this many connections went and at most half the peak stayed.
constexpr int BurstEnd = 16;
constexpr int LocalListenerCheckInterval = 1000;
constexpr int ThreadStartWait = 10000;

// A session thread needs descriptors of its own before it can run its event loop (a failed
// wake-up pipe aborts the process), and more once it works: they must be free when it starts,
// whatever else the process has open by then.
bool descriptorsInReserve(qintptr descriptor)
{
    int probes[DescriptorsPerConnection * 2];
    int opened = 0;
    for (; opened < int(std::size(probes)); ++opened) {
        probes[opened] = ::fcntl(int(descriptor), F_DUPFD_CLOEXEC, 0);
        if (probes[opened] < 0)
            break;
    }
    const bool reserve = opened == int(std::size(probes));
    while (opened > 0)
        ::close(probes[--opened]);
    return reserve;
}

// Whether the peer of an accepted connection has closed its end already. Connections that
// waited in the listen queue while a burst was refused are mostly such: each would take a
// thread, its modules and a place under the caps before it found out.
bool peerHasGone(qintptr descriptor)
{
    pollfd probe{int(descriptor), POLLRDHUP, 0};
    return ::poll(&probe, 1, 0) > 0 && (probe.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

QString peerAddressOf(qintptr descriptor)
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getpeername(int(descriptor), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return QString();
    return QHostAddress(reinterpret_cast<const sockaddr*>(&address)).toString();
}

// Session threads allocate from arenas of their own, which keep their peak after the threads
// have gone unless the allocator is asked to give unused pages back.
void handBackMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

void removeStaleSocket(const QString& name, const char* what)
{
    const bool removed = QLocalServer::removeServer(name);
    qDebug().noquote() << what << name << (removed ? "true" : "false");
}

} // namespace

SessionProxy::SessionProxy(Server* server)
    : QTcpServer(server)
    , m_server(server)
{
    registerProxyMetaTypes();
    connect(this, &QTcpServer::acceptError, this, &SessionProxy::onAcceptError);
}

int SessionProxy::defaultMaxConnections()
{
    rlimit limit{};
    qint64 descriptors = 1024;
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        descriptors = qint64(limit.rlim_cur);
    else if (limit.rlim_cur == RLIM_INFINITY)
        descriptors = qint64(1) << 20;
    return int(std::clamp<qint64>((descriptors - DescriptorReserve) / DescriptorsPerConnection, 8, 100000));
}

int SessionProxy::defaultMaxConnectionsPerAddress()
{
    return std::max(1, defaultMaxConnections() / 2);
}

void SessionProxy::setConnectionLimits(int maxConnections, int maxPerAddress)
{
    m_maxConnections = std::max(1, maxConnections);
    m_maxPerAddress = std::max(1, maxPerAddress);
}

SessionProxy::~SessionProxy()
{
    if (!m_localName.isEmpty()) {
        const bool removed = QLocalServer::removeServer(m_localName);
        qDebug().noquote() << "Removing local server during shutdown" << m_localName << ":"
                           << (removed ? "true" : "false") << DestructorSignature;
    }
    onShutdown();
    // Sessions may still report to this listener while their threads wind down; a thread blocked
    // on such a report is released when waitForSessionThreads drops it. The threads end with
    // their sessions.
    for (const QPointer<SessionThread>& thread : qAsConst(m_threads)) {
        if (thread)
            thread->quit();
    }
    waitForSessionThreads();
}

void SessionProxy::waitForSessionThreads()
{
    // A session thread that outlived its server would still be deleting its session (and with
    // it a database connection) while the program exits and tears down what that needs.
    constexpr int SliceMs = 20;
    constexpr int LimitMs = 30000;
    QElapsedTimer clock;
    clock.start();
    for (const QPointer<SessionThread>& thread : qAsConst(m_threads)) {
        while (thread && !thread->wait(SliceMs)) {
            // A report this listener will never handle would keep its thread blocked.
            QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
            if (clock.elapsed() > LimitMs) {
                qDebug().noquote() << "FAIL Session threads still running at shutdown" << DestructorSignature;
                return;
            }
        }
    }
}

bool SessionProxy::onInit(int port)
{
    if (m_running)
        return false;
    QHostAddress address = m_tcpAddress;
    if (address.isNull()) {
        const bool localOnly = m_server && m_server->config()->m_localOnly;
        address = localOnly ? QHostAddress(QHostAddress::LocalHost) : QHostAddress(QHostAddress::Any);
    }
    m_running = listen(address, quint16(port));
    if (m_running)
        widenListenQueue();
    return m_running;
}

void SessionProxy::widenListenQueue()
{
    // QTcpServer listens with a queue of 50. In a burst the kernel then drops the handshakes
    // beyond it; they complete only at their retransmission, seconds later, when they are
    // mostly closed already, and fill the queue again just when the burst has ended: a valid
    // client's connection then waits for its own retransmission. The kernel caps the length at
    // its own limit.
    if (::listen(int(socketDescriptor()), SOMAXCONN) != 0)
        qDebug().noquote() << "FAIL Listen queue not widened:" << std::strerror(errno);
}

bool SessionProxy::isValidAccountId(const QString& id)
{
    static const QRegularExpression plain(QStringLiteral("\\A[A-Za-z0-9_-]+\\z"));
    return plain.match(id).hasMatch();
}

bool SessionProxy::onInitLocalSocket(const QString& id)
{
    if (m_running) {
        qDebug() << "FAIL SessionProxy is already running" << InitLocalSignature;
        return false;
    }
    if (!isValidAccountId(id)) {
        // The id becomes a path: separators or dots could reach sockets outside the account.
        qDebug() << "FAIL Account id is not a plain name" << id << InitLocalSignature;
        return false;
    }
    if (m_sessionSocketServer) {
        m_sessionSocketServer->close();
        m_sessionSocketServer->deleteLater();
        m_sessionSocketServer = nullptr;
        m_commandSocketServer = nullptr;
    }

    const QString commandName = id + QStringLiteral("_cmd");
    removeStaleSocket(id, "Removing local server during init");
    removeStaleSocket(commandName, "Removing local server during init");
    m_localName = id;

    m_sessionSocketServer = new LocalServer(this);
    m_commandSocketServer = new LocalServer(m_sessionSocketServer);
    // Whoever can reach these sockets acts for the account: the user's own processes only.
    m_sessionSocketServer->setSocketOptions(QLocalServer::UserAccessOption);
    m_commandSocketServer->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_sessionSocketServer, &LocalServer::newLocalConnection, this,
            &SessionProxy::incomingLocalConnection);
    connect(m_commandSocketServer, &LocalServer::newLocalConnection, this,
            &SessionProxy::onCommandConnection);

    m_running = m_sessionSocketServer->listen(id) && m_commandSocketServer->listen(commandName);
    if (m_running && !m_localListenerCheck) {
        m_localListenerCheck = new QTimer(this);
        connect(m_localListenerCheck, &QTimer::timeout, this, &SessionProxy::checkLocalListener);
        m_localListenerCheck->start(LocalListenerCheckInterval);
    }
    return m_running;
}

void SessionProxy::checkLocalListener()
{
    if (!m_running || !m_sessionSocketServer)
        return;
    const QString commandName = m_localName + QStringLiteral("_cmd");
    for (LocalServer* server : {m_sessionSocketServer, m_commandSocketServer}) {
        if (!server || server->isListening())
            continue;
        const QString name = server == m_sessionSocketServer ? m_localName : commandName;
        QLocalServer::removeServer(name);
        const bool listening = server->listen(name);
        qDebug().noquote() << "Local socket" << name << "stopped listening; listening again:"
                           << (listening ? "true" : "false");
    }
}

void SessionProxy::onShutdown()
{
    m_running = false;
    close();
    if (m_sessionSocketServer)
        m_sessionSocketServer->close();
    if (m_commandSocketServer)
        m_commandSocketServer->close();
    closeWaiting();
    // The socket belongs to the session's thread; closing it there keeps it from racing the
    // session's own reads and writes.
    const QList<Session*> sessions = m_sessions;
    for (Session* session : sessions)
        QMetaObject::invokeMethod(session, "close", Qt::QueuedConnection);
}

void SessionProxy::incomingConnection(qintptr descriptor)
{
    take(descriptor, peerAddressOf(descriptor), false);
}

void SessionProxy::incomingLocalConnection(quintptr descriptor)
{
    if (!m_sessionSocketServer) {
        qDebug() << "FAIL LocalServer is null" << LocalIntakeSignature;
        return;
    }
    qDebug() << "New incoming local connection" << descriptor << LocalIntakeSignature;
    take(qintptr(descriptor), QString(), true);
}

void SessionProxy::take(qintptr descriptor, const QString& address, bool local)
{
    switch (admission(address, descriptor)) {
    case Admission::Serve:
        startSession(descriptor, address, local);
        return;
    case Admission::Wait:
        if (m_waiting.size() == MaxWaitingConnections)
            dropGoneWaiting();
        if (m_waiting.size() < MaxWaitingConnections) {
            m_waiting.append({descriptor, address, local, QDeadlineTimer(PlaceWaitInterval)});
            watchWaiting();
            return;
        }
        qDebug().noquote() << "FAIL Connection refused:" << m_waiting.size() << "connections wait for a place already";
        break;
    case Admission::Refuse:
        break;
    }
    ::close(int(descriptor));
}

SessionProxy::Admission SessionProxy::admission(const QString& address, qintptr descriptor) const
{
    if (peerHasGone(descriptor)) {
        qDebug().noquote() << "FAIL Connection dropped: its peer closed it before it was served";
        return Admission::Refuse;
    }
    if (m_connectionCount >= m_maxConnections) {
        qDebug().noquote() << "Connection waits for a place: already" << m_connectionCount << "connections";
        return Admission::Wait;
    }
    if (!address.isEmpty() && m_connectionsByAddress.value(address) >= m_maxPerAddress) {
        qDebug().noquote() << "Connection waits for a place: already" << m_maxPerAddress << "connections from" << address;
        return Admission::Wait;
    }
    if (!descriptorsInReserve(descriptor)) {
        qDebug().noquote() << "FAIL Connection refused: too few descriptors left";
        return Admission::Refuse;
    }
    return Admission::Serve;
}

void SessionProxy::startSession(qintptr descriptor, const QString& address, bool local)
{
    auto* thread = local ? new SessionThread(this, quintptr(descriptor)) : new SessionThread(this, descriptor);
    serve(thread, int(descriptor), address);
}

void SessionProxy::admitWaiting()
{
    for (int i = 0; i < m_waiting.size();) {
        const WaitingConnection waiting = m_waiting.at(i);
        const Admission verdict = admission(waiting.address, waiting.descriptor);
        if (verdict == Admission::Wait && !waiting.deadline.hasExpired()) {
            ++i;
            continue;
        }
        m_waiting.removeAt(i);
        if (verdict == Admission::Serve) {
            startSession(waiting.descriptor, waiting.address, waiting.local);
            continue;
        }
        if (verdict == Admission::Wait)
            qDebug().noquote() << "FAIL Connection refused: no place within" << PlaceWaitInterval << "ms";
        ::close(int(waiting.descriptor));
    }
    watchWaiting();
}

void SessionProxy::dropGoneWaiting()
{
    // Those of a burst that has ended would keep a client that comes now from waiting.
    for (int i = m_waiting.size() - 1; i >= 0; --i) {
        if (peerHasGone(m_waiting.at(i).descriptor)) {
            ::close(int(m_waiting.at(i).descriptor));
            m_waiting.removeAt(i);
        }
    }
}

void SessionProxy::watchWaiting()
{
    if (m_waiting.isEmpty()) {
        if (m_waitingExpiry)
            m_waitingExpiry->stop();
        return;
    }
    if (!m_waitingExpiry) {
        m_waitingExpiry = new QTimer(this);
        m_waitingExpiry->setSingleShot(true);
        connect(m_waitingExpiry, &QTimer::timeout, this, &SessionProxy::admitWaiting);
    }
    // In the order they came, so the first runs out first.
    m_waitingExpiry->start(int(std::max<qint64>(0, m_waiting.first().deadline.remainingTime())));
}

void SessionProxy::closeWaiting()
{
    for (const WaitingConnection& waiting : qAsConst(m_waiting))
        ::close(int(waiting.descriptor));
    m_waiting.clear();
    watchWaiting();
}

void SessionProxy::serve(SessionThread* thread, int descriptor, const QString& address)
{
    m_threads.removeAll(QPointer<SessionThread>());
    m_threads.append(thread);
    ++m_connectionCount;
    m_connectionPeak = std::max(m_connectionPeak, m_connectionCount);
    if (!address.isEmpty())
        ++m_connectionsByAddress[address];
    connect(thread, &QObject::destroyed, this, [this, address] { onThreadGone(address); });

    // The next connection is taken only once this thread has its event loop's descriptors,
    // so that the reserve checked for it is still there. The semaphore is shared with the
    // thread: when the wait below times out, the thread may release it after this function
    // has returned.
    const auto running = std::make_shared<QSemaphore>();
    const QMetaObject::Connection started = connect(
        thread, &QThread::started, thread, [running] { running->release(); }, Qt::DirectConnection);
    thread->start(QThread::InheritPriority);
    if (!thread->isRunning() && !thread->isFinished()) {
        // Threads or memory ran out: the peer is turned away, the server goes on.
        qDebug() << "FAIL No thread for a connection from" << address;
        disconnect(started);
        ::close(descriptor);
        delete thread;
        return;
    }
    running->tryAcquire(1, ThreadStartWait);
    disconnect(started);
}

void SessionProxy::onThreadGone(const QString& address)
{
    --m_connectionCount;
    if (!address.isEmpty() && --m_connectionsByAddress[address] <= 0)
        m_connectionsByAddress.remove(address);
    const bool burstEnded = m_connectionPeak - m_connectionCount >= BurstEnd
            && m_connectionCount <= m_connectionPeak / 2;
    if (m_connectionCount == 0 || burstEnded) {
        handBackMemory();
        m_connectionPeak = m_connectionCount;
    }
    // Its place goes to a connection that waits for one; not from within the thread object's
    // destruction.
    if (!m_waiting.isEmpty())
        QMetaObject::invokeMethod(this, &SessionProxy::admitWaiting, Qt::QueuedConnection);
}

void SessionProxy::onAcceptError(QAbstractSocket::SocketError error)
{
    // The listener has paused itself; with descriptors exhausted every retry at once would
    // fail again and spin.
    qDebug().noquote() << "FAIL Accepting paused for" << AcceptRetryInterval << "ms:" << errorString() << error;
    QTimer::singleShot(AcceptRetryInterval, this, [this] {
        if (m_running)
            resumeAccepting();
    });
}

void SessionProxy::onCommandConnection(quintptr descriptor)
{
    if (!m_commandSocketServer)
        return;
    qDebug() << "OK Attaching WebRequestServer to LocalSocket" << m_commandSocketServer->serverName()
             << descriptor;
    auto* socket = new QLocalSocket(m_commandSocketServer);
    socket->setSocketDescriptor(descriptor, QLocalSocket::ConnectedState, QIODevice::ReadWrite);
    auto* requestServer = new WebRequestServer(m_commandSocketServer);
    // One connection per command exchange: both go with their connection instead of piling up
    // for the life of the account.
    connect(socket, &QLocalSocket::disconnected, requestServer, &QObject::deleteLater);
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    requestServer->start(socket);
    Q_EMIT webRequestServerStarted(requestServer);
}

void SessionProxy::onConnected(Session* session)
{
    if (!session)
        return;
    qDebug() << "OK Connected" << session->creationTime() << ConnectedSignature;
    m_sessions.append(session);
    Q_EMIT sigClientConnected(session);
}

void SessionProxy::onDisconnected(Session* session)
{
    if (!session)
        return;
    qDebug() << "OK Disconnected" << session->creationTime() << DisconnectedSignature;
    m_sessions.removeOne(session);
    Q_EMIT sigClientDisconnected(session);
    session->deleteLater();
}

PushEvent* SessionProxy::parsedEvent(PushProtocol* push)
{
    auto* event = qobject_cast<PushEvent*>(push->createEvent(nullptr));
    if (event)
        event->parse();
    return event;
}

void SessionProxy::release(PushProtocol* push, PushEvent* event)
{
    // The event adopts a push of this thread as its child; it must not take it along.
    if (push->parent() == event)
        push->setParent(nullptr);
    push->deleteLater();
    delete event;
}

void SessionProxy::onReceivePushEvent(Session* sender, PushProtocol* push, Session::PushScope scope)
{
    if (!push)
        return;
    PushEvent* event = parsedEvent(push);
    if (event) {
        if (scope == Session::PushToSender) {
            // A sender that is no longer listed may be gone already.
            if (m_sessions.contains(sender))
                pushToSession(push, event, sender, {});
        } else if (scope == Session::PushToSubscribers) {
            const QList<Session*> sessions = m_sessions;
            for (Session* session : sessions)
                pushToSession(push, event, session, {});
        }
    }
    release(push, event);
}

void SessionProxy::broadcastPush(PushProtocol* push, const std::function<bool(Session*)>& filter)
{
    if (!push)
        return;
    PushEvent* event = parsedEvent(push);
    if (event) {
        const QList<Session*> sessions = m_sessions;
        for (Session* session : sessions)
            pushToSession(push, event, session, filter);
    }
    release(push, event);
}

void SessionProxy::pushToSession(PushProtocol* push, PushEvent* event, Session* session,
                                 const std::function<bool(Session*)>& filter)
{
    if (!push || !event || !session)
        return;
    if (filter && !filter(session))
        return;
    SessionThread* thread = session->sessionThread();
    if (!thread)
        return;
    auto* module = qobject_cast<PushEventsServer*>(thread->moduleById(PushEventsServer::staticId()));
    if (!module || !PushEventsServer::isSubscribed(module, event, session))
        return;
    session->postPush(push);
}

void SessionProxy::onAbortStream(Session* sender, const QString& requestId, bool anyUser)
{
    if (!sender || !m_sessions.contains(sender))
        return;
    // A session that has not logged in yet shares its streams with nobody.
    const QString user = sender->userGuid();
    const QList<Session*> sessions = m_sessions;
    for (Session* session : sessions) {
        if (session == sender || anyUser || (!user.isEmpty() && session->userGuid() == user))
            Q_EMIT session->sigAbortStream(requestId);
    }
}

void SessionProxy::clearAuthCache()
{
    qDebug() << "Clearing auth cache...";
    const QList<Session*> sessions = m_sessions;
    for (Session* session : sessions)
        QMetaObject::invokeMethod(session->authCache(), "clear", Qt::QueuedConnection);
    qDebug() << "OK Auth cache cleared";
}

} // namespace AppServer
