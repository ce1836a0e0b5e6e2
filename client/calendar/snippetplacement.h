#pragma once

#include "calendar/calendareventsnippet.h"

#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QSharedPointer>
#include <QVector>

#include <functional>

// What the month and day layouts share about the snippets they place. Times are display times (date and clock
// of the display time zone, labelled UTC), so every comparison is one of wall-clock times.
namespace SnippetPlacement {

using SnippetVector = QVector<AppServer::CalendarEventSnippet>;
// The snippets touching the dates from..to (both inclusive) in the controller's snippet order, their JSON
// cached; null for an invalid date.
using SnippetSource = std::function<QSharedPointer<SnippetVector>(const QDate& from, const QDate& to)>;

// Drawn as a bar across its days: a full-day event or a timed one of a day or more.
bool isBar(const AppServer::CalendarEventSnippet& snippet);

// The last instant the snippet shows. A timed snippet that ends exactly at midnight ends on the day before:
// it does not reach into the following day, although the store lists it there.
QDateTime shownEnd(const AppServer::CalendarEventSnippet& snippet);

// The snippet's cached JSON; made first when the controller handed out the snippet without it (a range asked
// for earlier without refreshing), so that no entry is empty.
QJsonObject cachedJson(AppServer::CalendarEventSnippet snippet);

// The instants a day's first and last second.
QDateTime dayStart(const QDate& date);
QDateTime dayEnd(const QDate& date);

} // namespace SnippetPlacement
