// The small month calendar of the date pickers: the six-week grid of a month, its flags, paging
// and what it shows before a date is chosen.

#include "calendar/compactcalendarbackend.h"
#include "foundation/localclock.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>

namespace {

// "date" of every cell with the flag set.
QStringList datesFlagged(const QJsonObject& content, const QString& flag)
{
    // Dates are collected in cell order, which lets callers check the first one or the exact list
    // as well as the number. A cell without the flag counts as not set.
    QStringList dates;
    for (const QJsonValue& day : content[QStringLiteral("days")].toArray()) {
        if (day[flag].toBool())
            dates << day[QStringLiteral("date")].toString();
    }
    return dates;
}

QJsonArray days(const CompactCalendarBackend& backend)
{
    // Content without a "days" key gives an empty array here, so callers that index into the cells
    // need a month to be set first.
    return backend.content()[QStringLiteral("days")].toArray();
}

} // namespace

// Each test builds its own backend, so the default locale and LocalClock are the only state they
// share.
class tst_CompactCalendarBackend : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void grids_data();
    void grids();
    void february2021();
    void pagingKeepsTheFocus();
    void sameFocusDateChangesNothing();
    void noMonthNoGrid();
};

void tst_CompactCalendarBackend::initTestCase()
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
}

// Qt Test runs this after every test function and data row, even when a comparison failed and
// returned early. The clock set in february2021() therefore cannot reach the tests after it.
void tst_CompactCalendarBackend::cleanup()
{
    LocalClock::reset();
}

// Weeks start on Monday, and the cells before the 1st come from the previous month. August 2021
// starts on a Sunday, so six July days lead, 31 August days follow and 42 - 37 = 5 September days
// close the grid. February 2021 starts on a Monday and has no leading days, which leaves 14 in
// March.
void tst_CompactCalendarBackend::grids_data()
{
    QTest::addColumn<QDate>("focus");
    QTest::addColumn<QString>("month");
    QTest::addColumn<QString>("firstCell");
    QTest::addColumn<QString>("lastCell");
    QTest::addColumn<int>("inMonth");
    QTest::newRow("starts on a Monday") << QDate(2021, 2, 10) << "Februar 2021" << "2021-02-01" << "2021-03-14" << 28;
    QTest::newRow("starts on a Sunday") << QDate(2021, 8, 31) << "August 2021" << "2021-07-26" << "2021-09-05" << 31;
    QTest::newRow("leap February") << QDate(2024, 2, 29) << "Februar 2024" << "2024-01-29" << "2024-03-10" << 29;
    QTest::newRow("over a year end") << QDate(2025, 1, 1) << "Januar 2025" << "2024-12-30" << "2025-02-09" << 31;
}

void tst_CompactCalendarBackend::grids()
{
    QFETCH(QDate, focus);
    QFETCH(QString, month);
    QFETCH(QString, firstCell);
    QFETCH(QString, lastCell);
    QFETCH(int, inMonth);

    CompactCalendarBackend backend;
    backend.setFocusDate(focus);
    QCOMPARE(backend.content()[QStringLiteral("month")].toString(), month);
    const QJsonArray cells = days(backend);
    // Six rows of seven are expected for every month, even for February 2021, whose 28 days would
    // fit into four.
    QCOMPARE(cells.size(), 42);
    QCOMPARE(cells.first()[QStringLiteral("date")].toString(), firstCell);
    QCOMPARE(cells.last()[QStringLiteral("date")].toString(), lastCell);
    QCOMPARE(datesFlagged(backend.content(), QStringLiteral("inFocusMonth")).size(), inMonth);
    // Comparing with a one-element list shows both that the right cell has the focus and that no
    // other cell has it.
    QCOMPARE(datesFlagged(backend.content(), QStringLiteral("focus")), QStringList{focus.toString(Qt::ISODate)});
    // Every cell the day after the one before, labelled with its day of month.
    for (int i = 0; i < cells.size(); ++i) {
        // The expected date is counted from the first cell and not from the neighbouring one, so a
        // skipped or doubled day anywhere in the grid is noticed, also across month and year ends.
        const QDate date = QDate::fromString(firstCell, Qt::ISODate).addDays(i);
        QCOMPARE(cells.at(i)[QStringLiteral("date")].toString(), date.toString(Qt::ISODate));
        QCOMPARE(cells.at(i)[QStringLiteral("label")].toInt(), date.day());
    }
}

