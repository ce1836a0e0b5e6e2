#pragma once

#include "functions/serverfunction.h"

namespace AppServer {

// "SnapshotLoad" of the module "SnapshotServer": accepts any request and answers OK
// without data; it reads and changes nothing.
class SnapshotLoad : public ServerFunction
{
    Q_OBJECT

public:
    SnapshotLoad() = default;

    // "SnapshotLoad".
    static QString staticSignature();
    QString signature() const override;

public Q_SLOTS:
    // Answers requests only, synchronously; other events get no answer.
    void onDoStuff(AppServer::ProtocolEvent* event) override;
};

} // namespace AppServer
