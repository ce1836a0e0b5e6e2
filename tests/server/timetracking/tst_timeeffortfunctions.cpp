// Creating, moving, tagging and annotating time efforts over the wire: a real server on
// 127.0.0.1 with the module "TimeEffortServer", the task account's users (aberg reads
// only below P, gina everywhere, owner has the private task TX) and two tags. Each case works
// on a day of its own, so efforts of earlier cases never meet it; the server clock stands
// after all those days unless a case sets it. Rows are read back with the sqlite3 shell.

#include "db/database.h"
#include "functions/serverclock.h"
#include "support/sqlrows.h"
#include "support/taskserverfixture.h"
#include "support/testserversetup.h"
#include "timetracking/timeeffortserver.h"

#include <QDate>
#include <QTest>

#include <map>
#include <memory>

using namespace AppServer;

namespace {

// Upper bound in milliseconds for each wait on a push. A wait ends as soon as the push is there,
// so only a failing case spends the whole time.
constexpr int Wait = 10000;
const QString Module = QStringLiteral("TimeEffortServer");
// The four ids under which gina's recorded pushes are looked up. initTestCase() hands the same
// four to the fixture, so a new kind of push needs an entry here and there.
const QString Created = QStringLiteral("TimeEffortServer;TimeEffortCreate;TimeEffortCreated");
const QString Moved = QStringLiteral("TimeEffortServer;TimeEffortMove;TimeEffortMoved");
const QString TagSet = QStringLiteral("TimeEffortServer;TimeEffortSetTag;TimeEffortTagSet");
const QString Modified = QStringLiteral("TimeEffortServer;TimeEffortSetProperties;TimeEffortModified");
const QStringList Users{"admin", "aberg", "gina", "owner"};
// Has the shape of a guid but belongs to no entity the test adds, so the request fails on finding
// the source and not on an empty value.
const QString Unknown = QStringLiteral("{00000000-0000-4000-8000-00000000beef}");
// Stands after every day of the cases.
const QDateTime Later = QDateTime(QDate(2027, 1, 1), QTime(0, 0), Qt::UTC);

} // namespace

// The cases share one pattern: create() sets up efforts, the state and the number of gina's pushes
// are noted, one request is sent, then the answer, the stored rows and the pushes after that
// number are compared. The server and its database live through all cases, so whatever a case
// leaves behind is still there for the next one.
class TestTimeEffortFunctions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    // Qt Test runs this before every data row as well as before every plain case, which is what
    // gives each row its own day.
    void init();
    void cleanupTestCase();

    void createDecidesTheSpan_data();
    void createDecidesTheSpan();
    void createRefusals_data();
    void createRefusals();
    void moveOwnEffortsOnly_data();
    void moveOwnEffortsOnly();
    void setTagByName();
    void setPropertiesOwnEffortsOnly_data();
    void setPropertiesOwnEffortsOnly();

private:
    // Looks up a label in the account. Cases add the efforts they create under labels such as "A",
    // so expected values can name them before their guids exist.
    QString guid(const QString& label) const { return m_account.guid(label); }
    RawAnswer ask(const QString& user, const QString& function, const QVariantMap& params)
    {
        return m_fixture.ask(user, function, params);
    }
    // The tag request as sent: its names are also labels, which ask() would turn into guids.
    RawAnswer setTag(const QString& user, const QString& effort, const QString& name)
    {
        return m_fixture.peer(user).ask(Module, QStringLiteral("TimeEffortSetTag"),
                                     {{"effortGuid", effort}, {"tagName", name}});
    }
    // Date text of time ("hh:mm:ss") on the case's day; empty stays empty.
    QString on(const QString& time) const { return time.isEmpty() ? time : m_day + time; }
    // An effort of user on the labelled source from begin to end of the case's day, made over the
    // wire; its guid, empty when refused.
    QString create(const QString& user, const QString& begin, const QString& end,
                   const QString& source = QStringLiteral("TP"), const QString& tag = QString());
    // "hh:mm:ss-hh:mm:ss" of the stored effort (end empty while running); empty for none.
    QString spanOf(const QString& effort) const;
    // Only the first line of the shell's output is used, and a query without rows gives an empty
    // text. Queries that need several values therefore join them into one column of one row.
    QString cell(const QString& sql) const { return SqlRows::shell(m_path, sql).value(0); }
    int effortCount() const
    {
        // Every effort has its start row.
        return cell(QStringLiteral("SELECT COUNT(*) FROM field_startdate_data")).toInt();
    }
    // The sqlite3 shell's hash over the database content. Equal texts before and after a request
    // show that no row was added, changed or removed, whichever table it is in.
    QString snapshot() const { return cell(QStringLiteral(".sha3sum")); }
    // The guid of the tag linked to the effort (the link with a context); empty for none.
    QString tagOf(const QString& effort) const;
    // Whether gina's session got no push of the ids since from: a create by the administrator
    // afterwards has arrived, and pushes of one session arrive in order.
    bool quietSince(int from, const QStringList& ids);

    TaskServerFixture m_fixture;
    // Bound to a member of m_fixture, so it has to stay declared after it.
    TaskAccount& m_account = m_fixture.account;
    QString m_path;
    // Date of the running case with a trailing space, such as "2026-01-01 ", so that on() only has
    // to append the time. quietSince() swaps it for a moment.
    QString m_day;
    // Counts the days handed out by init(); it never goes back, or efforts of two cases would
    // meet.
    int m_serial = 0;
    // Counts the marker days of quietSince() apart from the case days, as one case may need
    // several markers.
    int m_markers = 0;
};

