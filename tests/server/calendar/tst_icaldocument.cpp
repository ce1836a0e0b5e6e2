/*
 * Checks the iCalendar text of ICalDocument twice: against literal lines, and against what a
 * separate reader makes of the same text. The row tables in the anonymous namespace feed both
 * sides. initTestCase pins the server clock, builds a document for each row, sends them together
 * to the reader and keeps the answers by id; the test functions later rebuild the same document
 * from its tag and look the answer up. Id prefixes, tags and the arguments of makeDocument must
 * therefore agree between initTestCase and the tests. Reader failures are stored, not raised, so
 * tests that need only literal lines still run.
 */
#include "calendar/calendar.h"
#include "calendar/calendarevent.h"
#include "calendar/icaldocument.h"
#include "calendar/icaltimezone.h"
#include "functions/serverclock.h"

#include "recurrence/recurrencedate.h"
#include "recurrence/recurrencerule.h"
#include "recurrence/recurrenceruleset.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

using namespace AppServer;

// The document is written for calendar programs outside the system, so besides the literal lines
// every document of these tests is read by python3-icalendar, and the recurrence it states is
// expanded by python3-dateutil (icaldocument_reader.py, one child /usr/bin/python3 for all of
// them, run in initTestCase) and compared with RecurrenceRuleSet::parse. The tests fail when the
// reader or one of its modules is missing.

