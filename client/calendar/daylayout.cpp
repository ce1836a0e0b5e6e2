/*
 * Arranges the snippets of a run of days for display and returns the result as JSON. Bars go into
 * a strip shared by the shown days, in the first row found free; the other snippets are placed day
 * by day into side-by-side columns, so that those overlapping in time get different ones. The
 * source is asked once for the whole run and then once per day. Both passes place first and write
 * JSON afterwards, because the column width is known only when a day's last snippet has its
 * column.
 */
#include "daylayout.h"

#include <QJsonArray>
#include <QVector>

#include <algorithm>
#include <cmath>

using AppServer::CalendarEventSnippet;
using SnippetPlacement::SnippetVector;

namespace {

constexpr qint64 DayColumnSeconds = 86400;

// One day in one row of the strip. A null snippet marks a free cell; the cells under a bar hold
// the same entry, with the bar's full span.
struct FullDayStripCell
{
    const CalendarEventSnippet* snippet = nullptr;
    int span = 0;
};

// The first column whose last snippet has ended by offset; the table grows 1, 3, 7, 15, 31 as columns are
// needed. -1 when every searched column is still taken.
int firstFreeDayColumn(QVector<qint64>& columnEnds, qint64 offset)
{
    for (int column = 0; column < DayLayout::MaxColumns; ++column) {
        // New columns start at 0, the start of the day, and so are free for offsets from 0 on.
        if (column >= columnEnds.size())
            columnEnds.resize(columnEnds.size() * 2 + 1);
        // Equality counts as free: a snippet starting at 10:00 (36000) may follow one that ends at
        // 10:00 in the same column.
        if (columnEnds.at(column) <= offset)
            return column;
    }
    return -1;
}

} // namespace

QJsonObject DayLayout::layout(const QDate& start, int days, double pxPerSec,
                              const SnippetPlacement::SnippetSource& source)
{
    // Filled in beforehand, so both keys exist even when the source gives nothing.
    QJsonObject result { { QStringLiteral("fullday"), QJsonArray() }, { QStringLiteral("fulldayDepth"), 0 } };
    layoutFullDay(start, days, source, result);
    const double dayWidth = DayColumnSeconds * pxPerSec;
    QJsonArray perDay;
    // A day without snippets still adds an empty array, so the index in "daySnips" stays the
    // distance from start.
    for (int day = 0; day < days; ++day)
        perDay.append(layoutDay(start.addDays(day), dayWidth, days, source));
    result.insert(QStringLiteral("daySnips"), perDay);
    return result;
}

