#pragma once

#include "functions/serverfunction.h"

namespace AppServer {

// "ActionSetProperties" of the module "ActionServer": "objects" (list of maps, each with
// "guid" and values of "name" and/or "value") in; the generic property write of the action
// bundle (one transaction, every object or none).
//
// Every object must name a live action (else ParameterError; also for a "value" that is not
// a whole number) with a source object (else
// AccessDenied), and the requester needs the write right of each source object's type and
// write_context on it (else AccessDenied); a refusal writes nothing. After the commit
// "ActionModified" with "guid", "requestUserGuid" and "parentObjGuid" (the source object) goes,
// once per written action, to every subscribed session. Answers OK without data;
// ParameterError also when "objects" is absent.
class ActionSetProperties : public ServerFunction
{
    Q_OBJECT

public:
    enum EventId {
        ActionModified = 0,
    };

    ActionSetProperties() = default;

    // "ActionSetProperties".
    static QString staticSignature();
    QString signature() const override;
    // 0 gives "ActionModified"; any other id an empty text.
    static QString eventName(int eventId);

public Q_SLOTS:
    // Answers requests only, synchronously; other events get no answer.
    void onDoStuff(AppServer::ProtocolEvent* event) override;

private:
    // OK when every object of "objects" names a live action with a source object and carries
    // no "value" but a whole number, else the answer's code. The rights on the source objects are checked per object while writing.
    static DispatchResult::ResponseCode checkObjects(RequestEvent* request);
    // Whether the requester may write the action of object (its source object's rights).
    static bool mayWrite(RequestEvent* request, const QJsonObject& object);
    // Queues "ActionModified" of object.
    static void pushModified(RequestEvent* request, const QJsonObject& object);
};

} // namespace AppServer