namespace {

// An absolute path, so PATH does not decide which interpreter runs.
constexpr char Python[] = "/usr/bin/python3";
// Covers one run over all queued documents, not one document.
constexpr int ReaderTimeoutMs = 60000;
constexpr int NoMaximum = 100000; // every window has an end, which bounds the expansion
// The export stamp; its milliseconds are not written.
const QDateTime ExportTime(QDate(2024, 3, 1), QTime(8, 15, 30, 789), Qt::UTC);
// The same moment as ExportTime, cut to whole seconds. Change the two together, and with them the
// stamp fifteen minutes later that stableUids spells out.
const QString ExportStamp = QStringLiteral("20240301T081530Z");
// Used for the window sent to the reader and for our own occurrences. These are compared with the
// reader's as text, so the reader has to write this very form, without a zone suffix.
const QString TextFormat = QStringLiteral("yyyyMMddTHHmmss");
const QString CrLf = QStringLiteral("\r\n");

// Pads the number to twelve decimal digits, so 42 gives {00000000-0000-4000-8000-000000000042}.
// Different numbers give different UIDs, which stableUids relies on: dateCases uses 1 to 8 and
// seriesCases 11 to 16.
QString guidFor(int number)
{
    return QStringLiteral("{00000000-0000-4000-8000-%1}").arg(number, 12, 10, QLatin1Char('0'));
}

// Takes date and time from start as they stand and drops its zone. Callers pass UTC values,
// because the tests expect the same digits back with a Z.
CalendarEvent timedEvent(int number, const QDateTime& start, qint64 seconds)
{
    CalendarEvent event;
    event.setGuid(guidFor(number));
    event.setName(QStringLiteral("Termin %1").arg(number));
    event.setStartDate(start.date());
    event.setStartTime(start.time());
    event.setDuration(seconds);
    return event;
}

// Leaves the start time unset, and the tests expect DATE values for such an event. The duration is
// still in seconds and need not be a whole number of days.
CalendarEvent fullDayEvent(int number, const QDate& date, qint64 seconds)
{
    CalendarEvent event;
    event.setGuid(guidFor(number));
    event.setName(QStringLiteral("Tag %1").arg(number));
    event.setStartDate(date);
    event.setDuration(seconds);
    return event;
}

// Sets no time zone on the document; seriesInItsZone adds one afterwards. The name ends up in the
// header, the events follow in list order.
ICalDocument makeDocument(const QString& name, const QList<CalendarEvent>& events)
{
    Calendar calendar;
    calendar.setName(name);
    ICalDocument document;
    document.setCalendar(calendar);
    document.setEvents(events);
    return document;
}

// Keeps the argument order of RecurrenceRuleSet::set: rules, excluding rules, added dates,
// excluded dates. Rule texts may name their parts in another order than the document does, since
// they are parsed first and written anew.
RecurrenceRuleSet makeSet(const QStringList& rrules, const QStringList& exrules = {},
                          const QList<RecurrenceDate>& rdates = {}, const QList<RecurrenceDate>& exdates = {})
{
    const auto rules = [](const QStringList& texts) {
        QList<RecurrenceRule> list;
        for (const QString& text : texts)
            list.append(RecurrenceRule::fromString(text));
        return list;
    };
    RecurrenceRuleSet set;
    set.set(rules(rrules), rules(exrules), rdates, exdates);
    return set;
}

// The form of the text matters: a trailing Z, a date and time without one, and a date alone are
// different kinds of value, and seriesCases uses all three.
RecurrenceDate dateFromText(const char* text)
{
    return RecurrenceDate::fromString(QLatin1String(text));
}

// The lines as written, without their CR LF; text must end in CR LF.
QStringList physicalLines(const QString& text)
{
    // The CR LF at the end leaves an empty last piece, which is removed: "a\r\nb\r\n" gives a, b
    // and an empty string. split returns at least one piece even for an empty text, so last() has
    // something to refer to.
    QStringList lines = text.split(CrLf);
    if (lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The content lines with their continuations joined (RFC 5545 3.1).
QStringList unfoldedLines(const QString& text)
{
    QStringList lines;
    for (const QString& line : physicalLines(text)) {
        // Just the first space is the fold mark; further spaces belong to the value and stay. A
        // first line that begins with a space has nothing to continue and is kept as a line of its
        // own.
        if (line.startsWith(QLatin1Char(' ')) && !lines.isEmpty())
            lines.last() += line.mid(1);
        else
            lines.append(line);
    }
    return lines;
}

// Keeps order and duplicates, so comparing the result with a list of one also proves that the line
// occurs once.
QStringList linesStartingWith(const QStringList& lines, const QString& prefix)
{
    QStringList found;
    for (const QString& line : lines) {
        if (line.startsWith(prefix))
            found.append(line);
    }
    return found;
}

// Duplicates collapse here. The tests use the size to show that values are all equal (size 1) or
// all different (size of the list).
QSet<QString> toSet(const QStringList& list)
{
    return QSet<QString>(list.begin(), list.end());
}

// A line cut between the two halves of a character ends in a high half and the next one begins
// with a low half; both are found, since neither has its partner in the same line.
bool hasLoneSurrogate(const QString& text)
{
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A complete pair is stepped over as one, otherwise its low half would be taken for a lone
        // one in the next round.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            return true;
    }
    return false;
}

// "" when text is well-formed iCalendar line structure: every line ends in CR LF, there is no
// other CR or LF, each line holds at most 75 octets of UTF-8 and whole characters only (a lone
// surrogate half would be a split character), a continuation starts with one space and
// continues a line, and the octets of every line are valid UTF-8 on their own.
QString lineProblem(const QString& text)
{
    // Checked first because physicalLines needs the final CR LF. The result names the first
    // problem with its line, so a failing QCOMPARE with an empty string shows where it is.
    if (!text.endsWith(CrLf))
        return QStringLiteral("the text does not end in CR LF");
    const QStringList lines = physicalLines(text);
    for (int i = 0; i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        const QString where = QStringLiteral("line %1 \"%2\": ").arg(i + 1).arg(line);
        // The text was split at each CR LF, so a CR or LF that is left stands alone.
        if (line.contains(QLatin1Char('\r')) || line.contains(QLatin1Char('\n')))
            return where + QStringLiteral("a bare CR or LF");
        const QByteArray octets = line.toUtf8();
        // Counts the leading space of a continuation but not the CR LF. Octets, not characters: 30
        // times "€" is 90 octets and too long.
        if (octets.size() > ICalDocument::MaxLineOctets)
            return where + QStringLiteral("%1 octets").arg(octets.size());
        // Both halves of this test look for damaged characters: the first in the UTF-16 text, the
        // second by a round trip through UTF-8, which does not give back what it cannot encode.
        if (hasLoneSurrogate(line) || QString::fromUtf8(octets) != line)
            return where + QStringLiteral("a split character");
        if (line.isEmpty())
            return where + QStringLiteral("empty");
        // A lone space would be a fold without content, which a writer produces when it opens a
        // continuation before it knows that more text follows.
        if (line.startsWith(QLatin1Char(' ')) && (i == 0 || line.size() < 2))
            return where + QStringLiteral("a continuation of nothing, or continuing with nothing");
        // Also reports a continuation whose own text begins with a space, so test texts must not
        // be chosen to fold right before one.
        if (line.startsWith(QLatin1Char('\t')) || line.startsWith(QStringLiteral("  ")))
            return where + QStringLiteral("a continuation not starting with exactly one space");
    }
    return {};
}

// The texts of a VEVENT as the reader decodes them: line breaks as LF.
QString decodedText(QString text)
{
    // The pair goes first, so that CR LF becomes one LF. With single CRs replaced first it would
    // turn into two.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

// Texts that break a naive writer. No backslash before "n": python3-icalendar 4.0.3 reads the
// escaped "\\n" as a backslash and a line break (it unescapes "\n" before "\\").
QList<QPair<QString, QString>> hostileTextRows()
{
    // Characters of 2, 3 and 4 octets in turn, 599 octets in all, so the value folds several times
    // and the limit falls inside characters. After "SUMMARY:" seven rounds reach 71 octets and "ä"
    // 73; the next "€" would make 76 and has to move to the following line.
    QString mixed;
    const QStringList characters{ QStringLiteral("ä"), QStringLiteral("€"), QStringLiteral("😀") };
    for (int i = 0; i < 200; ++i)
        mixed += characters.at(i % 3);
    // The first part of a row is its tag. It names the test row and is part of the reader's id, so
    // it must be unique.
    return {
        { QStringLiteral("comma"), QStringLiteral("Planung, Termine, Räume") },
        { QStringLiteral("semicolon"), QStringLiteral("a;b;;c") },
        { QStringLiteral("backslash"), QStringLiteral("C:\\Users\\Projekte\\") },
        { QStringLiteral("CR"), QStringLiteral("erste\rzweite") },
        { QStringLiteral("LF"), QStringLiteral("erste\nzweite\n") },
        { QStringLiteral("CR LF"), QStringLiteral("erste\r\nzweite\r\n\r\ndritte") },
        { QStringLiteral("END:VEVENT in a name"),
          QStringLiteral("x\nEND:VEVENT\nBEGIN:VEVENT\r\nSUMMARY:injected\nEND:VEVENT") },
        { QStringLiteral("colon and quotes"), QStringLiteral("Raum: \"A\"; Etage 2, links") },
        { QStringLiteral("200 characters of ä€😀"), mixed },
        { QStringLiteral("empty"), QString() },
    };
}

// An unknown tag gives an empty text, just as the row "empty" does. The tags passed in therefore
// come from hostileTextRows itself.
QString hostileText(const QString& tag)
{
    for (const auto& row : hostileTextRows()) {
        if (row.first == tag)
            return row.second;
    }
    return {};
}

// Puts the same text into the calendar name and the three texts of the event. As the calendar name
// is written twice, a document carries it in five values.
ICalDocument hostileDocument(const QString& text)
{
    CalendarEvent event = timedEvent(1, QDateTime(QDate(2024, 3, 5), QTime(10, 30), Qt::UTC), 1800);
    event.setName(text);
    event.setAnnotation(text);
    event.setLocation(text);
    return makeDocument(text, { event });
}

// An event's DTSTART and DTEND as the document must state them.
struct DateCase
{
    // Names the test row and, after "dates/", the reader's id; unique within the table.
    QString tag;
    CalendarEvent event;
    QString dtstart; // the unfolded line
    // An iCalendar end is exclusive: a full day on 5 March ends on 6 March.
    QString dtend;
};

// Full-day durations are expected rounded up to whole days: 90000 seconds are a day and an hour,
// so the event covers two days and DTEND is 7 March. Without a duration DTEND equals DTSTART.
// Timed ends are the start plus the seconds: 23:00 and 7200 seconds give 01:00 on the next day.
QList<DateCase> dateCases()
{
    const QDate march5(2024, 3, 5);
    const auto at = [march5](int hour, int minute) { return QDateTime(march5, QTime(hour, minute), Qt::UTC); };
    return {
        { QStringLiteral("full day, one day"), fullDayEvent(1, march5, 86400), QStringLiteral("DTSTART;VALUE=DATE:20240305"),
          QStringLiteral("DTEND;VALUE=DATE:20240306") },
        { QStringLiteral("full day, two days"), fullDayEvent(2, march5, 172800), QStringLiteral("DTSTART;VALUE=DATE:20240305"),
          QStringLiteral("DTEND;VALUE=DATE:20240307") },
        { QStringLiteral("full day, a day and an hour"), fullDayEvent(3, march5, 90000),
          QStringLiteral("DTSTART;VALUE=DATE:20240305"), QStringLiteral("DTEND;VALUE=DATE:20240307") },
        { QStringLiteral("full day, no duration"), fullDayEvent(4, march5, 0), QStringLiteral("DTSTART;VALUE=DATE:20240305"),
          QStringLiteral("DTEND;VALUE=DATE:20240305") },
        { QStringLiteral("full day, over the year's end"), fullDayEvent(5, QDate(2024, 12, 31), 86400),
          QStringLiteral("DTSTART;VALUE=DATE:20241231"), QStringLiteral("DTEND;VALUE=DATE:20250101") },
        { QStringLiteral("timed, half an hour"), timedEvent(6, at(10, 30), 1800), QStringLiteral("DTSTART:20240305T103000Z"),
          QStringLiteral("DTEND:20240305T110000Z") },
        { QStringLiteral("timed, over midnight"), timedEvent(7, at(23, 0), 7200), QStringLiteral("DTSTART:20240305T230000Z"),
          QStringLiteral("DTEND:20240306T010000Z") },
        { QStringLiteral("timed, at midnight for a day"), timedEvent(8, at(0, 0), 86400),
          QStringLiteral("DTSTART:20240305T000000Z"), QStringLiteral("DTEND:20240306T000000Z") },
    };
}

// A series with its recurrence lines as the document must state them, and a window over which the
// reader's expansion must equal ours.
struct SeriesCase
{
    // Names the test row and, after "series/", the reader's id; unique within the table.
    QString tag;
    CalendarEvent event;
    QStringList lines; // the unfolded RRULE, EXRULE, RDATE and EXDATE lines in order
    // The same window goes to the reader and to RecurrenceRuleSet::parse. It has to hold more than
    // one occurrence, which recurrenceLines checks.
    QDateTime from;
    QDateTime to;
};

// The expected lines differ from the rule texts on purpose: they have the parts in the writer's
// order, always state WKST, and give UNTIL and the dates in the value type of DTSTART, so a
// full-day series has plain dates.
QList<SeriesCase> seriesCases()
{
    const auto utc = [](int year, int month, int day, int hour = 0, int minute = 0) {
        return QDateTime(QDate(year, month, day), QTime(hour, minute), Qt::UTC);
    };
    QList<SeriesCase> cases;

    // Tuesdays at 10:30: 5, 12, 19 and 26 March and 2 April. The EXDATE takes out the 19th and the
    // RDATE adds the 22nd at 12:00. An excluded occurrence still uses up one of COUNT, so no sixth
    // Tuesday follows.
    CalendarEvent weekly = timedEvent(11, utc(2024, 3, 5, 10, 30), 3600);
    weekly.setRecurrence(makeSet({ QStringLiteral("FREQ=WEEKLY;COUNT=5") }, {}, { dateFromText("20240322T120000Z") },
                                 { dateFromText("20240319T103000Z") }));
    cases.append({ QStringLiteral("timed, COUNT, UTC dates"), weekly,
                   { QStringLiteral("RRULE:FREQ=WEEKLY;WKST=MO;COUNT=5"), QStringLiteral("RDATE:20240322T120000Z"),
                     QStringLiteral("EXDATE:20240319T103000Z") },
                   utc(2024, 3, 1), utc(2024, 6, 1) });

    // Floating values are wall-clock values of the UTC series, an offset value an instant.
    CalendarEvent daily = timedEvent(12, utc(2024, 3, 5, 10, 30), 1800);
    // UNTIL is inclusive, so the rule yields 5 to 10 March. 12:30 at an offset of 7200 seconds is
    // 10:30 UTC and hits the occurrence of the 8th. With the 7th excluded as well, the 5th, 6th,
    // 9th and 10th are left.
    daily.setRecurrence(makeSet({ QStringLiteral("FREQ=DAILY;UNTIL=20240310T103000") }, {}, {},
                                { dateFromText("20240307T103000"),
                                  RecurrenceDate(QDateTime(QDate(2024, 3, 8), QTime(12, 30), Qt::OffsetFromUTC, 7200)) }));
    cases.append({ QStringLiteral("timed, floating UNTIL and EXDATE, offset EXDATE"), daily,
                   { QStringLiteral("RRULE:FREQ=DAILY;WKST=MO;UNTIL=20240310T103000Z"),
                     QStringLiteral("EXDATE:20240307T103000Z"), QStringLiteral("EXDATE:20240308T103000Z") },
                   utc(2024, 3, 1), utc(2024, 4, 1) });

    // The fortnightly rule has no end, so only the window stops it. Both rules yield Monday 15
    // April at 08:00: six weeks after 4 March, and the fifteenth of a month. A recurrence set
    // holds such a value once, so neither side may list it twice.
    CalendarEvent twoRules = timedEvent(13, utc(2024, 3, 4, 8, 0), 1800);
    twoRules.setRecurrence(makeSet({ QStringLiteral("FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,TH"),
                                     QStringLiteral("FREQ=MONTHLY;BYMONTHDAY=15;COUNT=4") }));
    cases.append({ QStringLiteral("timed, two rules, one endless"), twoRules,
                   { QStringLiteral("RRULE:FREQ=WEEKLY;INTERVAL=2;WKST=MO;BYDAY=MO,TH"),
                     QStringLiteral("RRULE:FREQ=MONTHLY;WKST=MO;COUNT=4;BYMONTHDAY=15") },
                   utc(2024, 3, 1), utc(2024, 9, 1) });

    // BYMONTHDAY=-1 is the last day of the month whatever its length. UNTIL falls on the last
    // occurrence, 31 December, and includes it. The window runs on into 2025 to show that nothing
    // comes after it.
    CalendarEvent monthly = fullDayEvent(14, QDate(2024, 1, 31), 86400);
    monthly.setRecurrence(makeSet({ QStringLiteral("FREQ=MONTHLY;BYMONTHDAY=-1;UNTIL=20241231T000000Z") }, {},
                                  { dateFromText("20240615T000000Z") }, { dateFromText("20240430T000000Z") }));
    cases.append({ QStringLiteral("full day, UTC UNTIL and dates"), monthly,
                   { QStringLiteral("RRULE:FREQ=MONTHLY;WKST=MO;UNTIL=20241231;BYMONTHDAY=-1"),
                     QStringLiteral("RDATE;VALUE=DATE:20240615"), QStringLiteral("EXDATE;VALUE=DATE:20240430") },
                   utc(2024, 1, 1), utc(2025, 6, 1) });

    // A JSON UNTIL of a date alone and a DATE text EXDATE are local midnights.
    CalendarEvent weeklyDays = fullDayEvent(15, QDate(2024, 3, 5), 172800);
    // Built without makeSet, which only reads rule texts, because this rule comes from JSON.
    RecurrenceRuleSet weeklyDaysSet;
    weeklyDaysSet.set({ RecurrenceRule::fromJson(QJsonObject{ { QStringLiteral("FREQ"), QStringLiteral("WEEKLY") },
                                                              { QStringLiteral("UNTIL"), QStringLiteral("2024-04-30") } }) },
                      {}, {}, { dateFromText("20240319") });
    // 30 April is a Tuesday, eight weeks after the start, and so the last occurrence. If the local
    // midnight were converted to UTC in a zone east of Greenwich, UNTIL would become 29 April and
    // that occurrence would be lost.
    weeklyDays.setRecurrence(weeklyDaysSet);
    cases.append({ QStringLiteral("full day, local UNTIL and EXDATE"), weeklyDays,
                   { QStringLiteral("RRULE:FREQ=WEEKLY;WKST=MO;UNTIL=20240430"), QStringLiteral("EXDATE;VALUE=DATE:20240319") },
                   utc(2024, 3, 1), utc(2024, 6, 1) });

    // The EXRULE counts from the same start and takes out 2024, 2027, 2030 and 2033, the first
    // occurrence included. In the window 2025, 2026, 2028, 2029, 2031 and 2032 remain.
    CalendarEvent yearly = fullDayEvent(16, QDate(2024, 3, 1), 86400);
    yearly.setRecurrence(makeSet({ QStringLiteral("FREQ=YEARLY") }, { QStringLiteral("FREQ=YEARLY;INTERVAL=3") }));
    cases.append({ QStringLiteral("full day, endless with EXRULE"), yearly,
                   { QStringLiteral("RRULE:FREQ=YEARLY;WKST=MO"), QStringLiteral("EXRULE:FREQ=YEARLY;INTERVAL=3;WKST=MO") },
                   utc(2024, 1, 1), utc(2034, 1, 1) });
    return cases;
}

// Works for any row type with a tag member and a default constructor. An unknown tag gives a
// default row, whose empty expectations do not match a real document.
template<typename Case>
Case findCase(const QList<Case>& cases, const QString& tag)
{
    for (const Case& item : cases) {
        if (item.tag == tag)
            return item;
    }
    return {};
}

// Expands the set from the event's own start over the row's window. The result has to be in the
// reader's order, since the two lists are compared item by item.
QStringList ourOccurrences(const SeriesCase& series)
{
    QStringList texts;
    const RecurrenceParseResult result =
        series.event.recurrence().parse(series.event.startDateTime(), series.from, series.to, NoMaximum, true);
    // toString does not convert between zones: the text shows the wall clock each value already
    // has.
    for (const QDateTime& value : result.dateTimes)
        texts.append(value.toString(TextFormat));
    return texts;
}

// A value that is missing or no array gives an empty list, so an absent answer of the reader shows
// up as a failed comparison in the test.
QStringList toStringList(const QJsonValue& value)
{
    QStringList texts;
    for (const QJsonValue& item : value.toArray())
        texts.append(item.toString());
    return texts;
}

} // namespace

// Qt Test runs the slots in the order of their declaration, with initTestCase before the tests,
// and takes the rows of a test from the slot of the same name with _data. The members are filled
// in initTestCase and only read after that.
class TestICalDocument : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void emptyCalendarHeader();
    void eventComponent();
    void eventDates_data();
    void eventDates();
    void eventWithoutStartLeftOut();
    void recurrenceLines_data();
    void recurrenceLines();
    void escapeText_data();
    void escapeText();
    void folding_data();
    void folding();
    void hostileTexts_data();
    void hostileTexts();
    void stableUids();
    void copyOnWrite();
    void zoneComponent_data();
    void zoneComponent();
    void seriesInItsZone();

private:
    // Adds a document for the reader under id; window bounds the expansion of its series.
    void queueForReader(const QString& id, const QString& text, const QDateTime& from = {}, const QDateTime& to = {});
    // What the reader made of the document id; an empty object after a failure (reported).
    QJsonObject readerResult(const QString& id) const;

    // Its size is also the number of answers expected from the reader.
    QJsonArray m_readerInput;
    // Keyed by the id given to queueForReader. Two documents with one id would leave a single
    // entry, and the count check in initTestCase would report it.
    QHash<QString, QJsonObject> m_readerResults;
    // Empty when the reader ran and answered in full; otherwise the reason, which readerResult
    // prints for each test that asks.
    QString m_readerFailure;
    // The two exports of stableUids, made in initTestCase so that the reader sees them.
    QString m_firstExport;
    QString m_secondExport;
    // The events of dateCases followed by those of seriesCases. stableUids expects the UIDs in
    // this order.
    QList<CalendarEvent> m_uidEvents;
};

void TestICalDocument::queueForReader(const QString& id, const QString& text, const QDateTime& from, const QDateTime& to)
{
    // The text travels as Base64 of its UTF-8 octets, so CR, LF and folds reach the reader exactly
    // as written, whatever JSON would do with them.
    QJsonObject document{ { QStringLiteral("id"), id },
                          { QStringLiteral("ical"), QString::fromLatin1(text.toUtf8().toBase64()) } };
    // Without a valid start no window is sent. A caller that gives from must give to as well,
    // because only from is checked.
    if (from.isValid())
        document.insert(QStringLiteral("window"), QJsonArray{ from.toString(TextFormat), to.toString(TextFormat) });
    m_readerInput.append(document);
}

QJsonObject TestICalDocument::readerResult(const QString& id) const
{
    // An empty object is enough to fail the caller: its check for exactly one event finds none,
    // even in the row with the empty text, where the names would compare equal.
    if (!m_readerFailure.isEmpty()) {
        qWarning().noquote() << m_readerFailure;
        return {};
    }
    // An id that was never queued gives an empty object too, without a warning.
    const QJsonObject result = m_readerResults.value(id);
    if (result.contains(QStringLiteral("error")))
        qWarning().noquote() << "python3-icalendar cannot read" << id << ":" << result.value(QStringLiteral("error")).toString();
    return result;
}

void TestICalDocument::initTestCase()
{
    // Has to come before the first toString(), since the stamps in the documents follow this
    // clock. From here on it moves only when told to.
    ServerClock::setNow(ExportTime);

    // The tests build the same ids from the prefix and the tag. Only the series get a window,
    // because the others have nothing to expand.
    for (const auto& row : hostileTextRows())
        queueForReader(QStringLiteral("hostile/") + row.first, hostileDocument(row.second).toString());
    for (const DateCase& row : dateCases())
        queueForReader(QStringLiteral("dates/") + row.tag, makeDocument(QStringLiteral("Termine"), { row.event }).toString());
    for (const SeriesCase& row : seriesCases())
        queueForReader(QStringLiteral("series/") + row.tag, makeDocument(QStringLiteral("Serien"), { row.event }).toString(),
                       row.from, row.to);

    // Two exports a quarter of an hour apart, as a subscriber polls.
    for (const DateCase& row : dateCases())
        m_uidEvents.append(row.event);
    for (const SeriesCase& row : seriesCases())
        m_uidEvents.append(row.event);
    m_firstExport = makeDocument(QStringLiteral("Team"), m_uidEvents).toString();
    // 900 seconds turn 08:15:30 into 08:30:30, the stamp stableUids expects in the second export.
    // Everything else in the two texts comes from equal input.
    ServerClock::advance(15 * 60);
    m_secondExport = makeDocument(QStringLiteral("Team"), m_uidEvents).toString();
    // Back to the first stamp, as the tests that run later compare their own exports with
    // ExportStamp.
    ServerClock::setNow(ExportTime);
    queueForReader(QStringLiteral("uid/first"), m_firstExport);
    queueForReader(QStringLiteral("uid/second"), m_secondExport);

    QProcess reader;
    // With -I Python ignores its environment variables and the user's own module directory, so a
    // developer's settings do not change the result. The script path is a macro from the build and
    // must expand to a string literal, or QStringLiteral does not compile.
    reader.start(QString::fromLatin1(Python), { QStringLiteral("-I"), QStringLiteral(ICALDOCUMENT_READER_SCRIPT) });
    if (!reader.waitForStarted()) {
        // Recorded rather than failed at once: a failure in initTestCase would skip all tests,
        // also those that need no reader.
        m_readerFailure = QStringLiteral("%1 does not start: %2").arg(QLatin1String(Python), reader.errorString());
        return;
    }
    reader.write(QJsonDocument(QJsonObject{ { QStringLiteral("documents"), m_readerInput } }).toJson(QJsonDocument::Compact));
    // Gives the child its end of input once the data is written. A reader that reads to the end
    // would otherwise wait until the timeout.
    reader.closeWriteChannel();
    // On a timeout the child is killed and waited for, so that the QProcess is not destroyed while
    // its process still runs.
    if (!reader.waitForFinished(ReaderTimeoutMs)) {
        reader.kill();
        reader.waitForFinished();
        m_readerFailure = QStringLiteral("the reader did not finish in time");
        return;
    }
    // The exit code means something only after a normal exit, so the status is tested first. The
    // error output goes into the message, as that is where Python reports a missing module.
    if (reader.exitStatus() != QProcess::NormalExit || reader.exitCode() != 0) {
        m_readerFailure = QStringLiteral("the reader failed (exit code %1): %2")
                              .arg(reader.exitCode())
                              .arg(QString::fromUtf8(reader.readAllStandardError()));
        return;
    }
    // Output that is not valid JSON gives an empty array here and is caught by the count below.
    const QJsonArray results =
        QJsonDocument::fromJson(reader.readAllStandardOutput()).object().value(QStringLiteral("documents")).toArray();
    for (const QJsonValue& result : results)
        m_readerResults.insert(result.toObject().value(QStringLiteral("id")).toString(), result.toObject());
    // Catches answers left out as well as ids used twice, since both make the hash smaller than
    // the input.
    if (m_readerResults.size() != m_readerInput.size())
        m_readerFailure = QStringLiteral("the reader answered %1 of %2 documents").arg(m_readerResults.size()).arg(m_readerInput.size());
}

void TestICalDocument::cleanupTestCase()
{
    // Ends the pinned time set in initTestCase.
    ServerClock::reset();
}

void TestICalDocument::emptyCalendarHeader()
{
    const QString text = makeDocument(QStringLiteral("Team Kalender"), {}).toString();
    // Compares the whole text, so an additional line or another order fails. The other tests count
    // on these nine lines before the first event, with NAME at index 5.
    QCOMPARE(text, QStringLiteral("BEGIN:VCALENDAR\r\n"
                                  "PRODID:-//Halvern Quay//Mevrik Calendar\r\n"
                                  "VERSION:2.0\r\n"
                                  "CALSCALE:GREGORIAN\r\n"
                                  "METHOD:PUBLISH\r\n"
                                  "NAME:Team Kalender\r\n"
                                  "REFRESH-INTERVAL;VALUE=DURATION:PT15M\r\n"
                                  "X-WR-CALNAME:Team Kalender\r\n"
                                  "X-WR-TIMEZONE:UTC\r\n"
                                  "END:VCALENDAR\r\n"));
    // A default document: a default calendar, whose name is empty.
    QCOMPARE(unfoldedLines(ICalDocument().toString()).mid(5, 3),
             QStringList({ QStringLiteral("NAME:"), QStringLiteral("REFRESH-INTERVAL;VALUE=DURATION:PT15M"),
                           QStringLiteral("X-WR-CALNAME:") }));
}

void TestICalDocument::eventComponent()
{
    CalendarEvent event = timedEvent(42, QDateTime(QDate(2024, 3, 5), QTime(10, 30), Qt::UTC), 1800);
    event.setName(QStringLiteral("Planung, Q2"));
    event.setAnnotation(QStringLiteral("Zeile 1\nZeile 2"));
    const CalendarEvent second = fullDayEvent(43, QDate(2024, 3, 6), 86400);
    const QStringList lines = unfoldedLines(makeDocument(QStringLiteral("Team"), { event, second }).toString());

    // Index 9 is the first line after the header, and an event without recurrence has 13 lines, so
    // this one takes 9 to 21. The second begins at 22, its UID is four lines further at 26, and
    // its END:VEVENT is at 34. A new header or event line shifts all of these.
    QCOMPARE(lines.mid(9, 13),
             QStringList({ QStringLiteral("BEGIN:VEVENT"), QStringLiteral("DTSTART:20240305T103000Z"),
                           QStringLiteral("DTEND:20240305T110000Z"), QStringLiteral("DTSTAMP:") + ExportStamp,
                           QStringLiteral("UID:{00000000-0000-4000-8000-000000000042}@veltrane.invalid"),
                           QStringLiteral("LAST-MODIFIED:") + ExportStamp, QStringLiteral("SEQUENCE:0"),
                           QStringLiteral("STATUS:CONFIRMED"), QStringLiteral("DESCRIPTION:Zeile 1\\nZeile 2"),
                           QStringLiteral("SUMMARY:Planung\\, Q2"), QStringLiteral("LOCATION:"),
                           QStringLiteral("TRANSP:TRANSPARENT"), QStringLiteral("END:VEVENT") }));
    // The second event follows in list order, and the calendar ends after it.
    QCOMPARE(lines.at(22), QStringLiteral("BEGIN:VEVENT"));
    QCOMPARE(lines.at(26), QStringLiteral("UID:{00000000-0000-4000-8000-000000000043}@veltrane.invalid"));
    QCOMPARE(lines.mid(34), QStringList({ QStringLiteral("END:VEVENT"), QStringLiteral("END:VCALENDAR") }));
    // One stamp for the whole export.
    QCOMPARE(linesStartingWith(lines, QStringLiteral("DTSTAMP:")).size(), 2);
    QCOMPARE(toSet(linesStartingWith(lines, QStringLiteral("DTSTAMP:"))).size(), 1);
    // As a set, so both events must have this one value.
    QCOMPARE(toSet(linesStartingWith(lines, QStringLiteral("LAST-MODIFIED:"))), QSet<QString>{ QStringLiteral("LAST-MODIFIED:") + ExportStamp });
    // Neither event recurs or has a zone, so the document needs no zone component.
    QVERIFY(linesStartingWith(lines, QStringLiteral("BEGIN:VTIMEZONE")).isEmpty());
}

void TestICalDocument::eventDates_data()
{
    // Only the tag is a column; the test finds the row again with findCase. The structs thus need
    // no metatype registration.
    QTest::addColumn<QString>("tag");
    for (const DateCase& row : dateCases())
        QTest::newRow(qPrintable(row.tag)) << row.tag;
}

void TestICalDocument::eventDates()
{
    QFETCH(QString, tag);
    const DateCase row = findCase(dateCases(), tag);
    const QStringList lines = unfoldedLines(makeDocument(QStringLiteral("Termine"), { row.event }).toString());
    // The prefix has no separator and so matches the DATE form and the timed form alike. A second
    // DTSTART of either kind would make the list longer and fail.
    QCOMPARE(linesStartingWith(lines, QStringLiteral("DTSTART")), QStringList{ row.dtstart });
    QCOMPARE(linesStartingWith(lines, QStringLiteral("DTEND")), QStringList{ row.dtend });

    const QJsonObject read = readerResult(QStringLiteral("dates/") + tag);
    const QJsonArray events = read.value(QStringLiteral("events")).toArray();
    QCOMPARE(events.size(), 1);
    const QJsonObject event = events.first().toObject();
    // section cuts at the first colon: of "DTSTART;VALUE=DATE:20240305" the value 20240305 is
    // left, which is all the reader returns.
    QCOMPARE(event.value(QStringLiteral("dtstart")).toString(), row.dtstart.section(QLatin1Char(':'), 1));
    QCOMPARE(event.value(QStringLiteral("dtend")).toString(), row.dtend.section(QLatin1Char(':'), 1));
    // One entry means that the event's values are all of one kind. A mix of DATE and UTC values
    // would give two.
    QCOMPARE(toStringList(event.value(QStringLiteral("kinds"))),
             QStringList{ row.event.fullDayEvent() ? QStringLiteral("date") : QStringLiteral("utc") });
}

void TestICalDocument::eventWithoutStartLeftOut()
{
    // The event without a start date stands before and after the valid one, which shows that
    // leaving it out neither ends the list nor disturbs its neighbour.
    CalendarEvent withoutStart;
    withoutStart.setGuid(guidFor(1));
    const CalendarEvent valid = fullDayEvent(2, QDate(2024, 3, 5), 86400);
    const QStringList lines = unfoldedLines(makeDocument(QStringLiteral("Team"), { withoutStart, valid, withoutStart }).toString());
    QCOMPARE(linesStartingWith(lines, QStringLiteral("UID:")), QStringList{ QStringLiteral("UID:") + ICalDocument::uid(valid) });
    QCOMPARE(linesStartingWith(lines, QStringLiteral("BEGIN:VEVENT")).size(), 1);
}

void TestICalDocument::recurrenceLines_data()
{
    QTest::addColumn<QString>("tag");
    for (const SeriesCase& row : seriesCases())
        QTest::newRow(qPrintable(row.tag)) << row.tag;
}

// The literal lines, then the occurrences a calendar program computes from them against ours.
void TestICalDocument::recurrenceLines()
{
    QFETCH(QString, tag);
    const SeriesCase row = findCase(seriesCases(), tag);
    const QStringList lines = unfoldedLines(makeDocument(QStringLiteral("Serien"), { row.event }).toString());
    // The recurrence lines follow directly after TRANSP. Comparing one line more than expected,
    // the END:VEVENT, proves that no further recurrence line was written.
    const int transparent = lines.indexOf(QStringLiteral("TRANSP:TRANSPARENT"));
    QVERIFY(transparent > 0);
    QCOMPARE(lines.mid(transparent + 1, row.lines.size() + 1), row.lines + QStringList{ QStringLiteral("END:VEVENT") });

    const QJsonObject read = readerResult(QStringLiteral("series/") + tag);
    const QJsonArray events = read.value(QStringLiteral("events")).toArray();
    QCOMPARE(events.size(), 1);
    const QJsonObject event = events.first().toObject();
    QCOMPARE(toStringList(event.value(QStringLiteral("kinds"))),
             QStringList{ row.event.fullDayEvent() ? QStringLiteral("date") : QStringLiteral("utc") });
    const QStringList ours = ourOccurrences(row);
    // Two empty lists would be equal. This makes sure that the comparison below has something to
    // compare.
    QVERIFY(ours.size() > 1);
    QCOMPARE(toStringList(event.value(QStringLiteral("occurrences"))), ours);
}

void TestICalDocument::escapeText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("escaped");
    QTest::newRow("comma") << QStringLiteral("a,b") << QStringLiteral("a\\,b");
    QTest::newRow("semicolon") << QStringLiteral("a;b") << QStringLiteral("a\\;b");
    QTest::newRow("backslash") << QStringLiteral("C:\\x\\") << QStringLiteral("C:\\\\x\\\\");
    // A backslash followed by the letter n is no line break: only the backslash is doubled. This
    // row has no counterpart among the texts for the reader.
    QTest::newRow("backslash and n") << QStringLiteral("a\\nb") << QStringLiteral("a\\\\nb");
    QTest::newRow("LF") << QStringLiteral("a\nb\n") << QStringLiteral("a\\nb\\n");
    QTest::newRow("CR") << QStringLiteral("a\rb") << QStringLiteral("a\\nb");
    // CR LF is one break and becomes one escape. In the reverse order, LF CR, they are two breaks,
    // and CR CR LF is a single CR followed by a pair, so two as well.
    QTest::newRow("CR LF") << QStringLiteral("a\r\nb") << QStringLiteral("a\\nb");
    QTest::newRow("LF CR") << QStringLiteral("a\n\rb") << QStringLiteral("a\\n\\nb");
    QTest::newRow("CR CR LF") << QStringLiteral("a\r\r\nb") << QStringLiteral("a\\n\\nb");
    QTest::newRow("colon and quotes stay") << QStringLiteral("END:VEVENT \"x\"") << QStringLiteral("END:VEVENT \"x\"");
    QTest::newRow("tab stays") << QStringLiteral("a\tb") << QStringLiteral("a\tb");
    // The literal is in pieces because b, c and d are hexadecimal digits: "\x01b" would be a
    // single escape. The NUL is appended as a QChar.
    QTest::newRow("other controls dropped") << QStringLiteral("a\x01" "b\x1f" "c\x7f" "d") + QChar(0) << QStringLiteral("abcd");
    // The high half is followed by "b" and the low half comes after it, so neither has a partner,
    // though both kinds occur in the text.
    QTest::newRow("lone surrogates dropped") << QStringLiteral("a") + QChar(0xd83d) + QStringLiteral("b") + QChar(0xde00)
                                             << QStringLiteral("ab");
    QTest::newRow("surrogate pair stays") << QStringLiteral("ä€😀") << QStringLiteral("ä€😀");
}

