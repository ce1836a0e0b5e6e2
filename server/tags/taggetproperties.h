#pragma once

#include "functions/serverfunction.h"

namespace AppServer {

// "TagGetProperties" of the module "TagServer": the generic property read
// (ServerFunction::processGetProperties) over the tag bundle: "guids" and "properties" in,
// "objects" out.
class TagGetProperties : public ServerFunction
{
    Q_OBJECT

public:
    TagGetProperties() = default;

    // "TagGetProperties".
    static QString staticSignature();
    QString signature() const override;

public Q_SLOTS:
    void onDoStuff(AppServer::ProtocolEvent* event) override;
};

} // namespace AppServer
