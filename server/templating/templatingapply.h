#pragma once

#include "functions/serverfunction.h"

namespace AppServer {

// "TemplatingApply" of the module "TemplatingServer": reserved for applying a template. Answers OK
// with no data and changes nothing, whatever the request carries.
class TemplatingApply : public ServerFunction
{
    Q_OBJECT

public:
    TemplatingApply() = default;

    // "TemplatingApply".
    static QString staticSignature();
    QString signature() const override;

public Q_SLOTS:
    // Answers requests only; other events get no answer.
    void onDoStuff(AppServer::ProtocolEvent* event) override;
};

} // namespace AppServer
