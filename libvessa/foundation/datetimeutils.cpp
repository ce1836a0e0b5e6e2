/*
 * Calculates calendar distances and period starts, reads typed dates and times, and writes both
 * fixed-width and human-readable forms. The day, week, month, quarter and year calculations turn
 * epoch seconds into a local date, step that date and go back through the start of the day, so
 * days of 23 or 25 hours come out right; the hour and minute ones work on the epoch seconds
 * directly. The parsers for typed text try the locale's own formats first and looser readings
 * after that, all with the one locale kept by userLocale(). The display functions compare local
 * calendar dates with the current day and format with the system locale.
 */
#include "datetimeutils.h"

#include "localclock.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QJsonValue>
#include <QLocale>
#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>

namespace {

const QLocale& userLocale()
{
    // A default-constructed QLocale takes the default in force at that moment, and the static
    // keeps this first one for the rest of the run.
    static const QLocale locale;
    return locale;
}

// Taken while the library loads, so a later QLocale::setDefault() by the program does not reach
// the parsers; the function-local static keeps it safe from static initialisation order.
[[maybe_unused]] const QLocale& s_userLocaleAtLoad = userLocale();

constexpr int UtcTextLength = 19;

// C++ division rounds towards zero, which is wrong for times before 1970. For -1 and 3600 the
// quotient is 0 with a remainder of -1 and differing signs, so the result is -1, the hour before
// the epoch.
qint64 floorDiv(qint64 value, qint64 divisor)
{
    const qint64 quotient = value / divisor;
    return (value % divisor != 0 && (value < 0) != (divisor < 0)) ? quotient - 1 : quotient;
}

// For a positive divisor the result lies between 0 and divisor - 1, also for negative values: -1
// and 60 give -1 + 60 = 59.
qint64 floorMod(qint64 value, qint64 divisor)
{
    return value - floorDiv(value, divisor) * divisor;
}

QDate localDate(qint64 t)
{
    return QDateTime::fromSecsSinceEpoch(t, Qt::LocalTime).date();
}

// startOfDay() rather than QTime(0, 0): in zones whose clocks jump at midnight, 00:00 does not
// exist on the day of the jump and would give an invalid date-time.
qint64 localMidnight(const QDate& date)
{
    return date.startOfDay(Qt::LocalTime).toSecsSinceEpoch();
}

QDate firstOfMonth(const QDate& date)
{
    return QDate(date.year(), date.month(), 1);
}

// Fills the field from the right, so leading zeros come by themselves: 7 in width 2 gives "07".
// out is moved past the field, ready for the next write. The value must not be negative, and
// digits beyond the width are dropped.
void writeDigits(QChar*& out, int value, int width)
{
    for (int i = width - 1; i >= 0; --i) {
        out[i] = QLatin1Char(char('0' + value % 10));
        value /= 10;
    }
    out += width;
}

// The value of `count` ASCII digits at `pos`, or -1 if any of them is not an ASCII digit.
int readDigits(const QString& text, int pos, int count)
{
    // at() does not tolerate an index past the end, so callers have to check the length of the
    // text first.
    int value = 0;
    for (int i = pos; i < pos + count; ++i) {
        const ushort c = text.at(i).unicode();
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

bool isAsciiDigits(const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() < '0' || c.unicode() > '9')
            return false;
    }
    return true;
}

// Typed years: two digits are 2000-2049 or 1950-1999, three digits are decades (150 is 1500);
// the result is kept within the years the program deals with.
int expandTypedYear(int year)
{
    if (year <= 49)
        year += 2000;
    else if (year <= 99)
        year += 1900;
    else if (year <= 999)
        year *= 10;
    // Applies to expanded and full years alike: 150 becomes 1500 and is then raised to 1950, and
    // 2150 is lowered to 2100.
    return qBound(1950, year, 2100);
}

// Qt reads a "yy" year as 19yy; users typing 01.03.24 mean 2024.
QDate withTypedYearWindow(const QDate& parsed, const QString& format)
{
    static const QRegularExpression yearField(QStringLiteral("y+"));
    const QRegularExpressionMatch match = yearField.match(format);
    // Formats with a four-letter year need no correction. An invalid date has year 0 and so passes
    // through unchanged, still invalid. Otherwise 1924 goes back to 24 and becomes 2024, while
    // 1975 goes to 75 and stays 1975.
    if (!match.hasMatch() || match.capturedLength() != 2 || parsed.year() < 1900 || parsed.year() > 1999)
        return parsed;
    return QDate(expandTypedYear(parsed.year() - 1900), parsed.month(), parsed.day());
}

// The first letters (d, m, y) of the first three fields of a date format, in their order.
QString dateFieldOrder(const QString& format)
{
    // Ignoring case lets "m" match the month's capital M: "dd.MM.yy" gives "dmy" and "M/d/yy"
    // gives "mdy".
    static const QRegularExpression field(QStringLiteral("d+|m+|y+"), QRegularExpression::CaseInsensitiveOption);
    QString order;
    QRegularExpressionMatchIterator it = field.globalMatch(format);
    while (it.hasNext() && order.size() < 3)
        order += it.next().captured(0).at(0).toLower();
    return order;
}

// Digit runs may use any script's decimal digits; long runs saturate instead of overflowing.
int digitRunValue(const QStringRef& run)
{
    int value = 0;
    for (const QChar c : run) {
        value = value * 10 + c.digitValue();
        // Testing after each digit means value is at most 1000000 before the next multiplication,
        // so it cannot exceed 10000009 and stays within int.
        if (value > 1000000)
            return 1000000;
    }
    return value;
}

// Assigns the first three digit runs to the fields in the given order and takes missing fields
// from fallback. With "dmy" and a fallback of 10 May 2024, "3" gives 3 May 2024, and "31.2" gives
// 29 February 2024 because the day is cut to the length of the month.
QDate dateFromDigitRuns(const QString& text, const QDate& fallback, const QString& order)
{
    int year = fallback.year();
    int month = fallback.month();
    int day = fallback.day();

    static const QRegularExpression digitRun(QStringLiteral("[\\d]+"));
    QRegularExpressionMatchIterator it = digitRun.globalMatch(text);
    for (int slot = 0; slot < 3 && it.hasNext(); ++slot) {
        const int value = digitRunValue(it.next().capturedRef(0));
        // A run without a letter in order gets a null character, which matches none of the fields,
        // so it is passed over.
        const QChar field = slot < order.size() ? order.at(slot) : QChar();
        if (field == QLatin1Char('d'))
            day = value;
        else if (field == QLatin1Char('m'))
            month = value;
        else if (field == QLatin1Char('y'))
            year = expandTypedYear(value);
    }

    month = qBound(1, month, 12);
    // The day can be limited only after year and month are settled, since the month's length
    // depends on both. An invalid fallback supplies year 0, which is no valid year, so without a
    // typed year this date is invalid too and the fallback goes back as it came.
    const QDate first(year, month, 1);
    if (!first.isValid())
        return fallback;
    const QDate date(year, month, qBound(1, day, first.daysInMonth()));
    return date.isValid() ? date : fallback;
}

// The length of the text picks the reading: "7" is an hour alone, "730" gets a leading zero and is
// read as 07:30, and "1430" is taken as it stands. An empty text, a longer one or one with other
// characters gives an invalid time.
QTime timeFromBareDigits(const QString& text)
{
    switch (text.size()) {
    case 0:
    case 1:
        return QTime::fromString(text, QStringLiteral("h"));
    case 2:
        // "14" becomes "140": the hour field takes two digits and leaves the 0 for the minute,
        // which makes 14:00.
        return QTime::fromString(QString(text).insert(2, QLatin1Char('0')), QStringLiteral("hm"));
    case 3:
        return QTime::fromString(QLatin1Char('0') + text, QStringLiteral("hhmm"));
    default:
        return QTime::fromString(text, QStringLiteral("hhmm"));
    }
}

// Midnight of `date` in the same kind of time as `like` (local, UTC, fixed offset or zone).
QDateTime startOfDayLike(const QDate& date, const QDateTime& like)
{
    switch (like.timeSpec()) {
    case Qt::UTC:
        return date.startOfDay(Qt::UTC);
    case Qt::OffsetFromUTC:
        return date.startOfDay(Qt::OffsetFromUTC, like.offsetFromUtc());
    case Qt::TimeZone:
        return date.startOfDay(like.timeZone());
    case Qt::LocalTime:
        break;
    }
    return date.startOfDay(Qt::LocalTime);
}

QDateTime dateTimeOrNow(const QJsonValue& value)
{
    // A missing value or one that is not a string turns into an empty text, which does not parse
    // and so leads to the current time.
    const QDateTime parsed = QDateTime::fromString(value.toString(), Qt::ISODate);
    return parsed.isValid() ? parsed : LocalClock::now();
}

QString formatSystem(const QDate& date, const QString& format)
{
    // Names of weekdays and months follow the system locale here, not userLocale(), which the
    // parsers use.
    return QLocale::system().toString(date, format);
}

QString formatSystem(const QDateTime& value, const QString& format)
{
    return QLocale::system().toString(value, format);
}

bool sameYearAndWeek(const QDate& a, const QDate& b)
{
    return a.year() == b.year() && a.weekNumber() == b.weekNumber();
}

// The calendar-day forms of prettyPrintTimestamp(); `days` is the distance from the earlier to
// the later of the value's date and today.
QString timestampDayText(const QDateTime& local, const QDate& today, qint64 days, bool future)
{
    // Future times drop the leading zero of the hour and past ones keep it: 9:05 against 09:05.
    const QString timeFormat = future ? QStringLiteral("h:mm") : QStringLiteral("hh:mm");
    // Neighbouring days are tested before the week, because yesterday or tomorrow often lies in
    // the current week and would otherwise be shown by its weekday.
    if (days == 1) {
        const QString time = formatSystem(local, timeFormat);
        return future ? QCoreApplication::translate("QCoreApplication", "Morgen, %1").arg(time)
                      : QCoreApplication::translate("QCoreApplication", "Gestern, %1").arg(time);
    }
    if (days == 0)
        return QCoreApplication::translate("QCoreApplication", "Heute, %1").arg(formatSystem(local, timeFormat));
    if (sameYearAndWeek(local.date(), today))
        return formatSystem(local, QStringLiteral("dddd, ") + timeFormat);
    if (local.date().year() == today.year())
        return formatSystem(local, QStringLiteral("dddd d. MMMM, ") + timeFormat);
    return formatSystem(local, QStringLiteral("d. MMMM yyyy, ") + timeFormat);
}

} // namespace

