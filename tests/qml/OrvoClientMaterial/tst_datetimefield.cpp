// The date and time field, typed into as a person would: a German date and a time of day reach
// the DateTimeEvent on Enter and come back in their shown form; text that reads as no date or
// time changes nothing and gets its message at the field. The month calendar beside the date
// sets the day and keeps the time.

#include "support/windowfixture.h"

#include "calendar/datetimeevent.h"
#include "session/dirtyobject.h"
#include "foundation/localclock.h"

namespace {

// The event is a property of the window, so the tests reach it from C++ by name, and the field
// works on that same object. No date is given here, yet init() expects one: a fresh event takes
// its date and time from the clock pinned before. The names of the field's parts, such as
// "due.date", build on the objectName "due".
const QByteArray Window = R"(
import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import OrvoClient 1.0
import OrvoClientMaterial 1.0

ApplicationWindow {
    property DateTimeEvent due: DateTimeEvent {}
    width: 480
    height: 480
    visible: true
    ColumnLayout {
        anchors.fill: parent
        DateTimeField { objectName: "due"; label: "Fällig am"; event: due; withTime: true; Layout.fillWidth: true }
    }
}
)";

// Where a case types only a date or only a time, the other half of the expected value comes from
// here: 14:30 or 5 March 2024. It is also the stored value expected where the typed text is
// rejected.
const QDateTime PinnedNow(QDate(2024, 3, 5), QTime(14, 30), Qt::LocalTime);

} // namespace

class tst_DateTimeField : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void typed_data();
    void typed();
    void emptyDateTakesTheDateAway();
    void pickedInTheCalendar_data();
    void pickedInTheCalendar();

private:
    // Null when the property is missing or holds another type; init() checks this once for each
    // case, so the cases use the pointer unchecked.
    DateTimeEvent* due() const
    {
        return qobject_cast<DateTimeEvent*>(m_window->window()->property("due").value<QObject*>());
    }
    // The key goes to the window and from there to the item with the focus, so Return reaches the
    // field only because typing has left the focus in it.
    void enter(const QString& field, const QString& text)
    {
        m_window->type(field, text);
        QTest::keyClick(m_window->window(), Qt::Key_Return);
    }

    // Made anew for each data row, so that a dirty event or a message from one row can't reach the
    // next.
    std::unique_ptr<WindowFixture> m_window;
};

// The default locale holds for the whole process, so it is set once, before init() opens the first
// window.
void tst_DateTimeField::initTestCase()
{
    // A German desktop: the settings take their language from it, and dates read "3. April 2027".
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
}

void tst_DateTimeField::init()
{
    // The clock has to be pinned before the window is made: the event is created with the window,
    // and the texts checked below are those of the pinned moment.
    LocalClock::setNow(PinnedNow);
    m_window = std::make_unique<WindowFixture>();
    QVERIFY(m_window->openWindow(Window));
    QVERIFY(due());
    QCOMPARE(m_window->text(QStringLiteral("due.date")), QStringLiteral("5. März 2024"));
    QCOMPARE(m_window->text(QStringLiteral("due.time")), QStringLiteral("14:30"));
    QVERIFY2(m_window->accessibilityFaults().isEmpty(), qPrintable(m_window->accessibilityFaults().join(", ")));
}

void tst_DateTimeField::cleanup()
{
    // The window goes first, so that nothing in it still runs when the clock is back at the real
    // time.
    m_window.reset();
    LocalClock::reset();
}

// An empty notice stands for accepted text. typed() also derives the expected dirty state from it,
// so a row without a notice must be one that changes the event.
void tst_DateTimeField::typed_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QDateTime>("stored");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("notice");

    const auto at = [](int y, int mo, int d, int h, int mi) { return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::LocalTime); };
    QTest::newRow("full date") << "due.date" << "3.4.2027" << at(2027, 4, 3, 14, 30) << "3. April 2027" << "";
    // The missing year is filled in from the pinned date, so "3.4." becomes 3 April 2024, and the
    // time stays 14:30.
    QTest::newRow("date without year") << "due.date" << "3.4." << at(2024, 4, 3, 14, 30) << "3. April 2024" << "";
    // Rejected text stays in the field as it was typed, while the event keeps its old value.
    QTest::newRow("unreadable date") << "due.date" << "bald" << PinnedNow << "bald" << "Datum nicht erkannt";
    // The last two digits are the minutes: "930" is read as 9 and 30 and comes back as "09:30".
    QTest::newRow("time without colon") << "due.time" << "930" << at(2024, 3, 5, 9, 30) << "09:30" << "";
    QTest::newRow("time") << "due.time" << "17:05" << at(2024, 3, 5, 17, 5) << "17:05" << "";
    QTest::newRow("hour 25") << "due.time" << "25:00" << PinnedNow << "25:00" << "Uhrzeit nicht erkannt";
}

