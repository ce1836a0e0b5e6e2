#pragma once

#include "functions/serverfunction.h"

namespace AppServer {

// "PublishGetProperties" of the module "PublishServer": the generic property read of the
// publish bundle, "guids" and "properties" in, "objects" out. Only publish entities the requester
// created (any, for the administrator) are answered; other guids are left out like unknown ones.
// "publishedContent" is never answered here: published text leaves the server only through
// "/orvo/published". ParameterError when "guids" or "properties" is absent.
class PublishGetProperties : public ServerFunction
{
    Q_OBJECT

public:

    PublishGetProperties() = default;

    // "PublishGetProperties".
    static QString staticSignature();
    QString signature() const override;

public Q_SLOTS:
    // Answers requests only, synchronously; other events get no answer.
    void onDoStuff(AppServer::ProtocolEvent* event) override;
};

} // namespace AppServer
