#include "sessionproxy.h"

#include "localserver.h"
#include "server.h"
#include "serverconfig.h"

#include "protocol/internalpushevent.h"
#include "protocol/pushevent.h"
#include "protocol/pushprotocol.h"
#include "push/pusheventsserver.h"
#include "session/authcache.h"
#include "session/sessionthread.h"
#include "web/webrequestserver.h"

#include <QCoreApplication>
#include <QDebug>
#include <QLocalSocket>
#include <QRegularExpression>

#include <memory>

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
}

SessionProxy::~SessionProxy()
{
    if (!m_localName.isEmpty()) {
        const bool removed = QLocalServer::removeServer(m_localName);
        qDebug().noquote() << "Removing local server during shutdown" << m_localName << ":"
                           << (removed ? "true" : "false") << DestructorSignature;
    }
    onShutdown();
    // A thread still blocked on a report to this listener is released when the report is
    // dropped with it; the threads end with their sessions.
    for (const QPointer<SessionThread>& thread : qAsConst(m_threads)) {
        if (thread)
            thread->quit();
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
    return m_running;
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
    return m_running;
}

void SessionProxy::onShutdown()
{
    m_running = false;
    close();
    if (m_sessionSocketServer)
        m_sessionSocketServer->close();
    if (m_commandSocketServer)
        m_commandSocketServer->close();
    // The socket belongs to the session's thread; closing it there keeps it from racing the
    // session's own reads and writes.
    const QList<Session*> sessions = m_sessions;
    for (Session* session : sessions)
        QMetaObject::invokeMethod(session, "close", Qt::QueuedConnection);
}

void SessionProxy::incomingConnection(qintptr descriptor)
{
    startThread(new SessionThread(this, descriptor));
}

void SessionProxy::incomingLocalConnection(quintptr descriptor)
{
    if (!m_sessionSocketServer) {
        qDebug() << "FAIL LocalServer is null" << LocalIntakeSignature;
        return;
    }
    qDebug() << "New incoming local connection" << descriptor << LocalIntakeSignature;
    startThread(new SessionThread(this, descriptor));
}

void SessionProxy::startThread(SessionThread* thread)
{
    m_threads.removeAll(QPointer<SessionThread>());
    m_threads.append(thread);
    thread->start(QThread::InheritPriority);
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
    QCoreApplication::postEvent(session, new InternalPushEvent(push), Qt::NormalEventPriority);
}

void SessionProxy::onAbortStream(Session* sender, const QString& requestId)
{
    if (sender && m_sessions.contains(sender))
        Q_EMIT sender->sigAbortStream(requestId);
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
