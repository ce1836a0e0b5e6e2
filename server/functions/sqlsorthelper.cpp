/*
 * Turns the sort role and direction of a list request into the table, column and direction that a
 * list query needs. The request constructor reads the parameters, collects weights from the status
 * or priority registry and delegates to the second constructor, which maps the role text to a
 * code. For a status or priority sort that constructor also fills a temporary weight table, whose
 * lifetime is tied to the helper. The getters afterwards only derive texts from the stored role,
 * direction and table.
 */
#include "sqlsorthelper.h"

#include "db/temporaryvaluetable.h"

#include "protocol/requestevent.h"
#include "schema/prioritydb.h"
#include "schema/statusdb.h"
#include "session/session.h"

#include <QHash>

namespace AppServer {
namespace Utility {

namespace {
const QHash<QString, SqlSortHelper::SortRole>& sortRoles()
{
    // Built on the first call and kept until the process ends, so the returned reference stays
    // valid. Two texts, "synopsis" and "name", lead to the same role.
    static const QHash<QString, SqlSortHelper::SortRole> roles = {
        {QStringLiteral("displayId"), SqlSortHelper::DisplayId},
        {QStringLiteral("synopsis"), SqlSortHelper::Name},
        {QStringLiteral("name"), SqlSortHelper::Name},
        {QStringLiteral("status"), SqlSortHelper::Status},
        {QStringLiteral("priority"), SqlSortHelper::Priority},
        {QStringLiteral("lastModifiedTime"), SqlSortHelper::LastModifiedTime},
        {QStringLiteral("dueDate"), SqlSortHelper::DueDate},
        {QStringLiteral("firstname"), SqlSortHelper::FirstName},
        {QStringLiteral("lastname"), SqlSortHelper::LastName},
    };
    return roles;
}

Database* databaseOf(RequestEvent* request)
{
    Session* session = request->session();
    return session ? session->database() : nullptr;
}

// The (name, weight) rows of the weight table of a status or priority sort.
QList<QPair<QString, int>> weightsFor(SqlSortHelper::SortRole role, qint32 entityTypeId)
{
    // Stays empty for every role other than Status and Priority, which need no weights.
    QList<QPair<QString, int>> weights;
    if (role == SqlSortHelper::Status) {
        for (const StatusType* status : StatusDb::instance()->statusTypes()) {
            const int weight = status->weightByEntityType(entityTypeId);
            // Only statuses are filtered by weight. With weights 3, 0 and 5 for the entity type,
            // two rows result; a priority of weight 0 would still get its row.
            if (weight != 0)
                weights.append({status->name, weight});
        }
    } else if (role == SqlSortHelper::Priority) {
        for (const PriorityType* priority : PriorityDb::instance()->priorityTypes())
            weights.append({priority->name, priority->weight});
    }
    return weights;
}
} // namespace

// The role text is resolved here to choose the weights and again in the target constructor to set
// m_sortRole. Both go through sortRoleOf(), so the weights always belong to the stored role.
SqlSortHelper::SqlSortHelper(RequestEvent* request, qint32 entityTypeId)
    : SqlSortHelper(databaseOf(request), request->param(QStringLiteral("sortRole")).value.toString(),
                    request->param(QStringLiteral("sortAsc")).value.toBool(),
                    weightsFor(sortRoleOf(request->param(QStringLiteral("sortRole")).value.toString()),
                               entityTypeId))
{
}

SqlSortHelper::SqlSortHelper(Database* db, const QString& sortRole, bool sortAsc,
                             const QList<QPair<QString, int>>& weights)
    : m_sortRole(sortRoleOf(sortRole))
    , m_sortDirection(sortAsc ? 0 : 1)
{
    // Returning here leaves m_weightTable null, which is why weightTableName() has to check the
    // pointer.
    if (m_sortRole != Status && m_sortRole != Priority)
        return;
    // The value column is called field_value because sortColumn() returns that name for weight
    // tables and property tables alike. The primary key on id allows one row per type name, so a
    // repeated name cannot add a second one.
    m_weightTable = std::make_unique<TemporaryValueTable>(db, QString(),
                                                          QStringLiteral("id TEXT PRIMARY KEY,field_value INTEGER"));
    for (const auto& weight : weights)
        m_weightTable->insertCustomRow(QStringLiteral("id, field_value"), {weight.first, weight.second});
}

// Defined here because the unique_ptr needs the complete TemporaryValueTable to delete it, and the
// header only declares that class.
SqlSortHelper::~SqlSortHelper() = default;

SqlSortHelper::SortRole SqlSortHelper::sortRoleOf(const QString& text)
{
    // The hash compares exactly: "dueDate" gives DueDate, while "duedate" falls back to NoSort.
    return sortRoles().value(text, NoSort);
}

QString SqlSortHelper::sortTable() const
{
    switch (m_sortRole) {
    case DisplayId:
        return QStringLiteral("field_displayid_data");
    case Name:
        return QStringLiteral("field_name_data");
    case Status:
    case Priority:
        return weightTableName();
    case LastModifiedTime:
        return QStringLiteral("field_lastmodifiedtime_private_data");
    case DueDate:
        return QStringLiteral("field_duedate_data");
    case FirstName:
        return QStringLiteral("field_firstname_data");
    case LastName:
        return QStringLiteral("field_lastname_data");
    case NoSort:
        break;
    }
    return QString();
}

QString SqlSortHelper::sortColumn() const
{
    // The display id is the one sort value kept in a column of its own name. The default covers
    // all remaining roles, including both weight table sorts.
    switch (m_sortRole) {
    case NoSort:
        return QString();
    case DisplayId:
        return QStringLiteral("display_id");
    default:
        return QStringLiteral("field_value");
    }
}

QString SqlSortHelper::sortDir() const
{
    return m_sortDirection == 0 ? QStringLiteral("ASC") : QStringLiteral("DESC");
}

QString SqlSortHelper::weightTableName() const
{
    return m_weightTable ? m_weightTable->name() : QString();
}

} // namespace Utility
} // namespace AppServer
