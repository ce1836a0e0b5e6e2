#include "recurrenceruleset.h"

#include "recurrenceruleiterator.h"

#include <QJsonArray>
#include <QJsonValue>

#include <functional>

namespace {

// Whether the value holds a date and a time. A local value in the hour skipped by summer time is
// no valid QDateTime, yet its wall-clock value is what a floating text meant.
bool ruleSetHasWallClock(const QDateTime& dateTime)
{
    return dateTime.date().isValid() && dateTime.time().isValid();
}

// The wall-clock value labelled as UTC, without conversion; a value without one gives null.
QDateTime ruleSetWallClock(const QDateTime& dateTime)
{
    if (!ruleSetHasWallClock(dateTime))
        return {};
    return QDateTime(dateTime.date(), dateTime.time(), Qt::UTC);
}

// An RDATE or EXDATE in local time (floating text) is a wall-clock value like the occurrences; a
// UTC value is taken as it is and an offset one as its UTC value.
QDateTime ruleSetDateValue(const QDateTime& dateTime)
{
    if (dateTime.timeSpec() == Qt::LocalTime)
        return ruleSetWallClock(dateTime);
    return dateTime.isValid() ? dateTime.toUTC() : QDateTime();
}

QJsonArray ruleSetRulesToJson(const QList<RecurrenceRule>& rules)
{
    QJsonArray array;
    for (const RecurrenceRule& rule : rules)
        array.append(rule.toJson());
    return array;
}

QJsonArray ruleSetDatesToJson(const QList<RecurrenceDate>& dates)
{
    QJsonArray array;
    for (const RecurrenceDate& date : dates)
        array.append(date.toString());
    return array;
}

QList<RecurrenceRule> ruleSetRulesFromJson(const QJsonValue& value)
{
    QList<RecurrenceRule> rules;
    const QJsonArray array = value.toArray();
    for (const QJsonValue& element : array)
        rules.append(element.isObject() ? RecurrenceRule::fromJson(element.toObject()) : RecurrenceRule());
    return rules;
}

QList<RecurrenceDate> ruleSetDatesFromJson(const QJsonValue& value)
{
    QList<RecurrenceDate> dates;
    const QJsonArray array = value.toArray();
    for (const QJsonValue& element : array)
        dates.append(element.isString() ? RecurrenceDate::fromString(element.toString()) : RecurrenceDate());
    return dates;
}

// Runs one rule from dtstart and hands each occurrence within [from, to] to deliver. A rule
// without to, UNTIL and COUNT would not end; it delivers max occurrences at most. A rule without
// COUNT starts at the period that holds from: the periods before it cannot deliver anything.
void ruleSetExpand(const RecurrenceRule& rule, const QDateTime& dtstart, const QDateTime& from,
                   const QDateTime& to, int max, const std::function<void(const QDateTime&)>& deliver)
{
    const bool hasCount = rule->count > 0;
    const bool bounded = to.isValid() || ruleSetHasWallClock(rule->until) || hasCount;
    if (!bounded && max < 1)
        return;
    RecurrenceRuleIterator iterator(rule, dtstart);
    if (!hasCount && from > dtstart)
        iterator.setCurrent(from);
    int delivered = 0;
    for (QDateTime occurrence = iterator.next(); !occurrence.isNull(); occurrence = iterator.next()) {
        if (to.isValid() && occurrence > to)
            break;
        if (occurrence < from)
            continue;
        deliver(occurrence);
        if (!bounded && ++delivered >= max)
            break;
    }
}

} // namespace

RecurrenceRuleSet::RecurrenceRuleSet()
    : d(new RecurrenceRuleSetData)
{
}

RecurrenceRuleSet::RecurrenceRuleSet(const RecurrenceRuleSet& other) = default;

RecurrenceRuleSet& RecurrenceRuleSet::operator=(const RecurrenceRuleSet& other) = default;

RecurrenceRuleSet::~RecurrenceRuleSet() = default;

RecurrenceRuleSet& RecurrenceRuleSet::copy(const RecurrenceRuleSet& other)
{
    const auto copyRules = [](const QList<RecurrenceRule>& rules) {
        QList<RecurrenceRule> copies;
        for (const RecurrenceRule& rule : rules) {
            RecurrenceRule copied;
            copied.copy(rule);
            copies.append(copied);
        }
        return copies;
    };
    const auto copyDates = [](const QList<RecurrenceDate>& dates) {
        QList<RecurrenceDate> copies;
        for (const RecurrenceDate& date : dates)
            copies.append(RecurrenceDate(date.dateTime));
        return copies;
    };
    const RecurrenceRuleSetData* source = other.d.constData();
    set(copyRules(source->rrules), copyRules(source->exrules), copyDates(source->rdates),
        copyDates(source->exdates));
    return *this;
}

