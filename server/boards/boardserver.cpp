/*
 * Registers the board functions under one module name and holds the check for bound rights that
 * several of them could share. A further board function has to be added to createFunctions() to
 * belong to the module.
 */
#include "boardserver.h"

#include "access/accessvalidator.h"
#include "boards/boardcreate.h"
#include "boards/boarddelete.h"
#include "boards/boardgetproperties.h"
#include "boards/boardlist.h"
#include "boards/boardsetproperties.h"
#include "db/database.h"
#include "protocol/protocolevent.h"
#include "session/session.h"

namespace AppServer {

QString BoardServer::staticName()
{
    return QStringLiteral("BoardServer");
}

QString BoardServer::name() const
{
    return staticName();
}

void BoardServer::createFunctions()
{
    registerFunction(new BoardCreate);
    registerFunction(new BoardList);
    registerFunction(new BoardDelete);
    registerFunction(new BoardGetProperties);
    registerFunction(new BoardSetProperties);
}

bool BoardServer::isContextBound(ProtocolEvent* event)
{
    // The user, not the session, is what the validator is asked about; both calls below must get
    // the same guid and database.
    const QString user = AccessValidator::requestUserGuid(event);
    Database* db = databaseOf(event ? event->session() : nullptr);
    AccessValidator* validator = AccessValidator::instance();
    // The cache answers only for users it holds; asking for a right reads the user into it.
    validator->validateAccess(user, AccessTypeIds::Login, db);
    // BoardCreate and BoardDelete turn true into AccessDenied.
    return validator->hasCachedContextAccess(user, db);
}

} // namespace AppServer
