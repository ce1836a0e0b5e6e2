#pragma once

#include "functions/serverfunction.h"

namespace AppServer {

// "GenericListExternal" of the module "GenericServer": the objects whose external id (the
// stored property "externalId") equals "externalId". Answers OK with "objects", a list of maps
// grouped by ascending property bundle id, each group in the order the database returns it;
// each map holds "guid" and "entityType" (the type's name) and, when "properties" names any,
// those of them that the object's bundle holds and that read a value. A value nobody carries
// gives an empty list.
//
// Left out: entities the requester may not read (read_context, see
// AccessValidator::contextAccessFilter: also deleted entities and others' private objects) and
// entities of a type without a property bundle. ParameterError when "externalId" is absent
// (with "Missing externalId") or empty; ExecError when the lookup failed.
class GenericListExternal : public ServerFunction
{
    Q_OBJECT

public:
    GenericListExternal() = default;

    // "GenericListExternal".
    static QString staticSignature();
    QString signature() const override;

public Q_SLOTS:
    // Answers requests only, synchronously; other events get no answer.
    void onDoStuff(AppServer::ProtocolEvent* event) override;
};

} // namespace AppServer
