#pragma once

#include "functions/servermodule.h"
#include "schema/applicationids.h"

#include <QString>

namespace AppServer {

class Database;
class ProtocolEvent;

// The module "BoardServer": kanban boards, named entities with a description, colour, icon and
// archive flag whose columns are entities of their own, read and written as the board's
// "boardColumns". A board may hang below a parent object ("child" link from the parent).
//
// Functions: BoardCreate, BoardList, BoardDelete, BoardGetProperties, BoardSetProperties. Their
// pushes carry guids only and go to every subscribed session after the commit. Users whose
// rights are bound to contexts may list and change boards but neither create nor delete one.
class BoardServer : public ServerModule
{
    Q_OBJECT

public:
    static constexpr qint32 BoardEntityType = EntityTypeIds::Board;
    static constexpr qint32 BoardBundle = BundleIds::Board;

    BoardServer() = default;

    // "BoardServer".
    static QString staticName();

    QString name() const override;
    void createFunctions() override;

    // Whether the requester of event holds read_context or write_context bound to chosen
    // contexts. The requester's rights are read into the validator's cache first, so an
    // uncached user is not taken for an unbound one.
    static bool isContextBound(ProtocolEvent* event);
};

} // namespace AppServer