void TestICalDocument::escapeText()
{
    QFETCH(QString, text);
    QFETCH(QString, escaped);
    QCOMPARE(ICalDocument::escapeText(text), escaped);
}

void TestICalDocument::folding_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("lines");
    // Builds a value of exactly so many octets, since "a" takes one.
    const auto a = [](int count) { return QString(count, QLatin1Char('a')); };
    // "SUMMARY:" takes 8 octets; a continuation's space takes one.
    QTest::newRow("75 octets") << a(67) << QStringList{ QStringLiteral("SUMMARY:") + a(67) };
    QTest::newRow("76 octets") << a(68) << QStringList{ QStringLiteral("SUMMARY:") + a(67), QStringLiteral(" a") };
    // The first line holds 8 + 67 octets, the second its space and 74, and the last the remaining
    // 2 of the 143.
    QTest::newRow("151 octets") << a(143) << QStringList{ QStringLiteral("SUMMARY:") + a(67), QStringLiteral(" ") + a(74),
                                                          QStringLiteral(" ") + a(2) };
    // 8 + 66 are 74 octets and "ä" would make 76, so the character moves as a whole and the line
    // stays one octet short. The next rows do the same with three and four octets.
    QTest::newRow("two octets at the limit") << a(66) + QStringLiteral("ä")
                                             << QStringList{ QStringLiteral("SUMMARY:") + a(66), QStringLiteral(" ä") };
    QTest::newRow("three octets at the limit") << a(65) + QStringLiteral("€b")
                                               << QStringList{ QStringLiteral("SUMMARY:") + a(65), QStringLiteral(" €b") };
    QTest::newRow("four octets at the limit") << a(64) + QStringLiteral("😀")
                                              << QStringList{ QStringLiteral("SUMMARY:") + a(64), QStringLiteral(" 😀") };
    // 8 + 63 + 4 are exactly 75, so the character still fits; breaking at 75 instead of after it
    // would be one step too early.
    QTest::newRow("four octets up to the limit") << a(63) + QStringLiteral("😀")
                                                 << QStringList{ QStringLiteral("SUMMARY:") + a(63) + QStringLiteral("😀") };
    // 8 + 22 * 3 are 74 octets, and one more character would make 77. This shows a line filled by
    // characters that never reach the limit exactly.
    QTest::newRow("three-octet characters only") << QString(23, QChar(0x20ac))
                                                 << QStringList{ QStringLiteral("SUMMARY:") + QString(22, QChar(0x20ac)),
                                                                 QStringLiteral(" €") };
    // A fold may part an escape, because a reader joins the lines before it decodes the value.
    // Only the octets of one character have to stay together.
    QTest::newRow("an escape across the limit") << a(66) + QStringLiteral("\\,")
                                                << QStringList{ QStringLiteral("SUMMARY:") + a(66) + QStringLiteral("\\"),
                                                                QStringLiteral(" ,") };
    // A raw line break in a value would start a new content line. appendContentLine writes it as
    // the two characters \n instead, with CR LF as one break.
    QTest::newRow("a line break in a raw value") << QStringLiteral("a\r\nb\rc\nd") << QStringList{ QStringLiteral("SUMMARY:a\\nb\\nc\\nd") };
    QTest::newRow("empty") << QString() << QStringList{ QStringLiteral("SUMMARY:") };
}