QString utcDateTimeToString(const QDateTime& value)
{
    if (!value.isValid())
        return QString();
    // The fields are taken as value holds them, without conversion, so the caller must pass a
    // date-time that is already in UTC.
    const QDate date = value.date();
    const QTime time = value.time();
    // The fixed layout has room for exactly four year digits, and writeDigits() can handle neither
    // a negative year nor a fifth digit.
    if (date.year() < 1 || date.year() > 9999)
        return QLocale::c().toString(value, QStringLiteral("yyyy-MM-dd hh:mm:ss"));

    // Written by hand: QDateTime::toString() uses the system locale's digits, and the wire form
    // must not change with the machine's language.
    QString text(UtcTextLength, Qt::Uninitialized);
    // The fields and separators below must add up to UtcTextLength, since the text starts
    // uninitialised: 4 + 5 * 2 digits and 5 separators make 19.
    QChar* out = text.data();
    writeDigits(out, date.year(), 4);
    *out++ = QLatin1Char('-');
    writeDigits(out, date.month(), 2);
    *out++ = QLatin1Char('-');
    writeDigits(out, date.day(), 2);
    *out++ = QLatin1Char(' ');
    writeDigits(out, time.hour(), 2);
    *out++ = QLatin1Char(':');
    writeDigits(out, time.minute(), 2);
    *out++ = QLatin1Char(':');
    writeDigits(out, time.second(), 2);
    return text;
}

