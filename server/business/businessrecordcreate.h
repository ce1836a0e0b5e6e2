#pragma once

#include "functions/serverfunction.h"

namespace AppServer {

// What "BusinessCreate" and "CustomerCreate" do alike. Both need write_invoice (customers are
// made while invoicing), create the record with the request's "properties" all or nothing
// (createWithProperties), answer OK with "guid" and then push their created event with "guid"
// and "requestUserGuid" to every subscriber. A key the bundle lacks or a client may not write,
// or a value beforeWrite refuses: ParameterError; a failing write: ExecError with "Failed to
// create <typeName>". Nothing is kept or pushed then.
class BusinessRecordCreate : public ServerFunction
{
    Q_OBJECT

protected:
    BusinessRecordCreate() = default;

    // Answers event (nothing for an event that is no request) with one sigDone.
    void createRecord(ProtocolEvent* event, qint32 entityType, int bundle, const QString& createdEvent,
                      const QString& typeName, const CreateStepFunc& beforeWrite = CreateStepFunc());
};

} // namespace AppServer
