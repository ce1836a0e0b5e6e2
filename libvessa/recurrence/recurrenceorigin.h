#pragma once

#include "recurrencedate.h"
#include "recurrencerule.h"

#include <QList>

// What produced one occurrence of an expanded recurrence set: the RRULE rules whose expansion
// gave it (in the order of the set's rules) and the RDATE entries equal to it. Both lists are
// empty for the series start that RecurrenceRuleSet::parse adds on request.
struct VESSA_EXPORT RecurrenceOrigin
{
    QList<RecurrenceRule> rules;
    QList<RecurrenceDate> dates;
};
