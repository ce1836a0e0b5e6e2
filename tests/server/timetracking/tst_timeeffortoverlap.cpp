// The overlap rule of time efforts in-process: TimeEffortServer::SharedFunctionality::clearSpan
// and adjustTimes on a real session of a test user over a copy of the template database, with
// efforts written as rows and the server clock fixed.

#include "db/database.h"
#include "db/sqltransaction.h"
#include "functions/serverclock.h"
#include "session/session.h"
#include "support/inprocessaccount.h"
#include "support/orvoaccount.h"
#include "support/sqlrows.h"
#include "timetracking/timeeffortserver.h"
#include "timetracking/timeeffortserversharedfunctionality.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace AppServer;
using Shared = TimeEffortServer::SharedFunctionality;

namespace {

// Every time of this test lies on this day; the clock stands at its noon.
const QString Day = QStringLiteral("2026-03-02 ");
const QString Noon = QStringLiteral("12:00:00");

QDateTime at(const QString& time)
{
    return time.isEmpty() ? QDateTime() : Shared::fromDateText(Day + time);
}

QString timeOf(const QDateTime& time)
{
    return time.isNull() ? QString() : time.toUTC().toString(QStringLiteral("hh:mm:ss"));
}

QJsonObject effortObject(const QString& guid, const QString& start, const QString& finish)
{
    QJsonObject effort{{"guid", guid}, {"startDate", Day + start}};
    if (!finish.isEmpty())
        effort.insert("finishDate", Day + finish);
    return effort;
}

} // namespace

class TestTimeEffortOverlap : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void clearSpanDecides_data();
    void clearSpanDecides();
    void adjustTimesSkipsItsOwnEffort();
    void adjustTimesLastNeighbourWins();
    void unusableRequestsFail();

private:
    // An effort of owner on the task "TP" from start to finish (running when finish is empty),
    // with its source link.
    bool addEffort(const QString& label, const QString& owner, const QString& start, const QString& finish);
    // The rows of effort dates: the start and finish rows together.
    int effortRows();

    InProcessAccount m_fixture;
};

void TestTimeEffortOverlap::initTestCase()
{
    OrvoAccount::installApplication();
}

void TestTimeEffortOverlap::init()
{
    QVERIFY(m_fixture.open());
    ServerClock::setNow(at(Noon));
}

void TestTimeEffortOverlap::cleanup()
{
    Database::failStatements(QString(), 0);
    ServerClock::reset();
    m_fixture.close();
    QCOMPARE(Database::lockDepth(), 0);
}

bool TestTimeEffortOverlap::addEffort(const QString& label, const QString& owner, const QString& start,
                                      const QString& finish)
{
    return m_fixture.addEffort(label, owner, QStringLiteral("TP"), Day + start,
                               finish.isEmpty() ? QString() : Day + finish);
}

int TestTimeEffortOverlap::effortRows()
{
    return m_fixture.count(QStringLiteral("field_startdate_data"))
        + m_fixture.count(QStringLiteral("field_finishdate_data"));
}

