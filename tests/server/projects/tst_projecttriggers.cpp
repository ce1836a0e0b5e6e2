// What a project change causes, over the wire: Anna Berg (aberg, rights on P) changes projects
// below P while every session listens to the pushes a change can cause. P1 has a calendar with
// events of the calendar's colour and of others, before and after now; messages, links,
// calendars and events are read back with the sqlite3 shell, apart from the server.

#include "db/database.h"
#include "schema/sqlutil.h"
#include "support/sqlrows.h"
#include "support/taskserverfixture.h"

#include <QTest>

using namespace AppServer;

namespace {

// Bounds the wait for the one push that must arrive in responsibleUserIsTold. The other push
// checks call settle() first and then compare once.
constexpr int Wait = TaskServerFixture::Wait;
constexpr qint32 EventType = 12;
constexpr qint32 CalendarType = 19;
const QString Module = QStringLiteral("ProjectServer");
// Pushes are looked up by this whole "module;change;push" text, so the three parts have to match
// what the server sends exactly.
const QString Modified = QStringLiteral("ProjectServer;ProjectSetProperties;ProjectModified");
const QString ModifiedSubscription = QStringLiteral("ProjectServer;ProjectSetProperties;ProjectModifiedSubscription");
const QString CalendarModified = QStringLiteral("CalendarServer;CalendarSetProperties;CalendarModified");
const QString MailCreated = QStringLiteral("MailServer;MailCreate;MailCreated");
// The same list opens the sessions and drives the push checks, so a user added here is also
// checked for pushes that should not have come. "none" is the label of a user like the others, not
// an empty value.
const QStringList Users{"admin", "aberg", "gina", "none", "owner"};
// The events of P1's calendar "C1", each with its start (empty: none) and colour as the
// fixture sets them. "related" is shown in C1 without being its child.
const QStringList Events{"upcoming", "upcoming own colour", "past", "no start", "related"};
// Runs parallel to Events and EventColours: index i describes the same event in all three, so an
// entry has to be added to or removed from each list together. The years 2000 and 2100 keep "past"
// and "upcoming" true whatever day the test runs.
const QStringList EventStarts{"2100-01-01 08:00:00", "2100-01-02 08:00:00", "2000-01-01 08:00:00", "",
                              "2100-01-03 08:00:00"};
// Apart from "upcoming own colour" the events share the calendar's colour. That way "past" and
// "related" show that a matching colour alone does not make an event follow the calendar.
const QStringList EventColours{"0000ff", "00ff00", "0000ff", "0000ff", "0000ff"};
// Colours are written as six lower-case hex digits without a prefix, because colourOf() returns
// that form and the tests compare the texts.
const QString CalendarColour = QStringLiteral("0000ff");
const QString CalendarName = QStringLiteral("P1 calendar");
const QString ProjectColour = QStringLiteral("ff0000");
// Not the label "P1": request values that are labels become guids.
const QString ProjectName = QStringLiteral("Project one");

QVariantMap objectsParam(const QVariantList& objects)
{
    return {{"objects", objects}};
}

} // namespace

// The test functions share one server and one database, and rows leave their changes behind. Each
// test therefore writes the state it depends on before it notes where the pushes stand, and only
// then sends its request.
class TestProjectTriggers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void responsibleUserIsTold_data();
    void responsibleUserIsTold();
    void subscribersAreTold_data();
    void subscribersAreTold();
    void calendarFollowsTheProject_data();
    void calendarFollowsTheProject();
    void refusedRequestCausesNothing_data();
    void refusedRequestCausesNothing();

private:
    QString guid(const QString& label) const { return m_fixture.guid(label); }
    RawAnswer ask(const QString& user, const QVariantMap& params)
    {
        return m_fixture.ask(user, QStringLiteral("ProjectSetProperties"), params);
    }
    QStringList shell(const QString& sql) const { return m_fixture.shell(sql); }
    QString cell(const QString& sql) const { return m_fixture.cell(sql); }
    // The messages made after entity id from, each "creator label|text|recipient labels".
    QStringList mailsSince(int from) const;
    // Returns the stored colour as six hex digits, the same form as the colour constants.
    QString colourOf(const QString& label) const;
    bool addEntity(Database* db, const QString& label, qint32 type);
    // P1 and its calendar and events as the fixture describes them.
    bool resetCalendar();
    // Replaces the project's subscribers with exactly these users; an empty list leaves none.
    bool setSubscribers(const QString& project, const QStringList& users);

    // Has to stay declared before m_account and m_db: members are initialised in declaration
    // order, and both of those are initialised from the fixture.
    TaskServerFixture m_fixture;
    TaskAccount& m_account = m_fixture.account;
    // The fixture's connection to the database file.
    Database* const m_db = m_fixture.database();
};

