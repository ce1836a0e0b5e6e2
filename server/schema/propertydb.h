#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QtGlobal>

namespace AppServer {

class Property;
class PropertyBundle;

// The process-wide registry of properties and bundles.
//
// Filled on the main thread before the server listens, in this order: setProperties, then
// (the references resolve against the registered properties) setBundles; the entity types must
// already be set in DbEntityCache. Afterwards read from every thread without locks; changing
// it while sessions run is not supported. To replace the content, clear the bundles before the
// properties, since references point at properties.
//
// The registry owns what it is given; lookups hand out plain pointers that stay valid until
// the next set call.
class PropertyDb
{
public:
    static PropertyDb* instance();

    // Deletes the current properties and takes ownership of the given ones, which must be
    // newly allocated (handing back objects of the current list leaves dangling pointers).
    // When two share a name or an id, the lookup finds the later one; both stay owned.
    void setProperties(QList<Property*> properties);
    // Deletes the current bundles (and their references) and takes ownership of the given
    // ones, newly allocated as above. A bundle without entity type stays owned but no lookup
    // finds it. When two share an id or an entity type, the lookup finds the later one.
    void setBundles(QList<PropertyBundle*> bundles);

    // Null when absent.
    Property* propertyFromId(qint32 id) const;
    Property* propertyFromName(const QString& name) const;
    PropertyBundle* bundleFromId(qint32 id) const;
    PropertyBundle* bundleFromEntityType(qint32 entityTypeId) const;

    const QList<Property*>& properties() const { return m_properties; }
    const QList<PropertyBundle*>& bundles() const { return m_bundles; }

private:
    PropertyDb() = default;
    ~PropertyDb();
    Q_DISABLE_COPY(PropertyDb)

    QList<Property*> m_properties;
    QHash<QString, Property*> m_propertiesByName;
    QHash<qint32, Property*> m_propertiesById;
    QList<PropertyBundle*> m_bundles;
    QHash<qint32, PropertyBundle*> m_bundlesById;
    QHash<qint32, PropertyBundle*> m_bundlesByEntityType;
};

} // namespace AppServer
