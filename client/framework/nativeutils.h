#pragma once

#include "genericmodelbase.h"

#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>
#include <QObject>
#include <QQuickItem>
#include <QQuickTextDocument>
#include <QString>
#include <QUrl>
#include <QVariant>

// Full types of the pointer arguments, not declarations: QML passes only pointers whose classes
// the meta-object knows.

// What QML's own scripting does poorly or differently from the rest of the program: date and
// time arithmetic on the program's text forms, German relative date texts, colour texts, rich
// text styling, hashes and random identifiers, opening folders and links, file icons and sizes,
// URL queries, HTML to plain text, word counts and a few searches in item trees and list models.
//
// Text forms:
// - ISO date "yyyy-MM-dd"; an unreadable text is an invalid date, an invalid date an empty text.
// - ISO date-time as Qt reads and writes it: no suffix for local time, "Z" for UTC, or an offset;
//   fractions of seconds are read but never written, and a value is written with its own zone (local, UTC or offset).
// - Compact time: nine digits "HHmmsszzz".
// - UTC text "yyyy-MM-dd hh:mm:ss", the form in which dates cross the wire.
// - Timestamp: whole seconds since 1970-01-01T00:00:00Z.
// "Today" and "now" are LocalClock's, so tests pin every text at once. Names and numbers use the
// default locale as it was when the object was built.
//
// instance() is the object published to QML as "nativeUtils"; objects QML creates behave the
// same. GUI thread only.
class NativeUtils : public QObject
{
    Q_OBJECT

public:
    explicit NativeUtils(QObject* parent = nullptr);

    static NativeUtils* instance();

    // ---- Colours ----
    // "#rrggbb", alpha dropped.
    Q_INVOKABLE QString colorToQmlString(const QColor& color) const;
    // "rrggbb", alpha dropped.
    Q_INVOKABLE QString colorToString(const QColor& color) const;
    // Six digits, or eight with alpha first; invalid otherwise.
    Q_INVOKABLE QColor colorFromArgbString(const QString& s) const;
    // Alpha cut to 70 % (255 gives 178).
    Q_INVOKABLE QColor transparentize(const QColor& color) const;

    // ---- Dates ----
    Q_INVOKABLE QDate currentDate() const;
    // Qt's text date form ("Thu Mar 4 2021").
    Q_INVOKABLE QDate dateFromText(const QString& text) const;
    // Free-form input; missing parts from baseDate, baseDate when unreadable.
    Q_INVOKABLE QDate dateFromUserInput(const QString& userText, const QDate& baseDate) const;
    Q_INVOKABLE QDate dateFromISOString(const QString& isoDate) const;
    Q_INVOKABLE QDate dateFromISODateTime(const QString& isoDateTime) const;
    Q_INVOKABLE QString dateToISOString(const QDate& date) const;
    Q_INVOKABLE QString addDaysToISOString(const QString& isoDate, int days) const;
    // "4. März 2021".
    Q_INVOKABLE QString dateToText(const QDate& date) const;
    // Strictly earlier; an unreadable date is earlier than every readable one.
    Q_INVOKABLE bool isDateBefore(const QString& isoDate, const QString& isoDateBefore) const;
    // {"y", "m", "d", "dayOfWeek" (1 Monday to 7 Sunday)}; all 0 when unreadable.
    Q_INVOKABLE QJsonObject isoDateObject(const QString& isoDate) const;
    // Negative when to is earlier; 0 when either is unreadable.
    Q_INVOKABLE qlonglong daysToDate(const QString& from, const QString& to) const;
    // False when either is unreadable.
    Q_INVOKABLE bool isDateInSameMonthAs(const QString& isoDate1, const QString& isoDate2) const;
    // ISO 8601 week; 0 when unreadable.
    Q_INVOKABLE int weekNumberOfDate(const QString& isoDate) const;
    // 1 for days 1-7 up to 5 for 29-31; 0 when unreadable.
    Q_INVOKABLE int weekInMonthOfDate(const QString& isoDate) const;
    Q_INVOKABLE int weekOfYear() const;
    // Full weekday name of today + offset days.
    Q_INVOKABLE QString dayNameByOffset(int offset) const;
    // Full month name of today + offset months.
    Q_INVOKABLE QString monthNameByOffset(int offset) const;
    // Stand-alone weekday name, 1 Monday to 7 Sunday; empty outside.
    Q_INVOKABLE QString standaloneDayName(int offset) const;
    // "Heute", "Morgen", "Gestern", the weekday or the date.
    Q_INVOKABLE QString prettyPrintDate(const QDate& date) const;
    // The value's own date in the locale's short format.
    Q_INVOKABLE QString localizedDate(const QDateTime& dt) const;

