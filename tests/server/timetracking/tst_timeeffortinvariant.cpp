// A seeded run of random effort requests over the wire, and what must hold after it: no owner has
// two efforts that share a second, and every effort keeps exactly one source link. A real server
// on 127.0.0.1 with the task account; "gina" (rights everywhere) and "aberg" (a context right on
// P) create, move, toggle and merge their efforts on tasks below P, the server clock moving
// forward between requests so that efforts start, stop and resume. The spans are drawn near the
// user's own efforts, so many collide or touch them within a minute. Refusals are expected
// (collisions, spans after now, merges across another effort); the run counts the answered codes
// of each function and needs some of every kind to succeed.
//
// The seed is fixed and printed. VELTRANE_INVARIANT_SEED and VELTRANE_INVARIANT_OPS replay another
// run or a shorter one when a failure is being cut down; a failed check prints the requests that
// touched the efforts it names. toggleInTheSecondOfASwitch keeps, as a short case of its own, the
// sequence to which a failing run (seed 3) was cut down.

#include "db/database.h"
#include "db/orvosqlquery.h"
#include "functions/serverclock.h"
#include "support/taskserverfixture.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QMap>
#include <QRandomGenerator>
#include <QTest>

using namespace AppServer;

namespace {

constexpr quint32 DefaultSeed = 20261214;
constexpr int DefaultOperations = 1000;
const QString Module = QStringLiteral("TimeEffortServer");
const QString Create = QStringLiteral("TimeEffortCreate");
const QString Move = QStringLiteral("TimeEffortMove");
const QString Toggle = QStringLiteral("TimeEffortToggle");
const QString Merge = QStringLiteral("TimeEffortMerge");
const QStringList Functions{Create, Move, Toggle, Merge};
const QStringList Trackers{"gina", "aberg"};
// Tasks below P, which both trackers may read; TP2 lies two projects deeper.
const QStringList Sources{"TP", "TP2", "W1", "W2", "W3"};
const QString DateFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");
const QDateTime Start(QDate(2026, 6, 1), QTime(8, 0), Qt::UTC);

QString text(const QDateTime& time)
{
    return time.toUTC().toString(DateFormat);
}

// Date and time read apart and joined as UTC, so the test's time zone never shifts them.
QDateTime timeOf(const QString& text)
{
    return QDateTime(QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd")),
                     QTime::fromString(text.mid(11), QStringLiteral("hh:mm:ss")), Qt::UTC);
}

quint32 seedFromEnvironment()
{
    bool ok = false;
    const quint32 seed = qEnvironmentVariable("VELTRANE_INVARIANT_SEED").toUInt(&ok);
    return ok ? seed : DefaultSeed;
}

int operationsFromEnvironment()
{
    bool ok = false;
    const int count = qEnvironmentVariableIntValue("VELTRANE_INVARIANT_OPS", &ok);
    return ok && count > 0 ? count : DefaultOperations;
}

} // namespace

class TestTimeEffortInvariant : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    // In this order: the run, then the checks of what it left.
    void randomRun();
    void noOwnerHasOverlappingEfforts();
    void everyEffortHasOneSourceLink();
    // The shortest sequence that broke the invariant in seeded runs, as a case of its own.
    void toggleInTheSecondOfASwitch();

