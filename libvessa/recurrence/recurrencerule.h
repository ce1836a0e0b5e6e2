#pragma once

#include "vessa_export.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QSharedData>
#include <QSharedDataPointer>
#include <QString>

#include <array>

class RecurrenceRuleData;

// One recurrence rule after RFC 5545 (the value of an RRULE or EXRULE property), with its two
// written forms: the RRULE text ("FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,WE") and a JSON object with the
// same keys. Readers are lenient: unknown names become 0, non-positive COUNT and INTERVAL become
// 1, list values outside their range are dropped. Nothing is thrown or reported.
//
// Implicitly shared: copies share the data, and every write through the non-const operator->
// unshares it first (so even a read through a non-const rule detaches). copy() makes a deep copy.
// Copies may live on different threads; one rule object must not be written by two at once.
//
// How `until` is stored (it is never converted when read):
//  - text "UNTIL=yyyyMMddTHHmmssZ", JSON "...Z": Qt::UTC, an instant.
//  - JSON with an offset ("...+01:00"): Qt::OffsetFromUTC, an instant.
//  - text "UNTIL=yyyyMMddTHHmmss" (floating), text "UNTIL=yyyyMMdd" (a DATE: midnight),
//    JSON without zone designator or a JSON date alone (midnight): Qt::LocalTime holding the
//    wall-clock value as written. Such an UNTIL is a wall-clock bound in the frame of DTSTART:
//    re-label it, QDateTime(until.date(), until.time(), Qt::UTC), and compare it with the
//    UTC-labelled occurrences; it is inclusive. (For a UTC or offset UNTIL the wall clock of the
//    same instant is until itself for a UTC DTSTART, and until.toLocalTime() for a local one.)
//  - absent or unreadable (text or JSON): a null QDateTime; both count as absent.
// Test presence with until.date().isValid(), not until.isValid(): a floating value in the hour
// that daylight saving skips (02:30 on the last Sunday of March in Berlin) is invalid for Qt but
// keeps its date() and time(), and is a bound like any other; the written forms keep it too.
// When UNTIL is present in a written form, COUNT is not read; setUntil() keeps the count, and a
// count of 1 or more then wins in the written forms (UNTIL is written only when count < 1).
class VESSA_EXPORT RecurrenceRule
{
public:
    enum Frequency { None = 0, Secondly, Minutely, Hourly, Daily, Weekly, Monthly, Yearly };

    // One BYDAY entry: offset 0 = every such day of the period, n = the n-th, -n = the n-th from
    // the end; dayOfWeek 1 = Monday .. 7 = Sunday (QDate numbering), 0 = unknown name.
    struct Weekday
    {
        qint32 offset = 0;
        qint32 dayOfWeek = 0;

        bool operator==(const Weekday& other) const
        {
            return offset == other.offset && dayOfWeek == other.dayOfWeek;
        }
        bool operator!=(const Weekday& other) const { return !(*this == other); }
    };

    RecurrenceRule();
    RecurrenceRule(const RecurrenceRule& other);
    RecurrenceRule& operator=(const RecurrenceRule& other);
    ~RecurrenceRule();

    // Makes this rule an unshared deep copy of other.
    RecurrenceRule& copy(const RecurrenceRule& other);

    // Non-const access unshares the data first; const access shares it.
    RecurrenceRuleData* operator->();
    const RecurrenceRuleData* operator->() const;

    // The RRULE value alone, without "RRULE:".
    static RecurrenceRule fromString(const QString& text);
    // Parts in the order FREQ, INTERVAL (> 1), WKST, UNTIL (count < 1 and until present; written
    // with ICalUtil::dateTimeToString, an offset or zone UNTIL converted to UTC first) or COUNT,
    // then the BY lists. A default rule writes "FREQ=;WKST=MO".
    QString toString() const;

    static RecurrenceRule fromJson(const QJsonObject& json);
    QJsonObject toJson() const;

    // Sets until only; count stays as it is.
    void setUntil(const QDateTime& until);
    // The position 1..7 of day 1..7 in a week that begins on weekStart; 0 for 0 and outside 0..7.
    int dayOfWeek(int day) const;
    // Week 1..53 of date in weeks that begin on weekStart; week 1 is the first with at least four
    // days in the year (with Monday as week start: ISO 8601). Late December days can be in week 1
    // (of the next year), early January days in week 52 or 53 (of the previous year).
    int weekNumber(const QDate& date) const;
    // BYDAY is exactly MO,TU,WE,TH,FR in any order, each once and without offsets.
    bool isWorkWeek() const;
    // One short sentence for the user (German sources, translated in the context
    // "RecurrenceRule"); start supplies the day, weekday and month the rule does not name. Day and
    // month names and the short date come from the default QLocale.
    QString toText(const QDate& start) const;

    // Names of the written forms; built when the library loads, read-only afterwards.
    static const QHash<QString, int> string2frequency;  // "SECONDLY".."YEARLY" -> 1..7
    static const QHash<int, QString> frequency2string;
    static const QHash<QString, int> string2weekday;    // "MO".."SU" -> 1..7
    static const QHash<int, QString> weekday2string;

private:
    QSharedDataPointer<RecurrenceRuleData> d;
};

class VESSA_EXPORT RecurrenceRuleData : public QSharedData
{
public:
    RecurrenceRule::Frequency frequency = RecurrenceRule::None;
    QDateTime until;        // see the class comment for its time kind
    qint32 count = 0;       // below 1: no COUNT
    qint32 interval = 1;
    qint32 weekStart = 1;   // 1 = Monday .. 7 = Sunday; 0 when the text named no known day
    // weekdayOrder[day] is the position 1..7 of day 1..7 in a week beginning on weekStart
    // (Monday when weekStart < 1); entry 0 stays 0. Recomputed whenever a reader sets weekStart.
    std::array<int, 8> weekdayOrder { { 0, 1, 2, 3, 4, 5, 6, 7 } };
    QList<int> bySecond;    // 0..59
    QList<int> byMinute;    // 0..59
    QList<int> byHour;      // 0..23
    QList<RecurrenceRule::Weekday> byDay;
    QList<int> byMonthDay;  // -31..31
    QList<int> byYearDay;   // -366..366
    QList<int> byWeekNo;    // -53..53
    QList<int> byMonth;     // 1..12
    QList<int> bySetPos;    // -366..366

    // Sets weekStart and recomputes weekdayOrder from it.
    void setWeekStart(int day);
};

Q_DECLARE_TYPEINFO(RecurrenceRule::Weekday, Q_PRIMITIVE_TYPE);
Q_DECLARE_TYPEINFO(RecurrenceRule, Q_MOVABLE_TYPE);
Q_DECLARE_METATYPE(RecurrenceRule::Weekday)
Q_DECLARE_METATYPE(RecurrenceRule)
