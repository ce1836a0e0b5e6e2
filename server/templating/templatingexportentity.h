#pragma once

#include "functions/serverfunction.h"

namespace AppServer {

// "TemplatingExportEntity" of the module "TemplatingServer": the entity "guid" as its type's
// export handler writes it, as "serializedEntity", with the name of its type as "entityType".
//
// ExecError when "guid" is absent ("Missing guid"), names no entity or exports nothing (a type
// without handler, a template); AccessDenied without read_context on the entity.
class TemplatingExportEntity : public ServerFunction
{
    Q_OBJECT

public:
    TemplatingExportEntity() = default;

    // "TemplatingExportEntity".
    static QString staticSignature();
    QString signature() const override;

public Q_SLOTS:
    // Answers requests only, synchronously; other events get no answer.
    void onDoStuff(AppServer::ProtocolEvent* event) override;
};

} // namespace AppServer
