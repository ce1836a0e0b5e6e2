#pragma once

// Every signal of an ActionClient in order, as its name followed by its arguments: the client
// test and the module's test over the wire read the same answers and pushes. Header-only and
// without Q_OBJECT.

#include "actions/actionclient.h"
#include "support/signallog.h"

class ActionSignals : public SignalLog
{
public:
    explicit ActionSignals(AppServer::ActionClient* client)
    {
        using AppServer::ActionClient;
        record(client, &ActionClient::sigActionList);
        record(client, &ActionClient::sigActionCreated);
        record(client, &ActionClient::sigActionDeleted);
        record(client, &ActionClient::sigGetActionProperties);
        record(client, &ActionClient::sigSetActionProperties);
        record(client, &ActionClient::sigActionsSaved);
        record(client, &ActionClient::sigPushActionCreated);
        record(client, &ActionClient::sigPushActionDeleted);
        record(client, &ActionClient::sigPushActionModified);
        record(client, &ActionClient::sigPushActionsSaved);
        recordFailures(client);
    }
};
