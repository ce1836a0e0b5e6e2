/*
 * Derives changed recurrence sets from given ones, leaving the input as it was. Cutting a series
 * in two pairs endedBefore with startingAt, and both rely on occurrencesBefore to divide a COUNT
 * between the parts. Moving a series goes through shifted, which passes its dates to converted,
 * and through adjustedToDate, which changes the weekday or month day of the first rule. saved then
 * settles which rules and single dates remain, testing the dates with isOccurrence. Floating
 * values, marked by Qt::LocalTime, are handled by wall clock throughout, other values as instants.
 */
#include "seriesedit.h"

#include "foundation/datetimeutils.h"

#include <algorithm>
#include <limits>

namespace {

constexpr int WorkWeekDays = 5;

// An RDATE or EXDATE as parse compares it: a floating value by its wall clock, any other value
// as the instant it names.
QDateTime comparableDate(const QDateTime& value)
{
    // The clock reading is relabelled, not converted: 09:00 floating becomes 09:00 UTC, where
    // toUTC() would shift it by the machine's own offset.
    if (value.timeSpec() == Qt::LocalTime)
        return QDateTime(value.date(), value.time(), Qt::UTC);
    return value.isValid() ? value.toUTC() : QDateTime();
}

RecurrenceRuleSet rulesOnly(const QList<RecurrenceRule>& rules)
{
    RecurrenceRuleSet set;
    set.set(rules, {}, {}, {});
    return set;
}

bool sameRules(const RecurrenceRuleSet& before, const RecurrenceRule& rule)
{
    const QList<RecurrenceRule>& rules = before->rrules;
    if (rule->frequency == RecurrenceRule::None)
        return rules.isEmpty();
    // Rules are compared by their text form. A set with two or more rules never counts as the
    // same, since the editor's rule is a single one.
    return rules.size() == 1 && rules.constFirst().toString() == rule.toString();
}

} // namespace

RecurrenceRule SeriesEdit::ruleFromMode(const QString& rmode, const QJsonObject& rule, const QDateTime& start)
{
    if (rmode == QLatin1String("custom"))
        return RecurrenceRule::fromJson(rule);
    RecurrenceRule made;
    const QDate date = start.date();
    if (rmode == QLatin1String("daily")) {
        made->frequency = RecurrenceRule::Daily;
    } else if (rmode == QLatin1String("weekly")) {
        made->frequency = RecurrenceRule::Weekly;
        // The 0 means no particular week, so the weekday counts in all of them; QDate numbers the
        // days from Monday 1 to Sunday 7.
        made->byDay = {{0, date.dayOfWeek()}};
    } else if (rmode == QLatin1String("monthly")) {
        made->frequency = RecurrenceRule::Monthly;
        made->byDay = {{weekInMonth(date), date.dayOfWeek()}};
    } else if (rmode == QLatin1String("yearly")) {
        made->frequency = RecurrenceRule::Yearly;
    } else if (rmode == QLatin1String("workweek")) {
        made->frequency = RecurrenceRule::Daily;
        // A daily rule limited to weekdays 1 to 5.
        for (int day = 1; day <= WorkWeekDays; ++day)
            made->byDay.append({0, day});
    }
    return made;
}

bool SeriesEdit::recurs(const RecurrenceRuleSet& set)
{
    return !set->rrules.isEmpty() || !set->rdates.isEmpty();
}

QDateTime SeriesEdit::secondOccurrence(const RecurrenceRuleSet& set, const QDateTime& start)
{
    // Two occurrences are enough to answer, and the limit also stops a series without an end.
    const QList<QDateTime> first = set.parse(start, {}, {}, 2, true).dateTimes;
    return first.size() >= 2 ? first.at(1) : QDateTime();
}

bool SeriesEdit::hasOccurrence(const RecurrenceRuleSet& set, const QDateTime& start)
{
    return !set.parse(start, {}, {}, 1, true).dateTimes.isEmpty();
}

