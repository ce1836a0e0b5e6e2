#include "tasklist.h"

#include "access/accessvalidator.h"
#include "db/database.h"
#include "db/orvosqlquery.h"
#include "db/readonlysqltransaction.h"
#include "db/sqlqueryfilter.h"
#include "functions/sqlsorthelper.h"
#include "protocol/requestevent.h"
#include "schema/applicationids.h"
#include "schema/dbentitycache.h"
#include "schema/dbrelationcache.h"
#include "schema/statusdb.h"
#include "session/session.h"
#include "tasks/tasklistvalues.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QVariantMap>
#include <QVector>

namespace AppServer {

namespace {

// Every $token is a fragment of this file; request values only ever reach the statement as
// bound values. The wanted status names come as one JSON array: a temporary table of them
// changed the connection's schema on every list, which has SQLite compile every kept statement
// anew. The "+" keeps the status name's index out of the plan, as the table's join did: the
// list is driven by the objects or the full-text hits, not by the statuses. Deleted objects and
// other users' private ones are left out here, so that the access filter only applies the
// context rules; the entity ids go on to the values of the page.
const QString ListSql = QStringLiteral(
    "SELECT entity_data.guid, entity_data.entity_id $sortColumn"
    " FROM entity_data"
    " JOIN field_status_data ON field_status_data.entity_id = entity_data.entity_id"
    " JOIN field_status_options ON field_status_options.id = field_status_data.field_value_id"
    " $sortJoin"
    " WHERE entity_data.entity_type = :entityType AND entity_data.deleted = 0"
    " AND +field_status_options.field_value IN (SELECT value FROM json_each(:wantedStatuses))"
    " AND (entity_data.creator = :sessionUserId OR NOT EXISTS ("
    "SELECT 1 FROM field_private_data WHERE field_private_data.entity_id = entity_data.entity_id"
    " AND field_private_data.field_value = 1))"
    " $filters"
    " $orderBy LIMIT :limit OFFSET :offset");

const QString DisplayIdFilter = QStringLiteral(
    "AND entity_data.entity_id IN (SELECT entity_id FROM field_displayid_data WHERE display_id = :displayId)");

// Every word in the name, or every word in the explanation.
const QString TextFilter = QStringLiteral(
    "AND entity_data.entity_id IN ("
    "SELECT entity_id FROM field_name_fts WHERE field_value MATCH :nameMatch"
    " UNION SELECT entity_id FROM field_explanation_fts WHERE field_value MATCH :explanationMatch)");

// %1: the placeholders of the user guids.
const QString ResponsibleUserFilter = QStringLiteral(
    "AND entity_data.entity_id IN (SELECT responsible.entity_id FROM field_responsibleuser_data AS responsible"
    " JOIN entity_data AS user ON user.entity_id = responsible.field_value_id WHERE user.guid IN (%1))");

// As many of the object's tags match one of the names as names are given. %1: the union of
// the tag match subqueries (TagMatch).
const QString TagFilter = QStringLiteral(
    "AND entity_data.entity_id IN (SELECT field_tag_data.entity_id FROM field_tag_data"
    " JOIN entity_data AS tag ON tag.entity_id = field_tag_data.field_value_id"
    " WHERE tag.entity_type = :tagEntityType AND tag.deleted = 0 AND tag.entity_id IN (%1)"
    " GROUP BY field_tag_data.entity_id HAVING COUNT(*) = :tagCount)");
// %1: the placeholder of one part of the tag names.
const QString TagMatch = QStringLiteral("SELECT entity_id FROM field_name_fts WHERE field_value MATCH %1");
// FTS4 refuses a match expression deeper than 12 levels, which a long OR chain of tag names
// reaches; longer lists are matched in parts of this many names.
constexpr int TagNamesPerMatch = 1000;

const QString OnlyTopFilter = QStringLiteral(
    "AND NOT EXISTS (SELECT 1 FROM field_relative_data AS parent_link"
    " WHERE parent_link.field_value_id = entity_data.entity_id AND parent_link.field_option_id = :childOption)");

// The relevant mode's conditions. Each looks at the first matching row only: a task with two
// parent projects passes when the one SQLite finds first is pending.
const QString PendingProjectFilter = QStringLiteral(
    "AND IFNULL((SELECT parent_status.field_value FROM field_relative_data AS parent_link"
    " JOIN entity_data AS parent ON parent.entity_id = parent_link.entity_id"
    " AND parent.entity_type = :projectEntityType AND parent.deleted = 0"
    " JOIN field_status_data AS parent_state ON parent_state.entity_id = parent.entity_id"
    " JOIN field_status_options AS parent_status ON parent_status.id = parent_state.field_value_id"
    " WHERE parent_link.field_value_id = entity_data.entity_id AND parent_link.field_option_id = :childOption"
    " LIMIT 1) = :statusPending, 1)");
const QString BlockingTaskFilter = QStringLiteral(
    "AND IFNULL((SELECT blocker_status.field_value FROM field_relative_data AS blocker_link"
    " JOIN entity_data AS blocker ON blocker.entity_id = blocker_link.field_value_id"
    " AND blocker.entity_type = :entityType"
    " JOIN field_status_data AS blocker_state ON blocker_state.entity_id = blocker.entity_id"
    " JOIN field_status_options AS blocker_status ON blocker_status.id = blocker_state.field_value_id"
    " WHERE blocker_link.entity_id = entity_data.entity_id AND blocker_link.field_option_id = :blockingOption"
    " LIMIT 1) = :statusClosed, 1)");
// Dates are stored as UTC text "yyyy-MM-dd hh:mm:ss", so text order is time order.
const QString StartDateFilter = QStringLiteral(
    "AND IFNULL((SELECT start.field_value FROM field_relative_data AS begin_link"
    " JOIN field_startdateestimated_data AS start ON start.entity_id = begin_link.field_value_id"
    " WHERE begin_link.entity_id = entity_data.entity_id AND begin_link.field_option_id = :beginOption"
    " AND begin_link.field_context_id = 0 LIMIT 1) <= :now, 1)");

const QString FavoriteFilter = QStringLiteral(
    "AND entity_data.entity_id IN (SELECT field_value_id FROM field_relative_data"
    " WHERE entity_id = :sessionUserId AND field_option_id = :favoriteOption)");
// Unsorted active tasks come in the order they were marked.
const QString FavoriteOrder = QStringLiteral(
    "ORDER BY (SELECT MIN(favorite.rowid) FROM field_relative_data AS favorite"
    " WHERE favorite.entity_id = :sessionUserId AND favorite.field_option_id = :favoriteOption"
    " AND favorite.field_value_id = entity_data.entity_id) %1");

enum class Mode { Plain, Relevant, Active };

// The rows of a list: guids[i] names the entity entityIds[i].
struct Listed
{
    QStringList guids;
    QVector<qint32> entityIds;
};

// The statement of one list, assembled from the fragments above, with the values their
// placeholders take.
class ListStatement
{
public:
    // Appends sql to the token's text; values are bound by name (one value per name).
    void add(const QString& token, const QString& sql, const QVariantMap& values = {})
    {
        QString& text = m_tokens[token];
        if (!text.isEmpty())
            text += QLatin1Char(' ');
        text += sql;
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            m_values.insert(it.key(), it.value());
    }
    void bind(const QString& name, const QVariant& value) { m_values.insert(name, value); }
    void bindSequence(const QString& prefix, const QStringList& values) { m_sequences.insert(prefix, values); }
    // The text names a table made for this request alone (a sort's weights), so no later
    // request could take its statement over: keeping it would only push useful ones out.
    void namesRequestTable() { m_reusable = false; }