RecurrenceRuleSetData* RecurrenceRuleSet::operator->()
{
    return d.data();
}

const RecurrenceRuleSetData* RecurrenceRuleSet::operator->() const
{
    return d.constData();
}

void RecurrenceRuleSet::set(const QList<RecurrenceRule>& rrules, const QList<RecurrenceRule>& exrules,
                            const QList<RecurrenceDate>& rdates, const QList<RecurrenceDate>& exdates)
{
    RecurrenceRuleSetData* data = d.data();
    data->rrules = rrules;
    data->exrules = exrules;
    data->rdates = rdates;
    data->exdates = exdates;
}

RecurrenceRuleSet RecurrenceRuleSet::fromJson(const QJsonObject& json)
{
    RecurrenceRuleSet ruleSet;
    ruleSet.set(ruleSetRulesFromJson(json.value(QStringLiteral("rrules"))),
                ruleSetRulesFromJson(json.value(QStringLiteral("exrules"))),
                ruleSetDatesFromJson(json.value(QStringLiteral("rdates"))),
                ruleSetDatesFromJson(json.value(QStringLiteral("exdates"))));
    return ruleSet;
}

QJsonObject RecurrenceRuleSet::toJson() const
{
    QJsonObject json;
    if (!d->rrules.isEmpty())
        json.insert(QStringLiteral("rrules"), ruleSetRulesToJson(d->rrules));
    if (!d->exrules.isEmpty())
        json.insert(QStringLiteral("exrules"), ruleSetRulesToJson(d->exrules));
    if (!d->rdates.isEmpty())
        json.insert(QStringLiteral("rdates"), ruleSetDatesToJson(d->rdates));
    if (!d->exdates.isEmpty())
        json.insert(QStringLiteral("exdates"), ruleSetDatesToJson(d->exdates));
    return json;
}

bool RecurrenceRuleSet::isEmpty() const
{
    return d->rrules.isEmpty() && d->exrules.isEmpty() && d->rdates.isEmpty() && d->exdates.isEmpty();
}

RecurrenceParseResult RecurrenceRuleSet::parse(QDateTime dtstart, QDateTime from, QDateTime to, int max,
                                               bool includeStart) const
{
    RecurrenceParseResult result;
    dtstart = ruleSetWallClock(dtstart);
    if (!dtstart.isValid())
        return result;
    from = ruleSetHasWallClock(from) ? ruleSetWallClock(from) : dtstart;
    to = ruleSetWallClock(to);
    const auto inBounds = [&](const QDateTime& value) {
        return value >= dtstart && value >= from && (!to.isValid() || value <= to);
    };
    QMap<QDateTime, RecurrenceOrigin>& occurrences = result.byDateTime;

    for (const RecurrenceRule& rule : d->rrules) {
        ruleSetExpand(rule, dtstart, from, to, max,
                      [&](const QDateTime& occurrence) { occurrences[occurrence].rules.append(rule); });
    }
    for (const RecurrenceDate& date : d->rdates) {
        const QDateTime value = ruleSetDateValue(date.dateTime);
        if (value.isValid() && inBounds(value))
            occurrences[value].dates.append(date);
    }
    if (includeStart && inBounds(dtstart) && !occurrences.contains(dtstart))
        occurrences.insert(dtstart, RecurrenceOrigin());

    // Exclusions come last, so they remove the series start as well.
    for (const RecurrenceDate& date : d->exdates) {
        const QDateTime value = ruleSetDateValue(date.dateTime);
        if (value.isValid())
            occurrences.remove(value);
    }
    for (const RecurrenceRule& rule : d->exrules) {
        if (occurrences.isEmpty())
            break;
        // Nothing outside the occurrences found so far can remove anything.
        ruleSetExpand(rule, dtstart, occurrences.firstKey(), occurrences.lastKey(), 0,
                      [&](const QDateTime& occurrence) { occurrences.remove(occurrence); });
    }

    for (auto it = occurrences.cbegin(); it != occurrences.cend(); ++it) {
        result.dateTimes.append(it.key());
        result.byDate.insert(it.key().date(), it.value());
    }
    return result;
}
