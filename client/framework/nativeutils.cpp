/*
 * Offers views a flat set of helpers for colours, dates, times, text, hashes, files, rich text and
 * items, many of them thin steps over Qt or the foundation functions. Dates and times often travel
 * as ISO text: a helper parses it, works on the Qt value and writes text again. Unreadable input
 * becomes an invalid value, which the helpers answer with empty text, 0 or marker numbers,
 * depending on the method. Apart from m_locale, the methods use no data of the object. Where a
 * method shares its name with a free function, the leading :: is needed, as the method would
 * otherwise call itself.
 */
#include "nativeutils.h"

#include "framework/filesizeasstring.h"
#include "foundation/colortext.h"
#include "foundation/cryptoutil.h"
#include "foundation/datetimeutils.h"
#include "foundation/localclock.h"
#include "foundation/textutils.h"
#include "genericmodelbase.h"
#include "linkopener.h"
#include "mimeicons.h"

#include <QAbstractListModel>
#include <QBuffer>
#include <QMimeDatabase>
#include <QQuickItem>
#include <QQuickTextDocument>
#include <QRandomGenerator64>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrlQuery>
#include <QUuid>

namespace {

// Unreadable text gives an invalid QDate rather than an error, and toString() turns that into
// empty text, so simple round trips need no check of their own.
QDate readIsoDate(const QString& text)
{
    return QDate::fromString(text, Qt::ISODate);
}

// A trailing Z makes the result UTC and an offset such as +02:00 is kept with the value; text with
// neither is read as local time.
QDateTime readIsoDateTime(const QString& text)
{
    return QDateTime::fromString(text, Qt::ISODate);
}

// The counterpart of readIsoDateTime(): UTC values end in Z, values with an offset carry it, local
// ones end after the seconds. This format has no fraction, so milliseconds are dropped.
QString writeIsoDateTime(const QDateTime& value)
{
    return value.toString(Qt::ISODate);
}

// Replaces the format of every block, so nothing of an earlier format (margins, alignment) stays.
void setFixedLineHeight(QTextDocument* document, qreal height)
{
    QTextBlockFormat format;
    format.setLineHeight(height, QTextBlockFormat::FixedHeight);
    QTextCursor cursor(document);
    // setBlockFormat() acts on the block under the cursor, so the cursor has to be moved to each
    // block in turn.
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        cursor.setPosition(block.position());
        cursor.setBlockFormat(format);
    }
}

// One loop for words and reading time. It starts between words, so the first word counts too.
int countWords(const QString& text)
{
    int words = 0;
    // A word is counted on the step from blank to non-blank, so runs of blanks add nothing: " a
    // bc" gives 2. A dash standing between blanks counts as a word.
    bool inWord = false;
    for (const QChar c : text) {
        if (c.isSpace()) {
            inWord = false;
        } else if (!inWord) {
            inWord = true;
            ++words;
        }
    }
    return words;
}

} // namespace

NativeUtils::NativeUtils(QObject* parent)
    : QObject(parent)
{
}

NativeUtils* NativeUtils::instance()
{
    // The static object belongs to the process and is destroyed at exit, so no caller may delete
    // it.
    static NativeUtils utils;
    return &utils;
}

// ---- Colours ----

QString NativeUtils::colorToQmlString(const QColor& color) const
{
    return QLatin1Char('#') + colorToString(color);
}

QString NativeUtils::colorToString(const QColor& color) const
{
    // rgb() gives an opaque value, so the transparency of the colour does not reach the text.
    return colorToHexString(color.rgb());
}

QColor NativeUtils::colorFromArgbString(const QString& s) const
{
    return colorFromHexString(s);
}

QColor NativeUtils::transparentize(const QColor& color) const
{
    QColor result = color.toRgb();
    // Alpha is scaled, not set, so repeated calls fade further: 255 becomes 178, then 124.
    result.setAlpha(int(result.alpha() * 0.7));
    return result;
}

// ---- Dates ----