    // ---- Times and date-times ----
    Q_INVOKABLE QDateTime currentDateTime() const;
    // Compact time in the locale's short time format; empty when unreadable.
    Q_INVOKABLE QString isoTimeToText(const QString& isoTime) const;
    // Compact time; hours clamped to 0-23, minutes and seconds to 0-59.
    Q_INVOKABLE QString timeToISOString(int hours, int minutes, int seconds) const;
    // Compact time of a typed time; baseIsoTime unchanged when unreadable.
    Q_INVOKABLE QString isoTimeFromUserInput(const QString& userText, const QString& baseIsoTime) const;
    // Compact time of the time part without milliseconds; midnight when unreadable.
    Q_INVOKABLE QString isoTimeFromIsoDateTime(const QString& isoDateTime) const;
    // To the nearest multiple of minute (half a step and more rounds up; seconds dropped when
    // there were any). Empty when unreadable or when minute is below 1.
    Q_INVOKABLE QString roundISODateTimeToMinutes(const QString& isoDateTime, int minute) const;
    // UTC text as local time; invalid when empty or unreadable.
    Q_INVOKABLE QDateTime localTimeFromUtcString(const QString& s) const;
    // UTC text as UTC.
    Q_INVOKABLE QDateTime dateTimeFromUtcString(const QString& s) const;
    Q_INVOKABLE QDateTime dateTimeFromISOString(const QString& isoDateTime) const;
    Q_INVOKABLE QString dateTimeToISOString(const QDateTime& dateTime) const;
    // Ends in "Z".
    Q_INVOKABLE QString isoDateTimeFromTimestamp(qlonglong timestamp) const;
    Q_INVOKABLE QString addSecondsToIsoDateTime(const QString& isoDateTime, qlonglong seconds) const;
    // Calendar days, same clock time.
    Q_INVOKABLE QString addDaysToIsoDateTime(const QString& isoDateTime, qlonglong days) const;
    Q_INVOKABLE qlonglong dateTimeToTimestamp(const QDateTime& dt) const;
    // {"date": {"y", "m", "d"}, "time": {"h", "m", "s"}}, clock values as written in the text;
    // 0 for the date and -1 for the time values when unreadable.
    Q_INVOKABLE QJsonObject isoDateTimeObject(const QString& isoDateTime) const;
    // Across zones (local, UTC, offsets); 0 when either is unreadable.
    Q_INVOKABLE qlonglong secondsFromToISODateTime(const QString& from, const QString& to) const;
    Q_INVOKABLE qlonglong secondsFromToUtcDateTime(const QString& from, const QString& to) const;
    // The date at 00:00:00 UTC.
    Q_INVOKABLE QString isoDateTimeFromISODate(const QString& date) const;
    // Time and zone kept.
    Q_INVOKABLE QString setDateOfISODateTime(const QString& date, const QString& dateTime) const;
    // time is a compact time; date and zone kept.
    Q_INVOKABLE QString setTimeOfISODateTime(const QString& time, const QString& dateTime) const;
    // 00:00:00 or 23:59:59 of the same day, zone kept.
    Q_INVOKABLE QString roundISODateTimeToDate(const QString& dateTime, bool roundDown) const;
    // 00:00:00 UTC of the timestamp's UTC day plus offset days.
    Q_INVOKABLE qlonglong moveTimestampToStartOfDay(qlonglong timestamp, int offset = 0) const;
    // Calendar days between the UTC dates.
    Q_INVOKABLE qlonglong daysToTimestamp(qlonglong from, qlonglong to) const;
    // Seconds of the clock time as written; -3661 when unreadable.
    Q_INVOKABLE qlonglong secondsIntoDay(const QString& isoDateTime) const;
    Q_INVOKABLE QString localizedDateTime(const QDateTime& dt) const;
    // "Jetzt", "vor 2 Minuten", "Heute, 07:05" ...
    Q_INVOKABLE QString prettyPrintTimestamp(const QDateTime& dateTime) const;
    // Clock time for today and yesterday, else a short date.
    Q_INVOKABLE QString prettyPrintMailTimestamp(const QDateTime& dateTime) const;
    // "Heute", "vor einem Tag", "vor 3 Tagen".
    Q_INVOKABLE QString prettyPrintDaysSince(const QDateTime& dt) const;
    // The age labels of lists: "5min" (at least 1, future values too), "3h", the short weekday
    // within a week, else the short date.
    Q_INVOKABLE QString timestampShortText(const QDateTime& dt) const;

