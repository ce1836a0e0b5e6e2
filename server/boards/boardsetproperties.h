#pragma once

#include "functions/serverfunction.h"

namespace AppServer {

// "BoardSetProperties" of the module "BoardServer": the generic property write of the board
// bundle (ServerFunction::processSetProperties). "objects" (list of maps with "guid" and values)
// in; boards outside the requester's write_context are skipped, all writes run in one
// transaction (every object or none), each written board is stamped for the requester, and after
// the commit "BoardModified" with "guid" and "requestUserGuid" goes to every subscriber, once per
// written board. Answers OK without data; ParameterError when "objects" is absent or names a
// property the bundle lacks; ExecError when a write failed or was refused, such as a read-only
// property or "boardColumns" naming a column of another board.
class BoardSetProperties : public ServerFunction
{
    Q_OBJECT

public:
    enum EventId {
        BoardModified = 0,
    };

    BoardSetProperties() = default;

    // "BoardSetProperties".
    static QString staticSignature();
    QString signature() const override;
    // 0 gives "BoardModified"; any other id an empty text.
    static QString eventName(int eventId);

public Q_SLOTS:
    // Answers requests only, synchronously; other events get no answer.
    void onDoStuff(AppServer::ProtocolEvent* event) override;
};

} // namespace AppServer
