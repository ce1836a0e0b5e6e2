#pragma once

#include "functions/serverfunction.h"

namespace AppServer {

// "GroupLoad" of the module "GroupServer": the live groups of the types "groupTypes" (a list
// of "implicit", "role", "chat"; required, not empty), optionally only those linked to
// "contextGuid" and matching "nameFilter", with all their members and rights. Answers OK with
// "jsonResult", a list of group objects (GroupServer::SharedFunctionality::enumerateGroups).
// ParameterError for a missing or empty list or any other type name. Open to every user who
// may log in; reads without a transaction of its own.
class GroupLoad : public ServerFunction
{
    Q_OBJECT

public:
    GroupLoad() = default;

    // "GroupLoad".
    static QString staticSignature();
    QString signature() const override;

public Q_SLOTS:
    // Answers requests only, synchronously; other events get no answer.
    void onDoStuff(AppServer::ProtocolEvent* event) override;
};

} // namespace AppServer
