// Who may do what with time efforts and planning dates, as one table over the wire: every function
// of "TimeEffortServer" and "ControllingServer" against the task account's users ("none": login
// only; "gina": the write rights, no context right, so every object; "aberg": the write rights
// and a context right on P; "owner" of the private task TX and project PX; the administrator).
//
// Each row runs on a day of its own with the clock at its noon. Before an effort function, the
// row's source object gets three finished efforts written as rows: "own" and "own2" of the
// session's user and "theirs" of another user (the owner of TX and PX, else gina, or aberg when
// gina asks). Before a planning-date function, the row's object gets a due date at that noon,
// its event labelled "event". A refusal, and every read, changes no row and pushes nothing.

#include "db/database.h"
#include "functions/serverclock.h"
#include "links/linkserver.h"
#include "schema/applicationids.h"
#include "schema/sqlutil.h"
#include "support/taskserverfixture.h"
#include "timetracking/timeeffortserver.h"

#include <QDate>
#include <QTest>

#include <algorithm>

using namespace AppServer;

namespace {

const QString EffortModule = QStringLiteral("TimeEffortServer");
const QString DateModule = QStringLiteral("ControllingServer");

const QString Create = QStringLiteral("TimeEffortCreate");
const QString Toggle = QStringLiteral("TimeEffortToggle");
const QString List = QStringLiteral("TimeEffortList");
const QString Get = QStringLiteral("TimeEffortGetProperties");
const QString Move = QStringLiteral("TimeEffortMove");
const QString SetProperties = QStringLiteral("TimeEffortSetProperties");
const QString SetTag = QStringLiteral("TimeEffortSetTag");
const QString Merge = QStringLiteral("TimeEffortMerge");
const QString Delete = QStringLiteral("TimeEffortDelete");
const QString SetDue = QStringLiteral("ControllingSetDueDate");
const QString SetStart = QStringLiteral("ControllingSetEstimatedStartDate");
const QString GetDue = QStringLiteral("ControllingGetDueDate");
const QString GetStart = QStringLiteral("ControllingGetEstimatedStartDate");
const QString ListDates = QStringLiteral("ControllingListDateEvents");
// The functions that only read.
const QStringList Reads{List, Get, GetDue, GetStart, ListDates};

// The stored name of the tag "tagA", which the tag request names (a label would be resolved).
const QString TagName = QStringLiteral("billable work");

QStringList pushIds()
{
    QStringList ids = TaskServerFixture::pushIds();
    for (const char* id : {"TimeEffortCreate;TimeEffortCreated", "TimeEffortToggle;TimeEffortToggled",
                           "TimeEffortMove;TimeEffortMoved", "TimeEffortSetProperties;TimeEffortModified",
                           "TimeEffortSetTag;TimeEffortTagSet", "TimeEffortMerge;TimeEffortMerged",
                           "TimeEffortDelete;TimeEffortDeleted"})
        ids << EffortModule + QLatin1Char(';') + QLatin1String(id);
    ids << DateModule + QStringLiteral(";ControllingSetDueDate;Modified")
        << DateModule + QStringLiteral(";ControllingSetEstimatedStartDate;Modified");
    return ids;
}

bool isPrivate(const QString& object)
{
    return object == QLatin1String("TX") || object == QLatin1String("PX");
}

} // namespace

class TestTimeTrackingRights : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void rights_data();
    void rights();

private:
    QString guid(const QString& label) const { return m_fixture.guid(label); }
    RawAnswer ask(const QString& session, const QString& function, const QVariantMap& params)
    {
        const QString module = function.startsWith(QLatin1String("Controlling")) ? DateModule : EffortModule;
        return m_fixture.peer(session).ask(module, function, m_fixture.account.resolved(params));
    }
    QString at(const QString& time) const { return m_day + time; }
    // The user of "theirs" on the object for session.
    static QString otherUser(const QString& session, const QString& object)
    {
        if (isPrivate(object))
            return session == QLatin1String("owner") ? QStringLiteral("gina") : QStringLiteral("owner");
        return session == QLatin1String("gina") ? QStringLiteral("aberg") : QStringLiteral("gina");
    }
    // Writes the row's efforts or due date (see the file's head).
    bool prepare(const QString& session, const QString& function, const QString& object);
    bool addEffort(const QString& label, const QString& owner, const QString& source, const QString& start,
                   const QString& finish);
    // The request of the function as the row sends it: these defaults, changed by the row.
    QVariantMap request(const QString& session, const QString& function, const QString& object,
                        const QVariantMap& changes) const;
    // The row's labels ("own", "own2", "theirs", "event") among what a read answered, sorted.
    QStringList seenIn(const QString& function, const RawAnswer& answer) const;

    TaskServerFixture m_fixture;
    QString m_day;
    int m_serial = 0;
};

