#pragma once

#include "functions/serverfunction.h"

namespace AppServer {

// "TagLoad" of the module "TagServer": "guid" (an object) in, "tags" out: the object's tags in
// their order as a list of maps with "guid" and "name" (TagServer::SharedFunctionality::
// loadTags), empty when the requester may not read the object. ExecError when "guid" is absent
// (message "Missing guid") or empty; ParameterError when it names no live entity.
class TagLoad : public ServerFunction
{
    Q_OBJECT

public:
    TagLoad() = default;

    // "TagLoad".
    static QString staticSignature();
    QString signature() const override;

public Q_SLOTS:
    // Answers requests only, synchronously; other events get no answer.
    void onDoStuff(AppServer::ProtocolEvent* event) override;
};

} // namespace AppServer
