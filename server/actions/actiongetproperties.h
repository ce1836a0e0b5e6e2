#pragma once

#include "functions/serverfunction.h"

namespace AppServer {

// "ActionGetProperties" of the module "ActionServer": "guids" and "properties" (string lists)
// in, "objects" out, as the generic property read of the action bundle.
//
// Every guid must name a live action (else ParameterError) that has a source object (else
// AccessDenied), and the requester needs read_context on each source object (else
// AccessDenied); a refusal answers the whole request and reads nothing. ParameterError also
// when either parameter is absent.
class ActionGetProperties : public ServerFunction
{
    Q_OBJECT

public:
    ActionGetProperties() = default;

    // "ActionGetProperties".
    static QString staticSignature();
    QString signature() const override;

public Q_SLOTS:
    // Answers requests only, synchronously; other events get no answer.
    void onDoStuff(AppServer::ProtocolEvent* event) override;

private:
    // OK when the request may read every action it names, else the answer's code.
    static DispatchResult::ResponseCode checkGuids(RequestEvent* request);
};

} // namespace AppServer
