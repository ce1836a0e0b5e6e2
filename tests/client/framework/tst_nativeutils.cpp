// NativeUtils as QML calls it, under the German locale with the clock pinned to Thursday,
// 4 March 2021, 12:00 in Berlin. Week numbers, guids, password hashes and MIME types are checked
// against independent tools (GNU date, Python's uuid, openssl, Debian's shared-mime-info), links
// and folders through a recorder in place of the desktop.

#include "framework/filesizeasstring.h"
#include "foundation/localclock.h"
#include "framework/genericmodel.h"
#include "framework/labeledvalue.h"
#include "framework/linkopener.h"
#include "framework/mimeicons.h"
#include "framework/nativeutils.h"

#include <QFile>
#include <QJsonDocument>
#include <QMimeDatabase>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickTextDocument>
#include <QRegularExpression>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <functional>
#include <vector>
#include <memory>

using Call = std::function<QVariant(NativeUtils&)>;
// Lets a std::function be the type of a test column, for addColumn and QFETCH in calls. The macro
// has to stand outside any namespace.
Q_DECLARE_METATYPE(Call)

namespace {

// Noon in the zone the process runs in. Rows that go from UTC to local time expect Berlin's winter
// offset of one hour, such as 23:30 UTC becoming 00:30 the next day.
const QDateTime PinnedNow(QDate(2021, 3, 4), QTime(12, 0), Qt::LocalTime);

// Gives the program's trimmed output, or an empty text if it does not start, crashes, exceeds a
// minute or exits with an error. Callers have to treat an empty result as a failure.
QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning() << program << arguments << process.readAllStandardError();
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// QJsonObject writes its keys in sorted order, so the expected texts list d, dayOfWeek, m, y,
// whatever the order of insertion.
QString compactJson(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// The type Debian's glob table gives a file name: the highest weight, then the longest pattern.
QString debianGlobType(const QString& fileName)
{
    // A line of this table reads weight:type:pattern, with optional flags as a fourth field.
    QFile globs(QStringLiteral("/usr/share/mime/globs2"));
    // An empty text would pass for "no type", which one row expects; this marker matches no row,
    // so a missing table shows.
    if (!globs.open(QIODevice::ReadOnly))
        return QStringLiteral("(no globs2)");
    QString best;
    // Below any weight in the table, so that the first match is taken.
    int bestWeight = -1;
    int bestLength = -1;
    while (!globs.atEnd()) {
        const QString line = QString::fromUtf8(globs.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList fields = line.split(QLatin1Char(':'));
        if (fields.size() < 3)
            continue;
        const int weight = fields.at(0).toInt();
        const QString& glob = fields.at(2);
        // Patterns ignore case unless flagged "cs", which is how Foto.JPG matches the pattern
        // *.jpg.
        const bool caseSensitive = fields.size() > 3 && fields.at(3).contains(QLatin1String("cs"));
        // The converted wildcard is anchored at both ends, so the pattern has to cover the whole
        // file name.
        const QRegularExpression pattern(QRegularExpression::wildcardToRegularExpression(glob),
                                         caseSensitive ? QRegularExpression::NoPatternOption
                                                       : QRegularExpression::CaseInsensitiveOption);
        if (!pattern.match(fileName).hasMatch())
            continue;
        // At equal weight the longer pattern wins: for sicherung.tar.gz, *.tar.gz beats *.gz. If
        // the lengths are equal too, the earlier line stays.
        if (weight > bestWeight || (weight == bestWeight && glob.size() > bestLength)) {
            best = fields.at(1);
            bestWeight = weight;
            bestLength = glob.size();
        }
    }
    return best;
}

// makePassHash twice, by openssl: 128 rounds of SHA-512 on the bytes, Base64, and again. Started
// for all passwords at once, since every round is a process of its own.
std::unique_ptr<QProcess> startOpensslDoublePassHash(const QString& password)
{
    // The digest goes through files because a shell variable cannot hold its zero bytes. Each
    // result is written beside its input and then moved, as writing straight onto the input would
    // empty it before it is read. printf adds no line feed, which would otherwise be hashed, and
    // -w0 keeps the Base64 on one line.
    const QString script = QStringLiteral(
        "set -e; h=\"$1\"; f=$(mktemp)\n"
        "for round in 1 2; do\n"
        "  printf %s \"$h\" > \"$f\"\n"
        "  for i in $(seq 128); do openssl dgst -sha512 -binary \"$f\" > \"$f.next\"; mv \"$f.next\" \"$f\"; done\n"
        "  h=$(base64 -w0 \"$f\")\n"
        "done\n"
        "rm -f \"$f\"; printf %s \"$h\"\n");
    auto process = std::make_unique<QProcess>();
    // After -c and the script, "hash" becomes $0 and the password $1, so the password needs no
    // quoting inside the script.
    process->start(QStringLiteral("bash"), { QStringLiteral("-c"), script, QStringLiteral("hash"), password });
    // The process is still running when returned. The caller has to wait for it before reading,
    // since destroying a running QProcess kills it.
    return process;
}

// The caller owns the object and has to destroy it before the engine, which is why callers declare
// the engine first. Source that does not compile gives null, with the reasons logged.
std::unique_ptr<QObject> createQml(QQmlEngine& engine, const QByteArray& source)
{
    QQmlComponent component(&engine);
    component.setData(source, QUrl());
    std::unique_ptr<QObject> object(component.create());
    if (!object)
        qWarning() << component.errorString();
    return object;
}

} // namespace

// Calls NativeUtils directly, mostly on a new instance per row, and compares with fixed values or
// with the output of a system tool. Around each row init and cleanup pin and release the clock and
// swap the link handler. The default locale and the folder on disk are set once and shared by all
// tests.
class TestNativeUtils : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void colours_data();
    void colours();
    void calls_data();
    void calls();
    void roundISODateTimeToMinutes_data();
    void roundISODateTimeToMinutes();
    void timestampShortText_data();
    void timestampShortText();
    void fileSizeAsString_data();
    void fileSizeAsString();
    void wordCount_data();
    void wordCount();
    void weekNumberOfDateMatchesGnuDate_data();
    void weekNumberOfDateMatchesGnuDate();
    void makeGuidIsARandomUuid();
    void makeRandomString();
    void makeDoublePassHashMatchesOpenssl();
    void mimeIconFollowsDebianTypes_data();
    void mimeIconFollowsDebianTypes();
    void mimeIconsByType_data();
    void mimeIconsByType();
    void openLink_data();
    void openLink();
    void openFolder_data();
    void openFolder();
    void asBase64_data();
    void asBase64();
    void textDocumentStyles();
    void itemTrees();
    void indexOfValueInModel();
    void callsFromQml();

private:
    // Holds Ordner/Vertrag.pdf for openFolder and is deleted together with the test object.
    QTemporaryDir m_dir;
    // Filled by the handler from init and emptied before each row, so openLink and openFolder can
    // compare the whole list.
    QList<QUrl> m_opened;
};

void TestNativeUtils::initTestCase()
{
    // As the program's start does; NativeUtils and fileSizeAsString take the locale when first used.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // The folder tests need real entries on disk; opening the file for writing is enough to create
    // it, empty.
    QVERIFY(m_dir.isValid());
    QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("Ordner")));
    QFile file(m_dir.filePath(QStringLiteral("Ordner/Vertrag.pdf")));
    QVERIFY(file.open(QIODevice::WriteOnly));
}

