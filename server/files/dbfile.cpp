/*
 * Ties a stored file's database rows to its bytes in the file pool. An open operation resets the
 * handle, sets the mode and calls load(), which turns the file guid into an entity id and takes
 * the pool reference that the mode asks for. New bytes then pass from write() through a memory
 * buffer and flushCache() to the pooled file, and become the stored content only in close(). The
 * failed flag is sticky until the next open, so one lost chunk bars the commit. Dropping the pool
 * reference, through release(), ends the work on the bytes.
 */
#include "dbfile.h"

#include "db/database.h"
#include "db/orvosqlquery.h"
#include "db/sqltransaction.h"
#include "schema/dbentitycache.h"
#include "schema/sqlutil.h"

#include <QDebug>
#include <QMimeDatabase>
#include <QSqlRecord>

namespace AppServer {

namespace {

constexpr quint64 FnvPrime = 0x100000001b3ULL;

// Binds values in order (positional "?" or named placeholders in order of appearance), runs
// the statement and fetches the first row. False when it fails or yields no row.
bool firstRow(OrvoSqlQuery& query, const QString& sql, const QVariantList& values)
{
    if (!query.prepare(sql))
        return false;
    for (int i = 0; i < values.size(); ++i)
        query.bindValue(i, values.at(i));
    // On success the query stands on its first row, so callers read value(0) directly. They cannot
    // tell a failed statement from an empty result.
    return query.exec() && query.next();
}

// Also reached when a lookup merely found no row, since firstRow() answers false for both.
void logSqlError(const char* function)
{
    qDebug() << "[SQL ERROR] in" << function;
}

} // namespace

DbFile::DbFile(Database* db)
    : m_database(db)
    , m_pool(DbFilePool::of(db))
{
}

DbFile::~DbFile()
{
    // Only an explicit close() commits: a write handle that dies unclosed (its upload broke
    // off, its session ended) drops the new bytes, and the old content stays.
    release();
}

// Leaves m_parentId, m_diskFileName, m_failed and m_bytesWritten alone; the open operations reset
// the last two themselves.
void DbFile::clear()
{
    m_fileGuid.clear();
    m_parentGuid.clear();
    m_userGuid.clear();
    m_contextName.clear();
    m_entityId = -1;
    m_contextId = -1;
    m_mode = Closed;
}

void DbFile::release()
{
    // Buffered bytes belong to the reference being dropped; they must never reach the file
    // of a later open.
    m_writeBuffer.clear();
    m_dirty = false;
    m_scopedFile.reset();
}

bool DbFile::openNew(const QString& parentGuid, const QString& contextName, const QString& userGuid)
{
    clear();
    release();
    m_failed = false;
    m_bytesWritten = 0;
    if (m_pool->quotaReached())
        return false;
    if (parentGuid.isEmpty() || contextName.isEmpty() || userGuid.isEmpty())
        return false;
    m_parentGuid = parentGuid;
    m_contextName = contextName;
    m_userGuid = userGuid;
    m_parentId = makeParentIdFromParentGuid(parentGuid);
    // Must be set before load(), which picks a read or a write reference by the mode.
    m_mode = NewMode;
    // This yields only the guid; m_entityId stays -1 until load() resolves it.
    if (!createEntity())
        return false;
    if (!linkEntityToParent())
        return false;
    if (!load()) {
        // The failed load() has already put m_entityId back to -1, so deleteRows() finds the new
        // entity again through m_fileGuid, which load() leaves in place.
        deleteRows();
        return false;
    }
    return true;
}

bool DbFile::openReplace(const QString& fileGuid, const QString& parentGuid, const QString& contextName)
{
    clear();
    release();
    m_failed = false;
    m_bytesWritten = 0;
    if (m_pool->quotaReached())
        return false;
    if (fileGuid.isEmpty())
        return false;
    m_fileGuid = fileGuid;
    m_parentGuid = parentGuid;
    m_contextName = contextName;
    m_parentId = makeParentIdFromParentGuid(parentGuid);
    m_mode = ReplaceMode;
    // The parent is checked before the write reference is taken, so that a refused replacement
    // never holds (or could commit) an empty ".incomplete" file.
    if (m_parentId == 0 || !load())
        return false;

    OrvoSqlQuery query(m_database);
    // A file marked as deleted takes no new content. The check needs the entity id that load()
    // resolved, so it comes after the write reference is taken, and each refusal has to release
    // that reference.
    if (!firstRow(query, QStringLiteral("SELECT deleted  FROM entity_data WHERE entity_id = ?"), {m_entityId})) {
        logSqlError(Q_FUNC_INFO);
        release();
        return false;
    }
    if (query.value(0).toInt() != 0) {
        release();
        return false;
    }
    return true;
}

bool DbFile::openRead(const QString& fileGuid, int revision)
{
    Q_UNUSED(revision)
    clear();
    release();
    m_failed = false;
    m_bytesWritten = 0;
    m_fileGuid = fileGuid;
    // A parent that is not found leaves 0 here and does not stop the open; an empty guid is
    // refused by load().
    m_parentId = makeParentIdFromFileGuid(fileGuid);
    m_mode = ReadMode;
    return load();
}

bool DbFile::openRemove(const QString& fileGuid)
{
    clear();
    release();
    m_failed = false;
    m_bytesWritten = 0;
    if (fileGuid.isEmpty())
        return false;
    m_fileGuid = fileGuid;
    m_parentId = makeParentIdFromFileGuid(fileGuid);
    m_mode = RemoveMode;
    if (!load())
        return false;

    bool ok = false;
    {
        OrvoSqlQuery query(m_database);
        // In field_file_data, entity_id is the parent and field_value_id is the file. The join
        // runs over entity_id, so the guid read here is the parent's, not the file's.
        if (firstRow(query,
                     QStringLiteral("SELECT entity_data.guid,       field_file_data.field_context  FROM field_file_data       "
                                    "JOIN       entity_data USING       (        entity_id       ) WHERE field_value_id = :id"),
                     {m_entityId})) {
            m_parentGuid = query.value(0).toString();
            m_contextId = query.value(1).toInt();
            OrvoSqlQuery nameQuery(m_database);
            if (firstRow(nameQuery,
                         QStringLiteral("select name from field_file_context_options where "
                                        "field_file_context_options.id = :contextId"),
                         {m_contextId})) {
                m_contextName = nameQuery.value(0).toString();
                ok = true;
            }
        }
    }
    // A file without a parent link, or whose context id has no name, cannot be opened for removal;
    // the write reference taken by load() is given back.
    if (!ok) {
        logSqlError(Q_FUNC_INFO);
        release();
    }
    return ok;
}

bool DbFile::load()
{
    // With the mode back at Closed, write() and remove() refuse the handle after a failed load.
    const auto fail = [this] {
        m_mode = Closed;
        m_entityId = -1;
        return false;
    };
    if (m_fileGuid.isEmpty()) {
        qDebug() << Q_FUNC_INFO << "guid empty";
        return fail();
    }
    m_entityId = Utility::SqlUtil(m_database).resolveGuidToDbId(m_fileGuid);
    if (m_entityId <= 0) {
        qDebug() << Q_FUNC_INFO << "no entity id for guid" << m_fileGuid;
        return fail();
    }
    if (!verifyType()) {
        qDebug() << Q_FUNC_INFO << "verifyType() failed";
        return fail();
    }
    // The old reference goes first: the assignment below would build the new one before destroying
    // the old, and bytes still buffered for the old file would survive.
    release();
    m_scopedFile = std::make_unique<DbFilePool::ScopedFile>(
        m_pool, m_mode == ReadMode ? DbFilePool::Read : DbFilePool::Write, m_entityId);
    if (!m_scopedFile->file()) {
        qDebug() << Q_FUNC_INFO << "no shared diskfile";
        m_scopedFile.reset();
        return fail();
    }
    return true;
}

// The result tells success from failure and is no byte count. With two pieces of 40,000 bytes, the
// first stays in the buffer and returns 40,000; the second brings the buffer to 80,000, which is
// flushed whole, and returns 65,535. An empty piece returns 0 while the buffer is short.
qint64 DbFile::write(const QByteArray& data)
{
    if (!isWriteMode() || m_failed)
        return 0;
    // Checked against the running total, before the piece is counted or buffered, so
    // bytesWritten() never includes a refused piece.
    if (m_pool->exceedsMaxFileSize(m_bytesWritten + data.size())) {
        qDebug() << "FAIL Exceeded file size limit of" << m_pool->maxFileSize() << Q_FUNC_INFO;
        m_failed = true;
        release();
        return 0;
    }
    m_bytesWritten += data.size();
    m_dirty = true;
    m_writeBuffer.append(data);
    if (m_writeBuffer.size() < ChunkSize)
        return data.size();
    return flushCache() ? ChunkSize : 0;
}

bool DbFile::flushCache()
{
    if (!m_dirty)
        return true;
    // The flag and the buffer are cleared even when the write fails, so lost bytes are not tried
    // again. A later flush would then find nothing to do and return true; m_failed is what
    // remembers the loss.
    m_dirty = false;
    bool ok = false;
    DbFilePool::File* file = sharedFile();
    if (file && file->isOpen() && file->mode() == DbFilePool::Write)
        ok = file->write(m_writeBuffer);
    m_writeBuffer.clear();
    if (!ok)
        m_failed = true;
    return ok;
}

// A file of 150,000 bytes comes as 65,535, 65,535 and 18,930 bytes, then empty. A handle without a
// reader also gives an empty result, so check the open's answer first.
QByteArray DbFile::read()
{
    if (m_entityId <= 0 || !m_scopedFile || !m_scopedFile->reader())
        return {};
    return m_scopedFile->reader()->read(ChunkSize);
}

bool DbFile::close()
{
    if (isWriteMode() && m_entityId <= 0) {
        release();
        return false;
    }
    // Reached on a second close, or after write() or abort() dropped the reference; m_failed still
    // holds the outcome.
    if (!m_scopedFile)
        return !(isWriteMode() && m_failed);
    bool ok = true;
    // Both tests are needed: flushCache() returns true when nothing is pending, even if an earlier
    // chunk was lost.
    if (isWriteMode())
        ok = flushCache() && !m_failed;
    if (DbFilePool::File* file = m_scopedFile->file()) {
        // Copied now because the pooled file is out of reach after release(), while mimeType() and
        // diskFileName() are asked for later.
        m_diskFileName = file->fileName();
        // Removal and read handles never commit: a removal handle's write reference holds an
        // empty ".incomplete" file that must not replace the stored bytes.
        if (isWriteMode() && ok)
            file->commit();
    }
    release();
    return ok;
}

void DbFile::abort()
{
    // The bytes are wiped while the reference is still held, since wipe() reaches them through it.
    // Setting m_failed afterwards makes a later close() of a write handle return false.
    if (isWriteMode() && m_scopedFile)
        wipe();
    m_failed = true;
    release();
}

bool DbFile::remove()
{
    if (m_entityId == 0 || m_mode != RemoveMode)
        return false;
    return wipe();
}

// A replacement keeps its rows and loses only the incomplete bytes. A new file loses its bytes
// even if deleting its rows failed, because nothing was committed yet; a removal stops in that
// case.
bool DbFile::wipe()
{
    m_dirty = false;
    m_writeBuffer.clear();
    const bool dropsEntity = m_mode == NewMode || m_mode == RemoveMode;
    const bool rowsGone = !dropsEntity || deleteRows();
    // A stored file whose rows stay keeps its bytes: a deletion that failed leaves it whole.
    if (!rowsGone && m_mode == RemoveMode)
        return false;
    if (DbFilePool::File* file = sharedFile())
        file->remove(dropsEntity ? DbFilePool::File::RemoveAll : DbFilePool::File::RemoveIncomplete);
    return rowsGone;
}

bool DbFile::deleteRows()
{
    // The guid is the fallback for openNew(), where a failed load() has reset the entity id.
    const int id = m_entityId > 0 ? m_entityId : Utility::SqlUtil(m_database).resolveGuidToDbId(m_fileGuid);
    if (id <= 0)
        return false;
    SqlTransaction transaction(m_database);
    // The number beside each statement is its count of placeholders, all bound to the same id. In
    // field_relative_data the file may stand on either side of the relation, hence two.
    const QList<QPair<QString, int>> statements = {
        {QStringLiteral("DELETE FROM field_relative_data WHERE entity_id = ? OR  field_value_id = ?"), 2},
        {QStringLiteral("DELETE FROM field_name_data WHERE entity_id = ?"), 1},
        {QStringLiteral("DELETE FROM field_file_data WHERE field_value_id = ?"), 1},
        {QStringLiteral("DELETE FROM entity_data WHERE entity_id = ?"), 1},
    };
    for (const auto& statement : statements) {
        OrvoSqlQuery query(m_database);
        if (!query.prepare(statement.first))
            return false;
        for (int i = 0; i < statement.second; ++i)
            query.bindValue(i, id);
        // Half a deletion is none: the transaction rolls back as it goes.
        if (!query.exec())
            return false;
    }
    return transaction.commit();
}

qint64 DbFile::size() const
{
    if (m_entityId <= 0 || m_mode == Closed || !sharedFile())
        return 0;
    // The reader's own handle: the size of exactly the content read() delivers.
    if (m_mode == ReadMode && m_scopedFile->reader() && m_scopedFile->reader()->isOpen())
        return m_scopedFile->reader()->size();
    return 0;
}

// Call close() first, as the path is set only there.
QMimeType DbFile::mimeType() const
{
    return QMimeDatabase().mimeTypeForFile(m_diskFileName);
}

DbFilePool::File* DbFile::sharedFile() const
{
    return m_scopedFile ? m_scopedFile->file() : nullptr;
}

// The link table gives the file's entity id, and a second query turns that into its guid. Links to
// files marked as deleted are skipped. The statement sets no order, so with several live files do
// not rely on which one is returned.
QString DbFile::firstFileGuid(const QString& parentGuid, const QString& contextName)
{
    int fileEntityId = 0;
    {
        OrvoSqlQuery query(m_database);
        if (!firstRow(query,
                      QStringLiteral(
                          "SELECT field_file_data.field_value_id  FROM field_file_data       INNER JOIN       entity_data "
                          "ON entity_data.guid = :parentGuid AND                       entity_data.entity_id = "
                          "field_file_data.entity_id       INNER JOIN       field_file_context_options ON "
                          "field_file_context_options.name = :context WHERE field_file_data.field_context = "
                          "field_file_context_options.id AND       (           SELECT deleted             FROM "
                          "entity_data            WHERE entity_id = field_value_id       ) = 0;"),
                      {parentGuid, contextName}))
            return QString();
        fileEntityId = query.value(0).toInt();
    }
    OrvoSqlQuery query(m_database);
    if (!firstRow(query, QStringLiteral("select guid from entity_data where entity_id=:fileEntityId;"), {fileEntityId}))
        return QString();
    return query.value(0).toString();
}

bool DbFile::createEntity()
{
    Utility::SqlUtil util(m_database);
    m_fileGuid = util.createEntity(nullptr, FileEntityType, nullptr, nullptr, m_userGuid);
    if (m_fileGuid.isEmpty())
        return false;
    util.touchEntity(m_fileGuid, m_userGuid, false);
    return true;
}

bool DbFile::linkEntityToParent()
{
    if (!loadContextId())
        return false;
    Utility::SqlUtil util(m_database);
    const int parentId = util.resolveGuidToDbId(m_parentGuid);
    // During openNew() the entity id is still -1, so it is looked up from the guid that
    // createEntity() has just stored.
    const int id = m_entityId == -1 ? util.resolveGuidToDbId(m_fileGuid) : m_entityId;
    OrvoSqlQuery query(m_database);
    // The && runs the binding and execution only if the statement could be prepared.
    const bool ok = query.prepare(QStringLiteral("INSERT OR REPLACE INTO field_file_data (  entity_id,  field_value_id,  "
                                                 "field_index,  field_context ) VALUES (  :parentId,  :id,  1,  :context )"))
        && [&] {
               query.bindValue(QStringLiteral(":parentId"), parentId);
               query.bindValue(QStringLiteral(":id"), id);
               query.bindValue(QStringLiteral(":context"), m_contextId);
               return query.exec();
           }();
    if (!ok)
        logSqlError(Q_FUNC_INFO);
    return ok;
}

// The context must already have a row in the options table; an unknown name is a failure and is
// not added.
bool DbFile::loadContextId()
{
    OrvoSqlQuery query(m_database);
    if (!firstRow(query, QStringLiteral("SELECT id  FROM field_file_context_options WHERE name = :contextName"),
                  {m_contextName})) {
        logSqlError(Q_FUNC_INFO);
        return false;
    }
    m_contextId = query.value(0).toInt();
    return true;
}

// Returns 0 for no database, a failed query or an unknown guid alike; openReplace() takes 0 as a
// refusal.
int DbFile::makeParentIdFromParentGuid(const QString& guid)
{
    if (!m_database)
        return 0;
    OrvoSqlQuery query(m_database);
    if (!firstRow(query, QStringLiteral("SELECT entity_id  FROM entity_data WHERE guid = ?"), {guid}))
        return 0;
    return query.value(0).toInt();
}

// Goes through the link row, so a file that hangs under no parent gives 0 as well.
int DbFile::makeParentIdFromFileGuid(const QString& fileGuid)
{
    if (!m_database)
        return 0;
    OrvoSqlQuery query(m_database);
    if (!firstRow(query,
                  QStringLiteral("SELECT ffd.entity_id  FROM field_file_data ffd  JOIN  entity_data ed ON ed.entity_id = "
                                 "field_value_id WHERE ed.guid = ?"),
                  {fileGuid}))
        return 0;
    return query.value(0).toInt();
}

// Needs a parent guid, which openRead() does not fill in: a read handle gets -1.
int DbFile::parentTypeId()
{
    if (m_parentGuid.isEmpty())
        return -1;
    OrvoSqlQuery query(m_database);
    if (!firstRow(query, QStringLiteral("select entity_type from entity_data where guid = :parentGuid;"), {m_parentGuid})) {
        logSqlError(Q_FUNC_INFO);
        return -1;
    }
    return query.value(0).toInt();
}

// Keeps the guid of some other kind of entity from being opened as a file; load() calls this
// before it touches the pool.
bool DbFile::verifyType()
{
    return DbEntityCache::instance()->entityTypeIdFromGuid(m_fileGuid, m_database) == FileEntityType;
}

// The hash can be built piece by piece: hashing "ab" equals hashing "b" with the hash of "a"
// passed in, and empty data returns the hash unchanged.
quint64 DbFile::contentHash(const QByteArray& data, quint64 hash)
{
    for (const char byte : data) {
        // The cast matters where char is signed: byte 0xFF would widen to 64 set bits and change
        // the upper part of the hash. The exclusive or must come before the multiplication, as
        // FNV-1a defines it.
        hash ^= static_cast<quint8>(byte);
        hash *= FnvPrime;
    }
    return hash;
}

// The length varies: 0x0a becomes "a", not "0a". Text padded to 16 digits would not match it.
QString DbFile::contentHashText(quint64 hash)
{
    return QString::number(hash, 16);
}

} // namespace AppServer
