#include "icaldocument.h"

#include "calendar/icaltimezone.h"
#include "functions/serverclock.h"

#include "foundation/scopedprofiler.h"
#include "recurrence/icalutil.h"
#include "recurrence/recurrencedate.h"
#include "recurrence/recurrencerule.h"
#include "recurrence/recurrenceruleset.h"

#include <QDate>
#include <QDateTime>
#include <QMap>
#include <QStringList>

namespace AppServer {

class ICalDocumentData : public QSharedData
{
public:
    Calendar calendar;
    QList<CalendarEvent> events;
    QTimeZone timeZone;
};

namespace {

const QString IcalDateParameter = QStringLiteral("VALUE=DATE");
const QLatin1String IcalLineEnd("\r\n");

// Octets of the character that starts at text[i] in UTF-8, and how many UTF-16 units it takes.
// Lone surrogates never reach here (escapeText drops them from user text).
int icalCharacterOctets(const QString& text, int i, int* units)
{
    const QChar c = text.at(i);
    *units = 1;
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
        *units = 2;
        return 4;
    }
    const ushort code = c.unicode();
    if (code < 0x80)
        return 1;
    return code < 0x800 ? 2 : 3;
}

// value with every CR LF, CR and LF as backslash "n".
QString icalLineBreaksEscaped(const QString& value)
{
    if (!value.contains(QLatin1Char('\r')) && !value.contains(QLatin1Char('\n')))
        return value;
    QString escaped = value;
    escaped.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    escaped.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return escaped.replace(QLatin1Char('\n'), QLatin1String("\\n"));
}

// A value in the frame of the series: DTSTART is UTC, so a floating (local) value is a wall-clock
// value in UTC, as RecurrenceRuleSet::parse reads it, and any other is converted.
QDateTime icalSeriesValue(const QDateTime& value)
{
    if (!value.date().isValid())
        return {};
    return value.timeSpec() == Qt::LocalTime ? QDateTime(value.date(), value.time(), Qt::UTC) : value.toUTC();
}

// The value of an RDATE, EXDATE or UNTIL in DTSTART's type: the date for a full-day event, the
// UTC date-time otherwise; "" when there is none.
QString icalSeriesValueText(const QDateTime& value, bool fullDay)
{
    const QDateTime inSeries = icalSeriesValue(value);
    if (!inSeries.isValid())
        return {};
    return fullDay ? ICalUtil::dateToString(inSeries.date()) : ICalUtil::dateTimeToString(inSeries);
}

// How an event's DTSTART, DTEND, RDATE and EXDATE are written: as dates, UTC date-times, or the
// wall clock of a zone that a TZID names.
struct IcalTimeFrame
{
    bool fullDay = false;
    QTimeZone zone;