private:
    // One stored effort of a tracker as the run sees it; finish is null while it runs, source
    // is the label of its source object.
    struct Effort
    {
        QString guid;
        QDateTime start;
        QDateTime finish;
        QString source;
    };

    // The user's live efforts by start.
    QList<Effort> effortsOf(const QString& user);
    // One random request of the function by user.
    void create(const QString& user);
    void move(const QString& user);
    void toggle(const QString& user);
    void merge(const QString& user);
    RawAnswer send(const QString& user, const QString& function, const QVariantMap& params);

    void advanceClock();
    const Effort& pick(const QList<Effort>& efforts) { return efforts.at(m_random.bounded(efforts.size())); }
    // A label, which the fixture sends as its guid.
    QString randomSource() { return Sources.at(m_random.bounded(Sources.size())); }
    // Seconds from a bound to a neighbouring one: the same second, or within about a minute.
    int touchOffset() { return m_random.bounded(4) == 0 ? 0 : m_random.bounded(60); }
    // The bound of an effort that a running one reaches now.
    static QDateTime finishOf(const Effort& effort)
    {
        return effort.finish.isValid() ? effort.finish : ServerClock::nowUtc();
    }
    // The statement of the live efforts (of one owner when given) with their closed spans.
    QString liveEfforts(const QString& ownerGuid = QString()) const;
    // "guid|guid|start|finish|start|finish" of each pair of one owner's efforts that share a second.
    QStringList overlappingPairs(const QString& ownerGuid = QString()) const;
    // The requests of the run that named one of the guids, for a failure's message.
    QString requestsNaming(const QStringList& guids) const;

    TaskServerFixture m_fixture;
    QRandomGenerator m_random;
    // Function -> answered code ("5 blocked": refused with "blockingEfforts") -> count.
    QMap<QString, QMap<QString, int>> m_tally;
    QStringList m_log;
    bool m_ran = false;
    int m_serial = 0;
    // Creates stored with a bound moved off a neighbour.
    int m_adjustedCreates = 0;
};

void TestTimeEffortInvariant::initTestCase()
{
    if (const char* missing = TestServerSetup::missingTools(true))
        QSKIP(missing);
    // The server's debug lines of a thousand requests would pass QtTest's limit of messages,
    // which then swallows the run's tallies and the failure reports too.
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    m_fixture.setup.module = Module;
    m_fixture.setup.markerModule = QStringLiteral("TaskServer");
    m_fixture.setup.sessions = QStringList{"admin"} + Trackers;
    QVERIFY(m_fixture.start([](Database* db, TaskAccount& account) {
        const qint32 tag = 3;
        if (!account.addEntity(db, QStringLiteral("billing"), tag))
            return false;
        for (const QString& task : {QStringLiteral("W1"), QStringLiteral("W2"), QStringLiteral("W3")}) {
            if (!account.addEntity(db, task, TaskAccount::TaskType) || !account.addChild(db, QStringLiteral("P"), task))
                return false;
        }
        return true;
    }));
}

void TestTimeEffortInvariant::cleanupTestCase()
{
    ServerClock::reset();
    m_fixture.stop();
}

QList<TestTimeEffortInvariant::Effort> TestTimeEffortInvariant::effortsOf(const QString& user)
{
    // The source is the effort link of context 0; a tag's link carries the source as context.
    OrvoSqlQuery query(m_fixture.database());
    query.prepare(QStringLiteral(
        "SELECT e.guid, s.field_value, f.field_value, src.guid FROM entity_data e"
        " JOIN types_entity t ON t.id = e.entity_type AND t.entity_type = 'timeEffort'"
        " JOIN entity_data c ON c.entity_id = e.creator AND c.guid = ?"
        " JOIN field_startdate_data s ON s.entity_id = e.entity_id"
        " LEFT JOIN field_finishdate_data f ON f.entity_id = e.entity_id"
        " LEFT JOIN field_relative_data r ON r.field_value_id = e.entity_id AND r.field_context_id = 0"
        "  AND r.field_option_id IN (SELECT id FROM field_relative_options WHERE field_value = 'effort')"
        " LEFT JOIN entity_data src ON src.entity_id = r.entity_id"
        " WHERE e.deleted = 0 ORDER BY s.field_value, e.entity_id"));
    query.addBindValue(m_fixture.guid(user));
    QList<Effort> efforts;
    if (!query.exec()) {
        qWarning() << "efforts of" << user << "not read";
        return efforts;
    }
    while (query.next()) {
        const QString finish = query.value(2).toString();
        efforts.append({query.value(0).toString(), timeOf(query.value(1).toString()),
                        finish.isEmpty() ? QDateTime() : timeOf(finish),
                        m_fixture.account.labelOf(query.value(3).toString())});
    }
    return efforts;
}