// Counts on the rule alone, so excluded occurrences are counted and extra dates are not, as COUNT
// itself does. The end of the range is inclusive, hence the second taken off: a limit of 10:00:00
// searches up to 09:59:59.
int SeriesEdit::occurrencesBefore(const RecurrenceRule& rule, const QDateTime& start, const QDateTime& limit)
{
    // Bounded by limit, so the rule delivers everything before it whatever max says.
    return rulesOnly({rule}).parse(start, {}, limit.addSecs(-1), std::numeric_limits<int>::max(), true)
        .dateTimes.size();
}

RecurrenceRuleSet SeriesEdit::endedBefore(const RecurrenceRuleSet& set, const QDateTime& start,
                                          const QDateTime& occurrence, bool fullDay)
{
    RecurrenceRuleSet result = set;
    if (set->rrules.isEmpty())
        return result;
    const RecurrenceRule& original = set->rrules.constFirst();
    // With COUNT 10 and three occurrences before the cut, this part keeps COUNT 3. The count stays
    // at least 1, because 0 stands for a rule without COUNT and would make the series endless.
    RecurrenceRule rule = original;
    if (original->count > 0) {
        // An UNTIL beside a COUNT would not be written: the count itself must end the series.
        rule->count = std::max(1, occurrencesBefore(original, start, occurrence));
    } else if (fullDay) {
        rule.setUntil(QDateTime(occurrence.date().addDays(-1), QTime(0, 0), Qt::LocalTime));
    } else {
        // UNTIL includes its own instant, so an occurrence at 09:00:00 gives 08:59:59 and is
        // itself left out.
        rule.setUntil(occurrence.addSecs(-1));
    }
    result->rrules.replace(0, rule);
    return result;
}

RecurrenceRuleSet SeriesEdit::startingAt(const RecurrenceRuleSet& set, const QDateTime& start,
                                         const QDateTime& occurrence)
{
    RecurrenceRuleSet result = set;
    // Without a COUNT nothing depends on where the series starts: an UNTIL or an open end holds
    // for the later part too.
    if (set->rrules.isEmpty() || set->rrules.constFirst()->count < 1)
        return result;
    const RecurrenceRule& original = set->rrules.constFirst();
    RecurrenceRule rule = original;
    // The counterpart of endedBefore: of COUNT 10 with three occurrences before the cut, 7 remain
    // here, and both parts together still make 10.
    rule->count = std::max(1, original->count - occurrencesBefore(original, start, occurrence));
    result->rrules.replace(0, rule);
    return result;
}

RecurrenceRuleSet SeriesEdit::withExdate(const RecurrenceRuleSet& set, const QDateTime& occurrence)
{
    RecurrenceRuleSet result = set;
    // The rules are untouched, so a COUNT does not grow to make up for the occurrence taken out.
    result->exdates.append(RecurrenceDate(occurrence));
    return result;
}

RecurrenceRuleSet SeriesEdit::shifted(const RecurrenceRuleSet& set, qint64 seconds)
{
    if (seconds == 0)
        return set;
    // A floating value moves on its wall clock, like the occurrences it names.
    return converted(set, [seconds](const QDateTime& value) {
        if (value.timeSpec() != Qt::LocalTime)
            return value.addSecs(seconds);
        // The sum is done in UTC to avoid clock changes: a day added to 09:00 local time just
        // before the clocks go forward would give 10:00, this way it stays 09:00.
        const QDateTime wallClock = QDateTime(value.date(), value.time(), Qt::UTC).addSecs(seconds);
        return QDateTime(wallClock.date(), wallClock.time(), Qt::LocalTime);
    });
}

