#pragma once

#include "vessa_export.h"

#include "recurrencedate.h"
#include "recurrenceparseresult.h"
#include "recurrencerule.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QSharedData>
#include <QSharedDataPointer>

class RecurrenceRuleSetData;

// The complete recurrence of one calendar event after RFC 5545: RRULE and EXRULE rules, RDATE and
// EXDATE dates, and their expansion into one ordered list of occurrences (parse).
//
// Implicitly shared like RecurrenceRule: copies share the data, every write through the
// non-const operator-> unshares it first; copy() makes a deep copy (rules included).
class VESSA_EXPORT RecurrenceRuleSet
{
public:
    RecurrenceRuleSet();
    RecurrenceRuleSet(const RecurrenceRuleSet& other);
    RecurrenceRuleSet& operator=(const RecurrenceRuleSet& other);
    ~RecurrenceRuleSet();

    // Makes this set a deep copy of other, every rule copied with RecurrenceRule::copy.
    RecurrenceRuleSet& copy(const RecurrenceRuleSet& other);

    // Non-const access unshares the data first; const access shares it.
    RecurrenceRuleSetData* operator->();
    const RecurrenceRuleSetData* operator->() const;

    // Replaces the four lists.
    void set(const QList<RecurrenceRule>& rrules, const QList<RecurrenceRule>& exrules,
             const QList<RecurrenceDate>& rdates, const QList<RecurrenceDate>& exdates);

    // {"rrules": [rule JSON], "exrules": [...], "rdates": ["yyyyMMddTHHmmss[Z]"], "exdates": [...]},
    // each member only when its list is not empty. Reading: a missing member or one that is no
    // array gives an empty list, a rule element that is no object a default rule (which yields
    // nothing), a date element that is no text an invalid date.
    static RecurrenceRuleSet fromJson(const QJsonObject& json);
    QJsonObject toJson() const;

    // All four lists are empty.
    bool isEmpty() const;

    // The occurrences of the set from dtstart within [from, to] (both inclusive).
    //
    // dtstart, from and to are re-labelled as UTC without conversion (their wall-clock values are
    // kept), and so are the results: a series keeps its local time of day across daylight-saving
    // changes when the caller re-labels them back. A null from means dtstart, a null to no upper
    // bound. UNTIL and RDATE/EXDATE values without "Z" (local time) are wall-clock values in the
    // same frame; UTC values are taken as they are.
    //
    // A rule with neither to, UNTIL nor COUNT would be endless: it delivers at most max
    // occurrences at or after from (none when max < 1). A rule bounded by to or UNTIL, or with a
    // COUNT, delivers all its occurrences within the bounds; max does not apply to it.
    //
    // includeStart adds dtstart (with an empty origin) when it lies within the bounds, even if no
    // rule gives it. EXDATE and EXRULE are applied last and so can remove dtstart as well.
    //
    // Rules without COUNT start their expansion at the period that contains from instead of
    // walking from dtstart, so a window far from the series start costs no more than one at it.
    RecurrenceParseResult parse(QDateTime dtstart, QDateTime from, QDateTime to, int max,
                                bool includeStart) const;

private:
    QSharedDataPointer<RecurrenceRuleSetData> d;
};

class VESSA_EXPORT RecurrenceRuleSetData : public QSharedData
{
public:
    QList<RecurrenceRule> rrules;   // occurrences that belong to the series
    QList<RecurrenceRule> exrules;  // occurrences removed from it
    QList<RecurrenceDate> rdates;   // single extra occurrences
    QList<RecurrenceDate> exdates;  // single removed occurrences
};

Q_DECLARE_TYPEINFO(RecurrenceRuleSet, Q_MOVABLE_TYPE);
Q_DECLARE_METATYPE(RecurrenceRuleSet)