QDateTime utcDateTimeFromString(const QString& text)
{
    if (text.isEmpty())
        return QDateTime();
    // Once the length is known to be right, the fixed positions here and in the readDigits() calls
    // below are all within the text.
    if (text.size() != UtcTextLength || text.at(4) != QLatin1Char('-') || text.at(7) != QLatin1Char('-')
        || text.at(10) != QLatin1Char(' ') || text.at(13) != QLatin1Char(':') || text.at(16) != QLatin1Char(':'))
        return QDateTime();

    // The fields go straight into a UTC value. Parsing as local time first and relabelling as
    // UTC would lose wall-clock times that do not exist locally (the spring-forward hour).
    const int year = readDigits(text, 0, 4);
    const int month = readDigits(text, 5, 2);
    const int day = readDigits(text, 8, 2);
    const int hour = readDigits(text, 11, 2);
    const int minute = readDigits(text, 14, 2);
    const int second = readDigits(text, 17, 2);
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0)
        return QDateTime();
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    // Impossible values such as 29 February 2023 or hour 24 are refused, not carried over into the
    // next day.
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    return QDateTime(date, time, Qt::UTC);
}

// Measures from t to the start of the local day n days on. At 18:00 on a day without a clock
// change, n = 1 gives 21600 and n = 0 gives -64800, the way back to the midnight just passed.
qint64 secondsUntilDays(qint64 t, int n)
{
    return localMidnight(localDate(t).addDays(n)) - t;
}

