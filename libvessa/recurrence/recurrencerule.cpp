/*
 * Translates a recurrence rule between RRULE text, JSON and RecurrenceRuleData, and describes it
 * in German. Both readers fill a fresh rule and drop out-of-range integers, and both writers
 * filter by the same table, so one row of ruleIntLists governs a list in all four directions. The
 * description in toText() is one-way and is put together by a small function for each supported
 * frequency. setWeekStart() keeps the weekday positions on which dayOfWeek() and, through it,
 * weekNumber() rely.
 */
#include "recurrencerule.h"

#include "foundation/datetimeutils.h"
#include "icalutil.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonValue>
#include <QLocale>
#include <QMap>
#include <QRegularExpression>
#include <QStringList>

#include <climits>
#include <cmath>
#include <iterator>
#include <set>

namespace {

// An integer BY list of the rule with the range its values must lie in, both when read and when
// written.
struct RuleIntList
{
    const char* key;
    // A pointer to member, so that one row serves any rule's data, applied as data.*listInfo.list.
    QList<int> RecurrenceRuleData::*list;
    int min;
    int max;
};

// In the order of the written forms; BYDAY is written between the first three and the rest.
const RuleIntList ruleIntLists[] = {
    { "BYSECOND", &RecurrenceRuleData::bySecond, 0, 59 },
    { "BYMINUTE", &RecurrenceRuleData::byMinute, 0, 59 },
    { "BYHOUR", &RecurrenceRuleData::byHour, 0, 23 },
    { "BYMONTHDAY", &RecurrenceRuleData::byMonthDay, -31, 31 },
    { "BYYEARDAY", &RecurrenceRuleData::byYearDay, -366, 366 },
    { "BYWEEKNO", &RecurrenceRuleData::byWeekNo, -53, 53 },
    { "BYMONTH", &RecurrenceRuleData::byMonth, 1, 12 },
    { "BYSETPOS", &RecurrenceRuleData::bySetPos, -366, 366 },
};
// Rows 0 to 2 (BYSECOND, BYMINUTE, BYHOUR) are written before BYDAY in toString(). Inserting or
// moving rows around that border means adjusting this number too.
constexpr int ruleListsBeforeByDay = 3;

bool ruleInRange(const RuleIntList& listInfo, int value)
{
    return value >= listInfo.min && value <= listInfo.max;
}

// operator->() gives callers write access to the lists, so they can hold values no reader has
// checked. Filtering again keeps the writers from emitting what the readers would drop.
QList<int> ruleValuesInRange(const RuleIntList& listInfo, const QList<int>& values)
{
    QList<int> kept;
    for (int value : values) {
        if (ruleInRange(listInfo, value))
            kept.append(value);
    }
    return kept;
}

// The integer of an integral JSON number that fits an int; fallback for anything else (text,
// fractions, missing values).
int ruleJsonInt(const QJsonValue& value, int fallback)
{
    if (!value.isDouble())
        return fallback;
    const double number = value.toDouble();
    // The range is tested before the cast, because converting a double that does not fit an int is
    // undefined. 3.0 gives 3, while 2.5 gives the fallback.
    if (number != std::floor(number) || number < INT_MIN || number > INT_MAX)
        return fallback;
    return int(number);
}

// Used for COUNT and INTERVAL, where 0 and negative numbers become 1.
int rulePositiveOrOne(int value)
{
    return value > 0 ? value : 1;
}

// Offset 0 stands for no offset: Monday with offset 2 gives "2MO", with 0 just "MO", and Friday
// with -1 gives "-1FR".
QString ruleWeekdayText(const RecurrenceRule::Weekday& weekday)
{
    const QString name = RecurrenceRule::weekday2string.value(weekday.dayOfWeek);
    return weekday.offset != 0 ? QString::number(weekday.offset) + name : name;
}

// Present is what a written form would show: a local wall-clock value in the hour skipped by
// daylight saving is no valid QDateTime but still a bound.
bool ruleHasUntil(const QDateTime& until)
{
    return until.date().isValid() && until.time().isValid();
}

QString ruleUntilForJson(const QDateTime& until)
{
    // Qt's ISO text carries "Z" or the offset along. It is empty for a date-time Qt calls invalid,
    // so the skipped-hour value is put together from its date and time below.
    if (until.isValid())
        return until.toString(Qt::ISODate);
    return until.date().toString(Qt::ISODate) + QLatin1Char('T') + until.time().toString(QStringLiteral("HH:mm:ss"));
}

// An offset or zone UNTIL denotes an instant, which the RRULE text can only state in UTC; a UTC or
// local (floating) UNTIL is written as it is.
QDateTime ruleUntilForText(const QDateTime& until)
{
    const Qt::TimeSpec kind = until.timeSpec();
    // For example, 10:00 at offset +02:00 becomes 08:00 UTC and is then written with a "Z".
    return kind == Qt::UTC || kind == Qt::LocalTime ? until : until.toUTC();
}

} // namespace

