/*
 * Assembles the module side of a connection's request pipeline: registering a module creates the
 * dispatcher and trigger proxy on demand, files the module for lookup by id and wires its signals
 * to both.
 */
#include "sessionthread.h"

#include "protocol/dispatcher.h"
#include "protocol/dispatchresult.h"
#include "protocol/modulepropmapper.h"
#include "protocol/protocolevent.h"
#include "protocol/serverfunction.h"
#include "protocol/servermodule.h"
#include "protocol/triggerproxy.h"

namespace AppServer {

SessionThread::SessionThread()
    : QThread(nullptr)
{
}

SessionThread::~SessionThread()
{
    delete m_triggerProxy;
    delete m_dispatcher;
    // Goes through the owned list, not the table: after A and then B register under id 5, the
    // table holds only B and A would leak.
    qDeleteAll(m_ownedModules);
}

void SessionThread::initDispatcher()
{
    if (!m_dispatcher)
        m_dispatcher = new Dispatcher(this);
}

void SessionThread::initTriggerProxy()
{
    if (!m_triggerProxy)
        m_triggerProxy = new TriggerProxy;
}

void SessionThread::registerModule(ServerModule* module)
{
    if (!module)
        return;
    // Both must exist before the connects below, which fail on a null receiver.
    initDispatcher();
    initTriggerProxy();

    module->init(this);
    m_modules.insert(qint32(module->id()), module);
    // A module listed twice would be deleted twice by the destructor.
    if (!m_ownedModules.contains(module))
        m_ownedModules.append(module);
    ModulePropMapper::instance()->registerModule(module);

    // Direct: module, dispatcher and trigger proxy all live in this connection's thread.
    const auto type = Qt::ConnectionType(Qt::DirectConnection | Qt::UniqueConnection);
    connect(module, &ServerModule::sigProcessed, m_dispatcher, &Dispatcher::onDispatchDone, type);
    connect(module, &ServerModule::triggerBeforeCall, m_triggerProxy,
            &TriggerProxy::onTriggerBeforeCall, type);
    connect(module, &ServerModule::triggerAfterCall, m_triggerProxy,
            &TriggerProxy::onTriggerAfterCall, type);

    // Runs again when a module is registered again, unlike the unique connections above.
    module->registerTriggerHandlers(m_triggerProxy);
    module->registerSerializationHandlers();
}

ServerModule* SessionThread::moduleById(int id) const
{
    return m_modules.value(id, nullptr);
}

} // namespace AppServer
