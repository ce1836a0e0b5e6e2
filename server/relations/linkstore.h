#pragma once

#include "linkserverquerytype.h"
#include "db/querycache.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace AppServer {

class Database;
class Session;

// The link store's database logic: listing, testing, adding, removing and replacing the
// links of an entity. Domain modules, computed properties and migration code make one on
// their stack for one request or operation and let it go.
//
// Link types are the application's ids (LinkServerQueryType); entity types are the
// application's entity type ids, translated to the database's numbering by DbEntityCache.
// Only links whose linked-side entity is not soft-deleted are ever listed or removed; the
// source side is not checked for deletion.
//
// Lifetime and locks: every statement is prepared once per text into the instance's own
// QueryCache and holds Database::m_mutex until the instance is destroyed, so other threads'
// database work waits meanwhile; destroy it before its Database and keep it to one operation.
// Runs on the calling thread. add/remove/set are each all-or-nothing (a savepoint of their
// own, which nests inside a caller's transaction); nothing else opens transactions. Each of
// them reports the links it really wrote or deleted (RelationChanges) before its savepoint
// commits. Not copyable.
class LinkStore
{
public:
    // Extra values per listed row, or-ed into EnumerateLinksParameters::flags.
    enum EnumerateFlag {
        ResolveEntityType = 1,  // "linkedType": the linked entity's type name
        ResolveLinkType = 2,    // "linkType": the relation option's name ("child" also for "parent")
        ResolveContextGuid = 4, // "contextGuid": the link's context entity, empty without one
    };

    // Rows per link type of a listing unless the caller asks otherwise.
    static constexpr int DefaultOffsetCount = 1000;

    // Start from the defaults and set what is needed. Table and column names here are SQL
    // fragments written by server code: never fill them from a request.
    struct EnumerateLinksParameters
    {
        // Listed when linkTypes is empty.
        qint32 linkType = 0;
        // Listed one after another; sort, offset and count apply within each type.
        QList<qint32> linkTypes;
        // Only linked entities of this application entity type; 0 = any.
        qint32 filterEntityType = 0;
        // Non-empty: only these types; replaces filterEntityType.
        QList<qint32> filterEntityTypes;
        // Empty: links of every source.
        QString srcGuid;
        // "table.column" whose value orders the result (case-insensitive); empty = unordered.
        QString sortColumn;
        // Full-text table (such as "field_name_fts") matched against filterFieldValue.
        QString filterFieldTable;
        // Search text: every word must occur as a word prefix; a number matches nothing.
        QString filterFieldValue;
        // Only links in the context entity of this guid.
        QString filterContextGuid;
        // Only links with this context id (0 = without context); -1 = not set. Wins over
        // filterContextGuid.
        qint32 filterContextId = -1;
        // Only linked entities created by this user.
        QString filterCreatorGuid;
        // First row per link type, 0 to 100,000.
        qint32 offsetPosition = 0;
        // Rows per link type, at most 10,000; 0 = no limit (then offsetPosition is ignored).
        qint32 offsetCount = DefaultOffsetCount;
        bool sortAscending = true;
        // Range bounds over property value tables (columns "entity_id", "field_value"). A bound
        // is active when its table is set and its value is not null. Values compare as stored
        // (dates as UTC text "yyyy-MM-dd hh:mm:ss"); an entity without a row takes the bound's
        // null value. Lower only: value >= lowLimit. Upper only: value <= highLimit. Both: the
        // item [low table's value, high table's value] overlaps [lowLimit, highLimit], both
        // ends inclusive.
        QString lowLimitTable;
        QVariant lowLimit;
        QVariant lowNullValue;
        QString highLimitTable;
        QVariant highLimit;
        QVariant highNullValue;
        // EnumerateFlag values.
        qint32 flags = 0;
    };

    // Either pointer may be null; operations then find and change nothing.
    explicit LinkStore(Database* db);
    // Works on the session's database; getLinks/setLinks keep the manual order only here.
    explicit LinkStore(Session* session);
    ~LinkStore();

    Database* database() const { return m_database; }
    Session* session() const { return m_session; }
    QueryCache& queryCache() { return m_queryCache; }

