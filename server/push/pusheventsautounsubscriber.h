#pragma once

#include <QObject>

namespace AppServer {

class PushEventsServer;

// Drops a push-events module's subscriptions when the module is destroyed, that is when its
// connection ends; otherwise the table would keep the dead module's entry, and a module
// created later at the same address would inherit it.
//
// One object for the process. Its connections are direct: the removal runs in the thread that
// destroys the module, before the module's memory can be reused. Used only by
// PushEventsServer, with the subscription table locked.
class PushEventsAutoUnsubscriber : public QObject
{
    Q_OBJECT

public:
    // Created on first use; lives until program exit.
    static PushEventsAutoUnsubscriber* instance();

    // Watches module's destruction (once, however often it is called).
    void add(PushEventsServer* module);
    // Stops watching module.
    void remove(PushEventsServer* module);

private Q_SLOTS:
    void onModuleDestroyed(QObject* module);

private:
    PushEventsAutoUnsubscriber() = default;
};

} // namespace AppServer
