#pragma once

#include "timetracking/controllinggetdate.h"

namespace AppServer {

// "ControllingGetEstimatedStartDate" of the module "ControllingServer": the estimated start of a task or project
// (ControllingGetDate).
class ControllingGetEstimatedStartDate : public ControllingGetDate
{
    Q_OBJECT

public:
    ControllingGetEstimatedStartDate();

    // "ControllingGetEstimatedStartDate".
    static QString staticSignature();
    QString signature() const override;
};

} // namespace AppServer
