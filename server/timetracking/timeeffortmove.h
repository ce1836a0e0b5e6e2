#pragma once

#include "functions/serverfunction.h"

#include <QDateTime>
#include <QString>

namespace AppServer {

class RequestEvent;

// "TimeEffortMove" of the module "TimeEffortServer": gives one of the requester's own efforts a
// new begin, end or both. The span is decided by the overlap rule (SharedFunctionality::
// clearSpan, the stored start as the reference) inside the transaction that writes it; a
// collision answers ExecError with "blockingEfforts".
class TimeEffortMove : public ServerFunction
{
    Q_OBJECT

public:
    enum EventId {
        TimeEffortMoved = 0,
    };

    TimeEffortMove() = default;

    // "TimeEffortMove".
    static QString staticSignature();
    QString signature() const override;
    // 0 gives "TimeEffortMoved"; any other id an empty text.
    static QString eventName(int eventId);

public Q_SLOTS:
    // Answers requests only, synchronously; other events get no answer.
    void onDoStuff(AppServer::ProtocolEvent* event) override;

private:
    struct Span
    {
        QDateTime begin;
        // Null: the effort runs on.
        QDateTime end;
        QDateTime storedBegin;
    };

    // The effort of the request, the requester's own; raises ParameterError or AccessDenied.
    static QString checkedEffort(RequestEvent* request, DispatchResult* result);
    // The requested span over the stored one, checked as a create checks its span; raises
    // ParameterError with the message.
    static Span requestedSpan(RequestEvent* request, const QString& effortGuid, DispatchResult* result);
};

} // namespace AppServer
