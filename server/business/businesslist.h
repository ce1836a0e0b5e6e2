#pragma once

#include "functions/serverfunction.h"

namespace AppServer {

// "BusinessList" of the module "BusinessServer": every live business, in the database's order,
// unpaged. Each object holds "guid" and the requested "properties" (keys the business bundle
// lacks are skipped; none requested: "guid" alone). No right beyond login is needed. Answers
// "objects"; ExecError when the listing fails.
class BusinessList : public ServerFunction
{
    Q_OBJECT

public:
    BusinessList() = default;

    // "BusinessList".
    static QString staticSignature();
    QString signature() const override;

public Q_SLOTS:
    void onDoStuff(AppServer::ProtocolEvent* event) override;
};

} // namespace AppServer