RawAnswer TestTimeEffortInvariant::send(const QString& user, const QString& function, const QVariantMap& params)
{
    const RawAnswer answer = m_fixture.ask(user, function, params);
    QString code = QString::number(answer.code);
    if (answer.code == 5 && answer.data.contains(QStringLiteral("blockingEfforts")))
        code += QStringLiteral(" blocked");
    ++m_tally[function][code];
    QStringList shown;
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        shown << it.key() + QLatin1Char('=') + it.value().toString();
    m_log << QStringLiteral("#%1 now %2 %3 %4 {%5} -> %6 %7")
                 .arg(m_serial)
                 .arg(text(ServerClock::nowUtc()), user, function, shown.join(QStringLiteral(", ")), code,
                      answer.data.value(QStringLiteral("guid")).toString());
    // No answer in time is a fault of its own; refusals are part of the run.
    if (answer.code < 0)
        QTest::qFail(qPrintable(QStringLiteral("no answer: ") + m_log.last()), __FILE__, __LINE__);
    return answer;
}

void TestTimeEffortInvariant::advanceClock()
{
    // Many requests within one second or one minute, some right around the resume window's
    // 60 seconds, the rest minutes apart.
    const int roll = m_random.bounded(100);
    const int seconds = roll < 20 ? 0
        : roll < 50               ? m_random.bounded(1, 60)
        : roll < 60               ? m_random.bounded(59, 63)
                                  : m_random.bounded(60, 1800);
    ServerClock::advance(seconds);
}

void TestTimeEffortInvariant::create(const QString& user)
{
    const QList<Effort> own = effortsOf(user);
    const QDateTime now = ServerClock::nowUtc();
    QDateTime begin;
    QDateTime end;
    const int roll = m_random.bounded(100);
    if (own.isEmpty() || roll < 15) {
        begin = now.addSecs(-m_random.bounded(1, 10 * 3600));
        end = begin.addSecs(m_random.bounded(1, 3 * 3600));
    } else if (roll < 70) {
        // Into the time between two efforts of the user, touching either or both of them.
        const int index = m_random.bounded(own.size());
        begin = finishOf(own.at(index)).addSecs(touchOffset());
        end = (index + 1 < own.size() ? own.at(index + 1).start : now).addSecs(-touchOffset());
        if (end <= begin)
            end = begin.addSecs(m_random.bounded(1, 600));
    } else {
        const Effort& other = pick(own);
        if (roll < 80) {
            // Starts where the other ends.
            begin = finishOf(other).addSecs(touchOffset());
            end = begin.addSecs(m_random.bounded(1, 3600));
        } else if (roll < 90) {
            // Ends where the other starts.
            end = other.start.addSecs(-touchOffset());
            begin = end.addSecs(-m_random.bounded(1, 3600));
        } else {
            // Across the other's start.
            begin = other.start.addSecs(-m_random.bounded(1800));
            end = other.start.addSecs(m_random.bounded(1800));
        }
    }
    const bool tagged = m_random.bounded(6) == 0;
    const RawAnswer answer = send(user, Create,
                                  {{"srcObjGuid", randomSource()},
                                   {"beginDateTime", text(begin)},
                                   {"endDateTime", text(end)},
                                   {"contextGuid", tagged ? QStringLiteral("billing") : QStringLiteral("")},
                                   {"creatorGuid", user}});
    if (answer.code != 0)
        return;
    // Stored other than asked (the end cut to now aside): the overlap rule moved a bound off a
    // neighbour in the same minute.
    const QString made = answer.data.value(QStringLiteral("guid")).toString();
    for (const Effort& effort : effortsOf(user)) {
        if (effort.guid == made && (effort.start != begin || effort.finish != qMin(end, now)))
            ++m_adjustedCreates;
    }
}