void TestTimeEffortFunctions::initTestCase()
{
    // A skip here skips every case, since none can do without the server or the shell.
    if (const char* missing = TestServerSetup::missingTools(true))
        QSKIP(missing);
    // The setup is read by start(), so all of it has to be filled in before that call.
    m_fixture.setup.module = Module;
    m_fixture.setup.markerModule = TaskServerFixture::module();
    m_fixture.setup.pushIds = QStringList{Created, Moved, TagSet, Modified};
    m_fixture.setup.sessions = Users;
    QVERIFY(m_fixture.start([this](Database* db, TaskAccount& account) {
        // The entity type given to alpha, beta and gamma. "gone" is a task instead, so that the
        // deleted source and the deleted tag are separate refusals.
        const qint32 tag = 3;
        // A deleted tag keeps its name, which must find nothing.
        return account.addEntity(db, QStringLiteral("alpha"), tag) && account.addEntity(db, QStringLiteral("beta"), tag)
            && account.addEntity(db, QStringLiteral("gamma"), tag)
            && account.addEntity(db, QStringLiteral("gone"), TaskAccount::TaskType)
            && account.addChild(db, QStringLiteral("P"), QStringLiteral("gone"))
            && SqlRows::run(db, QStringLiteral("UPDATE entity_data SET deleted = 1 WHERE guid IN (?, ?)"),
                            {guid(QStringLiteral("gone")), guid(QStringLiteral("gamma"))});
    }));
    m_path = m_fixture.path();
}

void TestTimeEffortFunctions::init()
{
    // A row may have left the clock inside its own day. With the clock still at 10:30 of one day,
    // a create at 10:00 on the following day would start after now and be refused.
    ServerClock::setNow(Later);
    // The first row gets "2026-01-01 ", the second "2026-01-02 " and so on. Later is 365 days
    // after the first, so more than 365 rows would need a later clock.
    m_day = QDate(2026, 1, 1).addDays(m_serial++).toString(Qt::ISODate) + QLatin1Char(' ');
}

void TestTimeEffortFunctions::cleanupTestCase()
{
    ServerClock::reset();
    m_fixture.stop();
}

// A refusal is only logged and shows as an empty guid, so callers must check the result before
// using it. The server may also store a shorter span than asked for; spanOf() tells what was kept.
QString TestTimeEffortFunctions::create(const QString& user, const QString& begin, const QString& end,
                                        const QString& source, const QString& tag)
{
    // User and source go in as labels, which ask() turns into guids. The creator is the asking
    // user, because naming anyone else is refused, and an empty tag creates the effort without a
    // tag link.
    const RawAnswer answer = ask(user, QStringLiteral("TimeEffortCreate"),
                                 {{"srcObjGuid", source},
                                  {"beginDateTime", on(begin)},
                                  {"endDateTime", on(end)},
                                  {"contextGuid", tag},
                                  {"creatorGuid", user}});
    if (answer.code != 0)
        qWarning() << "create" << user << begin << end << "answered" << answer.code << answer.message;
    return answer.code == 0 ? answer.data.value(QStringLiteral("guid")).toString() : QString();
}

