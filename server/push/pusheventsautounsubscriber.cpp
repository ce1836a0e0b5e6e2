#include "pusheventsautounsubscriber.h"

#include "pusheventsserver.h"

namespace AppServer {

PushEventsAutoUnsubscriber* PushEventsAutoUnsubscriber::instance()
{
    // Never deleted: modules of ending connections may still report their destruction while
    // the program shuts down.
    static PushEventsAutoUnsubscriber* const unsubscriber = new PushEventsAutoUnsubscriber;
    return unsubscriber;
}

void PushEventsAutoUnsubscriber::add(PushEventsServer* module)
{
    if (!module)
        return;
    connect(module, &QObject::destroyed, this, &PushEventsAutoUnsubscriber::onModuleDestroyed,
            Qt::ConnectionType(Qt::DirectConnection | Qt::UniqueConnection));
}

void PushEventsAutoUnsubscriber::remove(PushEventsServer* module)
{
    if (module)
        disconnect(module, nullptr, this, nullptr);
}

void PushEventsAutoUnsubscriber::onModuleDestroyed(QObject* module)
{
    // Only the QObject part is left by now; the pointer serves as the table key only.
    PushEventsServer::unsubscribeDestroyed(module);
}

} // namespace AppServer
