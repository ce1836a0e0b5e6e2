/*
 * Answers whether a user may act on an entity, and cuts lists of guids down to what that user may
 * reach. Checks of global rights turn an access type id into its name and look the name up in the
 * user's cache entry, which entryFor takes from memory or reads through AccessRightsStore. The
 * list filters start from the same entry, then drop deleted and foreign private objects, and last
 * walk the parent links for users who hold context rights. The type tables filled by
 * setAccessTypes supply the names, so with empty tables a check for a nonzero access type is
 * refused. The hashes shared between threads are touched under m_mutex, while statements run
 * outside it.
 */
#include "accessvalidator.h"

#include "accessrightsstore.h"
#include "db/database.h"
#include "db/orvosqlquery.h"
#include "protocol/authtoken.h"
#include "protocol/protocolevent.h"
#include "relations/linkstore.h"
#include "schema/accesstype.h"
#include "schema/applicationids.h"
#include "schema/dbentitycache.h"
#include "schema/entitytype.h"
#include "session/session.h"

#include <QDebug>
#include <QMutexLocker>
#include <QSqlDatabase>
#include <QVariant>

namespace AppServer {

namespace {

// The key under which a connection holds back the cache drop until its change is committed.
const QString RightsChangedKey = QStringLiteral("AccessValidator::rightsChanged");

// Without an event a null session is handed to databaseOf; callers that use the connection
// themselves test the result for null first.
Database* eventDatabase(ProtocolEvent* event)
{
    return databaseOf(event ? event->session() : nullptr);
}

// Objects of other types pass the context rule without a walk up their parents, so adding a type
// here makes it depend on parent links.
bool isContextRestricted(qint32 entityType)
{
    return entityType == EntityTypeIds::Task || entityType == EntityTypeIds::Project || entityType == EntityTypeIds::Board
           || entityType == EntityTypeIds::BoardColumn;
}

// Whether walking up from guid along the first parent at each level meets a context. The walk
// state lives as long as one filtered list: verdicts remembers the answer of every entity
// passed, parentless the entities found without a parent. A walk that meets an entity twice
// (stored links may hold cycles) stops without a context.
struct ContextWalk
{
    bool reachesContext(const QString& guid);

    // Both references must outlive the walk, so the callers keep the store and the set of contexts
    // in locals declared before it.
    LinkStore& links;
    const QSet<QString>& contexts;
    // An answer holds for this one set of contexts; a walk for another access type needs a fresh
    // object.
    QHash<QString, bool> verdicts;
    // An entity that is itself a context is not recorded here, because the walk stops at it before
    // its parents are asked for.
    QSet<QString> parentless;
};

// Climbs from guid until the answer is settled, then stores it for the whole path. If task T lies
// in column C, C in board B, and B is a context, the path is T, C, B and all three get true; a
// second task in C then needs one link lookup before it meets C's stored answer.
bool ContextWalk::reachesContext(const QString& guid)
{
    QStringList path;
    QSet<QString> seen;
    QString current = guid;
    bool reached = false;
    while (true) {
        if (auto known = verdicts.constFind(current); known != verdicts.constEnd()) {
            reached = known.value();
            break;
        }
        // With A below B and B below A, the third step meets A again; reached is still false, and
        // both are stored as false.
        if (seen.contains(current))
            break;
        seen.insert(current);
        path.append(current);
        // Tested before the parents are read, so a context counts as reaching itself.
        if (contexts.contains(current)) {
            reached = true;
            break;
        }
        const QStringList parents = links.enumerateLinksFast(current, LinkTypeIds::Parent, {});
        if (parents.isEmpty()) {
            parentless.insert(current);
            break;
        }
        // Further parents are not followed: an entity whose second parent is a context does not
        // reach it this way.
        current = parents.first();
    }
    // The entities passed share one chain upwards from where they stand, so the answer at its end
    // holds for each of them.
    for (const QString& passed : qAsConst(path))
        verdicts.insert(passed, reached);
    return reached;
}

// The first entity up fileGuid's attachments (field_file_data) that is not a file: a preview's
// owner is its image's owner. Empty when a file on the way is deleted or hangs nowhere, or the
// attachments run in a circle. Whether the owner itself is live is for the caller.
QString fileOwner(Database* db, const QString& fileGuid)
{
    DbEntityCache* entities = DbEntityCache::instance();
    QSet<QString> seen;
    QString guid = fileGuid;
    // A guid that is not a file ends the loop at once and is returned as it is. For a preview
    // attached to an image attached to a task, the body runs twice and the task is returned.
    while (entities->entityTypeIdFromGuid(guid, db) == EntityTypeIds::File) {
        if (seen.contains(guid))
            return QString();
        seen.insert(guid);
        // Goes one step up, from the attached file to the entity whose file field points at it.
        // The deleted test covers the file being left, not its holder.
        OrvoSqlQuery query(db);
        query.prepare(QStringLiteral("SELECT holder.guid FROM entity_data attached"
                                     " JOIN field_file_data ON field_file_data.field_value_id = attached.entity_id"
                                     " JOIN entity_data holder ON holder.entity_id = field_file_data.entity_id"
                                     " WHERE attached.guid = ? AND attached.deleted = 0"));
        query.addBindValue(guid);
        guid = db->stringQuery(query);
        if (guid.isEmpty())
            return QString();
    }
    return guid;
}

bool isCreatedBy(Database* db, const QString& guid, const QString& user)
{
    OrvoSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT creator.guid FROM entity_data"
                                 " JOIN entity_data creator ON creator.entity_id = entity_data.creator"
                                 " WHERE entity_data.guid = ?"));
    query.addBindValue(guid);
    // An empty user is refused before the statement runs; otherwise an empty result, as for an
    // entity without a known creator, would equal it.
    return !user.isEmpty() && db->stringQuery(query) == user;
}

