#pragma once

#include "functions/serverfunction.h"

namespace AppServer {

// "MailDelete" of the module "MailServer": the creator deletes one of its messages ("guid").
//
// The message is only marked deleted; its text, read rows and links stay. Answers OK with
// "guid" and sends "MailDeleted" with "guid" to the stored recipients and the creator once the
// flag is committed. A missing "guid" answers ParameterError with "Missing guid", a guid that
// names no live message ParameterError, a requester who is not the creator AccessDenied (the
// administrator included), a failed update ExecError with "Failed to delete Mail"; none of
// them changes anything or pushes.
class MailDelete : public ServerFunction
{
    Q_OBJECT

public:
    enum EventId {
        MailDeleted = 0,
    };

    MailDelete() = default;

    // "MailDelete".
    static QString staticSignature();
    QString signature() const override;
    // 0 gives "MailDeleted"; any other id an empty text.
    static QString eventName(int eventId);

public Q_SLOTS:
    // Answers requests only, synchronously; other events get no answer.
    void onDoStuff(AppServer::ProtocolEvent* event) override;
};

} // namespace AppServer
