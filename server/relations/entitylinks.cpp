/*
 * Gives property code the links of one entity by passing each read and write to a LinkStore with
 * the entity's guid as the source. The constructors settle guid and database once; from then on an
 * empty guid marks the object as unusable, and the link calls test it before they touch a store.
 * withStore chooses between the store handed in and a temporary one. replace checks the whole
 * value first and only then lets the store write.
 */
#include "entitylinks.h"

#include "db/sqlsavepoint.h"
#include "schema/dbentitycache.h"
#include "schema/property.h"
#include "session/session.h"

#include <QVariantList>

namespace AppServer {

namespace {
} // namespace

EntityLinks::EntityLinks(Session* session, qint32 entityId)
    : m_session(session)
    , m_database(databaseOf(session))
{
    if (m_database && entityId > 0)
        m_guid = DbEntityCache::instance()->guidFromEntityId(entityId, m_database);
}

// Without a database the guid is dropped, so isValid() covers both cases with one test. The
// initializer of m_guid reads m_database, so m_database must stay declared before m_guid in the
// class.
EntityLinks::EntityLinks(Session* session, const QString& guid, LinkStore* store)
    : m_session(session)
    , m_store(store)
    , m_database(databaseOf(session))
    , m_guid(m_database ? guid : QString())
{
}

// The result is returned by value, which it must be: the temporary store is gone once the call
// returns. Both return statements have to give the same type.
template<typename Call>
auto EntityLinks::withStore(Call call) const
{
    if (m_store)
        return call(*m_store);
    LinkStore store(m_session);
    return call(store);
}

QStringList EntityLinks::fast(qint32 linkType, const QList<qint32>& types) const
{
    if (!isValid())
        return {};
    return withStore([&](LinkStore& store) { return store.enumerateLinksFast(m_guid, linkType, types); });
}

QStringList EntityLinks::ordered(qint32 linkType, const QList<qint32>& types) const
{
    if (!isValid())
        return {};
    return withStore([&](LinkStore& store) { return store.getLinks(m_guid, linkType, types); });
}

QJsonObject EntityLinks::listing(qint32 linkType, const QList<qint32>& types, int flags, int count) const
{
    if (!isValid())
        return QJsonObject{{QStringLiteral("success"), false}};
    LinkStore::EnumerateLinksParameters parameters;
    parameters.linkType = linkType;
    parameters.srcGuid = m_guid;
    parameters.filterEntityTypes = types;
    parameters.flags = flags;
    parameters.offsetCount = count;
    return withStore([&](LinkStore& store) { return store.enumerateLinks(parameters); });
}

QJsonArray EntityLinks::links(qint32 linkType, const QList<qint32>& types, int flags, int count) const
{
    const QJsonObject result = listing(linkType, types, flags, count);
    // A listing without "success" reads as false too and gives an empty array.
    if (!result.value(QStringLiteral("success")).toBool())
        return {};
    return result.value(QStringLiteral("links")).toArray();
}

bool EntityLinks::includesSessionUser(qint32 linkType, const QList<qint32>& types) const
{
    const QString user = m_session ? m_session->userGuid() : QString();
    return !user.isEmpty() && fast(linkType, types).contains(user);
}

bool EntityLinks::replace(qint32 linkType, const QList<qint32>& types, const QVariant& value) const
{
    // The tests run in this order because namesEntitiesOf reads the list that guidList fills. They
    // are needed here: LinkStore::setLinks passes over a guid of another type without failing, so
    // a wrong value would be stored in part.
    QStringList guids;
    if (!isValid() || !guidList(value, &guids) || !namesEntitiesOf(guids, types))
        return false;
    return withStore([&](LinkStore& store) { return store.setLinks(linkType, m_guid, types, guids); });
}

bool EntityLinks::guidList(const QVariant& value, QStringList* guids)
{
    guids->clear();
    // A null value or "" is a valid wish for no links, so replace then removes them. A text such
    // as "abc" is no list and fails further down.
    if (isNullValue(value) || (value.userType() == QMetaType::QString && value.toString().isEmpty()))
        return true;
    if (value.userType() == QMetaType::QStringList) {
        *guids = value.toStringList();
        return true;
    }
    if (value.userType() != QMetaType::QVariantList)
        return false;
    for (const QVariant& item : value.toList()) {
        // One item that is not a text fails the whole value. guids then still holds the items
        // before it, so the answer must be tested before the list is used.
        if (item.userType() != QMetaType::QString)
            return false;
        guids->append(item.toString());
    }
    return true;
}

bool EntityLinks::namesEntitiesOf(const QStringList& guids, const QList<qint32>& types) const
{
    DbEntityCache* entities = DbEntityCache::instance();
    for (const QString& guid : guids) {
        const qint32 entityId = entities->entityIdFromGuid(guid, m_database);
        if (entityId < 1)
            return false;
        if (!types.isEmpty() && !types.contains(entities->entityTypeIdFromEntityId(entityId, m_database)))
            return false;
    }
    return true;
}

} // namespace AppServer