QString TestTimeEffortFunctions::spanOf(const QString& effort) const
{
    // The finish row is joined with LEFT JOIN, so an effort without one still yields a line, with
    // nothing after the bar. Without IFNULL the whole concatenation would become NULL and the
    // effort would look missing.
    const QString row = cell(QStringLiteral("SELECT s.field_value || '|' || IFNULL(f.field_value, '')"
                                            " FROM entity_data e JOIN field_startdate_data s ON s.entity_id = e.entity_id"
                                            " LEFT JOIN field_finishdate_data f ON f.entity_id = e.entity_id"
                                            " WHERE e.guid = '%1'")
                                 .arg(effort));
    // No stored effort: returning here keeps that apart from a running one, which would give
    // "10:00:00-".
    if (row.isEmpty())
        return row;
    // Cuts off the date and the space, 11 characters: "2026-01-01 10:00:00" becomes "10:00:00". An
    // empty finish text stays empty.
    const auto timeOf = [](const QString& text) { return text.mid(11); };
    return timeOf(row.section(QLatin1Char('|'), 0, 0)) + QLatin1Char('-') + timeOf(row.section(QLatin1Char('|'), 1));
}

QString TestTimeEffortFunctions::tagOf(const QString& effort) const
{
    // A link row holds the linked entity in entity_id and the effort in field_value_id. The source
    // link has context 0, so the last condition leaves only the tag's link.
    return cell(QStringLiteral("SELECT g.guid FROM field_relative_data r JOIN entity_data g ON g.entity_id = r.entity_id"
                               " JOIN entity_data e ON e.entity_id = r.field_value_id"
                               " WHERE e.guid = '%1' AND r.field_context_id <> 0")
                    .arg(effort));
}

// Absence of a push can't be waited for directly, so a marker push is provoked and everything that
// arrived before it is examined. The marker writes rows of its own: compare snapshots and counts
// before calling this, not after.
bool TestTimeEffortFunctions::quietSince(int from, const QStringList& ids)
{
    // The case may have set the clock to a time within its day, so it is kept and put back once
    // the marker is made.
    const QDateTime clock = ServerClock::nowUtc();
    ServerClock::setNow(Later);
    // The marker lies on a day of its own.
    const QString saved = m_day;
    // create() builds its dates from m_day, hence the swap. Each marker needs a fresh day since
    // all of them are the administrator's from 10:00:00 to 10:01:00 and would block one another.
    // Days from 2025-01-01 on stay clear of the case days for 365 markers.
    m_day = QDate(2025, 1, 1).addDays(m_markers++).toString(Qt::ISODate) + QLatin1Char(' ');
    const QString marker = create(QStringLiteral("admin"), QStringLiteral("10:00:00"), QStringLiteral("10:01:00"));
    m_day = saved;
    ServerClock::setNow(clock);
    // Without the marker's push nothing is proved about the silence before it, so this counts as a
    // failure too.
    if (marker.isEmpty() || !m_fixture.pushes("gina").waitForGuid(from, Created, marker, Wait))
        return false;
    // When Created is among the ids, the marker's own push is in the list and is passed over by
    // its guid. A push with any other guid, or with none, breaks the silence.
    for (const QString& id : ids) {
        for (const QVariantMap& data : m_fixture.pushes("gina").dataSince(from, id)) {
            if (data.value(QStringLiteral("guid")).toString() != marker)
                return false;
        }
    }
    return true;
}

