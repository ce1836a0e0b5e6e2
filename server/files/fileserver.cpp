/*
 * Registers the file functions and holds the lookups they share: where files hang and whose rights
 * guard them. A field_file_data row ties a file (field_value_id) to its parent (entity_id);
 * listFiles follows these rows down from an object, and ownerOf climbs them through attachmentOf.
 * Access rests on the climb: rights are checked on the owner it returns, and filesWithOwnerAccess
 * does so for a whole list. SharedFunctionality keeps no state but the session pointer and takes
 * the database from it anew in each call.
 */
#include "fileserver.h"

#include "dbfilepool.h"
#include "filedelete.h"
#include "fileabortstream.h"
#include "filegetproperties.h"
#include "filelist.h"
#include "fileopen.h"
#include "filereadstorageinfo.h"
#include "filesetproperties.h"

#include "db/database.h"
#include "db/orvosqlquery.h"
#include "db/sqlqueryfilter.h"
#include "db/temporaryvaluetable.h"
#include "access/accessvalidator.h"
#include "links/linkserver.h"
#include "protocol/eventtarget.h"
#include "protocol/pushfactory.h"
#include "schema/applicationids.h"
#include "schema/dbentitycache.h"
#include "session/session.h"

#include <QMap>
#include <QSet>

#include <algorithm>

