#pragma once

// Thousands of time efforts, with the tasks and projects they are booked on, written into an
// account with a few bulk statements: for benchmarks that list or check efforts at scale. The
// rows are written as planned, without the overlap rule the server applies to a create; callers
// plan spans that suit what they measure.

#include "db/database.h"
#include "db/orvosqlquery.h"
#include "db/sqltransaction.h"
#include "schema/applicationids.h"
#include "schema/dbentitycache.h"
#include "schema/dbrelationcache.h"
#include "schema/sqlutil.h"
#include "support/sqlrows.h"
#include "support/testserver.h"
#include "timetracking/timeeffortserver.h"
#include "timetracking/timeeffortserversharedfunctionality.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariant>

// An entity to write in bulk: its guid, the entity linking to it (empty: none) and, for an
// effort, its span (an empty finish: a running effort).
struct PlannedEntity
{
    QString guid;
    QString source;
    QString start;
    QString finish;
};

struct EffortPlanAccount
{
    qint32 adminId = 0;
    qint32 childOption = 0;
    qint32 effortOption = 0;

    // The ids the bulk statements use; false when one is missing.
    bool readIds(AppServer::Database* db)
    {
        adminId = AppServer::DbEntityCache::instance()->entityIdFromGuid(TestServer::adminGuid(), db);
        childOption = AppServer::DbRelationCache::instance()->dbIdFromType(AppServer::LinkTypeIds::Child, db);
        effortOption = AppServer::DbRelationCache::instance()->dbIdFromType(
            AppServer::TimeEffortServer::EffortLinkType, db);
        return adminId != 0 && childOption != 0 && effortOption != 0;
    }

    // An effort on source from start, lasting seconds; 0 seconds leaves it running.
    static PlannedEntity plannedEffort(const QString& source, const QDateTime& start, qint64 seconds)
    {
        using Efforts = AppServer::TimeEffortServer::SharedFunctionality;
        return {QUuid::createUuid().toString(), source, Efforts::dateText(start),
                seconds > 0 ? Efforts::dateText(start.addSecs(seconds)) : QString()};
    }

    // The planned entities of type (the application's id) by creatorId, each with its display id
    // when the type has one, the link of option from its source and its dates, through a plan
    // table in one transaction: one statement per table.
    static bool writeEntities(AppServer::Database* db, qint32 type, qint32 creatorId, qint32 option,
                              const QList<PlannedEntity>& rows)
    {
        if (!SqlRows::run(db, QStringLiteral("CREATE TEMP TABLE bench_plan (n INTEGER PRIMARY KEY, guid TEXT,"
                                             " source TEXT, start TEXT, finish TEXT)")))
            return false;
        AppServer::SqlTransaction transaction(db);
        {
            AppServer::OrvoSqlQuery plan(db);
            if (!transaction.isActive()
                || !plan.prepare(QStringLiteral("INSERT INTO bench_plan VALUES (?, ?, ?, ?, ?)")))
                return false;
            for (int n = 0; n < rows.size(); ++n) {
                const PlannedEntity& row = rows.at(n);
                for (const QVariant& column : {QVariant(n), QVariant(row.guid), QVariant(row.source),
                                               QVariant(row.start), QVariant(row.finish)})
                    plan.addBindValue(column);
                if (!plan.exec())
                    return false;
            }
        }
        AppServer::DbEntityCache* entities = AppServer::DbEntityCache::instance();
        const QString fromPlan = QStringLiteral(" FROM bench_plan AS p CROSS JOIN entity_data AS e ON e.guid = p.guid");
        bool written =
            SqlRows::run(db, QStringLiteral("INSERT INTO entity_data (entity_type, creator, creationdate, guid, deleted)"
                                            " SELECT ?, ?, '2024-01-01 00:00:00', guid, 0 FROM bench_plan ORDER BY n"),
                         {entities->dbIdFromEntityType(type, db), creatorId})
            && (!entities->typeHasDisplayId(type)
                || SqlRows::run(db, "INSERT INTO field_displayid_data (entity_id) SELECT e.entity_id" + fromPlan
                                        + " ORDER BY p.n"))
            && SqlRows::run(db,
                            "INSERT INTO field_relative_data (entity_id, field_value_id, field_option_id,"
                            " field_context_id) SELECT s.entity_id, e.entity_id, ?, 0" + fromPlan
                                + " JOIN entity_data AS s ON s.guid = p.source",
                            {option});
        for (const QString& date : {QStringLiteral("start"), QStringLiteral("finish")})
            written = written
                && SqlRows::run(db, QStringLiteral("INSERT INTO field_%1date_data (entity_id, field_value)"
                                                   " SELECT e.entity_id, p.%1").arg(date)
                                        + fromPlan + QStringLiteral(" WHERE p.%1 IS NOT NULL").arg(date));
        return written && transaction.commit() && SqlRows::run(db, QStringLiteral("DROP TABLE bench_plan"));
    }

    // A project of the administrator with taskCount child tasks, whose guids go to tasks; empty
    // when a step failed.
    QString addProject(AppServer::Database* db, int taskCount, QStringList* tasks) const
    {
        const QString project = AppServer::Utility::SqlUtil(db).createEntity(nullptr, AppServer::EntityTypeIds::Project);
        QList<PlannedEntity> rows;
        for (int i = 0; i < taskCount; ++i)
            rows.append({QUuid::createUuid().toString(), project, QString(), QString()});
        if (project.isEmpty() || !writeEntities(db, AppServer::EntityTypeIds::Task, adminId, childOption, rows))
            return QString();
        for (const PlannedEntity& row : rows)
            tasks->append(row.guid);
        return project;
    }

    // The efforts, created by creatorId.
    bool addEfforts(AppServer::Database* db, qint32 creatorId, const QList<PlannedEntity>& efforts) const
    {
        return writeEntities(db, AppServer::TimeEffortServer::TimeEffortEntityType, creatorId, effortOption, efforts);
    }
};
