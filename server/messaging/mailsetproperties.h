#pragma once

#include "functions/serverfunction.h"

namespace AppServer {

// "MailSetProperties" of the module "MailServer": "objects" (list of maps, each with "guid" and
// property values) in; the generic set-properties road (one transaction, all or nothing).
//
// Who may write what: a recipient writes "mailRead", which is its own read row; only the
// creator writes "annotation". Any other property, a guid that names no live message, and an
// object without properties from someone who may not read the message answer AccessDenied for
// the whole request, and nothing is kept. Objects with an empty "guid" are skipped.
// After the commit, "MailModified" with "guid" and "requestUserGuid" goes to the message's
// recipients and its creator, one push per written object.
class MailSetProperties : public ServerFunction
{
    Q_OBJECT

public:
    enum EventId {
        MailModified = 0,
    };

    MailSetProperties() = default;

    // "MailSetProperties".
    static QString staticSignature();
    QString signature() const override;
    // 0 gives "MailModified"; any other id an empty text.
    static QString eventName(int eventId);

public Q_SLOTS:
    // Answers requests only, synchronously; other events get no answer.
    void onDoStuff(AppServer::ProtocolEvent* event) override;
};

} // namespace AppServer
