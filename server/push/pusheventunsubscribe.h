#pragma once

#include "functions/serverfunction.h"

namespace AppServer {

class PushEventsServer;

// "unsubscribe" of the module "pushEvents": the request names the push id by its parameters
// "moduleName", "functionName" and "eventName"; the answer (always OK) carries the id the
// server built from them as "eventId". A request missing one of them unsubscribes the empty id,
// which no push has.
class PushEventUnsubscribe : public ServerFunction
{
    Q_OBJECT

public:
    // module is the function's module, which owns the function once it is registered.
    explicit PushEventUnsubscribe(PushEventsServer* module);

    // "unsubscribe".
    static QString staticSignature();
    QString signature() const override;

public Q_SLOTS:
    // Answers requests only; other events get no answer.
    void onDoStuff(AppServer::ProtocolEvent* event) override;

private:
    PushEventsServer* m_module;
};

} // namespace AppServer