// Fills in the fixture's setup, then starts it with a function that adds the calendar and its
// events. Colours and names are left to resetCalendar(), since the tests change them again and
// again.
void TestProjectTriggers::initTestCase()
{
    // A null result means that nothing is missing. A skip here makes Qt Test skip all the test
    // functions, so a machine without the tools reports no failures.
    if (const char* missing = TestServerSetup::missingTools(true))
        QSKIP(missing);
    m_fixture.setup.module = Module;
    m_fixture.setup.markerType = TaskAccount::ProjectType;
    m_fixture.setup.markerChange = QStringLiteral("ProjectSetProperties");
    m_fixture.setup.markerPush = Modified;
    // Holds each push id that the tests later pass to pushesSince(), plus the marker push. An id
    // checked in a new test belongs here as well; otherwise a check that nothing came would prove
    // little.
    m_fixture.setup.pushIds = QStringList{Modified, ModifiedSubscription, CalendarModified, MailCreated};
    m_fixture.setup.sessions = Users;
    QVERIFY(m_fixture.start([this](Database* db, TaskAccount& account) {
        // The entity has to be made first: addEntity() records the guid under the label, and the
        // later steps find the calendar by that label.
        if (!addEntity(db, QStringLiteral("C1"), CalendarType) || !account.addChild(db, "P1", "C1"))
            return false;
        for (int i = 0; i < Events.size(); ++i) {
            const QString& event = Events.at(i);
            if (!addEntity(db, event, EventType))
                return false;
            // "related" gets only a relation row that points from the event to C1, while the other
            // events become children of C1. The SELECT looks up both entity ids and the option id,
            // so a guid or option that matched nothing would insert no row rather than cause an
            // SQL error.
            const bool placed =
                event == QLatin1String("related")
                    ? SqlRows::run(db,
                                   QStringLiteral("INSERT INTO field_relative_data (entity_id, field_value_id,"
                                                  " field_option_id, field_context_id) SELECT e.entity_id,"
                                                  " c.entity_id, o.id, 0 FROM entity_data e, entity_data c,"
                                                  " field_relative_options o WHERE e.guid = ? AND c.guid = ?"
                                                  " AND o.field_value = 'related'"),
                                   {guid(event), guid(QStringLiteral("C1"))})
                    : account.addChild(db, QStringLiteral("C1"), event);
            // An empty start writes no start date at all, which is what makes the "no start" event
            // differ from one with an empty text.
            if (!placed
                || (!EventStarts.at(i).isEmpty()
                    && !account.setText(db, QStringLiteral("field_startdate_data"), event, EventStarts.at(i))))
                return false;
        }
        return true;
    }));
}

void TestProjectTriggers::cleanupTestCase()
{
    m_fixture.stop();
}

// Reads the messages through the shell and turns guids back into labels, so that expected values
// can be written readably. With a from taken just before a request, the result holds the messages
// made since, in the order of their entity ids.
QStringList TestProjectTriggers::mailsSince(int from) const
{
    // The recipients come from a subquery, so a message with several of them stays one row and one
    // without any is still listed, with an empty last field. The LEFT JOIN likewise keeps a
    // message that has no text.
    const QStringList rows = shell(QStringLiteral(
        "SELECT creator.guid, text.field_value, (SELECT group_concat(u.guid) FROM field_relative_data r"
        " JOIN field_relative_options o ON o.id = r.field_option_id JOIN entity_data u ON u.entity_id ="
        " r.field_value_id WHERE r.entity_id = mail.entity_id AND o.field_value = 'notification')"
        " FROM entity_data mail JOIN types_entity t ON t.id = mail.entity_type"
        " JOIN entity_data creator ON creator.entity_id = mail.creator"
        " LEFT JOIN field_explanation_data text ON text.entity_id = mail.entity_id"
        " WHERE t.entity_type = 'mail' AND mail.entity_id > %1 ORDER BY mail.entity_id").arg(from));
    QStringList mails;
    for (const QString& row : rows) {
        // The shell separates columns with "|", so this split relies on message texts that contain
        // none. value() gives an empty string for a field that is not there, where at() would
        // assert.
        const QStringList fields = row.split(QLatin1Char('|'));
        // A row "<guid of P>|text|<guid of gina>" becomes "P|text|gina".
        mails << QStringList{m_account.labelOf(fields.value(0)), fields.value(1),
                             m_account.labels(fields.value(2).split(QLatin1Char(','), Qt::SkipEmptyParts))
                                 .join(QLatin1Char(','))}
                     .join(QLatin1Char('|'));
    }
    return mails;
}

