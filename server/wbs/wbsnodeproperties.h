#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

namespace AppServer {

class FieldValueProperty;
class Property;
class Session;
class TemporaryValueTable;

// The "additionalProperties" of many tree nodes of one bundle at once: what
// PropertyAccess::readObject gives for each entity, with a Remote access on that bundle and the
// same selection. A stored property (FieldValueProperty) is read for all entities with one
// statement over the tree's table of guids; any other property through its read function, entity
// by entity. Values keep the forms of the single reads (date-times as UTC text, a missing JSON row
// as an empty object, a missing boolean row as false); an entity whose computed property throws
// gets an empty object, as readObject gives it.
//
// Made per load on the session's thread; holds the session (not owned).
class WbsNodeProperties
{
public:
    // names: property names of the bundle; those it lacks are dropped, as setProperties does.
    WbsNodeProperties(Session* session, qint32 bundleId, const QStringList& names);

    bool isEmpty() const { return m_selection.isEmpty(); }

    // The values of the entities of guids, keyed by guid. tree: a table ("v") that holds at
    // least guids; guids must name entities of the bundle's type. Guids whose values are all
    // absent are left out.
    QHash<QString, QJsonObject> read(const TemporaryValueTable& tree, const QStringList& guids) const;

private:
    // Each stored property's values by guid, as its single read gives them; absent when invalid.
    QHash<QString, QVariant> storedValues(const TemporaryValueTable& tree, const FieldValueProperty* property) const;
    // readObject's object for one entity, from the stored values read before.
    QJsonObject objectOf(const QString& guid, const QList<QHash<QString, QVariant>>& stored) const;

    Session* m_session;
    QList<const Property*> m_selection;
};

} // namespace AppServer
