/*
 * Registers the note functions and holds the ownership rule that several of them share. A note is
 * a user's own when two facts agree: the user created it, and a link leads from the user to it.
 * isOwnNote() tests this for a single note before reading or deleting, while listOwnNotes() hands
 * the same two conditions to the link store as filters.
 */
#include "noteserver.h"

#include "db/database.h"
#include "db/orvosqlquery.h"
#include "links/linkserver.h"
#include "messaging/notecreate.h"
#include "messaging/notedelete.h"
#include "messaging/notegetproperties.h"
#include "messaging/notelist.h"
#include "messaging/notesetproperties.h"
#include "schema/applicationids.h"
#include "schema/dbentitycache.h"
#include "session/session.h"

namespace AppServer {

namespace {

// Whether userGuid created the entity guid.
bool isNoteCreatedBy(Database* db, const QString& guid, const QString& userGuid)
{
    // The creator column holds a numeric entity id, so the user's guid has to be translated first.
    const qint32 userId = DbEntityCache::instance()->entityIdFromGuid(userGuid, db);
    if (userId < 1)
        return false;
    OrvoSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT 1 FROM entity_data WHERE guid = :guid AND creator = :creator"));
    query.bindValue(QStringLiteral(":guid"), guid);
    query.bindValue(QStringLiteral(":creator"), userId);
    // A failed query counts as "not the creator", so an error refuses access. A deleted note has
    // no row left and is refused too, even if the entity cache still knows its type.
    return query.exec() && query.next();
}

} // namespace

QString NoteServer::staticName()
{
    return QStringLiteral("NoteServer");
}

QString NoteServer::name() const
{
    return staticName();
}

void NoteServer::createFunctions()
{
    registerFunction(new NoteGetProperties);
    registerFunction(new NoteCreate);
    registerFunction(new NoteList);
    registerFunction(new NoteDelete);
    registerFunction(new NoteSetProperties);
}

bool NoteServer::isOwnNote(Session* session, const QString& userGuid, const QString& guid)
{
    Database* db = databaseOf(session);
    if (!db || userGuid.isEmpty() || guid.isEmpty())
        return false;
    if (DbEntityCache::instance()->entityTypeIdFromGuid(guid, db) != NoteEntityType)
        return false;
    bool linked = false;
    {
        LinkServer::SharedFunctionality links(session);
        // The link is looked up from the note's end: RelatedBy is the reverse of the Related link
        // that NoteCreate writes from the user.
        linked = links.enumerateLinksFast(guid, LinkTypeIds::RelatedBy, {EntityTypeIds::User}).contains(userGuid);
    }
    return linked && isNoteCreatedBy(db, guid, userGuid);
}

bool NoteServer::listOwnNotes(Session* session, const QString& userGuid, qint32 limit, QStringList* guids)
{
    if (!databaseOf(session) || userGuid.isEmpty())
        return false;
    LinkServer::SharedFunctionality::EnumerateLinksParameters parameters;
    parameters.linkType = LinkTypeIds::Related;
    parameters.srcGuid = userGuid;
    // A user may have related links to other kinds of entities, and to notes that someone else
    // created; the two filters keep both out of the listing.
    parameters.filterEntityType = NoteEntityType;
    parameters.filterCreatorGuid = userGuid;
    parameters.offsetCount = limit;
    QJsonObject listing;
    {
        LinkServer::SharedFunctionality links(session);
        listing = links.enumerateLinks(parameters);
    }
    if (!listing.value(QStringLiteral("success")).toBool())
        return false;
    // The list is written only on success, so after false the caller's list is unchanged. A null
    // pointer is allowed and leaves just the success flag.
    if (guids)
        *guids = LinkServer::SharedFunctionality::linkedGuidsFromEnumerateResult(listing);
    return true;
}

} // namespace AppServer