    // ---- Text and numbers ----
    // Two digits at least (7 gives "07"); callers pass non-negative numbers.
    Q_INVOKABLE QString zeroPad(int number) const;
    Q_INVOKABLE QString makeLocaleFloat(double value, int precision = 2) const;
    Q_INVOKABLE QString fileSizeAsString(qlonglong fsize) const;
    // The last path segment, decoded.
    Q_INVOKABLE QString fileNameFromUrl(const QUrl& url) const;
    Q_INVOKABLE QString cleanHashtag(const QString& s) const;
    // Runs of blanks and line breaks survive. Meant for simple HTML whose tags carry no
    // attributes: blanks inside tags are replaced too.
    Q_INVOKABLE QString convertHtmlToPlainText(const QString& s) const;
    // Escapes <, >, & and the double quote.
    Q_INVOKABLE QString toHtmlEscaped(const QString& s) const;
    // "key=value", both percent-encoded as a query encodes them.
    Q_INVOKABLE QString toUrlEscaped(const QString& key, const QString& value) const;
    // base with its query replaced by the items [{"key", "value"}, ...] that have both a key and
    // a value, in order; "+" in a value stays a plus sign. No items leave no query.
    Q_INVOKABLE QUrl makeQueryUrl(const QUrl& base, const QJsonArray& queryItems) const;
    // Runs of characters between white space.
    Q_INVOKABLE int wordCount(const QString& text) const;
    // Words at wordsPerMinute, rounded half up; 0 for a rate below 1.
    Q_INVOKABLE int secondsToRead(const QString& text, int wordsPerMinute = 120) const;

    // ---- Hashes and identifiers ----
    // The password hash of the password hash: 88 Base64 characters.
    Q_INVOKABLE QString makeDoublePassHash(const QString& password) const;
    Q_INVOKABLE QString makeBigShuffleHash(const QString& salt, const QString& payload) const;
    // Estimated strength in bits.
    Q_INVOKABLE double passwordEntropy(const QString& pwd) const;
    // A random (version 4) UUID, "{xxxxxxxx-xxxx-4xxx-xxxx-xxxxxxxxxxxx}" in lower case.
    Q_INVOKABLE QString makeGuid() const;
    // Four random 64-bit numbers in hex without leading zeros: 4 to 64 characters. An identifier,
    // not a secret.
    Q_INVOKABLE QString makeRandomString() const;

    // ---- Files, links, images ----
    // Opens an existing local folder, or the folder holding an existing file; false otherwise.
    Q_INVOKABLE bool openFolder(const QString& localPath) const;
    // Opens only http, https and mailto links ("www.firma.de" counts as a web address); false
    // for anything else, and the view says so.
    Q_INVOKABLE bool openLink(const QString& url) const;
    // The icon of the first MIME type matched by the name (never by content) that has one;
    // "community/file-outline" otherwise.
    Q_INVOKABLE QString mimeIcon(const QString& fileName) const;
    // The image encoded in format ("PNG", "JPG") as Base64; empty for a null image or a format
    // that cannot be written.
    Q_INVOKABLE QString asBase64(const QImage& img, const QString& format = QStringLiteral("PNG")) const;

    // ---- Rich text of QML text items ----
    // Installs sheet (when not empty) for HTML set afterwards, and gives every block a fixed
    // line height of 50. A null document changes nothing.
    Q_INVOKABLE void setDefaultStyleSheetOn(QQuickTextDocument* textDocument, const QString& sheet) const;
    // Every block a fixed line height of 30, the tokenized text field's lines.
    Q_INVOKABLE void setTokenizedFieldStyles(QQuickTextDocument* textDocument) const;

    // ---- QML items and models ----
    // The topmost visual ancestor, the item itself without one; null for null.
    Q_INVOKABLE QQuickItem* findQmlRoot(QQuickItem* item) const;
    // A proper visual ancestor; never an item of itself.
    Q_INVOKABLE bool isQmlChildOf(QQuickItem* parent, QQuickItem* child) const;
    // Among direct children only; -1 when none.
    Q_INVOKABLE int findChildObjectIndexByName(QObject* parent, const QString& objectName) const;
    // The first row whose item's "value" property equals value (3 equals "3"); -1 when none.
    Q_INVOKABLE int indexOfValueInModel(GenericModelBase* model, const QVariant& value) const;
    // For QML list models: the first row whose first role equals value; -1 when none or when
    // model holds no list model.
    Q_INVOKABLE int indexOfValueInModel(const QVariant& model, const QVariant& value) const;

private:
    QLocale m_locale;
};
