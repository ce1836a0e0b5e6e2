#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "linkstore.h"

namespace AppServer {

class Database;
class Session;

// The links of one entity as the derived properties see them: the link store of the requesting
// session, addressed by the entity id that property functions get. Link and entity types are
// application ids. Every call makes a store of its own for that call only, so no statement
// lock outlives it; walks that list link after link hand in one store instead, whose
// statements are then prepared once for the whole walk.
//
// An entity without guid (or a session without database) has no links: lists are empty, tests
// false, and every write fails.
class EntityLinks
{
public:
    EntityLinks(Session* session, qint32 entityId);
    // store, when given, serves every call (it must work on the session's database and outlive
    // this object).
    EntityLinks(Session* session, const QString& guid, LinkStore* store = nullptr);

    bool isValid() const { return !m_guid.isEmpty(); }
    Session* session() const { return m_session; }
    Database* database() const { return m_database; }
    QString guid() const { return m_guid; }

    // The linked entities that are not deleted, in the store's order; types empty = any type.
    QStringList fast(qint32 linkType, const QList<qint32>& types = {}) const;
    // The same in the entity's manual order of that link type.
    QStringList ordered(qint32 linkType, const QList<qint32>& types = {}) const;
    // The store's listing object ({"success", "links"}) with the given resolve flags; count 0
    // lists them all, otherwise at most count links.
    QJsonObject listing(qint32 linkType, const QList<qint32>& types, int flags, int count = 0) const;
    // The "links" of listing, empty when the listing failed.
    QJsonArray links(qint32 linkType, const QList<qint32>& types, int flags, int count = 0) const;
    // Whether the requesting user is among fast(linkType, types); compared exactly.
    bool includesSessionUser(qint32 linkType, const QList<qint32>& types = {}) const;

    // Makes the entity's links of the type exactly the guids of value, in its order. value is a
    // list of guid texts (a null value, an empty text or an empty list: none); every guid must
    // name an entity of one of types (any type when types is empty). Anything else, or a store
    // that refuses or fails, answers false and changes nothing. Deleted entities get no link.
    bool replace(qint32 linkType, const QList<qint32>& types, const QVariant& value) const;
    // The guids of value when it is such a list (the none forms give an empty list).
    static bool guidList(const QVariant& value, QStringList* guids);

private:
    bool namesEntitiesOf(const QStringList& guids, const QList<qint32>& types) const;
    template<typename Call>
    auto withStore(Call call) const;

    Session* m_session = nullptr;
    LinkStore* m_store = nullptr;
    Database* m_database = nullptr;
    QString m_guid;
};

} // namespace AppServer