void TestNativeUtils::init()
{
    // Pinned again for each row, since cleanup lets the clock run.
    LocalClock::setNow(PinnedNow);
    // Nothing a test does reaches the desktop.
    m_opened.clear();
    // Answering true makes a link or folder that gets this far count as opened, so openLink and
    // openFolder return false only for what they refuse themselves.
    LinkOpener::setHandler([this](const QUrl& url) {
        m_opened.append(url);
        return true;
    });
}

void TestNativeUtils::cleanup()
{
    LinkOpener::setHandler({});
    LocalClock::reset();
}

void TestNativeUtils::colours_data()
{
    QTest::addColumn<QColor>("color");
    QTest::addColumn<QString>("qmlString");
    QTest::addColumn<int>("transparentAlpha");

    // The expected alphas fit 70 per cent of the given one, cut to a whole number: 128 gives 89.6
    // and so 89, 255 gives 178.5 and so 178.
    QTest::newRow("half-transparent red") << QColor(255, 0, 0, 128) << "#ff0000" << 89;
    QTest::newRow("opaque") << QColor(0x12, 0xab, 0xef) << "#12abef" << 178;
    QTest::newRow("alpha 100") << QColor(0, 0, 0, 100) << "#000000" << 70;
    // Equal in appearance to plain red but stored in another colour model, so it checks that the
    // result is converted.
    QTest::newRow("hsv colour") << QColor::fromHsv(0, 255, 255) << "#ff0000" << 178;
}

void TestNativeUtils::colours()
{
    QFETCH(QColor, color);
    QFETCH(QString, qmlString);
    QFETCH(int, transparentAlpha);

    NativeUtils utils;
    QCOMPARE(utils.colorToQmlString(color), qmlString);
    // The same digits without the leading #.
    QCOMPARE(utils.colorToString(color), qmlString.mid(1));
    const QColor faded = utils.transparentize(color);
    QCOMPARE(faded.alpha(), transparentAlpha);
    // An RGB colour: equal to its own RGB form, which carries the colour model too.
    QCOMPARE(faded, faded.toRgb());
    // rgb() reports full opacity whatever the alpha, so this compares just red, green and blue.
    QCOMPARE(faded.rgb(), color.rgb());
    // Alpha comes first: 80 is 128, followed by ff0000. The short form in the next line is not
    // expanded but gives an invalid colour.
    QCOMPARE(utils.colorFromArgbString(QStringLiteral("80ff0000")), QColor(255, 0, 0, 128));
    QVERIFY(!utils.colorFromArgbString(QStringLiteral("f00")).isValid());
}

