/*
 * Settles, for the layouts that share it, which snippets are bars, where a snippet visibly ends
 * and which instants bound a day.
 */
#include "snippetplacement.h"

using AppServer::CalendarEventSnippet;

namespace SnippetPlacement {

bool isBar(const CalendarEventSnippet& snippet)
{
    const AppServer::CalendarEvent event = snippet.event();
    return event.fullDayEvent() || event.longPartialEvent();
}

QDateTime shownEnd(const CalendarEventSnippet& snippet)
{
    const QDateTime end = snippet.end();
    // An end at 00:00 on the 13th becomes 23:59:59 on the 12th. The comparison with the start
    // exempts a snippet of no length at midnight, which would otherwise end before it begins.
    if (end > snippet.start() && end.time() == QTime(0, 0))
        return end.addSecs(-1);
    return end;
}

QJsonObject cachedJson(CalendarEventSnippet snippet)
{
    if (snippet.jsonCache().isEmpty())
        snippet.refreshJsonCache();
    return snippet.jsonCache();
}

QDateTime dayStart(const QDate& date)
{
    return QDateTime(date, QTime(0, 0), Qt::UTC);
}

QDateTime dayEnd(const QDate& date)
{
    return QDateTime(date, QTime(23, 59, 59), Qt::UTC);
}

} // namespace SnippetPlacement
