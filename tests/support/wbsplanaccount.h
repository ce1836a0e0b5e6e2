#pragma once

// Large work-breakdown trees for benchmarks and tests, written into an account with a few bulk
// statements before the server starts.
//
// A tree of size n is a root project with n / 100 sub-projects of 100 nodes each (n + 1 nodes
// with the root). A sub-project holds 9 tasks, spread over the branches "Planung", "Umsetzung",
// "Abnahme" and no branch (the tags are shared by all trees); each of them holds 2 tasks, and
// each of those 4: tasks three levels deep. Every node has a name, status, priority and colour
// (every seventh colour 0), and every node with children a stored order that is not the order of
// its links: branches "Umsetzung", none, "Planung", "Abnahme", children in reverse. One
// "Planung" task of the first sub-project (moved) stands first in the "Planung" order of the
// first and of the second sub-project, so that it may be moved between them without changing
// any order row.

#include "support/bulkfield.h"

#include "db/database.h"
#include "db/orvosqlquery.h"
#include "db/sqltransaction.h"
#include "schema/applicationids.h"
#include "schema/dbentitycache.h"
#include "schema/dbrelationcache.h"
#include "support/sqlrows.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QList>
#include <QStringList>
#include <QUuid>
#include <QVariant>
#include <QVector>

struct WbsPlanNode
{
    QString guid;
    bool project = false;
    int parent = -1;
    QString branch;
    QString name;
    QString status;
    QString priority;
    int color = 0;
    // In creation order, which is the order of their links.
    QList<int> children;
};

struct WbsPlan
{
    int size = 0;
    // In creation order; the root first, every node before its children.
    QVector<WbsPlanNode> nodes;
    // The task that may move, the sub-project holding it and the one it may move to.
    int moved = -1;
    int from = -1;
    int to = -1;
    // Every order row of the tree as [element, position, context, option, subcontext] (guids, ""
    // for none), as compact JSON text.
    QString orderRows;
};

struct WbsPlanAccount
{
    static constexpr int NodesPerSubProject = 100;
    static constexpr int FirstLevelTasks = 9;
    static constexpr int SecondLevelTasks = 2;
    static constexpr int ThirdLevelTasks = 4;
    // Branch names by the creation index of a first-level task (i % 4); "" is no branch.
    static inline const QStringList Branches{QStringLiteral("Planung"), QStringLiteral("Umsetzung"),
                                             QStringLiteral("Abnahme"), QString()};
    // The stored order of a project's branches.
    static inline const QStringList BranchOrder{QStringLiteral("Umsetzung"), QString(), QStringLiteral("Planung"),
                                                QStringLiteral("Abnahme")};
    static inline const QString MovedBranch = QStringLiteral("Planung");
    static inline const QStringList Statuses{"open", "pending", "closed", "review", "planned"};
    static inline const QStringList Priorities{"low", "normal", "high", "critical"};

    // The colour as the tree's documents write it: six hex digits, 0 as the default 008000.
    static QString colorText(int color)
    {
        return QString::number(color == 0 ? 0x8000 : color, 16).rightJustified(6, QLatin1Char('0'));
    }

    // The type and link numbers of db's account, and new guids for the branch tags; false when
    // one is missing.
    bool prepare(AppServer::Database* db)
    {
        using namespace AppServer;
        DbEntityCache* entities = DbEntityCache::instance();
        taskType = entities->dbIdFromEntityType(EntityTypeIds::Task, db);
        projectType = entities->dbIdFromEntityType(EntityTypeIds::Project, db);
        tagType = entities->dbIdFromEntityType(EntityTypeIds::Tag, db);
        childOption = DbRelationCache::instance()->dbIdFromType(LinkTypeIds::Child, db);
        branchOption = DbRelationCache::instance()->dbIdFromType(LinkTypeIds::Branch, db);
        for (const QString& branch : Branches) {
            if (!branch.isEmpty())
                tagGuids.insert(branch, QUuid::createUuid().toString());
        }
        return taskType != 0 && projectType != 0 && tagType != 0 && childOption != 0 && branchOption != 0;
    }

    // The tree of size nodes below its root, with its order rows; nothing written yet.
    WbsPlan planTree(int size) const
    {
        WbsPlan tree;
        tree.size = size;
        addNode(tree, true, -1, QString(), QStringLiteral("Wurzel %1").arg(size));
        for (int s = 0; s < size / NodesPerSubProject; ++s) {
            const int project = addNode(tree, true, 0, QString(), QStringLiteral("Teilprojekt %1").arg(s));
            for (int i = 0; i < FirstLevelTasks; ++i) {
                const QString label = QStringLiteral("%1.%2").arg(s).arg(i);
                const int first = addNode(tree, false, project, Branches.at(i % Branches.size()),
                                          QStringLiteral("Aufgabe ") + label);
                for (int j = 0; j < SecondLevelTasks; ++j) {
                    const int second =
                        addNode(tree, false, first, QString(), QStringLiteral("Aufgabe %1.%2").arg(label).arg(j));
                    for (int k = 0; k < ThirdLevelTasks; ++k)
                        addNode(tree, false, second, QString(),
                                QStringLiteral("Aufgabe %1.%2.%3").arg(label).arg(j).arg(k));
                }
            }
        }
        // The last-made "Planung" task of the first sub-project stands first in its order.
        tree.from = tree.nodes.at(0).children.at(0);
        tree.to = tree.nodes.at(0).children.at(1);
        for (int child : tree.nodes.at(tree.from).children) {
            if (tree.nodes.at(child).branch == MovedBranch)
                tree.moved = child;
        }
        tree.orderRows = QString::fromUtf8(QJsonDocument(orderRowsOf(tree)).toJson(QJsonDocument::Compact));
        return tree;
    }

