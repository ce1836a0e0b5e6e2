#pragma once

// The business and customer modules over the wire: a TaskServerFixture whose sessions are the
// administrator, "clerk" (Clara Kasse: login and write_invoice), "keeper" (Karl Buch: login,
// write_invoice and write_user) and "none" (login only), each listening to the business and
// customer pushes. The fixture's marker stays a task, changed through the task module.
// Header-only.

#include "support/taskserverfixture.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace BusinessAccount {

constexpr qint32 CustomerType = 17;
constexpr qint32 BusinessType = 18;

inline QString businessModule() { return QStringLiteral("BusinessServer"); }
inline QString customerModule() { return QStringLiteral("CustomerServer"); }
inline QString businessCreated() { return QStringLiteral("BusinessServer;BusinessCreate;BusinessCreated"); }
inline QString businessModified() { return QStringLiteral("BusinessServer;BusinessSetProperties;BusinessModified"); }
inline QString customerCreated() { return QStringLiteral("CustomerServer;CustomerCreate;CustomerCreated"); }
inline QString customerModified() { return QStringLiteral("CustomerServer;CustomerSetProperties;CustomerModified"); }

// Serves both modules to admin, clerk, keeper and none; start the fixture with addUsers.
inline void serve(TaskServerFixture::Setup& setup)
{
    setup.module = businessModule();
    setup.markerModule = QStringLiteral("TaskServer");
    setup.pushIds = QStringList{businessCreated(), businessModified(), customerCreated(), customerModified(),
                     TaskServerFixture::modified()};
    setup.sessions = QStringList{QStringLiteral("admin"), QStringLiteral("clerk"), QStringLiteral("keeper"),
                      QStringLiteral("none")};
}

inline bool addUsers(AppServer::Database* db, TaskAccount& account)
{
    return account.addUser(db, QStringLiteral("clerk"), {QStringLiteral("Clara"), QStringLiteral("Kasse")},
                           {QStringLiteral("login"), QStringLiteral("write_invoice")})
        && account.addUser(db, QStringLiteral("keeper"), {QStringLiteral("Karl"), QStringLiteral("Buch")},
                           {QStringLiteral("login"), QStringLiteral("write_invoice"), QStringLiteral("write_user")});
}

// A request of the session to module, labels resolved inside the values.
inline RawAnswer ask(TaskServerFixture& fixture, const QString& session, const QString& module,
                     const QString& function, const QVariantMap& params)
{
    return fixture.peer(session).ask(module, function, fixture.account.resolved(params));
}

// The live entities of the type, as the sqlite3 shell counts them.
inline int countOf(const TaskServerFixture& fixture, qint32 type)
{
    return fixture
        .cell(QStringLiteral("SELECT count(*) FROM entity_data JOIN types_entity t ON t.id = entity_data.entity_type"
                             " WHERE t.entity_type = '%1' AND deleted = 0")
                  .arg(type == CustomerType ? QStringLiteral("customer") : QStringLiteral("business")))
        .toInt();
}

} // namespace BusinessAccount
