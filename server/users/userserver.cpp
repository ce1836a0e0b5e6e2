#include "userserver.h"

#include "db/orvosqlquery.h"
#include "db/sqlsavepoint.h"
#include "db/sqlutil.h"
#include "groupsemantics.h"
#include "groupserver.h"
#include "foundation/datetimeutils.h"
#include "schema/dbentitycache.h"
#include "session/session.h"

#include <QDateTime>
#include <QDebug>

namespace AppServer {

namespace {

// The application's entity type of groups.
constexpr qint32 GroupEntityType = 4;

} // namespace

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
    Q_UNUSED(session)
    if (!m_db)
        return false;
    const qint32 userId = DbEntityCache::instance()->entityIdFromGuid(userGuid, m_db);
    if (userId == 0)
        return false;
    GroupServer::SharedFunctionality groups(m_db);
    if (!groups.enumerateGroups({GroupSemantics::Implicit}, 0, userGuid, QString()).isEmpty())
        return true;

    SqlSavepoint savepoint(m_db);
    if (!savepoint.isActive())
        return false;
    QString groupGuid;
    {
        Utility::SqlUtil util(m_db);
        groupGuid = util.createEntity(nullptr, GroupEntityType, nullptr, nullptr, userGuid);
    }
    const qint32 groupId = DbEntityCache::instance()->entityIdFromGuid(groupGuid, m_db);
    if (groupGuid.isEmpty() || groupId == 0)
        return false;
    {
        OrvoSqlQuery type(m_db);
        type.prepare(QStringLiteral("INSERT INTO field_group_type_data (entity_id, field_value_id)"
                                    " SELECT ?, id FROM field_group_type_options WHERE field_value = ?"));
        type.addBindValue(groupId);
        type.addBindValue(QString::fromLatin1(GroupSemantics::groupTypeName(GroupSemantics::Implicit)));
        // An option row that is missing selects nothing, which SQLite counts as success.
        if (!type.exec() || type.numRowsAffected() != 1)
            return false;
    }
    {
        OrvoSqlQuery member(m_db);
        member.prepare(QStringLiteral("INSERT INTO field_relative_data"
                                      " (entity_id, field_value_id, field_option_id, field_context_id)"
                                      " SELECT ?, ?, id, 0 FROM field_relative_options WHERE field_value = 'group'"));
        member.addBindValue(groupId);
        member.addBindValue(userId);
        if (!member.exec() || member.numRowsAffected() != 1)
            return false;
    }
    return savepoint.commit();
}

} // namespace AppServer
