#pragma once

// A test account for tables of who may do what on tasks and projects.
//
// RightsAccount::prepare fills an account database (before its server starts) with
//   projects "P" and "Q", task "TP" in P and task "TQ" in Q ("child" links),
//   "writer": login and write_task everywhere,
//   "ctx":    login, and read_context and write_context on P only (so on TP as well),
//   "none":   login only,
// all with the password RightsAccount::password(), beside the administrator ("admin"). Further
// entities and users get labels through insert() (see AccountLabels). Header-only.

#include "db/database.h"
#include "schema/sqlutil.h"
#include "support/accountlabels.h"
#include "support/accountusers.h"
#include "support/testserver.h"

#include <QPair>
#include <QString>
#include <QStringList>

class RightsAccount : public AccountLabels
{
public:
    static constexpr qint32 TaskType = 7;
    static constexpr qint32 ProjectType = 8;

    static QString password() { return QStringLiteral("pw"); }
    // The users prepare() makes, the administrator first.
    static QStringList users() { return {QStringLiteral("admin"), QStringLiteral("writer"), QStringLiteral("ctx"),
                                         QStringLiteral("none")}; }

    // False when a step failed; the labels made so far stay.
    bool prepare(AppServer::Database* db)
    {
        AppServer::Utility::SqlUtil util(db);
        const QList<QPair<QString, qint32>> entities{
            {"P", ProjectType}, {"Q", ProjectType}, {"TP", TaskType}, {"TQ", TaskType}};
        for (const auto& entity : entities) {
            const QString made = util.createEntity(nullptr, entity.second, nullptr, nullptr, TestServer::adminGuid());
            if (made.isEmpty())
                return false;
            insert(entity.first, made);
        }
        if (!addChild(db, QStringLiteral("P"), QStringLiteral("TP"))
            || !addChild(db, QStringLiteral("Q"), QStringLiteral("TQ")))
            return false;

        const QString login = QStringLiteral("login");
        insert(QStringLiteral("admin"), TestServer::adminGuid());
        insert(QStringLiteral("writer"),
               AccountUsers::createUser(db, QStringLiteral("writer"), password(), {login, QStringLiteral("write_task")}));
        insert(QStringLiteral("ctx"),
               AccountUsers::createUser(db, QStringLiteral("ctx"), password(), {login},
                                        {{guid("P"), {QStringLiteral("read_context"), QStringLiteral("write_context")}}}));
        insert(QStringLiteral("none"), AccountUsers::createUser(db, QStringLiteral("none"), password(), {login}));
        for (const QString& label : users()) {
            if (guid(label).isEmpty())
                return false;
        }
        return true;
    }
};