    // The children of a node in the order stored for them; the moved task stands first in the
    // "Planung" orders of both sub-projects, whichever holds it.
    static QList<int> storedChildren(const WbsPlan& tree, int index)
    {
        const WbsPlanNode& node = tree.nodes.at(index);
        QList<int> ordered;
        if (!node.project || index == 0) {
            for (int k = node.children.size() - 1; k >= 0; --k)
                ordered.append(node.children.at(k));
            return ordered;
        }
        for (const QString& branch : BranchOrder) {
            if (branch == MovedBranch && (index == tree.from || index == tree.to))
                ordered.append(tree.moved);
            for (int k = node.children.size() - 1; k >= 0; --k) {
                const int child = node.children.at(k);
                if (child != tree.moved && tree.nodes.at(child).branch == branch)
                    ordered.append(child);
            }
        }
        return ordered;
    }

    // The branch tags and the trees through plan tables into the account's tables, one
    // statement each: entities, display ids, names (with their full-text rows), statuses,
    // priorities, colours, links and order rows.
    bool writeTrees(AppServer::Database* db, const QVector<const WbsPlan*>& trees) const
    {
        using namespace AppServer;
        if (!SqlRows::run(db, QStringLiteral("CREATE TEMP TABLE bench_plan (n INTEGER PRIMARY KEY, type INTEGER,"
                                             " guid TEXT, name TEXT, status TEXT, priority TEXT, color INTEGER)"))
            || !SqlRows::run(db, QStringLiteral("CREATE TEMP TABLE bench_links (parent TEXT, child TEXT,"
                                                " option INTEGER, context TEXT)"))
            || !SqlRows::run(db, QStringLiteral("CREATE TEMP TABLE bench_order (element TEXT, position INTEGER,"
                                                " context TEXT, option INTEGER, subcontext TEXT)")))
            return false;
        SqlTransaction transaction(db);
        if (!transaction.isActive() || !fillPlanTables(db, trees))
            return false;
        const QString fromPlan =
            QStringLiteral(" FROM bench_plan AS p CROSS JOIN entity_data AS e ON e.guid = p.guid");
        const bool written =
            SqlRows::run(db,
                         QStringLiteral("INSERT INTO entity_data (entity_type, creator, creationdate, guid, deleted)"
                                        " SELECT type, 1, '2024-01-01 00:00:00', guid, 0 FROM bench_plan ORDER BY n"))
            && SqlRows::run(db, "INSERT INTO field_displayid_data (entity_id) SELECT e.entity_id" + fromPlan
                                    + " ORDER BY p.n")
            && writeFieldInBulk(db, QStringLiteral("name"), "SELECT e.entity_id, p.name" + fromPlan)
            && SqlRows::run(db, "INSERT INTO field_status_data (entity_id, field_value_id) SELECT e.entity_id, o.id"
                                    + fromPlan + " JOIN field_status_options AS o ON o.field_value = p.status")
            && SqlRows::run(db, "INSERT INTO field_priority_data (entity_id, field_value_id) SELECT e.entity_id, o.id"
                                    + fromPlan + " JOIN field_priority_options AS o ON o.field_value = p.priority")
            && SqlRows::run(db, "INSERT INTO field_color_data (entity_id, field_value) SELECT e.entity_id, p.color"
                                    + fromPlan + " WHERE p.color IS NOT NULL")
            && SqlRows::run(db, QStringLiteral(
                                    "INSERT INTO field_relative_data (entity_id, field_value_id, field_option_id,"
                                    " field_context_id)"
                                    " SELECT pe.entity_id, ce.entity_id, l.option, IFNULL(xe.entity_id, 0)"
                                    " FROM bench_links AS l JOIN entity_data AS pe ON pe.guid = l.parent"
                                    " JOIN entity_data AS ce ON ce.guid = l.child"
                                    " LEFT JOIN entity_data AS xe ON xe.guid = l.context"))
            && SqlRows::run(db, QStringLiteral(
                                    "INSERT INTO field_order_data (entity_id, field_value_id, field_context_id,"
                                    " field_relative_option_id, field_subcontext_id) SELECT IFNULL(ee.entity_id, 0),"
                                    " o.position, ce.entity_id, o.option, IFNULL(se.entity_id, 0)"
                                    " FROM bench_order AS o JOIN entity_data AS ce ON ce.guid = o.context"
                                    " LEFT JOIN entity_data AS ee ON ee.guid = o.element"
                                    " LEFT JOIN entity_data AS se ON se.guid = o.subcontext"));
        return written && transaction.commit() && SqlRows::run(db, QStringLiteral("DROP TABLE bench_plan"))
               && SqlRows::run(db, QStringLiteral("DROP TABLE bench_links"))
               && SqlRows::run(db, QStringLiteral("DROP TABLE bench_order"));
    }

