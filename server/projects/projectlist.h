#pragma once

#include "functions/serverfunction.h"

namespace AppServer {

// "ProjectList" of the module "ProjectServer": one page of projects, with the parameters and
// answer of TaskList (tasklist.h) except the modes: no "filterMode" and no ignore options,
// the users always come from "filterUserGuids". A "filterString" that is a whole number other
// than 0 selects the project with that display id (negative numbers included); only a
// positive one also admits every status.
class ProjectList : public ServerFunction
{
    Q_OBJECT

public:
    ProjectList() = default;

    // "ProjectList".
    static QString staticSignature();
    QString signature() const override;

public Q_SLOTS:
    // Answers requests only, synchronously, inside one read transaction; other events get no
    // answer.
    void onDoStuff(AppServer::ProtocolEvent* event) override;
};

} // namespace AppServer