void DayLayout::layoutFullDay(const QDate& start, int days, const SnippetPlacement::SnippetSource& source,
                              QJsonObject& result)
{
    const QDate last = start.addDays(days - 1);
    // The cells below point into this vector, so it has to stay alive and unchanged until the
    // strip is written.
    const QSharedPointer<SnippetVector> snippets = source(start, last);
    if (!snippets)
        return;
    // Bars are clamped to the shown days, however many: a bar that starts after the seventh shown day still
    // gets its row.
    const QDateTime shownFirst = SnippetPlacement::dayStart(start);
    const QDateTime shownLast = SnippetPlacement::dayEnd(last);
    QVector<QVector<FullDayStripCell>> rows;
    // For each first day, the row its latest bar took; the next bar starting that day is tried
    // from there on, not from row 0.
    QVector<int> firstCandidate(days, 0);
    int depth = 0;
    for (const CalendarEventSnippet& snippet : *snippets) {
        if (!SnippetPlacement::isBar(snippet))
            continue;
        const QDateTime first = std::max(snippet.start(), shownFirst);
        const QDateTime end = std::min(SnippetPlacement::shownEnd(snippet), shownLast);
        if (end.date() < first.date())
            continue;
        // With Monday to Sunday shown, a bar from Wednesday to Friday has index 2 and span 3 and
        // takes the cells 2 to 4.
        const int index = int(shownFirst.date().daysTo(first.date()));
        const int span = int(first.date().daysTo(end.date())) + 1;
        const int lastCell = std::min(index + span, days);
        // A bar that finds no free row below MaxFullDayRows is left out of the strip.
        for (int row = firstCandidate.at(index); row < MaxFullDayRows; ++row) {
            if (row >= rows.size())
                rows.append(QVector<FullDayStripCell>(days));
            QVector<FullDayStripCell>& cells = rows[row];
            const bool free = std::all_of(cells.begin() + index, cells.begin() + lastCell,
                                          [](const FullDayStripCell& cell) { return cell.snippet == nullptr; });
            if (!free)
                continue;
            std::fill(cells.begin() + index, cells.begin() + lastCell, FullDayStripCell { &snippet, span });
            firstCandidate[index] = row;
            depth = std::max(depth, row + 1);
            break;
        }
    }

    QJsonArray strip;
    for (int row = 0; row < rows.size(); ++row) {
        for (int cell = 0; cell < days; ++cell) {
            const FullDayStripCell& placed = rows.at(row).at(cell);
            if (!placed.snippet)
                continue;
            // A copy of its own, so the row index stays out of the snippet's other uses.
            QJsonObject json = SnippetPlacement::cachedJson(*placed.snippet);
            json.insert(QStringLiteral("yIndex"), row);
            strip.append(json);
            // Jumps to the bar's last cell, so it is written once: from cell 2 with span 3 to cell
            // 4, and the loop goes on at 5.
            cell += placed.span - 1;
        }
    }
    result.insert(QStringLiteral("fullday"), strip);
    result.insert(QStringLiteral("fulldayDepth"), depth);
}

QJsonArray DayLayout::layoutDay(const QDate& date, double dayWidth, int days,
                                const SnippetPlacement::SnippetSource& source)
{
    const QSharedPointer<SnippetVector> snippets = source(date, date);
    if (!snippets)
        return {};
    const QDateTime dayFirst = SnippetPlacement::dayStart(date);
    const QDateTime dayLast = SnippetPlacement::dayEnd(date);
    QVector<qint64> columnEnds;
    QVector<QPair<const CalendarEventSnippet*, int>> placed;
    for (const CalendarEventSnippet& snippet : *snippets) {
        if (SnippetPlacement::isBar(snippet))
            continue;
        const QDateTime end = SnippetPlacement::shownEnd(snippet);
        // Ended at this day's midnight: nothing of it lies in this day.
        if (end < dayFirst)
            continue;
        // A snippet begun on an earlier day counts from offset 0. Only the last end of a column is
        // known, so a snippet delivered late does not fill an earlier gap; the order of the source
        // decides how tightly the columns fill.
        const int column = firstFreeDayColumn(columnEnds, dayFirst.secsTo(std::max(snippet.start(), dayFirst)));
        // With MaxColumns columns taken, the snippet is not shown on this day.
        if (column < 0)
            continue;
        columnEnds[column] = dayFirst.secsTo(std::min(snippet.end(), dayLast));
        placed.append({ &snippet, column });
    }

    // Divides by the grown table, not by the columns in use: two overlapping snippets make it 3,
    // so a dayWidth of 864 gives 288 each. The lower bound of 1 avoids dividing by zero on a day
    // without timed snippets.
    const double columnWidth = dayWidth / std::max(columnEnds.size(), 1);
    const double extra = days == 1 ? SingleDayRightSpace : 0;
    QJsonArray entries;
    for (const auto& [snippet, column] : qAsConst(placed)) {
        QJsonObject json = SnippetPlacement::cachedJson(*snippet);
        json.insert(QStringLiteral("leftMargin"), std::floor(column * columnWidth));
        // In that example column 0 gets a right margin of 288 and column 1 gets 0, each plus the
        // extra space of a single-day view.
        json.insert(QStringLiteral("rightMargin"), column == 0 && columnEnds.size() >= 2 ? columnWidth + extra : extra);
        entries.append(json);
    }
    return entries;
}