void TestTimeTrackingRights::initTestCase()
{
    if (const char* missing = TestServerSetup::missingTools(true))
        QSKIP(missing);
    m_fixture.setup.module = EffortModule;
    m_fixture.setup.markerModule = QStringLiteral("TaskServer");
    // Below P, so that aberg hears of the marker.
    m_fixture.setup.markerParent = QStringLiteral("P");
    m_fixture.setup.pushIds = pushIds();
    QVERIFY(m_fixture.start([](Database* db, TaskAccount& account) {
        // A tag anyone reads and one only its creator, the owner, reaches.
        return account.addEntity(db, QStringLiteral("tagA"), EntityTypeIds::Tag)
               && account.setText(db, QStringLiteral("field_name_data"), QStringLiteral("tagA"), TagName)
               && account.addEntity(db, QStringLiteral("privateTag"), EntityTypeIds::Tag, account.guid("owner"))
               && account.setText(db, QStringLiteral("field_name_data"), QStringLiteral("privateTag"),
                                  QStringLiteral("owners own"))
               && account.setPrivate(db, QStringLiteral("privateTag"));
    }));
}

void TestTimeTrackingRights::cleanupTestCase()
{
    m_fixture.stop();
}

void TestTimeTrackingRights::init()
{
    m_day = QDate(2030, 1, 1).addDays(++m_serial).toString(Qt::ISODate) + QLatin1Char(' ');
    QDateTime noon = QDateTime::fromString(at(QStringLiteral("12:00:00")), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    noon.setTimeSpec(Qt::UTC);
    ServerClock::setNow(noon);
}

void TestTimeTrackingRights::cleanup()
{
    ServerClock::reset();
}

bool TestTimeTrackingRights::addEffort(const QString& label, const QString& owner, const QString& source,
                                       const QString& start, const QString& finish)
{
    Database* db = m_fixture.database();
    TaskAccount& account = m_fixture.account;
    const QString made = Utility::SqlUtil(db).createEntity(nullptr, TimeEffortServer::TimeEffortEntityType, nullptr,
                                                           nullptr, guid(owner));
    if (made.isEmpty())
        return false;
    account.insert(label, made);
    return account.setText(db, QStringLiteral("field_startdate_data"), label, at(start))
           && account.setText(db, QStringLiteral("field_finishdate_data"), label, at(finish))
           && LinkServer::SharedFunctionality(db)
                      .addLinks(TimeEffortServer::EffortLinkType, guid(source), {made})
                      .second
                  == QStringList{made};
}

bool TestTimeTrackingRights::prepare(const QString& session, const QString& function, const QString& object)
{
    const QString user = TaskServerFixture::userOf(session);
    if (!function.startsWith(QLatin1String("Controlling")))
        return addEffort("own", user, object, "09:00:00", "09:30:00")
               && addEffort("own2", user, object, "09:40:00", "10:00:00")
               && addEffort("theirs", otherUser(user, object), object, "09:00:00", "09:30:00");
    // Nobody but the owner reaches its private objects.
    const QString writer = isPrivate(object) ? QStringLiteral("owner") : QStringLiteral("admin");
    const RawAnswer set
        = ask(writer, SetDue, {{"srcObjGuid", object}, {"dateTime", at("12:00:00")}, {"eventName", "due"}});
    const RawAnswer read = ask(writer, GetDue, {{"srcObjGuid", object}});
    const QString event = read.data.value("event").toMap().value("eventGuid").toString();
    if (set.code != 0 || event.isEmpty()) {
        qWarning() << "no due date on" << object << set.code << set.message;
        return false;
    }
    m_fixture.account.insert(QStringLiteral("event"), event);
    return true;
}

QVariantMap TestTimeTrackingRights::request(const QString& session, const QString& function, const QString& object,
                                            const QVariantMap& changes) const
{
    const QString user = TaskServerFixture::userOf(session);
    const QMap<QString, QVariantMap> defaults{
        {Create, {{"srcObjGuid", object}, {"beginDateTime", at("10:30:00")}, {"endDateTime", at("11:00:00")},
                  {"contextGuid", ""}, {"creatorGuid", user}}},
        {Toggle, {{"srcObjGuid", object}}},
        {List, {{"srcObjectGuid", object}}},
        {Get, {{"guids", QStringList{"own", "theirs"}}, {"properties", QStringList{"startDate"}}}},
        {Move, {{"effortGuid", "own"}, {"beginDateTime", at("08:00:00")}}},
        {SetProperties, {{"objects", QVariantList{QVariantMap{{"guid", "own"}, {"annotation", "checked"}}}}}},
        {SetTag, {{"effortGuid", "own"}, {"tagName", TagName}}},
        {Merge, {{"srcObjGuid", object}, {"leftEventGuid", "own"}, {"rightEventGuid", "own2"}}},
        {Delete, {{"guid", "own"}, {"srcObjGuid", object}}},
        {SetDue, {{"srcObjGuid", object}, {"dateTime", at("15:00:00")}}},
        {SetStart, {{"srcObjGuid", object}, {"dateTime", at("08:00:00")}}},
        {GetDue, {{"srcObjGuid", object}}},
        {GetStart, {{"srcObjGuid", object}}},
        {ListDates, {{"filterDateTime", at("00:00:00")}}},
    };
    QVariantMap params = defaults.value(function);
    for (auto it = changes.cbegin(); it != changes.cend(); ++it)
        params.insert(it.key(), it.value());
    return params;
}

QStringList TestTimeTrackingRights::seenIn(const QString& function, const RawAnswer& answer) const
{
    QVariantList objects;
    QString key = QStringLiteral("guid");
    if (function == List) {
        objects = answer.data.value(QStringLiteral("effortObjects")).toList();
    } else if (function == Get) {
        objects = answer.data.value(QStringLiteral("objects")).toList();
    } else {
        key = QStringLiteral("eventGuid");
        objects = function == ListDates ? answer.data.value(QStringLiteral("eventList")).toList()
                                        : QVariantList{answer.data.value(QStringLiteral("event"))};
    }
    const QStringList rowLabels{"own", "own2", "theirs", "event"};
    QStringList seen;
    for (const QVariant& object : objects) {
        const QString label = m_fixture.account.labelOf(object.toMap().value(key).toString());
        if (rowLabels.contains(label))
            seen << label;
    }
    std::sort(seen.begin(), seen.end());
    return seen;
}

void TestTimeTrackingRights::rights_data()
{
    QTest::addColumn<QString>("session");
    QTest::addColumn<QString>("function");
    // The row's source object (efforts) or dated object (planning dates).
    QTest::addColumn<QString>("object");
    // Changes to the function's default request (see request()), in labels.
    QTest::addColumn<QVariantMap>("changes");
    QTest::addColumn<int>("code");
    // For reads: the row's labels in the answer, sorted.
    QTest::addColumn<QStringList>("seen");

    const auto row = [](const char* name, const char* session, const QString& function, const char* object, int code,
                        const QStringList& seen = {}, const QVariantMap& changes = {}) {
        QTest::newRow(qPrintable(function.mid(function.startsWith(QLatin1String("Controlling")) ? 11 : 10) + ": "
                                 + QLatin1String(name)))
            << QString::fromLatin1(session) << function << QString::fromLatin1(object) << changes << code << seen;
    };
    const QStringList none;
    const QStringList own{"own"};
    const QStringList ownAndTheirs{"own", "theirs"};
    const QStringList all{"own", "own2", "theirs"};
    const QStringList ownBoth{"own", "own2"};
    const QStringList event{"event"};

    // Create and toggle: read_context on the source and the tag through the context filter.
    for (const QString& function : {Create, Toggle}) {
        const QString tagKey = function == Create ? QStringLiteral("contextGuid") : QStringLiteral("tagGuid");
        row("no right", "none", function, "TP", 0);
        row("global right", "gina", function, "TQ", 0);
        row("context right, inside, with a tag", "aberg", function, "TP2", 0, none, {{tagKey, "tagA"}});
        row("context right, outside", "aberg", function, "TQ", 6);
        row("administrator", "admin", function, "TQ", 0);
        row("administrator, another user's private task", "admin", function, "TX", 6);
        row("another user's private task", "gina", function, "TX", 6);
        row("its owner", "owner", function, "TX", 0);
        row("another user's private tag", "gina", function, "TP", 6, none, {{tagKey, "privateTag"}});
    }

    // Reads: the efforts of readable sources, plus the own ones.
    row("no right", "none", List, "TQ", 0, all);
    row("global right", "gina", List, "TQ", 0, all);
    row("context right, inside", "aberg", List, "TP2", 0, all);
    row("context right, outside", "aberg", List, "TQ", 0, ownBoth);
    row("administrator", "admin", List, "TQ", 0, all);
    row("administrator, another user's private task", "admin", List, "TX", 0, ownBoth);
    row("another user's private task", "gina", List, "TX", 0, ownBoth);
    row("its owner", "owner", List, "TX", 0, all);
    row("a colleague by creator", "aberg", List, "TP2", 0, {"theirs"},
        {{"srcObjectGuid", ""}, {"creatorGuid", "gina"}});
    row("a colleague by creator, private task", "gina", List, "TX", 0, none,
        {{"srcObjectGuid", ""}, {"creatorGuid", "owner"}});
    row("no right", "none", Get, "TQ", 0, ownAndTheirs);
    row("global right", "gina", Get, "TQ", 0, ownAndTheirs);
    row("context right, inside", "aberg", Get, "TP2", 0, ownAndTheirs);
    row("context right, outside", "aberg", Get, "TQ", 0, own);
    row("administrator", "admin", Get, "TQ", 0, ownAndTheirs);
    row("administrator, another user's private task", "admin", Get, "TX", 0, own);
    row("another user's private task", "gina", Get, "TX", 0, own);
    row("its owner", "owner", Get, "TX", 0, ownAndTheirs);

    // Changes: own efforts only, whatever the rights, the administrator included.
    row("own effort, no right", "none", Move, "TP", 0);
    row("own effort on an unreadable source", "aberg", Move, "TQ", 0);
    row("another user's effort", "gina", Move, "TP", 6, none, {{"effortGuid", "theirs"}});
    row("another user's effort, administrator", "admin", Move, "TQ", 6, none, {{"effortGuid", "theirs"}});
    const QVariantMap theirsAnnotated{{"guid", "theirs"}, {"annotation", "checked"}};
    row("own effort", "gina", SetProperties, "TQ", 0);
    row("another user's effort, context right", "aberg", SetProperties, "TP2", 6, none,
        {{"objects", QVariantList{theirsAnnotated}}});
    row("another user's effort, administrator", "admin", SetProperties, "TP", 6, none,
        {{"objects", QVariantList{theirsAnnotated}}});
    row("own and another user's effort", "gina", SetProperties, "TP", 6, none,
        {{"objects", QVariantList{QVariantMap{{"guid", "own"}, {"annotation", "checked"}}, theirsAnnotated}}});
    row("own effort", "aberg", SetTag, "TP2", 0);
    row("another user's effort", "gina", SetTag, "TP", 6, none, {{"effortGuid", "theirs"}});
    row("another user's effort, administrator", "admin", SetTag, "TQ", 6, none, {{"effortGuid", "theirs"}});
    // A tag is found by name among the tags the requester may read.
    row("another user's private tag by name", "aberg", SetTag, "TP2", 5, none, {{"tagName", "owners own"}});
    row("own private tag by name", "owner", SetTag, "TX", 0, none, {{"tagName", "owners own"}});
    row("own efforts, administrator", "admin", Merge, "TQ", 0);
    row("one of them another user's", "gina", Merge, "TP", 6, none, {{"rightEventGuid", "theirs"}});
    row("another user's effort, administrator", "admin", Merge, "TP", 6, none, {{"leftEventGuid", "theirs"}});
    row("own effort on its private task", "owner", Delete, "TX", 0);
    row("another user's effort", "gina", Delete, "TP", 6, none, {{"guid", "theirs"}});
    row("another user's effort, no right", "none", Delete, "TQ", 6, none, {{"guid", "theirs"}});
    row("another user's private task, administrator", "admin", Delete, "TX", 6, none, {{"guid", "theirs"}});

    // Planning dates: a set needs the type's write right and write_context on a live task or
    // project; a get needs read_context; a list leaves out what the user may not read.
    row("no right", "none", SetDue, "TP", 6);
    row("global right", "gina", SetDue, "TQ", 0);
    row("context right, inside", "aberg", SetDue, "TP2", 0);
    row("context right, outside", "aberg", SetDue, "TQ", 6);
    row("context right, project outside", "aberg", SetDue, "Q", 6);
    row("administrator", "admin", SetDue, "TQ", 0);
    row("administrator, another user's private task", "admin", SetDue, "TX", 6);
    row("another user's private task", "gina", SetDue, "TX", 6);
    row("its owner", "owner", SetDue, "TX", 0);
    row("another user's private project", "gina", SetDue, "PX", 6);
    row("a tag is no task", "admin", SetDue, "TP", 3, none, {{"srcObjGuid", "tagA"}});
    // Sharing the row object's event with TP: only when the requester may read that object.
    row("sharing a readable task's event", "gina", SetDue, "TQ", 0, none, {{"srcObjGuid", "TP"}, {"eventGuid", "event"}});
    row("sharing another user's private task's event", "gina", SetDue, "TX", 6, none,
        {{"srcObjGuid", "TP"}, {"eventGuid", "event"}});
    row("no right", "none", SetStart, "TP", 6);
    row("context right, outside", "aberg", SetStart, "TQ", 6);
    row("its owner, private project", "owner", SetStart, "PX", 0);
    row("no right", "none", GetDue, "TP", 0, event);
    row("global right", "gina", GetDue, "TQ", 0, event);
    row("context right, inside", "aberg", GetDue, "TP2", 0, event);
    row("context right, outside", "aberg", GetDue, "TQ", 6);
    row("administrator", "admin", GetDue, "TQ", 0, event);
    row("administrator, another user's private task", "admin", GetDue, "TX", 6);
    row("another user's private task", "gina", GetDue, "TX", 6);
    row("its owner", "owner", GetDue, "TX", 0, event);
    row("another user's private project", "gina", GetDue, "PX", 6);
    row("context right, outside", "aberg", GetStart, "TQ", 6);
    row("no right", "none", ListDates, "TP", 0, event);
    row("global right", "gina", ListDates, "TQ", 0, event);
    row("context right, inside", "aberg", ListDates, "TP2", 0, event);
    row("context right, outside", "aberg", ListDates, "TQ", 0);
    row("context right, project outside", "aberg", ListDates, "Q", 0);
    row("administrator", "admin", ListDates, "TQ", 0, event);
    row("administrator, another user's private task", "admin", ListDates, "TX", 0);
    row("another user's private task", "gina", ListDates, "TX", 0);
    row("its owner", "owner", ListDates, "TX", 0, event);
}

void TestTimeTrackingRights::rights()
{
    QFETCH(QString, session);
    QFETCH(QString, function);
    QFETCH(QString, object);
    QFETCH(QVariantMap, changes);
    QFETCH(int, code);
    QFETCH(QStringList, seen);

    QVERIFY(prepare(session, function, object));
    const QVariantMap params = request(session, function, object, changes);
    const QMap<QString, int> from = m_fixture.settle();
    const QString before = m_fixture.snapshot();

    const RawAnswer answer = ask(session, function, params);
    QVERIFY2(answer.code == code,
             qPrintable(QStringLiteral("answered %1 \"%2\"").arg(answer.code).arg(answer.message)));
    const bool reads = Reads.contains(function);
    if (reads)
        QCOMPARE(seenIn(function, answer), seen);
    if (code != 0 || reads) {
        QCOMPARE(m_fixture.snapshot(), before);
        QVERIFY(m_fixture.nobodyReceivedSince(from));
    } else {
        QVERIFY(m_fixture.snapshot() != before);
    }

    // A started effort stops again, so that it never runs into a later row's day.
    if (function == Toggle && code == 0) {
        ServerClock::advance(60);
        const RawAnswer stop = ask(session, Toggle, params);
        QCOMPARE(stop.code, 0);
        QCOMPARE(stop.data.value(QStringLiteral("guid")), answer.data.value(QStringLiteral("guid")));
    }
}

QTEST_GUILESS_MAIN(TestTimeTrackingRights)
#include "tst_timetrackingrights.moc"
