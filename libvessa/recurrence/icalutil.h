#pragma once

#include "vessa_export.h"

#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QRegularExpression>
#include <QString>

// Reading and writing of iCalendar DATE and DATE-TIME text, and of properties of a component
// that was parsed into JSON.
//
// An object keeps its date-time pattern, compiled on the first dateTimeFromString() call; make
// one object per text you parse. The formatting functions are static. One object must not be
// used by two threads at once.
class VESSA_EXPORT ICalUtil
{
public:
    // The first "yyyyMMdd", "yyyyMMddTHHmmss" or "yyyyMMddTHHmmssZ" found in text (anything before
    // it, such as "DTSTART;TZID=...:", is skipped; a zone name is not used). A trailing "Z" gives
    // a UTC value, otherwise the wall-clock value in local time (a date alone is midnight; a time
    // in the hour skipped by daylight saving keeps its date() and time() although Qt calls it
    // invalid). Text without such a value, or with digits that are no calendar date or time,
    // gives a null date-time.
    QDateTime dateTimeFromString(const QString& text);

    // "yyyyMMddTHHmmssZ" for UTC, "yyyyMMddTHHmmss" in its own wall-clock time for any other
    // time kind (no conversion); ASCII digits; milliseconds are dropped. A value without
    // a valid date or time gives "" (a local time in the hour skipped by daylight saving, which Qt
    // calls invalid, is still written as its wall-clock value).
    static QString dateTimeToString(const QDateTime& dateTime);
    // "yyyyMMdd"; invalid gives "".
    static QString dateToString(const QDate& date);

    // A property is either a plain string (its value) or an object {"value": text,
    // "attributes": {parameter: ...}}. A missing property or one of another kind gives "" / {}.
    QString getPropertyValue(const QJsonObject& component, const QString& property);
    QJsonObject getPropertyAttributes(const QJsonObject& component, const QString& property);

private:
    QRegularExpression m_dateTimePattern;
};