    qint32 taskType = 0;
    qint32 projectType = 0;
    qint32 tagType = 0;
    qint32 childOption = 0;
    qint32 branchOption = 0;
    // Branch name to its tag's guid.
    QHash<QString, QString> tagGuids;

private:
    static int addNode(WbsPlan& tree, bool project, int parent, const QString& branch, const QString& name)
    {
        const int index = tree.nodes.size();
        WbsPlanNode node;
        node.guid = QUuid::createUuid().toString();
        node.project = project;
        node.parent = parent;
        node.branch = branch;
        node.name = name;
        node.status = Statuses.at(index % Statuses.size());
        node.priority = Priorities.at(index % Priorities.size());
        node.color = index % 7 == 0 ? 0 : (0x102030 + 7919 * index) & 0xffffff;
        tree.nodes.append(node);
        if (parent >= 0)
            tree.nodes[parent].children.append(index);
        return index;
    }

    // Every order row of the tree: for each node with children its branch order (tag guids, ""
    // for no branch) and the order of its children in each branch.
    QJsonArray orderRowsOf(const WbsPlan& tree) const
    {
        QJsonArray rows;
        for (int index = 0; index < tree.nodes.size(); ++index) {
            const QList<int> children = storedChildren(tree, index);
            if (children.isEmpty())
                continue;
            const QString context = tree.nodes.at(index).guid;
            QStringList branches;
            for (int child : children) {
                if (!branches.contains(tree.nodes.at(child).branch))
                    branches.append(tree.nodes.at(child).branch);
            }
            for (int position = 0; position < branches.size(); ++position)
                rows.append(
                    QJsonArray{tagGuids.value(branches.at(position)), position, context, childOption, QString()});
            for (const QString& branch : qAsConst(branches)) {
                int position = 0;
                for (int child : children) {
                    if (tree.nodes.at(child).branch == branch)
                        rows.append(QJsonArray{tree.nodes.at(child).guid, position++, context, branchOption,
                                               tagGuids.value(branch)});
                }
            }
        }
        return rows;
    }

    // The tags, nodes, links and order rows into the temporary plan tables.
    bool fillPlanTables(AppServer::Database* db, const QVector<const WbsPlan*>& trees) const
    {
        AppServer::OrvoSqlQuery plan(db);
        AppServer::OrvoSqlQuery link(db);
        AppServer::OrvoSqlQuery order(db);
        if (!plan.prepare(QStringLiteral("INSERT INTO bench_plan VALUES (?, ?, ?, ?, ?, ?, ?)"))
            || !link.prepare(QStringLiteral("INSERT INTO bench_links VALUES (?, ?, ?, ?)"))
            || !order.prepare(QStringLiteral("INSERT INTO bench_order VALUES (?, ?, ?, ?, ?)")))
            return false;
        int n = 0;
        const auto add = [&](const QVariantList& columns) {
            plan.addBindValue(n++);
            for (const QVariant& column : columns)
                plan.addBindValue(column);
            return plan.exec();
        };
        const auto run = [](AppServer::OrvoSqlQuery& query, const QVariantList& columns) {
            for (const QVariant& column : columns)
                query.addBindValue(column);
            return query.exec();
        };
        const QVariant none(QVariant::String);
        for (const QString& branch : Branches) {
            if (!branch.isEmpty()
                && !add({tagType, tagGuids.value(branch), branch, none, none, QVariant(QVariant::Int)}))
                return false;
        }
        for (const WbsPlan* tree : trees) {
            for (const WbsPlanNode& node : tree->nodes) {
                if (!add({node.project ? projectType : taskType, node.guid, node.name, node.status, node.priority,
                          node.color}))
                    return false;
                if (node.parent < 0)
                    continue;
                const WbsPlanNode& parent = tree->nodes.at(node.parent);
                if (!run(link, {parent.guid, node.guid, childOption, QString()})
                    || (parent.project && !run(link, {parent.guid, node.guid, branchOption, tagGuids.value(node.branch)})))
                    return false;
            }
            for (const QJsonValue& row : QJsonDocument::fromJson(tree->orderRows.toUtf8()).array()) {
                const QJsonArray columns = row.toArray();
                if (!run(order, {columns.at(0).toString(), columns.at(1).toInt(), columns.at(2).toString(),
                                 columns.at(3).toInt(), columns.at(4).toString()}))
                    return false;
            }
        }
        return true;
    }
};
