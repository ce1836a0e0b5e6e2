#pragma once

#include "functions/serverfunction.h"

namespace AppServer {

// "AccessRightsContextFilter" of the module "AccessRightsServer": request "guids" and "access"
// ("read_context" or "write_context"); answers OK with "filtered", the guids that the
// requester may reach under that context right (AccessValidator::contextAccessFilter, order
// and repeats kept). ParameterError for any other "access". Open to every user who may log
// in; no push.
class AccessRightsContextFilter : public ServerFunction
{
    Q_OBJECT

public:
    AccessRightsContextFilter() = default;

    // "AccessRightsContextFilter".
    static QString staticSignature();
    QString signature() const override;

public Q_SLOTS:
    // Answers requests only, synchronously; other events get no answer.
    void onDoStuff(AppServer::ProtocolEvent* event) override;
};

} // namespace AppServer