// The context rule for one object of a context-restricted type: it lies below one of the
// contexts, or it is a parentless task or project of the user's own making (its own context).
bool passesContextRule(ContextWalk& walk, Database* db, const QString& guid, qint32 type, const QString& user)
{
    // The walk has to come before parentless is read below, since it is what fills that set. An
    // answer remembered from an earlier guid is fine too, as the set is kept along with the
    // verdicts.
    if (!isContextRestricted(type) || walk.reachesContext(guid))
        return true;
    // Boards and columns get no such exception: without a context above them they are dropped even
    // for their creator.
    return (type == EntityTypeIds::Task || type == EntityTypeIds::Project) && walk.parentless.contains(guid)
        && isCreatedBy(db, guid, user);
}

} // namespace

AccessValidator* AccessValidator::instance()
{
    static AccessValidator validator;
    return &validator;
}

AccessValidator::AccessValidator() = default;

AccessValidator::~AccessValidator()
{
    // Empty lists replace the tables, which deletes the access types still owned.
    setAccessTypes({}, {});
}

// The new tables are built in locals first, so the lock is held just for the exchange and readers
// see either the old set or the new one, not a mix.
void AccessValidator::setAccessTypes(QList<AccessType*> accessTypes, const QList<EntityType*>& entityTypes)
{
    QHash<int, AccessType*> byId;
    QHash<QString, int> idsByName;
    for (AccessType* type : qAsConst(accessTypes)) {
        byId.insert(type->id, type);
        idsByName.insert(type->name, type->id);
    }
    QHash<int, AccessType*> writeAccess;
    // An entity type with writeAccessType 8 gets the access type with id 8; value() yields null
    // when there is none.
    for (const EntityType* type : entityTypes)
        writeAccess.insert(type->id, type->writeAccessType != 0 ? byId.value(type->writeAccessType) : nullptr);

    QList<AccessType*> previous;
    {
        QMutexLocker locker(&m_mutex);
        previous.swap(m_accessTypes);
        m_accessTypes = std::move(accessTypes);
        m_accessTypeById = std::move(byId);
        m_accessIdByName = std::move(idsByName);
        m_writeAccessByEntityType = std::move(writeAccess);
    }
    // Deleting after the lock is released is possible because readers use these pointers under the
    // lock and hand out copies of the id or name. A new method that returned a pointer would break
    // this.
    qDeleteAll(previous);
}

