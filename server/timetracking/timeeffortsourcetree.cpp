#include "timeeffortsourcetree.h"

#include "db/orvosqlquery.h"
#include "relations/linkserverquerytype.h"
#include "schema/applicationids.h"
#include "schema/dbentitycache.h"
#include "schema/dbrelationcache.h"
#include "schema/entitybatch.h"
#include "schema/linktype.h"
#include "session/session.h"

#include <QSet>

namespace AppServer {

namespace {

// The live child links of a level's parents, in the link store's order per parent. %1: the
// column of the parent, %2: that of the child, %3: the order of one parent's rows. The links
// drive the statement through the IN list and the child's type comes from a scalar look-up:
// joined to the id table and the entities, the account's statistics (the template's, far too
// small) let SQLite put Bloom filters before the joins, each built by reading every child link
// and every entity of the account, which cost more than the walk itself on large accounts.
const QString ChildLinksSql = QStringLiteral(
    "SELECT parent, child, type FROM (SELECT link.%1 AS parent, link.%2 AS child, link.field_context_id AS context,"
    " link.rowid AS stored, (SELECT entity_type FROM entity_data WHERE entity_id = link.%2 AND deleted = 0) AS type"
    " FROM field_relative_data AS link WHERE link.field_option_id = ? AND link.%1 IN (SELECT v FROM $ids))"
    " WHERE type IN (?, ?) ORDER BY parent, %3");

bool hasChildren(qint32 entityType)
{
    return entityType == EntityTypeIds::Task || entityType == EntityTypeIds::Project;
}

} // namespace

TimeEffortSourceTree::TimeEffortSourceTree(Session* session)
    : m_session(session)
{
}

bool TimeEffortSourceTree::walk(const QString& rootGuid, QVector<qint32>& objects)
{
    Database* db = databaseOf(m_session);
    if (!db)
        return false;
    DbEntityCache* entities = DbEntityCache::instance();
    const qint32 root = entities->entityIdFromGuid(rootGuid, db);
    if (root <= 0)
        return true;
    m_types.insert(root, entities->entityTypeIdFromGuid(rootGuid, db));
    QVector<qint32> level{root};
    while (!level.isEmpty()) {
        QVector<qint32> next;
        if (!readLevel(level, next))
            return false;
        level = std::move(next);
    }
    objects = depthFirst(root);
    return true;
}

bool TimeEffortSourceTree::readLevel(const QVector<qint32>& level, QVector<qint32>& next)
{
    QVector<qint32> parents;
    for (qint32 entityId : level) {
        if (hasChildren(m_types.value(entityId)))
            parents.append(entityId);
    }
    if (parents.isEmpty())
        return true;
    Database* db = databaseOf(m_session);
    DbEntityCache* entities = DbEntityCache::instance();
    const qint32 taskType = entities->dbIdFromEntityType(EntityTypeIds::Task, db);
    const qint32 projectType = entities->dbIdFromEntityType(EntityTypeIds::Project, db);
    const LinkServerQueryType child(LinkTypeIds::Child);
    const QString sql = ChildLinksSql.arg(child.whereColumn(), child.joinColumn(),
                                          child.direction() == LinkType::Reverse
                                              ? QStringLiteral("stored")
                                              : QStringLiteral("child DESC, context DESC"));
    QHash<qint32, QVector<QPair<qint32, qint32>>> linked;
    const EntityBatch batch(m_session, parents);
    batch.forEachRow(sql, {DbRelationCache::instance()->dbIdFromType(LinkTypeIds::Child, db), taskType, projectType},
                     [&](const OrvoSqlQuery& row) {
                         const qint32 type = row.value(2).toInt() == taskType ? EntityTypeIds::Task
                                                                                : EntityTypeIds::Project;
                         linked[row.value(0).toInt()].append({row.value(1).toInt(), type});
                     });
    if (batch.hasFailed())
        return false;
    for (qint32 parent : parents) {
        const QVector<QPair<qint32, qint32>> links = linked.value(parent);
        // A task's child tasks; a project's child tasks before its child projects.
        QVector<qint32>& children = m_children[parent];
        for (qint32 type : {EntityTypeIds::Task, EntityTypeIds::Project}) {
            if (type == EntityTypeIds::Project && m_types.value(parent) != EntityTypeIds::Project)
                break;
            for (const auto& link : links) {
                if (link.second != type)
                    continue;
                children.append(link.first);
                if (!m_types.contains(link.first)) {
                    m_types.insert(link.first, link.second);
                    next.append(link.first);
                }
            }
        }
    }
    return true;
}

QVector<qint32> TimeEffortSourceTree::depthFirst(qint32 root) const
{
    // An explicit stack, so that a deep tree cannot exhaust the thread's stack; an object is
    // checked against the visited set when its turn comes, as a recursive walk would.
    QVector<qint32> order;
    QSet<qint32> visited;
    QVector<qint32> pending{root};
    while (!pending.isEmpty()) {
        const qint32 object = pending.takeLast();
        if (visited.contains(object))
            continue;
        visited.insert(object);
        order.append(object);
        const QVector<qint32> children = m_children.value(object);
        for (auto child = children.crbegin(); child != children.crend(); ++child) {
            if (!visited.contains(*child))
                pending.append(*child);
        }
    }
    return order;
}

} // namespace AppServer
