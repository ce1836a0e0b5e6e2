/*
 * Passes the setting and looking up of priorities on to the TypeRegistry that the one PriorityDb
 * holds, so ownership and lookup rules are settled there.
 */
#include "prioritydb.h"

namespace AppServer {

PriorityDb* PriorityDb::instance()
{
    // Made on the first call; the language guarantees a single initialisation even when several
    // threads arrive together.
    static PriorityDb registry;
    return &registry;
}

void PriorityDb::setPriorityTypes(QList<PriorityType*> types)
{
    m_registry.setTypes(std::move(types));
}

const QList<PriorityType*>& PriorityDb::priorityTypes() const
{
    return m_registry.types();
}

PriorityType* PriorityDb::priorityFromId(qint32 id) const
{
    return m_registry.fromId(id);
}

PriorityType* PriorityDb::priorityFromName(const QString& name) const
{
    return m_registry.fromName(name);
}

QString PriorityDb::priorityNameFromId(qint32 id) const
{
    return m_registry.nameFromId(id);
}

qint32 PriorityDb::priorityIdFromName(const QString& name) const
{
    return m_registry.idFromName(name);
}

} // namespace AppServer
