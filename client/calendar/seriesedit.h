#pragma once

#include "recurrence/recurrencerule.h"
#include "recurrence/recurrenceruleset.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <functional>

// What the calendar's edits do to a recurrence set: the rule the editor's recurrence mode stands
// for, the cuts of a series into the part before an occurrence and the part from it on, a series
// that begins later, an occurrence taken out, the weekday or day of month that follows a moved
// series, and the exclusions that survive a save.
//
// Every function takes a set and gives back a changed set; the caller writes it back onto the
// stored event with setRecurrence. Date-times are wall-clock values labelled UTC (the
// controller's display times). Counting goes by the occurrences the rules make: COUNT counts
// them before EXDATE takes any away, so a cut leaves exactly the occurrences the series had.
class SeriesEdit
{
public:
    // The rule of the editor's recurrence mode for a series starting at start: "daily", "weekly"
    // (on start's weekday), "monthly" (on start's weekday of that week of the month), "yearly",
    // "workweek" (Monday to Friday), "custom" (rule JSON as given); anything else gives a rule
    // of frequency None, which does not recur.
    static RecurrenceRule ruleFromMode(const QString& rmode, const QJsonObject& rule, const QDateTime& start);

    // The set makes more than the start: it has rules or extra dates.
    static bool recurs(const RecurrenceRuleSet& set);
    // Whether at is an occurrence of the series starting at start (exclusions applied).
    static bool isOccurrence(const RecurrenceRuleSet& set, const QDateTime& start, const QDateTime& at);
    // Occurrence number two of the series starting at start (exclusions applied), or null.
    static QDateTime secondOccurrence(const RecurrenceRuleSet& set, const QDateTime& start);
    // Whether the series starting at start still has an occurrence.
    static bool hasOccurrence(const RecurrenceRuleSet& set, const QDateTime& start);

    // The series ends right before occurrence: a COUNT becomes the number of occurrences before
    // it, otherwise UNTIL becomes one second before it (for a full-day series the day before, as
    // a date). Only the first rule is cut.
    static RecurrenceRuleSet endedBefore(const RecurrenceRuleSet& set, const QDateTime& start,
                                         const QDateTime& occurrence, bool fullDay);
    // The same series, to start at occurrence: a COUNT loses the occurrences before it.
    static RecurrenceRuleSet startingAt(const RecurrenceRuleSet& set, const QDateTime& start,
                                        const QDateTime& occurrence);
    // occurrence taken out with an EXDATE.
    static RecurrenceRuleSet withExdate(const RecurrenceRuleSet& set, const QDateTime& occurrence);

    // The RDATEs, EXDATEs and UNTIL moved by seconds, along with a series dragged as a whole.
    static RecurrenceRuleSet shifted(const RecurrenceRuleSet& set, qint64 seconds);
    // After a move to date: a weekly rule that does not name date's weekday names only it; a
    // monthly rule follows to date's day of month, or to its weekday in that week of the month.
    static RecurrenceRuleSet adjustedToDate(const RecurrenceRuleSet& set, const QDate& date);

    // The set a save stores: when rule is the series' rule as it was (before), its rules stay
    // as they are (with what an edit mode did to them); otherwise rule alone (none for a rule of
    // frequency None). The RDATEs and EXDATEs stay while the start stays; after a move of the
    // start, or with a new rule, only those that fall on an occurrence of the rules are kept.
    static RecurrenceRuleSet saved(const RecurrenceRuleSet& current, const RecurrenceRuleSet& before,
                                   const RecurrenceRule& rule, const QDateTime& oldStart, const QDateTime& newStart);

    // The set with every date-time (RDATE, EXDATE, UNTIL) passed through convert: the series of
    // a timed event moves between time zones as its start does.
    static RecurrenceRuleSet converted(const RecurrenceRuleSet& set,
                                       const std::function<QDateTime(const QDateTime&)>& convert);

private:
    // The occurrences the first rule makes from start before limit.
    static int occurrencesBefore(const RecurrenceRule& rule, const QDateTime& start, const QDateTime& limit);
};
