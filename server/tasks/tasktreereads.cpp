/*
 * Reads the selected data of task trees breadth first and keeps it by guid in m_tasks. readTrees
 * passes a large level to readLevel and reads a small or failed one through readOne; task answers
 * from m_tasks and falls back to readOne. Both paths must give the same result for a task, so a
 * change to one usually needs its counterpart in the other. An unreadable task is kept as a
 * default Task, whose empty child list ends the walk there.
 */
#include "tasktreereads.h"

#include "access/accessvalidator.h"
#include "relations/linkbatch.h"
#include "relations/orderstore.h"
#include "schema/applicationids.h"
#include "schema/dbrelationcache.h"
#include "schema/entitybatch.h"
#include "schema/propertyaccess.h"
#include "schema/propertyids.h"
#include "schema/sqlutil.h"
#include "serialization/serializer.h"
#include "session/session.h"

#include <QVector>

namespace AppServer {

namespace {
// Named apart from the helpers of other files that share a unity batch with this one.
namespace TaskTree {

const QString ChildTasksKey = QStringLiteral("childTasks");
const QString EffortsKey = QStringLiteral("efforts");
const QString ActionsKey = QStringLiteral("actions");
const QString ParentProjectKey = QStringLiteral("parentProject");

// Below this many tasks a level costs fewer statements read task by task than together.
constexpr int SmallestLevel = 8;

QStringList guidsOf(const QVector<LinkBatch::Linked>& linked)
{
    QStringList guids;
    guids.reserve(linked.size());
    for (const LinkBatch::Linked& entity : linked)
        guids.append(entity.guid);
    return guids;
}

} // namespace TaskTree
} // namespace

TaskTreeReads::TaskTreeReads(Session* session, const QSet<QString>& names)
    : m_session(session)
    , m_names(names)
    , m_children(names.contains(TaskTree::ChildTasksKey))
    , m_efforts(names.contains(TaskTree::EffortsKey))
    , m_actions(names.contains(TaskTree::ActionsKey))
{
    // What is left after removing the link and reference names is read as plain values.
    // parentProject has no flag of its own; m_names still holds it and goes to the reference reads
    // unreduced.
    QSet<QString> values = names;
    for (const QString& linked : {TaskTree::ChildTasksKey, TaskTree::EffortsKey, TaskTree::ActionsKey,
                                  TaskTree::ParentProjectKey})
        values.remove(linked);
    values.subtract(EntityTreeSerialization::referenceNames());
    m_valueNames = QStringList(values.cbegin(), values.cend());
}

void TaskTreeReads::readTrees(const QStringList& roots, int maxDepth)
{
    // A root that is already kept is not walked again, even when this call allows a greater depth.
    QStringList level = unknown(roots);
    // Depth 0 is the roots themselves, so maxDepth 2 reads roots, children and grandchildren, and
    // a negative maxDepth reads nothing.
    for (int depth = 0; depth <= maxDepth && !level.isEmpty(); ++depth) {
        // A small level, or one whose statement failed, is read task by task.
        if (level.size() < TaskTree::SmallestLevel || !readLevel(level)) {
            for (const QString& guid : qAsConst(level))
                m_tasks.insert(guid, readOne(guid));
        }
        // Unless "childTasks" was selected these lists stay empty and the walk ends after the
        // roots. Filtering through unknown also ends it when links form a cycle, since a task met
        // again is already kept.
        QStringList children;
        for (const QString& guid : qAsConst(level))
            children.append(m_tasks.value(guid).children);
        level = unknown(children);
    }
}

QStringList TaskTreeReads::unknown(const QStringList& guids) const
{
    // The list keeps the order while the set finds repeats: with B already kept, A, B, A, C gives
    // A, C.
    QStringList result;
    QSet<QString> listed;
    for (const QString& guid : guids) {
        if (!m_tasks.contains(guid) && !listed.contains(guid)) {
            result.append(guid);
            listed.insert(guid);
        }
    }
    return result;
}

TaskTreeReads::Task TaskTreeReads::task(const QString& guid)
{
    auto found = m_tasks.constFind(guid);
    // The task read here is kept too, unreadable or not, so a second call for the same guid reads
    // nothing.
    if (found == m_tasks.cend())
        found = m_tasks.insert(guid, readOne(guid));
    return found.value();
}

bool TaskTreeReads::readLevel(const QStringList& guids)
{
    PropertyAccess values(m_session, BundleIds::Task, PropertyAccess::Local);
    // The ids are matched to the guids by index; an id of 0 or less marks a guid that is left out
    // of the access check.
    const QVector<qint32> ids = values.entityIdsFromGuids(guids);
    QStringList tasks;
    for (int i = 0; i < guids.size(); ++i) {
        if (ids.at(i) > 0)
            tasks.append(guids.at(i));
    }
    // Deleted tasks are not among them either.
    const QStringList readableGuids =
        AccessValidator::instance()->contextAccessFilter(m_session, tasks, AccessTypeIds::ReadContext);
    // Looked up again for the filtered list, so that readableIds and readableGuids share their
    // indexes; the closing loop pairs them that way.
    const QVector<qint32> readableIds = values.entityIdsFromGuids(readableGuids);
    const EntityBatch batch(m_session, readableIds);

    QHash<qint32, QStringList> children;
    QHash<qint32, QStringList> efforts;
    QHash<qint32, QStringList> actions;
    const LinkBatch links(batch);
    if (m_children) {
        const LinkBatch::Lists linked = links.read(LinkTypeIds::Child, {EntityTypeIds::Task});
        // A task's child order is stored under the branch option.
        const QHash<qint32, OrderStore::OrderData> orders = OrderStore(m_session).getOrderDataOf(
            batch, DbRelationCache::instance()->dbIdFromType(LinkTypeIds::Branch, m_session->database()), 0);
        // The maps are keyed by entity id, not guid. A task without links has no entry and later
        // gets an empty list from value(id).
        for (auto it = linked.cbegin(); it != linked.cend(); ++it)
            children.insert(it.key(), exportOrder(TaskTree::guidsOf(it.value()), orders.value(it.key()).second));
    }
    if (m_efforts) {
        const LinkBatch::Lists linked = links.read(EffortLinkType, {EffortEntityType});
        for (auto it = linked.cbegin(); it != linked.cend(); ++it)
            efforts.insert(it.key(), TaskTree::guidsOf(it.value()));
    }
    if (m_actions) {
        const LinkBatch::Lists linked = links.read(LinkTypeIds::Child, {EntityTypeIds::Action});
        for (auto it = linked.cbegin(); it != linked.cend(); ++it)
            actions.insert(it.key(), enabledActions(TaskTree::guidsOf(it.value())));
    }
    const QHash<qint32, EntityTreeSerialization::References> references =
        EntityTreeSerialization::readReferencesOf(batch, BundleIds::Task, m_names);
    values.setProperties(m_valueNames);
    const QVector<QJsonObject> objects = values.readObjects(readableIds);
    // Checked before m_tasks is touched, so a failed level leaves no partial entries and readTrees
    // can read the same guids one by one.
    if (batch.hasFailed())
        return false;

    // Each requested guid gets an entry first, including those that are unreadable or not live;
    // otherwise unknown and task would treat them as unread and query them again.
    for (const QString& guid : guids)
        m_tasks.insert(guid, Task());
    for (int i = 0; i < readableIds.size(); ++i) {
        const qint32 id = readableIds.at(i);
        // The key was inserted just above, so this finds the existing entry and the reference
        // stays valid while it is filled.
        Task& task = m_tasks[readableGuids.at(i)];
        task.readable = true;
        task.children = children.value(id);
        task.efforts = efforts.value(id);
        task.actions = actions.value(id);
        task.references = references.value(id);
        task.values = objects.at(i);
    }
    return true;
}

TaskTreeReads::Task TaskTreeReads::readOne(const QString& guid) const
{
    Task task;
    // The null check must come first, as the later conditions use the session. A task failing any
    // of them is returned with readable false and everything else empty.
    if (!m_session || !Utility::SqlUtil(m_session).isLiveEntity(guid, EntityTypeIds::Task)
        || !AccessValidator::instance()->hasContextAccess(m_session, guid, AccessTypeIds::ReadContext))
        return task;
    task.readable = true;
    if (m_children) {
        task.children = exportOrder(
            EntityTreeSerialization::linkedGuids(m_session, guid, LinkTypeIds::Child, {EntityTypeIds::Task}),
            EntityTreeSerialization::storedOrder(
                m_session, guid, EntityTreeSerialization::orderOption(m_session, LinkTypeIds::Branch), 0));
    }
    if (m_efforts)
        task.efforts = EntityTreeSerialization::linkedGuids(m_session, guid, EffortLinkType, {EffortEntityType});
    if (m_actions) {
        task.actions = enabledActions(
            EntityTreeSerialization::linkedGuids(m_session, guid, LinkTypeIds::Child, {EntityTypeIds::Action}));
    }
    // One accessor bound to this task serves both the references and the plain values.
    PropertyAccess access(m_session, BundleIds::Task, guid, PropertyAccess::Local);
    task.references = EntityTreeSerialization::readReferences(m_session, guid, m_names, access);
    const QSet<QString> valueNames(m_valueNames.cbegin(), m_valueNames.cend());
    Serializer::exportProperties(valueNames, task.values, access);
    return task;
}

// Only enabled actions (value 0 or more) belong to a copy; disabled ones are history.
QStringList TaskTreeReads::enabledActions(const QStringList& actions) const
{
    // One accessor is moved from action to action. An action it cannot be set to is dropped; a
    // value of -1 is dropped and 0 is kept, and an unset value also counts as enabled because
    // toInt gives 0 for it.
    PropertyAccess value(m_session, BundleIds::Action, PropertyAccess::Local);
    QStringList enabled;
    for (const QString& action : actions) {
        if (value.setEntityFromGuid(action) && value.readValue(PropertyIds::Value).toInt() >= 0)
            enabled.append(action);
    }
    return enabled;
}

QStringList TaskTreeReads::exportOrder(QStringList children, const QStringList& order)
{
    // With the stored order C, A and the linked children A, B, A, C, the repeat goes first and the
    // result is C, A, B.
    children.removeDuplicates();
    return EntityTreeSerialization::listedFirst(order, children);
}

} // namespace AppServer