void tst_DateTimeField::typed()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QDateTime, stored);
    QFETCH(QString, shown);
    QFETCH(QString, notice);

    enter(field, typed);
    QCOMPARE(due()->dateTime(), stored);
    QCOMPARE(m_window->text(field), shown);
    QCOMPARE(m_window->text(field + QStringLiteral(".message")), notice);
    // Rejected text must leave the event unmodified, not just equal in value.
    QCOMPARE(due()->dirtyObject()->dirty(), notice.isEmpty());
}

// The unreadable text comes first so that there is a message for the empty text to clear. An empty
// date is no error: the event becomes invalid, and the time field empties with it.
void tst_DateTimeField::emptyDateTakesTheDateAway()
{
    enter(QStringLiteral("due.date"), QStringLiteral("bald"));
    enter(QStringLiteral("due.date"), QString());
    QVERIFY(!due()->valid());
    QCOMPARE(m_window->text(QStringLiteral("due.date.message")), QString());
    QCOMPARE(m_window->text(QStringLiteral("due.time")), QString());
}

// monthsOn counts the pages to turn, negative for backwards. The day is written as in the object
// names of the calendar's cells, and month is the heading expected after paging.
void tst_DateTimeField::pickedInTheCalendar_data()
{
    QTest::addColumn<QString>("typedBefore");
    QTest::addColumn<int>("monthsOn");
    QTest::addColumn<QString>("day");
    QTest::addColumn<QString>("month");
    QTest::addColumn<QDateTime>("stored");
    QTest::addColumn<QString>("shown");

    const auto at = [](int y, int mo, int d) { return QDateTime(QDate(y, mo, d), QTime(14, 30), Qt::LocalTime); };
    QTest::newRow("day of the shown month") << "" << 0 << "2024-03-20" << "März 2024" << at(2024, 3, 20)
                                            << "20. März 2024";
    // 31 March 2024 is a Sunday, so in weeks that begin on Monday 1 April stands in a row after
    // it. It is picked there without paging, and the heading still reads March.
    QTest::newRow("day of the next month's grid") << "" << 0 << "2024-04-01" << "März 2024" << at(2024, 4, 1)
                                                  << "1. April 2024";
    // Three pages back from March 2024 lead over February and January to December 2023, so the
    // year has to change as well.
    QTest::newRow("paged back over a year end") << "" << -3 << "2023-12-24" << "Dezember 2023" << at(2023, 12, 24)
                                                << "24. Dezember 2023";
    // The rejected "bald" leaves the event on 5 March, so the calendar still opens on March and
    // one page leads to April. The pick then replaces the text and clears its message.
    QTest::newRow("over unreadable text") << "bald" << 1 << "2024-04-30" << "April 2024" << at(2024, 4, 30)
                                          << "30. April 2024";
}

void tst_DateTimeField::pickedInTheCalendar()
{
    QFETCH(QString, typedBefore);
    QFETCH(int, monthsOn);
    QFETCH(QString, day);
    QFETCH(QString, month);
    QFETCH(QDateTime, stored);
    QFETCH(QString, shown);

    // Entering an empty text would take the date away, so an empty column means that the field is
    // not touched.
    if (!typedBefore.isEmpty())
        enter(QStringLiteral("due.date"), typedBefore);
    m_window->click(QStringLiteral("due.pick"));
    QVERIFY(m_window->waitUntilOpened(QStringLiteral("due.picker")));
    // The calendar opens on the event's month with its day selected.
    QCOMPARE(m_window->text(QStringLiteral("due.calendar.month")), QStringLiteral("März 2024"));
    QVERIFY(m_window->item(QStringLiteral("due.calendar.day.2024-03-05"))->property("highlighted").toBool());
    QVERIFY2(m_window->accessibilityFaults().isEmpty(), qPrintable(m_window->accessibilityFaults().join(", ")));
    // For 0 months this names the button for paging back, but the loop then runs no click.
    const QString pageButton = monthsOn > 0 ? QStringLiteral("due.calendar.nextMonth")
                                            : QStringLiteral("due.calendar.previousMonth");
    for (int i = 0; i < std::abs(monthsOn); ++i)
        m_window->click(pageButton);
    QCOMPARE(m_window->text(QStringLiteral("due.calendar.month")), month);

    m_window->click(QStringLiteral("due.calendar.day.") + day);
    // The picker closes by itself after the click; the values are read only once it has closed.
    QTRY_VERIFY(!m_window->isOpen(QStringLiteral("due.picker")));
    QCOMPARE(due()->dateTime(), stored);
    QCOMPARE(m_window->text(QStringLiteral("due.date")), shown);
    QCOMPARE(m_window->text(QStringLiteral("due.date.message")), QString());
    QVERIFY(due()->dirtyObject()->dirty());
}

QTEST_MAIN(tst_DateTimeField)

#include "tst_datetimefield.moc"
