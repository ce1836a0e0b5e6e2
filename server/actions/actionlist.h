#pragma once

#include "functions/serverfunction.h"

namespace AppServer {

// "ActionList" of the module "ActionServer": the actions of the object "parentGuid" in list
// form ({"guid", "name", "value"}) and list order, as "objects".
//
// ParameterError when "parentGuid" is absent ("Missing parentGuid"), empty or names no live
// object; AccessDenied without read_context on the object.
class ActionList : public ServerFunction
{
    Q_OBJECT

public:
    ActionList() = default;

    // "ActionList".
    static QString staticSignature();
    QString signature() const override;

public Q_SLOTS:
    // Answers requests only, synchronously; other events get no answer.
    void onDoStuff(AppServer::ProtocolEvent* event) override;
};

} // namespace AppServer
