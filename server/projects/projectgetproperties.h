#pragma once

#include "functions/serverfunction.h"

namespace AppServer {

// "ProjectGetProperties" of the module "ProjectServer": the generic property read of the
// project bundle. "guids" and "properties" (string lists) in, "objects" out: one map per live
// project the requester may read (read_context), with "guid" and the requested properties;
// deleted projects, another user's private project, other entities and unknown guids give
// nothing. ParameterError when either parameter is absent.
class ProjectGetProperties : public ServerFunction
{
    Q_OBJECT

public:
    ProjectGetProperties() = default;

    // "ProjectGetProperties".
    static QString staticSignature();
    QString signature() const override;

public Q_SLOTS:
    // Answers requests only, synchronously; other events get no answer.
    void onDoStuff(AppServer::ProtocolEvent* event) override;
};

} // namespace AppServer
