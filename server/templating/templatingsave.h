#pragma once

#include "functions/serverfunction.h"

namespace AppServer {

// "TemplatingSave" of the module "TemplatingServer": reserved for saving a template. Answers OK
// with no data and changes nothing, whatever the request carries.
class TemplatingSave : public ServerFunction
{
    Q_OBJECT

public:
    enum EventId {
        TemplateModified = 0,
    };

    TemplatingSave() = default;

    // "TemplatingSave".
    static QString staticSignature();
    // "TemplateModified" for TemplateModified; an empty text for any other id. The client maps its pushes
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