const QHash<QString, int> RecurrenceRule::string2frequency = {
    { QStringLiteral("SECONDLY"), Secondly }, { QStringLiteral("MINUTELY"), Minutely },
    { QStringLiteral("HOURLY"), Hourly },     { QStringLiteral("DAILY"), Daily },
    { QStringLiteral("WEEKLY"), Weekly },     { QStringLiteral("MONTHLY"), Monthly },
    { QStringLiteral("YEARLY"), Yearly },
};
// Must stay the exact inverse of string2frequency, or a written rule would not read back the same.
const QHash<int, QString> RecurrenceRule::frequency2string = {
    { Secondly, QStringLiteral("SECONDLY") }, { Minutely, QStringLiteral("MINUTELY") },
    { Hourly, QStringLiteral("HOURLY") },     { Daily, QStringLiteral("DAILY") },
    { Weekly, QStringLiteral("WEEKLY") },     { Monthly, QStringLiteral("MONTHLY") },
    { Yearly, QStringLiteral("YEARLY") },
};
// The numbers are those of Qt::DayOfWeek, so they can be compared with QDate::dayOfWeek(). A name
// not listed looks up as 0, which setWeekStart() treats as Monday for the order and the writers as
// no week start.
const QHash<QString, int> RecurrenceRule::string2weekday = {
    { QStringLiteral("MO"), 1 }, { QStringLiteral("TU"), 2 }, { QStringLiteral("WE"), 3 },
    { QStringLiteral("TH"), 4 }, { QStringLiteral("FR"), 5 }, { QStringLiteral("SA"), 6 },
    { QStringLiteral("SU"), 7 },
};
const QHash<int, QString> RecurrenceRule::weekday2string = {
    { 1, QStringLiteral("MO") }, { 2, QStringLiteral("TU") }, { 3, QStringLiteral("WE") },
    { 4, QStringLiteral("TH") }, { 5, QStringLiteral("FR") }, { 6, QStringLiteral("SA") },
    { 7, QStringLiteral("SU") },
};

// Stores the start and numbers the weekdays from it, so that weekdayOrder[day] is the day's
// position in the week. For Sunday (7), position 1 lands on (7 + 1 - 2) % 7 + 1 = 7 and position 2
// on 7 % 7 + 1 = 1, so Sunday is first and Monday second. Assigning weekStart directly would leave
// the order stale.
void RecurrenceRuleData::setWeekStart(int day)
{
    weekStart = day;
    const int first = day < 1 ? 1 : day;
    weekdayOrder[0] = 0;
    for (int position = 1; position <= 7; ++position)
        weekdayOrder[(first + position - 2) % 7 + 1] = position;
}

RecurrenceRule::RecurrenceRule()
    : d(new RecurrenceRuleData)
{
}

// Copies share one data block through QSharedDataPointer; the first non-const access to a shared
// block clones it.
RecurrenceRule::RecurrenceRule(const RecurrenceRule& other) = default;
RecurrenceRule& RecurrenceRule::operator=(const RecurrenceRule& other) = default;
RecurrenceRule::~RecurrenceRule() = default;

// Unlike assignment, this clones at once, so the rule has a block of its own from the start.
RecurrenceRule& RecurrenceRule::copy(const RecurrenceRule& other)
{
    d = QSharedDataPointer<RecurrenceRuleData>(new RecurrenceRuleData(*other.d));
    return *this;
}

