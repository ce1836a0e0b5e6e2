#pragma once

#include "functions/serverfunction.h"

namespace AppServer {

// "ControllingListDateEvents" of the module "ControllingServer": the date events of one day or
// of a search text (ControllingServer::SharedFunctionality::enumerateDateEvents), as "eventList",
// a list of event maps, newest event first.
//
// "filterDateTime" (UTC "yyyy-MM-dd hh:mm:ss") lists the events dated from it up to, not
// including, one day later; otherwise "filterName" lists the events whose own name, or whose
// task's or project's name, holds every word of it as a word prefix (an empty text lists
// nothing). With both, the date wins. Events of deleted tasks and projects and of ones the
// requester may not read are left out.
//
// ParameterError "Missing filterName" when neither is present (an empty or unreadable
// "filterDateTime" counts as absent); ExecError when the query failed.
class ControllingListDateEvents : public ServerFunction
{
    Q_OBJECT

public:
    ControllingListDateEvents() = default;

    // "ControllingListDateEvents".
    static QString staticSignature();
    QString signature() const override;

public Q_SLOTS:
    // Answers requests only, synchronously; other events get no answer.
    void onDoStuff(AppServer::ProtocolEvent* event) override;
};

} // namespace AppServer
