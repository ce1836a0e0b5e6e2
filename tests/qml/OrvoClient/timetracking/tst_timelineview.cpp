// The timeline view over a filled backend, without a server: bars, points and skips stand where
// the backend's layout puts them, the overview window pans and zooms the viewport, the step
// buttons walk the bars, and a click on a bar hands on its effort. The cases are in
// tst_timelineview.qml beside this file; "timelineFixture" fills a backend the way the pages'
// fillers do.

#include "foundation/localclock.h"
#include "support/quicktestprogram.h"
#include "timetracking/timelinebackend.h"
#include "timetracking/timelinerow.h"
#include "session/userlistdataitem.h"

#include <QDateTime>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>

#include <algorithm>

// Two rows: Anna with two efforts on the first morning and one three weeks later (the weeks
// between collapse into a skip), and Ben with one effort and a due date on that morning.
class TimelineFixture : public QObject
{
    Q_OBJECT
    /// The first morning, 08:00 local time; the clock stands at 10:30 of it.
    Q_PROPERTY(qint64 base READ base CONSTANT)

public:
    qint64 base() const
    {
        return QDateTime(QDate(2027, 3, 1), QTime(8, 0), Qt::LocalTime).toSecsSinceEpoch();
    }

    Q_INVOKABLE void fill(TimelineBackend* timeline) const
    {
        const qint64 hour = 3600;
        const qint64 b = base();
        timeline->beginAdd();
        TimelineRow* anna = timeline->addRow();
        anna->setSecondsSum(5 * hour);
        anna->user()->setUserGuid(QStringLiteral("{anna}"));
        addBar(anna, b, b + 2 * hour, QStringLiteral("e1"));
        addBar(anna, b + 3 * hour, b + 5 * hour, QStringLiteral("e2"));
        addBar(anna, b + 20 * 24 * hour, b + 20 * 24 * hour + hour, QStringLiteral("e3"));
        TimelineRow* ben = timeline->addRow();
        ben->setSecondsSum(3 * hour);
        ben->user()->setUserGuid(QStringLiteral("{ben}"));
        addBar(ben, b + hour, b + 4 * hour, QStringLiteral("e4"));
        ben->addEvent(0, b + 6 * hour, QStringLiteral("t1"), TimelineSemantics::RelatedType::DueDate, 0,
                      QStringLiteral("Abgabe"), {});

        const qint64 rangeBegin = b - 86400;
        const qint64 rangeEnd = b + 20 * 24 * hour + hour + 86400;
        timeline->autoInsertTimelineSkips(rangeBegin, rangeEnd, std::max<qint64>(691200, (rangeEnd - rangeBegin) / 16));
        timeline->endAdd();
        timeline->setOverviewTimespan(rangeBegin, rangeEnd);
        timeline->setTimespan(rangeBegin, rangeEnd);
    }

private:
    static void addBar(TimelineRow* row, qint64 begin, qint64 end, const QString& guid)
    {
        row->addEvent(begin, end, guid, TimelineSemantics::RelatedType::TimeEffort, 0, QStringLiteral("Arbeit ") + guid,
                      { QStringLiteral("Entwicklung") });
    }
};

class Setup : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable()
    {
        m_program.applicationAvailable();
        LocalClock::setNow(QDateTime::fromSecsSinceEpoch(m_fixture.base() + 150 * 60).toLocalTime());
    }
    void qmlEngineAvailable(QQmlEngine* engine)
    {
        m_program.qmlEngineAvailable(engine);
        engine->rootContext()->setContextProperty(QStringLiteral("timelineFixture"), &m_fixture);
    }
    void cleanupTestCase()
    {
        LocalClock::reset();
        m_program.cleanupTestCase();
    }

private:
    QuickTestProgram m_program;
    TimelineFixture m_fixture;
};

QUICK_TEST_MAIN_WITH_SETUP(timelineview, Setup)

#include "tst_timelineview.moc"