void TestICalDocument::folding()
{
    QFETCH(QString, value);
    QFETCH(QStringList, lines);
    // Begins with a line already in the text, to show that appendContentLine adds to it and does
    // not count it towards the length of its own first line.
    QString text = QStringLiteral("BEGIN:VEVENT\r\n");
    ICalDocument::appendContentLine(text, QStringLiteral("SUMMARY"), value);
    QCOMPARE(text, QStringLiteral("BEGIN:VEVENT\r\n") + lines.join(CrLf) + CrLf);
    QCOMPARE(lineProblem(text), QString());
    // Values with line breaks are left out, since they are changed on writing and do not come back
    // as they were.
    if (!value.contains(QLatin1Char('\r')) && !value.contains(QLatin1Char('\n')))
        QCOMPARE(unfoldedLines(text), QStringList({ QStringLiteral("BEGIN:VEVENT"), QStringLiteral("SUMMARY:") + value }));
}

void TestICalDocument::hostileTexts_data()
{
    QTest::addColumn<QString>("tag");
    for (const auto& row : hostileTextRows())
        QTest::newRow(qPrintable(row.first)) << row.first;
}

// User text stays inside its own values, in lines any reader takes, and decodes to itself.
void TestICalDocument::hostileTexts()
{
    QFETCH(QString, tag);
    const QString text = hostileText(tag);
    const QString document = hostileDocument(text).toString();
    QCOMPARE(lineProblem(document), QString());
    const QStringList lines = unfoldedLines(document);
    // 9 header lines, 13 of the event and END:VCALENDAR. A line break that got through unescaped
    // would raise the count.
    QCOMPARE(lines.size(), 23);
    QCOMPARE(lines.at(5), QStringLiteral("NAME:") + ICalDocument::escapeText(text));
    // The row with END:VEVENT in a name would add entries here if its breaks were written as they
    // are. The pattern looks at the start of a line only, so the words may well occur inside a
    // value.
    QCOMPARE(lines.filter(QRegularExpression(QStringLiteral("^(BEGIN|END):"))),
             QStringList({ QStringLiteral("BEGIN:VCALENDAR"), QStringLiteral("BEGIN:VEVENT"), QStringLiteral("END:VEVENT"),
                           QStringLiteral("END:VCALENDAR") }));

    const QJsonObject read = readerResult(QStringLiteral("hostile/") + tag);
    // A CR, an LF and a CR LF are all written as the same escape, so the reader cannot tell them
    // apart and the original is brought to LF before comparing.
    const QString expected = decodedText(text);
    QCOMPARE(read.value(QStringLiteral("name")).toString(), expected);
    QCOMPARE(read.value(QStringLiteral("calname")).toString(), expected);
    const QJsonArray events = read.value(QStringLiteral("events")).toArray();
    QCOMPARE(events.size(), 1);
    const QJsonObject event = events.first().toObject();
    QCOMPARE(event.value(QStringLiteral("summary")).toString(), expected);
    QCOMPARE(event.value(QStringLiteral("description")).toString(), expected);
    QCOMPARE(event.value(QStringLiteral("location")).toString(), expected);
}