// The colour is stored as a number, so printf pads it back to six digits: 255 becomes "0000ff".
// arg() fills the lowest-numbered marker, which is %1, and leaves the %06x of the format alone.
QString TestProjectTriggers::colourOf(const QString& label) const
{
    // Guids are the server's own braced UUID texts, safe inside the shell's statement.
    return cell(QStringLiteral("SELECT printf('%06x', field_value) FROM field_color_data JOIN entity_data"
                               " USING (entity_id) WHERE guid = '%1'").arg(guid(label)));
}

// Creates the entity in the admin's name and records its guid under the label, so that guid(label)
// works from then on. An empty guid means failure; it is recorded too, so callers have to stop on
// false.
bool TestProjectTriggers::addEntity(Database* db, const QString& label, qint32 type)
{
    const QString made =
        Utility::SqlUtil(db).createEntity(nullptr, type, nullptr, nullptr, TestServer::adminGuid());
    m_account.insert(label, made);
    return !made.isEmpty();
}

// Writes straight to the database instead of sending a request. Call it before settle(), so that
// the test's starting point lies after these changes. P1's name and colour are reset as well,
// because the rows that send P1's own values count on them being unchanged. Event starts stay as
// initTestCase() set them, since no request here changes them.
bool TestProjectTriggers::resetCalendar()
{
    // The text is parsed as hex, so "0000ff" is stored as 255. INSERT OR REPLACE serves both the
    // first call, when there may be no colour row yet, and later ones.
    const auto setColour = [this](const QString& label, const QString& colour) {
        return SqlRows::run(m_db,
                            QStringLiteral("INSERT OR REPLACE INTO field_color_data (entity_id, field_value)"
                                           " SELECT entity_id, ? FROM entity_data WHERE guid = ?"),
                            {colour.toInt(nullptr, 16), guid(label)});
    };
    bool ok = setColour(QStringLiteral("C1"), CalendarColour) && setColour(QStringLiteral("P1"), ProjectColour)
              && m_account.setText(m_db, QStringLiteral("field_name_data"), QStringLiteral("C1"), CalendarName)
              && m_account.setText(m_db, QStringLiteral("field_name_data"), QStringLiteral("P1"), ProjectName);
    // Once a step has failed, ok stays false and the remaining writes are skipped.
    for (int i = 0; i < Events.size(); ++i)
        ok = ok && setColour(Events.at(i), EventColours.at(i));
    return ok;
}

// Works on the database directly, so a test can choose the old subscribers without sending a
// request for it.
bool TestProjectTriggers::setSubscribers(const QString& project, const QStringList& users)
{
    const QString option = QStringLiteral("(SELECT id FROM field_relative_options WHERE field_value = 'subscription')");
    // The table also holds other relations, such as "related" and "notification", so the delete is
    // limited to the subscription option of this one project.
    bool ok = SqlRows::run(m_db,
                           QStringLiteral("DELETE FROM field_relative_data WHERE field_option_id = %1 AND entity_id ="
                                          " (SELECT entity_id FROM entity_data WHERE guid = ?)").arg(option),
                           {guid(project)});
    for (const QString& user : users) {
        ok = ok && SqlRows::run(m_db,
                                QStringLiteral("INSERT INTO field_relative_data (entity_id, field_value_id,"
                                               " field_option_id, field_context_id) SELECT p.entity_id, u.entity_id,"
                                               " %1, 0 FROM entity_data p, entity_data u WHERE p.guid = ?"
                                               " AND u.guid = ?").arg(option),
                                {guid(project), guid(user)});
    }
    return ok;
}

