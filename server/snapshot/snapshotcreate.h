#pragma once

#include "functions/serverfunction.h"

namespace AppServer {

// "SnapshotCreate" of the module "SnapshotServer": accepts any request and answers OK
// without data; it stores nothing and sends no push.
class SnapshotCreate : public ServerFunction
{
    Q_OBJECT

public:
    enum EventId {
        SnapshotCreated = 0,
    };

    SnapshotCreate() = default;

    // "SnapshotCreate".
    static QString staticSignature();
    QString signature() const override;
    // 0 gives "SnapshotCreated" (a push id clients may name; nothing sends it); any
    // other id a null text.
    static QString eventName(int eventId);
    // Registers none.
    void registerPushAuthenticators() override;

public Q_SLOTS:
    // Answers requests only, synchronously; other events get no answer.
    void onDoStuff(AppServer::ProtocolEvent* event) override;
};

} // namespace AppServer
