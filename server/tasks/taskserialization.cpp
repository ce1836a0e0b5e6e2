/*
 * Turns task trees into JSON objects and builds tasks from such objects. An export has one
 * TaskTreeReads load all requested trees first and then walks each from its root, with exportTask
 * and exportChildren calling each other one level deeper at a time. An import creates a task, then
 * its actions and child tasks depth first, links them, and reports a failure up through each
 * parent to the root, which holds the only savepoint. Both walks, and the check that predicts a
 * failing import, count depth from 0 at the starting task and share one limit.
 */
#include "taskserialization.h"

#include "access/accessvalidator.h"
#include "db/sqlsavepoint.h"
#include "generic/genericserver.h"
#include "schema/applicationids.h"
#include "schema/propertyaccess.h"
#include "schema/propertyids.h"
#include "schema/sqlutil.h"
#include "serialization/serializer.h"
#include "session/session.h"
#include "tasks/entitytreeserialization.h"
#include "tasktreereads.h"

#include <QDebug>
#include <QJsonArray>
#include <QSet>

#include <optional>

namespace AppServer {

namespace {

using Selection = SerialDocument::PropertySelection;
using Tree = EntityTreeSerialization;

// Named as the log lines of the import have always shown it, whatever the compiler makes of
// the declaration.
const char ImportSignature[] = "QString AppServer::importTaskEntity(AppServer::SerialDocument *, QJsonObject, "
                               "QHash<EntityType::Id, QSet<QString>>, SerialDocument::ModifyInstructions)";

const QString ChildTasksKey = QStringLiteral("childTasks");
const QString EffortsKey = QStringLiteral("efforts");
const QString ActionsKey = QStringLiteral("actions");
const QString ParentProjectKey = QStringLiteral("parentProject");

QSet<QString> exportDefaults()
{
    return {QStringLiteral("name"), QStringLiteral("displayId"), QStringLiteral("responsibleUser"),
            QStringLiteral("creator"), QStringLiteral("creationDate"), QStringLiteral("status"),
            QStringLiteral("priority"), QStringLiteral("annotation"), QStringLiteral("tags"), QStringLiteral("color"),
            QStringLiteral("estimatedDuration"), ActionsKey, ChildTasksKey, QStringLiteral("subscribedUsers")};
}

// Also the defaults of importedProperties and failsForCertain: all three must start from the same
// set, or the prediction would judge other properties than the import takes.
QSet<QString> importDefaults()
{
    return {QStringLiteral("name"), QStringLiteral("responsibleUser"), QStringLiteral("priority"),
            QStringLiteral("annotation"), QStringLiteral("tags"), QStringLiteral("color"),
            QStringLiteral("estimatedDuration"), ActionsKey, ChildTasksKey, QStringLiteral("subscribedUsers")};
}

// A task's child order is stored under the branch option.
qint32 childOrderOption(Session* session)
{
    return Tree::orderOption(session, LinkTypeIds::Branch);
}

// The selected names of every task of an export; a task whose child tasks are exported names no
// parent project.
QSet<QString> exportNames(const Selection& selection)
{
    // Depends on the selection alone, so the set given to TaskTreeReads before the walk and the
    // one computed for each task during it are equal. If they differed, the walk could ask for
    // values that were not loaded.
    QSet<QString> names = Tree::selectedProperties(selection, EntityTypeIds::Task, exportDefaults());
    // A selection of "name" and "parentProject" keeps both; adding "childTasks" to it drops
    // "parentProject".
    if (names.contains(ChildTasksKey))
        names.remove(ParentProjectKey);
    return names;
}

QJsonObject exportTask(SerialDocument* document, TaskTreeReads& reads, const QString& guid,
                       const Selection& selection, int depth, QSet<QString>& visited);

QJsonArray exportChildren(SerialDocument* document, TaskTreeReads& reads, const QString& guid,
                          const QStringList& children, const Selection& selection, int depth, QSet<QString>& visited)
{
    QJsonArray array;
    // depth is the parent's. A task at depth 256 is still exported, but with an empty
    // "childTasks"; the import refuses children from the same depth on, so an exported tree is
    // never too deep to be imported.
    if (depth >= TaskSerialization::MaxTreeDepth) {
        qDebug() << "exportTaskEntity: child tasks of" << guid << "left out below depth" << depth;
        return array;
    }
    for (const QString& child : children) {
        const QJsonObject object = exportTask(document, reads, child, selection, depth + 1, visited);
        // Empty means unreadable or already exported in this tree. Any other child has at least
        // its own "childTasks" key, since the selection that led here holds for it too.
        if (!object.isEmpty())
            array.append(object);
    }
    return array;
}

// A cycle or a shared child comes once per tree: visited holds the tasks already exported.
QJsonObject exportTask(SerialDocument* document, TaskTreeReads& reads, const QString& guid,
                       const Selection& selection, int depth, QSet<QString>& visited)
{
    if (visited.contains(guid))
        return {};
    const TaskTreeReads::Task task = reads.task(guid);
    if (!task.readable)
        return {};
    // Marked before the children are walked: with A above B and B above A, the second visit to A
    // then returns an empty object and is left out. Marked afterwards, the loop would be unrolled
    // down to MaxTreeDepth.
    visited.insert(guid);
    QSet<QString> names = exportNames(selection);
    QJsonObject result = task.values;
    if (Serializer::consumeProperty(names, ChildTasksKey))
        result.insert(ChildTasksKey, exportChildren(document, reads, guid, task.children, selection, depth, visited));
    if (Serializer::consumeProperty(names, EffortsKey))
        result.insert(EffortsKey, Tree::exportAll(document, TaskTreeReads::EffortEntityType, task.efforts, selection));
    if (Serializer::consumeProperty(names, ActionsKey))
        result.insert(ActionsKey, Tree::exportAll(document, EntityTypeIds::Action, task.actions, selection));
    if (Serializer::consumeProperty(names, ParentProjectKey)) {
        // Reached only when child tasks are not exported, hence for requested tasks and never for
        // nested ones. The first linked project is taken; without one the key stays, holding an
        // empty object.
        const QStringList parents =
            Tree::linkedGuids(document->session(), guid, LinkTypeIds::Parent, {EntityTypeIds::Project});
        result.insert(ParentProjectKey, parents.isEmpty() ? QJsonObject()
                                                          : Serializer(document, EntityTypeIds::Project, selection)
                                                                .exportEntity(parents.first()));
    }
    Tree::exportReferences(document, task.references, names, result, selection);
    return result;
}

// Each failure is thrown as an ErrorCodes value and ends in the catch below, which logs it and
// returns a null text. Callers test for an empty guid.
QString importTask(SerialDocument* document, QJsonObject object, const Selection& selection,
                   const SerialDocument::ModifyInstructions& instructions, int depth)
{
    // The numbers appear in the log line, so changing one changes what a logged code means.
    enum ErrorCodes {
        NoWriteAccess = 0,
        CreateFailed = 1,
        TagImportFailed = 2,
        ActionImportFailed = 4,
        ActionLinkFailed = 5,
        ChildImportFailed = 6,
        ChildLinkFailed = 7,
        ChildOrderFailed = 8,
        SubscriptionLinkFailed = 9,
        IncompleteTask = 10,
    };
    Session* session = document->session();
    if (!session || !session->database())
        return QString();
    QSet<QString> names = Tree::selectedProperties(selection, EntityTypeIds::Task, importDefaults());
    try {
        // Comes before anything is created, and runs again for each child task, as the recursion
        // enters here.
        if (!AccessValidator::instance()->validateAccess(session->userGuid(), AccessTypeIds::WriteTask,
                                                         session->database()))
            throw NoWriteAccess;
        // A child task fails its parent, whose savepoint takes back the whole subtree: a savepoint
        // of its own would only cost, as SQLite copies every page written again into its in-memory
        // statement journal once per open savepoint and walks that journal at each statement end.
        std::optional<SqlSavepoint> savepoint;
        if (depth == 0) {
            savepoint.emplace(session->database());
            if (!savepoint->isActive())
                throw CreateFailed;
        }
        // Created first because tags, actions, child tasks and subscribers are attached to this
        // guid.
        const QString guid = Utility::SqlUtil(session).createEntity(session, EntityTypeIds::Task);
        if (guid.isEmpty())
            throw CreateFailed;
        PropertyAccess access(session, BundleIds::Task, guid, PropertyAccess::Local);

        if (!Tree::importTags(document, guid, names, object, selection, instructions, ImportSignature))
            throw TagImportFailed;
        Tree::importResponsibleUser(document, names, object, access, selection);
        Tree::importPriorityAndStatus(names, object, access);
        if (Serializer::consumeProperty(names, ActionsKey)) {
            Serializer serializer(document, EntityTypeIds::Action, selection);
            QStringList actions;
            // A missing or non-array value reads as an empty array, and an element that is no
            // object is handed on as an empty one.
            for (const QJsonValue& action : object.value(ActionsKey).toArray()) {
                actions.append(serializer.importEntity(action.toObject()));
                if (actions.last().isEmpty())
                    throw ActionImportFailed;
            }
            if (!Tree::linkAll(session, LinkTypeIds::Child, guid, actions))
                throw ActionLinkFailed;
        }
        if (Serializer::consumeProperty(names, ChildTasksKey)) {
            const QJsonArray elements = object.value(ChildTasksKey).toArray();
            // Tested before descending, which bounds the recursion. At depth 256 a task with an
            // empty or missing "childTasks" still passes, one with a single child fails.
            if (!elements.isEmpty() && depth >= TaskSerialization::MaxTreeDepth)
                throw ChildImportFailed;
            QStringList children;
            for (const QJsonValue& element : elements) {
                // The deeper call opens no savepoint, so what a failed child has already written
                // stays until the root's savepoint is undone. The failure must therefore reach the
                // root: a grandchild failing with code 2 logs 2, then its parent and the root log
                // 6 each.
                children.append(importTask(document, element.toObject(), selection, instructions, depth + 1));
                if (children.last().isEmpty())
                    throw ChildImportFailed;
            }
            if (!Tree::linkAll(session, LinkTypeIds::Child, guid, children))
                throw ChildLinkFailed;
            // Keeps the array's order as the stored child order, which the export follows. A task
            // without children stores none.
            if (!children.isEmpty()
                && !GenericServer::SharedFunctionality(session).setOrderData(guid, children,
                                                                              childOrderOption(session), 0))
                throw ChildOrderFailed;
        }
        if (!Tree::importSubscribers(document, guid, names, object, selection, instructions))
            throw SubscriptionLinkFailed;
        // Runs after priority and status have been set, because code 10 also stands for those
        // reading back empty.
        if (!Tree::importRemaining(session, guid, names, object, instructions, access))
            throw IncompleteTask;
        // Holds a value at depth 0 only. A child's guid is thus returned while its rows still
        // depend on the root's commit.
        if (savepoint && !savepoint->commit())
            throw CreateFailed;
        return guid;
    } catch (ErrorCodes errorCode) {
        // The savepoint is declared inside the try block, so it has already been destroyed
        // uncommitted when this line runs.
        qDebug() << ImportSignature << "errorCode =" << int(errorCode);
        return QString();
    }
}

} // namespace

QJsonObject exportTaskEntity(SerialDocument* document, const QString& guid, const Selection& selection)
{
    // The list is never empty here: the call below appends one object per guid, even for an
    // unreadable task.
    return exportTaskEntities(document, {guid}, selection).constFirst();
}

QVector<QJsonObject> exportTaskEntities(SerialDocument* document, const QStringList& guids,
                                        const Selection& selection)
{
    TaskTreeReads reads(document->session(), exportNames(selection));
    // Must precede the walk, which takes every task from reads. The limit is the one
    // exportChildren stops at.
    reads.readTrees(guids, TaskSerialization::MaxTreeDepth);
    QVector<QJsonObject> objects;
    objects.reserve(guids.size());
    for (const QString& guid : guids) {
        // New for each requested guid, so a task that belongs to two requested trees, or a guid
        // given twice, is exported in full each time.
        QSet<QString> visited;
        objects.append(exportTask(document, reads, guid, selection, 0, visited));
    }
    return objects;
}

QString importTaskEntity(SerialDocument* document, const QJsonObject& object, const Selection& selection,
                         const SerialDocument::ModifyInstructions& instructions)
{
    return importTask(document, object, selection, instructions, 0);
}

QSet<QString> TaskSerialization::importedProperties(const Selection& selection)
{
    return Tree::selectedProperties(selection, EntityTypeIds::Task, importDefaults());
}

// Follows the import's own conditions without touching the database, so a condition changed in
// importTask must be changed here as well. True may be returned only where the import is bound to
// fail.
bool TaskSerialization::failsForCertain(bool mayWriteTasks, const QJsonObject& object, const Selection& selection,
                                        const SerialDocument::ModifyInstructions& instructions, int depth)
{
    if (!mayWriteTasks)
        return true;
    const QSet<QString> names = Tree::selectedProperties(selection, EntityTypeIds::Task, importDefaults());
    // In the order the import meets them: the child tasks before the task's own values.
    if (names.contains(ChildTasksKey)) {
        // Looked at only when "childTasks" is selected: the import ignores unselected children, so
        // their defects must not count.
        const QJsonArray children = object.value(ChildTasksKey).toArray();
        if (!children.isEmpty() && depth >= MaxTreeDepth)
            return true;
        for (const QJsonValue& child : children) {
            // Passes true because the right to write tasks was settled on entry and is the same
            // for the whole tree.
            if (failsForCertain(true, child.toObject(), selection, instructions, depth + 1))
                return true;
        }
    }
    return Tree::lacksRequiredValue(names, object, instructions);
}

} // namespace AppServer