// One row per call and case; the call returns what QML would get (JSON objects as compact text).
void TestNativeUtils::calls_data()
{
    QTest::addColumn<Call>("call");
    QTest::addColumn<QVariant>("expected");

    // Takes the lambda as a Call, so that rows of different lambdas share one column type.
    const auto row = [](const char* tag, Call call, const QVariant& expected) {
        QTest::newRow(tag) << call << expected;
    };
    // The literals contain umlauts, so they are read as UTF-8 and wrapped as the QString that the
    // calls return.
    const auto text = [](const char* s) { return QVariant(QString::fromUtf8(s)); };

    // Dates
    row("currentDate", [](NativeUtils& u) { return QVariant(u.currentDate()); }, QDate(2021, 3, 4));
    row("dateFromText", [](NativeUtils& u) { return QVariant(u.dateFromText("Thu Mar 4 2021")); }, QDate(2021, 3, 4));
    row("dateFromISOString", [](NativeUtils& u) { return QVariant(u.dateFromISOString("2021-03-04")); }, QDate(2021, 3, 4));
    // A day that does not exist is invalid, not carried over to 2 March.
    row("dateFromISOString no such day", [](NativeUtils& u) { return QVariant(u.dateFromISOString("2021-02-30").isValid()); }, false);
    // 23:30 UTC is already 5 March in Berlin; the date is taken from the text without conversion.
    row("dateFromISODateTime keeps the written date",
        [](NativeUtils& u) { return QVariant(u.dateFromISODateTime("2021-03-04T23:30:00Z")); }, QDate(2021, 3, 4));
    // The second argument is what comes back when the input cannot be read.
    row("dateFromUserInput unreadable", [](NativeUtils& u) { return QVariant(u.dateFromUserInput("", QDate(2020, 1, 2))); },
        QDate(2020, 1, 2));
    row("dateToISOString", [](NativeUtils& u) { return QVariant(u.dateToISOString(QDate(2021, 3, 4))); }, text("2021-03-04"));
    row("dateToISOString invalid", [](NativeUtils& u) { return QVariant(u.dateToISOString(QDate())); }, text(""));
    // 2021 has no 29 February, so two days after the 27th is 1 March; the next row has the leap
    // day of 2020.
    row("addDaysToISOString month end", [](NativeUtils& u) { return QVariant(u.addDaysToISOString("2021-02-27", 2)); },
        text("2021-03-01"));
    row("addDaysToISOString leap day", [](NativeUtils& u) { return QVariant(u.addDaysToISOString("2020-02-28", 1)); },
        text("2020-02-29"));
    row("addDaysToISOString backwards", [](NativeUtils& u) { return QVariant(u.addDaysToISOString("2021-01-01", -1)); },
        text("2020-12-31"));
    row("addDaysToISOString unreadable", [](NativeUtils& u) { return QVariant(u.addDaysToISOString("morgen", 1)); }, text(""));
    row("dateToText", [](NativeUtils& u) { return QVariant(u.dateToText(QDate(2021, 3, 4))); }, text("4. März 2021"));
    row("isDateBefore same day", [](NativeUtils& u) { return QVariant(u.isDateBefore("2021-01-01", "2021-01-01")); }, false);
    row("isDateBefore earlier", [](NativeUtils& u) { return QVariant(u.isDateBefore("2020-12-31", "2021-01-01")); }, true);
    // An unreadable date counts as earlier than a real one, so it is "before" as first argument
    // and not as second.
    row("isDateBefore empty first", [](NativeUtils& u) { return QVariant(u.isDateBefore("", "2021-01-01")); }, true);
    row("isDateBefore empty second", [](NativeUtils& u) { return QVariant(u.isDateBefore("2021-01-01", "")); }, false);
    // Days are numbered from Monday = 1 to Sunday = 7. An unreadable date gives 0 in each field.
    row("isoDateObject Sunday", [](NativeUtils& u) { return QVariant(compactJson(u.isoDateObject("2021-03-07"))); },
        text(R"({"d":7,"dayOfWeek":7,"m":3,"y":2021})"));
    row("isoDateObject unreadable", [](NativeUtils& u) { return QVariant(compactJson(u.isoDateObject("nie"))); },
        text(R"({"d":0,"dayOfWeek":0,"m":0,"y":0})"));
    // Counted from the first date to the second, so a second date that lies earlier gives a
    // negative number: from 4 March back to 25 February is -7.
    row("daysToDate backwards", [](NativeUtils& u) { return QVariant(u.daysToDate("2021-03-04", "2021-02-25")); }, -7LL);
    // The leap day of 2020 fell before 4 March, so this year has 365 days.
    row("daysToDate over a year", [](NativeUtils& u) { return QVariant(u.daysToDate("2020-03-04", "2021-03-04")); }, 365LL);
    // Unreadable input gives 0, the same answer as for two equal dates.
    row("daysToDate unreadable", [](NativeUtils& u) { return QVariant(u.daysToDate("2021-03-04", "x")); }, 0LL);
    row("isDateInSameMonthAs", [](NativeUtils& u) { return QVariant(u.isDateInSameMonthAs("2021-03-01", "2021-03-31")); }, true);
    row("isDateInSameMonthAs other year",
        [](NativeUtils& u) { return QVariant(u.isDateInSameMonthAs("2021-03-01", "2020-03-01")); }, false);
    // The month is cut into blocks of seven days from the 1st, whatever the weekday: 7 is still in
    // block 1, 8 starts block 2, and (29 - 1) / 7 + 1 = 5.
    row("weekInMonthOfDate day 7", [](NativeUtils& u) { return QVariant(u.weekInMonthOfDate("2021-03-07")); }, 1);
    row("weekInMonthOfDate day 8", [](NativeUtils& u) { return QVariant(u.weekInMonthOfDate("2021-03-08")); }, 2);
    row("weekInMonthOfDate day 29", [](NativeUtils& u) { return QVariant(u.weekInMonthOfDate("2021-03-29")); }, 5);
    row("weekInMonthOfDate unreadable", [](NativeUtils& u) { return QVariant(u.weekInMonthOfDate("")); }, 0);
    // Follows the pinned clock: ISO week 9 of 2021 began on Monday, 1 March.
    row("weekOfYear", [](NativeUtils& u) { return QVariant(u.weekOfYear()); }, 9);
    row("dayNameByOffset tomorrow", [](NativeUtils& u) { return QVariant(u.dayNameByOffset(1)); }, text("Freitag"));
    // The offset counts days from the pinned Thursday; four back is Sunday, 28 February.
    row("dayNameByOffset last Sunday", [](NativeUtils& u) { return QVariant(u.dayNameByOffset(-4)); }, text("Sonntag"));
    // Three months before March crosses into the previous year.
    row("monthNameByOffset previous year", [](NativeUtils& u) { return QVariant(u.monthNameByOffset(-3)); }, text("Dezember"));
    row("monthNameByOffset now", [](NativeUtils& u) { return QVariant(u.monthNameByOffset(0)); }, text("März"));
    row("standaloneDayName Monday", [](NativeUtils& u) { return QVariant(u.standaloneDayName(1)); }, text("Montag"));
    row("standaloneDayName Sunday", [](NativeUtils& u) { return QVariant(u.standaloneDayName(7)); }, text("Sonntag"));
    // Outside 1 to 7 there is no name, and the text is empty.
    row("standaloneDayName 0", [](NativeUtils& u) { return QVariant(u.standaloneDayName(0)); }, text(""));
    row("standaloneDayName 8", [](NativeUtils& u) { return QVariant(u.standaloneDayName(8)); }, text(""));
    // Worded relative to the pinned clock, for which 5 March is tomorrow.
    row("prettyPrintDate tomorrow", [](NativeUtils& u) { return QVariant(u.prettyPrintDate(QDate(2021, 3, 5))); }, text("Morgen"));
    row("localizedDate", [](NativeUtils& u) { return QVariant(u.localizedDate(QDateTime(QDate(2021, 3, 4), QTime(9, 5)))); },
        text("04.03.21"));

    // Times and date-times
    row("currentDateTime", [](NativeUtils& u) { return QVariant(u.currentDateTime()); }, PinnedNow);
    // The time format is nine digits, hours to milliseconds, without separators; a text of five
    // digits is not read.
    row("isoTimeToText", [](NativeUtils& u) { return QVariant(u.isoTimeToText("093000000")); }, text("09:30"));
    row("isoTimeToText unreadable", [](NativeUtils& u) { return QVariant(u.isoTimeToText("93000")); }, text(""));
    // Each part is held within its own range and nothing is carried over: 25 becomes 23, -3
    // becomes 00 and 75 becomes 59, with 000 for the milliseconds.
    row("timeToISOString clamps", [](NativeUtils& u) { return QVariant(u.timeToISOString(25, -3, 75)); }, text("230059000"));
    row("timeToISOString pads", [](NativeUtils& u) { return QVariant(u.timeToISOString(9, 5, 0)); }, text("090500000"));
    // Typed digits without a colon are understood as 9:30, and the second argument does not come
    // into play.
    row("isoTimeFromUserInput", [](NativeUtils& u) { return QVariant(u.isoTimeFromUserInput("930", "120000000")); },
        text("093000000"));
    row("isoTimeFromIsoDateTime drops milliseconds",
        [](NativeUtils& u) { return QVariant(u.isoTimeFromIsoDateTime("2021-03-04T09:05:07.250")); }, text("090507000"));
    // Unreadable input gives midnight here, whereas isoTimeToText answers with an empty text.
    row("isoTimeFromIsoDateTime unreadable", [](NativeUtils& u) { return QVariant(u.isoTimeFromIsoDateTime("x")); },
        text("000000000"));
    row("localTimeFromUtcString crosses midnight",
        [](NativeUtils& u) { return QVariant(u.localTimeFromUtcString("2021-03-04 23:30:00")); },
        QDateTime(QDate(2021, 3, 5), QTime(0, 30), Qt::LocalTime));
    row("localTimeFromUtcString empty", [](NativeUtils& u) { return QVariant(u.localTimeFromUtcString("").isValid()); }, false);
    // Same input as localTimeFromUtcString, but the result keeps UTC and so stays on 4 March.
    row("dateTimeFromUtcString stays UTC",
        [](NativeUtils& u) { return QVariant(u.dateTimeFromUtcString("2021-03-04 23:30:00").toString(Qt::ISODate)); },
        text("2021-03-04T23:30:00Z"));
    // The offset survives reading and writing; the time is converted neither to UTC nor to local
    // time.
    row("ISO date-time keeps its offset",
        [](NativeUtils& u) { return QVariant(u.dateTimeToISOString(u.dateTimeFromISOString("2021-03-04T10:00:00+02:00"))); },
        text("2021-03-04T10:00:00+02:00"));
    row("isoDateTimeFromTimestamp", [](NativeUtils& u) { return QVariant(u.isoDateTimeFromTimestamp(1614900600)); },
        text("2021-03-04T23:30:00Z"));
    // Carries over the day boundary and keeps the Z: 23:59:30 plus 45 seconds is 00:00:15.
    row("addSecondsToIsoDateTime", [](NativeUtils& u) { return QVariant(u.addSecondsToIsoDateTime("2021-03-04T23:59:30Z", 45)); },
        text("2021-03-05T00:00:15Z"));
    // Berlin's clocks go forward on 28 March 2021, so that day has 23 hours. Adding a day keeps
    // 10:00 on the clock; adding 86400 seconds would give 11:00.
    row("addDaysToIsoDateTime over the clock change",
        [](NativeUtils& u) { return QVariant(u.addDaysToIsoDateTime("2021-03-27T10:00:00", 1)); }, text("2021-03-28T10:00:00"));
    row("dateTimeToTimestamp",
        [](NativeUtils& u) { return QVariant(u.dateTimeToTimestamp(QDateTime(QDate(2021, 3, 4), QTime(0, 0), Qt::UTC))); },
        1614816000LL);
    // The fields are those written in the text; the offset of five hours is not applied.
    row("isoDateTimeObject as written",
        [](NativeUtils& u) { return QVariant(compactJson(u.isoDateTimeObject("2021-03-04T01:02:03+05:00"))); },
        text(R"({"date":{"d":4,"m":3,"y":2021},"time":{"h":1,"m":2,"s":3}})"));
    // An unreadable text gives 0 for the date fields but -1 for the time fields, because 0 is a
    // valid hour.
    row("isoDateTimeObject unreadable", [](NativeUtils& u) { return QVariant(compactJson(u.isoDateTimeObject(""))); },
        text(R"({"date":{"d":0,"m":0,"y":0},"time":{"h":-1,"m":-1,"s":-1}})"));
    // The offset counts here: 12:00+01:00 is 11:00 UTC, one hour after the first time.
    row("secondsFromToISODateTime across zones",
        [](NativeUtils& u) { return QVariant(u.secondsFromToISODateTime("2021-03-04T10:00:00Z", "2021-03-04T12:00:00+01:00")); },
        3600LL);
    row("secondsFromToISODateTime unreadable",
        [](NativeUtils& u) { return QVariant(u.secondsFromToISODateTime("", "2021-03-04T12:00:00")); }, 0LL);
    row("secondsFromToUtcDateTime",
        [](NativeUtils& u) { return QVariant(u.secondsFromToUtcDateTime("2021-03-04 10:00:00", "2021-03-04 09:58:30")); },
        -90LL);
    // This call accepts the form with a blank between date and time; with a T in its place the
    // text is unreadable, and the answer is 0.
    row("secondsFromToUtcDateTime not the wire form",
        [](NativeUtils& u) { return QVariant(u.secondsFromToUtcDateTime("2021-03-04T10:00:00", "2021-03-04 10:00:10")); }, 0LL);
    row("isoDateTimeFromISODate", [](NativeUtils& u) { return QVariant(u.isoDateTimeFromISODate("2021-03-04")); },
        text("2021-03-04T00:00:00Z"));
    // Just the date is exchanged; time of day and offset stay as written.
    row("setDateOfISODateTime",
        [](NativeUtils& u) { return QVariant(u.setDateOfISODateTime("2021-12-24", "2021-03-04T10:15:00+01:00")); },
        text("2021-12-24T10:15:00+01:00"));
    // The new time comes in the nine-digit form, while the date and the Z are kept.
    row("setTimeOfISODateTime",
        [](NativeUtils& u) { return QVariant(u.setTimeOfISODateTime("173000000", "2021-03-04T10:15:00Z")); },
        text("2021-03-04T17:30:00Z"));
    // True goes to the start of the day and false to its last second, 23:59:59, not to the
    // following midnight. A Z is kept, and none is added.
    row("roundISODateTimeToDate down", [](NativeUtils& u) { return QVariant(u.roundISODateTimeToDate("2021-03-04T10:15:00Z", true)); },
        text("2021-03-04T00:00:00Z"));
    row("roundISODateTimeToDate up", [](NativeUtils& u) { return QVariant(u.roundISODateTimeToDate("2021-03-04T10:15:00", false)); },
        text("2021-03-04T23:59:59"));
    // Days are those of UTC: 1614900600 is 23:30 on 4 March, whose start is 1614816000, and one
    // day more is 1614902400. The offset in days defaults to 0.
    row("moveTimestampToStartOfDay next day",
        [](NativeUtils& u) { return QVariant(u.moveTimestampToStartOfDay(1614900600, 1)); }, 1614902400LL);
    row("moveTimestampToStartOfDay same day", [](NativeUtils& u) { return QVariant(u.moveTimestampToStartOfDay(1614900600)); },
        1614816000LL);
    // The two are 1800 seconds apart but lie on either side of midnight UTC, so this counts
    // changes of date, not spans of 24 hours.
    row("daysToTimestamp across UTC midnight", [](NativeUtils& u) { return QVariant(u.daysToTimestamp(1614900600, 1614902400)); },
        1LL);
    // 1 * 3600 + 2 * 60 + 3 = 3723.
    row("secondsIntoDay", [](NativeUtils& u) { return QVariant(u.secondsIntoDay("2021-03-04T01:02:03")); }, 3723LL);
    // An invalid time has -1 for hour, minute and second, and -3600 - 60 - 1 = -3661. A time
    // without a date is already unreadable here.
    row("secondsIntoDay unreadable", [](NativeUtils& u) { return QVariant(u.secondsIntoDay("01:02:03")); }, -3661LL);
    row("localizedDateTime", [](NativeUtils& u) { return QVariant(u.localizedDateTime(QDateTime(QDate(2021, 3, 4), QTime(9, 5)))); },
        text("04.03.21 09:05"));
    row("prettyPrintTimestamp", [](NativeUtils& u) { return QVariant(u.prettyPrintTimestamp(PinnedNow.addSecs(-120))); },
        text("vor 2 Minuten"));
    // Earlier on the same day, so the clock time alone is shown.
    row("prettyPrintMailTimestamp", [](NativeUtils& u) { return QVariant(u.prettyPrintMailTimestamp(PinnedNow.addSecs(-3 * 3600))); },
        text("09:00"));
    row("prettyPrintDaysSince", [](NativeUtils& u) { return QVariant(u.prettyPrintDaysSince(PinnedNow.addDays(-1))); },
        text("vor einem Tag"));

    // Text and numbers
    row("zeroPad 7", [](NativeUtils& u) { return QVariant(u.zeroPad(7)); }, text("07"));
    row("zeroPad 10", [](NativeUtils& u) { return QVariant(u.zeroPad(10)); }, text("10"));
    row("zeroPad 0", [](NativeUtils& u) { return QVariant(u.zeroPad(0)); }, text("00"));
    // German separators: a point between thousands and a comma before the decimals, of which there
    // are two unless the caller says otherwise.
    row("makeLocaleFloat", [](NativeUtils& u) { return QVariant(u.makeLocaleFloat(1234.5)); }, text("1.234,50"));
    row("makeLocaleFloat precision", [](NativeUtils& u) { return QVariant(u.makeLocaleFloat(3.14159, 3)); }, text("3,142"));
    // The query is cut off and the percent codes are decoded as UTF-8.
    row("fileNameFromUrl decodes",
        [](NativeUtils& u) { return QVariant(u.fileNameFromUrl(QUrl("https://h/a/Gr%C3%BC%C3%9Fe%20neu.pdf?x=1"))); },
        text("Grüße neu.pdf"));
    // The #, the blank, the digits and the hyphen go, while the umlaut stays.
    row("cleanHashtag", [](NativeUtils& u) { return QVariant(u.cleanHashtag("#Büro 2024-neu")); }, text("Büroneu"));
    // HTML would fold the two blanks and the line feed into single blanks; here they have to
    // survive, while tags go and entities are decoded.
    row("convertHtmlToPlainText keeps blanks and breaks",
        [](NativeUtils& u) { return QVariant(u.convertHtmlToPlainText("a  b\nc<b>fett</b>&amp;")); }, text("a  b\ncfett&"));
    row("convertHtmlToPlainText paragraphs",
        [](NativeUtils& u) { return QVariant(u.convertHtmlToPlainText("<p>eins</p><p>zwei</p>")); }, text("eins\nzwei"));
    row("toHtmlEscaped", [](NativeUtils& u) { return QVariant(u.toHtmlEscaped("<a href=\"x\">&</a>")); },
        text("&lt;a href=&quot;x&quot;&gt;&amp;&lt;/a&gt;"));
    // The = joining key and value stays, but the one inside the value is encoded, as is the &. The
    // umlaut becomes its two UTF-8 bytes.
    row("toUrlEscaped", [](NativeUtils& u) { return QVariant(u.toUrlEscaped("such text", "a b&c=ä")); },
        text("such%20text=a%20b%26c%3D%C3%A4"));
    // The URL's own query is dropped, and so is an item with an empty key. The plus is encoded
    // because many servers read a bare one as a blank.
    row("makeQueryUrl replaces the query",
        [](NativeUtils& u) {
            return QVariant(u.makeQueryUrl(QUrl("https://h/suche?alt=1"),
                                           QJsonArray { QJsonObject { { "key", "q" }, { "value", "a+b" } },
                                                        QJsonObject { { "key", "" }, { "value", "x" } } })
                                .toString(QUrl::FullyEncoded));
        },
        text("https://h/suche?q=a%2Bb"));
    // Both items with key "t" are kept in array order. An item without a value and an entry that
    // is not an object are skipped.
    row("makeQueryUrl repeated keys in order, incomplete items dropped",
        [](NativeUtils& u) {
            return QVariant(u.makeQueryUrl(QUrl("https://h/"),
                                           QJsonArray { QJsonObject { { "key", "t" }, { "value", "2" } },
                                                        QJsonObject { { "key", "x" } }, QJsonValue(7),
                                                        QJsonObject { { "key", "t" }, { "value", "1" } } })
                                .toString(QUrl::FullyEncoded));
        },
        text("https://h/?t=2&t=1"));
    // An empty list still removes the query the URL came with.
    row("makeQueryUrl without items has no query",
        [](NativeUtils& u) { return QVariant(u.makeQueryUrl(QUrl("https://h/suche?alt=1"), QJsonArray()).hasQuery()); }, false);
}

