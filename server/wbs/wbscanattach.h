#pragma once

#include "functions/serverfunction.h"

namespace AppServer {

class RequestEvent;

// "WbsCanAttach" of the module "WbsServer". May "srcGuid" be put under "tgtGuid"? Answers
// "errorInfo" and, when it may, "jsonResult" with the tree of "srcGuid".
//
// It refuses what saving the attachment would refuse. Both guids must name live tasks or
// projects (ParameterError naming the guid) that the requester may write: the write right of
// the type and write_context (AccessDenied). An attachment that would close a cycle (the target
// is the source or lies below it along "child" links) answers OK with "errorInfo"
// {"success": false, "reason": German text} and no tree. Rules that the save satisfies by
// detaching the child from its old parents first (one project per task) are not asked.
class WbsCanAttach : public ServerFunction
{
    Q_OBJECT

public:
    WbsCanAttach() = default;

    // "WbsCanAttach".
    static QString staticSignature();
    QString signature() const override;

public Q_SLOTS:
    // Answers requests only, synchronously; other events get no answer.
    void onDoStuff(AppServer::ProtocolEvent* event) override;

private:
    // The parameter's text; throws ParameterError ("Missing <name>") when it is absent.
    static QString requiredGuid(const QString& name, RequestEvent* request, DispatchResult* result);
    // Throws ParameterError when guid names no live task or project, AccessDenied when the
    // requester may not write it; the message names the guid.
    static void checkWrite(RequestEvent* request, DispatchResult* result, const QString& guid);
    // Whether linking childGuid under parentGuid closes no cycle; throws ExecError when the
    // link store could not tell.
    static bool closesNoCycle(RequestEvent* request, const QString& childGuid, const QString& parentGuid);
};

} // namespace AppServer
