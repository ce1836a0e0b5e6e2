#pragma once

#include "functions/serverfunction.h"

#include <QtGlobal>

namespace AppServer {

class Database;
class RequestEvent;

// "GenericSetOrderData" of the module "GenericServer": replaces the manual ordering of
// "srcObjGuid" under "option" (a link type name) and "subcontextEntity" (an integer) by
// "orderedObjGuids" (absent: an empty list, which clears the ordering). Repeats are removed
// (first occurrence kept), then entries that name no entity are dropped; the rest is stored
// at positions 0, 1, 2, ... in one transaction (GenericServer::SharedFunctionality).
//
// Answers OK without data. ExecError with "Missing srcObjGuid" when it is absent, and when
// the store failed (nothing changes then). ParameterError for more than MaxEntries entries.
// AccessDenied, changing nothing, unless the requester holds the write right of the source's
// type (AccessValidator::validateAccess) and write_context on the source; a source that names
// no entity, a deleted one or another user's private object is refused the same way.
class GenericSetOrderData : public ServerFunction
{
    Q_OBJECT

public:
    // The longest "orderedObjGuids" accepted.
    static constexpr int MaxEntries = 10000;

    GenericSetOrderData() = default;

    // "GenericSetOrderData".
    static QString staticSignature();
    QString signature() const override;

    // The stored option of the request's "option": the option row id of the link type of that
    // name on db; 0 when absent or when the name is no link type. Also read by
    // GenericGetOrderData, so both address the same ordering.
    static qint32 storedOption(RequestEvent* request, Database* db);
    // The request's "subcontextEntity", 0 when absent.
    static qint32 subcontext(RequestEvent* request);

public Q_SLOTS:
    // Answers requests only, synchronously; other events get no answer.
    void onDoStuff(AppServer::ProtocolEvent* event) override;
};

} // namespace AppServer