int AccessValidator::writeAccessFromType(int entityType) const
{
    QMutexLocker locker(&m_mutex);
    const AccessType* type = m_writeAccessByEntityType.value(entityType, nullptr);
    return type ? type->id : 0;
}

int AccessValidator::writeAccessFromGuid(const QString& guid, Database* db)
{
    return writeAccessFromType(DbEntityCache::instance()->entityTypeIdFromGuid(guid, db));
}

int AccessValidator::accessType(const QString& name) const
{
    QMutexLocker locker(&m_mutex);
    return m_accessIdByName.value(name, 0);
}

QString AccessValidator::accessString(int accessType) const
{
    QMutexLocker locker(&m_mutex);
    const AccessType* type = m_accessTypeById.value(accessType, nullptr);
    return type ? type->name : QString();
}

QString AccessValidator::requestUserGuid(ProtocolEvent* event)
{
    return event ? event->authToken()->userGuid() : QString();
}

bool AccessValidator::validateAccess(const QString& user, int accessType, Database* db)
{
    if (accessType == 0)
        return true;
    // Entries hold right names, not ids, so the id is translated first; an id without an access
    // type gives an empty name.
    const QString name = accessString(accessType);
    if (name.isEmpty())
        return false;
    CacheEntry entry;
    return entryFor(user, db, &entry) && entry.globalRights.contains(name);
}

bool AccessValidator::validateAccess(ProtocolEvent* event, int accessType)
{
    return validateAccess(requestUserGuid(event), accessType, eventDatabase(event));
}

bool AccessValidator::validateAccess(ProtocolEvent* event, const QString& guid)
{
    Database* db = eventDatabase(event);
    // The existence test is needed because an unknown type yields write access 0, which
    // validateAccess accepts as needing no right.
    if (!db || DbEntityCache::instance()->entityIdFromGuid(guid, db) == 0)
        return false;
    return validateAccess(event, writeAccessFromGuid(guid, db));
}

bool AccessValidator::verifyCreator(ProtocolEvent* event, const QString& guid)
{
    Database* db = eventDatabase(event);
    const QString user = requestUserGuid(event);
    qint32 creator = 0;
    if (db) {
        OrvoSqlQuery query(db);
        query.prepare(QStringLiteral("SELECT creator  FROM entity_data WHERE guid = ?"));
        query.addBindValue(guid);
        creator = db->intQuery(query);
    }
    const qint32 userId = db ? DbEntityCache::instance()->entityIdFromGuid(user, db) : 0;
    // Zero stands for a missing row or connection as well as an unresolved user, so without the
    // first test two failed lookups would match each other.
    if (creator != 0 && creator == userId)
        return true;
    qDebug().noquote() << "Denied access verifyCreator to" << QStringLiteral("\"%1\"").arg(user) << "for"
                       << QStringLiteral("\"%1\"").arg(guid);
    return false;
}

// Answers from memory alone: a user not read yet gives false, which does not mean that it has no
// context rights.
bool AccessValidator::hasCachedContextAccess(const QString& user, Database* db) const
{
    QMutexLocker locker(&m_mutex);
    // The iterator below points into this hash, so the hash must stay in a named local; Qt shares
    // its data, which keeps the copy cheap.
    const QHash<QString, CacheEntry> entries = m_cache.value(databaseFileOf(db));
    const auto entry = entries.constFind(user);
    if (entry == entries.constEnd())
        return false;
    const auto holds = [&](int access) {
        const AccessType* type = m_accessTypeById.value(access, nullptr);
        return type && entry->contextsByRight.contains(type->name);
    };
    return holds(AccessTypeIds::ReadContext) || holds(AccessTypeIds::WriteContext);
}

QSet<QString> AccessValidator::cachedContextAccess(const QString& user, int accessType, Database* db) const
{
    QMutexLocker locker(&m_mutex);
    const QHash<QString, CacheEntry> entries = m_cache.value(databaseFileOf(db));
    const auto entry = entries.constFind(user);
    const AccessType* type = m_accessTypeById.value(accessType, nullptr);
    if (entry == entries.constEnd() || !type)
        return {};
    return entry->contextsByRight.value(type->name);
}

