#pragma once

#include "functions/serverfunction.h"

namespace AppServer {

// "CustomerList" of the module "CustomerServer": one page of the live customers that have a
// name, ordered by name without regard to case. "filterString" keeps the customers whose name
// or firm holds a word starting with each of its words; a text that reads as a whole number
// filters nothing. "offsetPosition" (0 to 100,000) and "offsetCount" (0 to 10,000; absent or 0:
// an empty page) choose the page. Each object holds "guid" and the requested "properties". No
// right beyond login is needed. Answers "objects"; ExecError when the listing fails.
class CustomerList : public ServerFunction
{
    Q_OBJECT

public:
    CustomerList() = default;

    // "CustomerList".
    static QString staticSignature();
    QString signature() const override;

public Q_SLOTS:
    void onDoStuff(AppServer::ProtocolEvent* event) override;
};

} // namespace AppServer
