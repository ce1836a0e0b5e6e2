#pragma once

#include "functions/serverfunction.h"

namespace AppServer {

// "TemplatingLoad" of the module "TemplatingServer": reserved for loading a template. Answers OK
// with no data and changes nothing, whatever the request carries.
class TemplatingLoad : public ServerFunction
{
    Q_OBJECT

public:
    TemplatingLoad() = default;

    // "TemplatingLoad".
    static QString staticSignature();
    QString signature() const override;

public Q_SLOTS:
    // Answers requests only; other events get no answer.
    void onDoStuff(AppServer::ProtocolEvent* event) override;
};

} // namespace AppServer
