#pragma once

#include "functions/serverfunction.h"

#include <QDateTime>
#include <QString>

namespace AppServer {

class RequestEvent;

// "TimeEffortCreate" of the module "TimeEffortServer": enters a finished effort of the
// requester on a source object (optionally tagged) for a span in the past. The span is
// decided by the overlap rule (SharedFunctionality::clearSpan) inside the transaction that
// writes it; a collision answers ExecError with "blockingEfforts".
class TimeEffortCreate : public ServerFunction
{
    Q_OBJECT

public:
    enum EventId {
        TimeEffortCreated = 0,
    };

    TimeEffortCreate() = default;

    // "TimeEffortCreate".
    static QString staticSignature();
    QString signature() const override;
    // 0 gives "TimeEffortCreated"; any other id an empty text.
    static QString eventName(int eventId);

public Q_SLOTS:
    // Answers requests only, synchronously; other events get no answer.
    void onDoStuff(AppServer::ProtocolEvent* event) override;

private:
    struct Request
    {
        QString source;
        QString context;
        QString creator;
        QDateTime begin;
        QDateTime end;
    };

    // The parameters, read in the order in which their absence is reported; raises
    // ParameterError.
    static Request readRequest(RequestEvent* request, DispatchResult* result);
    // The span's checks against now; end is cut to now. Raises ParameterError with the message.
    static void checkSpan(Request& create, DispatchResult* result);
    // Live source and tag (ParameterError), both readable by the requester (AccessDenied).
    static void checkObjects(RequestEvent* request, const Request& create);
    // The effort with its dates and links; its guid. Raises ExecError (rolled back by the caller).
    static QString store(RequestEvent* request, const Request& create, DispatchResult* result);
};

} // namespace AppServer