qint64 secondsUntilWeeks(qint64 t, int n)
{
    const QDate date = localDate(t);
    // Qt counts Monday as 1, so n = 0 leads to the Monday of the current week. From a Wednesday
    // (3), n = 1 adds 7 - 3 + 1 = 5 days and reaches the next Monday. The widening to qint64 keeps
    // 7 * n from overflowing.
    return localMidnight(date.addDays(7 * qint64(n) - date.dayOfWeek() + 1)) - t;
}

qint64 secondsUntilMonths(qint64 t, int n)
{
    // Stepping from the first of the month avoids the shortening that addMonths() applies to days
    // such as the 31st.
    return localMidnight(firstOfMonth(localDate(t)).addMonths(n)) - t;
}

qint64 secondsUntilQuarters(qint64 t, int n)
{
    const QDate date = localDate(t);
    // Integer division leads back to the quarter's first month: for August (8 - 1) / 3 is 2, and 2
    // * 3 + 1 is 7, July.
    const int firstMonth = (date.month() - 1) / 3 * 3 + 1;
    return localMidnight(QDate(date.year(), firstMonth, 1).addMonths(3 * n)) - t;
}

qint64 secondsUntilYears(qint64 t, int n)
{
    return localMidnight(QDate(localDate(t).year(), 1, 1).addYears(n)) - t;
}

qint64 secondsUntilHours(qint64 t, int n)
{
    // Unlike the calendar functions above, this one does not look back: zero and negative counts
    // give 0.
    if (n <= 0)
        return 0;
    // Counts in full hours since the epoch. For t = 7300 and n = 1 this is (2 + 1) * 3600 - 7300 =
    // 3500 seconds.
    return (floorDiv(t, 3600) + n) * 3600 - t;
}

qint64 secondsUntilNextHour(qint64 t)
{
    // The result is between 1 and 3600: exactly on the hour it is a whole hour and not 0, so a
    // wait of this length is never empty.
    return 3600 - floorMod(t, 3600);
}

qint64 secondsUntilNextMinute(qint64 t)
{
    // Lies between 1 and 60 in the same way; t = 125 gives 60 - 5 = 55.
    return 60 - floorMod(t, 60);
}

QDateTime nextDay(QDate date, int n)
{
    // With n = 0 this is the start of date itself; the week, month and year variants below
    // likewise give the start of the current period.
    return date.addDays(n).startOfDay(Qt::LocalTime);
}