QDate NativeUtils::currentDate() const
{
    return LocalClock::today();
}

QDate NativeUtils::dateFromText(const QString& text) const
{
    return QDate::fromString(text, Qt::TextDate);
}

QDate NativeUtils::dateFromUserInput(const QString& userText, const QDate& baseDate) const
{
    return ::dateFromUserInput(userText, baseDate);
}

QDate NativeUtils::dateFromISOString(const QString& isoDate) const
{
    return readIsoDate(isoDate);
}

QDate NativeUtils::dateFromISODateTime(const QString& isoDateTime) const
{
    // The date is the one written in the text, with no change of time zone: "2024-03-01T23:30:00Z"
    // gives 1 March everywhere.
    return readIsoDateTime(isoDateTime).date();
}

QString NativeUtils::dateToISOString(const QDate& date) const
{
    return date.toString(Qt::ISODate);
}

QString NativeUtils::addDaysToISOString(const QString& isoDate, int days) const
{
    // Month ends carry over: "2024-02-28" plus 2 gives "2024-03-01". An invalid date stays invalid
    // and comes out as empty text.
    return readIsoDate(isoDate).addDays(days).toString(Qt::ISODate);
}

QString NativeUtils::dateToText(const QDate& date) const
{
    return m_locale.toString(date, QStringLiteral("d. MMMM yyyy"));
}

bool NativeUtils::isDateBefore(const QString& isoDate, const QString& isoDateBefore) const
{
    // An invalid date has the lowest day number, so it sorts first.
    return readIsoDate(isoDate).toJulianDay() < readIsoDate(isoDateBefore).toJulianDay();
}

QJsonObject NativeUtils::isoDateObject(const QString& isoDate) const
{
    const QDate date = readIsoDate(isoDate);
    // Zeros cannot be mistaken for a real date, since months and days start at 1 and dayOfWeek()
    // runs from 1 for Monday to 7 for Sunday.
    if (!date.isValid())
        return { { "y", 0 }, { "m", 0 }, { "d", 0 }, { "dayOfWeek", 0 } };
    return { { "y", date.year() }, { "m", date.month() }, { "d", date.day() }, { "dayOfWeek", date.dayOfWeek() } };
}

qlonglong NativeUtils::daysToDate(const QString& from, const QString& to) const
{
    const QDate first = readIsoDate(from);
    const QDate second = readIsoDate(to);
    if (!first.isValid() || !second.isValid())
        return 0;
    // The count is signed: from "2024-03-01" to "2024-02-28" gives -2. Equal dates give 0, the
    // same answer as unreadable input.
    return first.daysTo(second);
}

bool NativeUtils::isDateInSameMonthAs(const QString& isoDate1, const QString& isoDate2) const
{
    const QDate first = readIsoDate(isoDate1);
    const QDate second = readIsoDate(isoDate2);
    // Validity is tested first because two invalid dates both report year 0 and month 0 and would
    // count as the same month.
    return first.isValid() && second.isValid() && first.year() == second.year() && first.month() == second.month();
}

int NativeUtils::weekNumberOfDate(const QString& isoDate) const
{
    // These are ISO weeks, so the first days of January can fall into week 52 or 53 of the year
    // before. An invalid date gives 0.
    return readIsoDate(isoDate).weekNumber();
}

int NativeUtils::weekInMonthOfDate(const QString& isoDate) const
{
    return weekInMonth(readIsoDate(isoDate));
}

int NativeUtils::weekOfYear() const
{
    return LocalClock::today().weekNumber();
}

QString NativeUtils::dayNameByOffset(int offset) const
{
    return m_locale.toString(LocalClock::today().addDays(offset), QStringLiteral("dddd"));
}

QString NativeUtils::monthNameByOffset(int offset) const
{
    // addMonths() stops at the last day of a shorter month, so an offset of 1 on 31 January names
    // February and not March.
    return m_locale.toString(LocalClock::today().addMonths(offset), QStringLiteral("MMMM"));
}

