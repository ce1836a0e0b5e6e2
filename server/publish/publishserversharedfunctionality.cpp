/*
 * Keeps publish records and decides who may manage them. Saving resolves the record's guid to an
 * entity id, then either checks type and ownership of the existing entity or creates a new one,
 * and settles the token last, so an existing entity is not written before its checks have passed.
 * Save throws its refusals as response codes, while the ownership check just answers false.
 */
#include "publishserversharedfunctionality.h"

#include "access/accessvalidator.h"
#include "protocol/dispatchresult.h"
#include "schema/dbentitycache.h"
#include "schema/propertyaccess.h"
#include "schema/propertyids.h"
#include "schema/sqlutil.h"
#include "session/session.h"

namespace AppServer {

PublishServer::SharedFunctionality::SharedFunctionality(Session* session)
    : m_session(session)
    , m_db(databaseOf(session))
{
}

Publish PublishServer::SharedFunctionality::save(const Publish& record)
{
    if (!m_db)
        throw DispatchResult::ExecError;
    Publish stored = record;
    DbEntityCache* cache = DbEntityCache::instance();
    // 0 stands for no entity yet: an empty guid skips the lookup, and an id not above 0 leads to
    // creation below.
    const qint32 existingId = record.guid().isEmpty() ? 0 : cache->entityIdFromGuid(record.guid(), m_db);
    QString storedToken;
    qint32 entityId = existingId;
    if (existingId > 0) {
        if (cache->entityTypeIdFromGuid(record.guid(), m_db) != PublishEntityType)
            throw DispatchResult::ParameterError;
        if (!mayManage(record.guid()))
            throw DispatchResult::AccessDenied;
        PropertyAccess access(m_session, PublishBundle, PropertyAccess::Local);
        if (!access.isValid() || !access.setEntityId(existingId))
            throw DispatchResult::ExecError;
        storedToken = access.readValue(qint32(PropertyIds::PublishToken)).toString();
    } else {
        // A guid made on the client names nothing yet: the entity gets a guid of the server's.
        const QString guid = Utility::SqlUtil(m_session).createEntity(m_session, PublishEntityType);
        if (guid.isEmpty())
            throw DispatchResult::ExecError;
        stored.setGuid(guid);
        entityId = cache->entityIdFromGuid(guid, m_db);
    }
    // The token is the server's alone: a client's text never becomes one, so a link cannot be
    // guessed from anything the client chose.
    const bool tokenReplaced = !record.publishToken().isEmpty() && record.publishToken() != storedToken;
    // With T1 stored, a record carrying T1 or no token keeps T1, while one carrying T2 takes this
    // branch. A new entity has an empty storedToken and so comes here too.
    if (storedToken.isEmpty() || tokenReplaced) {
        stored.autoToken();
        PropertyAccess access(m_session, PublishBundle, PropertyAccess::Local);
        if (!access.isValid() || !access.setEntityId(entityId)
            || !access.writeValue(qint32(PropertyIds::PublishToken), stored.publishToken()))
            throw DispatchResult::ExecError;
    } else {
        stored.setPublishToken(storedToken);
    }
    // Read back from the store, this replaces whatever creator the client put into the record.
    stored.setCreator(creatorOf(entityId));
    return stored;
}

bool PublishServer::SharedFunctionality::mayManage(const QString& guid) const
{
    if (!m_db || guid.isEmpty())
        return false;
    // Tested before the administrator shortcut, so the administrator too is refused a guid that
    // isLiveEntity rejects.
    if (!Utility::SqlUtil(m_session).isLiveEntity(guid, PublishEntityType))
        return false;
    if (isAdministrator())
        return true;
    const qint32 entityId = DbEntityCache::instance()->entityIdFromGuid(guid, m_db);
    const QString creator = creatorOf(entityId);
    // creatorOf returns an empty text when the read fails; without the first test, a session with
    // an empty user guid would match it.
    return !creator.isEmpty() && creator == m_session->userGuid();
}

QString PublishServer::SharedFunctionality::creatorOf(qint32 entityId) const
{
    PropertyAccess access(m_session, PublishBundle, PropertyAccess::Local);
    if (!access.isValid() || !access.setEntityId(entityId))
        return QString();
    return access.readValue(qint32(PropertyIds::Creator)).toString();
}

bool PublishServer::SharedFunctionality::isAdministrator() const
{
    const QString user = m_session->userGuid();
    // A session without a user guid is not the administrator, even if adminGuid returns an empty
    // text.
    return !user.isEmpty() && user == AccessValidator::instance()->adminGuid(m_db);
}

} // namespace AppServer
