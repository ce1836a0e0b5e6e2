#include "timeeffortsourcetree.h"

#include "relations/linkbatch.h"
#include "schema/applicationids.h"
#include "schema/dbentitycache.h"
#include "schema/entitybatch.h"
#include "session/session.h"

#include <QSet>

namespace AppServer {

namespace {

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
    const EntityBatch batch(m_session, parents);
    const LinkBatch::Lists lists =
        LinkBatch(batch).read(LinkTypeIds::Child, {EntityTypeIds::Task, EntityTypeIds::Project});
    if (batch.hasFailed())
        return false;
    for (qint32 parent : parents) {
        const QVector<LinkBatch::Linked> linked = lists.value(parent);
        // A task's child tasks; a project's child tasks before its child projects.
        QVector<qint32>& children = m_children[parent];
        for (qint32 type : {EntityTypeIds::Task, EntityTypeIds::Project}) {
            if (type == EntityTypeIds::Project && m_types.value(parent) != EntityTypeIds::Project)
                break;
            for (const LinkBatch::Linked& child : linked) {
                if (child.entityType != type)
                    continue;
                children.append(child.entityId);
                if (!m_types.contains(child.entityId)) {
                    m_types.insert(child.entityId, child.entityType);
                    next.append(child.entityId);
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
