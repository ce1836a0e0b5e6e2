#pragma once

// The account of the task list benchmarks: 100 projects, each task the child of one of them
// (task i of project i % 100), named by two of 14 tree names and its number ("cedar maple
// 4711"), so that the two-word filter "cedar maple" finds about 1 % of the tasks; statuses open,
// pending, closed, review, open by i % 5 and priorities low, normal, high, critical by i % 4.
// For benchmarks that add the tests' folder to their include path.

#include "support/bulkfield.h"

#include "db/database.h"
#include "db/orvosqlquery.h"
#include "db/sqltransaction.h"
#include "schema/applicationids.h"
#include "schema/dbentitycache.h"
#include "schema/dbrelationcache.h"
#include "schema/sqlutil.h"
#include "support/sqlrows.h"

#include <QStringList>
#include <QUuid>
#include <QVariant>

struct BenchWordListAccount
{
    static constexpr int ProjectCount = 100;

    static QString taskName(int i)
    {
        static const QStringList words{"alder", "birch", "cedar", "dogwood", "elm", "fir", "ginkgo",
                                       "hazel", "ilex", "juniper", "kapok", "larch", "maple", "nutmeg"};
        const int count = words.size();
        return QStringLiteral("%1 %2 %3").arg(words.at(i % count), words.at((i / count) % count)).arg(i);
    }

    // The type and link numbers of db's account and its 100 projects; false when one is missing.
    bool prepare(AppServer::Database* db)
    {
        taskType = AppServer::DbEntityCache::instance()->dbIdFromEntityType(AppServer::EntityTypeIds::Task, db);
        childOption = AppServer::DbRelationCache::instance()->dbIdFromType(AppServer::LinkTypeIds::Child, db);
        AppServer::Utility::SqlUtil util(db);
        for (int i = 0; i < ProjectCount; ++i) {
            const QString project = util.createEntity(nullptr, AppServer::EntityTypeIds::Project);
            if (project.isEmpty())
                return false;
            projects << project;
        }
        return taskType != 0 && childOption != 0;
    }

    // Tasks first..last-1 through a plan table into the account's tables, one statement each:
    // entities, display ids, names (with their full-text rows), statuses, priorities and the
    // child links from their projects.
    bool addTasks(AppServer::Database* db, int first, int last) const
    {
        static const QStringList statuses{"open", "pending", "closed", "review", "open"};
        static const QStringList priorities{"low", "normal", "high", "critical"};
        if (!SqlRows::run(db, QStringLiteral("CREATE TEMP TABLE bench_plan (n INTEGER PRIMARY KEY, guid TEXT,"
                                             " name TEXT, status TEXT, priority TEXT, project TEXT)")))
            return false;
        AppServer::SqlTransaction transaction(db);
        {
            AppServer::OrvoSqlQuery plan(db);
            if (!transaction.isActive()
                || !plan.prepare(QStringLiteral("INSERT INTO bench_plan VALUES (?, ?, ?, ?, ?, ?)")))
                return false;
            for (int i = first; i < last; ++i) {
                for (const QVariant& column :
                     {QVariant(i), QVariant(QUuid::createUuid().toString()), QVariant(taskName(i)),
                      QVariant(statuses.at(i % statuses.size())), QVariant(priorities.at(i % priorities.size())),
                      QVariant(projects.at(i % ProjectCount))})
                    plan.addBindValue(column);
                if (!plan.exec())
                    return false;
            }
        }
        const QString fromPlan =
            QStringLiteral(" FROM bench_plan AS p CROSS JOIN entity_data AS e ON e.guid = p.guid");
        const bool written =
            SqlRows::run(db,
                         QStringLiteral("INSERT INTO entity_data (entity_type, creator, creationdate, guid, deleted)"
                                        " SELECT ?, 1, '2024-01-01 00:00:00', guid, 0 FROM bench_plan ORDER BY n"),
                         {taskType})
            && SqlRows::run(db, "INSERT INTO field_displayid_data (entity_id) SELECT e.entity_id" + fromPlan
                                    + " ORDER BY p.n")
            && writeFieldInBulk(db, QStringLiteral("name"), "SELECT e.entity_id, p.name" + fromPlan)
            && SqlRows::run(db, "INSERT INTO field_status_data (entity_id, field_value_id) SELECT e.entity_id, o.id"
                                    + fromPlan + " JOIN field_status_options AS o ON o.field_value = p.status")
            && SqlRows::run(db, "INSERT INTO field_priority_data (entity_id, field_value_id) SELECT e.entity_id, o.id"
                                    + fromPlan + " JOIN field_priority_options AS o ON o.field_value = p.priority")
            && SqlRows::run(db,
                            "INSERT INTO field_relative_data (entity_id, field_value_id, field_option_id,"
                            " field_context_id) SELECT pe.entity_id, e.entity_id, ?, 0"
                                + fromPlan + " JOIN entity_data AS pe ON pe.guid = p.project",
                            {childOption});
        return written && transaction.commit() && SqlRows::run(db, QStringLiteral("DROP TABLE bench_plan"));
    }

    qint32 taskType = 0;
    qint32 childOption = 0;
    QStringList projects;
};
