#pragma once

#include "functions/serverfunction.h"

namespace AppServer {

// "LinkList" of the module "LinkServer": the entities linked from "guid" under "linkType".
// Optional: "contextGuid" (only links in that context), "filterEntityType" (an entity type
// name; only linked entities of that type; an unknown name filters nothing) and
// "resolveEntityTypes" (each link also carries "linkedType", unless a type filter is set).
// At most the store's default page of 1,000 links.
//
// Answers OK with "srcGuid", "linkType" (as received) and "links" (a list of maps with
// "linkedGuid" and perhaps "linkedType"). The requesting user must hold read_context on the
// source, and only linked entities on which the user holds it are listed.
// ParameterError when "linkType" or "guid" is absent, "guid" is empty or the link type name
// is unknown; AccessDenied when the source is not readable (or names no entity); ExecError when
// the listing failed.
class LinkList : public ServerFunction
{
    Q_OBJECT

public:
    LinkList() = default;

    // "LinkList".
    static QString staticSignature();
    QString signature() const override;

public Q_SLOTS:
    // Answers requests only, synchronously; other events get no answer.
    void onDoStuff(AppServer::ProtocolEvent* event) override;
};

} // namespace AppServer