// existing: "label start finish [owner]" with finish "-" for a running effort and the owner
// "aberg" unless named. own: the label of the effort being stored (empty for a new one);
// reference: what adjustTimes compares starts with (empty: the begin). end empty: a running
// span. expected: "stored <begin>-<end>" (end empty while running), "blocked <labels>" in the
// overlap query's order, or "failed".
void TestTimeEffortOverlap::clearSpanDecides_data()
{
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("own");
    QTest::addColumn<QString>("reference");
    QTest::addColumn<QString>("begin");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QString>("expected");

    const auto row = [](const char* tag, const QStringList& existing, const QString& own, const QString& reference,
                        const QString& begin, const QString& end, const QString& expected) {
        QTest::newRow(tag) << existing << own << reference << begin << end << expected;
    };
    // Closed bounds: a finish at 10:00:00 meets a begin at 10:00:00.
    row("touch at the begin", {"A 09:00:00 10:00:00"}, "", "", "10:00:00", "11:00:00", "stored 10:00:01-11:00:00");
    row("touch at the end", {"A 10:30:00 11:00:00"}, "", "", "10:00:00", "10:30:00", "stored 10:00:00-10:29:59");
    row("59 seconds in the begin minute", {"A 09:00:00 10:00:59"}, "", "", "10:00:00", "11:00:00",
        "stored 10:01:00-11:00:00");
    row("a second apart", {"A 09:00:00 09:59:59"}, "", "", "10:00:00", "11:00:00", "stored 10:00:00-11:00:00");
    row("touch at both ends", {"A 09:00:00 10:00:00", "B 11:00:00 11:30:00"}, "", "", "10:00:00", "11:00:00",
        "stored 10:00:01-10:59:59");
    row("a finish in a later minute blocks", {"A 09:00:00 10:20:00"}, "", "", "10:00:00", "11:00:00", "blocked A");
    row("an effort inside blocks", {"A 10:15:00 10:45:00"}, "", "", "10:00:00", "11:00:00", "blocked A");
    row("a span inside an effort blocks", {"A 09:00:00 11:00:00"}, "", "", "10:00:00", "10:30:00", "blocked A");
    // The effort reaching into the span from before is the owner's last one to start before it,
    // whatever other users started in between.
    row("another user's effort starts in between", {"A 09:00:00 11:00:00", "G 09:30:00 09:40:00 gina"}, "", "",
        "10:00:00", "10:30:00", "blocked A");
    row("the last one before ends before the span", {"A 08:00:00 08:30:00", "B 09:00:00 09:30:00"}, "", "",
        "10:00:00", "11:00:00", "stored 10:00:00-11:00:00");
    // The adjusted span is examined again, so the overlap in the middle still refuses it.
    row("touch at the begin plus an overlap in the middle", {"A 09:00:00 10:00:00", "B 10:15:00 10:45:00"}, "", "",
        "10:00:00", "11:00:00", "blocked B");
    row("two in the way", {"A 10:10:00 10:20:00", "B 10:30:00 10:40:00"}, "", "", "10:00:00", "11:00:00",
        "blocked A,B");
    row("adjusted to inverted", {"A 09:00:00 10:00:50"}, "", "", "10:00:10", "10:00:40", "blocked A");
    row("adjusted to empty", {"A 09:00:00 10:00:29"}, "", "", "10:00:00", "10:00:30", "blocked A");

    // A running effort ends now (noon).
    row("running from 08:00 blocks a span across 08:00", {"R 08:00:00 -"}, "", "", "07:30:00", "08:30:00", "blocked R");
    row("running from 08:00 blocks a span before now", {"R 08:00:00 -"}, "", "", "10:00:00", "11:00:00", "blocked R");
    row("running from 08:00 and a span before it", {"R 08:00:00 -"}, "", "", "07:00:00", "07:59:59",
        "stored 07:00:00-07:59:59");
    row("running from 08:00 touched at its start", {"R 08:00:00 -"}, "", "", "07:00:00", "08:00:00",
        "stored 07:00:00-07:59:59");
    row("running from 08:00 ends now", {"R 08:00:00 -"}, "", "", "12:00:01", "13:00:00", "stored 12:00:01-13:00:00");
    row("running from inside the span", {"R 10:15:00 -"}, "", "", "10:00:00", "11:00:00", "blocked R");

    row("another user's effort never blocks", {"G 09:00:00 11:00:00 gina", "H 07:00:00 - gina"}, "", "", "10:00:00",
        "11:00:00", "stored 10:00:00-11:00:00");

    // A move: the effort is not its own obstacle, and the reference is its stored start.
    row("move over its own span", {"M 10:00:00 11:00:00"}, "M", "10:00:00", "10:30:00", "11:30:00",
        "stored 10:30:00-11:30:00");
    row("move touching a neighbour that started before", {"A 10:00:00 10:30:00", "M 10:40:00 11:00:00"}, "M",
        "10:40:00", "10:30:00", "11:00:00", "stored 10:30:01-11:00:00");
    row("move touching a neighbour that started after the stored start", {"M 08:00:00 09:00:00", "A 10:00:00 10:30:00"},
        "M", "08:00:00", "10:30:00", "11:00:00", "blocked A");

    // Running spans: the toggle's start after a stop at noon, and a resume.
    row("start after a stop at now", {"A 11:00:00 12:00:00"}, "", "", "12:00:00", "", "stored 12:00:01-");
    row("start with nothing near", {"A 09:00:00 10:00:00"}, "", "", "12:00:00", "", "stored 12:00:00-");
    row("resume over a clear stretch", {"S 11:50:00 11:59:30"}, "S", "11:50:00", "11:50:00", "", "stored 11:50:00-");
    row("resume over another effort", {"S 11:00:00 11:20:00", "B 11:30:00 11:40:00"}, "S", "11:00:00", "11:00:00", "",
        "blocked B");

    // A merge keeps K and spans up to the absorbed effort's end (removed before the check).
    row("merged span across a third effort", {"K 09:00:00 09:30:00", "C 09:40:00 09:50:00"}, "K", "09:00:00",
        "09:00:00", "10:30:00", "blocked C");

    row("end not after begin", {}, "", "", "11:00:00", "11:00:00", "failed");
}

