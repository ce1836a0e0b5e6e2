#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <QtGlobal>

#include <memory>
#include <vector>

namespace AppServer {

class Database;
class PropertyBundle;
class PropertyRef;
class Session;

// The generic way to read and write the properties of one entity: bound to a session, one
// bundle (of PropertyDb), one entity at a time and an origin; it holds a selection of the
// bundle's properties and runs their read and write functions one by one.
//
// Origin: Local (the server's own work) reads and writes every property of the bundle; Remote
// (a client's request) reads every property but writes only references flagged
// PropertyRef::RemoteWritable. Only properties of the bound bundle can be selected.
//
// Entities: setEntityId/setEntityFromGuid accept only an entity of the bundle's entity type;
// a guid that no entity has is refused. Writes while no entity is set (entity id 0) are
// refused, so nothing is ever written for "no entity".
//
// Failures never raise: they give false, an invalid value or an empty object, and diagnostics
// go to the debug log as lines beginning "[PROPERTY ERROR]". An access that is not valid (no
// session or unknown bundle) fails every selection, read and write quietly. Nothing here opens a
// transaction: writes made before a failure stay; callers that need all-or-nothing wrap the
// access in a transaction and roll back on false.
//
// A short-lived value for one thread (the session's thread, or the thread that made it over a
// bare database). Not copyable.
class PropertyAccess
{
public:
    enum Origin {
        Local = 0,
        Remote = 1,
    };

    // Server-internal access over a bare database (origin Local), through a session of its own
    // that lives as long as the access. db is not owned and must outlive the access.
    PropertyAccess(Database* db, qint32 bundleId);
    // session is not owned and must outlive the access.
    PropertyAccess(Session* session, qint32 bundleId, Origin origin);
    // As above, then setEntityFromGuid(guid) when the access is valid.
    PropertyAccess(Session* session, qint32 bundleId, const QString& guid, Origin origin);
    ~PropertyAccess();

    bool isValid() const { return m_session && m_bundle; }
    Session* session() const { return m_session; }
    PropertyBundle* bundle() const { return m_bundle; }
    Origin origin() const { return m_origin; }
    qint32 entityId() const { return m_entityId; }

    // 0 clears the entity and succeeds. Otherwise true only when the entity exists and its
    // type is the bundle's entity type; on false the entity id becomes 0.
    bool setEntityId(qint32 entityId);
    // setEntityId of the guid's entity; an empty or unknown guid gives false and entity id 0.
    bool setEntityFromGuid(const QString& guid);
    // For each guid the entity id that setEntityFromGuid would set, 0 where it would fail (an
    // empty or unknown guid, an entity of another type); unknown guids are looked up with one
    // statement for the whole list. Leaves the current entity alone.
    QVector<qint32> entityIdsFromGuids(const QStringList& guids) const;
    // Each id as setEntityId would take it: the id, or 0 where it would fail (0 itself, which
    // setEntityId accepts, stays 0). The types of ids not yet known are read with one
    // statement.
    QVector<qint32> checkedEntityIds(const QVector<qint32>& entityIds) const;

    // Each replaces the selection. The single forms give false (and an empty selection) when
    // the bundle lacks the property; the list forms select what they find, in the given order,
    // and give true only when every item was found.
    bool setProperty(qint32 propertyId);
    bool setProperty(const QString& propertyName);
    bool setProperties(const QList<qint32>& propertyIds);
    bool setProperties(const QStringList& propertyNames);
    QList<PropertyRef*> selection() const;
    // Whether a client may write every selected property; true for an empty selection.
    bool selectionIsRemoteWritable() const;

    // The first selected property of the current entity, as its read function gives it (a
    // date-time stays a QDateTime); invalid when nothing is selected.
    QVariant readValue() const;
    // Select the property, then readValue(); invalid when the bundle lacks it.
    QVariant readValue(qint32 propertyId);
    QVariant readValue(const QString& propertyName);
    // The selected properties keyed by name. Properties that read as invalid are absent;
    // date-times become UTC text "yyyy-MM-dd hh:mm:ss".
    QJsonObject readObject() const;
    // readObject() merged into object (present keys are overwritten); returns object.
    QJsonObject& readToObject(QJsonObject& object) const;
    // For each id what setEntityId(id) followed by readObject() gives, in the same order (an
    // id of no entity or of another type reads as "no entity" does), without changing the
    // current entity. The selected properties are read for all entities together: one
    // statement per property that has a batch read (Property::readBatch), entity by entity for
    // the others. When a batch read throws or a statement of the batch fails
    // (EntityBatch::hasFailed), the entities are read one by one instead, so the answer stays
    // the same and only an entity whose own read throws gets the empty object.
    QVector<QJsonObject> readObjects(const QVector<qint32>& entityIds) const;
    // readObjects() for ids that entityIdsFromGuids or checkedEntityIds gave (0 for "no
    // entity"), each object as the map that its QJsonObject's toVariantMap() gives: lists go
    // onto the wire as variant maps, and reading them so spares a JSON object per entity and
    // its conversion.
    QVector<QVariantMap> readVariantMaps(const QVector<qint32>& checkedIds) const;

    // Writes the first selected property of the current entity.
    bool writeValue(const QVariant& value) const;
    // Select the property, then writeValue(value).
    bool writeValue(qint32 propertyId, const QVariant& value);
    bool writeValue(const QString& propertyName, const QVariant& value);
    // Writes every selected property from object, in selection order. A Remote access stops at
    // the first selected property it may not write (even one object does not hold) and gives
    // false; earlier writes stay. A property without a key in object is skipped. A failed
    // write is logged and the others still written; the result is then false.
    bool writeObject(const QJsonObject& object) const;

private:
    Q_DISABLE_COPY(PropertyAccess)

    void initBundle(qint32 bundleId);
    // Whether entityTypeId is the bundle's entity type; logs the mismatch as setEntityId does.
    bool isBundleType(qint32 entityId, qint32 entityTypeId) const;
    // readObject() for entityId.
    QJsonObject objectOf(qint32 entityId) const;
    // readObjects() of checked ids, each object as a QJsonObject or a QVariantMap.
    template <typename Object>
    QVector<Object> readObjectsAs(const QVector<qint32>& checked) const;
    // The selected properties of entities that all are of the bundle's type, read together.
    template <typename Object>
    QHash<qint32, Object> batchObjectsOf(const QVector<qint32>& entityIds) const;
    PropertyRef* findRef(qint32 propertyId) const;
    PropertyRef* findRef(const QString& propertyName) const;
    bool mayWrite(const PropertyRef* ref) const;

    std::vector<PropertyRef*> m_selection;
    Session* m_session = nullptr;
    PropertyBundle* m_bundle = nullptr;
    qint32 m_entityId = 0;
    Origin m_origin = Local;
    std::unique_ptr<Session> m_ownSession;
};

} // namespace AppServer
