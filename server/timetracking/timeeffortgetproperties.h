#pragma once

#include "functions/serverfunction.h"

#include <QStringList>

namespace AppServer {

class Session;

// "TimeEffortGetProperties" of the module "TimeEffortServer": the generic property read of
// efforts, restricted to those the requester may see (SharedFunctionality::readableEfforts).
class TimeEffortGetProperties : public ServerFunction
{
    Q_OBJECT

public:
    TimeEffortGetProperties() = default;

    // "TimeEffortGetProperties".
    static QString staticSignature();
    QString signature() const override;

public Q_SLOTS:
    // Answers requests only, synchronously; other events get no answer.
    void onDoStuff(AppServer::ProtocolEvent* event) override;

private:
    // Of guids, in their order, those that name an effort the requester may see.
    static QStringList visibleEfforts(Session* session, const QString& requester, const QStringList& guids);
};

} // namespace AppServer