// Detaches before returning, so even a mere read through a non-const rule clones a shared block. A
// pointer obtained earlier then still refers to the old block; do not keep one across copies.
RecurrenceRuleData* RecurrenceRule::operator->()
{
    return d.data();
}

const RecurrenceRuleData* RecurrenceRule::operator->() const
{
    return d.constData();
}

// Collects the key and value pairs first and then looks up the ones it knows, so the order of the
// parts does not matter, the last of a repeated key wins and unknown keys are ignored. A missing
// part leaves the default of RecurrenceRuleData.
RecurrenceRule RecurrenceRule::fromString(const QString& text)
{
    // An item without "=" becomes part of the key of the item after it ("X;COUNT").
    static const QRegularExpression partPattern(QStringLiteral(";|(?<key>[^=]+)=(?<value>[^;]+)?"));
    // An item of either list counts only when a comma or the end follows it: "1,15,-1" gives three
    // numbers, "5x" none.
    static const QRegularExpression numberPattern(QStringLiteral("([+-]{0,1}\\d+)(?:,|$)"));
    static const QRegularExpression weekdayPattern(
        QStringLiteral("(?<num>[+-]{0,1}\\d*)(?<wday>[A-Z]{2})(?:,|$)"));

    QMap<QString, QString> parts;
    for (auto it = partPattern.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QString key = match.captured(QStringLiteral("key"));
        const QString value = match.captured(QStringLiteral("value"));
        // "FREQ=DAILY;COUNT=3" gives three matches, the middle one being the bare ";" with both
        // groups empty. A key without a value, as in "COUNT=", is dropped here as well.
        if (!key.isEmpty() && !value.isEmpty())
            parts.insert(key, value);
    }

    RecurrenceRule rule;
    RecurrenceRuleData& data = *rule.d;
    bool ok = false;
    // UNTIL takes precedence: a COUNT beside it is not read, even when the UNTIL text is
    // unreadable.
    if (parts.contains(QStringLiteral("UNTIL"))) {
        // Not converted: a floating or DATE UNTIL stays a local wall-clock value.
        data.until = ICalUtil().dateTimeFromString(parts.value(QStringLiteral("UNTIL")));
    } else if (parts.contains(QStringLiteral("COUNT"))) {
        const int count = parts.value(QStringLiteral("COUNT")).toInt(&ok);
        // Text that is no int, including one too large, gives 1 occurrence instead of a rule
        // without an end.
        data.count = ok ? rulePositiveOrOne(count) : 1;
    }
    if (parts.contains(QStringLiteral("INTERVAL"))) {
        const int interval = parts.value(QStringLiteral("INTERVAL")).toInt(&ok);
        data.interval = ok ? rulePositiveOrOne(interval) : 1;
    }
    if (parts.contains(QStringLiteral("FREQ")))
        data.frequency = Frequency(string2frequency.value(parts.value(QStringLiteral("FREQ"))));
    if (parts.contains(QStringLiteral("WKST")))
        data.setWeekStart(string2weekday.value(parts.value(QStringLiteral("WKST"))));

    for (const RuleIntList& listInfo : ruleIntLists) {
        const QString key = QLatin1String(listInfo.key);
        if (!parts.contains(key))
            continue;
        QList<int>& list = data.*listInfo.list;
        for (auto it = numberPattern.globalMatch(parts.value(key)); it.hasNext();) {
            const int value = it.next().captured(1).toInt(&ok);
            // Values are dropped one by one, not the whole list: "BYHOUR=8,25,17" keeps 8 and 17.
            if (ok && ruleInRange(listInfo, value))
                list.append(value);
        }
    }
    if (parts.contains(QStringLiteral("BYDAY"))) {
        for (auto it = weekdayPattern.globalMatch(parts.value(QStringLiteral("BYDAY"))); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            Weekday weekday;
            // "-1FR" gives -1; a plain "FR" has an empty number, which toInt() turns into 0,
            // meaning no offset.
            weekday.offset = match.captured(QStringLiteral("num")).toInt();
            weekday.dayOfWeek = string2weekday.value(match.captured(QStringLiteral("wday")));
            data.byDay.append(weekday);
        }
    }
    return rule;
}

