/*
 * Wraps one date-time and leaves its text form to ICalUtil, with a temporary parser for each read.
 */
#include "recurrencedate.h"

#include "icalutil.h"

RecurrenceDate::RecurrenceDate(const QDateTime& dateTime)
    : dateTime(dateTime)
{
}

RecurrenceDate RecurrenceDate::fromString(const QString& text)
{
    return RecurrenceDate(ICalUtil().dateTimeFromString(text));
}

QString RecurrenceDate::toString() const
{
    return ICalUtil::dateTimeToString(dateTime);
}
