#pragma once

#include "functions/serverfunction.h"

namespace AppServer {

// "SnapshotList" of the module "SnapshotServer": accepts any request and answers OK
// without data; it reads nothing.
class SnapshotList : public ServerFunction
{
    Q_OBJECT

public:
    SnapshotList() = default;

    // "SnapshotList".
    static QString staticSignature();
    QString signature() const override;

public Q_SLOTS:
    // Answers requests only, synchronously; other events get no answer.
    void onDoStuff(AppServer::ProtocolEvent* event) override;
};

} // namespace AppServer