// Writes the parts in a fixed order and leaves out those that say nothing, such as an interval of
// 1. A weekly rule with interval 2 on Monday and Wednesday, with no week start and no end, gives
// "FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,WE".
QString RecurrenceRule::toString() const
{
    QStringList parts;
    parts << QStringLiteral("FREQ=") + frequency2string.value(d->frequency);
    if (d->interval > 1)
        parts << QStringLiteral("INTERVAL=") + QString::number(d->interval);
    if (d->weekStart > 0)
        parts << QStringLiteral("WKST=") + weekday2string.value(d->weekStart);
    // A count above 0 takes precedence over until, so the text never carries both ends.
    if (d->count < 1) {
        if (ruleHasUntil(d->until))
            parts << QStringLiteral("UNTIL=") + ICalUtil::dateTimeToString(ruleUntilForText(d->until));
    } else {
        parts << QStringLiteral("COUNT=") + QString::number(d->count);
    }

    const auto appendList = [this, &parts](const RuleIntList& listInfo) {
        QStringList values;
        for (int value : ruleValuesInRange(listInfo, d.constData()->*listInfo.list))
            values << QString::number(value);
        // A list that is empty, or left empty by the range filter, writes no part at all instead
        // of a bare "BYHOUR=".
        if (!values.isEmpty())
            parts << QLatin1String(listInfo.key) + QLatin1Char('=') + values.join(QLatin1Char(','));
    };
    for (int i = 0; i < ruleListsBeforeByDay; ++i)
        appendList(ruleIntLists[i]);
    if (!d->byDay.isEmpty()) {
        QStringList days;
        for (const Weekday& weekday : d->byDay)
            days << ruleWeekdayText(weekday);
        parts << QStringLiteral("BYDAY=") + days.join(QLatin1Char(','));
    }
    for (int i = ruleListsBeforeByDay; i < int(std::size(ruleIntLists)); ++i)
        appendList(ruleIntLists[i]);
    return parts.join(QLatin1Char(';'));
}

// Follows the steps of fromString(), but the integer lists are arrays of numbers and each BYDAY
// entry is an object such as {"offset": 2, "dayOfWeek": "MO"}. Here too UNTIL shuts out COUNT.
RecurrenceRule RecurrenceRule::fromJson(const QJsonObject& json)
{
    RecurrenceRule rule;
    RecurrenceRuleData& data = *rule.d;
    if (json.contains(QStringLiteral("FREQ")))
        data.frequency = Frequency(string2frequency.value(json.value(QStringLiteral("FREQ")).toString()));
    if (json.contains(QStringLiteral("UNTIL"))) {
        // Date alone: local midnight; no designator: local time; "Z": UTC; an offset: that offset.
        data.until = QDateTime::fromString(json.value(QStringLiteral("UNTIL")).toString(), Qt::ISODate);
    } else if (json.contains(QStringLiteral("COUNT"))) {
        data.count = rulePositiveOrOne(ruleJsonInt(json.value(QStringLiteral("COUNT")), 1));
    }
    if (json.contains(QStringLiteral("INTERVAL")))
        data.interval = rulePositiveOrOne(ruleJsonInt(json.value(QStringLiteral("INTERVAL")), 1));
    if (json.contains(QStringLiteral("WKST")))
        data.setWeekStart(string2weekday.value(json.value(QStringLiteral("WKST")).toString()));

    for (const RuleIntList& listInfo : ruleIntLists) {
        QList<int>& list = data.*listInfo.list;
        // A missing key or a value that is no array converts to an empty array, so the list stays
        // empty.
        for (const QJsonValue& element : json.value(QLatin1String(listInfo.key)).toArray()) {
            const int value = ruleJsonInt(element, 0);
            if (ruleInRange(listInfo, value))
                list.append(value);
        }
    }
    for (const QJsonValue& element : json.value(QStringLiteral("BYDAY")).toArray()) {
        const QJsonObject entry = element.toObject();
        Weekday weekday;
        weekday.offset = ruleJsonInt(entry.value(QStringLiteral("offset")), 0);
        weekday.dayOfWeek = string2weekday.value(entry.value(QStringLiteral("dayOfWeek")).toString());
        data.byDay.append(weekday);
    }
    return rule;
}

