#include "tasksemantics.h"

#include "schema/prioritydb.h"
#include "schema/statusdb.h"

#include <utility>

TaskSemantics::TaskSemantics()
{
    // Registry ids of the application definition; a later name replaces an earlier equal one.
    const std::pair<int, Priority> priorities[] = { {1, Low}, {2, Normal}, {3, High}, {4, Critical} };
    for (const auto& entry : priorities)
        m_priorityByValue.insert(AppServer::PriorityDb::instance()->priorityNameFromId(entry.first), entry.second);
    const std::pair<int, Status> statuses[] = { {3, Open},   {6, InProgress}, {7, ForReview}, {4, Closed},
                                                {8, Paused}, {9, Deferred},   {10, Deprecated} };
    for (const auto& entry : statuses)
        m_statusByValue.insert(AppServer::StatusDb::instance()->statusNameFromId(entry.first), entry.second);
}

TaskSemantics* TaskSemantics::instance()
{
    static TaskSemantics semantics;
    return &semantics;
}

TaskSemantics::Status TaskSemantics::statusFromValue(const QString& value) const
{
    // An empty text never names a status, also while the registry was empty at construction.
    return value.isEmpty() ? None : m_statusByValue.value(value, None);
}

TaskSemantics::Priority TaskSemantics::priorityFromValue(const QString& value) const
{
    return value.isEmpty() ? Unknown : m_priorityByValue.value(value, Unknown);
}