QDateTime nextWeek(QDate date, int n)
{
    return date.addDays(7 * qint64(n) - date.dayOfWeek() + 1).startOfDay(Qt::LocalTime);
}

QDateTime nextMonth(QDate date, int n)
{
    return firstOfMonth(date).addMonths(n).startOfDay(Qt::LocalTime);
}

QDateTime nextYear(QDate date, int n)
{
    return QDate(date.year(), 1, 1).addYears(n).startOfDay(Qt::LocalTime);
}

qint64 beginOfDay(qint64 t)
{
    return localMidnight(localDate(t));
}

qint64 beginOfWeek(qint64 t)
{
    const QDate date = localDate(t);
    // Monday (1) stays where it is, and Sunday (7) goes back six days.
    return localMidnight(date.addDays(1 - date.dayOfWeek()));
}

qint64 beginOfMonth(qint64 t)
{
    return localMidnight(firstOfMonth(localDate(t)));
}

double roundSecondsToHours(std::chrono::seconds duration, std::chrono::seconds step)
{
    qint64 seconds = duration.count();
    if (seconds <= 0)
        return 0.0;
    const qint64 stepSeconds = step.count();
    // Rounds up to the next full step; a step of zero or less switches this off and also avoids a
    // division by zero. With a step of 900, 3700 seconds become (4 + 1) * 900 = 4500.
    if (stepSeconds > 0 && seconds % stepSeconds != 0)
        seconds = (seconds / stepSeconds + 1) * stepSeconds;
    // Dividing by 36 gives hundredths of an hour, which are rounded and then scaled back: 4500 /
    // 36 = 125, so 1.25 hours.
    return std::round(double(seconds) / 36.0) / 100.0;
}

int weekInMonth(const QDate& date)
{
    if (!date.isValid())
        return 0;
    // Counts blocks of seven days from the first of the month, whatever its weekday: days 1 to 7
    // give 1, day 8 gives 2 and days 29 to 31 give 5.
    return (date.day() - 1) / 7 + 1;
}

QDate dateFromUserInput(const QString& text, const QDate& fallback)
{
    const QLocale& locale = userLocale();
    const QDate longForm = locale.toDate(text, QStringLiteral("d. MMMM yyyy"));
    if (longForm.isValid())
        return longForm;

    const QString shortFormat = locale.dateFormat(QLocale::ShortFormat);
    const QDate shortForm = withTypedYearWindow(locale.toDate(text, QLocale::ShortFormat), shortFormat);
    if (shortForm.isValid())
        return shortForm;

    // Also picks up dates that fail only because of the century: "29.02.00" does not exist in
    // 1900, but with day, month and year in that order the digit runs give 29 February 2000.
    return dateFromDigitRuns(text, fallback, dateFieldOrder(shortFormat));
}

QTime timeFromISOString(const QString& text)
{
    // After this check readDigits() cannot return -1. The ranges are left to QTime, which makes
    // hour 25 an invalid time.
    if ((text.size() != 9 && text.size() != 12) || !isAsciiDigits(text))
        return QTime();
    return QTime(readDigits(text, 0, 2), readDigits(text, 2, 2), readDigits(text, 4, 2),
                 readDigits(text, 6, text.size() - 6));
}

// Each reading is tried only when the ones before it failed, going from the locale's formats over
// the stored digit form to bare digits. By the last of these "1430" becomes "143000000". The
// fallback is returned as given, without a check of its form.
QString isoTimeFromUserInput(const QString& text, const QString& fallback)
{
    const QLocale& locale = userLocale();
    QTime time = locale.toTime(text, QLocale::LongFormat);
    if (!time.isValid())
        time = locale.toTime(text, QLocale::ShortFormat);
    if (!time.isValid())
        time = timeFromISOString(text);
    if (!time.isValid())
        time = timeFromBareDigits(text);
    return time.isValid() ? timeToIsoString(time) : fallback;
}

