#pragma once

// Users and groups of a test account, made through the server's own stores, so that tests
// drive the rights table with real logins: a user logs in with its name and password and holds
// the rights of its implicit group and of the groups it joins.
//
// Needs the application's vocabulary in the registries (a prepared TestServer or
// OrvoAccount::installApplication()). Header-only.

#include "db/database.h"
#include "db/orvosqlquery.h"
#include "foundation/cryptoutil.h"
#include "schema/dbentitycache.h"
#include "schema/sqlutil.h"
#include "users/accessrightsserver.h"
#include "users/groupserver.h"
#include "users/userserver.h"

#include <QHash>
#include <QString>
#include <QStringList>

namespace AccountUsers {

// Context guid to the right names held there.
using ContextRights = QHash<QString, QStringList>;

// A user (created by the administrator) who logs in as name with password (sent as its pass
// form), whose implicit group holds rights globally and contextRights on their contexts, and
// who is a member of each of groups. An empty guid when a step failed.
inline QString createUser(AppServer::Database* db, const QString& name, const QString& password,
                          const QStringList& rights = {QStringLiteral("login")},
                          const ContextRights& contextRights = {}, const QStringList& groups = {})
{
    const QString guid = AppServer::Utility::SqlUtil(db).createEntity(nullptr, 1);
    const qint32 id = AppServer::DbEntityCache::instance()->entityIdFromGuid(guid, db);
    if (guid.isEmpty() || id == 0)
        return QString();
    const auto insert = [db, id](const QString& table, const QString& value) {
        AppServer::OrvoSqlQuery query(db);
        query.prepare(QStringLiteral("INSERT INTO %1 (entity_id, field_value) VALUES (?, ?)").arg(table));
        query.addBindValue(id);
        query.addBindValue(value);
        return query.exec();
    };
    if (!insert(QStringLiteral("field_name_data"), name)
        || !insert(QStringLiteral("field_password_data"),
                   CryptoUtil::bigShuffleHash(guid, CryptoUtil::makePassHash(password)))
        || !AppServer::UserServer::SharedFunctionality(db).ensureImplicitUserGroup(nullptr, guid)
        || !AppServer::AccessRightsServer::SharedFunctionality(db).setAccessRights(guid, rights, &contextRights))
        return QString();
    AppServer::GroupServer::SharedFunctionality store(db);
    for (const QString& group : groups) {
        if (!store.addGroupMembers(group, {guid}))
            return QString();
    }
    return guid;
}

// A group of type (role by default) named name with the members, holding rights globally and
// contextRights on their contexts. An empty guid when a step failed.
inline QString createGroup(AppServer::Database* db, const QString& name, const QStringList& members,
                           const QStringList& rights, const ContextRights& contextRights = {},
                           AppServer::GroupServer::GroupSemantics::GroupType type =
                               AppServer::GroupServer::GroupSemantics::Role)
{
    const QString guid = AppServer::GroupServer::SharedFunctionality(db).createGroup(nullptr, type, name, members,
                                                                                    QString());
    if (guid.isEmpty()
        || !AppServer::AccessRightsServer::SharedFunctionality(db).setAccessRights(guid, rights, &contextRights))
        return QString();
    return guid;
}

} // namespace AccountUsers