// existing: "label begin end [owner]" of the case's day (owner aberg unless named); the create
// is aberg's on TP; now: the clock's time on the day (empty: after the day); expected: the
// stored "begin-end" or "blocked <labels>".
void TestTimeEffortFunctions::createDecidesTheSpan_data()
{
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("begin");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QString>("now");
    QTest::addColumn<QString>("expected");

    QTest::newRow("free") << QStringList{} << "10:00:00" << "11:00:00" << "" << "10:00:00-11:00:00";
    // A ends in the very second the new effort begins. The begin moves one second on, from
    // 10:00:00 to 10:00:01, instead of the create being refused.
    QTest::newRow("touch at the begin") << QStringList{"A 09:00:00 10:00:00"} << "10:00:00" << "11:00:00" << ""
                                        << "10:00:01-11:00:00";
    // The mirror case: the end is drawn back one second, from 11:00:00 to 10:59:59, to clear A's
    // begin.
    QTest::newRow("touch at the end") << QStringList{"A 11:00:00 12:00:00"} << "10:00:00" << "11:00:00" << ""
                                      << "10:00:00-10:59:59";
    // A lies wholly within the asked span, so trimming either end by a second would not clear it.
    QTest::newRow("an effort inside blocks") << QStringList{"A 10:15:00 10:45:00"} << "10:00:00" << "11:00:00" << ""
                                             << "blocked A";
    // The adjusted span is examined again.
    QTest::newRow("touch plus an overlap in the middle")
        << QStringList{"A 09:00:00 10:00:00", "B 10:15:00 10:45:00"} << "10:00:00" << "11:00:00" << ""
        << "blocked B";
    // Here the begin would have to move past 10:00:29 to 10:00:30, which is already the end. No
    // span is left, so A is reported as blocking.
    QTest::newRow("adjusted to nothing") << QStringList{"A 09:00:00 10:00:29"} << "10:00:00" << "10:00:30" << ""
                                         << "blocked A";
    // The fourth word makes gina the owner. Her effort covers the whole span, yet aberg's is
    // stored uncut.
    QTest::newRow("another user's effort never blocks") << QStringList{"G 09:00:00 12:00:00 gina"} << "10:00:00"
                                                        << "11:00:00" << "" << "10:00:00-11:00:00";
    // The clock stands at 10:30:00, between begin and end, so only the part up to now is stored. A
    // begin at or after now is refused instead; createRefusals() covers that.
    QTest::newRow("an end after now is cut to now") << QStringList{} << "10:00:00" << "11:00:00" << "10:30:00"
                                                    << "10:00:00-10:30:00";
}