void TestTimeEffortInvariant::move(const QString& user)
{
    const QList<Effort> own = effortsOf(user);
    if (own.isEmpty())
        return create(user);
    const Effort& effort = pick(own);
    QVariantMap params{{"effortGuid", effort.guid}};
    const int roll = m_random.bounded(100);
    if (roll < 30) {
        // Both bounds by the same shift; a running effort keeps running.
        const int shift = m_random.bounded(-2 * 3600, 3600);
        params.insert(QStringLiteral("beginDateTime"), text(effort.start.addSecs(shift)));
        if (effort.finish.isValid())
            params.insert(QStringLiteral("endDateTime"), text(effort.finish.addSecs(shift)));
    } else if (roll < 50) {
        params.insert(QStringLiteral("beginDateTime"), text(effort.start.addSecs(m_random.bounded(-3600, 1800))));
    } else if (roll < 70) {
        // On a running effort this stops it.
        params.insert(QStringLiteral("endDateTime"), text(finishOf(effort).addSecs(m_random.bounded(-1800, 1800))));
    } else {
        // Against a neighbour of the user's own.
        const Effort& other = pick(own);
        if (m_random.bounded(2) == 0)
            params.insert(QStringLiteral("beginDateTime"), text(finishOf(other).addSecs(touchOffset())));
        else
            params.insert(QStringLiteral("endDateTime"), text(other.start.addSecs(-touchOffset())));
    }
    send(user, Move, params);
}

void TestTimeEffortInvariant::toggle(const QString& user)
{
    QVariantMap params{{"srcObjGuid", randomSource()}};
    // Now and then the running effort's own object, which stops it and leaves a gap.
    if (m_random.bounded(3) == 0) {
        for (const Effort& effort : effortsOf(user)) {
            if (!effort.finish.isValid())
                params.insert(QStringLiteral("srcObjGuid"), effort.source);
        }
    }
    if (m_random.bounded(6) == 0)
        params.insert(QStringLiteral("tagGuid"), QStringLiteral("billing"));
    // A comment keeps the stopped effort from resuming.
    if (m_random.bounded(6) == 0)
        params.insert(QStringLiteral("comment"), QStringLiteral("note %1").arg(m_serial));
    send(user, Toggle, params);
}

void TestTimeEffortInvariant::merge(const QString& user)
{
    const QList<Effort> own = effortsOf(user);
    // Neighbours in the user's time on one source merge; two efforts of one source with another
    // effort between them are refused.
    QList<int> neighbours;
    QMap<QString, QList<int>> bySource;
    for (int index = 0; index < own.size(); ++index) {
        bySource[own.at(index).source].append(index);
        if (index + 1 < own.size() && own.at(index).source == own.at(index + 1).source)
            neighbours << index;
    }
    int left = -1;
    int right = -1;
    if (!neighbours.isEmpty() && m_random.bounded(3) != 0) {
        left = neighbours.at(m_random.bounded(neighbours.size()));
        right = left + 1;
    } else {
        QStringList mergeable;
        for (auto it = bySource.cbegin(); it != bySource.cend(); ++it) {
            if (it.value().size() >= 2)
                mergeable << it.key();
        }
        if (mergeable.isEmpty())
            return toggle(user);
        const QList<int> candidates = bySource.value(mergeable.at(m_random.bounded(mergeable.size())));
        const int first = m_random.bounded(candidates.size());
        left = candidates.at(first);
        right = candidates.at((first + 1 + m_random.bounded(candidates.size() - 1)) % candidates.size());
    }
    if (m_random.bounded(2) == 0)
        std::swap(left, right);
    send(user, Merge,
         {{"srcObjGuid", own.at(left).source},
          {"leftEventGuid", own.at(left).guid},
          {"rightEventGuid", own.at(right).guid}});
}