void TestNativeUtils::calls()
{
    QFETCH(Call, call);
    QFETCH(QVariant, expected);

    NativeUtils utils;
    QCOMPARE(call(utils), expected);
}

void TestNativeUtils::roundISODateTimeToMinutes_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("step");
    QTest::addColumn<QString>("rounded");

    // With a step of 15, seven minutes past go down and eight go up.
    QTest::newRow("below half") << "2021-03-04T10:07:00" << 15 << "2021-03-04T10:00:00";
    QTest::newRow("half rounds up") << "2021-03-04T10:08:00" << 15 << "2021-03-04T10:15:00";
    // With its seconds this time would lie exactly half-way, at 7.5 minutes. They are dropped
    // before rounding, so 52 is 7 past 45 and goes down.
    QTest::newRow("seconds dropped, down") << "2021-03-04T10:52:30" << 15 << "2021-03-04T10:45:00";
    QTest::newRow("seconds dropped, up") << "2021-03-04T10:53:30" << 15 << "2021-03-04T11:00:00";
    // 23:53 goes up to 24:00, which has to come out as midnight of the next day.
    QTest::newRow("into the next day") << "2021-03-04T23:53:10" << 15 << "2021-03-05T00:00:00";
    QTest::newRow("on the step, seconds dropped") << "2021-03-04T10:15:40" << 15 << "2021-03-04T10:15:00";
    QTest::newRow("UTC stays UTC") << "2021-03-04T10:08:00Z" << 15 << "2021-03-04T10:15:00Z";
    // Exactly half a step rounds up.
    QTest::newRow("hour step") << "2021-03-04T10:30:00" << 60 << "2021-03-04T11:00:00";
    QTest::newRow("unreadable") << "10:08" << 15 << "";
    // A step of 0 cannot be divided by, so the answer is empty, as for unreadable input.
    QTest::newRow("no step") << "2021-03-04T10:08:00" << 0 << "";
}