QString timeToIsoString(const QTime& time)
{
    if (!time.isValid())
        return QString();
    // Two digits each for hour, minute and second and three for the milliseconds fill all nine
    // places: 14:30:05.007 becomes "143005007", which timeFromISOString() reads back.
    QString text(9, Qt::Uninitialized);
    QChar* out = text.data();
    writeDigits(out, time.hour(), 2);
    writeDigits(out, time.minute(), 2);
    writeDigits(out, time.second(), 2);
    writeDigits(out, time.msec(), 3);
    return text;
}

QString localShortDurationText(std::chrono::seconds duration)
{
    const qint64 seconds = duration.count();
    // Minutes are cut off, not rounded, so 3599 seconds show as 59 and never as 60.
    if (seconds < 3600)
        return QString::number(seconds / 60) + QLatin1Char(' ')
            + QCoreApplication::translate("QCoreApplication", "Min.");

    const QLocale& locale = userLocale();
    const double hours = double(seconds) / 3600.0;
    QString number = locale.toString(hours, 'f', 2);
    // Trailing zeros go by formatting again with fewer decimals, which also removes the locale's
    // decimal separator when none are left: 4500 seconds stay at 1.25, 5400 go from 1.50 to 1.5,
    // and 7200 go from 2.00 over 2.0 to 2. zeroDigit() is asked because not every locale writes
    // "0".
    if (number.endsWith(locale.zeroDigit())) {
        number = locale.toString(hours, 'f', 1);
        if (number.endsWith(locale.zeroDigit()))
            number = locale.toString(hours, 'f', 0);
    }
    return number + QLatin1Char(' ') + QCoreApplication::translate("QCoreApplication", "Std.");
}

void makeDateTimeRangeFromFilter(const QJsonObject& filter, QDateTime& begin, QDateTime& end)
{
    const QDate today = LocalClock::today();
    // These bounds remain when scale is missing or unknown, which gives an empty range at the
    // start of today.
    QDateTime from = today.startOfDay(Qt::LocalTime);
    QDateTime to = from;

    const QString scale = filter.value(QStringLiteral("scale")).toString();
    // The count sits under a key named like the scale and is read as a string. A missing entry, a
    // JSON number or a text that is no number counts as 0, the current period.
    const int n = filter.value(scale).toString().toInt();

    if (scale == QLatin1String("day")) {
        from = today.addDays(n).startOfDay(Qt::LocalTime);
        // Here and below the end is the start of the following period, so it does not belong to
        // the range itself: n = -1 runs from yesterday's start to today's.
        to = today.addDays(qint64(n) + 1).startOfDay(Qt::LocalTime);
    } else if (scale == QLatin1String("week")) {
        const QDate monday = today.addDays(1 - today.dayOfWeek()).addDays(7 * qint64(n));
        from = monday.startOfDay(Qt::LocalTime);
        to = monday.addDays(7).startOfDay(Qt::LocalTime);
    } else if (scale == QLatin1String("month")) {
        const QDate first = firstOfMonth(today).addMonths(n);
        from = first.startOfDay(Qt::LocalTime);
        to = first.addMonths(1).startOfDay(Qt::LocalTime);
    } else if (scale == QLatin1String("year")) {
        const QDate first = QDate(today.year(), 1, 1).addYears(n);
        from = first.startOfDay(Qt::LocalTime);
        to = first.addYears(1).startOfDay(Qt::LocalTime);
    } else if (scale == QLatin1String("user")) {
        const QDateTime rangeBegin = dateTimeOrNow(filter.value(QStringLiteral("rangeBegin")));
        const QDateTime rangeEnd = dateTimeOrNow(filter.value(QStringLiteral("rangeEnd")));
        from = startOfDayLike(rangeBegin.date(), rangeBegin);
        // The day of rangeEnd belongs to the range, hence the extra day. Each bound finds its
        // midnight in its own kind of time, so the two may differ in offset.
        to = startOfDayLike(rangeEnd.date().addDays(1), rangeEnd);
    }

    // The conversion comes last, after the day limits were found in local time; in a zone one hour
    // ahead of UTC a day then begins at 23:00 of the day before.
    begin = from.toTimeSpec(Qt::UTC);
    end = to.toTimeSpec(Qt::UTC);
}