    // {"success": true, "links": [{"linkedGuid", and by flag "linkedType", "linkType",
    // "contextGuid"}, ...]} with the rows of each type after those of the previous one, or
    // {"success": false} when a statement failed. Each linked guid appears once per type
    // (unless ResolveContextGuid tells two contexts apart). An unknown type lists nothing.
    QJsonObject enumerateLinks(const EnumerateLinksParameters& parameters);
    // The non-empty "linkedGuid" values of a listing, in order.
    static QStringList linkedGuidsFromEnumerateResult(const QJsonObject& result);

    // The guids linked from srcGuid, once per stored row (a target linked in two contexts comes
    // twice); entityTypes empty = any type. A forward link lists its targets by entity id, then
    // context, both descending; a reverse link in the order its rows were written. Empty also
    // when the statement fails.
    QStringList enumerateLinksFast(const QString& srcGuid, qint32 linkType, const QList<qint32>& entityTypes);
    // enumerateLinksFast in the source's manual order; guids without a stored place come first
    // in listing order, together with the first ordered guid.
    QStringList getLinks(const QString& srcGuid, qint32 linkType, const QList<qint32>& entityTypes);
    // Makes the source's links of the type (among the given entity types; all when empty)
    // equal to guids: links to others go in every context, new ones are written without
    // context. Elements of another entity type are dropped. With a session, guids becomes the
    // manual order. When canLink refuses any new link, or a statement fails, nothing changes
    // (no link, no order) and the answer is false.
    bool setLinks(qint32 linkType, const QString& srcGuid, const QList<qint32>& entityTypes,
                  const QStringList& guids);

    // Whether a link of linkType from srcGuid to tgtGuid may be written: not a self-link, no
    // installed restriction refuses it, and it closes no cycle: walking the type backwards
    // from the source (for "child" its parents, theirs and so on) must neither meet the target
    // nor reach any entity twice. A refusal sets conflictingGuid (the source for the store's
    // own checks, the rule's choice for a restriction); a failing statement refuses and leaves
    // it alone.
    bool canLink(const QString& srcGuid, const QString& tgtGuid, const LinkServerQueryType& linkType,
                 QString& conflictingGuid);

    // Writes a link to each target that canLink accepts, in the given context (a guid that
    // names no entity stores none). Answers the targets whose row was written, in order; a
    // refused target, one that names no entity or a deleted one is skipped silently. False
    // with an empty list, and nothing written, when a statement fails, the type is unknown or
    // the source names no entity.
    QPair<bool, QStringList> addLinks(qint32 linkType, const QString& srcGuid, const QStringList& tgtGuids,
                                      const QString& contextGuid = QString());
    // Deletes the links to the targets: in that context only, or in every context when
    // contextGuid is empty. Answers the targets of which a row was deleted. Links to deleted
    // targets stay. False with an empty list, and nothing deleted, when a statement fails, the
    // type is unknown or the source names no entity.
    QPair<bool, QStringList> removeLinks(qint32 linkType, const QString& srcGuid, const QStringList& tgtGuids,
                                         const QString& contextGuid = QString());

private:
    Q_DISABLE_COPY(LinkStore)

    struct AddOutcome
    {
        bool ok = true;
        bool refused = false;
        QStringList added;
    };

    bool enumerateOneType(const LinkServerQueryType& linkType, const EnumerateLinksParameters& parameters,
                          QJsonArray& links);
    AddOutcome writeLinks(const LinkServerQueryType& linkType, qint32 srcId, const QString& srcGuid,
                          const QStringList& tgtGuids, const QString& contextGuid);
    QPair<bool, QStringList> deleteLinks(const LinkServerQueryType& linkType, qint32 srcId,
                                         const QStringList& tgtGuids, const QString& contextGuid);
    bool walkIsClear(const QString& srcGuid, const QString& tgtGuid, const LinkServerQueryType& linkType,
                     QString& conflictingGuid);

    // Stores guids as the source's manual order of the type's links (the order store's
    // subcontext 0 under the link type's option); types without an option keep none.
    bool writeOrder(qint32 linkType, const QString& srcGuid, const QStringList& guids);
    void reportChanged(qint32 linkType, const QString& srcGuid, const QStringList& targets);

    Database* m_database = nullptr;
    Session* m_session = nullptr;
    QueryCache m_queryCache;
};

} // namespace AppServer
