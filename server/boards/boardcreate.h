#pragma once

#include "functions/serverfunction.h"

namespace AppServer {

// "BoardCreate" of the module "BoardServer": creates a board of the requester, optionally as
// child of "parentGuid", with the values of "properties" (a map of board property names; absent
// or empty: no values and no modification stamp).
//
// All or nothing: entity, parent link, values and stamp are written in one transaction, and
// after its commit "BoardCreated" with "guid" and "requestUserGuid" goes to every subscriber.
// Answers OK with "guid". AccessDenied for a user with context-bound rights, and for a parent
// the requester may not write (the parent type's write right plus write_context on it);
// ParameterError for a parent that names no live entity, for "properties" that is no map and
// for a name that is no client-writable board property; ExecError, with nothing kept, when the
// entity ("Failed to create board"), the link or a value could not be written.
class BoardCreate : public ServerFunction
{
    Q_OBJECT

public:
    enum EventId {
        BoardCreated = 0,
    };

    BoardCreate() = default;

    // "BoardCreate".
    static QString staticSignature();
    QString signature() const override;
    // 0 gives "BoardCreated"; any other id an empty text.
    static QString eventName(int eventId);

public Q_SLOTS:
    // Answers requests only, synchronously; other events get no answer.
    void onDoStuff(AppServer::ProtocolEvent* event) override;

private:
    // OK when the parent is empty or a live entity the requester may write, else the code.
    static DispatchResult::ResponseCode checkParent(RequestEvent* request, const QString& parentGuid);
};

} // namespace AppServer
