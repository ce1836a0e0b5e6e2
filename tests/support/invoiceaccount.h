#pragma once

// The invoice module over the wire: a TaskServerFixture that serves "InvoiceServer" to the
// sessions "admin", "clerk" (Clara Kasse: login and write_invoice, no context right, so every
// task and project is hers to read) and "none" (login only), each listening to the invoice
// pushes and to the task and project change pushes. The fixture's marker stays a task, changed
// through the task module, so that settling never writes an invoice.
//
// Documents, businesses and customers of a test are written as rows, apart from the server:
// before it starts (inside the fixture's preparation) or on the fixture's own connection.
// Header-only.

#include "db/database.h"
#include "schema/sqlutil.h"
#include "support/sqlrows.h"
#include "support/taskserverfixture.h"

#include <QString>
#include <QStringList>

namespace InvoiceAccount {

constexpr qint32 InvoiceType = 14;
constexpr qint32 OfferType = 15;
constexpr qint32 CustomerType = 17;
constexpr qint32 BusinessType = 18;

inline QString module() { return QStringLiteral("InvoiceServer"); }
inline QString invoiceCreated() { return QStringLiteral("InvoiceServer;InvoiceCreate;InvoiceCreated"); }
inline QString invoiceModified() { return QStringLiteral("InvoiceServer;InvoiceSetProperties;InvoiceModified"); }
inline QString taskModified() { return TaskServerFixture::modified(); }
inline QString projectModified() { return QStringLiteral("ProjectServer;ProjectSetProperties;ProjectModified"); }

// Serve the invoice module to admin, clerk and none.
inline void serve(TaskServerFixture::Setup& setup)
{
    setup.module = module();
    setup.markerModule = QStringLiteral("TaskServer");
    setup.pushIds = QStringList{invoiceCreated(), invoiceModified(), taskModified(), projectModified()};
    setup.sessions = QStringList{QStringLiteral("admin"), QStringLiteral("clerk"), QStringLiteral("none")};
}

inline bool addClerk(AppServer::Database* db, TaskAccount& account)
{
    return account.addUser(db, QStringLiteral("clerk"), {QStringLiteral("Clara"), QStringLiteral("Kasse")},
                           {QStringLiteral("login"), QStringLiteral("write_invoice")});
}

// An entity of type named name (no name row when empty), created by the administrator.
inline bool addEntity(AppServer::Database* db, AccountLabels& account, const QString& label, qint32 type,
                      const QString& name)
{
    const QString made = AppServer::Utility::SqlUtil(db).createEntity(nullptr, type, nullptr, nullptr,
                                                                      TestServer::adminGuid());
    if (made.isEmpty())
        return false;
    account.insert(label, made);
    return name.isEmpty() || account.setText(db, QStringLiteral("field_name_data"), label, name);
}

// An invoice or offer named as its label, in that status.
inline bool addDocument(AppServer::Database* db, AccountLabels& account, const QString& label, qint32 type,
                        const QString& status)
{
    return addEntity(db, account, label, type, label) && account.setStatus(db, label, status);
}

// A "related" link row from the document to its business or customer.
inline bool relate(AppServer::Database* db, const AccountLabels& account, const QString& document,
                   const QString& to)
{
    return SqlRows::run(db,
                        QStringLiteral("INSERT INTO field_relative_data (entity_id, field_value_id, field_option_id,"
                                       " field_context_id) SELECT a.entity_id, b.entity_id, o.id, 0"
                                       " FROM entity_data a, entity_data b, field_relative_options o"
                                       " WHERE a.guid = ? AND b.guid = ? AND o.field_value = 'related'"),
                        {account.guid(document), account.guid(to)});
}

} // namespace InvoiceAccount
