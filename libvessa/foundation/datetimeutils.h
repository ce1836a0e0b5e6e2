#pragma once

#include "vessa_export.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

#include <chrono>

class QJsonObject;

// Date and time helpers.
//
// Points in time given as qint64 are seconds since 1970-01-01T00:00:00Z. Unless a function says
// otherwise it works in local time: such a point is first turned into a local date-time, and
// "midnight" is the first moment of the local day (00:00, or the first valid time after a
// transition that skips midnight). Weeks begin on Monday.
//
// The user-input parsers and localShortDurationText() use one process-wide locale, a copy of the
// default locale taken when the library is loaded; later QLocale::setDefault() calls do not reach
// it. The pretty-print texts are German, translated in the "QCoreApplication" context, with day
// and month names from the system locale. All functions are reentrant.

// ---- UTC text form ("yyyy-MM-dd hh:mm:ss"), the form dates take on the wire and in storage ----

// Writes the wall-clock fields of value as they are, without converting its zone (callers pass
// UTC values): 19 characters, ASCII digits whatever the locale, 24-hour clock, no fraction, no
// zone designator. An invalid value gives an empty text.
VESSA_EXPORT QString utcDateTimeToString(const QDateTime& value);

// Reads the fields of text as UTC, without any local-time step (so wall-clock values that do not
// exist locally, such as 02:30 on a spring-forward day, survive). Empty text: a null date-time.
// Anything but exactly the 19-character form with valid fields: an invalid date-time.
VESSA_EXPORT QDateTime utcDateTimeFromString(const QString& text);

// ---- Period arithmetic: seconds from t to the start of a later period ----
// n counts periods after t's own period; n = 0 gives the start of t's period (0 or negative).

VESSA_EXPORT qint64 secondsUntilDays(qint64 t, int n);
// Periods are ISO weeks (Monday midnight).
VESSA_EXPORT qint64 secondsUntilWeeks(qint64 t, int n);
VESSA_EXPORT qint64 secondsUntilMonths(qint64 t, int n);
// Quarters begin on 1 January, 1 April, 1 July and 1 October.
VESSA_EXPORT qint64 secondsUntilQuarters(qint64 t, int n);
VESSA_EXPORT qint64 secondsUntilYears(qint64 t, int n);
// Hours on the epoch scale, not local time: the n-th full hour after t (a t on a full hour
// counts its next hour as the first). n <= 0 gives 0.
VESSA_EXPORT qint64 secondsUntilHours(qint64 t, int n);
// 1 to 3600: a t on a full hour gives 3600, never 0.
VESSA_EXPORT qint64 secondsUntilNextHour(qint64 t);
// 1 to 60: a t on a full minute gives 60, never 0.
VESSA_EXPORT qint64 secondsUntilNextMinute(qint64 t);

// ---- Local midnights of period starts ----

// Midnight of date + n days.
VESSA_EXPORT QDateTime nextDay(QDate date, int n);
// Midnight of the Monday of the week n weeks after date's week (n = 0: date's own Monday).
VESSA_EXPORT QDateTime nextWeek(QDate date, int n);
// Midnight of the 1st of the month n months after date's month.
VESSA_EXPORT QDateTime nextMonth(QDate date, int n);
// Midnight of 1 January of date's year + n.
VESSA_EXPORT QDateTime nextYear(QDate date, int n);
// Midnight of t's local day, week (Monday) and month, as points in time.
VESSA_EXPORT qint64 beginOfDay(qint64 t);
VESSA_EXPORT qint64 beginOfWeek(qint64 t);
VESSA_EXPORT qint64 beginOfMonth(qint64 t);

// ---- Other helpers ----

// Hours rounded half away from zero to two decimals, after rounding duration up to a multiple
// of step when step > 0. A duration of 0 or less gives 0.
VESSA_EXPORT double roundSecondsToHours(std::chrono::seconds duration, std::chrono::seconds step);

// The week of the month by day number: 1 for days 1-7 up to 5 for days 29-31; 0 if invalid.
VESSA_EXPORT int weekInMonth(const QDate& date);

// A date the user typed, read with the library's locale: the long form "d. MMMM yyyy", the
// short date format, or else loose digit runs in the short format's day/month/year order with
// the missing parts taken from fallback. Two-digit years 0-49 mean 2000-2049 and 50-99 mean
// 1950-1999; three-digit years are multiplied by 10; typed years are kept within 1950-2100;
// month and day are clamped into range. Returns fallback when nothing usable was typed.
VESSA_EXPORT QDate dateFromUserInput(const QString& text, const QDate& fallback);

// Reads "hhmmss" followed by three digits of milliseconds, or by six digits taken as
// milliseconds too (valid only below 1000). Anything else: an invalid time.
VESSA_EXPORT QTime timeFromISOString(const QString& text);

// A time the user typed (locale long or short time format, the nine-digit form, or bare digits
// such as 9, 12 or 930) in the nine-digit form of timeToIsoString(); fallback when unreadable.
VESSA_EXPORT QString isoTimeFromUserInput(const QString& text, const QString& fallback);

// Nine ASCII digits "HHmmsszzz" (09:30 gives "093000000"); an invalid time gives an empty text.
VESSA_EXPORT QString timeToIsoString(const QTime& time);

// Under an hour: whole minutes and "Min."; else hours with up to two decimals (trailing zeros
// dropped) in the library's locale and "Std.".
VESSA_EXPORT QString localShortDurationText(std::chrono::seconds duration);

// The half-open UTC range [begin, end) of a list filter, in whole local days. filter["scale"] is
// "day", "week", "month", "year" or "user"; the offset from the current period is the integer
// text under the key named like the scale (so {"scale":"week","week":"-1"} is last week). "user"
// takes the ISO 8601 date-times "rangeBegin" and "rangeEnd" (the end day included; an unreadable
// one counts as now). Any other scale gives begin = end = today's midnight.
VESSA_EXPORT void makeDateTimeRangeFromFilter(const QJsonObject& filter, QDateTime& begin, QDateTime& end);

// German relative texts against the current local date and time (LocalClock); null or invalid
// input gives an empty text.
// "Heute", "Morgen", "Gestern", else the weekday (same week), weekday with day and month (same
// year) or the full date.
VESSA_EXPORT QString prettyPrintDate(const QDate& date);
// "Heute", "vor einem Tag", else "vor N Tagen" (N negative for future values).
VESSA_EXPORT QString prettyPrintDaysSince(const QDateTime& value);
// Time only for today and yesterday, else day and short month (with the year when not this year).
VESSA_EXPORT QString prettyPrintMailTimestamp(const QDateTime& value);
// "Jetzt" within a minute, minutes within 59 minutes either way, else by calendar day with the
// time ("Heute, 07:05", "Morgen, 7:05"; past times pad the hour, future times do not).
VESSA_EXPORT QString prettyPrintTimestamp(const QDateTime& value);
// The same against the given now (taken in local time) in place of the current time: for
// objects whose clock tests set.
VESSA_EXPORT QString prettyPrintTimestamp(const QDateTime& value, const QDateTime& now);
