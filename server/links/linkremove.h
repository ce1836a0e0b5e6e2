#pragma once

#include "functions/serverfunction.h"

namespace AppServer {

// "LinkRemove" of the module "LinkServer": removes the links from "srcGuid" to each of
// "tgtGuids", in the context "contextGuid" only, or in every context without one.
// Answers OK with "removedGuids" (the targets of which a link row was really deleted) and
// publishes "LinkRemoved" with "srcGuid", "removedGuids" and "requestUserGuid" to every
// subscriber, also when the list is empty.
// ParameterError for a missing parameter or an unknown link type name,
// AccessDenied when the source or a target may not be written (targets outside the user's
// write_context are dropped silently instead), ExecError when a statement failed; none of
// these writes or pushes anything.
class LinkRemove : public ServerFunction
{
    Q_OBJECT

public:
    enum EventId {
        LinkRemoved = 0,
    };

    LinkRemove() = default;

    // "LinkRemove".
    static QString staticSignature();
    QString signature() const override;
    // 0 gives "LinkRemoved"; any other id an empty text.
    static QString eventName(int eventId);

public Q_SLOTS:
    // Answers requests only, synchronously; other events get no answer.
    void onDoStuff(AppServer::ProtocolEvent* event) override;
};

} // namespace AppServer