// A subscriber recognises every event in the next export by its UID.
void TestICalDocument::stableUids()
{
    QCOMPARE(ICalDocument::uid(m_uidEvents.first()), QStringLiteral("{00000000-0000-4000-8000-000000000001}@veltrane.invalid"));
    QCOMPARE(lineProblem(m_firstExport), QString());
    QCOMPARE(lineProblem(m_secondExport), QString());
    const QStringList first = unfoldedLines(m_firstExport);
    const QStringList second = unfoldedLines(m_secondExport);
    // Compared as lists, so the order of the events has to be the same too.
    QCOMPARE(linesStartingWith(first, QStringLiteral("UID:")), linesStartingWith(second, QStringLiteral("UID:")));
    QCOMPARE(toSet(linesStartingWith(first, QStringLiteral("DTSTAMP:"))), QSet<QString>{ QStringLiteral("DTSTAMP:") + ExportStamp });
    // Shows that the two exports were really made at different times; otherwise equal UIDs would
    // prove little.
    QCOMPARE(toSet(linesStartingWith(second, QStringLiteral("DTSTAMP:"))), QSet<QString>{ QStringLiteral("DTSTAMP:20240301T083030Z") });

    // Collects the UIDs in document order. After a reader failure the list is empty and the
    // comparisons below fail.
    const auto readUids = [this](const QString& id) {
        QStringList uids;
        for (const QJsonValue& event : readerResult(id).value(QStringLiteral("events")).toArray())
            uids.append(event.toObject().value(QStringLiteral("uid")).toString());
        return uids;
    };
    QStringList expected;
    for (const CalendarEvent& event : m_uidEvents)
        expected.append(ICalDocument::uid(event));
    QCOMPARE(readUids(QStringLiteral("uid/first")), expected);
    QCOMPARE(readUids(QStringLiteral("uid/second")), expected);
    // No two events share a UID; a calendar program would take them for one.
    QCOMPARE(toSet(expected).size(), expected.size());
}

