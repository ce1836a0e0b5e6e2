// One dated fact of an editor: its dirty state, the typed hours, minutes and times, the time
// picker's digit entry, and the JSON form in true UTC. The clock is pinned and CTest runs in
// Europe/Berlin (UTC+1 in winter), so every row reads the same whatever the day.

#include "calendar/datetimeevent.h"
#include "foundation/localclock.h"
#include "session/dirtyobject.h"
#include "support/orvoaccount.h"

#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

namespace {

// The 15 seconds matter: a typed time clears them and a new date keeps them, so the rows can tell
// the two apart.
const QDateTime Pinned(QDate(2024, 3, 5), QTime(14, 30, 15), Qt::LocalTime);

// The text must carry no offset. setTimeSpec() keeps the clock reading and only changes its kind,
// so a text ending in Z would be relabelled rather than converted.
QDateTime local(const char* isoLocal)
{
    QDateTime value = QDateTime::fromString(QString::fromLatin1(isoLocal), Qt::ISODate);
    value.setTimeSpec(Qt::LocalTime);
    return value;
}

} // namespace

// Every test makes its own events; what they share is the pinned clock, from which each new event
// takes its first value.
class tst_DateTimeEvent : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void startsNowAndClean();
    void dirtyOnEffectiveChangesOnly();
    void typedTime_data();
    void typedTime();
    void unreadableTextShowsTheValueAgain_data();
    void unreadableTextShowsTheValueAgain();
    void digitEntry_data();
    void digitEntry();
    void jsonIsTrueUtc();
    void clearAndCopy();
};

void tst_DateTimeEvent::initTestCase()
{
    // The owner type's name comes from the application's entity types.
    OrvoAccount::installApplication();
    LocalClock::setNow(Pinned);
}

void tst_DateTimeEvent::cleanupTestCase()
{
    // The pin is global to the process, so it is taken off again at the end.
    LocalClock::reset();
}

void tst_DateTimeEvent::startsNowAndClean()
{
    DateTimeEvent event;
    QCOMPARE(event.dateTime(), Pinned);
    QCOMPARE(event.dateTime().timeSpec(), Qt::LocalTime);
    QVERIFY(event.valid());
    QVERIFY(!event.dirtyObject()->dirty());
    // The ISO text is local time with seconds and without an offset; timeText leaves the seconds
    // out.
    QCOMPARE(event.isoString(), QStringLiteral("2024-03-05T14:30:15"));
    QCOMPARE(event.timeText(), QStringLiteral("14:30"));
    QCOMPARE(event.object(), &event);
}

void tst_DateTimeEvent::dirtyOnEffectiveChangesOnly()
{
    DateTimeEvent event;
    QSignalSpy changed(&event, &DateTimeEvent::dateTimeChanged);

    // Neither the owner's type nor the typed time is a change of the fact.
    event.setOwnerEntityType(EntitySemantics::EntityTask);
    event.setPendingTimeText(QStringLiteral("09:15"));
    // The setter compares instants: 13:30:15 UTC is 14:30:15 in Berlin, so there is no signal and
    // nothing becomes dirty.
    event.setDateTime(Pinned.toUTC()); // the same instant
    QVERIFY(!event.dirtyObject()->dirty());
    QCOMPARE(changed.count(), 0);

    event.setName(QStringLiteral("Fällig"));
    QVERIFY(event.dirtyObject()->dirty());
    event.dirtyObject()->clear();
    // Setting the value it already has leaves the event clean. Without the clear() before it, the
    // flag from the first call would hide a wrong answer.
    event.setName(QStringLiteral("Fällig"));
    QVERIFY(!event.dirtyObject()->dirty());
    // Only the date moves; the time stays 14:30:15, seconds included.
    event.setDate(QDate(2024, 3, 6));
    QVERIFY(event.dirtyObject()->dirty());
    QCOMPARE(event.dateTime(), local("2024-03-06T14:30:15"));
}

