#pragma once

#include "functions/serverfunction.h"

#include <QString>

namespace AppServer {

class Session;

// "TimeEffortSetTag" of the module "TimeEffortServer": gives one of the requester's own efforts
// the tag of a name, or none for an empty name. The old tag link goes and the new one comes in
// one transaction; a name no live tag has keeps the old tag.
class TimeEffortSetTag : public ServerFunction
{
    Q_OBJECT

public:
    enum EventId {
        TimeEffortTagSet = 0,
    };

    TimeEffortSetTag() = default;

    // "TimeEffortSetTag".
    static QString staticSignature();
    QString signature() const override;
    // 0 gives "TimeEffortTagSet"; any other id an empty text.
    static QString eventName(int eventId);

public Q_SLOTS:
    // Answers requests only, synchronously; other events get no answer.
    void onDoStuff(AppServer::ProtocolEvent* event) override;

private:
    // Removes the effort's tag link (the one in the context of source); raises ExecError.
    static void removeTag(Session* session, const QString& effortGuid, const QString& source, DispatchResult* result);
    // Links the tag named tagName; raises ExecError.
    static void addTag(Session* session, const QString& effortGuid, const QString& source, const QString& tagName,
                       DispatchResult* result);
};

} // namespace AppServer