QString NativeUtils::standaloneDayName(int offset) const
{
    // Here offset is a weekday number, 1 for Monday to 7 for Sunday, not a distance from today as
    // in dayNameByOffset().
    if (offset < 1 || offset > 7)
        return {};
    return m_locale.standaloneDayName(offset, QLocale::LongFormat);
}

QString NativeUtils::prettyPrintDate(const QDate& date) const
{
    return ::prettyPrintDate(date);
}

QString NativeUtils::localizedDate(const QDateTime& dt) const
{
    return m_locale.toString(dt.date(), QLocale::ShortFormat);
}

// ---- Times and date-times ----

QDateTime NativeUtils::currentDateTime() const
{
    return LocalClock::now();
}

QString NativeUtils::isoTimeToText(const QString& isoTime) const
{
    const QTime time = timeFromISOString(isoTime);
    if (!time.isValid())
        return {};
    return m_locale.toString(time, QLocale::ShortFormat);
}

QString NativeUtils::timeToISOString(int hours, int minutes, int seconds) const
{
    // Each part is clamped by itself and nothing carries over: 24 hours become 23 and 75 minutes
    // become 59. The QTime is therefore valid for whatever numbers come in.
    return timeToIsoString(QTime(qBound(0, hours, 23), qBound(0, minutes, 59), qBound(0, seconds, 59)));
}

QString NativeUtils::isoTimeFromUserInput(const QString& userText, const QString& baseIsoTime) const
{
    return ::isoTimeFromUserInput(userText, baseIsoTime);
}

QString NativeUtils::isoTimeFromIsoDateTime(const QString& isoDateTime) const
{
    const QDateTime value = readIsoDateTime(isoDateTime);
    // Unreadable input counts as midnight here, where roundISODateTimeToMinutes() would give empty
    // text.
    if (!value.isValid())
        return timeToIsoString(QTime(0, 0));
    const QTime time = value.time();
    return timeToISOString(time.hour(), time.minute(), time.second());
}

QString NativeUtils::roundISODateTimeToMinutes(const QString& isoDateTime, int minute) const
{
    // A step of 0 would divide by zero.
    if (minute < 1)
        return {};
    QDateTime value = readIsoDateTime(isoDateTime);
    if (!value.isValid())
        return {};
    // The seconds have no say in the direction of rounding; they are only cut off at the end.
    const int seconds = value.time().second();
    // The rest is counted within the hour. With a step of 15, 10:52 has rest 7 and goes back to
    // 10:45, while 10:53 has rest 8, moves 7 minutes ahead and gives 11:00; addSecs() carries into
    // the next hour or day.
    const int rest = value.time().minute() % minute;
    if (rest != 0) {
        // Half a step rounded half away from zero: 8 of 15.
        if (rest >= (minute + 1) / 2)
            value = value.addSecs(qint64(minute - rest) * 60);
        else
            value = value.addSecs(-qint64(rest) * 60);
    }
    // Done after the shift, so that the hour and minute kept here are the rounded ones.
    if (seconds != 0)
        value.setTime(QTime(value.time().hour(), value.time().minute()));
    return writeIsoDateTime(value);
}

QDateTime NativeUtils::localTimeFromUtcString(const QString& s) const
{
    const QDateTime value = utcDateTimeFromString(s);
    return value.isValid() ? value.toLocalTime() : QDateTime();
}

QDateTime NativeUtils::dateTimeFromUtcString(const QString& s) const
{
    return utcDateTimeFromString(s);
}

QDateTime NativeUtils::dateTimeFromISOString(const QString& isoDateTime) const
{
    return readIsoDateTime(isoDateTime);
}

QString NativeUtils::dateTimeToISOString(const QDateTime& dateTime) const
{
    return writeIsoDateTime(dateTime);
}

QString NativeUtils::isoDateTimeFromTimestamp(qlonglong timestamp) const
{
    // Qt::UTC keeps the result independent of the machine's time zone: 0 gives
    // "1970-01-01T00:00:00Z".
    return writeIsoDateTime(QDateTime::fromSecsSinceEpoch(timestamp, Qt::UTC));
}

