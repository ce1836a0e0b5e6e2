#pragma once

#include "functions/serverfunction.h"

#include <QString>

namespace AppServer {

// "TimeEffortList" of the module "TimeEffortServer": the efforts of a source object (with its
// child tasks and projects), of a context or of an owner, restricted to what the requester may
// see (SharedFunctionality::readableEfforts). With "columns" true, the answer carries them by
// column ("effortColumns", see TimeEffortListColumns), else as objects ("effortObjects").
class TimeEffortList : public ServerFunction
{
    Q_OBJECT

public:
    TimeEffortList() = default;

    // "TimeEffortList".
    static QString staticSignature();
    QString signature() const override;

public Q_SLOTS:
    // Answers requests only, synchronously; other events get no answer.
    void onDoStuff(AppServer::ProtocolEvent* event) override;
};

} // namespace AppServer
