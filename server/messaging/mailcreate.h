#pragma once

#include "functions/serverfunction.h"

namespace AppServer {

// "MailCreate" of the module "MailServer": sends a message from the requesting user.
//
// Parameters: "text" (required; may be empty; stored exactly as sent), "srcMailGuid" (the
// message answered), "relatedObjGuid" (the object the message is about), "receiverGuids"
// (user guids). Explicit receivers, each once in their order, switch the mentions off;
// without them the message goes to the users its text mentions (recipientGuidsFromText).
//
// Checks, before anything is written: a missing "text" answers ParameterError with "Missing
// text"; a receiver that names no live user, a source that names no live message, or a related
// guid that names no live entity, a user or a message answers ParameterError; a source or
// related object the requester may not read, or, for a message about an object, a receiver
// who may not read it, answers AccessDenied. A mentioned user who may not read the object is
// left out silently.
//
// Answers OK with "guid" (the new message). The message, its read rows and links are written in
// one transaction; "MailCreated" (see MailServer::SharedFunctionality::sendMail) goes to the
// recipients and the requester after the commit. A failed send answers ExecError with "Mail
// creation failed", a failed commit ExecError; neither keeps anything nor pushes.
class MailCreate : public ServerFunction
{
    Q_OBJECT

public:
    enum EventId {
        MailCreated = 0,
    };

    MailCreate() = default;

    // "MailCreate".
    static QString staticSignature();
    QString signature() const override;
    // 0 gives "MailCreated"; any other id an empty text.
    static QString eventName(int eventId);

public Q_SLOTS:
    // Answers requests only, synchronously; other events get no answer.
    void onDoStuff(AppServer::ProtocolEvent* event) override;
};

} // namespace AppServer
