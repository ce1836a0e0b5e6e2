/*
 * Turns the snippets of six weeks into rows of JSON entries by filling one grid of cells, a week
 * at a time. For a week, layoutWeek clears the grid, lets place look for a free row per snippet,
 * has hideOverflow mark what lies below the visible rows, then reads the grid by row for the
 * visible entries and by day for the overflow groups. These steps share the grid and its row
 * count, so their order matters. Finished arrays go into a cache, hidden entries into a table
 * keyed by group guid.
 */
#include "monthlayout.h"

#include <QJsonObject>
#include <QUuid>

#include <algorithm>

using AppServer::CalendarEventSnippet;
using SnippetPlacement::SnippetVector;

namespace {

constexpr int MonthWeekDays = 7;
constexpr int MonthWeeksShown = 6;

QJsonObject monthEntry(const CalendarEventSnippet& snippet, const QString& weekKey, int row)
{
    QJsonObject json = SnippetPlacement::cachedJson(snippet);
    // The key goes into a copy of the cached JSON, so the same snippet can carry a different week
    // and row elsewhere.
    json.insert(QStringLiteral("yIndex"), QJsonObject { { weekKey, row } });
    return json;
}

} // namespace

MonthLayout::MonthLayout()
    : m_grid(MaxRows * MonthWeekDays)
{
}

QJsonArray MonthLayout::layout(const QDate& firstDay, int maxRowsPerDay, const SnippetPlacement::SnippetSource& source)
{
    // The key is maxRowsPerDay alone: a hit returns the stored weeks whatever firstDay and source
    // are, so clear() must come before a layout of other weeks.
    if (const auto cached = m_cache.constFind(maxRowsPerDay); cached != m_cache.constEnd())
        return *cached;
    QJsonArray weeks;
    for (int week = 0; week < MonthWeeksShown; ++week) {
        const QDate weekStart = firstDay.addDays(qint64(MonthWeekDays) * week);
        const QSharedPointer<SnippetVector> snippets = source(weekStart, weekStart.addDays(MonthWeekDays - 1));
        if (snippets)
            weeks.append(layoutWeek(week, weekStart, *snippets, maxRowsPerDay));
    }
    m_cache.insert(maxRowsPerDay, weeks);
    return weeks;
}

QJsonArray MonthLayout::groupSnippets(const QString& groupGuid) const
{
    return m_groups.value(groupGuid);
}

void MonthLayout::clear()
{
    // Both go together, because a cached layout names group guids that have to be found in
    // m_groups.
    m_cache.clear();
    m_groups.clear();
}

QJsonObject MonthLayout::layoutWeek(int week, const QDate& weekStart, const SnippetVector& snippets, int maxRowsPerDay)
{
    clearGrid();
    const QDateTime weekFirst = SnippetPlacement::dayStart(weekStart);
    const QDateTime weekLast = SnippetPlacement::dayEnd(weekStart.addDays(MonthWeekDays - 1));
    for (const CalendarEventSnippet& snippet : snippets)
        place(snippet, weekFirst, weekLast);
    // One row of the day cell is kept for the overflow group: with maxRowsPerDay 5, rows 0 to 3
    // stay visible and entries from row 4 on are hidden.
    const int visibleRows = maxRowsPerDay - 1;
    hideOverflow(visibleRows);

    const QString weekKey = QString::number(week);
    QJsonArray bars;
    QJsonArray timed;
    QJsonObject rowOfEvent;
    for (int row = 0; row < m_rowsUsed; ++row) {
        for (int day = 0; day < MonthWeekDays; ++day) {
            const Cell& placed = cell(row, day);
            if (placed.kind != Kind::Bar && placed.kind != Kind::Timed)
                continue;
            (placed.kind == Kind::Bar ? bars : timed).append(monthEntry(*placed.snippet, weekKey, row));
            rowOfEvent.insert(placed.snippet->event().guid(), row);
            // A bar fills all its cells with the same snippet, so the walk jumps to its last cell
            // to list it once: span 3 on day 2 sets day to 4, and the loop goes on at 5.
            day += placed.span - 1;
        }
    }

    QJsonObject groups;
    for (int day = 0; day < MonthWeekDays; ++day) {
        int groupRow = -1;
        QJsonArray hidden;
        for (int row = 0; row < m_rowsUsed; ++row) {
            const Cell& placed = cell(row, day);
            // The group sits in the day's first row that shows nothing, which can lie above the
            // hidden rows. A hidden cell qualifies too, so groupRow is set by the time the first
            // hidden entry is appended.
            if (groupRow < 0 && (placed.kind == Kind::Empty || placed.kind == Kind::Hidden))
                groupRow = row;
            if (placed.kind == Kind::Hidden)
                hidden.append(monthEntry(*placed.snippet, weekKey, groupRow));
        }
        if (hidden.isEmpty())
            continue;
        // A bar hidden on several days is in the group of each of them; the row of the last such
        // day is the one that remains.
        for (const QJsonValue& value : qAsConst(hidden))
            rowOfEvent.insert(value[QStringLiteral("eventGuid")].toString(), groupRow);
        const QString groupGuid = QUuid::createUuid().toString();
        m_groups.insert(groupGuid, hidden);
        groups.insert(QString::number(day),
                      QJsonObject { { QStringLiteral("yIndex"), groupRow },
                                    { QStringLiteral("guid"), groupGuid },
                                    { QStringLiteral("size"), hidden.size() } });
    }
    return { { QStringLiteral("fullday"), bars },
             { QStringLiteral("snippets"), timed },
             { QStringLiteral("groups"), groups },
             { QStringLiteral("guid2yindex"), rowOfEvent } };
}