void TestNativeUtils::roundISODateTimeToMinutes()
{
    QFETCH(QString, value);
    QFETCH(int, step);
    QFETCH(QString, rounded);

    QCOMPARE(NativeUtils().roundISODateTimeToMinutes(value, step), rounded);
}

void TestNativeUtils::timestampShortText_data()
{
    QTest::addColumn<qint64>("secondsAgo");
    QTest::addColumn<QString>("text");

    // Less than a minute is shown as one minute, and so is a time in the future, as the last row
    // shows.
    QTest::newRow("30 seconds") << qint64(30) << "1min";
    // Parts of a unit are cut off: 3599 seconds are 59 minutes, and 86399 seconds are 23 hours.
    QTest::newRow("59 minutes") << qint64(59 * 60 + 59) << "59min";
    QTest::newRow("one hour") << qint64(3600) << "1h";
    QTest::newRow("3 hours") << qint64(3 * 3600) << "3h";
    QTest::newRow("almost a day") << qint64(86399) << "23h";
    QTest::newRow("3 days: Monday") << qint64(3 * 86400) << "Mo.";
    // One second short of seven days still shows a weekday, though it is the same one as today;
    // from 604800 seconds on the date takes over.
    QTest::newRow("almost a week: Thursday") << qint64(604799) << "Do.";
    QTest::newRow("a week: date") << qint64(604800) << "25.02.21";
    QTest::newRow("8 days") << qint64(8 * 86400) << "24.02.21";
    QTest::newRow("future") << qint64(-3600) << "1min";
}

void TestNativeUtils::timestampShortText()
{
    QFETCH(qint64, secondsAgo);
    QFETCH(QString, text);

    NativeUtils utils;
    QCOMPARE(utils.timestampShortText(PinnedNow.addSecs(-secondsAgo)), text);
    // An invalid time has no text.
    QCOMPARE(utils.timestampShortText(QDateTime()), QString());
}

void TestNativeUtils::fileSizeAsString_data()
{
    QTest::addColumn<qlonglong>("size");
    QTest::addColumn<QString>("text");

    QTest::newRow("empty") << 0LL << "0 Bytes";
    // The point is the German thousands separator: 1023 bytes, not a fraction.
    QTest::newRow("last byte count") << 1023LL << "1.023 Bytes";
    QTest::newRow("one kB") << 1024LL << "1 kB";
    // Kilobytes are whole numbers rounded up, so one byte over 1024 already shows 2 kB.
    QTest::newRow("rounded up") << 1025LL << "2 kB";
    // The unit is chosen by the byte count before rounding. One byte below a megabyte therefore
    // shows as 1.024 kB.
    QTest::newRow("last kB") << 1048575LL << "1.024 kB";
    QTest::newRow("one MB") << 1048576LL << "1,0 MB";
    QTest::newRow("one and a half MB") << 1572864LL << "1,5 MB";
    QTest::newRow("one GB") << 1073741824LL << "1,0 GB";
    // 536870912 is half of 1073741824, which makes 5.5.
    QTest::newRow("large") << 5LL * 1073741824LL + 536870912LL << "5,5 GB";
}

void TestNativeUtils::fileSizeAsString()
{
    QFETCH(qlonglong, size);
    QFETCH(QString, text);

    QCOMPARE(NativeUtils().fileSizeAsString(size), text);
    // The free function that C++ code calls and the method for QML must give the same text; the
    // leading :: names the free one.
    QCOMPARE(::fileSizeAsString(size), text);
}