    // Columns 0 and 1 of every row, in row order. ExecError when the statement fails.
    Listed rows(Database* db) const
    {
        // Lists asked again and again (the next page, another user's same list) run one kept
        // statement: compiling the list's text took as long as running it. Each text binds all
        // of its placeholders, so nothing of an earlier request's values is left in it.
        OrvoSqlQuery query(db);
        if (!(m_reusable ? query.prepareReused(ListSql, m_tokens) : query.prepare(ListSql, m_tokens)))
            throw DispatchResult::ExecError;
        for (auto it = m_values.cbegin(); it != m_values.cend(); ++it)
            query.bindValue(it.key(), it.value());
        for (auto it = m_sequences.cbegin(); it != m_sequences.cend(); ++it)
            bindPlaceholderSequence(it.key(), it.value(), &query);
        if (!query.exec())
            throw DispatchResult::ExecError;
        Listed listed;
        while (query.next()) {
            listed.guids.append(query.value(0).toString());
            listed.entityIds.append(query.value(1).toInt());
        }
        return listed;
    }

private:
    QMap<QString, QString> m_tokens;
    QVariantMap m_values;
    QMap<QString, QStringList> m_sequences;
    bool m_reusable = true;
};

// The rows of listed whose guids kept holds, which lists some of them in their order.
Listed keptOf(const Listed& listed, const QStringList& kept)
{
    if (kept.size() == listed.guids.size())
        return listed;
    Listed result;
    int next = 0;
    for (int i = 0; i < listed.guids.size() && next < kept.size(); ++i) {
        if (listed.guids.at(i) != kept.at(next))
            continue;
        result.guids.append(kept.at(next++));
        result.entityIds.append(listed.entityIds.at(i));
    }
    return result;
}

// One map per row: guid and the properties the request names.
QVariantList answerObjects(RequestEvent* request, Database* db, const Listed& page, qint32 entityTypeId)
{
    const QStringList properties = request->param(QStringLiteral("properties")).value.toStringList();
    QVariantList objects;
    if (TaskListValues::cover(properties)
        && TaskListValues::read(db, page.guids, page.entityIds, properties, &objects))
        return objects;
    const int bundle = entityTypeId == EntityTypeIds::Task ? BundleIds::Task : BundleIds::Project;
    return ServerFunction::objectListWithProperties(request, page.guids, page.entityIds, bundle);
}

QStringList listParameter(RequestEvent* request, const QString& name)
{
    const QStringList values = request->param(name).value.toStringList();
    if (values.size() > TaskList::MaxListParameter)
        throw DispatchResult::ParameterError;
    return values;
}

bool flag(RequestEvent* request, const QString& name)
{
    return request->param(name).value.toBool();
}

Mode modeOf(RequestEvent* request, qint32 entityTypeId)
{
    if (entityTypeId != EntityTypeIds::Task)
        return Mode::Plain;
    const QString mode = request->param(QStringLiteral("filterMode")).value.toString();
    if (mode == QLatin1String("relevant"))
        return Mode::Relevant;
    if (mode == QLatin1String("active"))
        return Mode::Active;
    return Mode::Plain;
}

// The known names of "filterStatus"; ParameterError when none is known.
QStringList wantedStatuses(RequestEvent* request)
{
    QStringList known;
    const QStringList names = request->param(QStringLiteral("filterStatus")).value.toStringList();
    for (const QString& name : names) {
        if (StatusDb::instance()->statusFromName(name))
            known.append(name);
    }
    if (known.isEmpty())
        throw DispatchResult::ParameterError;
    return known;
}

QStringList allStatuses()
{
    QStringList names;
    for (const StatusType* status : StatusDb::instance()->statusTypes())
        names.append(status->name);
    return names;
}

// The tag names as match texts of at most TagNamesPerMatch names: each name one exact phrase,
// so that a name of several words matches those words in a row and nothing in it can act as
// query syntax; a name without a word is left out.
QStringList tagMatches(const QStringList& tagNames)
{
    QStringList matches;
    QStringList phrases;
    for (const QString& name : tagNames) {
        const QString phrase = Utility::SqlQueryFilter::makeFTSExactPhrase(name);
        if (phrase.isEmpty())
            continue;
        phrases.append(phrase);
        if (phrases.size() == TagNamesPerMatch) {
            matches.append(phrases.join(QLatin1String(" OR ")));
            phrases.clear();
        }
    }
    if (!phrases.isEmpty())
        matches.append(phrases.join(QLatin1String(" OR ")));
    return matches;
}

void addTagFilter(ListStatement& statement, const QStringList& tagNames, Database* db)
{
    const QStringList matches = tagMatches(tagNames);
    // Names without a word match no tag.
    if (matches.isEmpty()) {
        statement.add(QStringLiteral("filters"), QStringLiteral("AND 0"));
        return;
    }
    const QString prefix = QStringLiteral("tagMatch");
    QStringList subqueries;
    for (const QString& placeholder :
         Database::makePlaceholderSequence(prefix, matches.size()).split(QLatin1Char(',')))
        subqueries.append(TagMatch.arg(placeholder));
    statement.add(QStringLiteral("filters"), TagFilter.arg(subqueries.join(QLatin1String(" UNION "))),
                  {{QStringLiteral(":tagEntityType"),
                    DbEntityCache::instance()->dbIdFromEntityType(EntityTypeIds::Tag, db)},
                   {QStringLiteral(":tagCount"), tagNames.size()}});
    statement.bindSequence(prefix, matches);
}

// Sorting by the roles without a table in the list (due date, names of users) lists unsorted.
void addSorting(ListStatement& statement, const Utility::SqlSortHelper& sort, Mode mode)
{
    const QString direction = sort.sortDir();
    QString column;
    switch (sort.sortRole()) {
    case Utility::SqlSortHelper::DisplayId:
        statement.add(QStringLiteral("sortJoin"),
                      QStringLiteral("JOIN field_displayid_data AS sort_value"
                                     " ON sort_value.entity_id = entity_data.entity_id"));
        column = QStringLiteral("sort_value.display_id");
        break;
    case Utility::SqlSortHelper::Name:
        statement.add(QStringLiteral("sortJoin"),
                      QStringLiteral("JOIN field_name_data AS sort_value"
                                     " ON sort_value.entity_id = entity_data.entity_id"));
        column = QStringLiteral("sort_value.field_value");
        break;
    case Utility::SqlSortHelper::Status:
        statement.namesRequestTable();
        statement.add(QStringLiteral("sortJoin"), QStringLiteral("JOIN [%1] AS sort_value"
                                                                 " ON sort_value.id = field_status_options.field_value")
                                                      .arg(sort.weightTableName()));
        column = QStringLiteral("sort_value.field_value");
        break;
    case Utility::SqlSortHelper::Priority:
        statement.namesRequestTable();
        statement.add(QStringLiteral("sortJoin"),
                      QStringLiteral("JOIN field_priority_data ON field_priority_data.entity_id = entity_data.entity_id"
                                     " JOIN field_priority_options"
                                     " ON field_priority_options.id = field_priority_data.field_value_id"
                                     " JOIN [%1] AS sort_value ON sort_value.id = field_priority_options.field_value")
                          .arg(sort.weightTableName()));
        column = QStringLiteral("sort_value.field_value");
        break;
    case Utility::SqlSortHelper::LastModifiedTime:
        // The requester's own changes only; what it never changed sorts as empty.
        statement.add(QStringLiteral("sortJoin"),
                      QStringLiteral("LEFT JOIN field_lastmodifiedtime_private_data AS sort_value"
                                     " ON sort_value.entity_id = entity_data.entity_id"
                                     " AND sort_value.writer_id = :sessionUserId"));
        column = QStringLiteral("sort_value.field_value");
        break;
    default:
        break;
    }
    if (!column.isEmpty()) {
        statement.add(QStringLiteral("sortColumn"), QStringLiteral(", %1 AS v").arg(column));
        statement.add(QStringLiteral("orderBy"),
                      QStringLiteral("ORDER BY v COLLATE NOCASE %1, entity_data.entity_id DESC").arg(direction));
    } else if (mode == Mode::Active) {
        statement.add(QStringLiteral("orderBy"), FavoriteOrder.arg(direction));
    }
}

void addRelevantConditions(ListStatement& statement, RequestEvent* request, Database* db)
{
    DbRelationCache* relations = DbRelationCache::instance();
    if (!flag(request, QStringLiteral("optionIgnoreProjectState")))
        statement.add(QStringLiteral("filters"), PendingProjectFilter,
                      {{QStringLiteral(":projectEntityType"),
                        DbEntityCache::instance()->dbIdFromEntityType(EntityTypeIds::Project, db)},
                       {QStringLiteral(":childOption"), relations->dbIdFromType(LinkTypeIds::Child, db)},
                       {QStringLiteral(":statusPending"), QStringLiteral("pending")}});
    if (!flag(request, QStringLiteral("optionIgnoreBlocked")))
        statement.add(QStringLiteral("filters"), BlockingTaskFilter,
                      {{QStringLiteral(":blockingOption"), relations->dbIdFromType(LinkTypeIds::Blocking, db)},
                       {QStringLiteral(":statusClosed"), QStringLiteral("closed")}});
    if (!flag(request, QStringLiteral("optionIgnoreStartDate")))
        statement.add(QStringLiteral("filters"), StartDateFilter,
                      {{QStringLiteral(":beginOption"), relations->dbIdFromType(LinkTypeIds::Begin, db)},
                       {QStringLiteral(":now"),
                        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))}});
}

