/*
 * Resolves the login text of the credentials to a live user, stamps the login time and answers
 * whether that user may work. The text is tried as a guid first and as a login name second; both
 * lookups fill an ExistingUser, whose entityId of 0 means that nothing was found. The
 * administrator passes by guid, others by the "login" right. A refused login is still a successful
 * request: it answers OK with "canLogin" false. The same facts then go to the server context, if
 * the session has one.
 */
#include "userexists.h"

#include "accessrightsserver.h"
#include "access/accessvalidator.h"
#include "db/database.h"
#include "db/orvosqlquery.h"
#include "foundation/datetimeutils.h"
#include "protocol/requestevent.h"
#include "schema/applicationids.h"
#include "schema/dbentitycache.h"
#include "session/servercontext.h"
#include "session/session.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonObject>
#include <QJsonValue>

namespace AppServer {

namespace {

// The user a login text names.
struct ExistingUser
{
    // 0 stands for "no user"; onDoStuff tests it to decide on the second lookup and on the final
    // failure.
    qint32 entityId = 0;
    QString guid;
    QString name;
};

// A live user whose guid is login; its stored name.
ExistingUser existingUserByGuid(Database* db, const QString& login)
{
    ExistingUser user;
    OrvoSqlQuery query(db);
    // The inner join on field_name_data means that a user without a stored name is not found by
    // guid either. The placeholders are positional: the entity type comes first, then the login.
    query.prepare(QStringLiteral("SELECT entity_data.entity_id,       field_name_data.field_value  FROM entity_data       "
                                 "JOIN       field_name_data USING (entity_id) WHERE entity_data.entity_type = ? AND       "
                                 "entity_data.deleted = 0 AND       entity_data.guid = ?"));
    query.addBindValue(DbEntityCache::instance()->dbIdFromEntityType(EntityTypeIds::User, db));
    query.addBindValue(login);
    // A failed statement and an empty result look the same to the caller: both leave entityId at
    // 0.
    if (query.exec() && query.next()) {
        user.entityId = query.value(0).toInt();
        user.name = query.value(1).toString();
        user.guid = login;
    }
    return user;
}

// The first live user whose login name is login; the name as sent.
ExistingUser existingUserByName(Database* db, const QString& login)
{
    ExistingUser user;
    OrvoSqlQuery query(db);
    // Here the login is the first placeholder, because the join condition precedes the WHERE
    // clause; the two addBindValue calls must keep that order. Without an ORDER BY, the database
    // decides which of several users with the same name comes first.
    query.prepare(QStringLiteral("SELECT entity_data.entity_id,       entity_data.guid  FROM entity_data       JOIN       "
                                 "field_name_data ON field_name_data.field_value = ? WHERE entity_data.entity_type = ? "
                                 "AND        entity_data.deleted = 0 AND        field_name_data.entity_id = "
                                 "entity_data.entity_id"));
    query.addBindValue(login);
    query.addBindValue(DbEntityCache::instance()->dbIdFromEntityType(EntityTypeIds::User, db));
    if (query.exec() && query.next()) {
        user.entityId = query.value(0).toInt();
        user.guid = query.value(1).toString();
        user.name = login;
    }
    return user;
}

bool stampLastLogin(Database* db, qint32 entityId)
{
    OrvoSqlQuery query(db);
    // REPLACE overwrites a row that collides on a unique key, so a repeated login needs no
    // separate UPDATE.
    query.prepare(QStringLiteral("INSERT OR REPLACE INTO field_lastlogin_data (entity_id, field_value) VALUES (?, ?)"));
    query.addBindValue(entityId);
    query.addBindValue(utcDateTimeToString(QDateTime::currentDateTimeUtc()));
    return query.exec();
}

// Whether a user other than the administrator holds "login" (its groups' global rights).
bool holdsLoginRight(Database* db, const QString& guid)
{
    // The empty second argument asks for the global rights, not those on a particular entity.
    const QStringList rights = AccessRightsServer::SharedFunctionality(db).enumerateAccessRights(guid, QString());
    if (rights.contains(AccessValidator::instance()->accessString(AccessTypeIds::Login))) {
        qDebug() << "OK Login permitted through available login credentials";
        return true;
    }
    qDebug() << "FAIL Login denied due to missing login credentials" << rights;
    return false;
}

} // namespace

QString UserExists::staticSignature()
{
    return QStringLiteral("UserExists");
}

QString UserExists::signature() const
{
    return staticSignature();
}

void UserExists::onDoStuff(ProtocolEvent* event)
{
    auto* request = qobject_cast<RequestEvent*>(event);
    if (!request)
        return;
    auto* result = new DispatchResult(event);
    try {
        Session* session = event->session();
        Database* db = session ? session->database() : nullptr;
        if (!db)
            throw DispatchResult::ExecError;
        const QString login = request->authData().user;
        // A value that is not an object turns into an empty object here, so a client that sends no
        // usable "platform" is not refused for it.
        const QJsonObject platform = QJsonValue::fromVariant(request->param(QStringLiteral("platform")).value).toObject();

        // The guid lookup wins: a text that is one user's guid and another's login name resolves
        // to the first. For example, "anna" matches no guid, entityId stays 0, and the name lookup
        // runs; if that finds entity 17, the request goes on with 17 and "anna" as the name.
        ExistingUser user = existingUserByGuid(db, login);
        if (user.entityId == 0)
            user = existingUserByName(db, login);
        if (user.entityId == 0 || user.guid.isEmpty())
            throw DispatchResult::ExecError;
        qDebug().noquote() << "[OrVo UserExists]" << user.guid;
        result->createData(QStringLiteral("guid")).setValue(user.guid);
        if (!stampLastLogin(db, user.entityId))
            throw DispatchResult::ExecError;

        const bool isAdmin = user.guid == AccessValidator::instance()->adminGuid(db);
        if (isAdmin)
            qDebug() << "OK Admin login permitted";
        // The administrator's rights are not enumerated at all, since the left side already
        // decides. Being the administrator is enough, whatever the groups grant.
        const bool canLogin = isAdmin || holdsLoginRight(db, user.guid);
        result->createData(QStringLiteral("isAdmin")).setValue(isAdmin);
        result->createData(QStringLiteral("canLogin")).setValue(canLogin);
        result->createData(QStringLiteral("userName")).setValue(user.name);

        // A session without a server context skips the report, and the request still succeeds.
        // This comes after the stamp, so a failed stamp reports no activity.
        if (ServerContext* server = session->server()) {
            server->orvoUserActivity(QStringLiteral("login"), QJsonObject{
                                                                  {QStringLiteral("guid"), user.guid},
                                                                  {QStringLiteral("isAdmin"), isAdmin},
                                                                  {QStringLiteral("canLogin"), canLogin},
                                                                  {QStringLiteral("userName"), user.name},
                                                                  {QStringLiteral("platform"), platform},
                                                              });
        }
        result->setResponseCode(DispatchResult::OK);
    } catch (DispatchResult::ResponseCode code) {
        result->setResponseCode(code);
    }
    Q_EMIT sigDone(event, result);
}

} // namespace AppServer
