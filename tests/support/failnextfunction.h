#pragma once

// "FailNext" of a test module: the next "count" statements that the asking connection's session
// thread runs and whose text contains "fragment" fail (a count of 0 ends it); answers OK. For
// failures in the middle of a request of the same connection. Header-only and without Q_OBJECT.

#include "db/database.h"
#include "functions/serverfunction.h"
#include "protocol/dispatchresult.h"
#include "protocol/requestevent.h"

class FailNextFunction : public AppServer::ServerFunction
{
public:
    QString signature() const override { return QStringLiteral("FailNext"); }

    void onDoStuff(AppServer::ProtocolEvent* event) override
    {
        auto* request = qobject_cast<AppServer::RequestEvent*>(event);
        if (!request)
            return;
        // Thread-local: the session's next statements fail.
        AppServer::Database::failStatements(request->param(QStringLiteral("fragment")).value.toString(),
                                            request->param(QStringLiteral("count")).value.toInt());
        Q_EMIT sigDone(event, new AppServer::DispatchResult(event, AppServer::DispatchResult::OK));
    }
};