RecurrenceRuleSet SeriesEdit::adjustedToDate(const RecurrenceRuleSet& set, const QDate& date)
{
    RecurrenceRuleSet result = set;
    if (set->rrules.isEmpty())
        return result;
    RecurrenceRule rule = set->rrules.constFirst();
    const RecurrenceRule& original = set->rrules.constFirst();
    const int day = date.dayOfWeek();
    if (original->frequency == RecurrenceRule::Weekly) {
        const auto namesDay = [day](const RecurrenceRule::Weekday& entry) { return entry.dayOfWeek == day; };
        // A rule for Monday and Wednesday moved to a Wednesday keeps both days; moved to a
        // Thursday it names Thursday only. An empty byDay also gets the new day.
        if (std::none_of(original->byDay.cbegin(), original->byDay.cend(), namesDay))
            rule->byDay = {{0, day}};
    } else if (original->frequency == RecurrenceRule::Monthly) {
        // Weekdays take precedence when a rule has both lists. A monthly rule with neither stays
        // as it is.
        if (original->byDay.isEmpty() && !original->byMonthDay.isEmpty())
            rule->byMonthDay = {date.day()};
        else if (!original->byDay.isEmpty())
            rule->byDay = {{weekInMonth(date), day}};
    } else {
        return result;
    }
    result->rrules.replace(0, rule);
    return result;
}

bool SeriesEdit::isOccurrence(const RecurrenceRuleSet& rules, const QDateTime& start, const QDateTime& at)
{
    const QDateTime value = comparableDate(at);
    // The range is the single instant asked about, so the lookup does not walk the whole series.
    // An invalid date is no occurrence.
    return value.isValid() && rules.parse(start, value, value, 1, true).byDateTime.contains(value);
}

RecurrenceRuleSet SeriesEdit::saved(const RecurrenceRuleSet& current, const RecurrenceRuleSet& before,
                                    const RecurrenceRule& rule, const QDateTime& oldStart, const QDateTime& newStart)
{
    const bool ruleKept = sameRules(before, rule);
    // Switching recurrence off drops the RDATEs and EXDATEs along with the rules.
    if (!ruleKept && rule->frequency == RecurrenceRule::None)
        return RecurrenceRuleSet();
    RecurrenceRuleSet result = current;
    if (!ruleKept)
        result.set({rule}, {}, current->rdates, current->exdates);
    if (ruleKept && oldStart == newStart)
        return result;
    // The dates are tested against the rules alone. With the EXDATEs applied, an excluded date
    // would not be an occurrence and would be thrown out of its own list; with the RDATEs applied,
    // each would confirm itself.
    const RecurrenceRuleSet rules = rulesOnly(result->rrules);
    const auto stillFalls = [&rules, &newStart](const QList<RecurrenceDate>& dates) {
        QList<RecurrenceDate> kept;
        for (const RecurrenceDate& date : dates) {
            if (isOccurrence(rules, newStart, date.dateTime))
                kept.append(date);
        }
        return kept;
    };
    const RecurrenceRuleSet& read = result;
    result.set(read->rrules, read->exrules, stillFalls(read->rdates), stillFalls(read->exdates));
    return result;
}

RecurrenceRuleSet SeriesEdit::converted(const RecurrenceRuleSet& set,
                                        const std::function<QDateTime(const QDateTime&)>& convert)
{
    const auto convertRules = [&convert](QList<RecurrenceRule> rules) {
        for (RecurrenceRule& rule : rules) {
            const QDateTime until = static_cast<const RecurrenceRule&>(rule)->until;
            // A rule without UNTIL is skipped, so convert is not called with an invalid date. What
            // convert does get is either floating or in UTC, which shifted relies on to tell the
            // two apart.
            if (until.date().isValid())
                rule.setUntil(convert(until.timeSpec() == Qt::LocalTime ? until : until.toUTC()));
        }
        return rules;
    };
    const auto convertDates = [&convert](QList<RecurrenceDate> dates) {
        for (RecurrenceDate& date : dates) {
            const QDateTime& value = date.dateTime;
            date.dateTime = convert(value.timeSpec() == Qt::LocalTime ? value : value.toUTC());
        }
        return dates;
    };
    RecurrenceRuleSet result;
    result.set(convertRules(set->rrules), convertRules(set->exrules), convertDates(set->rdates),
               convertDates(set->exdates));
    return result;
}