void TestTimeEffortFunctions::createDecidesTheSpan()
{
    QFETCH(QStringList, existing);
    QFETCH(QString, begin);
    QFETCH(QString, end);
    QFETCH(QString, now);
    QFETCH(QString, expected);

    for (const QString& line : existing) {
        // "A 09:00:00 10:00:00" has three parts, so the owner falls back to aberg; a fourth part
        // such as "gina" names another.
        const QStringList parts = line.split(QLatin1Char(' '));
        const QString made = create(parts.value(3, QStringLiteral("aberg")), parts.at(1), parts.at(2));
        QVERIFY(!made.isEmpty());
        // Lets guid() resolve the label in "blocked A" further down.
        m_account.insert(parts.at(0), made);
    }
    // Only now is the clock moved, after the existing efforts are made, so that they are not cut
    // or refused by it.
    if (!now.isEmpty()) {
        QDateTime clock = QDateTime::fromString(on(now), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        // fromString() reads the text as local time. Changing the time spec keeps the digits, so
        // 10:30:00 becomes 10:30:00 UTC, where a conversion would shift it by the zone's offset.
        clock.setTimeSpec(Qt::UTC);
        ServerClock::setNow(clock);
    }
    const int efforts = effortCount();
    const int pushesBefore = m_fixture.pushes("gina").size();

    // Sent without create(), which returns only a guid, because the code and the list of blocking
    // efforts are needed here.
    const RawAnswer answer = ask(QStringLiteral("aberg"), QStringLiteral("TimeEffortCreate"),
                                 {{"srcObjGuid", "TP"},
                                  {"beginDateTime", on(begin)},
                                  {"endDateTime", on(end)},
                                  {"contextGuid", ""},
                                  {"creatorGuid", "aberg"}});
    if (expected.startsWith(QLatin1String("blocked "))) {
        QCOMPARE(answer.code, 5);
        QStringList blocking;
        for (const QVariant& entry : answer.data.value(QStringLiteral("blockingEfforts")).toList()) {
            const QVariantMap map = entry.toMap();
            // Each blocking entry also names the source it is booked on, so a client can show
            // where the collision lies.
            QCOMPARE(map.value(QStringLiteral("srcObj")).toMap().value(QStringLiteral("guid")).toString(),
                     guid(QStringLiteral("TP")));
            blocking << map.value(QStringLiteral("guid")).toString();
        }
        // Skips "blocked ", 8 characters, and leaves the labels, separated by commas. The
        // comparison below is of lists, so their order has to match the answer's.
        QStringList labels = expected.mid(8).split(QLatin1Char(','));
        for (QString& label : labels)
            label = guid(label);
        QCOMPARE(blocking, labels);
        // Counted before quietSince(), whose marker adds an effort.
        QCOMPARE(effortCount(), efforts);
        QVERIFY(quietSince(pushesBefore, {Created}));
        return;
    }
    QCOMPARE(answer.code, 0);
    const QString made = answer.data.value(QStringLiteral("guid")).toString();
    QCOMPARE(spanOf(made), expected);
    QCOMPARE(effortCount(), efforts + 1);
    // Exactly one source link, from TP, without context.
    QCOMPARE(cell(QStringLiteral("SELECT group_concat(g.guid) || '|' || group_concat(r.field_context_id)"
                                 " FROM field_relative_data r JOIN entity_data g ON g.entity_id = r.entity_id"
                                 " JOIN entity_data e ON e.entity_id = r.field_value_id WHERE e.guid = '%1'")
                      .arg(made)),
             guid(QStringLiteral("TP")) + QStringLiteral("|0"));
    QVERIFY(m_fixture.pushes("gina").waitForGuid(pushesBefore, Created, made, Wait));
    // The wait has seen the push of this create, and no other create follows it in this case, so
    // the last one is the right one.
    const QVariantMap push = m_fixture.pushes("gina").dataSince(pushesBefore, Created).last();
    QCOMPARE(push.value(QStringLiteral("srcObjGuid")).toString(), guid(QStringLiteral("TP")));
    // The push reaches gina's session but names aberg: it tells who asked, not who receives it.
    QCOMPARE(push.value(QStringLiteral("requestUserGuid")).toString(), guid(QStringLiteral("aberg")));
}

// A refusal answers its code (and message) and changes no row, pushing nothing.
void TestTimeEffortFunctions::createRefusals_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QVariantMap>("change");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");

    // Each row changes one thing in a request that would otherwise succeed, so the refusal can
    // only come from that change. The keys "now" and "refuseTagLink" are not parameters but
    // instructions to createRefusals().
    QTest::newRow("empty source") << "aberg" << QVariantMap{{"srcObjGuid", ""}} << 3 << "";
    QTest::newRow("unknown source") << "aberg" << QVariantMap{{"srcObjGuid", Unknown}} << 3 << "";
    QTest::newRow("deleted source") << "aberg" << QVariantMap{{"srcObjGuid", "gone"}} << 3 << "";
    QTest::newRow("context not a tag") << "aberg" << QVariantMap{{"contextGuid", "TP2"}} << 3 << "";
    QTest::newRow("deleted tag") << "aberg" << QVariantMap{{"contextGuid", "gamma"}} << 3 << "";
    QTest::newRow("another user as creator") << "aberg" << QVariantMap{{"creatorGuid", "gina"}} << 3 << "";
    QTest::newRow("begin unreadable") << "aberg" << QVariantMap{{"beginDateTime", "10 o'clock"}} << 3
                                      << "Begin datetime is not valid.";
    QTest::newRow("end empty") << "aberg" << QVariantMap{{"endDateTime", ""}} << 3 << "End datetime is not valid.";
    // "<begin>" stands for the begin of the row's day, which is not known yet when the rows are
    // built.
    QTest::newRow("end at the begin") << "aberg" << QVariantMap{{"endDateTime", "<begin>"}} << 3
                                      << "End datetime must be after begin datetime.";
    // With the clock exactly on the begin the effort is refused: it must start before now, not
    // merely no later.
    QTest::newRow("begin at now") << "aberg" << QVariantMap{{"now", "<begin>"}} << 3
                                  << "Effort must not start after now.";
    // The tag's link cannot be written: the source link written before it goes as well.
    QTest::newRow("tag link refused") << "aberg" << QVariantMap{{"refuseTagLink", "alpha"}} << 5 << "";
    QTest::newRow("source outside the context right") << "aberg" << QVariantMap{{"srcObjGuid", "TQ"}} << 6 << "";
    QTest::newRow("another user's private task") << "gina" << QVariantMap{{"srcObjGuid", "TX"}} << 6 << "";
    // Being administrator does not open another user's private task.
    QTest::newRow("private task for the administrator") << "admin" << QVariantMap{{"srcObjGuid", "TX"}} << 6 << "";
}

