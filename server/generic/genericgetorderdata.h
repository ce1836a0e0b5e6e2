#pragma once

#include "functions/serverfunction.h"

namespace AppServer {

// "GenericGetOrderData" of the module "GenericServer": the manual ordering of "srcObjGuid"
// under "option" (a link type name; absent or unknown: option 0) and "subcontextEntity"
// (absent: 0), read as "GenericSetOrderData" addresses it. Answers OK with "orderedGuids" as
// stored, an empty text for each position nobody holds; an ordering without rows is an empty
// list. The ordered guids are not filtered: the right to read the source covers its ordering.
//
// ExecError with "Missing srcObjGuid" when it is absent, and when the read failed.
// AccessDenied unless the requester holds read_context on the source; a source that names no
// entity, a deleted one or another user's private object is refused the same way.
class GenericGetOrderData : public ServerFunction
{
    Q_OBJECT

public:
    GenericGetOrderData() = default;

    // "GenericGetOrderData".
    static QString staticSignature();
    QString signature() const override;

public Q_SLOTS:
    // Answers requests only, synchronously; other events get no answer.
    void onDoStuff(AppServer::ProtocolEvent* event) override;
};

} // namespace AppServer
