#pragma once

#include "timetracking/controllinggetdate.h"

namespace AppServer {

// "ControllingGetDueDate" of the module "ControllingServer": the due date of a task or project
// (ControllingGetDate).
class ControllingGetDueDate : public ControllingGetDate
{
    Q_OBJECT

public:
    ControllingGetDueDate();

    // "ControllingGetDueDate".
    static QString staticSignature();
    QString signature() const override;
};

} // namespace AppServer
