#pragma once

#include "functions/serverfunction.h"

namespace AppServer {

// "NoteSetProperties" of the module "NoteServer": "objects" (list of maps, each with "guid"
// and the values of "annotation" and/or "color") in; the generic property write of the note
// bundle (one transaction, every object or none, texts stored as sent).
//
// Every object must name a note created by the requester, else AccessDenied and nothing is
// written; notes outside the requester's write_context are skipped. After the commit
// "NoteModified" with "guid" and "requestUserGuid" goes, once per written note, to the
// requester's (the owner's) sessions only. Answers OK without data; ParameterError when
// "objects" is absent or names a property the bundle lacks; ExecError when a write failed.
class NoteSetProperties : public ServerFunction
{
    Q_OBJECT

public:
    enum EventId {
        NoteModified = 0,
    };

    NoteSetProperties() = default;

    // "NoteSetProperties".
    static QString staticSignature();
    QString signature() const override;
    // 0 gives "NoteModified"; any other id an empty text.
    static QString eventName(int eventId);

public Q_SLOTS:
    // Answers requests only, synchronously; other events get no answer.
    void onDoStuff(AppServer::ProtocolEvent* event) override;

private:
    // OK when every object of "objects" names a note of the requester's making, else the
    // answer's code.
    static DispatchResult::ResponseCode checkObjects(RequestEvent* request);
    // Queues "NoteModified" of object for its owner, the requester.
    static void pushModified(RequestEvent* request, const QJsonObject& object);
};

} // namespace AppServer
