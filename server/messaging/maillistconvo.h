#pragma once

#include "functions/serverfunction.h"

namespace AppServer {

// "MailListConvo" of the module "MailServer": the requester's one-to-one conversations. A
// message belongs to the conversation of its creator with each of its recipients; soft-deleted
// messages belong to none. No parameters.
//
// Answers "objects", one map per partner in no particular order: "partnerId", "partnerGuid",
// "partnerType", and the conversation's last message (highest entity id) as "msgId", "msgGuid",
// "text", "time" (creation date as stored), "senderGuid", "senderType" and "read" (true when
// the requester sent it or has read it). Every other live, non-archived user comes as a
// partner without messages: "msgId" 0, empty texts and guids, "senderType" "any", "read" true.
// Partners without messages are offered only when the requester may read them.
//
// Code 5 when the conversations cannot be read; later statements are not checked and leave
// entries without text or the partners without messages out. Only reads.
class MailListConvo : public ServerFunction
{
    Q_OBJECT

public:
    MailListConvo() = default;

    // "MailListConvo".
    static QString staticSignature();
    QString signature() const override;

public Q_SLOTS:
    // Answers requests only, synchronously; other events get no answer.
    void onDoStuff(AppServer::ProtocolEvent* event) override;
};

} // namespace AppServer
