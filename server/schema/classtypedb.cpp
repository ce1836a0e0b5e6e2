/*
 * Keeps one process-wide list of class types and answers lookups by id or name from it. Setter and
 * lookups pass straight through to the TypeRegistry member, so nothing is found until
 * setClassTypes has run.
 */
#include "classtypedb.h"

namespace AppServer {

ClassTypeDb* ClassTypeDb::instance()
{
    static ClassTypeDb registry;
    return &registry;
}

void ClassTypeDb::setClassTypes(QList<ClassType*> types)
{
    m_registry.setTypes(std::move(types));
}

const QList<ClassType*>& ClassTypeDb::classTypes() const
{
    return m_registry.types();
}

ClassType* ClassTypeDb::classFromId(qint32 id) const
{
    return m_registry.fromId(id);
}

ClassType* ClassTypeDb::classFromName(const QString& name) const
{
    return m_registry.fromName(name);
}

QString ClassTypeDb::classNameFromId(qint32 id) const
{
    return m_registry.nameFromId(id);
}

qint32 ClassTypeDb::classIdFromName(const QString& name) const
{
    return m_registry.idFromName(name);
}

} // namespace AppServer
