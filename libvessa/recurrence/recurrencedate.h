#pragma once

#include "vessa_export.h"

#include <QDateTime>
#include <QMetaType>
#include <QString>

// One extra (RDATE) or removed (EXDATE) occurrence of a recurrence set. Holds exactly the
// date-time it was given, with its own time kind (UTC, local, offset or zone); nothing is converted.
class VESSA_EXPORT RecurrenceDate
{
public:
    explicit RecurrenceDate(const QDateTime& dateTime = {});

    // Read with ICalUtil::dateTimeFromString: "...Z" gives UTC, anything else local time.
    // Unreadable text gives an invalid dateTime.
    static RecurrenceDate fromString(const QString& text);
    // ICalUtil::dateTimeToString(dateTime).
    QString toString() const;

    QDateTime dateTime;
};

Q_DECLARE_TYPEINFO(RecurrenceDate, Q_MOVABLE_TYPE);
Q_DECLARE_METATYPE(RecurrenceDate)