void TestNativeUtils::wordCount_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("words");

    QTest::newRow("empty") << "" << 0;
    QTest::newRow("blanks only") << "   " << 0;
    QTest::newRow("first word counts") << "eins zwei drei" << 3;
    QTest::newRow("leading blank") << " eins zwei drei" << 3;
    QTest::newRow("one word") << "Speichern" << 1;
    // A hyphen does not separate words, so this is two words, not three.
    QTest::newRow("hyphen joins") << "E-Mail senden" << 2;
    // A run of whitespace such as CR LF separates once, and the one at the end adds no word.
    QTest::newRow("tabs and lines") << "eins\tzwei\r\ndrei\n" << 3;
    // Unicode spaces separate like a blank: no-break space, em space and the next-line character.
    QTest::newRow("no-break and em spaces") << QStringLiteral("eins\u00a0zwei\u2003drei\u0085vier") << 4;
}

void TestNativeUtils::wordCount()
{
    QFETCH(QString, text);
    QFETCH(int, words);

    NativeUtils utils;
    QCOMPARE(utils.wordCount(text), words);
    // Half a second and more rounds up: one word at two per second is a second.
    QCOMPARE(utils.secondsToRead(text), (words + 1) / 2);
    // The second argument is the reading speed in words per minute, so at 60 each word takes a
    // second.
    QCOMPARE(utils.secondsToRead(text, 60), words);
    // A speed of 0 gives 0 seconds, with no division by it.
    QCOMPARE(utils.secondsToRead(text, 0), 0);
}

void TestNativeUtils::weekNumberOfDateMatchesGnuDate_data()
{
    QTest::addColumn<QString>("isoDate");
    // Mostly days near New Year, where the ISO week can belong to the neighbouring year: 3 January
    // 2021 is still in week 53, and 30 December 2024 is already in week 1.
    for (const char* date : { "2021-01-03", "2021-01-04", "2020-12-31", "2024-12-30", "2015-12-28", "2027-01-01",
                              "2021-03-04", "2026-12-31" })
        QTest::newRow(date) << QString::fromLatin1(date);
}

void TestNativeUtils::weekNumberOfDateMatchesGnuDate()
{
    QFETCH(QString, isoDate);

    const QString gnu = run(QStringLiteral("date"), { QStringLiteral("-d"), isoDate, QStringLiteral("+%V") });
    // run() gives an empty text on failure, which toInt() would turn into 0, the value NativeUtils
    // uses for an unreadable date.
    QVERIFY(!gnu.isEmpty());
    QCOMPARE(NativeUtils().weekNumberOfDate(isoDate), gnu.toInt());
    // A month 13 is unreadable and gives 0, which is no week number.
    QCOMPARE(NativeUtils().weekNumberOfDate(QStringLiteral("2021-13-01")), 0);
}

void TestNativeUtils::makeGuidIsARandomUuid()
{
    NativeUtils utils;
    QSet<QString> seen;
    for (int i = 0; i < 3; ++i) {
        const QString guid = utils.makeGuid();
        // 36 characters of the UUID and two braces.
        QCOMPARE(guid.size(), 38);
        QVERIFY(guid.startsWith(QLatin1Char('{')) && guid.endsWith(QLatin1Char('}')));
        // Python parses the guid with its braces and prints version and canonical text, so one
        // comparison checks the version, the lower case and the place of the hyphens.
        const QString python = run(QStringLiteral("/usr/bin/python3"),
                                   { QStringLiteral("-c"),
                                     QStringLiteral("import uuid,sys; u=uuid.UUID(sys.argv[1]); print(u.version, u)"), guid });
        // Python's canonical text is lower case, without braces.
        QCOMPARE(python, QStringLiteral("4 ") + guid.mid(1, 36));
        seen.insert(guid);
    }
    // A set keeps equal values once, so a repeated guid would leave fewer than three.
    QCOMPARE(seen.size(), 3);
}

void TestNativeUtils::makeRandomString()
{
    NativeUtils utils;
    // \A and \z tie the pattern to the whole text; a $ would let a line feed at the end pass.
    const QRegularExpression hex(QStringLiteral("\\A[0-9a-f]{4,64}\\z"));
    QSet<QString> seen;
    for (int i = 0; i < 20; ++i) {
        const QString text = utils.makeRandomString();
        QVERIFY2(hex.match(text).hasMatch(), qPrintable(text));
        seen.insert(text);
    }
    // Twenty different texts out of twenty calls; a repeat would make the set smaller.
    QCOMPARE(seen.size(), 20);
}

void TestNativeUtils::makeDoublePassHashMatchesOpenssl()
{
    // Plain ASCII, an empty password, which must still be hashed, and one whose characters take
    // several bytes, so that the encoding matters.
    const QStringList passwords = { QStringLiteral("123456"), QString(), QStringLiteral("Pässwort ✓") };
    std::vector<std::unique_ptr<QProcess>> openssl;
    // Started before the first wait, so the scripts run side by side; each starts openssl 2 * 128
    // = 256 times.
    for (const QString& password : passwords)
        openssl.push_back(startOpensslDoublePassHash(password));
    NativeUtils utils;
    for (int i = 0; i < passwords.size(); ++i) {
        QProcess& process = *openssl.at(i);
        QVERIFY(process.waitForFinished(120000));
        // The script stops at the first failing command, so a non-zero code means openssl gave no
        // usable comparison value.
        QCOMPARE(process.exitCode(), 0);
        const QString hash = utils.makeDoublePassHash(passwords.at(i));
        // SHA-512 yields 64 bytes, and Base64 turns each started group of three into four
        // characters: 22 * 4 = 88.
        QCOMPARE(hash.size(), 88);
        QCOMPARE(hash, QString::fromLatin1(process.readAllStandardOutput()));
    }
}

// The expected type is what Debian's glob table says for the name; the icon is the table's, via
// the type or its ancestors.
void TestNativeUtils::mimeIconFollowsDebianTypes_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("debianType");
    QTest::addColumn<QString>("icon");

    // The file name also serves as the row's tag, so a name may appear once.
    const auto row = [](const char* name, const char* type, const char* icon) {
        QTest::newRow(name) << QString::fromUtf8(name) << QString::fromLatin1(type) << QString::fromLatin1(icon);
    };
    row("Bericht.pdf", "application/pdf", "community/file-pdf-box");
    row("Foto.JPG", "image/jpeg", "community/file-image-outline");
    row("bild.png", "image/png", "community/file-image-outline");
    row("notizen.txt", "text/plain", "community/note-text-outline");
    row("index.html", "text/html", "community/note-text-outline");
    row("main.cpp", "text/x-c++src", "community/note-text-outline");
    row("liesmich.md", "text/markdown", "community/note-text-outline");
    row("daten.csv", "text/csv", "community/file-delimited");
    row("archiv.zip", "application/zip", "community/zip-box-outline");
    row("archiv.7z", "application/x-7z-compressed", "community/zip-box-outline");
    row("tabelle.xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", "community/file-excel-outline");
    row("brief.docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document", "community/file-word-outline");
    row("folien.ppt", "application/vnd.ms-powerpoint", "community/file-powerpoint");
    row("film.mp4", "video/mp4", "community/file-video-outline");
    row("film.mkv", "video/x-matroska", "community/file-video-outline");
    row("daten.xml", "application/xml", "community/xml");
    // Shown as XML rather than as a picture.
    row("logo.svg", "image/svg+xml", "community/xml");
    // The type is known, yet neither it nor an ancestor has an icon, so the general file icon is
    // used. mimeIconsByType has the same type with an empty result: the fallback is mimeIcon's,
    // not the table's.
    row("sicherung.tar.gz", "application/x-compressed-tar", "community/file-outline");
    row("setup.exe", "application/x-ms-dos-executable", "community/file-outline");
    // No pattern matches, so the type is empty and the general icon appears.
    row("ohneendung", "", "community/file-outline");
}

