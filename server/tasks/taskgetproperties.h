#pragma once

#include "functions/serverfunction.h"

namespace AppServer {

// "TaskGetProperties" of the module "TaskServer": the generic property read of the task bundle.
// "guids" and "properties" (string lists) in, "objects" out: one map per live task the
// requester may read (read_context), with "guid" and the requested properties; deleted tasks,
// other users' private tasks, other entities and unknown guids give nothing. ParameterError when
// either parameter is absent.
class TaskGetProperties : public ServerFunction
{
    Q_OBJECT

public:
    TaskGetProperties() = default;

    // "TaskGetProperties".
    static QString staticSignature();
    QString signature() const override;

public Q_SLOTS:
    // Answers requests only, synchronously; other events get no answer.
    void onDoStuff(AppServer::ProtocolEvent* event) override;
};

} // namespace AppServer
