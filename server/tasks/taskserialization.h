#pragma once

#include "serialization/serialdocument.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVector>

namespace AppServer {

// The export and import handlers of tasks (type 7), registered by
// TaskServer::registerSerializationHandlers(). A task travels without guids: its tags, actions,
// users and child tasks go in as the objects of their own types' handlers, child tasks as a
// nested tree, so that templates and duplicates rebuild the whole tree with new guids.
//
// Both walks stop at MaxTreeDepth levels below the task they start from, so that neither
// stored data nor a crafted document can overflow a session thread's stack.

// The selected properties of the task (by default "name", "displayId", "responsibleUser",
// "creator", "creationDate", "status", "priority", "annotation", "tags", "color",
// "estimatedDuration", "actions", "childTasks", "subscribedUsers"; "efforts" and
// "parentProject" only when selected, and "parentProject" never below a task whose child tasks
// are exported). Only what the document's user may read is shown: a task it may not read
// exports {}, and its unreadable child tasks are left out. Child tasks follow the stored child
// order, those without a position after the listed ones in link order. Disabled actions are
// left out. Writes nothing.
QJsonObject exportTaskEntity(SerialDocument* document, const QString& guid,
                             const SerialDocument::PropertySelection& selection);
// exportTaskEntity of each guid, in the same order, with the trees of all of them read
// together: one statement per kind of value and tree level instead of one per task.
QVector<QJsonObject> exportTaskEntities(SerialDocument* document, const QStringList& guids,
                                        const SerialDocument::PropertySelection& selection);

// Creates a new task, with its child tasks, from the object inside one savepoint and returns
// its guid; a null text when it failed, with nothing of it left and the reason logged as
// "errorCode =": 0 no "write_task", 1 the task could not be made, 2 a tag could not be
// imported or attached, 4 an action could not be imported, 5 nor linked, 6 a child task's
// import failed (also a tree deeper than MaxTreeDepth), 7 the child tasks could not be linked,
// 8 nor ordered, 9 the subscribers could not be linked, 10 name, priority or status read back
// empty. The default set is the export's without "displayId", "creator", "creationDate" and
// "status": an imported task starts "open" and "normal" unless "status" or "priority" is
// selected. Users are only found, never changed without "write_user" of the importer (not even
// the importer's own user): subscribers by "name" when they carry one, else by "username"
// through the user handler.
// The instructions add and remove tags ("tag"/"tags", removal by "name") and subscribers
// ("user"/"subscribedUsers", removal by "username" or "name") on every task of the tree, and
// "setProperties" overrides the object's values on every task.
QString importTaskEntity(SerialDocument* document, const QJsonObject& object,
                         const SerialDocument::PropertySelection& selection,
                         const SerialDocument::ModifyInstructions& instructions);

namespace TaskSerialization {
// Levels of child tasks below the task an export or import starts from.
constexpr int MaxTreeDepth = 256;

// The properties importTaskEntity takes from a task with this selection (its defaults when the
// selection names none for tasks).
QSet<QString> importedProperties(const SerialDocument::PropertySelection& selection);

// Whether importTaskEntity would fail on the object for certain, lying depth levels below the
// task an import starts from, judged from the document alone before anything is written:
// mayWriteTasks (the importer's "write_task") false, child tasks below MaxTreeDepth, or a task
// of the tree without name, priority or status (EntityTreeSerialization::lacksRequiredValue).
// False says only that the import may succeed. Recurses at most MaxTreeDepth levels.
bool failsForCertain(bool mayWriteTasks, const QJsonObject& object, const SerialDocument::PropertySelection& selection,
                     const SerialDocument::ModifyInstructions& instructions, int depth = 0);
} // namespace TaskSerialization

} // namespace AppServer
