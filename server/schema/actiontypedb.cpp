/*
 * Forwards the lookups and the setter to one TypeRegistry inside a function-local static, which
 * C++ constructs once, on the first instance() call, even when threads race for it; setActionTypes
 * must run before a lookup can find a type.
 */
#include "actiontypedb.h"

namespace AppServer {

ActionTypeDb* ActionTypeDb::instance()
{
    static ActionTypeDb registry;
    return &registry;
}

void ActionTypeDb::setActionTypes(QList<ActionType*> types)
{
    m_registry.setTypes(std::move(types));
}

const QList<ActionType*>& ActionTypeDb::actionTypes() const
{
    return m_registry.types();
}

ActionType* ActionTypeDb::actionFromId(qint32 id) const
{
    return m_registry.fromId(id);
}

ActionType* ActionTypeDb::actionFromName(const QString& name) const
{
    return m_registry.fromName(name);
}

QString ActionTypeDb::actionNameFromId(qint32 id) const
{
    return m_registry.nameFromId(id);
}

qint32 ActionTypeDb::actionIdFromName(const QString& name) const
{
    return m_registry.idFromName(name);
}

} // namespace AppServer