void TestTimeEffortInvariant::randomRun()
{
    const quint32 seed = seedFromEnvironment();
    const int operations = operationsFromEnvironment();
    qInfo().noquote() << QStringLiteral("seed %1, %2 operations").arg(seed).arg(operations);
    m_random.seed(seed);
    ServerClock::setNow(Start);
    QElapsedTimer timer;
    timer.start();
    for (m_serial = 0; m_serial < operations; ++m_serial) {
        advanceClock();
        const QString user = Trackers.at(m_random.bounded(Trackers.size()));
        const int roll = m_random.bounded(100);
        if (roll < 35)
            create(user);
        else if (roll < 55)
            move(user);
        else if (roll < 85)
            toggle(user);
        else
            merge(user);
        if (QTest::currentTestFailed())
            return;
    }
    qInfo().noquote() << QStringLiteral("%1 operations in %2 ms, clock at %3")
                             .arg(operations)
                             .arg(timer.elapsed())
                             .arg(text(ServerClock::nowUtc()));
    for (const QString& function : Functions) {
        QStringList counts;
        const QMap<QString, int> tally = m_tally.value(function);
        for (auto it = tally.cbegin(); it != tally.cend(); ++it)
            counts << QStringLiteral("%1: %2").arg(it.key()).arg(it.value());
        qInfo().noquote() << function << counts.join(QStringLiteral(", "));
    }
    qInfo().noquote() << m_adjustedCreates << "creates stored with a bound moved off a neighbour";
    for (const QString& function : Functions)
        QVERIFY2(m_tally.value(function).value(QStringLiteral("0")) > 0, qPrintable(function + " never succeeded"));
    QVERIFY(m_adjustedCreates > 0);
    m_ran = true;
}

QString TestTimeEffortInvariant::liveEfforts(const QString& ownerGuid) const
{
    // Closed spans, a running effort ending now: the overlap rule's own reading. Guids are the
    // server's own braced UUID texts, safe inside the shell's statement.
    QString sql = QStringLiteral(
        "SELECT e.entity_id, e.guid, e.creator, s.field_value AS start, IFNULL(f.field_value, '%1') AS finish"
        " FROM entity_data e JOIN types_entity t ON t.id = e.entity_type AND t.entity_type = 'timeEffort'"
        " JOIN field_startdate_data s ON s.entity_id = e.entity_id"
        " LEFT JOIN field_finishdate_data f ON f.entity_id = e.entity_id WHERE e.deleted = 0")
                      .arg(text(ServerClock::nowUtc()));
    if (!ownerGuid.isEmpty())
        sql += QStringLiteral(" AND e.creator = (SELECT entity_id FROM entity_data WHERE guid = '%1')").arg(ownerGuid);
    return sql;
}

QStringList TestTimeEffortInvariant::overlappingPairs(const QString& ownerGuid) const
{
    return m_fixture.shell(
        QStringLiteral("WITH live AS (%1) SELECT a.guid, b.guid, a.start, a.finish, b.start, b.finish"
                       " FROM live a JOIN live b ON a.creator = b.creator AND a.entity_id < b.entity_id"
                       " WHERE a.start <= b.finish AND a.finish >= b.start")
            .arg(liveEfforts(ownerGuid)));
}

void TestTimeEffortInvariant::noOwnerHasOverlappingEfforts()
{
    QVERIFY2(m_ran, "the run did not finish");
    // Every live effort has a start row, so the self-join's inner joins leave none out.
    QCOMPARE(m_fixture.cell(QStringLiteral(
                 "SELECT COUNT(*) FROM entity_data e JOIN types_entity t ON t.id = e.entity_type"
                 " AND t.entity_type = 'timeEffort' WHERE e.deleted = 0 AND NOT EXISTS"
                 " (SELECT 1 FROM field_startdate_data s WHERE s.entity_id = e.entity_id)")),
             QStringLiteral("0"));
    const QStringList pairs = overlappingPairs();
    const QString count
        = m_fixture.cell(QStringLiteral("WITH live AS (%1) SELECT COUNT(*) FROM live").arg(liveEfforts()));
    qInfo().noquote() << count << "live efforts," << pairs.size() << "overlapping pairs";
    if (!pairs.isEmpty()) {
        const QStringList first = pairs.first().split(QLatin1Char('|'));
        QFAIL(qPrintable(QStringLiteral("%1 pairs overlap, the first: %2\n%3")
                             .arg(pairs.size())
                             .arg(pairs.first(), requestsNaming({first.value(0), first.value(1)}))));
    }
}

