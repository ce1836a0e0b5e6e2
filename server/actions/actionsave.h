#pragma once

#include "functions/serverfunction.h"

#include <QJsonArray>

namespace AppServer {

// "ActionSave" of the module "ActionServer": replaces the actions of the object "srcObjGuid"
// by "actions" (a list in the store's save form, see actionserversharedfunctionality.h; absent:
// an empty list, which deletes them all), in one transaction. Sends no push.
//
// Answers OK with "parentObjGuid" (the object). ParameterError "Missing srcObjGuid" when that
// is absent; ParameterError when it names no live object, when "actions" is no list of maps or
// holds more than 10,000 of them, when an element's "value" is present but no whole number, or
// when an element's "guid" is not that of a live action of the object or repeats one (the
// message names the guid). AccessDenied without the write right of the object's type or
// write_context on it. ExecError, with the store's text as message, when the save failed.
// Every refusal and failure leaves the stored actions as they were.
class ActionSave : public ServerFunction
{
    Q_OBJECT

public:
    ActionSave() = default;

    // "ActionSave".
    static QString staticSignature();
    QString signature() const override;

public Q_SLOTS:
    // Answers requests only, synchronously; other events get no answer.
    void onDoStuff(AppServer::ProtocolEvent* event) override;

private:
    // The checked "actions" of the request for the object; raises ParameterError (with the
    // message set on result for a refused guid).
    static QJsonArray actionsParameter(RequestEvent* request, const QString& objectGuid, DispatchResult* result);
};

} // namespace AppServer
