#pragma once

#include "functions/serverfunction.h"

namespace AppServer {

// "MailGetProperties" of the module "MailServer": "guids" (string list) and "properties" (names
// of the "mail" bundle) in, "objects" out: one map per guid, in request order and once each,
// with the requested properties and "guid", for the live messages the requester may read
// (MailServer::SharedFunctionality::readableMails). Other guids (unknown, deleted, another
// type, not readable) are left out without error; so are messages that read empty.
// A missing "guids" or "properties" answers ParameterError.
class MailGetProperties : public ServerFunction
{
    Q_OBJECT

public:
    MailGetProperties() = default;

    // "MailGetProperties".
    static QString staticSignature();
    QString signature() const override;

public Q_SLOTS:
    // Answers requests only, synchronously; other events get no answer.
    void onDoStuff(AppServer::ProtocolEvent* event) override;
};

} // namespace AppServer