void tst_DateTimeEvent::typedTime_data()
{
    QTest::addColumn<QString>("property");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QDateTime>("expected");

    // From 2024-03-05 14:30:15; seconds are always cleared.
    QTest::newRow("hours") << "hours" << QVariant(9u) << local("2024-03-05T09:30:00");
    // A number out of range does not leave the value alone: the whole time falls to midnight, so
    // the 30 minutes are lost too. Compare hoursText, which refuses 24 and keeps the value.
    QTest::newRow("hours 25") << "hours" << QVariant(25u) << local("2024-03-05T00:00:00");
    QTest::newRow("minutes 60") << "minutes" << QVariant(60u) << local("2024-03-05T00:00:00");
    QTest::newRow("minutesText 07") << "minutesText" << QVariant("07") << local("2024-03-05T14:07:00");
    QTest::newRow("hoursText 08") << "hoursText" << QVariant("08") << local("2024-03-05T08:30:00");
    QTest::newRow("timeText 9:30") << "timeText" << QVariant("9:30") << local("2024-03-05T09:30:00");
    // Without a colon the last two digits are the minutes, so three digits give a one-digit hour:
    // 930 is 9 and 30.
    QTest::newRow("timeText 930") << "timeText" << QVariant("930") << local("2024-03-05T09:30:00");
    QTest::newRow("timeText 0930") << "timeText" << QVariant("0930") << local("2024-03-05T09:30:00");
    // The seconds differ, so the value changes.
    QTest::newRow("timeText 14:30") << "timeText" << QVariant("14:30") << local("2024-03-05T14:30:00");
    // The offset is honoured: 10:00 UTC is 11:00 in Berlin in March, before summer time.
    QTest::newRow("ISOString with offset") << "ISOString" << QVariant("2024-03-05T10:00:00Z")
                                           << local("2024-03-05T11:00:00");
    // An unreadable ISO text empties the value, whereas an unreadable time text keeps it.
    QTest::newRow("ISOString unreadable") << "ISOString" << QVariant("morgen") << QDateTime();
}

void tst_DateTimeEvent::typedTime()
{
    QFETCH(QString, property);
    QFETCH(QVariant, value);
    QFETCH(QDateTime, expected);

    DateTimeEvent event;
    // Sets the value by property name, as a binding would. setProperty() returns false for a name
    // that is not a declared property, so a misspelt row fails here.
    QVERIFY(event.setProperty(property.toLatin1().constData(), value));
    QCOMPARE(event.dateTime(), expected);
    QCOMPARE(event.valid(), expected.isValid());
    // Holds for every row, also for the one that ends without a valid date.
    QCOMPARE(event.dirtyObject()->dirty(), true);
}

void tst_DateTimeEvent::unreadableTextShowsTheValueAgain_data()
{
    QTest::addColumn<QString>("property");
    QTest::addColumn<QString>("text");

    QTest::newRow("minutesText x") << "minutesText" << "x";
    // Hours end at 23; 24 is not read as midnight of the next day.
    QTest::newRow("hoursText 24") << "hoursText" << "24";
    // At most four digits can be split into hours and minutes.
    QTest::newRow("timeText 12345") << "timeText" << "12345";
    QTest::newRow("timeText 25:00") << "timeText" << "25:00";
}

void tst_DateTimeEvent::unreadableTextShowsTheValueAgain()
{
    QFETCH(QString, property);
    QFETCH(QString, text);

    DateTimeEvent event;
    QSignalSpy changed(&event, &DateTimeEvent::dateTimeChanged);
    QVERIFY(event.setProperty(property.toLatin1().constData(), text));
    // The signal comes although the value stayed the same. It makes a bound text field read the
    // value again; without it the field would keep showing the refused text.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(event.dateTime(), Pinned);
    QVERIFY(!event.dirtyObject()->dirty());
}

void tst_DateTimeEvent::digitEntry_data()
{
    QTest::addColumn<QStringList>("keys");
    // The number of digits accepted so far, as returned by the last pushNumberInput().
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("pending");
    QTest::addColumn<QString>("timeAfter");

    // The first digit replaces the shown time by zeros and digits enter from the right, so four of
    // them fill 14:30.
    QTest::newRow("1430") << QStringList{"1", "4", "3", "0"} << 4 << "14:30" << "14:30";
    // Taken as typed; the time then refuses it and stays.
    QTest::newRow("9999") << QStringList{"9", "9", "9", "9"} << 4 << "99:99" << "14:30";
    // The fifth digit starts from four zeros again.
    QTest::newRow("fifth digit") << QStringList{"1", "4", "3", "0", "7"} << 5 << "00:07" << "00:07";
    // A letter, two digits at once and a negative number are all refused. The position stays 0 and
    // the shown 14:30 is not reset to zeros.
    QTest::newRow("no digits") << QStringList{"a", "12", "-1"} << 0 << "14:30" << "14:30";
}

