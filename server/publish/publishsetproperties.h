#pragma once

#include "functions/serverfunction.h"

namespace AppServer {

// "PublishSetProperties" of the module "PublishServer": the generic property write of the
// publish bundle ("objects" in, no data out; only "publishedEntities" is writable). A publish
// entity the requester did not create (the administrator may write any) refuses the whole
// request with AccessDenied. After the commit each written entity is announced as
// "PublishModified" {"guid", "requestUserGuid"} to every subscriber.
class PublishSetProperties : public ServerFunction
{
    Q_OBJECT

public:
    enum EventId {
        PublishModified = 0,
    };

    PublishSetProperties() = default;

    // "PublishSetProperties".
    static QString staticSignature();
    QString signature() const override;
    // 0 gives "PublishModified"; any other id an empty text.
    static QString eventName(int eventId);

public Q_SLOTS:
    // Answers requests only, synchronously; other events get no answer.
    void onDoStuff(AppServer::ProtocolEvent* event) override;
};

} // namespace AppServer
