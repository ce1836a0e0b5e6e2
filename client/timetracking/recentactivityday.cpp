/*
 * Keeps a day's date, entry list and sum in one shareable record and makes the texts from it when
 * they are read. The sum has two ways in: addItem() raises it with each entry listed, while
 * setDurationSeconds() replaces it.
 */
#include "recentactivityday.h"

#include "foundation/localclock.h"
#include "framework/genericmodel.h"
#include "framework/prettytimespan.h"
#include "timetracking/recentactivityitem.h"

#include <QLocale>

RecentActivityDay::RecentActivityDay(GenericModelBase* parent)
    : QObject(parent)
    , d(new Data)
{
    // The list has no parent; the record alone owns it.
    d->items.reset(new GenericModel<RecentActivityItem>);
}

RecentActivityDay* RecentActivityDay::sharedCopy() const
{
    auto* copy = new RecentActivityDay;
    copy->d = d;
    return copy;
}

GenericModelBase* RecentActivityDay::itemModel() const
{
    return d->items.data();
}

QString RecentActivityDay::dayLabel() const
{
    return QLocale().toString(d->date, QStringLiteral("dddd, d. MMM"));
}

QString RecentActivityDay::durationText() const
{
    PrettyTimespan span;
    span.setHourlyMode(true);
    const qint64 now = LocalClock::now().toSecsSinceEpoch();
    // The timespan takes two points in time, so the sum is laid out from the current second: 5400
    // becomes now to now + 5400.
    span.setTimespan(now, now + d->durationSeconds);
    return span.durationText();
}

void RecentActivityDay::setDate(const QDate& date)
{
    if (date == d->date)
        return;
    d->date = date;
    Q_EMIT dateChanged();
    Q_EMIT dayLabelChanged();
}

void RecentActivityDay::setDurationSeconds(qint64 seconds)
{
    if (seconds == d->durationSeconds)
        return;
    d->durationSeconds = seconds;
    Q_EMIT durationTextChanged();
}

void RecentActivityDay::addItem(const RecentActivityItem& item)
{
    d->items->append(item.sharedCopy());
    setDurationSeconds(d->durationSeconds + item.seconds());
}
