/*
 * Keeps a bundle's references both in an owning list, in the order added, and in a hash by
 * property id for lookup; addPropertyRef fills the two together.
 */
#include "propertybundle.h"

#include "dbentitycache.h"
#include "property.h"
#include "propertyref.h"

namespace AppServer {

PropertyBundle::PropertyBundle(qint32 id, const QString& name, qint32 entityTypeId, const QList<PropertyRef*>& refs)
    : m_id(id)
    , m_name(name)
    , m_entityType(DbEntityCache::instance()->entityTypeFromId(entityTypeId))
{
    for (PropertyRef* ref : refs)
        addPropertyRef(ref);
}

PropertyBundle::~PropertyBundle()
{
    m_index.clear();
    qDeleteAll(m_refs);
}

void PropertyBundle::addPropertyRef(PropertyRef* ref)
{
    if (!ref)
        return;
    if (!ref->property()) {
        // Ownership passed with the call, so a reference that is left out must be deleted here or
        // it would leak.
        delete ref;
        return;
    }
    m_refs.append(ref);
    m_index.insert(ref->property()->id(), ref);
}

PropertyRef* PropertyBundle::propertyRefById(qint32 propertyId) const
{
    return m_index.value(propertyId, nullptr);
}

} // namespace AppServer
