#pragma once

#include "business/businessrecordcreate.h"

namespace AppServer {

// "BusinessCreate" of the module "BusinessServer": needs write_invoice. Creates a business
// with the request's "properties" (a map; absent: an empty business), all or nothing
// (createWithProperties); its values must pass BusinessServer::checkValues. Answers OK with
// "guid", then "BusinessCreated" with "guid" and "requestUserGuid" goes to every subscriber.
// A key the bundle lacks or a client may not write, or a refused value: ParameterError; a
// failing write: ExecError with "Failed to create Business". Nothing is kept or pushed then.
class BusinessCreate : public BusinessRecordCreate
{
    Q_OBJECT

public:
    enum EventId {
        BusinessCreated = 0,
    };

    BusinessCreate() = default;

    // "BusinessCreate".
    static QString staticSignature();
    QString signature() const override;
    // 0 gives "BusinessCreated"; any other id an empty text.
    static QString eventName(int eventId);

public Q_SLOTS:
    void onDoStuff(AppServer::ProtocolEvent* event) override;
};

} // namespace AppServer