// The rows cover when a message is made: the responsible user has to change, to somebody other
// than the acting user, who may read the project.
void TestProjectTriggers::responsibleUserIsTold_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("project");
    // The responsible user before and the one sent, labels or empty.
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("sent");
    // The messages made: "creator|text|recipients".
    QTest::addColumn<QStringList>("mails");

    // The message's creator is the project P itself, while the acting user appears only in the
    // text. The text ends in "|" so that a row just appends the recipient's label.
    const QString assigned = QStringLiteral("P|Anna Berg (@aberg) hat dir ein Projekt zugewiesen.|");
    QTest::newRow("another user") << "aberg" << "P" << "" << "gina" << QStringList{assigned + "gina"};
    QTest::newRow("from one user to another") << "aberg" << "P" << "gina" << "none" << QStringList{assigned + "none"};
    // Anna assigns the project to herself, so there is nobody to tell, although the stored value
    // does change.
    QTest::newRow("the acting user") << "aberg" << "P" << "" << "aberg" << QStringList();
    QTest::newRow("the current one") << "aberg" << "P" << "gina" << "gina" << QStringList();
    QTest::newRow("cleared") << "aberg" << "P" << "gina" << "" << QStringList();
    // Anna reads nothing of Q.
    QTest::newRow("a user who may not read the project") << "admin" << "Q" << "" << "aberg" << QStringList();
}

// Checks three results of one request: the stored responsible user, the messages made, and the
// push about a message.
void TestProjectTriggers::responsibleUserIsTold()
{
    QFETCH(QString, user);
    QFETCH(QString, project);
    QFETCH(QString, before);
    QFETCH(QString, sent);
    QFETCH(QStringList, mails);

    const QString stored = QStringLiteral("SELECT u.guid FROM field_responsibleuser_data r JOIN entity_data p"
                                          " USING (entity_id) JOIN entity_data u ON u.entity_id = r.field_value_id"
                                          " WHERE p.guid = '%1'").arg(guid(project));
    // Earlier rows leave a responsible user behind, so the old value is removed even when the row
    // wants none before the request.
    QVERIFY(SqlRows::run(m_db,
                         QStringLiteral("DELETE FROM field_responsibleuser_data WHERE entity_id ="
                                        " (SELECT entity_id FROM entity_data WHERE guid = ?)"),
                         {guid(project)}));
    if (!before.isEmpty()) {
        QVERIFY(SqlRows::run(m_db,
                             QStringLiteral("INSERT INTO field_responsibleuser_data (entity_id, field_value_id)"
                                            " SELECT p.entity_id, u.entity_id FROM entity_data p, entity_data u"
                                            " WHERE p.guid = ? AND u.guid = ?"),
                             {guid(project), guid(before)}));
    }
    // Taken after the old value is written and before the request, so mailsSince() sees only
    // messages made from here on.
    const int from = m_fixture.lastEntityId();
    // Gives a starting position for each user; pushesSince() then leaves out whatever that session
    // received in earlier rows.
    const QMap<QString, int> pushesFrom = m_fixture.settle();
    const QVariantMap object{{"guid", project}, {"responsibleUser", sent}};
    QCOMPARE(ask(user, objectsParam({object})).code, 0);
    QCOMPARE(m_account.labelOf(cell(stored)), sent);
    QCOMPARE(mailsSince(from), mails);
    // A push that must not come cannot be waited for. So settle() runs first, and then each
    // session is checked for having received no MailCreated since the starting position.
    if (mails.isEmpty()) {
        m_fixture.settle();
        for (const QString& peer : Users)
            QCOMPARE(m_fixture.pushesSince(peer, pushesFrom.value(peer), MailCreated), QList<QVariantMap>());
        return;
    }
    // The new responsible user hears of the message.
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture.pushesSince(sent, pushesFrom.value(sent), MailCreated).size(), 1, Wait);
}

void TestProjectTriggers::subscribersAreTold_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("after");
    // The users told that they were subscribed, and those told they were not any more.
    QTest::addColumn<QStringList>("added");
    QTest::addColumn<QStringList>("removed");

    // Here A is gina, B is none and C is owner. Only the difference counts: owner is told of being
    // added, gina of being removed, and none, who is in both lists, hears nothing.
    QTest::newRow("[A, B] to [B, C]") << QStringList{"gina", "none"} << QStringList{"none", "owner"}
                                      << QStringList{"owner"} << QStringList{"gina"};
    // Nobody is removed: no push says so, which would reach every session.
    QTest::newRow("[A] to [A, B]") << QStringList{"gina"} << QStringList{"gina", "none"} << QStringList{"none"}
                                   << QStringList();
    // An empty list is a valid value that removes everybody, and each removed user gets a push of
    // their own.
    QTest::newRow("[A, B] to none") << QStringList{"gina", "none"} << QStringList() << QStringList()
                                    << QStringList{"gina", "none"};
    QTest::newRow("unchanged") << QStringList{"gina"} << QStringList{"gina"} << QStringList() << QStringList();
}

