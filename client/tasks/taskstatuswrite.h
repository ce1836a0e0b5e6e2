#pragma once

#include "tasks/tasksemantics.h"

#include <QString>

class AsyncResult;
class SessionObject;

// Sets a task's status on the server for a row or a list that shows it. The server confirms a
// write that its context filter dropped for a reader without storing anything, so the status is
// read back: the result succeeds only when the task then holds the status, and fails with the
// access-denied code when it does not. A refusal or time-out fails it with its own code.
//
// GUI thread; the owner is busy while a request runs and parents the result.
class TaskStatusWrite
{
public:
    static AsyncResult* send(SessionObject* owner, const QString& taskGuid, TaskSemantics::Status status);

private:
    static void confirmStored(SessionObject* owner, AsyncResult* result, const QString& taskGuid,
                              const QString& wanted);
};