QStringList AccessValidator::contextAccessFilter(Session* session, const QStringList& guids, int accessType)
{
    if (!session)
        return {};
    return contextAccessFilter(session->database(), session->userGuid(), guids, accessType);
}

QStringList AccessValidator::contextAccessFilter(Database* db, const QString& user, const QStringList& guids,
                                                 int accessType)
{
    if (!db || user.isEmpty() || guids.isEmpty())
        return {};
    bool admin = false;
    CacheEntry entry;
    if (!loginEntry(user, db, &entry, &admin))
        return {};

    // A file carries no rights of its own: its stored owner stands in for it, whatever else the
    // request names. Other guids stand for themselves. The records of all guids come at once:
    // asking the entity cache guid by guid took its lock once per guid of a long list.
    DbEntityCache* entities = DbEntityCache::instance();
    QHash<QString, DbEntityCache::CachedProperties> records = entities->recordsFromGuids(guids, db);
    QHash<QString, QString> ownerOfFile;
    QStringList owners;
    for (const QString& guid : guids) {
        // Skips repeats of a file already resolved and guids that are not files, so the owner
        // search runs once per file.
        if (ownerOfFile.contains(guid) || records.value(guid).entityTypeId != EntityTypeIds::File)
            continue;
        const QString owner = fileOwner(db, guid);
        ownerOfFile.insert(guid, owner);
        if (!owner.isEmpty() && !records.contains(owner))
            owners.append(owner);
    }
    // Owners join the same records, so the one visibility statement below judges files and owners
    // together, and the owner's type is at hand for the context rule.
    if (!owners.isEmpty())
        records.insert(entities->recordsFromGuids(owners, db));
    const QSet<QString> visible = visibleEntities(db, user, records);
    // The guid whose rights decide, empty when guid is dropped whatever the rights.
    const auto subjectOf = [&](const QString& guid) -> QString {
        if (!visible.contains(guid))
            return QString();
        // A guid that is not a file falls back to itself. A file must be visible and so must its
        // owner: a live file on a deleted task is dropped.
        const QString subject = ownerOfFile.value(guid, guid);
        return visible.contains(subject) ? subject : QString();
    };
    // For these users visibility alone decides, and no parent links are read.
    if (admin || !holdsAnyContextRight(entry)) {
        QStringList kept;
        for (const QString& guid : guids) {
            if (!subjectOf(guid).isEmpty())
                kept.append(guid);
        }
        return kept;
    }

    // May be empty although the user holds context rights: with read_context alone, a request for
    // write_context finds no contexts, and restricted objects pass just as parentless tasks or
    // projects of the user's own.
    const QSet<QString> contexts = entry.contextsByRight.value(accessString(accessType));
    LinkStore links(db);
    ContextWalk walk{links, contexts, {}, {}};
    QStringList kept;
    for (const QString& guid : guids) {
        const QString subject = subjectOf(guid);
        if (subject.isEmpty())
            continue;
        // The owner is judged but the requested guid is kept, so a file comes back as itself.
        if (passesContextRule(walk, db, subject, records.value(subject).entityTypeId, user))
            kept.append(guid);
    }
    return kept;
}

QStringList AccessValidator::contextAccessFilterOfVisible(Session* session, const QStringList& guids,
                                                          qint32 entityTypeId, int accessType)
{
    Database* db = session ? session->database() : nullptr;
    const QString user = session ? session->userGuid() : QString();
    if (!db || user.isEmpty() || guids.isEmpty())
        return {};
    bool admin = false;
    CacheEntry entry;
    if (!loginEntry(user, db, &entry, &admin))
        return {};
    // The list goes back untouched here; one type is given for the whole list, so a single test
    // settles an unrestricted one.
    if (admin || !holdsAnyContextRight(entry) || !isContextRestricted(entityTypeId))
        return guids;

    const QSet<QString> contexts = entry.contextsByRight.value(accessString(accessType));
    LinkStore links(db);
    ContextWalk walk{links, contexts, {}, {}};
    QStringList kept;
    for (const QString& guid : guids) {
        // The type is the caller's word and is not checked against the entities; a wrong one would
        // apply the wrong rule to the whole list.
        if (passesContextRule(walk, db, guid, entityTypeId, user))
            kept.append(guid);
    }
    return kept;
}

