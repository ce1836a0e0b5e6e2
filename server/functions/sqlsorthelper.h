#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include <memory>

namespace AppServer {

class Database;
class RequestEvent;
class TemporaryValueTable;

namespace Utility {

// The sort parameters of one list request as SQL material: list functions put
// ", [sortTable()].sortColumn() AS v" into their select, join the sort table, and order by
// "v COLLATE NOCASE sortDir()". Sorting by status or priority goes through a weight table, a
// TEMP table of (id = type name, field_value = weight) rows joined through the option's text.
//
// Lives for one request on the thread of the database's connection. The weight table is
// owned and dropped with the helper, so the Database must outlive it. Not copyable.
class SqlSortHelper
{
public:
    // Codes of the "sortRole" texts; NoSort for an unknown or missing one.
    enum SortRole {
        NoSort = 0,
        DisplayId = 1,
        Name = 2,
        Status = 3,
        Priority = 4,
        LastModifiedTime = 5,
        DueDate = 6,
        FirstName = 7,
        LastName = 8,
    };

    // sortRole is the request's text ("displayId", "synopsis" or "name", "status", "priority",
    // "lastModifiedTime", "dueDate", "firstname", "lastname"; exact case). sortAsc false sorts
    // descending. For Status and Priority a weight table is created on db (which must then not
    // be null) and filled with weights in order; the other roles ignore db and weights.
    //
    // The request form builds weights from the status or priority registry for the request's
    // entity type and leaves out statuses whose weight for that type is 0, so they get no row;
    // this constructor inserts every row it is given. Failed inserts are logged by the
    // database layer and leave the row out.
    SqlSortHelper(Database* db, const QString& sortRole, bool sortAsc,
                  const QList<QPair<QString, int>>& weights = {});
    // The request's "sortRole" (text) and "sortAsc" (a missing one sorts descending). The
    // weight table lives on the database of the request's session: for "status" every status
    // whose weight for entityTypeId is not 0, for "priority" every priority, in registry order.
    SqlSortHelper(RequestEvent* request, qint32 entityTypeId);
    ~SqlSortHelper();

    // The code of a "sortRole" text; NoSort when unknown.
    static SortRole sortRoleOf(const QString& text);

    SortRole sortRole() const { return m_sortRole; }
    // 0 ascending, 1 descending.
    int sortDirection() const { return m_sortDirection; }

    // The table and column that give the sort value; for Status and Priority the weight table
    // (unbracketed; write it as "[" + name + "]"). Both empty for NoSort.
    QString sortTable() const;
    QString sortColumn() const;
    // "ASC" or "DESC".
    QString sortDir() const;
    // Empty without a weight table.
    QString weightTableName() const;

    // True when a sort role was recognised.
    explicit operator bool() const { return m_sortRole != NoSort; }

private:
    Q_DISABLE_COPY(SqlSortHelper)

    SortRole m_sortRole = NoSort;
    int m_sortDirection = 1;
    std::unique_ptr<TemporaryValueTable> m_weightTable;
};

} // namespace Utility
} // namespace AppServer