void TestNativeUtils::mimeIconFollowsDebianTypes()
{
    QFETCH(QString, fileName);
    QFETCH(QString, debianType);
    QFETCH(QString, icon);

    QVERIFY2(QFile::exists(QStringLiteral("/usr/share/mime/packages/freedesktop.org.xml")), "shared-mime-info missing");
    // Checks the expectation itself against the system's table first, so a changed table is not
    // mistaken for a wrong icon.
    QCOMPARE(debianGlobType(fileName), debianType);
    QCOMPARE(NativeUtils().mimeIcon(fileName), icon);
}

void TestNativeUtils::mimeIconsByType_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("icon");

    QTest::newRow("own entry") << "image/jpeg" << "community/file-image-outline";
    QTest::newRow("through text/plain") << "text/html" << "community/note-text-outline";
    // text/csv also descends from text/plain, so this shows that a type's own entry is taken
    // before its ancestors are asked.
    QTest::newRow("own entry before its ancestor") << "text/csv" << "community/file-delimited";
    QTest::newRow("XML dialect") << "application/rss+xml" << "community/xml";
    // The table answers with an empty text when it finds nothing.
    QTest::newRow("no entry, no ancestor with one") << "application/octet-stream" << "";
    QTest::newRow("ancestors without entries") << "application/x-compressed-tar" << "";
}

void TestNativeUtils::mimeIconsByType()
{
    QFETCH(QString, type);
    QFETCH(QString, icon);

    const QMimeType mimeType = QMimeDatabase().mimeTypeForName(type);
    // An unknown name would give an invalid type; the rows that expect no icon could then pass
    // without testing a real one.
    QVERIFY(mimeType.isValid());
    QCOMPARE(MimeIcons::instance().iconFromMimeType(mimeType), icon);
}

void TestNativeUtils::openLink_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("opened");

    QTest::newRow("https") << "https://www.firma.de/hilfe?x=1" << "https://www.firma.de/hilfe?x=1";
    // A web address without a scheme gets http in front, while the path rows below, which have no
    // scheme either, are refused.
    QTest::newRow("without scheme") << "www.firma.de" << "http://www.firma.de";
    QTest::newRow("mailto") << "mailto:anna@firma.de" << "mailto:anna@firma.de";
    QTest::newRow("file") << "file:///etc/passwd" << "";
    QTest::newRow("javascript") << "javascript:alert(1)" << "";
    QTest::newRow("custom scheme") << "veltrane-run://start" << "";
    QTest::newRow("relative path") << "../Vertrag.pdf" << "";
    QTest::newRow("absolute path") << "/usr/bin/xterm" << "";
    QTest::newRow("empty") << "" << "";
}

void TestNativeUtils::openLink()
{
    QFETCH(QString, link);
    QFETCH(QString, opened);

    // Has to be announced before the call. It also demands the warning: the test fails if a
    // refusal is not logged.
    if (opened.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Link not opened, scheme:")));
    QCOMPARE(NativeUtils().openLink(link), !opened.isEmpty());
    // The list is compared whole, so neither a second opening nor one after a refusal goes
    // unnoticed.
    QCOMPARE(m_opened, opened.isEmpty() ? QList<QUrl>() : QList<QUrl> { QUrl(opened) });
}

void TestNativeUtils::openFolder_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("opened");

    // initTestCase has run before the rows are made, so the folder already exists here.
    const QString folder = m_dir.filePath(QStringLiteral("Ordner"));
    QTest::newRow("directory") << folder << folder;
    QTest::newRow("file opens its folder") << folder + QStringLiteral("/Vertrag.pdf") << folder;
    // The parent folder exists, but a missing file does not lead to it.
    QTest::newRow("missing") << folder + QStringLiteral("/fehlt.pdf") << "";
    // Plain paths are expected; even the URL of an existing folder is refused.
    QTest::newRow("file URL") << QUrl::fromLocalFile(folder).toString() << "";
    QTest::newRow("empty") << "" << "";
}

void TestNativeUtils::openFolder()
{
    QFETCH(QString, path);
    QFETCH(QString, opened);

    QCOMPARE(NativeUtils().openFolder(path), !opened.isEmpty());
    QCOMPARE(m_opened, opened.isEmpty() ? QList<QUrl>() : QList<QUrl> { QUrl::fromLocalFile(opened) });
}

void TestNativeUtils::asBase64_data()
{
    QTest::addColumn<QString>("format");
    // The first bytes of the decoded file. An empty value marks a format that cannot be written.
    QTest::addColumn<QByteArray>("magic");

    QTest::newRow("PNG") << "PNG" << QByteArray("\x89PNG");
    QTest::newRow("JPG") << "JPG" << QByteArray("\xff\xd8\xff");
    QTest::newRow("unknown format") << "NOPE" << QByteArray();
}

void TestNativeUtils::asBase64()
{
    QFETCH(QString, format);
    QFETCH(QByteArray, magic);

    NativeUtils utils;
    // Width and height differ, so swapping them would show.
    QImage image(3, 2, QImage::Format_ARGB32);
    image.fill(Qt::red);
    const QString text = utils.asBase64(image, format);
    if (magic.isEmpty()) {
        QCOMPARE(text, QString());
        return;
    }
    // By default, decoding skips characters outside the Base64 alphabet. With this option they
    // give an empty result, so a prefix or line break in the text would fail the test.
    const QByteArray bytes = QByteArray::fromBase64(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    QVERIFY(bytes.startsWith(magic));
    const QImage decoded = QImage::fromData(bytes);
    // Size is compared but not colour, as JPG does not keep pixel values exactly.
    QCOMPARE(decoded.size(), QSize(3, 2));
    // An image without pixels gives an empty text.
    QCOMPARE(utils.asBase64(QImage(), format), QString());
}

// The stylers replace every block's format by a fixed line height, whatever the block had.
void TestNativeUtils::textDocumentStyles()
{
    QQmlEngine engine;
    // A TextEdit supplies the QQuickTextDocument that the stylers take.
    std::unique_ptr<QObject> edit = createQml(engine, "import QtQuick 2.15\nTextEdit { textFormat: TextEdit.RichText }");
    QVERIFY(edit);
    auto* quickDocument = edit->property("textDocument").value<QQuickTextDocument*>();
    QVERIFY(quickDocument);
    QTextDocument* document = quickDocument->textDocument();
    document->setHtml(QStringLiteral("<p align=\"center\">eins</p><p>zwei</p><p>drei</p>"));
    // Returns the number of blocks if they all have this fixed height and are aligned left,
    // otherwise -1. The count of 3 thus also proves that no block was lost.
    const auto lineHeights = [document](qreal height) {
        int blocks = 0;
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next(), ++blocks) {
            const QTextBlockFormat format = block.blockFormat();
            // The first paragraph starts out centred; finding it left-aligned shows that the
            // format was replaced, not merged.
            if (format.lineHeight() != height || format.lineHeightType() != QTextBlockFormat::FixedHeight
                || format.alignment() != Qt::AlignLeft)
                return -1;
        }
        return blocks;
    };

    NativeUtils utils;
    utils.setTokenizedFieldStyles(quickDocument);
    QCOMPARE(lineHeights(30), 3);

    utils.setDefaultStyleSheetOn(quickDocument, QStringLiteral("b { color: #ff0000 }"));
    // The same three blocks go from 30 to 50, so a later styler overrides an earlier one.
    QCOMPARE(lineHeights(50), 3);
    // The sheet applies to what is set afterwards.
    document->setHtml(QStringLiteral("<b>rot</b>"));
    QCOMPARE(document->begin().begin().fragment().charFormat().foreground().color(), QColor(Qt::red));

    // An empty sheet leaves the installed one.
    utils.setDefaultStyleSheetOn(quickDocument, QString());
    QCOMPARE(document->defaultStyleSheet(), QStringLiteral("b { color: #ff0000 }"));
    // A null document has to be accepted; it is enough that these two calls return.
    utils.setDefaultStyleSheetOn(nullptr, QStringLiteral("b {}"));
    utils.setTokenizedFieldStyles(nullptr);
}

