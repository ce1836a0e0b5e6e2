#pragma once

#include "functions/serverfunction.h"

namespace AppServer {

// "MailListConvoItems" of the module "MailServer": the newest messages between the requester
// and one partner, oldest first. "partnerGuid" (required, not empty, naming an entity) and
// "offset" (0 when absent): the newest offset + 50 messages that either sent to the other
// (for the requester as partner: the messages to oneself). Soft-deleted messages and messages
// without a text row are left out.
//
// Answers "objects", one map per message: "msgGuid", "text", "time" (creation date as stored),
// "senderGuid", "senderType", "read" (the partner has read it, or else the requester has) and,
// only when objects hold a related link to the message, "related": [{"guid", "type"}].
// Code 3 for a missing, empty or unknown partner ("Missing partnerGuid" when absent). Every
// message listed was sent or received by the requester, so no further access check is made.
// Later statements are not checked: a failure gives fewer items. Only reads.
class MailListConvoItems : public ServerFunction
{
    Q_OBJECT

public:
    MailListConvoItems() = default;

    // "MailListConvoItems".
    static QString staticSignature();
    QString signature() const override;

public Q_SLOTS:
    // Answers requests only, synchronously; other events get no answer.
    void onDoStuff(AppServer::ProtocolEvent* event) override;
};

} // namespace AppServer
