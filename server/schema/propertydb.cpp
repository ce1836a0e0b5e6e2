/*
 * Holds properties and bundles in owning lists, with hashes of plain pointers beside them that
 * serve the lookups. Each set call empties its hashes, deletes the old objects and indexes the new
 * list, so a hash entry does not outlive its object.
 */
#include "propertydb.h"

#include "entitytype.h"
#include "property.h"
#include "propertybundle.h"

#include <utility>

namespace AppServer {

PropertyDb* PropertyDb::instance()
{
    static PropertyDb registry;
    return &registry;
}

PropertyDb::~PropertyDb()
{
    // An empty list makes a set call only delete what is held; bundles go first because their
    // references point at properties.
    setBundles({});
    setProperties({});
}

void PropertyDb::setProperties(QList<Property*> properties)
{
    m_propertiesByName.clear();
    m_propertiesById.clear();
    qDeleteAll(m_properties);
    m_properties = std::move(properties);
    for (Property* property : qAsConst(m_properties)) {
        m_propertiesByName.insert(property->name(), property);
        m_propertiesById.insert(property->id(), property);
    }
}

void PropertyDb::setBundles(QList<PropertyBundle*> bundles)
{
    m_bundlesById.clear();
    m_bundlesByEntityType.clear();
    qDeleteAll(m_bundles);
    m_bundles = std::move(bundles);
    for (PropertyBundle* bundle : qAsConst(m_bundles)) {
        // Without an entity type there is no id to index by, and reading it would dereference
        // null; the bundle stays in m_bundles, so the next call still deletes it.
        if (!bundle->entityType())
            continue;
        m_bundlesById.insert(bundle->id(), bundle);
        m_bundlesByEntityType.insert(bundle->entityType()->id, bundle);
    }
}

Property* PropertyDb::propertyFromId(qint32 id) const
{
    return m_propertiesById.value(id, nullptr);
}

Property* PropertyDb::propertyFromName(const QString& name) const
{
    return m_propertiesByName.value(name, nullptr);
}

PropertyBundle* PropertyDb::bundleFromId(qint32 id) const
{
    return m_bundlesById.value(id, nullptr);
}

PropertyBundle* PropertyDb::bundleFromEntityType(qint32 entityTypeId) const
{
    return m_bundlesByEntityType.value(entityTypeId, nullptr);
}

} // namespace AppServer