    bool zoned() const { return zone.isValid(); }
    QString parameters() const
    {
        if (fullDay)
            return IcalDateParameter;
        return zoned() ? QStringLiteral("TZID=") + QString::fromUtf8(zone.id()) : QString();
    }
    // instant (UTC) as the frame writes it.
    QString text(const QDateTime& instant) const
    {
        if (fullDay)
            return ICalUtil::dateToString(instant.date());
        if (!zoned())
            return ICalUtil::dateTimeToString(instant);
        return instant.toTimeZone(zone).toString(QStringLiteral("yyyyMMdd'T'HHmmss"));
    }
};

bool icalRecurs(const CalendarEvent& event)
{
    const RecurrenceRuleSet recurrence = event.recurrence();
    return !recurrence->rrules.isEmpty() || !recurrence->rdates.isEmpty();
}

// The zone a series is written in: a timed series keeps the wall clock of its own zone, or of
// fallback when it names none; UTC needs no zone. Invalid for the rest, which stay in UTC.
QTimeZone icalSeriesZone(const CalendarEvent& event, const QTimeZone& fallback)
{
    if (event.fullDayEvent() || !icalRecurs(event))
        return {};
    // An empty id would give the system's zone.
    const QTimeZone own = event.timeZone().isEmpty() ? QTimeZone() : QTimeZone(event.timeZone().toUtf8());
    const QTimeZone zone = own.isValid() ? own : fallback;
    return zone.isValid() && zone.id() != QByteArrayLiteral("UTC") ? zone : QTimeZone();
}

// The rule's text with UNTIL in DTSTART's type. RecurrenceRule::toString writes UNTIL as the
// date-time stored (floating when the rule was read that way), which RFC 5545 forbids beside a
// UTC DTSTART and beside a DATE one.
QString icalRuleText(const RecurrenceRule& rule, bool fullDay)
{
    QStringList parts = rule.toString().split(QLatin1Char(';'));
    const QString untilKey = QStringLiteral("UNTIL=");
    for (QString& part : parts) {
        if (part.startsWith(untilKey))
            part = untilKey + icalSeriesValueText(rule->until, fullDay);
    }
    return parts.join(QLatin1Char(';'));
}

void appendIcalRules(QString& out, const QString& name, const QList<RecurrenceRule>& rules, bool fullDay)
{
    for (const RecurrenceRule& rule : rules) {
        // A rule without frequency yields nothing and has no valid RRULE text.
        if (rule->frequency != RecurrenceRule::None)
            ICalDocument::appendContentLine(out, name, icalRuleText(rule, fullDay));
    }
}

void appendIcalDates(QString& out, const QString& name, const QList<RecurrenceDate>& dates, const IcalTimeFrame& frame)
{
    for (const RecurrenceDate& date : dates) {
        const QDateTime instant = icalSeriesValue(date.dateTime);
        if (instant.isValid())
            ICalDocument::appendContentLine(out, name, frame.text(instant), frame.parameters());
    }
}

void appendIcalText(QString& out, const QString& name, const QString& text)
{
    ICalDocument::appendContentLine(out, name, ICalDocument::escapeText(text));
}

void writeIcalEvent(QString& out, const CalendarEvent& event, const QString& stamp, const QTimeZone& zone)
{
    const bool fullDay = event.fullDayEvent();
    const IcalTimeFrame frame{fullDay, zone};
    ICalDocument::appendContentLine(out, QStringLiteral("BEGIN"), QStringLiteral("VEVENT"));
    ICalDocument::appendContentLine(out, QStringLiteral("DTSTART"), frame.text(event.startDateTime()), frame.parameters());
    // DTEND is exclusive; endDateTime() of a full-day event is the last second of its last day.
    const QDateTime end = fullDay ? event.endDateTime().addDays(1) : event.endDateTime();
    ICalDocument::appendContentLine(out, QStringLiteral("DTEND"), frame.text(end), frame.parameters());
    ICalDocument::appendContentLine(out, QStringLiteral("DTSTAMP"), stamp);
    appendIcalText(out, QStringLiteral("UID"), ICalDocument::uid(event));
    ICalDocument::appendContentLine(out, QStringLiteral("LAST-MODIFIED"), stamp);
    ICalDocument::appendContentLine(out, QStringLiteral("SEQUENCE"), QStringLiteral("0"));
    ICalDocument::appendContentLine(out, QStringLiteral("STATUS"), QStringLiteral("CONFIRMED"));
    appendIcalText(out, QStringLiteral("DESCRIPTION"), event.annotation());
    appendIcalText(out, QStringLiteral("SUMMARY"), event.name());
    appendIcalText(out, QStringLiteral("LOCATION"), event.location());
    ICalDocument::appendContentLine(out, QStringLiteral("TRANSP"), QStringLiteral("TRANSPARENT"));
    const RecurrenceRuleSet recurrence = event.recurrence();
    appendIcalRules(out, QStringLiteral("RRULE"), recurrence->rrules, fullDay);
    appendIcalRules(out, QStringLiteral("EXRULE"), recurrence->exrules, fullDay);
    appendIcalDates(out, QStringLiteral("RDATE"), recurrence->rdates, frame);
    appendIcalDates(out, QStringLiteral("EXDATE"), recurrence->exdates, frame);
    ICalDocument::appendContentLine(out, QStringLiteral("END"), QStringLiteral("VEVENT"));
}

} // namespace

ICalDocument::ICalDocument()
    : d(new ICalDocumentData)
{
}

ICalDocument::ICalDocument(const ICalDocument& other) = default;

ICalDocument& ICalDocument::operator=(const ICalDocument& other) = default;

ICalDocument::~ICalDocument() = default;

Calendar ICalDocument::calendar() const
{
    return d->calendar;
}

void ICalDocument::setCalendar(const Calendar& calendar)
{
    d->calendar = calendar;
}

QList<CalendarEvent> ICalDocument::events() const
{
    return d->events;
}

void ICalDocument::setEvents(const QList<CalendarEvent>& events)
{
    d->events = events;
}

