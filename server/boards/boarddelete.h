#pragma once

#include "functions/serverfunction.h"

namespace AppServer {

// "BoardDelete" of the module "BoardServer": soft-deletes the board "guid" (its rows, links and
// columns stay). After the commit "BoardDeleted" with "guid" goes to every subscriber.
//
// Answers OK without data. AccessDenied for a user with context-bound rights (before anything
// is read) and for a board outside the requester's write_context; ParameterError "Missing guid"
// when "guid" is absent, and ParameterError for anything but a live board (an unknown guid, a
// deleted board, another entity), with nothing changed and nothing pushed; ExecError when the
// deletion failed.
class BoardDelete : public ServerFunction
{
    Q_OBJECT

public:
    enum EventId {
        BoardDeleted = 0,
    };

    BoardDelete() = default;

    // "BoardDelete".
    static QString staticSignature();
    QString signature() const override;
    // 0 gives "BoardDeleted"; any other id an empty text.
    static QString eventName(int eventId);

public Q_SLOTS:
    // Answers requests only, synchronously; other events get no answer.
    void onDoStuff(AppServer::ProtocolEvent* event) override;
};

} // namespace AppServer
