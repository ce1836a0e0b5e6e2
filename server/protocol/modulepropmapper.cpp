/*
 * Keeps one hash per lookup direction, both under the same mutex. Registration fills the two
 * within one lock, so a lookup from another thread cannot see a name without its id.
 */
#include "modulepropmapper.h"

#include <QMutexLocker>

namespace AppServer {

ModulePropMapper* ModulePropMapper::instance()
{
    static ModulePropMapper mapper;
    return &mapper;
}

void ModulePropMapper::registerModule(const QString& name, qint32 id)
{
    QMutexLocker locker(&m_mutex);
    m_idByName.insert(name, id);
    m_nameById.insert(id, name);
}

int ModulePropMapper::idFromName(const QString& name) const
{
    QMutexLocker locker(&m_mutex);
    return m_idByName.value(name, 0);
}

QString ModulePropMapper::nameFromId(int id) const
{
    QMutexLocker locker(&m_mutex);
    return m_nameById.value(id);
}

} // namespace AppServer