void tst_CompactCalendarBackend::february2021()
{
    // One minute before local midnight, the UTC date is already 16 February in zones west of
    // Greenwich. Expecting the 15th as "today" ties the flag to the local date.
    LocalClock::setNow(QDateTime(QDate(2021, 2, 15), QTime(23, 59), Qt::LocalTime));
    CompactCalendarBackend backend;
    // The spies are connected before the date is set, so the single change must give exactly one
    // signal of each kind.
    QSignalSpy content(&backend, &CompactCalendarBackend::contentChanged);
    QSignalSpy focus(&backend, &CompactCalendarBackend::focusDateChanged);
    backend.setFocusDate(QDate(2021, 2, 10));
    QCOMPARE(content.count(), 1);
    QCOMPARE(focus.count(), 1);

    // The grid starts on 1 February, so index 9 is the 10th. The whole cell is compared, which
    // means an added key has to be added here too.
    const QJsonObject cell = days(backend).at(9).toObject();
    const QJsonObject expected{{QStringLiteral("label"), 10},
                               {QStringLiteral("date"), QStringLiteral("2021-02-10")},
                               {QStringLiteral("focus"), true},
                               {QStringLiteral("today"), false},
                               {QStringLiteral("inFocusMonth"), true}};
    QCOMPARE(cell, expected);
    QCOMPARE(datesFlagged(backend.content(), QStringLiteral("today")), QStringList{QStringLiteral("2021-02-15")});
    // From 1 March on the cells are outside the month.
    QCOMPARE(days(backend).at(27)[QStringLiteral("inFocusMonth")].toBool(), true);
    QCOMPARE(days(backend).at(28)[QStringLiteral("date")].toString(), QStringLiteral("2021-03-01"));
    QCOMPARE(days(backend).at(28)[QStringLiteral("inFocusMonth")].toBool(), false);
}

void tst_CompactCalendarBackend::pagingKeepsTheFocus()
{
    CompactCalendarBackend backend;
    backend.setFocusDate(QDate(2021, 2, 10));
    // Created after the focus was set, so the count checked at the end covers paging alone and
    // must stay 0.
    QSignalSpy focus(&backend, &CompactCalendarBackend::focusDateChanged);

    backend.nextMonth();
    QCOMPARE(backend.content()[QStringLiteral("month")].toString(), QStringLiteral("März 2021"));
    // March 2021 also starts on a Monday, so its grid has no February cells. The focus date is
    // still held but no cell can show it.
    QCOMPARE(datesFlagged(backend.content(), QStringLiteral("focus")), QStringList());
    QCOMPARE(datesFlagged(backend.content(), QStringLiteral("inFocusMonth")).size(), 31);
    QCOMPARE(datesFlagged(backend.content(), QStringLiteral("inFocusMonth")).first(), QStringLiteral("2021-03-01"));

    // Two steps back from March lead over February to January: paging starts from the month shown,
    // not from the month of the focus date.
    backend.previousMonth();
    backend.previousMonth();
    QCOMPARE(backend.content()[QStringLiteral("month")].toString(), QStringLiteral("Januar 2021"));
    // January's grid runs to 7 February; the focus lies beyond it.
    QCOMPARE(days(backend).last()[QStringLiteral("date")].toString(), QStringLiteral("2021-02-07"));
    QCOMPARE(datesFlagged(backend.content(), QStringLiteral("focus")), QStringList());

    // Back in February the flag returns without a new setFocusDate(), which shows that the flag is
    // worked out again for each month from the date kept.
    backend.nextMonth();
    QCOMPARE(datesFlagged(backend.content(), QStringLiteral("focus")), QStringList{QStringLiteral("2021-02-10")});
    QCOMPARE(backend.focusDate(), QDate(2021, 2, 10));
    QCOMPARE(focus.count(), 0);
}

void tst_CompactCalendarBackend::sameFocusDateChangesNothing()
{
    CompactCalendarBackend backend;
    backend.setFocusDate(QDate(2021, 2, 10));
    // Paging away first makes the check meaningful: if setting the same date again jumped back to
    // its month, the title would read February.
    backend.nextMonth();
    QSignalSpy content(&backend, &CompactCalendarBackend::contentChanged);
    QSignalSpy focus(&backend, &CompactCalendarBackend::focusDateChanged);
    backend.setFocusDate(QDate(2021, 2, 10));
    QCOMPARE(content.count(), 0);
    QCOMPARE(focus.count(), 0);
    // The shown month stays where paging took it.
    QCOMPARE(backend.content()[QStringLiteral("month")].toString(), QStringLiteral("März 2021"));
}

void tst_CompactCalendarBackend::noMonthNoGrid()
{
    CompactCalendarBackend backend;
    QSignalSpy content(&backend, &CompactCalendarBackend::contentChanged);
    // Before any date is set there is no month to move from, so paging must neither create content
    // nor emit contentChanged.
    backend.nextMonth();
    backend.previousMonth();
    QCOMPARE(backend.content(), QJsonObject());
    QCOMPARE(content.count(), 0);

    backend.setFocusDate(QDate(2021, 2, 10));
    QCOMPARE(content.count(), 1);
    // Setting no date takes the grid away, and paging does not bring one back.
    backend.setFocusDate(QDate());
    QCOMPARE(content.count(), 2);
    QCOMPARE(backend.content(), QJsonObject());
    // After the null date the earlier month must be forgotten as well; otherwise this step would
    // bring up March 2021 and raise the signal count to 3.
    backend.nextMonth();
    QCOMPARE(backend.content(), QJsonObject());
    QCOMPARE(content.count(), 2);
}

QTEST_GUILESS_MAIN(tst_CompactCalendarBackend)
#include "tst_compactcalendarbackend.moc"
