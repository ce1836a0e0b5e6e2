#pragma once

#include "timetracking/controllingsetdate.h"

namespace AppServer {

// "ControllingSetEstimatedStartDate" of the module "ControllingServer": sets, links or clears the estimated start
// of a task or project and clears its due date when it lies before the new start (ControllingSetDate).
class ControllingSetEstimatedStartDate : public ControllingSetDate
{
    Q_OBJECT

public:
    ControllingSetEstimatedStartDate();

    // "ControllingSetEstimatedStartDate".
    static QString staticSignature();
    QString signature() const override;
};

} // namespace AppServer
