#pragma once

// The users beside Anna Berg that the task editor tests work with: Bert Kurz ("bkurz") may write
// tasks in P but create no project; Carla Ott ("cott") may only read P. Pass to
// TaskServerFixture::start(). Header-only.

#include "db/database.h"
#include "support/taskaccount.h"

inline bool addTaskEditorUsers(AppServer::Database* db, TaskAccount& account)
{
    const QString p = account.guid(QStringLiteral("P"));
    return account.addUser(db, QStringLiteral("bkurz"), {QStringLiteral("Bert"), QStringLiteral("Kurz")},
                           {QStringLiteral("login"), QStringLiteral("write_task")},
                           {{p, {QStringLiteral("read_context"), QStringLiteral("write_context")}}})
           && account.addUser(db, QStringLiteral("cott"), {QStringLiteral("Carla"), QStringLiteral("Ott")},
                              {QStringLiteral("login")}, {{p, {QStringLiteral("read_context")}}});
}