// Counterpart of fromJson(), with the omissions and the precedence of count used in toString(). An
// UNTIL with an offset keeps it here, whereas the RRULE text states it in UTC.
QJsonObject RecurrenceRule::toJson() const
{
    QJsonObject json;
    json.insert(QStringLiteral("FREQ"), frequency2string.value(d->frequency));
    if (d->interval > 1)
        json.insert(QStringLiteral("INTERVAL"), d->interval);
    if (d->weekStart > 0)
        json.insert(QStringLiteral("WKST"), weekday2string.value(d->weekStart));
    if (d->count < 1) {
        if (ruleHasUntil(d->until))
            json.insert(QStringLiteral("UNTIL"), ruleUntilForJson(d->until));
    } else {
        json.insert(QStringLiteral("COUNT"), d->count);
    }
    for (const RuleIntList& listInfo : ruleIntLists) {
        QJsonArray values;
        for (int value : ruleValuesInRange(listInfo, d.constData()->*listInfo.list))
            values.append(value);
        if (!values.isEmpty())
            json.insert(QLatin1String(listInfo.key), values);
    }
    if (!d->byDay.isEmpty()) {
        QJsonArray days;
        for (const Weekday& weekday : d->byDay) {
            QJsonObject entry;
            if (weekday.offset != 0)
                entry.insert(QStringLiteral("offset"), weekday.offset);
            entry.insert(QStringLiteral("dayOfWeek"), weekday2string.value(weekday.dayOfWeek));
            days.append(entry);
        }
        json.insert(QStringLiteral("BYDAY"), days);
    }
    return json;
}

// Writing through d detaches, so other copies of the rule keep their old end. The count is left as
// it is.
void RecurrenceRule::setUntil(const QDateTime& until)
{
    d->until = until;
}

// Position of a Qt weekday in this rule's week, as numbered by setWeekStart(): with a Sunday
// start, Sunday (7) gives 1 and Monday gives 2. The range test guards the array index; 0 is the
// answer for anything outside 1 to 7.
int RecurrenceRule::dayOfWeek(int day) const
{
    if (day < 0 || day > 7)
        return 0;
    return d->weekdayOrder[size_t(day)];
}

// Returns the number alone, not the year the week belongs to, which at either end of a year can be
// the neighbouring one. The week start comes in only through dayOfWeek(); the examples below use
// Monday.
int RecurrenceRule::weekNumber(const QDate& date) const
{
    // b is the ordinal of the day before the week's first day; week 1 holds the year's fourth day.
    const int b = date.dayOfYear() - dayOfWeek(date.dayOfWeek());
    // In week 1, b lies between -3 and 3, so a lower b belongs to the last week of the previous
    // year and is counted on from that year's length. Friday, 1 January 2021 has b = 1 - 5 = -4,
    // which gives (-4 + 10 + 366) / 7 = 53.
    if (b >= -16 && b <= -4) {
        const int previousYearLength = QDate::isLeapYear(date.year() - 1) ? 366 : 365;
        return (b + 10 + previousYearLength) / 7;
    }
    // From 361 on, the week is either number 53 or week 1 of the next year. Counted from the next
    // year's start, -3 or more means week 1: Monday, 30 December 2024 has b = 365 - 1 = 364, then
    // 364 - 366 = -2 and (-2 + 10) / 7 = 1.
    if (b >= 361 && b <= 367) {
        const int inNextYear = b - date.daysInYear();
        return inNextYear < -3 ? 53 : (inNextYear + 10) / 7;
    }
    // Monday, 8 January 2024 has b = 8 - 1 = 7, which gives 17 / 7 = 2.
    return (b + 10) / 7;
}

bool RecurrenceRule::isWorkWeek() const
{
    if (d->byDay.size() != 5)
        return false;
    // One bit per weekday, 1 to 5. With exactly five entries a repeated day leaves another bit
    // clear: MO,TU,WE,TH,TH gives 0b011110 and thus false. The order of the entries does not
    // matter, and the frequency is not looked at.
    int seen = 0;
    for (const Weekday& weekday : d->byDay) {
        if (weekday.offset != 0 || weekday.dayOfWeek < Qt::Monday || weekday.dayOfWeek > Qt::Friday)
            return false;
        seen |= 1 << weekday.dayOfWeek;
    }
    return seen == 0b111110;
}

