#pragma once

// Projects, tasks, their work breakdown and the invoices that bill them, made through a
// logged-in session's own client modules, for tests that build invoices from them. Header-only
// and without Q_OBJECT.

#include "business/invoiceclient.h"
#include "foundation/datetimeutils.h"
#include "projects/projectclient.h"
#include "support/cachesessions.h"
#include "support/sqlrows.h"
#include "tasks/taskclient.h"
#include "wbs/wbsclient.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QVariantList>
#include <QVariantMap>

namespace InvoiceSources {

// A new project of the name; its guid, empty when the server made none.
inline QString createProject(CacheSessions::Desktop& desktop, const QString& name)
{
    QString guid;
    QObject context;
    desktop.request<AppServer::ProjectClient>(
        [&](AppServer::ProjectClient* module) {
            QObject::connect(module, &AppServer::ProjectClient::sigProjectCreated, &context,
                             [&guid](bool, const QString& made) { guid = made; });
            module->createProject({AppServer::EventData(QStringLiteral("name"), name)});
        },
        [&guid] { return !guid.isEmpty(); });
    return guid;
}

// A new task of the name; its guid, empty when the server made none.
inline QString createTask(CacheSessions::Desktop& desktop, const QString& name)
{
    QString guid;
    QObject context;
    desktop.request<AppServer::TaskClient>(
        [&](AppServer::TaskClient* module) {
            QObject::connect(module, &AppServer::TaskClient::sigTaskCreated, &context,
                             [&guid](bool, const QString& made) { guid = made; });
            module->createTask({AppServer::EventData(QStringLiteral("name"), name)});
        },
        [&guid] { return !guid.isEmpty(); });
    return guid;
}

// The task's start and finish (each only when valid), written as rows: the server keeps both
// to itself.
inline bool setTaskDates(AppServer::Database* db, const QString& task, const QDateTime& start,
                         const QDateTime& finish = {})
{
    const auto write = [db, &task](const QString& table, const QDateTime& value) {
        return !value.isValid()
               || SqlRows::run(db,
                               QStringLiteral("INSERT OR REPLACE INTO %1 (entity_id, field_value)"
                                              " SELECT entity_id, ? FROM entity_data WHERE guid = ?").arg(table),
                               {utcDateTimeToString(value.toUTC()), task});
    };
    return write(QStringLiteral("field_startdate_data"), start) && write(QStringLiteral("field_finishdate_data"), finish);
}

// One part to put under a project: {guid, name, "task" or "project"}.
inline QJsonObject part(const QString& guid, const QString& name, const QString& type)
{
    return QJsonObject{{QStringLiteral("guid"), guid},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("entityType"), type},
                       {QStringLiteral("action"), QStringLiteral("add")}};
}

// Puts the parts under the project, in their order; true once the server stored it.
inline bool attach(CacheSessions::Desktop& desktop, const QString& project, const QJsonArray& parts)
{
    const QJsonObject root{{QStringLiteral("guid"), project},
                           {QStringLiteral("entityType"), QStringLiteral("project")},
                           {QStringLiteral("children"), parts}};
    const QJsonObject tree{{QStringLiteral("metaInfo"), QJsonObject{{QStringLiteral("version"), 1}}},
                           {QStringLiteral("rootNode"), root}};
    bool stored = false;
    QObject context;
    desktop.request<AppServer::WbsClient>(
        [&](AppServer::WbsClient* module) {
            QObject::connect(module, &AppServer::WbsClient::saveTreeResult, &context,
                             [&stored](const QJsonObject& errorInfo) {
                                 stored = errorInfo.value(QStringLiteral("success")).toBool();
                             });
            module->saveTree(tree);
        },
        [&stored] { return stored; });
    return stored;
}

// The work breakdown below guid as the server answers it, with the asked additional properties.
inline QJsonObject tree(CacheSessions::Desktop& desktop, const QString& guid,
                        const QMap<QString, QStringList>& additional = {})
{
    QJsonObject answer;
    QObject context;
    desktop.request<AppServer::WbsClient>(
        [&](AppServer::WbsClient* module) {
            QObject::connect(module, &AppServer::WbsClient::loadTreeResult, &context,
                             [&answer](const QJsonObject&, const QJsonObject& result) { answer = result; });
            module->loadTree(guid, QString(), {}, {}, additional);
        },
        [&answer] { return !answer.isEmpty(); });
    return answer;
}

// An invoice in that status with one line billing the tasks; its guid, empty when none was made.
inline QString createBillingInvoice(CacheSessions::Desktop& desktop, const QString& status, const QStringList& tasks)
{
    const QVariantList lines{QVariantMap{
        {"name", QStringLiteral("Abrechnung")},
        {"rate", 80.0},
        {"quantity", 1.0},
        {"lineItemReferences", QVariantMap{{"tasks", tasks}, {"projects", QStringList()}}}}};
    QString guid;
    QObject context;
    desktop.request<AppServer::InvoiceClient>(
        [&](AppServer::InvoiceClient* module) {
            QObject::connect(module, &AppServer::InvoiceClient::sigInvoiceCreated, &context,
                             [&guid](const QString& made) { guid = made; });
            module->createInvoice(AppServer::InvoiceClient::Invoice,
                                  {AppServer::EventData(QStringLiteral("status"), status),
                                   AppServer::EventData(QStringLiteral("lineItems"), lines)});
        },
        [&guid] { return !guid.isEmpty(); });
    return guid;
}

} // namespace InvoiceSources
