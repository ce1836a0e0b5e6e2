/*
 * Forwards each call to one TypeRegistry, which owns the statuses and does the lookups.
 */
#include "statusdb.h"

namespace AppServer {

StatusDb* StatusDb::instance()
{
    // Built on the first call; C++ makes that initialisation thread-safe, but not a later
    // setStatusTypes() running beside readers.
    static StatusDb registry;
    return &registry;
}

void StatusDb::setStatusTypes(QList<StatusType*> types)
{
    m_registry.setTypes(std::move(types));
}

const QList<StatusType*>& StatusDb::statusTypes() const
{
    return m_registry.types();
}

StatusType* StatusDb::statusFromId(qint32 id) const
{
    return m_registry.fromId(id);
}

StatusType* StatusDb::statusFromName(const QString& name) const
{
    return m_registry.fromName(name);
}

QString StatusDb::statusNameFromId(qint32 id) const
{
    return m_registry.nameFromId(id);
}

qint32 StatusDb::statusIdFromName(const QString& name) const
{
    return m_registry.idFromName(name);
}

} // namespace AppServer
