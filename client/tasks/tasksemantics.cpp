#include "tasksemantics.h"

#include "schema/prioritydb.h"
#include "schema/statusdb.h"

#include <utility>

namespace {

// Registry ids of the application definition's status types.
const std::pair<int, TaskSemantics::Status> StatusIds[] = {
    {3, TaskSemantics::Open},   {6, TaskSemantics::InProgress}, {7, TaskSemantics::ForReview},
    {4, TaskSemantics::Closed}, {8, TaskSemantics::Paused},     {9, TaskSemantics::Deferred},
    {10, TaskSemantics::Deprecated}};

} // namespace

TaskSemantics::TaskSemantics()
{
    // Registry ids of the application definition; a later name replaces an earlier equal one.
    const std::pair<int, Priority> priorities[] = { {1, Low}, {2, Normal}, {3, High}, {4, Critical} };
    for (const auto& entry : priorities)
        m_priorityByValue.insert(AppServer::PriorityDb::instance()->priorityNameFromId(entry.first), entry.second);
    for (const auto& entry : StatusIds)
        m_statusByValue.insert(AppServer::StatusDb::instance()->statusNameFromId(entry.first), entry.second);
}

TaskSemantics* TaskSemantics::instance()
{
    static TaskSemantics semantics;
    return &semantics;
}

QString TaskSemantics::valueFromStatus(TaskSemantics::Status status)
{
    for (const auto& entry : StatusIds) {
        if (entry.second == status)
            return AppServer::StatusDb::instance()->statusNameFromId(entry.first);
    }
    return QString();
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
