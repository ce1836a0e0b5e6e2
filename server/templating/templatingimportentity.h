#pragma once

#include "functions/serverfunction.h"

namespace AppServer {

// "TemplatingImportEntity" of the module "TemplatingServer": a new entity of the type named
// "type", made by that type's import handler from the map "content" with the optional
// "modifyInstructions" ("add", "remove", "setProperties"). Answers "entityType" (the type as
// received) and the new "guid".
//
// ExecError when "type" is absent ("Missing type") or nothing was created (an unknown type, a
// type without handler, a template, a handler that refused); ParameterError for an empty or
// absent "content"; AccessDenied, creating nothing, without the write right of the type.
class TemplatingImportEntity : public ServerFunction
{
    Q_OBJECT

public:
    TemplatingImportEntity() = default;

    // "TemplatingImportEntity".
    static QString staticSignature();
    QString signature() const override;

public Q_SLOTS:
    // Answers requests only, synchronously; other events get no answer.
    void onDoStuff(AppServer::ProtocolEvent* event) override;
};

} // namespace AppServer