QString NativeUtils::addSecondsToIsoDateTime(const QString& isoDateTime, qlonglong seconds) const
{
    // An invalid value passes through addSecs() unchanged and is written as empty text. A valid
    // one keeps its Z or offset.
    return writeIsoDateTime(readIsoDateTime(isoDateTime).addSecs(seconds));
}

QString NativeUtils::addDaysToIsoDateTime(const QString& isoDateTime, qlonglong days) const
{
    return writeIsoDateTime(readIsoDateTime(isoDateTime).addDays(days));
}

qlonglong NativeUtils::dateTimeToTimestamp(const QDateTime& dt) const
{
    return dt.toSecsSinceEpoch();
}

QJsonObject NativeUtils::isoDateTimeObject(const QString& isoDateTime) const
{
    const QDateTime value = readIsoDateTime(isoDateTime);
    if (!value.isValid()) {
        // The time parts are -1 because 0:00:00 is a real time of day; for the date 0 is enough,
        // as no month or day has that number.
        return { { "date", QJsonObject { { "y", 0 }, { "m", 0 }, { "d", 0 } } },
                 { "time", QJsonObject { { "h", -1 }, { "m", -1 }, { "s", -1 } } } };
    }
    const QDate date = value.date();
    const QTime time = value.time();
    return { { "date", QJsonObject { { "y", date.year() }, { "m", date.month() }, { "d", date.day() } } },
             { "time", QJsonObject { { "h", time.hour() }, { "m", time.minute() }, { "s", time.second() } } } };
}

qlonglong NativeUtils::secondsFromToISODateTime(const QString& from, const QString& to) const
{
    const QDateTime first = readIsoDateTime(from);
    const QDateTime second = readIsoDateTime(to);
    if (!first.isValid() || !second.isValid())
        return 0;
    // secsTo() compares instants, not clock readings: from 12:00:00+02:00 to 11:00:00Z on the same
    // day gives 3600.
    return first.secsTo(second);
}

qlonglong NativeUtils::secondsFromToUtcDateTime(const QString& from, const QString& to) const
{
    // Differs from secondsFromToISODateTime() only in the reader, which here is the one for UTC
    // texts.
    const QDateTime first = utcDateTimeFromString(from);
    const QDateTime second = utcDateTimeFromString(to);
    if (!first.isValid() || !second.isValid())
        return 0;
    return first.secsTo(second);
}

QString NativeUtils::isoDateTimeFromISODate(const QString& date) const
{
    const QDate day = readIsoDate(date);
    if (!day.isValid())
        return {};
    // The day starts at midnight UTC, so "2024-03-01" becomes "2024-03-01T00:00:00Z".
    return writeIsoDateTime(QDateTime(day, QTime(0, 0), Qt::UTC));
}

QString NativeUtils::setDateOfISODateTime(const QString& date, const QString& dateTime) const
{
    QDateTime value = readIsoDateTime(dateTime);
    const QDate day = readIsoDate(date);
    if (!value.isValid() || !day.isValid())
        return {};
    // Only the date part changes; the clock time and the Z or offset of the text stay.
    value.setDate(day);
    return writeIsoDateTime(value);
}

QString NativeUtils::setTimeOfISODateTime(const QString& time, const QString& dateTime) const
{
    QDateTime value = readIsoDateTime(dateTime);
    const QTime clock = timeFromISOString(time);
    // Both texts have to be readable before anything is changed, so one bad part gives empty text
    // and not the old date-time.
    if (!value.isValid() || !clock.isValid())
        return {};
    value.setTime(clock);
    return writeIsoDateTime(value);
}

QString NativeUtils::roundISODateTimeToDate(const QString& dateTime, bool roundDown) const
{
    QDateTime value = readIsoDateTime(dateTime);
    if (!value.isValid())
        return {};
    // Rounding up stops at the last second of the same day and does not go on to the next
    // midnight, so the date is the same either way.
    value.setTime(roundDown ? QTime(0, 0, 0) : QTime(23, 59, 59));
    return writeIsoDateTime(value);
}

