#include "userserver.h"

#include "db/orvosqlquery.h"
#include "foundation/datetimeutils.h"
#include "users/groupserversharedfunctionality.h"
#include "schema/dbentitycache.h"
#include "session/session.h"

#include <QDateTime>
#include <QDebug>

namespace AppServer {

void UserServer::createFunctions()
{
}

UserServer::SharedFunctionality::SharedFunctionality(Database* db)
    : m_db(db)
{
}

UserServer::SharedFunctionality::SharedFunctionality(Session* session)
    : m_db(session ? session->database() : nullptr)
{
}

bool UserServer::SharedFunctionality::logout(const QString& userGuid)
{
    if (!m_db)
        return false;
    const qint32 entityId = DbEntityCache::instance()->entityIdFromGuid(userGuid, m_db);
    qDebug().noquote() << "logging out" << userGuid;
    if (entityId == 0)
        return false;
    OrvoSqlQuery query(m_db);
    query.prepare(QStringLiteral("INSERT OR REPLACE INTO field_lastlogout_data (entity_id, field_value) VALUES (?, ?)"));
    query.addBindValue(entityId);
    query.addBindValue(utcDateTimeToString(QDateTime::currentDateTimeUtc()));
    return query.exec();
}

bool UserServer::SharedFunctionality::ensureImplicitUserGroup(Session* session, const QString& userGuid)
{
    if (!m_db || DbEntityCache::instance()->entityIdFromGuid(userGuid, m_db) == 0)
        return false;
    using Semantics = GroupServer::GroupSemantics;
    GroupServer::SharedFunctionality groups(m_db);
    if (!groups.enumerateGroups({Semantics::Implicit}, 0, userGuid, QString()).isEmpty())
        return true;
    return !groups.createGroup(session, Semantics::Implicit, QString(), {userGuid}, QString()).isEmpty();
}

} // namespace AppServer
