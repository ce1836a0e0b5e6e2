#pragma once

#include "functions/serverfunction.h"

namespace AppServer {

// "PublishSave" of the module "PublishServer": "publish" (the JSON form of a Publish; absent
// reads as an empty record, which creates a new entity) in, "savedPublish" (the stored record)
// out. The store and its rules are PublishServer::SharedFunctionality::save, whose refusals are
// the answer codes. After the commit "Saved" {"guid", "requestUserGuid"} goes to every subscriber.
class PublishSave : public ServerFunction
{
    Q_OBJECT

public:
    enum EventId {
        Saved = 0,
    };

    PublishSave() = default;

    // "PublishSave".
    static QString staticSignature();
    QString signature() const override;
    // 0 gives "Saved"; any other id an empty text.
    static QString eventName(int eventId);

public Q_SLOTS:
    // Answers requests only, synchronously; other events get no answer.
    void onDoStuff(AppServer::ProtocolEvent* event) override;
};

} // namespace AppServer
