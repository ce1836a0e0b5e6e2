#include "sessionthread.h"

#include "server.h"
#include "sessionproxy.h"
#include "sessionthreadproxy.h"
#include "access/authmodule.h"
#include "db/database.h"
#include "functions/dispatcher.h"
#include "functions/serverfunction.h"
#include "functions/servermodule.h"
#include "functions/triggerproxy.h"
#include "protocol/authtoken.h"
#include "protocol/dispatchresult.h"
#include "protocol/modulepropmapper.h"
#include "protocol/protocolevent.h"
#include "protocol/protocolhub.h"
#include "protocol/pushprotocol.h"
#include "schema/application.h"
#include "session/session.h"
#include "users/userserver.h"
#include "web/tlsthreadstate.h"

#include <QDebug>

namespace AppServer {

namespace {

void recordLogout(Session* session)
{
    Database* db = session->database();
    const QString user = session->userGuid();
    if (db && db->isOpen() && !user.isEmpty())
        UserServer::SharedFunctionality(db).logout(user);
}

} // namespace

SessionThread::SessionThread()
    : QThread(nullptr)
{
}

SessionThread::SessionThread(SessionProxy* proxy, qintptr descriptor)
    : QThread(nullptr)
    , m_sessionProxy(proxy)
    , m_tlsDescriptor(descriptor)
{
    qDebug() << "New SessionThread (SSL Socket)" << descriptor
             << "AppServer::SessionThread::SessionThread(AppServer::SessionProxy *, qintptr)";
    watchFinish();
}

SessionThread::SessionThread(SessionProxy* proxy, quintptr descriptor)
    : QThread(nullptr)
    , m_sessionProxy(proxy)
    , m_localDescriptor(descriptor)
{
    qDebug() << "New SessionThread (LocalSocket)" << descriptor
             << "AppServer::SessionThread::SessionThread(AppServer::SessionProxy *, quintptr)";
    watchFinish();
}

void SessionThread::watchFinish()
{
    // Emitted in the new thread; the deletion runs in the thread this object lives in.
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

SessionThread::~SessionThread()
{
    // finished() queues this deletion while the thread is still winding down: it deletes its
    // session among its last deferred deletions, and that reaches this object (its
    // connections) and the pipeline below. QThread's own destructor waits for the end only
    // after this body has run, too late; without a started thread this returns at once.
    wait();
    delete m_signalProxy;
    delete m_triggerProxy;
    delete m_authModule;
    delete m_dispatcher;
    delete m_protocolHub;
    qDeleteAll(m_ownedModules);
}

void SessionThread::initAuth()
{
    if (!m_authModule)
        m_authModule = new AuthModule;
}

void SessionThread::initDispatcher()
{
    if (!m_dispatcher)
        m_dispatcher = new Dispatcher(this);
}

void SessionThread::initProtocolHub()
{
    if (m_protocolHub)
        return;
    initAuth();
    initDispatcher();
    m_protocolHub = new ProtocolHub;
    connect(m_protocolHub, &ProtocolHub::sigForwardAuth, m_authModule, &AuthModule::onAuth, Qt::DirectConnection);
    connect(m_authModule, &AuthModule::sigAuthDone, m_protocolHub, &ProtocolHub::onAuthDone, Qt::DirectConnection);
    connect(m_protocolHub, &ProtocolHub::sigForwardDispatch, m_dispatcher, &Dispatcher::onDispatch,
            Qt::DirectConnection);
    connect(m_dispatcher, &Dispatcher::sigDispatched, m_protocolHub, &ProtocolHub::onDispatchDone,
            Qt::DirectConnection);
}

void SessionThread::initTriggerProxy()
{
    if (!m_triggerProxy)
        m_triggerProxy = new TriggerProxy;
}

void SessionThread::initModules()
{
    SessionProxy* listener = sessionProxy();
    Server* server = listener ? listener->server() : nullptr;
    Application* application = server ? server->application() : nullptr;
    if (!application)
        return;
    QList<ServerModule*> modules;
    application->createServerModules(modules);
    for (ServerModule* module : qAsConst(modules))
        registerModule(module);
}

void SessionThread::registerModule(ServerModule* module)
{
    if (!module)
        return;
    initDispatcher();
    initTriggerProxy();

    module->init(this);
    m_dispatcher->addModule(module);
    if (!m_ownedModules.contains(module))
        m_ownedModules.append(module);
    ModulePropMapper::instance()->registerModule(module->name(), qint32(module->id()));

    // Direct: module, dispatcher and trigger proxy all live in this connection's thread.
    const auto type = Qt::ConnectionType(Qt::DirectConnection | Qt::UniqueConnection);
    connect(module, &ServerModule::sigProcessed, m_dispatcher, &Dispatcher::onDispatchDone, type);
    connect(module, &ServerModule::triggerBeforeCall, m_triggerProxy,
            &TriggerProxy::onTriggerBeforeCall, type);
    connect(module, &ServerModule::triggerAfterCall, m_triggerProxy,
            &TriggerProxy::onTriggerAfterCall, type);
    connect(module, &ServerModule::sigPush, this, &SessionThread::sendModulePush, type);

    module->registerTriggerHandlers(m_triggerProxy);
    module->registerSerializationHandlers();
}

SessionProxy* SessionThread::sessionProxy() const
{
    return m_sessionProxy.data();
}

ServerModule* SessionThread::moduleById(int id) const
{
    return m_dispatcher ? m_dispatcher->moduleById(id) : nullptr;
}

void SessionThread::sendModulePush(PushProtocol* push, int scope)
{
    if (m_session)
        m_session->sendPushEvent(push, Session::PushScope(scope));
    else
        delete push;
}

void SessionThread::run()
{
    // The process may end as soon as this thread is waited for.
    TlsThreadState::releaseAtThreadEnd();
    initAuth();
    initDispatcher();
    initProtocolHub();
    initTriggerProxy();
    // Modules first: the first request may be dispatched as soon as the socket delivers data.
    initModules();

    m_session = new Session(this);
    m_session->setProtocolHub(m_protocolHub);
    m_protocolHub->setSession(m_session);
    SessionProxy* listener = sessionProxy();
    m_session->setServer(listener ? listener->server() : nullptr, listener);
    // The user's logout is recorded before anyone hears of the disconnect.
    connect(m_session, &Session::sigClientDisconnected, this, &recordLogout, Qt::DirectConnection);
    connect(m_session, &Session::sigClientDisconnected, this, &QThread::quit, Qt::DirectConnection);
    connect(m_session, &Session::sigClientConnectFailed, this, &QThread::quit, Qt::DirectConnection);
    Session* session = m_session;
    connect(this, &QThread::finished, session, &QObject::deleteLater, Qt::DirectConnection);

    const bool ready = m_localDescriptor != 0 ? m_session->init(m_localDescriptor)
                                              : m_session->init(m_tlsDescriptor);
    if (!ready) {
        qDebug() << "FAIL Initializing socket" << "virtual void AppServer::SessionThread::run()";
        disconnect(this, &QThread::finished, session, &QObject::deleteLater);
        delete m_session;
        m_session = nullptr;
        return;
    }

    // Only now: the session reports its connect from the event loop, never inside init().
    m_signalProxy = new SessionThreadProxy(this);
    exec();
}

} // namespace AppServer