bool AccessValidator::loginEntry(const QString& user, Database* db, CacheEntry* entry, bool* admin)
{
    *admin = user == adminGuid(db);
    // The administrator is accepted before any rights are read. Both callers refuse an empty user
    // beforehand, as adminGuid returns an empty guid when it cannot read one and the two would
    // compare equal.
    return *admin || (entryFor(user, db, entry) && entry->globalRights.contains(accessString(AccessTypeIds::Login)));
}

bool AccessValidator::holdsAnyContextRight(const CacheEntry& entry) const
{
    // Testing for the key is enough: readEntry creates it when it inserts the first context, so a
    // right that is present has at least one.
    return entry.contextsByRight.contains(accessString(AccessTypeIds::ReadContext))
           || entry.contextsByRight.contains(accessString(AccessTypeIds::WriteContext));
}

bool AccessValidator::hasContextAccess(Session* session, const QString& guid, int accessType)
{
    return !contextAccessFilter(session, {guid}, accessType).isEmpty();
}

bool AccessValidator::mayWriteObject(ProtocolEvent* event, const QString& guid)
{
    // The first check looks at the type's write right alone; the filter adds the deleted, private
    // and context rules for this object.
    return event && validateAccess(event, guid) && hasContextAccess(event->session(), guid, AccessTypeIds::WriteContext);
}

QSet<QString> AccessValidator::visibleEntities(Database* db, const QString& user,
                                               const QHash<QString, DbEntityCache::CachedProperties>& records)
{
    // The entity cache knows the ids of the guids: the statement finds the rows by their id,
    // which costs far less than a search of the guid index for every guid of a long list.
    QHash<qint32, QString> guidOfId;
    guidOfId.reserve(records.size());
    // Builds the JSON text by hand: records with ids 12 and 40 give [12,40], in the hash's own
    // order. The result is a set, so the callers restore order and repeats from their own list.
    QString ids = QStringLiteral("[");
    for (auto it = records.cbegin(); it != records.cend(); ++it) {
        // An id below 1 means that the guid named no entity; leaving it out here is what drops
        // that guid from the filters.
        if (it->entityId < 1)
            continue;
        if (!guidOfId.isEmpty())
            ids.append(QLatin1Char(','));
        ids.append(QString::number(it->entityId));
        guidOfId.insert(it->entityId, it.key());
    }
    ids.append(QLatin1Char(']'));
    QSet<QString> visible;
    if (guidOfId.isEmpty())
        return visible;
    // One statement for the whole list, however long: the ids travel as one JSON array. The
    // CROSS JOIN keeps the list as the outer loop whatever the statistics say (see
    // DbEntityCache's batch statements).
    OrvoSqlQuery query(db);
    // The LEFT JOIN with COALESCE keeps objects that have no private row, counting them as 0. An
    // object marked 1 and created by entity 7 comes back just when userId is 7.
    query.prepareReused(QStringLiteral(
        "SELECT entity_data.entity_id FROM json_each(:ids) AS asked"
        " CROSS JOIN entity_data ON entity_data.entity_id = asked.value"
        " LEFT JOIN field_private_data ON field_private_data.entity_id = entity_data.entity_id"
        " WHERE entity_data.deleted = 0"
        " AND (COALESCE(field_private_data.field_value, 0) != 1 OR entity_data.creator = :userId)"));
    query.bindValue(QStringLiteral(":ids"), ids);
    query.bindValue(QStringLiteral(":userId"), DbEntityCache::instance()->entityIdFromGuid(user, db));
    // A failed statement gives an empty set, so the filter drops the whole list instead of letting
    // unchecked guids through.
    if (!query.exec())
        return visible;
    visible.reserve(guidOfId.size());
    while (query.next())
        visible.insert(guidOfId.value(query.value(0).toInt()));
    return visible;
}