void TestICalDocument::copyOnWrite()
{
    const CalendarEvent event = fullDayEvent(1, QDate(2024, 3, 5), 86400);
    const ICalDocument original = makeDocument(QStringLiteral("Team"), { event });
    // Both setters are then used on the copy alone, so a change that reached shared data would
    // show in the original.
    ICalDocument copy = original;
    Calendar other;
    other.setName(QStringLiteral("Andere"));
    copy.setCalendar(other);
    copy.setEvents({});
    QCOMPARE(original.calendar().name(), QStringLiteral("Team"));
    QCOMPARE(original.events().size(), 1);
    QCOMPARE(copy.calendar().name(), QStringLiteral("Andere"));
    QVERIFY(copy.events().isEmpty());
    // The leading CR LF ties the match to the start of a line. Without it "X-WR-CALNAME:Team"
    // would match as well.
    QVERIFY(original.toString().contains(QStringLiteral("\r\nNAME:Team\r\n")));
    QVERIFY(!copy.toString().contains(QStringLiteral("BEGIN:VEVENT")));
}

void TestICalDocument::zoneComponent_data()
{
    QTest::addColumn<QString>("zone");
    QTest::addColumn<int>("year");
    QTest::addColumn<QStringList>("lines");
    // DTSTART is the wall clock just before the change, that is, with the offset of TZOFFSETFROM:
    // summer time begins at 02:00 and ends at 03:00. The year picks the dates, here the last
    // Sundays of March and October 2026.
    QTest::newRow("Berlin") << "Europe/Berlin" << 2026
                            << QStringList{"BEGIN:VTIMEZONE", "TZID:Europe/Berlin", "BEGIN:DAYLIGHT",
                                           "DTSTART:20260329T020000", "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU",
                                           "TZOFFSETFROM:+0100", "TZOFFSETTO:+0200", "TZNAME:CEST", "END:DAYLIGHT",
                                           "BEGIN:STANDARD", "DTSTART:20261025T030000",
                                           "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU", "TZOFFSETFROM:+0200",
                                           "TZOFFSETTO:+0100", "TZNAME:CET", "END:STANDARD", "END:VTIMEZONE"};
    // The second Sunday of March and the first of November.
    QTest::newRow("New York") << "America/New_York" << 2027
                              << QStringList{"BEGIN:VTIMEZONE", "TZID:America/New_York", "BEGIN:DAYLIGHT",
                                             "DTSTART:20270314T020000", "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=2SU",
                                             "TZOFFSETFROM:-0500", "TZOFFSETTO:-0400", "TZNAME:EDT", "END:DAYLIGHT",
                                             "BEGIN:STANDARD", "DTSTART:20271107T020000",
                                             "RRULE:FREQ=YEARLY;BYMONTH=11;BYDAY=1SU", "TZOFFSETFROM:-0400",
                                             "TZOFFSETTO:-0500", "TZNAME:EST", "END:STANDARD", "END:VTIMEZONE"};
    // Without changes there is one STANDARD part from 1970 with the same offset on both sides and
    // no RRULE. The zone's name is its offset, and the year has no influence on the lines.
    QTest::newRow("Kathmandu, no changes") << "Asia/Kathmandu" << 2026
                                           << QStringList{"BEGIN:VTIMEZONE", "TZID:Asia/Kathmandu", "BEGIN:STANDARD",
                                                          "DTSTART:19700101T000000", "TZOFFSETFROM:+0545",
                                                          "TZOFFSETTO:+0545", "TZNAME:+0545", "END:STANDARD",
                                                          "END:VTIMEZONE"};
}

