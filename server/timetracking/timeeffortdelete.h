#pragma once

#include "functions/serverfunction.h"

namespace AppServer {

// "TimeEffortDelete" of the module "TimeEffortServer".
class TimeEffortDelete : public ServerFunction
{
    Q_OBJECT

public:
    enum EventId {
        TimeEffortDeleted = 0,
    };

    TimeEffortDelete() = default;

    // "TimeEffortDelete".
    static QString staticSignature();
    QString signature() const override;
    // 0 gives "TimeEffortDeleted"; any other id an empty text.
    static QString eventName(int eventId);

public Q_SLOTS:
    // Answers requests only, synchronously; other events get no answer.
    void onDoStuff(AppServer::ProtocolEvent* event) override;
};

} // namespace AppServer