void TestTimeEffortFunctions::createRefusals()
{
    QFETCH(QString, user);
    QFETCH(QVariantMap, change);
    QFETCH(int, code);
    QFETCH(QString, message);

    const QString begin = on(QStringLiteral("10:00:00"));
    // The request that would succeed: TP as source, one hour, the tag alpha and the asking user as
    // creator. The loop below replaces single values of it.
    QVariantMap params{{"srcObjGuid", "TP"},
                       {"beginDateTime", begin},
                       {"endDateTime", on(QStringLiteral("11:00:00"))},
                       {"contextGuid", "alpha"},
                       {"creatorGuid", user}};
    for (auto it = change.cbegin(); it != change.cend(); ++it) {
        const QString value = it.value().toString() == QLatin1String("<begin>") ? begin : it.value().toString();
        if (it.key() == QLatin1String("now")) {
            QDateTime clock = QDateTime::fromString(value, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
            clock.setTimeSpec(Qt::UTC);
            ServerClock::setNow(clock);
        } else if (it.key() == QLatin1String("refuseTagLink")) {
            // Guids are the server's own braced UUID texts, safe inside the statement.
            bool made = false;
            // The trigger aborts the insert of a link whose linked entity is the tag, while the
            // source link passes. In SQLite, ABORT undoes only the failing statement, so the
            // source link goes away only if the server rolls back its transaction; the equal
            // snapshots show that.
            SqlRows::shell(m_path,
                           QStringLiteral("CREATE TRIGGER create_refuse_tag BEFORE INSERT ON field_relative_data"
                                          " WHEN NEW.entity_id = (SELECT entity_id FROM entity_data WHERE guid ="
                                          " '%1') BEGIN SELECT RAISE(ABORT, 'refused'); END")
                               .arg(guid(value)),
                           &made);
            QVERIFY(made);
        } else {
            params.insert(it.key(), value);
        }
    }
    // Taken after the trigger is in place, so that setting up the row can't count as a change made
    // by the request.
    const QString before = snapshot();
    const int pushesBefore = m_fixture.pushes("gina").size();

    const RawAnswer answer = ask(user, QStringLiteral("TimeEffortCreate"), params);
    const QString after = snapshot();
    // The trigger goes before the first comparison. A failing QCOMPARE leaves the method at once,
    // and a trigger left behind would refuse alpha's links in setTagByName() as well.
    if (change.contains(QStringLiteral("refuseTagLink")))
        SqlRows::shell(m_path, QStringLiteral("DROP TRIGGER create_refuse_tag"));
    QCOMPARE(answer.code, code);
    // Rows without a message leave the answer's text unchecked.
    if (!message.isEmpty())
        QCOMPARE(answer.message, message);
    QCOMPARE(after, before);
    QVERIFY(quietSince(pushesBefore, {Created}));
}

// Case: "mover", the effort's owner, the new bounds ("-" absent), neighbours of aberg on the
// day, and the expected code with the stored span afterwards (or the blocking labels).
void TestTimeEffortFunctions::moveOwnEffortsOnly_data()
{
    QTest::addColumn<QString>("mover");
    QTest::addColumn<QString>("owner");
    QTest::addColumn<QString>("begin");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QStringList>("neighbours");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("expected");

    const QString kept = QStringLiteral("10:00:00-11:00:00");
    // The new span overlaps the stored one from 10:30 to 11:00. The effort must not be counted as
    // blocking itself.
    QTest::newRow("over its own span") << "aberg" << "aberg" << "10:30:00" << "11:30:00" << QStringList{} << 0 << ""
                                       << "10:30:00-11:30:00";
    // A bound left out keeps its stored value, here the begin at 10:00:00.
    QTest::newRow("only the end") << "aberg" << "aberg" << "-" << "10:20:00" << QStringList{} << 0 << ""
                                  << "10:00:00-10:20:00";
    // Moving trims like creating does: the neighbour ends at 09:30:00, so the begin becomes
    // 09:30:01.
    QTest::newRow("touching a neighbour") << "aberg" << "aberg" << "09:30:00" << "11:00:00"
                                          << QStringList{"A 09:00:00 09:30:00"} << 0 << "" << "09:30:01-11:00:00";
    QTest::newRow("collision") << "aberg" << "aberg" << "09:00:00" << "11:00:00"
                               << QStringList{"A 09:15:00 09:30:00"} << 5 << "" << "blocked A";
    QTest::newRow("another user's effort") << "gina" << "aberg" << "10:30:00" << "11:30:00" << QStringList{} << 6
                                           << "" << kept;
    QTest::newRow("another user's effort, administrator")
        << "admin" << "aberg" << "10:30:00" << "11:30:00" << QStringList{} << 6 << "" << kept;
    QTest::newRow("begin unreadable") << "aberg" << "aberg" << "half past ten" << "-" << QStringList{} << 3
                                      << "Begin datetime is not valid." << kept;
    // An empty text is sent as a bound and refused, unlike "-", which leaves the parameter out.
    QTest::newRow("end empty") << "aberg" << "aberg" << "-" << "" << QStringList{} << 3
                               << "End datetime is not valid." << kept;
    // The new end is checked against the stored begin of 10:00:00, as no begin is sent.
    QTest::newRow("end before the begin") << "aberg" << "aberg" << "-" << "09:00:00" << QStringList{} << 3
                                          << "End datetime must be after begin datetime." << kept;
    // Whole dates are needed here, because every time on a case's day lies before the clock at
    // Later.
    QTest::newRow("begin after now") << "aberg" << "aberg" << "2027-06-01 10:00:00" << "2027-06-01 11:00:00" << QStringList{} << 3
                                     << "Efforts must not start after now." << kept;
    QTest::newRow("neither bound") << "aberg" << "aberg" << "-" << "-" << QStringList{} << 3
                                   << "At least one of the optional properites must be provided" << kept;
}

void TestTimeEffortFunctions::moveOwnEffortsOnly()
{
    QFETCH(QString, mover);
    QFETCH(QString, owner);
    QFETCH(QString, begin);
    QFETCH(QString, end);
    QFETCH(QStringList, neighbours);
    QFETCH(int, code);
    QFETCH(QString, message);
    QFETCH(QString, expected);

    // Always made from 10:00:00 to 11:00:00, the span the refused rows expect to find unchanged.
    // Neighbours must lie outside it, or their own creates would be trimmed or blocked.
    const QString effort = create(owner, QStringLiteral("10:00:00"), QStringLiteral("11:00:00"));
    QVERIFY(!effort.isEmpty());
    for (const QString& line : neighbours) {
        const QStringList parts = line.split(QLatin1Char(' '));
        const QString made = create(QStringLiteral("aberg"), parts.at(1), parts.at(2));
        QVERIFY(!made.isEmpty());
        m_account.insert(parts.at(0), made);
    }
    // A bound of the day, or a whole date text (which starts with the year).
    const auto bound = [this](const QString& text) { return text.startsWith(QLatin1String("20")) ? text : on(text); };
    QVariantMap params{{"effortGuid", effort}};
    if (begin != QLatin1String("-"))
        params.insert(QStringLiteral("beginDateTime"), bound(begin));
    if (end != QLatin1String("-"))
        params.insert(QStringLiteral("endDateTime"), bound(end));
    const QString before = snapshot();
    const int pushesBefore = m_fixture.pushes("gina").size();

    const RawAnswer answer = ask(mover, QStringLiteral("TimeEffortMove"), params);
    QCOMPARE(answer.code, code);
    if (!message.isEmpty())
        QCOMPARE(answer.message, message);
    if (code != 0) {
        // The snapshot comes before quietSince(), since the marker would change it.
        QCOMPARE(snapshot(), before);
        QVERIFY(quietSince(pushesBefore, {Moved}));
        if (expected.startsWith(QLatin1String("blocked "))) {
            const QVariantList blocking = answer.data.value(QStringLiteral("blockingEfforts")).toList();
            QCOMPARE(blocking.size(), 1);
            QCOMPARE(blocking.first().toMap().value(QStringLiteral("guid")).toString(), guid(expected.mid(8)));
        } else {
            QCOMPARE(spanOf(effort), expected);
        }
        return;
    }
    // A move keeps the effort's guid; only its bounds change.
    QCOMPARE(answer.data.value(QStringLiteral("guid")).toString(), effort);
    QCOMPARE(spanOf(effort), expected);
    QVERIFY(m_fixture.pushes("gina").waitForGuid(pushesBefore, Moved, effort, Wait));
    const QVariantMap push = m_fixture.pushes("gina").dataSince(pushesBefore, Moved).last();
    QCOMPARE(push.value(QStringLiteral("srcObjGuid")).toString(), guid(QStringLiteral("TP")));
    QCOMPARE(push.value(QStringLiteral("requestUserGuid")).toString(), guid(mover));
}

// A created tag link, a change of tag by name, an unknown name that keeps the tag, another
// user who may not change it, and an empty name that removes it.
void TestTimeEffortFunctions::setTagByName()
{
    const QString effort
        = create(QStringLiteral("aberg"), QStringLiteral("10:00:00"), QStringLiteral("11:00:00"), "TP", guid("alpha"));
    QVERIFY(!effort.isEmpty());
    QCOMPARE(tagOf(effort), guid(QStringLiteral("alpha")));

    int from = m_fixture.pushes("gina").size();
    RawAnswer answer = setTag(QStringLiteral("aberg"), effort, QStringLiteral("beta"));
    QVERIFY2(answer.code == 0, qPrintable(answer.message));
    QCOMPARE(tagOf(effort), guid(QStringLiteral("beta")));
    // The one tag request since from was answered with success, so the first push of this kind
    // belongs to it.
    QVERIFY(QTest::qWaitFor([&] { return !m_fixture.pushes("gina").dataSince(from, TagSet).isEmpty(); }, Wait));
    const QVariantMap push = m_fixture.pushes("gina").dataSince(from, TagSet).first();
    QCOMPARE(push.value(QStringLiteral("srcObjGuid")).toString(), guid(QStringLiteral("TP")));
    QCOMPARE(push.value(QStringLiteral("requestUserGuid")).toString(), guid(QStringLiteral("aberg")));

    // Unknown, deleted, or differing in case only: refused, the tag stays.
    for (const QString& name : {QStringLiteral("nosuch"), QStringLiteral("gamma"), QStringLiteral("Alpha")}) {
        const QString before = snapshot();
        from = m_fixture.pushes("gina").size();
        answer = setTag(QStringLiteral("aberg"), effort, name);
        QCOMPARE(answer.code, 5);
        QCOMPARE(answer.message, QStringLiteral("Query for tag guid failed"));
        QCOMPARE(snapshot(), before);
        QVERIFY(quietSince(from, {TagSet}));
    }
    // alpha exists and would be accepted from aberg, so code 6 comes from the user who asks, the
    // administrator included.
    for (const QString& other : {QStringLiteral("gina"), QStringLiteral("admin")}) {
        answer = setTag(other, effort, QStringLiteral("alpha"));
        QCOMPARE(answer.code, 6);
        QCOMPARE(tagOf(effort), guid(QStringLiteral("beta")));
    }

    // QString("") is empty but not null, so the name is sent as an empty text.
    answer = setTag(QStringLiteral("aberg"), effort, QString(""));
    QCOMPARE(answer.code, 0);
    QCOMPARE(tagOf(effort), QString());
    // tagOf() is empty for a missing effort too, so this shows that only the link went and the
    // effort stayed.
    QVERIFY(!spanOf(effort).isEmpty());
}

void TestTimeEffortFunctions::setPropertiesOwnEffortsOnly_data()
{
    QTest::addColumn<QString>("writer");
    QTest::addColumn<int>("code");

    QTest::newRow("own effort") << "aberg" << 0;
    QTest::newRow("another user's effort") << "gina" << 6;
    // The administrator gets no exception: efforts are annotated by their owner alone.
    QTest::newRow("another user's effort, administrator") << "admin" << 6;
}

void TestTimeEffortFunctions::setPropertiesOwnEffortsOnly()
{
    QFETCH(QString, writer);
    QFETCH(int, code);

    const QString effort = create(QStringLiteral("aberg"), QStringLiteral("10:00:00"), QStringLiteral("11:00:00"));
    QVERIFY(!effort.isEmpty());
    const QString before = snapshot();
    const int from = m_fixture.pushes("gina").size();
    // The request takes a list of objects, each with its guid and the properties to set; one with
    // a single property is enough here.
    const QVariantMap object{{"guid", effort}, {"annotation", "reviewed the plan"}};
    const RawAnswer answer
        = ask(writer, QStringLiteral("TimeEffortSetProperties"), {{"objects", QVariantList{object}}});
    QCOMPARE(answer.code, code);
    // Read before the branch because both outcomes need it. An effort without an annotation row
    // gives an empty text, which is what a refusal must leave.
    const QString annotation = cell(QStringLiteral("SELECT a.field_value FROM field_explanation_data a JOIN entity_data e"
                                                   " ON e.entity_id = a.entity_id WHERE e.guid = '%1'")
                                        .arg(effort));
    if (code != 0) {
        QCOMPARE(annotation, QString());
        QCOMPARE(snapshot(), before);
        QVERIFY(quietSince(from, {Modified}));
        return;
    }
    QCOMPARE(annotation, QStringLiteral("reviewed the plan"));
    QVERIFY(m_fixture.pushes("gina").waitForGuid(from, Modified, effort, Wait));
    QCOMPARE(m_fixture.pushes("gina").dataSince(from, Modified).last().value(QStringLiteral("srcObjGuid")).toString(),
             guid(QStringLiteral("TP")));
}

// The class with Q_OBJECT is defined in this source file, so its generated moc code has to be
// included below, after the definition.
QTEST_MAIN(TestTimeEffortFunctions)
#include "tst_timeeffortfunctions.moc"