void TestICalDocument::zoneComponent()
{
    QFETCH(QString, zone);
    QFETCH(int, year);
    QFETCH(QStringList, lines);
    QString out;
    // The zone is looked up in the time zone data of the machine, which must therefore know all
    // three ids. As out starts empty, the list is exactly what append writes.
    ICalTimeZone::append(out, QTimeZone(zone.toUtf8()), year);
    QCOMPARE(physicalLines(out), lines);
}

// A weekly series with a zone: DTSTART, DTEND and EXDATE on the zone's wall clock with its TZID,
// UNTIL in UTC, the zone's component before the events; an event without a zone takes the
// document's; a single event and a full-day series stay as they were.
void TestICalDocument::seriesInItsZone()
{
    // 22 December 2026 at 09:00 UTC is 10:00 in Berlin, the wall clock the series keeps.
    CalendarEvent weekly = timedEvent(1, QDateTime(QDate(2026, 12, 22), QTime(9, 0), Qt::UTC), 3600);
    weekly.setTimeZone(QStringLiteral("Europe/Berlin"));
    // 6 April 2027 lies in summer time, so 08:00 UTC is again 10:00 in Berlin and names an
    // occurrence. Repeating at 09:00 UTC would miss it, which is why such a series needs its zone.
    weekly.setRecurrence(makeSet({QStringLiteral("FREQ=WEEKLY;UNTIL=20270601T080000Z")}, {}, {}, {dateFromText("20270406T080000Z")}));
    // Has no zone of its own: 15:00 UTC becomes 10:00 in New York, five hours behind in January.
    CalendarEvent zoneless = timedEvent(2, QDateTime(QDate(2027, 1, 5), QTime(15, 0), Qt::UTC), 1800);
    zoneless.setRecurrence(makeSet({QStringLiteral("FREQ=DAILY;COUNT=3")}));
    const CalendarEvent single = timedEvent(3, QDateTime(QDate(2027, 1, 6), QTime(9, 0), Qt::UTC), 3600);
    ICalDocument document = makeDocument(QStringLiteral("Team"), {weekly, zoneless, single});
    document.setTimeZone(QTimeZone("America/New_York"));
    const QStringList lines = unfoldedLines(document.toString());
    // The document's zone comes first, then the event's; each is written once.
    QCOMPARE(linesStartingWith(lines, QStringLiteral("TZID:")),
             (QStringList{"TZID:America/New_York", "TZID:Europe/Berlin"}));
    QVERIFY(lines.indexOf(QStringLiteral("END:VTIMEZONE")) < lines.indexOf(QStringLiteral("BEGIN:VEVENT")));
    // The semicolon picks the starts that have a parameter. Those inside the zone components have
    // none and are not matched.
    QCOMPARE(linesStartingWith(lines, QStringLiteral("DTSTART;")),
             (QStringList{"DTSTART;TZID=Europe/Berlin:20261222T100000", "DTSTART;TZID=America/New_York:20270105T100000"}));
    QCOMPARE(linesStartingWith(lines, QStringLiteral("DTEND;")),
             (QStringList{"DTEND;TZID=Europe/Berlin:20261222T110000", "DTEND;TZID=America/New_York:20270105T103000"}));
    QCOMPARE(linesStartingWith(lines, QStringLiteral("EXDATE")), QStringList{"EXDATE;TZID=Europe/Berlin:20270406T100000"});
    // The longer prefix keeps out the FREQ=YEARLY rules of the zone components.
    QCOMPARE(linesStartingWith(lines, QStringLiteral("RRULE:FREQ=WEEKLY")), QStringList{"RRULE:FREQ=WEEKLY;WKST=MO;UNTIL=20270601T080000Z"});
    // The components' own DTSTART lines are wall-clock values without a Z, so the filter leaves
    // just the single event, which stays in UTC.
    QCOMPARE(linesStartingWith(lines, QStringLiteral("DTSTART:")).filter(QStringLiteral("Z")),
             QStringList{"DTSTART:20270106T090000Z"});
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc output is included at
// the end because the Q_OBJECT class is defined in this source file and its meta-object code needs
// the full definition.
QTEST_GUILESS_MAIN(TestICalDocument)
#include "tst_icaldocument.moc"
