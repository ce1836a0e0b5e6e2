#pragma once

#include "functions/serverfunction.h"

namespace AppServer {

// "LinkTest" of the module "LinkServer": whether a link of "linkType" from "srcGuid" to
// "tgtGuid" may be written (LinkServer::SharedFunctionality::canLink). Writes nothing.
//
// Answers OK with "linkType", "srcGuid" and "tgtGuid" as received, plus "conflictingGuid"
// (never empty) when the link would be refused; a refusal is an ordinary answer.
// ParameterError for a missing parameter or an unknown link type name; AccessDenied when
// either entity may not be written (validateAccess and write_context); ExecError when the test
// itself failed, so that a broken check never reads as "no conflict".
class LinkTest : public ServerFunction
{
    Q_OBJECT

public:
    LinkTest() = default;

    // "LinkTest".
    static QString staticSignature();
    QString signature() const override;

public Q_SLOTS:
    // Answers requests only, synchronously; other events get no answer.
    void onDoStuff(AppServer::ProtocolEvent* event) override;
};

} // namespace AppServer
