#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QtGlobal>

namespace AppServer {

class EntityType;
class PropertyRef;

// The properties of one entity type, in declared order, with what clients may write.
//
// The bundle owns its references. A reference whose property is null (its id was not
// registered when it was made) is deleted and left out; two references to the same property
// both stay in the list and propertyRefById finds the later one.
class PropertyBundle
{
public:
    // The entity type is looked up in DbEntityCache now (null when entityTypeId is not
    // registered there); such a bundle is never found through PropertyDb. Takes ownership of
    // every object in refs.
    PropertyBundle(qint32 id, const QString& name, qint32 entityTypeId, const QList<PropertyRef*>& refs);
    ~PropertyBundle();

    // Takes ownership of ref, like the constructor.
    void addPropertyRef(PropertyRef* ref);

    // Null when the bundle has no reference to that property.
    PropertyRef* propertyRefById(qint32 propertyId) const;

    qint32 id() const { return m_id; }
    QString name() const { return m_name; }
    // Owned by DbEntityCache; null when the type was unknown at construction.
    EntityType* entityType() const { return m_entityType; }
    const QList<PropertyRef*>& propertyRefs() const { return m_refs; }

private:
    Q_DISABLE_COPY(PropertyBundle)

    qint32 m_id = 0;
    QString m_name;
    EntityType* m_entityType = nullptr;
    QList<PropertyRef*> m_refs;
    QHash<qint32, PropertyRef*> m_index;
};

} // namespace AppServer
