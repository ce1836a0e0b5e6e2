#pragma once

#include "snippetplacement.h"

#include <QHash>
#include <QJsonArray>
#include <QString>
#include <QVector>

// The month view's layout: six weeks of seven days, each week a band of rows in which every snippet takes
// one row across the days it covers that week. Rows that do not fit into a day cell are hidden and replaced,
// per day, by an overflow group whose snippets groupSnippets returns.
//
// The result is a JSON array with one object per week:
//   "fullday"      bars (full-day and long timed snippets), and "snippets" the timed ones: each the
//                  snippet's JSON plus "yIndex" {week index as text: row};
//   "groups"       {day index as text: {"yIndex": row, "guid": group guid, "size": hidden cells}};
//   "guid2yindex"  {event guid: row of the event's last entry in the week}.
// A snippet that spans two weeks is listed in both, each copy with its own week's key.
//
// Finished layouts are cached per rows-per-day and the groups kept until clear(); the owner clears whenever
// its snippets change. GUI thread only.
class MonthLayout
{
public:
    // Rows searched per week before a snippet is left out.
    static constexpr int MaxRows = 1500;

    MonthLayout();

    // The layout of the six weeks from firstDay (a Monday) for day cells of maxRowsPerDay rows (> 0): from the
    // cache, or computed from source and cached.
    QJsonArray layout(const QDate& firstDay, int maxRowsPerDay, const SnippetPlacement::SnippetSource& source);
    // The entries of an overflow group of any layout made since the last clear(); empty for an unknown
    // guid.
    QJsonArray groupSnippets(const QString& groupGuid) const;
    void clear();

private:
    enum class Kind : quint8 { Empty, Bar, Timed, Hidden };
    struct Cell
    {
        const AppServer::CalendarEventSnippet* snippet = nullptr;
        int span = 0;
        Kind kind = Kind::Empty;
    };

    QJsonObject layoutWeek(int week, const QDate& weekStart, const SnippetPlacement::SnippetVector& snippets,
                           int maxRowsPerDay);
    void place(const AppServer::CalendarEventSnippet& snippet, const QDateTime& weekFirst, const QDateTime& weekLast);
    int freeRow(int fromRow, int day, int span) const;
    void hideOverflow(int visibleRows);
    void clearGrid();
    Cell& cell(int row, int day) { return m_grid[row * 7 + day]; }
    const Cell& cell(int row, int day) const { return m_grid[row * 7 + day]; }

    // One grid for all weeks, so that a layout allocates no cells per snippet.
    QVector<Cell> m_grid;
    int m_firstCandidate[7] = {};
    int m_rowsUsed = 0;
    QHash<int, QJsonArray> m_cache;
    QHash<QString, QJsonArray> m_groups;
};