// The filters of the plain and relevant modes. A display id selects its object alone;
// projects are selected by negative display ids too.
void addFilters(ListStatement& statement, RequestEvent* request, Database* db, qint32 entityTypeId, Mode mode,
                const Utility::SqlQueryFilter& filter, const QStringList& users, const QStringList& tagNames)
{
    const qint64 displayId = filter.numericFilter();
    const bool byDisplayId = entityTypeId == EntityTypeIds::Task ? displayId > 0 : displayId != 0;
    if (byDisplayId)
        statement.add(QStringLiteral("filters"), DisplayIdFilter, {{QStringLiteral(":displayId"), displayId}});
    else if (!filter.matchString().isEmpty())
        statement.add(QStringLiteral("filters"), TextFilter,
                      {{QStringLiteral(":nameMatch"), filter.matchString()},
                       {QStringLiteral(":explanationMatch"), filter.matchString()}});

    if (displayId < 1) {
        if (!users.isEmpty()) {
            const QString prefix = QStringLiteral("responsibleUser");
            statement.add(QStringLiteral("filters"),
                          ResponsibleUserFilter.arg(Database::makePlaceholderSequence(prefix, users.size())));
            statement.bindSequence(prefix, users);
        }
        if (!tagNames.isEmpty())
            addTagFilter(statement, tagNames, db);
    }
    if (displayId != 0)
        return;
    if (mode == Mode::Relevant)
        addRelevantConditions(statement, request, db);
    if (flag(request, QStringLiteral("findOnlyTop")))
        statement.add(QStringLiteral("filters"), OnlyTopFilter,
                      {{QStringLiteral(":childOption"),
                        DbRelationCache::instance()->dbIdFromType(LinkTypeIds::Child, db)}});
}

} // namespace

