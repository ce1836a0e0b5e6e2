#pragma once

// A test account for the task and project functions: a small project tree, tasks in it, and
// users whose rights span the cases a rights table needs.
//
// TaskAccount::prepare fills an account database (before its server starts) with
//   projects "P" (with sub-project "P1", which holds sub-project "P2") and "Q",
//   tasks "TP" in P, "TP2" in P2 and "TQ" in Q, all "open", named as their labels,
//   "aberg":  Anna Berg, login, write_task and write_project everywhere, and read_context and
//             write_context on P (so on everything below P, and nothing of Q),
//   "gina":   Gina Rauch, login, write_task and write_project, no context right (so everywhere),
//   "none":   Nils Ohne, login only,
//   "owner":  Olga Eigen, login, write_task and write_project, creator of the private task "TX"
//             and the private project "PX" (both "open", outside every project),
// all with the password TaskAccount::password(), beside the administrator ("admin"). Further
// entities and users get labels through insert() (see AccountLabels). Header-only.

#include "db/database.h"
#include "schema/sqlutil.h"
#include "support/accountlabels.h"
#include "support/accountusers.h"
#include "support/testserver.h"

#include <QString>
#include <QStringList>

class TaskAccount : public AccountLabels
{
public:
    static constexpr qint32 TaskType = 7;
    static constexpr qint32 ProjectType = 8;

    static QString password() { return QStringLiteral("pw"); }
    // The users prepare() makes, the administrator first.
    static QStringList users()
    {
        return {QStringLiteral("admin"), QStringLiteral("aberg"), QStringLiteral("gina"), QStringLiteral("none"),
                QStringLiteral("owner")};
    }

    // False when a step failed; the labels made so far stay.
    bool prepare(AppServer::Database* db)
    {
        const QString login = QStringLiteral("login");
        const QStringList writeBoth{login, QStringLiteral("write_task"), QStringLiteral("write_project")};
        insert(QStringLiteral("admin"), TestServer::adminGuid());
        if (!addEntity(db, QStringLiteral("P"), ProjectType) || !addEntity(db, QStringLiteral("Q"), ProjectType))
            return false;
        const QStringList contextRights{QStringLiteral("read_context"), QStringLiteral("write_context")};
        if (!addUser(db, QStringLiteral("aberg"), {QStringLiteral("Anna"), QStringLiteral("Berg")}, writeBoth,
                     {{guid(QStringLiteral("P")), contextRights}})
            || !addUser(db, QStringLiteral("gina"), {QStringLiteral("Gina"), QStringLiteral("Rauch")}, writeBoth)
            || !addUser(db, QStringLiteral("none"), {QStringLiteral("Nils"), QStringLiteral("Ohne")}, {login})
            || !addUser(db, QStringLiteral("owner"), {QStringLiteral("Olga"), QStringLiteral("Eigen")}, writeBoth))
            return false;

        const struct { const char* label; qint32 type; const char* parent; const char* creator; } entities[] = {
            {"P1", ProjectType, "P", "admin"}, {"P2", ProjectType, "P1", "admin"},
            {"TP", TaskType, "P", "admin"},    {"TP2", TaskType, "P2", "admin"},
            {"TQ", TaskType, "Q", "admin"},    {"TX", TaskType, nullptr, "owner"},
            {"PX", ProjectType, nullptr, "owner"},
        };
        for (const auto& entity : entities) {
            const QString label = QString::fromLatin1(entity.label);
            if (!addEntity(db, label, entity.type, guid(QString::fromLatin1(entity.creator)))
                || (entity.parent && !addChild(db, QString::fromLatin1(entity.parent), label)))
                return false;
        }
        return setPrivate(db, QStringLiteral("TX")) && setPrivate(db, QStringLiteral("PX"));
    }

    // An "open" task or project named label, created by creatorGuid (the administrator when
    // empty).
    bool addEntity(AppServer::Database* db, const QString& label, qint32 type, const QString& creatorGuid = QString())
    {
        const QString made = AppServer::Utility::SqlUtil(db).createEntity(
            nullptr, type, nullptr, nullptr, creatorGuid.isEmpty() ? TestServer::adminGuid() : creatorGuid);
        if (made.isEmpty())
            return false;
        insert(label, made);
        return setText(db, QStringLiteral("field_name_data"), label, label)
            && setStatus(db, label, QStringLiteral("open"));
    }

    // A user who logs in as label, with first and last name, holding rights globally and
    // contextRights on their contexts.
    bool addUser(AppServer::Database* db, const QString& label, const QStringList& names, const QStringList& rights,
                 const AccountUsers::ContextRights& contextRights = {})
    {
        const QString made = AccountUsers::createUser(db, label, password(), rights, contextRights);
        if (made.isEmpty())
            return false;
        insert(label, made);
        return setText(db, QStringLiteral("field_firstname_data"), label, names.value(0))
            && setText(db, QStringLiteral("field_lastname_data"), label, names.value(1));
    }
};