QString prettyPrintDate(const QDate& date)
{
    if (!date.isValid())
        return QString();
    const QDate today = LocalClock::today();
    // Positive for past dates and negative for future ones, so -1 is tomorrow.
    const qint64 days = date.daysTo(today);
    if (days == 0)
        return QCoreApplication::translate("QCoreApplication", "Heute");
    if (days == -1)
        return QCoreApplication::translate("QCoreApplication", "Morgen");
    if (days == 1)
        return QCoreApplication::translate("QCoreApplication", "Gestern");
    if (sameYearAndWeek(date, today))
        return formatSystem(date, QStringLiteral("dddd"));
    if (date.year() == today.year())
        return formatSystem(date, QStringLiteral("dddd d. MMMM"));
    return formatSystem(date, QStringLiteral("d. MMMM yyyy"));
}

QString prettyPrintDaysSince(const QDateTime& value)
{
    if (!value.isValid())
        return QString();
    // Counts changes of the local date, not spans of 24 hours: at 00:10, a value from 23:50 the
    // evening before is already one day old.
    const qint64 days = value.toLocalTime().date().daysTo(LocalClock::today());
    if (days == 1)
        return QCoreApplication::translate("QCoreApplication", "vor einem Tag");
    if (days == 0)
        return QCoreApplication::translate("QCoreApplication", "Heute");
    return QCoreApplication::translate("QCoreApplication", "vor %1 Tagen").arg(days);
}

QString prettyPrintMailTimestamp(const QDateTime& value)
{
    if (!value.isValid())
        return QString();
    // The conversion must come before date() is taken, or a value in UTC could be counted to the
    // wrong day around midnight.
    const QDateTime local = value.toLocalTime();
    const QDate today = LocalClock::today();
    const qint64 days = local.date().daysTo(today);
    if (days == 0 || days == 1)
        return formatSystem(local, QStringLiteral("hh:mm"));
    if (local.date().year() == today.year())
        return formatSystem(local, QStringLiteral("d. MMM."));
    return formatSystem(local, QStringLiteral("d. MMM. yyyy"));
}

QString prettyPrintTimestamp(const QDateTime& value)
{
    return prettyPrintTimestamp(value, LocalClock::now());
}

QString prettyPrintTimestamp(const QDateTime& value, const QDateTime& currentTime)
{
    if (!value.isValid())
        return QString();
    const QDateTime now = currentTime.toLocalTime();
    const QDateTime local = value.toLocalTime();
    // Positive when the value lies in the past. Both sides are in local time by now because their
    // dates are compared further down.
    const qint64 seconds = local.secsTo(now);

    if (seconds >= 0) {
        if (seconds < 60)
            return QCoreApplication::translate("QCoreApplication", "Jetzt");
        if (seconds < 120)
            return QCoreApplication::translate("QCoreApplication", "vor 1 Minute");
        // Minutes end at 3540 seconds, so the highest text has 3539 / 60 = 58 in it; from 59
        // minutes on the day form with the clock time takes over.
        if (seconds < 3540)
            return QCoreApplication::translate("QCoreApplication", "vor %1 Minuten").arg(seconds / 60);
        return timestampDayText(local, now.date(), local.date().daysTo(now.date()), false);
    }

    const qint64 ahead = -seconds;
    if (ahead < 60)
        return QCoreApplication::translate("QCoreApplication", "Jetzt");
    if (ahead < 120)
        return QCoreApplication::translate("QCoreApplication", "in 1 Minute");
    if (ahead < 3540)
        return QCoreApplication::translate("QCoreApplication", "in %1 Minuten").arg(ahead / 60);
    // The dates are swapped compared with the past branch, so that the distance handed over is
    // again not negative.
    return timestampDayText(local, now.date(), now.date().daysTo(local.date()), true);
}