void TestNativeUtils::itemTrees()
{
    // Declared from parent to child, so the items are destroyed child first; the other way round,
    // a parent would delete objects that live on the stack.
    QQuickItem root;
    QQuickItem child(&root);
    QQuickItem grandChild(&child);
    QQuickItem stranger;
    child.setParentItem(&root);
    grandChild.setParentItem(&child);
    child.setObjectName(QStringLiteral("kind"));
    grandChild.setObjectName(QStringLiteral("enkel"));

    NativeUtils utils;
    QCOMPARE(utils.findQmlRoot(&grandChild), &root);
    // An item without a parent is its own root.
    QCOMPARE(utils.findQmlRoot(&stranger), &stranger);
    QCOMPARE(utils.findQmlRoot(nullptr), nullptr);

    // The possible ancestor comes first and the item second. Grandparents count, but an item is
    // not a child of itself.
    QVERIFY(utils.isQmlChildOf(&root, &grandChild));
    QVERIFY(utils.isQmlChildOf(&child, &grandChild));
    QVERIFY(!utils.isQmlChildOf(&grandChild, &root));
    QVERIFY(!utils.isQmlChildOf(&root, &root));
    QVERIFY(!utils.isQmlChildOf(&stranger, &grandChild));
    QVERIFY(!utils.isQmlChildOf(nullptr, &grandChild));
    QVERIFY(!utils.isQmlChildOf(&root, nullptr));

    QObject parent;
    // The parent owns these and deletes them.
    for (const char* name : { "a", "b", "b" })
        (new QObject(&parent))->setObjectName(QLatin1String(name));
    parent.children().at(0)->setParent(parent.children().at(1)); // "a" becomes a grandchild
    (new QObject(parent.children().at(0)))->setObjectName(QStringLiteral("tief"));
    // With "a" moved away, the children are the two called "b", and the first match counts. The
    // search stays on that level, so the deeper names are not found.
    QCOMPARE(utils.findChildObjectIndexByName(&parent, QStringLiteral("b")), 0);
    QCOMPARE(utils.findChildObjectIndexByName(&parent, QStringLiteral("a")), -1);
    QCOMPARE(utils.findChildObjectIndexByName(&parent, QStringLiteral("tief")), -1);
    QCOMPARE(utils.findChildObjectIndexByName(&parent, QStringLiteral("B")), -1);
    QCOMPARE(utils.findChildObjectIndexByName(nullptr, QStringLiteral("b")), -1);
}

void TestNativeUtils::indexOfValueInModel()
{
    NativeUtils utils;
    GenericModel<LabeledValue> model;
    model.setCount(4);
    // An invalid value, a duplicate and a number are mixed in: the search has to pass the first,
    // stop at index 1 of the two equal texts and find the number by its text.
    const QVariantList values = { QVariant(), QString("eins"), 3, QString("eins") };
    for (int i = 0; i < values.size(); ++i)
        static_cast<LabeledValue*>(model.get(i))->setValue(values.at(i));
    QCOMPARE(utils.indexOfValueInModel(&model, QString("eins")), 1);
    QCOMPARE(utils.indexOfValueInModel(&model, QString("3")), 2);
    QCOMPARE(utils.indexOfValueInModel(&model, QString("zwei")), -1);
    // The cast picks the overload for C++ models, which a bare null pointer would not name.
    QCOMPARE(utils.indexOfValueInModel(static_cast<GenericModelBase*>(nullptr), QString("eins")), -1);

    QQmlEngine engine;
    std::unique_ptr<QObject> listModel = createQml(
        engine, "import QtQml.Models 2.15\nListModel {\n ListElement { name: \"a\" }\n"
                " ListElement { name: \"7\" }\n ListElement { name: \"b\" }\n}");
    QVERIFY(listModel);
    // Wrapped the way QML hands over an object, for the overload that takes a QVariant.
    const QVariant qmlModel = QVariant::fromValue(listModel.get());
    QCOMPARE(utils.indexOfValueInModel(qmlModel, QString("b")), 2);
    // The number 7 finds the text "7", so values are compared across types in this overload as
    // well.
    QCOMPARE(utils.indexOfValueInModel(qmlModel, 7), 1);
    QCOMPARE(utils.indexOfValueInModel(qmlModel, 3), -1);
    // Neither a plain text nor an object that is no model can be searched; both give -1 and no
    // error.
    QCOMPARE(utils.indexOfValueInModel(QVariant(QString("b")), QString("b")), -1);
    QObject notAModel;
    QCOMPARE(utils.indexOfValueInModel(QVariant::fromValue(&notAModel), QString("b")), -1);
}

// As views call it: through the context property, with default arguments left out, and the
// overload for QML list models chosen for a ListModel.
void TestNativeUtils::callsFromQml()
{
    QCOMPARE(NativeUtils::instance(), NativeUtils::instance());
    QQmlEngine engine;
    // Has to be set before the object is created, because its bindings are evaluated during
    // creation.
    engine.rootContext()->setContextProperty(QStringLiteral("nativeUtils"), NativeUtils::instance());
    std::unique_ptr<QObject> object = createQml(
        engine, "import QtQml 2.15\nimport QtQml.Models 2.15\nQtObject {\n"
                " property ListModel list: ListModel { ListElement { name: \"a\" } ListElement { name: \"b\" } }\n"
                " property int index: nativeUtils.indexOfValueInModel(list, \"b\")\n"
                " property string icon: nativeUtils.mimeIcon(\"Bericht.pdf\")\n"
                " property int seconds: nativeUtils.secondsToRead(\"eins zwei drei vier\")\n"
                " property string moved: nativeUtils.addDaysToISOString(\"2021-03-04\", 1)\n"
                " property string decimal: nativeUtils.makeLocaleFloat(2.5)\n"
                "}");
    QVERIFY(object);
    QCOMPARE(object->property("index").toInt(), 1);
    QCOMPARE(object->property("icon").toString(), QStringLiteral("community/file-pdf-box"));
    // Four words at the default speed of two per second.
    QCOMPARE(object->property("seconds").toInt(), 2);
    QCOMPARE(object->property("moved").toString(), QStringLiteral("2021-03-05"));
    QCOMPARE(object->property("decimal").toString(), QStringLiteral("2,50"));
}

QTEST_MAIN(TestNativeUtils)
#include "tst_nativeutils.moc"
