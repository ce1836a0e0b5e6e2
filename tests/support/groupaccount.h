#pragma once

// The groups the group tests add to a task account, and look-ups of a group list's contents.
//
// GroupAccount::addRoles adds the user "grouper" (who may write groups), the role "Vertrieb"
// with Anna Berg and Gina Rauch (may write tasks) and the role "Buchhaltung" with Olga Eigen
// (may write invoices), each labelled with its name. Header-only.

#include "db/database.h"
#include "support/accountusers.h"
#include "support/taskaccount.h"
#include "users/groupmember.h"
#include "users/grouplistbackend.h"

#include <QString>
#include <QStringList>

namespace GroupAccount {

// False when one of them could not be made.
inline bool addRoles(AppServer::Database* db, TaskAccount& account)
{
    const QString grouper = AccountUsers::createUser(db, QStringLiteral("grouper"), TaskAccount::password(),
                                                     {QStringLiteral("login"), QStringLiteral("write_groups")});
    const QString sales = AccountUsers::createGroup(db, QStringLiteral("Vertrieb"),
                                                    {account.guid("aberg"), account.guid("gina")},
                                                    {QStringLiteral("write_task")});
    const QString books = AccountUsers::createGroup(db, QStringLiteral("Buchhaltung"), {account.guid("owner")},
                                                    {QStringLiteral("write_invoice")});
    account.insert(QStringLiteral("grouper"), grouper);
    account.insert(QStringLiteral("Vertrieb"), sales);
    account.insert(QStringLiteral("Buchhaltung"), books);
    return !grouper.isEmpty() && !sales.isEmpty() && !books.isEmpty();
}

// The guids of the group's members, sorted.
inline QStringList memberGuids(const GroupObject* group)
{
    QStringList guids;
    for (const GroupMember* member : group->members()->items())
        guids.append(member->guid());
    guids.sort();
    return guids;
}

// The list's first group of that name; null when there is none.
inline GroupObject* byName(const GroupListBackend& list, const QString& name)
{
    for (GroupObject* group : list.groups()->items()) {
        if (group->name() == name)
            return group;
    }
    return nullptr;
}

} // namespace GroupAccount