void tst_DateTimeEvent::digitEntry()
{
    QFETCH(QStringList, keys);
    QFETCH(int, position);
    QFETCH(QString, pending);
    QFETCH(QString, timeAfter);

    // The picker starts from the time shown when it takes focus.
    DateTimeEvent event;
    event.setPendingTimeText(event.timeText());
    int typed = 0;
    for (const QString& key : keys)
        typed = event.pushNumberInput(key, typed);
    QCOMPARE(typed, position);
    QCOMPARE(event.pendingTimeText(), pending);

    // The picker hands the typed time over when it loses focus.
    event.setTimeText(event.pendingTimeText());
    QCOMPARE(event.timeText(), timeAfter);
}

void tst_DateTimeEvent::jsonIsTrueUtc()
{
    DateTimeEvent event;
    event.setGuid(QStringLiteral("{e1}"));
    event.setName(QStringLiteral("Fällig"));
    event.setOwner(QStringLiteral("{t1}"));
    event.setOwnerEntityType(EntitySemantics::EntityTask);
    event.setDateTime(local("2024-03-05T14:30:00"));

    const QJsonObject json = event.toJson();
    // 14:30 in Berlin in March is 13:30 UTC, marked by the Z. The owner's type is written as its
    // name, not as its number.
    QCOMPARE(json, QJsonObject({{"guid", "{e1}"},
                                {"name", "Fällig"},
                                {"ownerGuid", "{t1}"},
                                {"ownerType", "task"},
                                {"dateTime", "2024-03-05T13:30:00Z"}}));

    DateTimeEvent read;
    read.fromJson(json);
    QCOMPARE(read.dateTime(), local("2024-03-05T14:30:00"));
    // Equality alone would accept a UTC value, so the conversion back to local time is checked
    // separately.
    QCOMPARE(read.dateTime().timeSpec(), Qt::LocalTime);
    QCOMPARE(read.ownerEntityType(), EntitySemantics::EntityTask);
    QCOMPARE(read.toJson(), json);

    // Missing keys read as empty; an unknown type is none.
    read.fromJson(QJsonObject{{"ownerType", "nothing"}});
    QCOMPARE(read.guid(), QString());
    QCOMPARE(read.ownerEntityType(), EntitySemantics::EntityType(0));
    QVERIFY(!read.valid());
}

void tst_DateTimeEvent::clearAndCopy()
{
    DateTimeEvent event;
    event.setName(QStringLiteral("Start"));
    event.pushNumberInput(QStringLiteral("7"), 0);
    event.clear();
    QCOMPARE(event.name(), QString());
    QVERIFY(!event.valid());
    // clear() leaves the typed digits alone: a 7 at position 0 gave 00:07, and that is still
    // pending.
    QCOMPARE(event.pendingTimeText(), QStringLiteral("00:07"));
    // A date on an empty value starts at midnight.
    event.setDate(QDate(2024, 4, 3));
    QVERIFY(event.valid());
    QCOMPARE(event.dateTime(), local("2024-04-03T00:00:00"));

    DateTimeEvent other;
    other.setName(QStringLiteral("Ende"));
    // On 1 May Berlin is at UTC+2, so 08:00 UTC is copied as 10:00 local time.
    other.setDateTime(QDateTime(QDate(2024, 5, 1), QTime(8, 0), Qt::UTC));
    event.copy(&other);
    QCOMPARE(event.name(), QStringLiteral("Ende"));
    QCOMPARE(event.dateTime(), local("2024-05-01T10:00:00"));
    // copy() takes the fact but not the other event's typed time.
    QCOMPARE(event.pendingTimeText(), QStringLiteral("00:07"));

    QSignalSpy changed(&event, &DateTimeEvent::nameChanged);
    // Copying from null changes nothing and emits nothing, rather than clearing the event.
    event.copy(nullptr);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(event.name(), QStringLiteral("Ende"));
}

// Runs with a QCoreApplication only, so no display is needed.
QTEST_GUILESS_MAIN(tst_DateTimeEvent)

#include "tst_datetimeevent.moc"
