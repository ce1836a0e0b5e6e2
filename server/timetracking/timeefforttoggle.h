#pragma once

#include "functions/serverfunction.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace AppServer {

class Session;

// "TimeEffortToggle" of the module "TimeEffortServer": the one-click tracking of the requester.
// It stops every running effort of the requester; unless one of them already tracked the
// requested key (the source object, with the tag when one is given), it then resumes the
// requester's effort on that key that ended within the last minute, when [its start, now] is
// still clear and it carries no annotation, or starts a new effort at the first free second.
// Stop and start are one transaction: a start that fails undoes the stop as well, and the
// pushes ("TimeEffortToggled", one per stopped effort and one for the start) leave only after
// the commit. The task status follow-up is onAfterTimeEffortToggle (timeefforttriggers.h).
//
// Parameters: "srcObjGuid" (required, a live object that is no effort), "tagGuid" (optional, a
// live tag; empty means none), "comment" (optional, the annotation of every stopped and the
// started effort). Refusals: a missing, unknown or deleted source object or tag, code 3; no
// read_context on either, code 6. Answers "guid" (the effort that runs now, or the stopped one
// of the requested key) and "srcObjGuid".
class TimeEffortToggle : public ServerFunction
{
    Q_OBJECT

public:
    enum EventId {
        TimeEffortToggled = 0,
    };

    TimeEffortToggle() = default;

    // "TimeEffortToggle".
    static QString staticSignature();
    QString signature() const override;
    // 0 gives "TimeEffortToggled"; any other id an empty text.
    static QString eventName(int eventId);

    // An effort ended within this many seconds before now may be resumed.
    static constexpr int ResumeWindowSeconds = 60;
    // The start of a new effort skips past at most this many efforts in its way (stored ahead
    // of now) before the toggle gives up.
    static constexpr int MaxStartSkips = 100;

public Q_SLOTS:
    // Answers requests only, synchronously; other events get no answer.
    void onDoStuff(AppServer::ProtocolEvent* event) override;

private:
    struct Request;
    struct Stopped
    {
        QString guid;
        QString source;
    };

    // Raises ParameterError or AccessDenied for a request the toggle must refuse.
    static void checkRequest(RequestEvent* request, const Request& toggle);
    // Ends every running effort of the requester at now; raises ExecError on a failure.
    static QList<Stopped> stopRunning(Session* session, const Request& toggle);
    // Whether the effort was tracking the requested key.
    static bool hasKey(Session* session, const QString& effortGuid, const Request& toggle);
    // The effort of the requested key that may run on; empty when none.
    static QString resumable(Session* session, const Request& toggle);
    // A new running effort of the key; raises ExecError on a failure.
    static QString startNew(Session* session, const Request& toggle);
    // The first second from toggle.now on at which a new effort of the requester may start;
    // raises ExecError when none is found.
    static QDateTime firstFreeSecond(Session* session, const Request& toggle);
    static void writeAnnotation(Session* session, const QString& effortGuid, const QString& comment);
    void queueToggled(RequestEvent* request, const QString& guid, const QString& source);
};

} // namespace AppServer
