#pragma once

#include "functions/serverfunction.h"

namespace AppServer {

// "TemplatingList" of the module "TemplatingServer": reserved for the template list. Answers OK
// with no data and changes nothing, whatever the request carries.
class TemplatingList : public ServerFunction
{
    Q_OBJECT

public:
    TemplatingList() = default;

    // "TemplatingList".
    static QString staticSignature();
    QString signature() const override;

public Q_SLOTS:
    // Answers requests only; other events get no answer.
    void onDoStuff(AppServer::ProtocolEvent* event) override;
};

} // namespace AppServer