QString TaskList::staticSignature()
{
    return QStringLiteral("TaskList");
}

QString TaskList::signature() const
{
    return staticSignature();
}

void TaskList::onDoStuff(ProtocolEvent* event)
{
    auto* request = qobject_cast<RequestEvent*>(event);
    if (!request)
        return;
    auto* result = new DispatchResult(event);
    try {
        answerList(request, result, EntityTypeIds::Task);
        result->setResponseCode(DispatchResult::OK);
    } catch (DispatchResult::ResponseCode code) {
        result->setResponseCode(code);
    }
    Q_EMIT sigDone(event, result);
}

void TaskList::answerList(RequestEvent* request, DispatchResult* result, qint32 entityTypeId)
{
    Session* session = request->session();
    Database* db = databaseOf(session);
    if (!db)
        throw DispatchResult::ExecError;
    const Utility::SqlQueryFilter filter = listFilter(request);
    const Mode mode = modeOf(request, entityTypeId);
    const QStringList userGuids = listParameter(request, QStringLiteral("filterUserGuids"));
    const QStringList tagNames = listParameter(request, QStringLiteral("filterTagNames"));
    const QString sessionUserGuid = session->userGuid();

    // One read: the list, the access filter and the properties see the same state.
    ReadonlySqlTransaction transaction(db);
    if (!transaction.isActive())
        throw DispatchResult::ExecError;

    // A display id admits every status; so does the active mode, which still wants a valid set.
    QStringList statuses = filter.numericFilter() > 0 ? allStatuses() : wantedStatuses(request);
    if (mode == Mode::Active)
        statuses = allStatuses();
    statuses.removeDuplicates();

    ListStatement statement;
    statement.bind(QStringLiteral(":wantedStatuses"),
                   QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(statuses)).toJson(QJsonDocument::Compact)));
    statement.bind(QStringLiteral(":entityType"), DbEntityCache::instance()->dbIdFromEntityType(entityTypeId, db));
    statement.bind(QStringLiteral(":sessionUserId"), DbEntityCache::instance()->entityIdFromGuid(sessionUserGuid, db));
    const Utility::SqlSortHelper sort(request, entityTypeId);
    addSorting(statement, sort, mode);
    if (mode == Mode::Active) {
        statement.add(QStringLiteral("filters"), FavoriteFilter,
                      {{QStringLiteral(":favoriteOption"),
                        DbRelationCache::instance()->dbIdFromType(LinkTypeIds::Favorite, db)}});
        statement.bind(QStringLiteral(":limit"), ActiveLimit);
        statement.bind(QStringLiteral(":offset"), 0);
    } else {
        addFilters(statement, request, db, entityTypeId, mode, filter,
                   mode == Mode::Relevant ? QStringList{sessionUserGuid} : userGuids, tagNames);
        statement.bind(QStringLiteral(":limit"), filter.offsetCount());
        statement.bind(QStringLiteral(":offset"), filter.offsetPosition());
    }
    const Listed listed = statement.rows(db);

    const int access = flag(request, QStringLiteral("requireWriteable")) ? AccessTypeIds::WriteContext
                                                                          : AccessTypeIds::ReadContext;
    const Listed reachable = keptOf(listed, AccessValidator::instance()->contextAccessFilterOfVisible(
                                                session, listed.guids, entityTypeId, access));
    result->createData(QStringLiteral("objects")).setValue(answerObjects(request, db, reachable, entityTypeId));
    // Whether the query filled its page, however many of it the access filter let through.
    result->createData(QStringLiteral("moreData")).setValue(listed.guids.size() == filter.offsetCount());
}

} // namespace AppServer