void MonthLayout::place(const CalendarEventSnippet& snippet, const QDateTime& weekFirst, const QDateTime& weekLast)
{
    const QDateTime first = std::max(snippet.start(), weekFirst);
    const QDateTime last = std::min(SnippetPlacement::shownEnd(snippet), weekLast);
    // A snippet that shows nothing of this week (it ended at midnight before it) is left out.
    if (last.date() < first.date())
        return;
    const int day = int(weekFirst.date().daysTo(first.date()));
    if (day < 0 || day >= MonthWeekDays)
        return;
    const int span = int(first.date().daysTo(last.date())) + 1;
    const int row = freeRow(m_firstCandidate[day], day, span);
    if (row < 0)
        return;
    const Kind kind = SnippetPlacement::isBar(snippet) ? Kind::Bar : Kind::Timed;
    // The cells point into the caller's vector, which layout() keeps alive only while this week is
    // laid out. They must not be read after that.
    for (int covered = day; covered < std::min(day + span, MonthWeekDays); ++covered)
        cell(row, covered) = Cell { &snippet, span, kind };
    // The next snippet starting on this day searches from here, which spares it the rows above;
    // gaps left there are not tried again for this day.
    m_firstCandidate[day] = row;
    m_rowsUsed = std::max(m_rowsUsed, row + 1);
}

// The first row from fromRow whose cells day..day+span-1 of this week are empty, or -1.
int MonthLayout::freeRow(int fromRow, int day, int span) const
{
    const int lastDay = std::min(day + span, MonthWeekDays);
    for (int row = fromRow; row < MaxRows; ++row) {
        bool free = true;
        for (int covered = day; covered < lastDay && free; ++covered)
            free = cell(row, covered).kind == Kind::Empty;
        if (free)
            return row;
    }
    return -1;
}

// Hides every entry on rows from visibleRows on; a bar is hidden on all of its days, which the walk from the
// right finds at its last day.
void MonthLayout::hideOverflow(int visibleRows)
{
    for (int row = m_rowsUsed - 1; row >= std::max(visibleRows, 0); --row) {
        for (int day = MonthWeekDays - 1; day >= 0; --day) {
            Cell& placed = cell(row, day);
            if (placed.kind != Kind::Bar && placed.kind != Kind::Timed)
                continue;
            // The walk meets a bar at its last day, so its first is span - 1 to the left: span 3
            // met on day 4 hides days 2 to 4, and the walk goes on at day 1.
            const int firstDay = std::max(day - placed.span + 1, 0);
            for (int covered = firstDay; covered <= day; ++covered)
                cell(row, covered).kind = Kind::Hidden;
            day = firstDay;
        }
    }
}

void MonthLayout::clearGrid()
{
    // Only the rows the last week used are reset, for example 4 * 7 = 28 cells, not the whole
    // grid. m_rowsUsed may therefore be zeroed only after the fill.
    std::fill(m_grid.begin(), m_grid.begin() + m_rowsUsed * MonthWeekDays, Cell());
    std::fill(std::begin(m_firstCandidate), std::end(m_firstCandidate), 0);
    m_rowsUsed = 0;
}