// Compares the stored subscribers first and then the subscription pushes of each session,
// including those of users whom the change does not concern.
void TestProjectTriggers::subscribersAreTold()
{
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    QFETCH(QStringList, added);
    QFETCH(QStringList, removed);

    QVERIFY(setSubscribers(QStringLiteral("P"), before));
    const QMap<QString, int> from = m_fixture.settle();
    const QVariantMap object{{"guid", "P"}, {"subscribedUsers", after}};
    QCOMPARE(ask(QStringLiteral("aberg"), objectsParam({object})).code, 0);
    QStringList stored = m_account.labels(
        shell(QStringLiteral("SELECT u.guid FROM field_relative_data r JOIN field_relative_options o ON o.id ="
                             " r.field_option_id JOIN entity_data p ON p.entity_id = r.entity_id JOIN entity_data u"
                             " ON u.entity_id = r.field_value_id WHERE o.field_value = 'subscription'"
                             " AND p.guid = '%1' ORDER BY u.guid").arg(guid("P"))));
    // The query orders by guid, which says nothing about the order of labels. Both sides are
    // sorted so that only the set of users matters.
    stored.sort();
    QStringList expectedStored = after;
    expectedStored.sort();
    QCOMPARE(stored, expectedStored);

    m_fixture.settle();
    for (const QString& user : Users) {
        // Stays empty for a user in neither list, so the comparison also fails when a kept
        // subscriber or a bystander is told something, or when a user is told twice.
        QList<QVariantMap> expected;
        if (added.contains(user))
            expected << QVariantMap{{"guid", guid("P")}, {"subscriptionState", true}};
        if (removed.contains(user))
            expected << QVariantMap{{"guid", guid("P")}, {"subscriptionState", false}};
        QCOMPARE(m_fixture.pushesSince(user, from.value(user), ModifiedSubscription), expected);
    }
}

// Each row gives the objects of one request and the state of C1 and its events afterwards. The
// last column is the number of CalendarModified pushes that each session should get.
void TestProjectTriggers::calendarFollowsTheProject_data()
{
    QTest::addColumn<QVariantList>("objects");
    QTest::addColumn<QString>("calendarColour");
    QTest::addColumn<QString>("calendarName");
    // The colours of Events afterwards.
    QTest::addColumn<QStringList>("eventColours");
    QTest::addColumn<int>("announced");

    const QString green = QStringLiteral("00ffff");
    // Only the upcoming children of the calendar's old colour follow, the one without start too.
    const QStringList recoloured{green, "00ff00", "0000ff", green, "0000ff"};
    // Adds P1's label as the guid to the given values, so a row lists only the properties it
    // changes.
    const auto p1 = [](const QVariantMap& values) {
        QVariantMap object = values;
        object.insert(QStringLiteral("guid"), QStringLiteral("P1"));
        return QVariant(object);
    };
    // Read in the order of Events: "upcoming" and "no start" take the new colour, "upcoming own
    // colour" keeps 00ff00, "past" is over, and "related" is not a child of C1, so both stay
    // 0000ff.
    QTest::newRow("new colour") << QVariantList{p1({{"color", green}})} << green << CalendarName << recoloured << 1;
    QTest::newRow("new name") << QVariantList{p1({{"name", "Renamed"}})} << CalendarColour << "Renamed" << EventColours
                              << 1;
    QTest::newRow("new name and colour") << QVariantList{p1({{"name", "Renamed"}, {"color", green}})} << green
                                         << "Renamed" << recoloured << 1;
    // The two objects change the name and the colour separately, yet the result equals that of one
    // object with both, with a single push.
    QTest::newRow("the project twice") << QVariantList{p1({{"name", "Renamed"}}), p1({{"color", green}})} << green
                                       << "Renamed" << recoloured << 1;
    // These are the values resetCalendar() has just stored. Nothing changes, so there is no push
    // although both properties are sent.
    QTest::newRow("the project's own colour and name")
        << QVariantList{p1({{"color", ProjectColour}, {"name", ProjectName}})} << CalendarColour << CalendarName
        << EventColours << 0;
    // The calendar's colour is no news for its events, but the project's colour changes.
    QTest::newRow("the calendar's own colour") << QVariantList{p1({{"color", CalendarColour}})} << CalendarColour
                                               << CalendarName << EventColours << 1;
    // P2 does change, but C1 belongs to P1, so its colour, name and events have to stay as they
    // were reset.
    QTest::newRow("project without calendar")
        << QVariantList{QVariantMap{{"guid", "P2"}, {"name", "Renamed"}, {"color", green}}} << CalendarColour
        << CalendarName << EventColours << 0;
}

