#pragma once

#include "snippetplacement.h"

#include <QJsonObject>

// The layout of the day, four-day and week views: a strip of full-day rows across the shown days (bars:
// full-day and long timed snippets, greedy into the first free row) and, per day, the timed snippets side by
// side in columns (greedy into the first column free at their start), each with the pixel margins the view
// draws it between.
//
// The result: {"fullday": [snippet JSON + "yIndex": row], "daySnips": [per shown day: [snippet JSON +
// "leftMargin", "rightMargin" in px]], "fulldayDepth": rows in use}. Rows and columns are capped; what does
// not fit is left out. Stateless; GUI thread.
class DayLayout
{
public:
    // Full-day rows of the strip.
    static constexpr int MaxFullDayRows = 20;
    // Columns a day's timed snippets are searched in.
    static constexpr int MaxColumns = 20;
    // Space kept right of a snippet when only one day is shown, for grabbing the day behind it.
    static constexpr int SingleDayRightSpace = 12;

    // days shown from start (days > 0); pxPerSec: pixels per second of one day column, so that a column is
    // 86400 * pxPerSec wide.
    static QJsonObject layout(const QDate& start, int days, double pxPerSec,
                              const SnippetPlacement::SnippetSource& source);

private:
    static void layoutFullDay(const QDate& start, int days, const SnippetPlacement::SnippetSource& source,
                              QJsonObject& result);
    static QJsonArray layoutDay(const QDate& date, double dayWidth, int days,
                                const SnippetPlacement::SnippetSource& source);
};