QString AccessValidator::adminGuid(Database* db)
{
    const QString file = databaseFileOf(db);
    if (file.isEmpty())
        return QString();
    {
        QMutexLocker locker(&m_mutex);
        const QString known = m_adminGuids.value(file);
        if (!known.isEmpty())
            return known;
    }
    // Read without the validator's lock: the statement takes the database lock, which another
    // thread may hold while it waits for ours.
    OrvoSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT guid  FROM entity_data WHERE entity_id = 1"));
    const QString guid = db->stringQuery(query);
    // Two threads may both miss and run the statement; they then insert under the same key, so the
    // second insert just replaces the first.
    if (!guid.isEmpty()) {
        QMutexLocker locker(&m_mutex);
        m_adminGuids.insert(file, guid);
    }
    return guid;
}

void AccessValidator::clearCache()
{
    QMutexLocker locker(&m_mutex);
    m_cache.clear();
    // Clearing alone is not enough: a thread that is reading rights at this moment would store its
    // outdated entry afterwards. The new number makes entryFor skip that.
    ++m_cacheGeneration;
}

void AccessValidator::clearDatabaseState()
{
    QMutexLocker locker(&m_mutex);
    m_cache.clear();
    ++m_cacheGeneration;
    m_adminGuids.clear();
}

void AccessValidator::clearDatabaseState(const QString& file)
{
    QMutexLocker locker(&m_mutex);
    // The lock is already held, as dropEntries expects, so rights and administrator guid go in one
    // step for other threads.
    dropEntries(file);
    m_adminGuids.remove(file);
}

void AccessValidator::dropEntries(const QString& file)
{
    m_cache.remove(file);
    // One counter serves all files, so a drop for one file also keeps reads under way for another
    // from being stored; that costs a later reread, not a wrong answer.
    ++m_cacheGeneration;
}

void AccessValidator::rightsChanged(Database* db)
{
    const QString file = databaseFileOf(db);
    if (file.isEmpty())
        return;
    // The file name is captured by value because the drop may run later. Until it does, the
    // pending key also tells entryFor to bypass the cache on this connection.
    db->runAfterCommit(RightsChangedKey, [this, file] {
        QMutexLocker locker(&m_mutex);
        dropEntries(file);
    });
}

bool AccessValidator::entryFor(const QString& user, Database* db, CacheEntry* entry)
{
    // A connection that changed rights sees its own change before it is committed; nobody
    // else may keep what it reads meanwhile.
    if (db && db->isAfterCommitPending(RightsChangedKey))
        return readEntry(user, db, entry);
    const QString file = databaseFileOf(db);
    if (file.isEmpty())
        return false;
    quint64 generation = 0;
    {
        QMutexLocker locker(&m_mutex);
        const auto entries = m_cache.constFind(file);
        if (entries != m_cache.constEnd()) {
            const auto cached = entries->constFind(user);
            if (cached != entries->constEnd()) {
                *entry = cached.value();
                return true;
            }
        }
        // Taken under the same lock as the failed lookup, so a drop that follows is noticed. If it
        // is 4 here and a drop makes it 5 during the read, the entry still answers this call but
        // is not stored.
        generation = m_cacheGeneration;
    }
    // Runs without the lock, since it executes statements; several threads may therefore read the
    // same user at once.
    if (!readEntry(user, db, entry))
        return false;
    QMutexLocker locker(&m_mutex);
    if (generation == m_cacheGeneration)
        m_cache[file].insert(user, *entry);
    return true;
}

bool AccessValidator::readEntry(const QString& user, Database* db, CacheEntry* entry)
{
    AccessRightsStore store(db);
    bool globalOk = false;
    bool contextOk = false;
    const QStringList global = store.enumerateAccessRights(user, QString(), &globalOk);
    const auto contexts = store.enumerateContextAccess(user, &contextOk);
    // Both reads must succeed: an entry lacking its context rights would look like a user without
    // any, whom the filter does not restrict.
    if (!globalOk || !contextOk)
        return false;
    entry->globalRights = QSet<QString>(global.cbegin(), global.cend());
    entry->contextsByRight.clear();
    // Turns contexts with their rights into rights with their contexts. Project P with
    // read_context and write_context puts P under both names; a right repeated through several
    // groups collapses in the set, and a context without rights leaves no trace.
    for (auto context = contexts.cbegin(); context != contexts.cend(); ++context) {
        for (const QString& right : context.value().accessRights)
            entry->contextsByRight[right].insert(context.key());
    }
    return true;
}

} // namespace AppServer