void TestTimeEffortInvariant::everyEffortHasOneSourceLink()
{
    QVERIFY2(m_ran, "the run did not finish");
    // As determineSourceObject reads it: the "effort" link of context 0 to the effort, from a
    // live object.
    const QStringList wrong = m_fixture.shell(QStringLiteral(
        "SELECT e.guid, COUNT(r.entity_id), COUNT(src.entity_id) FROM entity_data e"
        " JOIN types_entity t ON t.id = e.entity_type AND t.entity_type = 'timeEffort'"
        " LEFT JOIN field_relative_data r ON r.field_value_id = e.entity_id AND r.field_context_id = 0"
        "  AND r.field_option_id IN (SELECT id FROM field_relative_options WHERE field_value = 'effort')"
        " LEFT JOIN entity_data src ON src.entity_id = r.entity_id AND src.deleted = 0"
        " WHERE e.deleted = 0 GROUP BY e.entity_id HAVING COUNT(r.entity_id) <> 1 OR COUNT(src.entity_id) <> 1"));
    if (!wrong.isEmpty())
        QFAIL(qPrintable(QStringLiteral("%1 efforts without exactly one source link, the first: %2\n%3")
                             .arg(wrong.size())
                             .arg(wrong.first(), requestsNaming({wrong.first().section(QLatin1Char('|'), 0, 0)}))));
}

void TestTimeEffortInvariant::toggleInTheSecondOfASwitch()
{
    // The administrator tracked nothing in the run; a day after it nothing of theirs runs.
    const QString admin = QStringLiteral("admin");
    ServerClock::setNow(QDateTime(QDate(2026, 7, 1), QTime(9, 0), Qt::UTC));
    const QString first = send(admin, Toggle, {{"srcObjGuid", "W1"}}).data.value("guid").toString();
    ServerClock::advance(600);
    // The switch stops the first at 09:10:00 and starts the second at 09:10:01, a second after now.
    const QString second = send(admin, Toggle, {{"srcObjGuid", "W2"}}).data.value("guid").toString();
    QVERIFY(!first.isEmpty() && !second.isEmpty() && first != second);
    // Back to W1 within the same second: the second stops at 09:10:00 and the first resumes.
    QCOMPARE(send(admin, Toggle, {{"srcObjGuid", "W1"}}).code, 0);
    ServerClock::advance(60);
    QCOMPARE(send(admin, Toggle, {{"srcObjGuid", "W1"}}).code, 0);

    const QStringList backwards = m_fixture.shell(
        QStringLiteral("WITH live AS (%1) SELECT guid, start, finish FROM live WHERE finish < start")
            .arg(liveEfforts(m_fixture.guid(admin))));
    const QStringList pairs = overlappingPairs(m_fixture.guid(admin));
    QVERIFY2(backwards.isEmpty() && pairs.isEmpty(),
             qPrintable(QStringLiteral("first %1, second %2; ending before their start: %3; overlapping: %4")
                            .arg(first, second, backwards.join(QStringLiteral("; ")),
                                 pairs.join(QStringLiteral("; ")))));
}

QString TestTimeEffortInvariant::requestsNaming(const QStringList& guids) const
{
    QStringList lines;
    for (const QString& line : m_log) {
        for (const QString& guid : guids) {
            if (!guid.isEmpty() && line.contains(guid)) {
                lines << line;
                break;
            }
        }
    }
    return lines.join(QLatin1Char('\n'));
}

QTEST_MAIN(TestTimeEffortInvariant)
#include "tst_timeeffortinvariant.moc"
