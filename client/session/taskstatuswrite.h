#pragma once

#include "framework/tasksemantics.h"

#include <QString>

class AsyncResult;
class SessionObject;

// Sets a task's status on the server for a row or a list that shows it. The result succeeds once
// the server confirmed the write; a refusal (a reader's change: the access-denied code) or a
// time-out fails it with its own code, and a lost connection finishes it without success.
//
// GUI thread; the owner is busy while a request runs and parents the result.
class TaskStatusWrite
{
public:
    static AsyncResult* send(SessionObject* owner, const QString& taskGuid, TaskSemantics::Status status);
};
