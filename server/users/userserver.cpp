/*
 * Registers the user module's functions, trigger and serialization handlers, and holds the user
 * logic that other code shares. SharedFunctionality works on one database pointer, which may be
 * null, so its entry points test it before their first query. isSingleUserAccount and userAccounts
 * both read the candidate users first and then ask for each one's rights. They differ in how the
 * administrator counts: userAccounts accepts it outright, while isSingleUserAccount goes through
 * storedGlobalRights and its groups.
 */
#include "userserver.h"

#include "accessrightsserver.h"
#include "access/accessvalidator.h"
#include "db/database.h"
#include "db/orvosqlquery.h"
#include "foundation/datetimeutils.h"
#include "schema/applicationids.h"
#include "schema/dbentitycache.h"
#include "serialization/serialdocument.h"
#include "session/session.h"
#include "users/groupserver.h"
#include "users/userchangeemail.h"
#include "users/usercreate.h"
#include "users/userdelete.h"
#include "users/userexists.h"
#include "users/usergetproperties.h"
#include "users/userlist.h"
#include "users/userlogout.h"
#include "users/userserialization.h"
#include "users/usersetproperties.h"

#include <QDateTime>
#include <QDebug>
#include <QList>
#include <QPair>

namespace AppServer {

namespace {

// Compared with the right names that enumerateAccessRights returns, so it must match their
// spelling exactly.
const QString UserLoginRightName = QStringLiteral("login");

} // namespace

void UserServer::createFunctions()
{
    registerFunction(new UserExists);
    registerFunction(new UserCreate);
    registerFunction(new UserDelete);
    registerFunction(new UserGetProperties);
    registerFunction(new UserSetProperties);
    registerFunction(new UserList);
    registerFunction(new UserLogout);
    registerFunction(new UserChangeEmail);
}

void UserServer::registerTriggerHandlers(TriggerProxy* proxy)
{
    UserSetProperties::registerBeforeCall(proxy);
}

// The document code reaches users through these two free functions, selected by the entity type.
void UserServer::registerSerializationHandlers()
{
    SerialDocument::registerEntityType(EntityTypeIds::User, exportUserEntity, importUserEntity);
}

UserServer::SharedFunctionality::SharedFunctionality(Database* db)
    : m_db(db)
{
}

// A null session gives a null database, which the methods then answer with false or an empty list.
UserServer::SharedFunctionality::SharedFunctionality(Session* session)
    : m_db(session ? session->database() : nullptr)
{
}

bool UserServer::SharedFunctionality::logout(const QString& userGuid)
{
    if (!m_db)
        return false;
    const qint32 entityId = DbEntityCache::instance()->entityIdFromGuid(userGuid, m_db);
    qDebug().noquote() << "UserServer::SharedFunctionality::logout" << "logging out" << userGuid;
    // An unknown guid has entity id 0; returning here keeps a stamp from being written for no
    // entity.
    if (entityId == 0)
        return false;
    OrvoSqlQuery query(m_db);
    query.prepare(QStringLiteral("INSERT OR REPLACE INTO field_lastlogout_data (entity_id, field_value) VALUES (?, ?)"));
    query.addBindValue(entityId);
    query.addBindValue(utcDateTimeToString(QDateTime::currentDateTimeUtc()));
    if (query.exec())
        return true;
    query.debugDump();
    return false;
}

// Can be repeated: a user who already has an implicit group gives true and nothing is created.
// Otherwise the result depends on createGroup, whose empty answer means failure. The session is
// used just for the creation, while the lookups run on m_db.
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

// True when at most one live, unarchived user holds the "login" right. No database or no such user
// gives false.
bool UserServer::SharedFunctionality::isSingleUserAccount()
{
    if (!m_db)
        return false;
    QStringList users;
    {
        OrvoSqlQuery query(m_db);
        // The LEFT JOIN keeps users without an archived row, and IFNULL counts them as not
        // archived.
        query.prepare(QStringLiteral("SELECT guid  FROM entity_data       LEFT JOIN       field_archived_data USING       "
                                     "(        entity_id       ) WHERE entity_data.entity_type = ? AND       "
                                     "entity_data.deleted = 0 AND       IFNULL(field_archived_data.field_value, 0) = 0"));
        query.addBindValue(DbEntityCache::instance()->dbIdFromEntityType(EntityTypeIds::User, m_db));
        users = m_db->stringListQuery(query);
    }
    if (users.isEmpty())
        return false;
    const QString adminGuid = AccessValidator::instance()->adminGuid(m_db);
    int holders = 0;
    for (const QString& guid : qAsConst(users)) {
        // The counter moves only for a user who holds the right, and the second holder ends the
        // loop. With three users of whom the first and second hold "login", holders reaches 2 at
        // the second and the third is not examined.
        if (storedGlobalRights(guid, adminGuid).contains(UserLoginRightName) && ++holders > 1)
            return false;
    }
    return true;
}

// The login names of the users who may log in. A failed query gives the same empty array as an
// account without such users.
QJsonArray UserServer::SharedFunctionality::userAccounts()
{
    QJsonArray names;
    if (!m_db)
        return names;
    QList<QPair<QString, QString>> users;
    {
        OrvoSqlQuery query(m_db);
        // The row with entity_id 1 is exempt from the deleted and archived tests, but it must
        // still pass the rights test below. The inner join leaves out users without a stored name.
        query.prepare(QStringLiteral(
            "SELECT guid,       field_name_data.field_value  FROM entity_data       JOIN       field_name_data USING       "
            "(        entity_id       )       LEFT JOIN field_archived_data USING       (        entity_id       ) "
            "WHERE entity_type = ? AND        (entity_id = 1 OR (       deleted = 0 AND        "
            "IFNULL(field_archived_data.field_value, 0) = 0))"));
        query.addBindValue(DbEntityCache::instance()->dbIdFromEntityType(EntityTypeIds::User, m_db));
        if (!query.exec())
            return names;
        // The rows are copied and the query closed before the rights are read, since each check
        // below runs queries of its own.
        while (query.next())
            users.append({query.value(0).toString(), query.value(1).toString()});
    }
    const QString adminGuid = AccessValidator::instance()->adminGuid(m_db);
    AccessRightsServer::SharedFunctionality rights(m_db);
    for (const auto& user : qAsConst(users)) {
        if (user.first == adminGuid || rights.enumerateAccessRights(user.first, QString()).contains(UserLoginRightName))
            names.append(user.second);
    }
    return names;
}

// For the administrator the rights are gathered group by group, with each group's guid in the
// place of the user's. The list may then hold duplicates: two groups granting "login" give it
// twice. The caller asks contains(), so that still counts as one holder. If no group grants
// "login", the administrator does not count.
QStringList UserServer::SharedFunctionality::storedGlobalRights(const QString& guid, const QString& adminGuid)
{
    AccessRightsServer::SharedFunctionality rights(m_db);
    if (guid != adminGuid)
        return rights.enumerateAccessRights(guid, QString());
    // The store adds every base right for the administrator; the account's hosting side has
    // always been told only of the rights granted to the administrator's groups.
    using Semantics = GroupServer::GroupSemantics;
    QStringList held;
    const QJsonArray groups = GroupServer::SharedFunctionality(m_db).enumerateGroups(
        {Semantics::Implicit, Semantics::Role, Semantics::Chat}, 0, guid, QString());
    for (const QJsonValue& group : groups)
        held += rights.enumerateAccessRights(group.toObject().value(QStringLiteral("guid")).toString(), QString());
    return held;
}

} // namespace AppServer