qlonglong NativeUtils::moveTimestampToStartOfDay(qlonglong timestamp, int offset) const
{
    // The day is taken in UTC and moved by whole days before the clock is set to 0:00: 90000 gives
    // 86400 with offset 0, and 0 with offset -1.
    const QDate day = QDateTime::fromSecsSinceEpoch(timestamp, Qt::UTC).date().addDays(offset);
    return QDateTime(day, QTime(0, 0), Qt::UTC).toSecsSinceEpoch();
}

qlonglong NativeUtils::daysToTimestamp(qlonglong from, qlonglong to) const
{
    // Counts steps of the UTC calendar day, not spans of 24 hours: 86399 to 86400 is one second
    // apart but gives 1.
    const QDate first = QDateTime::fromSecsSinceEpoch(from, Qt::UTC).date();
    return first.daysTo(QDateTime::fromSecsSinceEpoch(to, Qt::UTC).date());
}

qlonglong NativeUtils::secondsIntoDay(const QString& isoDateTime) const
{
    const QDateTime value = readIsoDateTime(isoDateTime);
    if (!value.isValid())
        return -3661; // -1 hour, -1 minute, -1 second, as isoDateTimeObject() reports it
    const QTime time = value.time();
    // The clock time as written in the text, whatever its offset, so a valid input gives 0 to
    // 86399.
    return time.hour() * 3600 + time.minute() * 60 + time.second();
}

QString NativeUtils::localizedDateTime(const QDateTime& dt) const
{
    return m_locale.toString(dt, QLocale::ShortFormat);
}

QString NativeUtils::prettyPrintTimestamp(const QDateTime& dateTime) const
{
    return ::prettyPrintTimestamp(dateTime);
}

QString NativeUtils::prettyPrintMailTimestamp(const QDateTime& dateTime) const
{
    return ::prettyPrintMailTimestamp(dateTime);
}

QString NativeUtils::prettyPrintDaysSince(const QDateTime& dt) const
{
    return ::prettyPrintDaysSince(dt);
}

QString NativeUtils::timestampShortText(const QDateTime& dt) const
{
    if (!dt.isValid())
        return {};
    constexpr qint64 hour = 3600;
    constexpr qint64 day = 24 * hour;
    // The age compares instants, so dt may be local or UTC. A time in the future gives a negative
    // age, falls into the first case and shows as "1min".
    const qint64 age = dt.secsTo(LocalClock::nowUtc());
    if (age < hour)
        return QStringLiteral("%1min").arg(qMax<qint64>(1, age / 60));
    // Whole units are rounded down: 7199 seconds show as "1h".
    if (age < day)
        return QStringLiteral("%1h").arg(age / hour);
    // The weekday is read from dt in its own time zone, although the age came from the instant.
    if (age < 7 * day)
        return m_locale.dayName(dt.date().dayOfWeek(), QLocale::ShortFormat);
    return m_locale.toString(dt, m_locale.dateFormat(QLocale::ShortFormat));
}

// ---- Text and numbers ----

QString NativeUtils::zeroPad(int number) const
{
    const QString digits = QString::number(number);
    return number < 10 ? QLatin1Char('0') + digits : digits;
}

QString NativeUtils::makeLocaleFloat(double value, int precision) const
{
    return m_locale.toString(value, 'f', precision);
}

QString NativeUtils::fileSizeAsString(qlonglong fsize) const
{
    return ::fileSizeAsString(fsize);
}

QString NativeUtils::fileNameFromUrl(const QUrl& url) const
{
    // Percent codes turn back into characters, so "a%20b.pdf" gives "a b.pdf". A path ending in a
    // slash gives empty text.
    return url.fileName(QUrl::FullyDecoded);
}

QString NativeUtils::cleanHashtag(const QString& s) const
{
    return ::cleanHashtag(s);
}

