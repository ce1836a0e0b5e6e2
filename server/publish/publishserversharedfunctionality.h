#pragma once

#include "publish/publish.h"
#include "publish/publishserver.h"

#include <QString>

namespace AppServer {

class Database;
class Session;

// The publish store of one session's user. Made on the stack for one request.
//
// save raises a DispatchResult::ResponseCode when it stores nothing: ParameterError when the
// record's guid names an entity of another type, AccessDenied when it names another user's
// publish entity (the administrator may save any), ExecError when the database fails. The
// caller holds the transaction.
class PublishServer::SharedFunctionality
{
public:
    explicit SharedFunctionality(Session* session);

    // Stores the record and returns it as stored: a new entity (the record's guid names no
    // entity) gets the session's user as creator and a fresh token whatever the record carries;
    // an existing one keeps its stored token, except that a different non-empty token makes the
    // server issue a new one of its own. The answer always carries the stored token.
    Publish save(const Publish& record);

    // Whether the session's user created the live publish entity guid or is the administrator.
    bool mayManage(const QString& guid) const;

private:
    QString creatorOf(qint32 entityId) const;
    bool isAdministrator() const;

    Session* m_session = nullptr;
    Database* m_db = nullptr;
};

} // namespace AppServer