// ---- German description ----

namespace {

// Day names follow the default QLocale, while the phrases around them come from the installed
// translations, so the two must be set alike for a text in one language.
QString ruleDayName(int day)
{
    return QLocale().dayName(day, QLocale::LongFormat);
}

// The first and last day of BYDAY when its days (offsets ignored, repeats counted once) are at
// least two consecutive days between Monday and Sunday; otherwise {0, 0}.
std::pair<int, int> ruleDayRun(const QList<RecurrenceRule::Weekday>& byDay)
{
    std::set<int> days;
    for (const RecurrenceRule::Weekday& weekday : byDay) {
        if (weekday.dayOfWeek >= Qt::Monday && weekday.dayOfWeek <= Qt::Sunday)
            days.insert(weekday.dayOfWeek);
    }
    // The set is sorted and free of repeats, so its days are consecutive exactly when the span
    // equals the size. WE,MO,TU gives 3 - 1 + 1 = 3 days and the run {1, 3}. SA,SU,MO spans 7 with
    // only 3 days, so a run across the end of the week is not recognised.
    if (days.size() < 2 || *days.rbegin() - *days.begin() + 1 != int(days.size()))
        return { 0, 0 };
    return { *days.begin(), *days.rbegin() };
}

// " am Montag, Mittwoch und Freitag"; the start's weekday when BYDAY is empty.
QString ruleDayList(const QList<RecurrenceRule::Weekday>& byDay, const QDate& start)
{
    const QString am = QCoreApplication::translate("RecurrenceRule", "am");
    const QString und = QCoreApplication::translate("RecurrenceRule", "und");
    QString names;
    if (byDay.isEmpty())
        names = ruleDayName(start.dayOfWeek());
    for (int i = 0; i < byDay.size(); ++i) {
        // The separator precedes each name but the first, and only the last one is "und", so two
        // days get no comma. Names keep the order of BYDAY.
        if (i > 0)
            names += i == byDay.size() - 1 ? QLatin1Char(' ') + und + QLatin1Char(' ') : QStringLiteral(", ");
        names += ruleDayName(byDay.at(i).dayOfWeek);
    }
    return QLatin1Char(' ') + am + QLatin1Char(' ') + names;
}

// The words are inflected to follow "am", as in "Monatlich am zweiten Dienstag". No weekday occurs
// more than five times in a month.
QString ruleOrdinalWord(int week)
{
    switch (week) {
    case 1: return QCoreApplication::translate("RecurrenceRule", "ersten");
    case 2: return QCoreApplication::translate("RecurrenceRule", "zweiten");
    case 3: return QCoreApplication::translate("RecurrenceRule", "dritten");
    case 4: return QCoreApplication::translate("RecurrenceRule", "vierten");
    case 5: return QCoreApplication::translate("RecurrenceRule", "fünften");
    default: return QStringLiteral("?");
    }
}

// The first case that fits decides: a single month day gives "15.", a single BYDAY entry with
// offset 2 gives "2. Dienstag". Otherwise the start date supplies both the week and the weekday,
// as in "zweiten Dienstag".
QString ruleMonthlyDayPart(const RecurrenceRuleData& data, const QDate& start)
{
    if (data.byMonthDay.size() == 1)
        return QString::number(data.byMonthDay.constFirst()) + QLatin1Char('.');
    if (data.byDay.size() == 1) {
        const RecurrenceRule::Weekday& weekday = data.byDay.constFirst();
        return QString::number(weekday.offset) + QStringLiteral(". ") + ruleDayName(weekday.dayOfWeek);
    }
    return ruleOrdinalWord(weekInMonth(start)) + QLatin1Char(' ') + ruleDayName(start.dayOfWeek());
}

QString ruleDailyPattern(const RecurrenceRuleData& data, const QDate& start)
{
    const std::pair<int, int> run = ruleDayRun(data.byDay);
    // A first day of 0 means no run. Monday to Friday reads "Jeden Montag bis Freitag", while
    // Monday and Wednesday with interval 3 fall through to "Alle 3 Tage am Montag und Mittwoch".
    if (run.first > 0) {
        const QString every = QCoreApplication::translate("RecurrenceRule", "Jeden");
        const QString until = QCoreApplication::translate("RecurrenceRule", "bis");
        return every + QLatin1Char(' ') + ruleDayName(run.first) + QLatin1Char(' ') + until
            + QLatin1Char(' ') + ruleDayName(run.second);
    }
    const QString every = data.interval == 1
        ? QCoreApplication::translate("RecurrenceRule", "Täglich")
        : QCoreApplication::translate("RecurrenceRule", "Alle %1 Tage").arg(data.interval);
    return data.byDay.isEmpty() ? every : every + ruleDayList(data.byDay, start);
}

QString ruleWeeklyPattern(const RecurrenceRuleData& data, const QDate& start)
{
    const QString every = data.interval == 1
        ? QCoreApplication::translate("RecurrenceRule", "Wöchentlich")
        : QCoreApplication::translate("RecurrenceRule", "Alle %1 Wochen").arg(data.interval);
    // The day list is added even when BYDAY is empty, as it then names the start's weekday: a
    // start on a Monday gives "Wöchentlich am Montag".
    return every + ruleDayList(data.byDay, start);
}

QString ruleMonthlyPattern(const RecurrenceRuleData& data, const QDate& start)
{
    // Both phrases already end in "am", which is why ruleMonthlyDayPart() returns the day without
    // it.
    const QString every = data.interval == 1
        ? QCoreApplication::translate("RecurrenceRule", "Monatlich am")
        : QCoreApplication::translate("RecurrenceRule", "Alle %1 Monate am").arg(data.interval);
    return every + QLatin1Char(' ') + ruleMonthlyDayPart(data, start);
}

// Day and month come from the start date alone; the BY lists do not enter the text. A start on 24
// December with interval 1 gives "Jährlich am 24. Dezember".
QString ruleYearlyPattern(const RecurrenceRuleData& data, const QDate& start)
{
    const QString every = data.interval == 1
        ? QCoreApplication::translate("RecurrenceRule", "Jährlich am")
        : QCoreApplication::translate("RecurrenceRule", "Alle %1 Jahre am").arg(data.interval);
    return every + QLatin1Char(' ') + QString::number(start.day()) + QStringLiteral(". ")
        + QLocale().monthName(start.month(), QLocale::LongFormat);
}

// Frequencies finer than daily have no wording and give an empty pattern.
QString rulePattern(const RecurrenceRuleData& data, const QDate& start)
{
    switch (data.frequency) {
    case RecurrenceRule::Daily: return ruleDailyPattern(data, start);
    case RecurrenceRule::Weekly: return ruleWeeklyPattern(data, start);
    case RecurrenceRule::Monthly: return ruleMonthlyPattern(data, start);
    case RecurrenceRule::Yearly: return ruleYearlyPattern(data, start);
    default: return QString();
    }
}

} // namespace

// Appends the end of the rule to the pattern, so a weekly rule on Monday with count 3 reads
// "Wöchentlich am Montag, 3 Mal". The UNTIL shows only its date, in the locale's short format and
// without conversion to another time zone.
QString RecurrenceRule::toText(const QDate& start) const
{
    QString text = rulePattern(*d, start);
    if (ruleHasUntil(d->until)) {
        text += QStringLiteral(", ") + QCoreApplication::translate("RecurrenceRule", "bis")
            + QLatin1Char(' ') + QLocale().toString(d->until.date(), QLocale::ShortFormat);
    }
    if (d->count > 0) {
        // Both source texts are the same; the third argument lets a translation choose different
        // words for one and for several.
        const QString times = d->count == 1
            ? QCoreApplication::translate("RecurrenceRule", "Mal", "singular")
            : QCoreApplication::translate("RecurrenceRule", "Mal", "plural");
        text += QStringLiteral(", ") + QString::number(d->count) + QLatin1Char(' ') + times;
    }
    return text;
}