// Sends the objects in one request as Anna, then checks the calendar, its events and the pushes in
// turn.
void TestProjectTriggers::calendarFollowsTheProject()
{
    QFETCH(QVariantList, objects);
    QFETCH(QString, calendarColour);
    QFETCH(QString, calendarName);
    QFETCH(QStringList, eventColours);
    QFETCH(int, announced);

    // Comes before settle(), and is needed for each row, because the row before may have renamed
    // or recoloured P1, C1 and the events.
    QVERIFY(resetCalendar());
    const QMap<QString, int> from = m_fixture.settle();
    QCOMPARE(ask(QStringLiteral("aberg"), objectsParam(objects)).code, 0);
    QCOMPARE(colourOf(QStringLiteral("C1")), calendarColour);
    QCOMPARE(m_fixture.nameOf(QStringLiteral("C1")), calendarName);
    QStringList colours;
    for (const QString& event : Events)
        colours << colourOf(event);
    QCOMPARE(colours, eventColours);

    // Every session hears of the calendar once per request, however often it changed.
    m_fixture.settle();
    // The push names Anna as the requesting user in every session, her own included. With
    // announced at 0 the list stays empty and the check is that nobody was told.
    QList<QVariantMap> expected;
    for (int i = 0; i < announced; ++i)
        expected << QVariantMap{{"guid", guid("C1")}, {"requestUserGuid", guid("aberg")}};
    for (const QString& user : Users)
        QCOMPARE(m_fixture.pushesSince(user, from.value(user), CalendarModified), expected);
}

// In the first three rows the first object is acceptable by itself and the second makes the
// request fail. They show that a late failure also undoes or holds back what the first object
// would have caused.
void TestProjectTriggers::refusedRequestCausesNothing_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QVariantList>("objects");
    QTest::addColumn<int>("code");

    // Every kind of consequence at once: a message, subscription pushes, calendar and events.
    const QVariantMap everything{{"guid", "P1"},           {"name", "Ghost"},
                                 {"color", "00ffff"},      {"responsibleUser", "gina"},
                                 {"subscribedUsers", QStringList{"owner"}}};
    // The colour "zz" is not hex, so the write of the second object fails.
    QTest::newRow("second object fails its write")
        << "aberg" << QVariantList{everything, QVariantMap{{"guid", "P"}, {"color", "zz"}}} << 5;
    QTest::newRow("second object names an unknown property")
        << "aberg" << QVariantList{everything, QVariantMap{{"guid", "P"}, {"nonsense", 1}}} << 3;
    QTest::newRow("second object read-only")
        << "aberg" << QVariantList{everything, QVariantMap{{"guid", "P2"}, {"displayId", 7}}} << 5;
    // Here the object is fine and the user is not: the same values sent by a user without the
    // right are refused as a whole.
    QTest::newRow("no write_project") << "none" << QVariantList{everything} << 6;
}

// Compares the database before and after the refused request, and then checks that no session
// received anything.
void TestProjectTriggers::refusedRequestCausesNothing()
{
    QFETCH(QString, user);
    QFETCH(QVariantList, objects);
    QFETCH(int, code);

    QVERIFY(resetCalendar());
    // With gina subscribed and owner sent, an accepted request would both remove and add a
    // subscriber, so either kind of push would show up here.
    QVERIFY(setSubscribers(QStringLiteral("P1"), {QStringLiteral("gina")}));
    const QMap<QString, int> from = m_fixture.settle();
    // Taken after the resets and settle(), so that their own effects are part of the starting
    // state and only the refused request can make a difference.
    const QString before = m_fixture.snapshot();
    QCOMPARE(ask(user, objectsParam(objects)).code, code);
    QCOMPARE(m_fixture.snapshot(), before);
    QVERIFY(m_fixture.nobodyReceivedSince(from));
}

// Runs the tests with a QCoreApplication, which needs no display. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestProjectTriggers)
#include "tst_projecttriggers.moc"
