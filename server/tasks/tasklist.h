#pragma once

#include "functions/serverfunction.h"

namespace AppServer {

// "TaskList" of the module "TaskServer": one page of tasks for the finders, a user's task
// lists, the requester's "relevant" work and the requester's active tasks.
//
// Request (every parameter optional):
//   "filterString"     free text (each word must begin a word of the name, or each a word of
//                      the explanation), or a whole number: the task with that display id,
//                      whatever its status, users, tags and mode conditions.
//   "offsetPosition"   rows to skip, 0..100000; "offsetCount" page size, 0..10000 (0: empty).
//   "filterStatus"     status names to include; unknown names are dropped. ParameterError when
//                      none is left, unless the filter is a display id (then every status).
//   "filterMode"       "relevant", "active", anything else the plain list (exact case).
//   "filterUserGuids"  responsible users, any of them (plain mode; relevant mode uses the
//                      requester).
//   "filterTagNames"   tag names; a task passes when as many of its tags match them (as
//                      phrases) as names are given.
//   "optionIgnoreProjectState", "optionIgnoreBlocked", "optionIgnoreStartDate" (relevant mode):
//                      drop the pending-project, closed-blocker and start-date conditions.
//   "findOnlyTop"      only tasks that are nobody's child.
//   "sortRole", "sortAsc"  "synopsis"/"name", "displayId", "status", "priority",
//                      "lastModifiedTime" (the requester's own); any other role is unsorted.
//   "requireWriteable" filter by write_context instead of read_context.
//   "properties"       task properties to return per object.
// "filterUserGuids" or "filterTagNames" longer than MaxListParameter answers ParameterError.
//
// Answer: "objects" (one map per task, in list order, "guid" plus the requested properties)
// and "moreData": true when the query filled the page before the access filter thinned it
// (so also for a count of 0). Deleted tasks and other users' private tasks never appear.
// The active mode lists the requester's favourite tasks (at most ActiveLimit); its text, user,
// tag, option and top filters have no effect, but a valid status set is still required.
class TaskList : public ServerFunction
{
    Q_OBJECT

public:
    // Longest accepted "filterUserGuids" or "filterTagNames".
    static constexpr int MaxListParameter = 10000;
    // Most favourite links read by the active mode.
    static constexpr int ActiveLimit = 1000;

    TaskList() = default;

    // "TaskList".
    static QString staticSignature();
    QString signature() const override;

    // The list that TaskList and ProjectList share, for tasks (EntityTypeIds::Task, with the
    // modes) or projects (EntityTypeIds::Project, the plain list with display ids below 0
    // selected too): sets "objects" and "moreData" on result. Raises the DispatchResult::
    // ResponseCode of a refusal or failure. Opens its own read transaction.
    static void answerList(RequestEvent* request, DispatchResult* result, qint32 entityTypeId);

public Q_SLOTS:
    // Answers requests only, synchronously, inside one read transaction; other events get no
    // answer.
    void onDoStuff(AppServer::ProtocolEvent* event) override;
};

} // namespace AppServer
