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
//
// A save made on a board read earlier names the board's revision as it read it ("boardRevision",
// the board property of that name, see BoardRevision): when the board has changed since, nothing
// is written and the answer is ExecError with "boardChanged" true, so the client reads the board
// again and saves its edits onto what the server holds. Without it the board is written as sent.
class BoardSetProperties : public ServerFunction
{
    Q_OBJECT

public:
    enum EventId {
        BoardModified = 0,
    };

    // The request's revision and the answer's name of a refusal for a board changed meanwhile.
    static const QString RevisionParameter;
    static const QString BoardChangedAnswer;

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
