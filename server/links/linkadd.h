#pragma once

#include "functions/serverfunction.h"

namespace AppServer {

// "LinkAdd" of the module "LinkServer": links "srcGuid" to each of "tgtGuids" (in the context
// "contextGuid" when given). Targets the store refuses (self-links, cycles, the application's
// rules) and targets that name no live entity are left out.
// Answers OK with "addedGuids" (the targets whose link rows were really written) and publishes
// "LinkAdded" with "srcGuid", "addedGuids" and "requestUserGuid" to every subscriber, also
// when the list is empty.
// ParameterError for a missing parameter or an unknown link type name,
// AccessDenied when the source or a target may not be written (targets outside the user's
// write_context are dropped silently instead), ExecError when a statement failed; none of
// these writes or pushes anything.
class LinkAdd : public ServerFunction
{
    Q_OBJECT

public:
    enum EventId {
        LinkAdded = 0,
    };

    LinkAdd() = default;

    // "LinkAdd".
    static QString staticSignature();
    QString signature() const override;
    // 0 gives "LinkAdded"; any other id an empty text.
    static QString eventName(int eventId);

public Q_SLOTS:
    // Answers requests only, synchronously; other events get no answer.
    void onDoStuff(AppServer::ProtocolEvent* event) override;
};

} // namespace AppServer