QTimeZone ICalDocument::timeZone() const
{
    return d->timeZone;
}

void ICalDocument::setTimeZone(const QTimeZone& zone)
{
    d->timeZone = zone;
}

QString ICalDocument::toString() const
{
    ScopedProfiler profiler("ICalDocument::toString");
    const QString stamp = ICalUtil::dateTimeToString(ServerClock::nowUtc());
    const QString name = d->calendar.name();
    QString out;
    appendContentLine(out, QStringLiteral("BEGIN"), QStringLiteral("VCALENDAR"));
    appendContentLine(out, QStringLiteral("PRODID"), QStringLiteral("-//Halvern Quay//Mevrik Calendar"));
    appendContentLine(out, QStringLiteral("VERSION"), QStringLiteral("2.0"));
    appendContentLine(out, QStringLiteral("CALSCALE"), QStringLiteral("GREGORIAN"));
    appendContentLine(out, QStringLiteral("METHOD"), QStringLiteral("PUBLISH"));
    appendIcalText(out, QStringLiteral("NAME"), name);
    appendContentLine(out, QStringLiteral("REFRESH-INTERVAL"), QStringLiteral("PT15M"), QStringLiteral("VALUE=DURATION"));
    appendIcalText(out, QStringLiteral("X-WR-CALNAME"), name);
    appendContentLine(out, QStringLiteral("X-WR-TIMEZONE"), QStringLiteral("UTC"));
    QList<CalendarEvent> written;
    QList<QTimeZone> zones;
    // Each zone's observances start the year before its first series, by zone id.
    QMap<QByteArray, int> firstYears;
    for (const CalendarEvent& event : d->events) {
        if (!event.startDate().isValid())
            continue;
        const QTimeZone zone = icalSeriesZone(event, d->timeZone);
        written.append(event);
        zones.append(zone);
        if (zone.isValid()) {
            const int year = event.startDateTime().toTimeZone(zone).date().year() - 1;
            firstYears[zone.id()] = firstYears.contains(zone.id()) ? qMin(firstYears.value(zone.id()), year) : year;
        }
    }
    for (auto it = firstYears.cbegin(); it != firstYears.cend(); ++it)
        ICalTimeZone::append(out, QTimeZone(it.key()), it.value());
    for (int i = 0; i < written.size(); ++i)
        writeIcalEvent(out, written.at(i), stamp, zones.at(i));
    appendContentLine(out, QStringLiteral("END"), QStringLiteral("VCALENDAR"));
    return out;
}

QString ICalDocument::uid(const CalendarEvent& event)
{
    return event.guid() + QLatin1Char('@') + QLatin1String(UidDomain);
}

QString ICalDocument::escapeText(const QString& text)
{
    QString escaped;
    escaped.reserve(text.size() + text.size() / 8);
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        switch (c.unicode()) {
        case '\\':
        case ';':
        case ',':
            escaped += QLatin1Char('\\');
            escaped += c;
            break;
        case '\r':
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            Q_FALLTHROUGH();
        case '\n':
            escaped += QLatin1String("\\n");
            break;
        case '\t':
            escaped += c;
            break;
        default:
            if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
                escaped += c;
                escaped += text.at(++i);
            } else if (!c.isSurrogate() && c.unicode() >= 0x20 && c.unicode() != 0x7f) {
                escaped += c;
            }
        }
    }
    return escaped;
}

void ICalDocument::appendContentLine(QString& out, const QString& name, const QString& value, const QString& parameters)
{
    QString line = name;
    if (!parameters.isEmpty())
        line += QLatin1Char(';') + parameters;
    line += QLatin1Char(':');
    line += icalLineBreaksEscaped(value);

    // A character takes at most three octets per UTF-16 unit.
    if (line.size() * 3 <= MaxLineOctets) {
        out += line;
        out += IcalLineEnd;
        return;
    }
    int pieceStart = 0;
    int octets = 0;
    int units = 0;
    for (int i = 0; i < line.size(); i += units) {
        const int size = icalCharacterOctets(line, i, &units);
        if (octets + size > MaxLineOctets) {
            out += line.midRef(pieceStart, i - pieceStart);
            out += IcalLineEnd;
            out += QLatin1Char(' ');
            pieceStart = i;
            octets = 1;
        }
        octets += size;
    }
    out += line.midRef(pieceStart);
    out += IcalLineEnd;
}

} // namespace AppServer
