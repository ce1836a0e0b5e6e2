#pragma once

#include "functions/serverfunction.h"

namespace AppServer {

// "TemplatingDelete" of the module "TemplatingServer": reserved for deleting a template. Answers OK
// with no data and changes nothing, whatever the request carries.
class TemplatingDelete : public ServerFunction
{
    Q_OBJECT

public:
    enum EventId {
        TemplateDeleted = 0,
    };

    TemplatingDelete() = default;

    // "TemplatingDelete".
    static QString staticSignature();
    // "TemplateDeleted" for TemplateDeleted; an empty text for any other id. The client maps its pushes
    // by it; the server sends none.
    static QString eventName(int eventId);
    QString signature() const override;
    // Registers none: the function sends no push.
    void registerPushAuthenticators() override;

public Q_SLOTS:
    // Answers requests only; other events get no answer.
    void onDoStuff(AppServer::ProtocolEvent* event) override;
};

} // namespace AppServer
