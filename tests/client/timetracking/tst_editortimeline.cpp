// The schedule row of the task and project editors' timelines, without a server: where the
// estimate block lies for a planned start, a due date and an estimated duration, on a clock
// pinned to Thursday 20 November 2025, 13:00 in Berlin. The editors hold no efforts here.

#include "calendar/datetimeevent.h"
#include "foundation/localclock.h"
#include "framework/genericmodel.h"
#include "projects/openproject.h"
#include "projects/projectoverviewbackend.h"
#include "tasks/opentask.h"
#include "tasks/taskoverviewbackend.h"
#include "timetracking/timelinebackend.h"
#include "timetracking/timelineevent.h"
#include "timetracking/timelinerow.h"

#include <QTest>

namespace {

// The offsets in this file count from this moment, and init() pins LocalClock to it, so the
// backends and the expected texts share one "now".
const QDateTime Now(QDate(2025, 11, 20), QTime(13, 0));
// Marks an absent date in the int columns. It must stay outside the offsets the rows use, which
// run from -10 to 8.
constexpr int NoDate = 1000;

// An invalid QDateTime stands for "no date"; otherwise -2 gives 11:00 on the pinned day.
QDateTime hoursFromNow(int hours)
{
    return hours == NoDate ? QDateTime() : Now.addSecs(hours * 3600);
}

// "begin-end" of the estimate block and "start|due" of the points, in hours from now.
QString schedule(const TimelineBackend& timeline)
{
    // Any count but one is returned as text, so at(0) is not reached on an empty list and a
    // mismatch shows the count found.
    if (timeline.timelineRows()->rowCount() != 1)
        return QStringLiteral("rows: %1").arg(timeline.timelineRows()->rowCount());
    const auto* row = qobject_cast<TimelineRow*>(timeline.timelineRows()->at(0));
    const qint64 now = Now.toSecsSinceEpoch();
    QStringList parts;
    for (int i = 0; i < row->timelineEvents()->rowCount(); ++i) {
        const auto* bar = qobject_cast<TimelineEvent*>(row->timelineEvents()->at(i));
        // Integer division to hours loses nothing for blocks on whole hours, which is how plan()
        // states its input.
        parts << QStringLiteral("%1..%2").arg((bar->beginTimestamp() - now) / 3600).arg((bar->endTimestamp() - now) / 3600);
    }
    for (int i = 0; i < row->specificTimeEvents()->rowCount(); ++i) {
        const auto* point = qobject_cast<TimelineEvent*>(row->specificTimeEvents()->at(i));
        // A begin timestamp of 0 marks the due point, whose time is then read from its end.
        parts << (point->beginTimestamp() != 0 ? QStringLiteral("start %1").arg((point->beginTimestamp() - now) / 3600)
                                               : QStringLiteral("due %1").arg((point->endTimestamp() - now) / 3600));
    }
    return row->description() + QLatin1Char(' ') + parts.join(QStringLiteral(", "));
}

// Must run before populateTimeline(), which builds the row from these values. The duration is set
// in seconds, so 4 hours become 14400.
template<class Overview>
void plan(Overview* overview, int start, int due, int durationHours)
{
    overview->setEstimatedDuration(durationHours * 3600);
    overview->estimatedStartDate()->setDateTime(hoursFromNow(start));
    overview->dueDate()->setDateTime(hoursFromNow(due));
}

} // namespace

// Each row plans one editor through plan(), lets it fill a TimelineBackend and compares the text
// that schedule() makes of the result. init() and cleanup() run around every data row, so the
// pinned clock does not outlast a row, even a failing one.
class tst_EditorTimeline : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { LocalClock::setNow(Now); }
    void cleanup() { LocalClock::reset(); }

    void scheduleRow_data();
    void scheduleRow();
};

void tst_EditorTimeline::scheduleRow_data()
{
    QTest::addColumn<QString>("editor");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("due");
    QTest::addColumn<int>("duration");
    QTest::addColumn<QString>("expected");

    for (const QString editor : {"task", "project"}) {
        // Returns the row with its editor column already filled; the caller streams the other four
        // values in column order.
        const auto row = [&editor](const char* tag) -> QTestData& {
            return QTest::newRow(qPrintable(editor + ": " + tag)) << editor;
        };
        // Counting back from the due date would give -6..-2; the block is expected to begin at now
        // instead.
        row("due 2 h ago, 4 h estimated: from now") << NoDate << -2 << 4 << QString("Zeitplan 0..4, due -2");
        row("due in 5 h: ends at the due date") << NoDate << 5 << 4 << QString("Zeitplan 1..5, due 5");
        // Here the block does stay in the past: -10 minus 4 hours is -14.
        row("due 10 h ago: ends at the due date") << NoDate << -10 << 4 << QString("Zeitplan -14..-10, due -10");
        row("start in 3 h") << 3 << NoDate << 4 << QString("Zeitplan 3..7, start 3");
        // A zero duration leaves no block, so the text goes straight from the description to the
        // points.
        row("no estimate: points only") << 3 << 8 << 0 << QString("Zeitplan start 3, due 8");
    }
    // Without efforts the task's estimate starts no earlier than now; the project's always at
    // the planned start.
    QTest::newRow("task: start 10 h ago") << QString("task") << -10 << NoDate << 4 << QString("Zeitplan 0..4, start -10");
    QTest::newRow("project: start 10 h ago") << QString("project") << -10 << NoDate << 4 << QString("Zeitplan -10..-6, start -10");
    // An estimate alone has no place in time, so no row is expected despite the 4 hours.
    QTest::newRow("task: no plan") << QString("task") << NoDate << NoDate << 4 << QString("rows: 0");
    QTest::newRow("project: no plan") << QString("project") << NoDate << NoDate << 4 << QString("rows: 0");
}

void tst_EditorTimeline::scheduleRow()
{
    QFETCH(QString, editor);
    QFETCH(int, start);
    QFETCH(int, due);
    QFETCH(int, duration);
    QFETCH(QString, expected);

    TimelineBackend timeline;
    OpenTask task;
    OpenProject project;
    if (editor == QLatin1String("task")) {
        plan(task.overviewBackend(), start, due, duration);
        task.populateTimeline(&timeline);
    } else {
        plan(project.overviewBackend(), start, due, duration);
        project.populateTimeline(&timeline);
    }
    // QCOMPARE leaves the function on a mismatch, so the range below is checked only once the text
    // is right.
    QCOMPARE(schedule(timeline), expected);
    if (expected == QLatin1String("rows: 0")) {
        // Nothing at all: three days either side of today.
        QCOMPARE(timeline.overviewBeginTime(), QDateTime(Now.date().addDays(-3), QTime(0, 0)).toSecsSinceEpoch());
        // The last day counts in full: the range runs from 17 November 00:00:00 to 23 November
        // 23:59:59, seven calendar days.
        QCOMPARE(timeline.overviewEndTime(), QDateTime(Now.date().addDays(3), QTime(23, 59, 59)).toSecsSinceEpoch());
    }
}

QTEST_MAIN(tst_EditorTimeline)
#include "tst_editortimeline.moc"
