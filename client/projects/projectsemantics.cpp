/*
 * Keeps two hashes from registry name to enum value, filled once in the constructor by asking the
 * registries for the name of each fixed id. Names are looked up as keys, and the way back searches
 * the same hashes by value.
 */
#include "projectsemantics.h"

#include "schema/prioritydb.h"
#include "schema/statusdb.h"

#include <utility>

ProjectSemantics::ProjectSemantics()
{
    // Registry ids of the application definition.
    const std::pair<int, Priority> priorities[] = { {1, Low}, {2, Normal}, {3, High}, {4, Critical} };
    // insert() replaces an equal key, so ids whose names come back empty share one entry.
    for (const auto& entry : priorities)
        m_priorityByValue.insert(AppServer::PriorityDb::instance()->priorityNameFromId(entry.first), entry.second);
    const std::pair<int, Status> statuses[] = { {3, Open}, {6, InProgress}, {8, Paused}, {4, Closed}, {10, Deprecated} };
    for (const auto& entry : statuses)
        m_statusByValue.insert(AppServer::StatusDb::instance()->statusNameFromId(entry.first), entry.second);
}

ProjectSemantics* ProjectSemantics::instance()
{
    static ProjectSemantics semantics;
    return &semantics;
}

ProjectSemantics::Status ProjectSemantics::statusFromValue(const QString& value) const
{
    // An empty text never names a status, also while the registry was empty at construction.
    return value.isEmpty() ? None : m_statusByValue.value(value, None);
}

ProjectSemantics::Priority ProjectSemantics::priorityFromValue(const QString& value) const
{
    return value.isEmpty() ? Unknown : m_priorityByValue.value(value, Unknown);
}

QString ProjectSemantics::valueFromStatus(Status status) const
{
    // key() compares the whole value: Open with Closed is 1 + 8 = 9, which matches no entry.
    return status == None ? QString() : m_statusByValue.key(status);
}

QString ProjectSemantics::valueFromPriority(Priority priority) const
{
    return priority == Unknown ? QString() : m_priorityByValue.key(priority);
}
