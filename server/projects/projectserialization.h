#pragma once

#include "serialization/serialdocument.h"
#include "tasks/taskserialization.h"

#include <QJsonObject>
#include <QString>

namespace AppServer {

// The export and import handlers of projects (type 8), registered by
// ProjectServer::registerSerializationHandlers(). A project travels without guids with its work
// breakdown: a list of branches (named by their tags; the untagged branch has the empty name),
// each with the objects of its tasks (the task handlers) and sub-projects (these handlers), so
// that templates and duplicates rebuild the whole structure with new guids.
//
// Both walks stop at MaxTreeDepth levels of sub-projects below the project they start from.

// The selected properties of the project (by default "name", "displayId", "responsibleUser",
// "creator", "creationDate", "status", "priority", "annotation", "tags", "privateObject",
// "color", "estimatedDuration", "branches", "subscribedUsers"). Only what the document's user may
// read is shown: a project it may not read exports {}, unreadable tasks and sub-projects are left
// out of their branches. Branches come in the project's stored child order, those of equal
// position by subcontext id; every branch link is read; members follow the branch's stored
// order, those without a position after the listed ones in link order. Writes nothing.
QJsonObject exportProjectEntity(SerialDocument* document, const QString& guid,
                                const SerialDocument::PropertySelection& selection);

// Creates a new project, with its branches, tasks and sub-projects, from the object inside one
// savepoint and returns its guid; a null text when it failed, with nothing of it left and the
// reason logged as "errorCode =": 0 no "write_project", 1 a tag could not be imported or
// attached, 2 a task's import failed, 3 the project could not be made, 4 a sub-project's import
// failed (also one deeper than MaxTreeDepth), 5 a branch tag could not be made, 6 the members
// could not be linked as children, 7 nor as branch members, 8 a branch could not be ordered,
// 9 nor the branch list, 10 the subscribers could not be linked, 11 name, priority or status read
// back empty. The default set is the export's without "displayId", "creator", "creationDate" and
// "status", with "startDate" and "finishDate". Branch tags are found by name and made only with
// "write_tags"; without it a branch stays untagged. Users are only found, never changed without
// "write_user" (not even the importer's own user): subscribers by "name" when they carry one,
// else by "username" through the user handler. The instructions add and remove tags
// ("tag"/"tags", removal by "name") and subscribers ("user"/"subscribedUsers", removal by
// "username" or "name") and reach every task and sub-project of the tree, as does
// "setProperties". What the document alone decides (a
// project or task of the tree left without name, priority or status, sub-projects or child
// tasks nested too deep, tasks without "write_task") refuses it before its savepoint, with the
// code above and nothing written; so does a tag the importer may not make or a tag without name,
// where the import goes through ProjectImportRows.
QString importProjectEntity(SerialDocument* document, const QJsonObject& object,
                            const SerialDocument::PropertySelection& selection,
                            const SerialDocument::ModifyInstructions& instructions);

namespace ProjectSerialization {
// Levels of sub-projects below the project an export or import starts from.
constexpr int MaxTreeDepth = TaskSerialization::MaxTreeDepth;

// The properties importProjectEntity takes from a project with this selection (its defaults
// when the selection names none for projects).
QSet<QString> importedProperties(const SerialDocument::PropertySelection& selection);

// Whether importProjectEntity writes the trees ProjectImportRows covers in one statement per
// table (the default), holding the database lock only for those writes; off, every tree goes
// entity by entity. Tests compare the two; process-wide, set it while no import runs.
void setRowImport(bool enabled);
} // namespace ProjectSerialization

} // namespace AppServer
