#pragma once

#include "functions/serverfunction.h"

namespace AppServer {

// "TimeEffortSetProperties" of the module "TimeEffortServer": the generic property write over
// the effort bundle (clients may write the annotation only), on the requester's own efforts
// only; each written effort pushes "TimeEffortModified" with its source object after the commit.
class TimeEffortSetProperties : public ServerFunction
{
    Q_OBJECT

public:
    enum EventId {
        TimeEffortModified = 0,
    };

    TimeEffortSetProperties() = default;

    // "TimeEffortSetProperties".
    static QString staticSignature();
    QString signature() const override;
    // 0 gives "TimeEffortModified"; any other id an empty text.
    static QString eventName(int eventId);

public Q_SLOTS:
    // Answers requests only, synchronously; other events get no answer.
    void onDoStuff(AppServer::ProtocolEvent* event) override;
};

} // namespace AppServer