namespace AppServer {

QString FileServer::staticName()
{
    return QStringLiteral("FileServer");
}

QString FileServer::name() const
{
    return staticName();
}

void FileServer::createFunctions()
{
    registerFunction(new FileOpen);
    registerFunction(new FileList);
    registerFunction(new FileDelete);
    registerFunction(new FileGetProperties);
    registerFunction(new FileSetProperties);
    registerFunction(new FileAbortStream);
    registerFunction(new FileReadStorageInfo);
}

FileServer::SharedFunctionality::SharedFunctionality(Session* session)
    : m_session(session)
{
}

// Puts the parent guids into a temporary table and finds the files with a single statement,
// however many parents there are. The values of both filters are bound, so the caller's text never
// becomes part of the SQL.
QStringList FileServer::SharedFunctionality::listFiles(ListMode mode, const QString& srcObjGuid,
                                                       const QString& contextName, const QString& nameFilter)
{
    Database* db = m_session ? m_session->database() : nullptr;
    if (!db || srcObjGuid.isEmpty())
        return {};
    // Declared before the query, so it is destroyed after it: the statement reads this table by
    // name.
    TemporaryValueTable objects(db);
    objects.insertValues(mode == WithDescendants ? objectsBelow(srcObjGuid) : QStringList{srcObjGuid});

    // Each filter adds its join and its condition as a pair, and only when set. The bindValue
    // calls below repeat the same tests, because the placeholders exist only with these tokens.
    QMap<QString, QString> tokens;
    if (!contextName.isEmpty()) {
        tokens.insert(QStringLiteral("contextFilter_join"),
                      QStringLiteral("JOIN field_file_context_options"
                                     " ON field_file_context_options.name = :contextName"));
        tokens.insert(QStringLiteral("contextFilter_where"),
                      QStringLiteral("AND field_file_data.field_context = field_file_context_options.id"));
    }
    // A filter text without a word filters nothing.
    const QString match = Utility::SqlQueryFilter::makeFTSMatchString(nameFilter);
    if (!match.isEmpty()) {
        tokens.insert(QStringLiteral("nameFilter_join"), QStringLiteral("JOIN field_name_fts USING (entity_id)"));
        tokens.insert(QStringLiteral("nameFilter_where"),
                      QStringLiteral("AND field_name_fts.field_value MATCH :nameFilter_match"));
    }
    OrvoSqlQuery query(db);
    // The inner select turns the parent guids into entity ids. The outer entity_data row is the
    // file itself, so type, deleted and order apply to the file and not to its parent.
    const QString sql = QStringLiteral(
        "SELECT guid FROM entity_data"
        " JOIN field_file_data ON field_file_data.entity_id IN"
        "  (SELECT entity_id FROM entity_data JOIN [%1] ON [%1].v = entity_data.guid)"
        "  AND field_file_data.field_value_id = entity_data.entity_id"
        " $contextFilter_join"
        " $nameFilter_join"
        " WHERE entity_data.entity_type = :fileEntityType AND entity_data.deleted = 0"
        " $contextFilter_where"
        " $nameFilter_where"
        " ORDER BY entity_data.entity_id ASC").arg(objects.name());
    if (!query.prepare(sql, tokens))
        return {};
    query.bindValue(QStringLiteral(":fileEntityType"),
                    DbEntityCache::instance()->dbIdFromEntityType(EntityTypeIds::File, db));
    if (!contextName.isEmpty())
        query.bindValue(QStringLiteral(":contextName"), contextName);
    if (!match.isEmpty())
        query.bindValue(QStringLiteral(":nameFilter_match"), match);
    return db->stringListQuery(query);
}

// Walks depth first with pending as a stack. If S has the children A and B, and A has the child C,
// pending goes [S], [B, A], [B, C], [B], and the result is S, A, C, B. Needs a session, which
// listFiles has tested before it calls.
QStringList FileServer::SharedFunctionality::objectsBelow(const QString& srcObjGuid)
{
    // The walk keeps what it met, so a cycle of child links in old data ends it as well.
    LinkServer::SharedFunctionality links(m_session->database());
    QStringList found;
    QSet<QString> seen;
    QStringList pending{srcObjGuid};
    while (!pending.isEmpty()) {
        const QString guid = pending.takeLast();
        // Tested when a guid is taken, not when it is added: two parents that share a child can
        // both add it before its turn comes.
        if (seen.contains(guid))
            continue;
        seen.insert(guid);
        found.append(guid);
        QStringList children = links.enumerateLinksFast(guid, LinkTypeIds::Child, {});
        // Taken from the back: the first child is walked first.
        std::reverse(children.begin(), children.end());
        pending.append(children);
    }
    return found;
}

// Reads the ids of parent and context from the file's row, then resolves each to its text.
// *attachment is written only on OK, so on any other code the caller's struct stays as it was.
DispatchResult::ResponseCode FileServer::SharedFunctionality::attachmentOf(const QString& fileGuid,
                                                                          Attachment* attachment)
{
    Database* db = m_session ? m_session->database() : nullptr;
    if (!db)
        return DispatchResult::ExecError;
    qint32 parentId = 0;
    qint32 contextId = 0;
    {
        OrvoSqlQuery query(db);
        query.prepare(QStringLiteral("select field_file_data.entity_id, field_file_data.field_context"
                                     " from field_file_data inner join entity_data on entity_data.guid=:fileGuid"
                                     " where field_file_data.field_value_id=entity_data.entity_id;"));
        query.bindValue(QStringLiteral(":fileGuid"), fileGuid);
        // A failed statement and a missing row give the same code here.
        if (!query.exec() || !query.next())
            return DispatchResult::ParameterError;
        parentId = query.value(0).toInt();
        contextId = query.value(1).toInt();
    }
    QString parentGuid;
    {
        OrvoSqlQuery query(db);
        query.prepare(QStringLiteral("select guid from entity_data where entity_id=:parentEntityId;"));
        query.bindValue(QStringLiteral(":parentEntityId"), parentId);
        parentGuid = db->stringQuery(query);
    }
    QString contextName;
    {
        OrvoSqlQuery query(db);
        query.prepare(QStringLiteral("select name from field_file_context_options where id=:contextId;"));
        query.bindValue(QStringLiteral(":contextId"), contextId);
        contextName = db->stringQuery(query);
    }
    // The file's row exists but points to a parent or context without a text: the stored data is
    // at fault, not the guid passed in, hence ExecError.
    if (parentGuid.isEmpty() || contextName.isEmpty())
        return DispatchResult::ExecError;
    attachment->parentGuid = parentGuid;
    attachment->contextName = contextName;
    return DispatchResult::OK;
}

// Pushes on each call, whether or not the figures have changed.
void FileServer::SharedFunctionality::updateStorageInfo()
{
    if (!m_session)
        return;
    // The pool keeps its usage up to date with every change it makes: walking a tree of many
    // files after every upload would cost more than the upload.
    const QVariantMap info = storageInfo();
    const EventTarget target(staticName(), QStringLiteral("FileReadStorageInfo"));
    m_session->sendPushEvent(PushFactory::build(QStringLiteral("StorageInfoChanged"), target,
                                                {EventData(QStringLiteral("storageInfo"), info)}),
                             Session::PushToSubscribers);
}

QVariantMap FileServer::SharedFunctionality::storageInfo() const
{
    return DbFilePool::of(m_session ? m_session->database() : nullptr)->storageInfoMap(true);
}

QString FileServer::SharedFunctionality::ownerOf(const QString& fileGuid)
{
    Database* db = m_session ? m_session->database() : nullptr;
    if (!db || fileGuid.isEmpty())
        return QString();
    DbEntityCache* entities = DbEntityCache::instance();
    // A preview hangs under its image: walk up until the first entity that is not a file. The
    // visited set ends a cycle in damaged data.
    QSet<QString> seen;
    QString guid = fileGuid;
    while (entities->entityTypeIdFromGuid(guid, db) == EntityTypeIds::File) {
        // Tested at each level, so a live preview under a deleted image has no owner either.
        if (seen.contains(guid) || isDeleted(db, guid))
            return QString();
        seen.insert(guid);
        Attachment attachment;
        if (attachmentOf(guid, &attachment) != DispatchResult::OK)
            return QString();
        guid = attachment.parentGuid;
    }
    // seen is empty when fileGuid is not a file at all; without this test a user's guid would come
    // back as its own owner. The loop tests only files for deletion, so the owner is tested here.
    if (seen.isEmpty() || isDeleted(db, guid))
        return QString();
    return guid;
}

// A failed statement also counts as deleted, so in doubt ownerOf returns no owner and its callers
// refuse.
bool FileServer::SharedFunctionality::isDeleted(Database* db, const QString& guid)
{
    OrvoSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT deleted FROM entity_data WHERE guid = ?"));
    query.addBindValue(guid);
    if (!query.exec() || !query.next())
        return true;
    return query.value(0).toInt() != 0;
}

// With files f1, f2, f3 and owners U, none, V, the lists become [f1, f3] and [U, V]; if only V is
// reachable, the result is [f3].
QStringList FileServer::SharedFunctionality::filesWithOwnerAccess(const QStringList& fileGuids, int accessType)
{
    if (!m_session)
        return {};
    // owners and files run in parallel: both grow in the same pass, so index i names a file and
    // its owner in the last loop.
    QStringList owners;
    QStringList files;
    for (const QString& file : fileGuids) {
        const QString owner = ownerOf(file);
        if (owner.isEmpty())
            continue;
        files.append(file);
        owners.append(owner);
    }
    // One call covers the owners of the whole list. Its result is used only as a set, so neither
    // its order nor repeated owners matter.
    const QStringList reachable = AccessValidator::instance()->contextAccessFilter(m_session, owners, accessType);
    const QSet<QString> reached(reachable.cbegin(), reachable.cend());
    QStringList kept;
    for (int i = 0; i < files.size(); ++i) {
        if (reached.contains(owners.at(i)))
            kept.append(files.at(i));
    }
    return kept;
}

bool FileServer::SharedFunctionality::isValidFileName(const QString& text)
{
    // size() counts UTF-16 units, so a character outside the basic plane counts as two; 255 units
    // pass, 256 do not.
    if (text.isEmpty() || text.size() > 255)
        return false;
    // Line breaks, tabs and the null character fall into this category and make the name unusable
    // wherever they stand.
    return std::none_of(text.cbegin(), text.cend(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

} // namespace AppServer
