#pragma once

#include "functions/serverfunction.h"

namespace AppServer {

// "WbsLoadTree" of the module "WbsServer". Loads one tree: "srcObjGuid" (required), "filterString", "tagFilter", "userFilter" and "additionalProperties" in; "errorInfo" and "jsonResult" out (WbsServer::SharedFunctionality::loadTree).
// "jsonResult" is a map, or a SerialJsonDocument when the request carries "resultAsDocument"
// true: a tree's UTF-8 text takes less than half the bytes of its map, which keeps a tree of
// 100,000 nodes within the largest payload; peers that do not ask keep getting the map.
// "additionalProperties" maps entity type names to property name lists; names of no type are
// dropped. ParameterError "Missing srcObjGuid"; AccessDenied without read_context on the root;
// ExecError for a stored tree deeper than WbsServer::SharedFunctionality::MaxTreeDepth. Each
// call's time goes to the debug log under "WbsLoadTree".
class WbsLoadTree : public ServerFunction
{
    Q_OBJECT

public:
    WbsLoadTree() = default;

    // "WbsLoadTree".
    static QString staticSignature();
    QString signature() const override;

public Q_SLOTS:
    // Answers requests only, synchronously; other events get no answer.
    void onDoStuff(AppServer::ProtocolEvent* event) override;
};

} // namespace AppServer
