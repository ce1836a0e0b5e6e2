/*
 * Holds one effort's values in a record that several objects can share, and formats its times when
 * they are read. Setters compare with the shared record, store the value and then signal, so
 * listeners read the new value. Once one object has set a value, setting it again through another
 * object over the same record emits nothing.
 */
#include "recentactivityitem.h"

#include "framework/genericmodelbase.h"
#include "session/orvoentity.h"
#include "framework/prettytimespan.h"
#include "session/userlistdataitem.h"
#include "tags/tagobject.h"

#include <QStringList>

RecentActivityItem::RecentActivityItem(GenericModelBase* parent)
    : QObject(parent)
    , d(new Data)
{
}

RecentActivityItem* RecentActivityItem::sharedCopy() const
{
    auto* copy = new RecentActivityItem;
    // Replaces the empty record the constructor made.
    copy->d = d;
    return copy;
}

qint64 RecentActivityItem::seconds() const
{
    // When an entry is reused, setBegin() runs before setEnd(), so a begin moved to 12:00 can
    // briefly face an old end of 11:00; this reads as 0.
    return qMax<qint64>(0, d->begin.secsTo(d->end));
}

QString RecentActivityItem::endTimeText() const
{
    return d->end.toString(QStringLiteral("hh:mm"));
}

QString RecentActivityItem::rangeTimeText() const
{
    return QStringLiteral("%1 - %2").arg(d->begin.toString(QStringLiteral("hh:mm")), endTimeText());
}

QString RecentActivityItem::durationText() const
{
    PrettyTimespan span;
    span.setHourlyMode(true);
    span.setTimespan(d->begin.toSecsSinceEpoch(), d->end.toSecsSinceEpoch());
    return span.durationText();
}

QString RecentActivityItem::shortDurationText() const
{
    PrettyTimespan span;
    span.setHourlyMode(true);
    span.setTimespan(d->begin.toSecsSinceEpoch(), d->end.toSecsSinceEpoch());
    // Parts equal to "00" are left out, also in the middle: 3605 seconds give "01h 05s".
    const QString zero = QStringLiteral("00");
    QStringList parts;
    if (span.durationHours() != zero)
        parts << span.durationHours() + QLatin1Char('h');
    if (span.durationMinutes() != zero)
        parts << span.durationMinutes() + QLatin1Char('m');
    if (span.durationSeconds() != zero)
        parts << span.durationSeconds() + QLatin1Char('s');
    return parts.join(QLatin1Char(' '));
}

// These texts depend on both ends, so either setter has to announce them. The end time text is
// tied to endChanged() instead.
void RecentActivityItem::emitSpanChanged()
{
    Q_EMIT rangeTimeTextChanged();
    Q_EMIT durationTextChanged();
    Q_EMIT shortDurationTextChanged();
}

void RecentActivityItem::setBegin(const QDateTime& begin)
{
    if (begin == d->begin)
        return;
    d->begin = begin;
    Q_EMIT beginChanged();
    emitSpanChanged();
}

void RecentActivityItem::setEnd(const QDateTime& end)
{
    if (end == d->end)
        return;
    d->end = end;
    Q_EMIT endChanged();
    emitSpanChanged();
}

void RecentActivityItem::setComment(const QString& comment)
{
    if (comment == d->comment)
        return;
    d->comment = comment;
    Q_EMIT commentChanged();
}

void RecentActivityItem::setDateSection(const QString& section)
{
    if (section == d->dateSection)
        return;
    d->dateSection = section;
    Q_EMIT dateSectionChanged();
}

void RecentActivityItem::setEffortGuid(const QString& guid)
{
    if (guid == d->effortGuid)
        return;
    d->effortGuid = guid;
    Q_EMIT effortGuidChanged();
}

void RecentActivityItem::setTag(const QSharedPointer<TagObject>& tag)
{
    // Compares the object, not its content: a change inside the same tag emits nothing here.
    if (tag == d->tag)
        return;
    d->tag = tag;
    Q_EMIT tagChanged();
}

void RecentActivityItem::setUser(const QSharedPointer<UserListDataItem>& user)
{
    if (user == d->user)
        return;
    d->user = user;
    Q_EMIT userChanged();
}

void RecentActivityItem::setContext(const QSharedPointer<OrvoEntity>& context)
{
    if (context == d->context)
        return;
    d->context = context;
    Q_EMIT contextChanged();
}
