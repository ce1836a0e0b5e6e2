#pragma once

#include "recurrenceorigin.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QMap>

// The occurrences of an expanded recurrence set (RecurrenceRuleSet::parse), each once, as
// UTC-labelled wall-clock values.
struct VESSA_EXPORT RecurrenceParseResult
{
    // Every occurrence with what produced it.
    QMap<QDateTime, RecurrenceOrigin> byDateTime;
    // For every calendar date that has occurrences, the origin of its last occurrence.
    QMap<QDate, RecurrenceOrigin> byDate;
    // The keys of byDateTime, ascending.
    QList<QDateTime> dateTimes;
};