void TestTimeEffortOverlap::clearSpanDecides()
{
    QFETCH(QStringList, existing);
    QFETCH(QString, own);
    QFETCH(QString, reference);
    QFETCH(QString, begin);
    QFETCH(QString, end);
    QFETCH(QString, expected);

    for (const QString& line : existing) {
        const QStringList parts = line.split(QLatin1Char(' '));
        const QString finish = parts.at(2) == QLatin1String("-") ? QString() : parts.at(2);
        QVERIFY(addEffort(parts.at(0), parts.value(3, QStringLiteral("aberg")), parts.at(1), finish));
    }
    const int rowsBefore = effortRows();

    QString outcome;
    {
        const std::unique_ptr<Session> user = m_fixture.session("aberg");
        // Inside the writer's transaction, as its callers run it.
        SqlTransaction transaction(m_fixture.db());
        QVERIFY(transaction.isActive());
        Shared shared(user.get());
        const Shared::SpanDecision decision
            = shared.clearSpan(m_fixture.account.guid("aberg"), own.isEmpty() ? QString() : m_fixture.account.guid(own),
                               at(reference), at(begin), at(end));
        QCOMPARE(int(decision.clear) + int(decision.failed) + int(decision.isBlocked()), 1);
        if (decision.clear) {
            QVERIFY(decision.blocking.isEmpty());
            outcome = QStringLiteral("stored %1-%2").arg(timeOf(decision.begin), timeOf(decision.end));
        } else if (decision.failed) {
            QVERIFY(decision.blocking.isEmpty());
            outcome = QStringLiteral("failed");
        } else {
            outcome = QStringLiteral("blocked ") + m_fixture.account.labels(decision.blocking).join(QLatin1Char(','));
        }
        QVERIFY(transaction.commit());
    }
    // Labels in guid order are the overlap query's order.
    if (expected.startsWith(QLatin1String("blocked "))) {
        QStringList labels = expected.mid(8).split(QLatin1Char(','));
        std::sort(labels.begin(), labels.end(),
                  [this](const QString& a, const QString& b) {
                      return m_fixture.account.guid(a).compare(m_fixture.account.guid(b), Qt::CaseInsensitive) < 0;
                  });
        expected = QStringLiteral("blocked ") + labels.join(QLatin1Char(','));
    }
    QCOMPARE(outcome, expected);
    QCOMPARE(effortRows(), rowsBefore);
}

void TestTimeEffortOverlap::adjustTimesSkipsItsOwnEffort()
{
    // The effort's own old span touches both new bounds; it must move neither.
    const QJsonArray efforts{effortObject("own", "09:00:00", "10:00:20"), effortObject("own", "11:00:00", "11:30:00")};
    QDateTime begin;
    QDateTime end;
    QVERIFY(!Shared::adjustTimes("own", at("09:00:00"), at("10:00:00"), at("11:00:00"), begin, end, efforts));
    QCOMPARE(begin, at("10:00:00"));
    QCOMPARE(end, at("11:00:00"));
    // The same objects under another guid do move them.
    QVERIFY(Shared::adjustTimes("new", at("10:00:00"), at("10:00:00"), at("11:00:00"), begin, end, efforts));
    QCOMPARE(begin, at("10:00:21"));
    QCOMPARE(end, at("10:59:59"));
}

void TestTimeEffortOverlap::adjustTimesLastNeighbourWins()
{
    // Both finish in the begin minute; the last listed sets the begin even though it is earlier.
    // A running neighbour has no finish and moves nothing.
    const QJsonArray efforts{effortObject("a", "09:00:00", "10:00:40"), effortObject("b", "09:30:00", "10:00:10"),
                             effortObject("r", "08:00:00", "")};
    QDateTime begin;
    QDateTime end;
    QVERIFY(Shared::adjustTimes(QString(), at("10:00:05"), at("10:00:05"), at("11:00:00"), begin, end, efforts));
    QCOMPARE(begin, at("10:00:11"));
    QCOMPARE(end, at("11:00:00"));
    QVERIFY(!Shared::adjustTimes(QString(), at("10:00:05"), at("10:00:05"), at("11:00:00"), begin, end,
                                 QJsonArray{efforts.at(2)}));
}

void TestTimeEffortOverlap::unusableRequestsFail()
{
    QVERIFY(addEffort("A", "aberg", "10:00:00", "11:00:00"));
    const std::unique_ptr<Session> user = m_fixture.session("aberg");
    Shared shared(user.get());
    for (const auto& span : {qMakePair(at("11:00:00"), at("10:00:00")), qMakePair(QDateTime(), at("10:00:00")),
                             qMakePair(at("10:00:00"), Shared::fromDateText("2026-13-01 00:00:00"))}) {
        const Shared::SpanDecision decision
            = shared.clearSpan(m_fixture.account.guid("aberg"), QString(), QDateTime(), span.first, span.second);
        QVERIFY(decision.failed);
        QVERIFY(!decision.clear);
        QVERIFY(decision.blocking.isEmpty());
    }
    // Without an owner the query would see everybody's efforts.
    QVERIFY(shared.clearSpan(QString(), QString(), QDateTime(), at("10:30:00"), at("10:40:00")).failed);
    // A failing overlap query is neither clear nor blocked.
    Database::failStatements(QStringLiteral("WITH candidate"));
    const Shared::SpanDecision failing
        = shared.clearSpan(m_fixture.account.guid("aberg"), QString(), QDateTime(), at("10:30:00"), at("10:40:00"));
    Database::failStatements(QString(), 0);
    QVERIFY(failing.failed);
    QVERIFY(failing.blocking.isEmpty());
}

QTEST_GUILESS_MAIN(TestTimeEffortOverlap)
#include "tst_timeeffortoverlap.moc"