QString NativeUtils::convertHtmlToPlainText(const QString& s) const
{
    // HTML parsing folds runs of blanks and drops line feeds; these survive as entities and tags.
    QString html = s;
    html.replace(QLatin1Char(' '), QLatin1String("&#160;"));
    html.replace(QLatin1Char('\n'), QLatin1String("<br/>"));
    QTextDocument document;
    document.setHtml(html);
    // toPlainText() writes no-break spaces as ordinary blanks and line breaks as "\n", which
    // undoes the two replacements above.
    return document.toPlainText();
}

QString NativeUtils::toHtmlEscaped(const QString& s) const
{
    return s.toHtmlEscaped();
}

QString NativeUtils::toUrlEscaped(const QString& key, const QString& value) const
{
    QUrlQuery query;
    query.addQueryItem(key, value);
    // Encoding keeps the pair usable inside a URL: "q" and "a b" give "q=a%20b".
    return query.toString(QUrl::FullyEncoded);
}

QUrl NativeUtils::makeQueryUrl(const QUrl& base, const QJsonArray& queryItems) const
{
    QUrlQuery query;
    for (const QJsonValue& item : queryItems) {
        const QJsonObject pair = item.toObject();
        const QString key = pair.value(QLatin1String("key")).toString();
        // A bare "+" in a query reads as a blank on most servers.
        const QString value = pair.value(QLatin1String("value")).toString().replace(QLatin1Char('+'), QLatin1String("%2B"));
        // toObject() and toString() give empty results for other JSON types, so an entry that is
        // no object is skipped, and so is a value passed as a number.
        if (!key.isEmpty() && !value.isEmpty())
            query.addQueryItem(key, value);
    }
    QUrl url = base;
    // The query of base is replaced, not extended. With no pair left, the null string removes it
    // together with its "?". StrictMode fits because the text is already encoded.
    url.setQuery(query.isEmpty() ? QString() : query.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return url;
}

int NativeUtils::wordCount(const QString& text) const
{
    return countWords(text);
}

int NativeUtils::secondsToRead(const QString& text, int wordsPerMinute) const
{
    // A rate of 0 would divide by zero below.
    if (wordsPerMinute < 1)
        return 0;
    // 60.0 keeps the division in floating point; whole numbers would turn rates under 60 into 0.
    // Adding 0.5 before the cast rounds to the nearest second: at 250 words a minute, 10 words
    // take 2.4 s and give 2, 11 take 2.64 s and give 3.
    return int(countWords(text) / (wordsPerMinute / 60.0) + 0.5);
}

// ---- Hashes and identifiers ----

QString NativeUtils::makeDoublePassHash(const QString& password) const
{
    // The second pass hashes the text that the first one returned, so whatever is compared with
    // this value needs both passes.
    return CryptoUtil::makePassHash(CryptoUtil::makePassHash(password));
}

QString NativeUtils::makeBigShuffleHash(const QString& salt, const QString& payload) const
{
    return CryptoUtil::bigShuffleHash(salt, payload);
}

double NativeUtils::passwordEntropy(const QString& pwd) const
{
    return CryptoUtil::passwordEntropy(pwd);
}

QString NativeUtils::makeGuid() const
{
    // The braces are part of the text, which makes it 38 characters long.
    return QUuid::createUuid().toString(QUuid::WithBraces);
}

QString NativeUtils::makeRandomString() const
{
    QString text;
    // Each round adds a 64-bit number in hexadecimal without leading zeros, so the length varies,
    // up to 64 characters.
    for (int i = 0; i < 4; ++i)
        text += QString::number(QRandomGenerator64::global()->generate(), 16);
    return text;
}

// ---- Files, links, images ----

bool NativeUtils::openFolder(const QString& localPath) const
{
    return LinkOpener::openFolder(localPath);
}

bool NativeUtils::openLink(const QString& url) const
{
    return LinkOpener::openLink(url);
}

QString NativeUtils::mimeIcon(const QString& fileName) const
{
    const QList<QMimeType> types = QMimeDatabase().mimeTypesForFileName(fileName);
    // The name alone decides; the file is not read and need not exist. A name can match several
    // types, and the first one with an icon, its own or an ancestor's, wins.
    for (const QMimeType& type : types) {
        const QString icon = MimeIcons::instance().iconFromMimeType(type);
        if (!icon.isEmpty())
            return icon;
    }
    // Reached for an unknown ending, which gives an empty list, and for types without any icon.
    return QStringLiteral("community/file-outline");
}

QString NativeUtils::asBase64(const QImage& img, const QString& format) const
{
    if (img.isNull())
        return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // save() fails when Qt cannot write the format, and the caller then gets empty text. The
    // temporary from toLatin1() lives until the call returns, so the pointer into it stays valid.
    if (!img.save(&buffer, format.toLatin1().constData()))
        return {};
    return QString::fromLatin1(bytes.toBase64());
}

// ---- Rich text ----

void NativeUtils::setDefaultStyleSheetOn(QQuickTextDocument* textDocument, const QString& sheet) const
{
    if (!textDocument || !textDocument->textDocument())
        return;
    QTextDocument* document = textDocument->textDocument();
    // An empty sheet leaves the earlier one in place. A new sheet affects HTML set after this
    // call, not text already in the document.
    if (!sheet.isEmpty())
        document->setDefaultStyleSheet(sheet);
    // A later setHtml() builds new blocks, so the line height has to be set again after it.
    setFixedLineHeight(document, 50);
}

void NativeUtils::setTokenizedFieldStyles(QQuickTextDocument* textDocument) const
{
    if (!textDocument || !textDocument->textDocument())
        return;
    setFixedLineHeight(textDocument->textDocument(), 30);
}

// ---- QML items and models ----

QQuickItem* NativeUtils::findQmlRoot(QQuickItem* item) const
{
    QQuickItem* root = item;
    // Follows visual parents, not QObject owners. Null gives null, and an item without a visual
    // parent is its own root.
    while (root && root->parentItem())
        root = root->parentItem();
    return root;
}

bool NativeUtils::isQmlChildOf(QQuickItem* parent, QQuickItem* child) const
{
    if (!parent || !child)
        return false;
    // Starts at the parent of child, so an item is not a child of itself; any depth below parent
    // counts.
    for (QQuickItem* ancestor = child->parentItem(); ancestor; ancestor = ancestor->parentItem()) {
        if (ancestor == parent)
            return true;
    }
    return false;
}

int NativeUtils::findChildObjectIndexByName(QObject* parent, const QString& objectName) const
{
    if (!parent)
        return -1;
    const QObjectList& children = parent->children();
    // Looks at direct children only, and the first of several equal names wins. The index is a
    // position in children() and can shift when children come or go.
    for (int i = 0; i < children.size(); ++i) {
        if (children.at(i)->objectName() == objectName)
            return i;
    }
    return -1;
}

int NativeUtils::indexOfValueInModel(GenericModelBase* model, const QVariant& value) const
{
    if (!model)
        return -1;
    const int rows = model->rowCount();
    for (int i = 0; i < rows; ++i) {
        const QObject* item = model->get(i);
        // Each item is compared by its property named "value"; the first match wins and empty rows
        // are passed over.
        if (item && item->property("value") == value)
            return i;
    }
    return -1;
}

int NativeUtils::indexOfValueInModel(const QVariant& model, const QVariant& value) const
{
    // Anything but a QObject derived from QAbstractListModel, such as a JavaScript array, becomes
    // null here and gives -1.
    const auto* list = qobject_cast<QAbstractListModel*>(model.value<QObject*>());
    if (!list)
        return -1;
    // A QML list model gives its first role the number 0.
    const int rows = list->property("count").toInt();
    for (int i = 0; i < rows; ++i) {
        // Qt::DisplayRole is 0 as well, so this reads the first role of the row.
        if (list->data(list->index(i, 0), Qt::DisplayRole) == value)
            return i;
    }
    return -1;
}
