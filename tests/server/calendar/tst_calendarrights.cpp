// Who may do what with calendars, over the wire: one table of users against saves, deletes,
// property writes, listings and agendas. The users of the task account: Nils Ohne (none, login
// only), Gina Rauch (gina, write_project everywhere), Anna Berg (aberg, write_project with
// read_context and write_context on P only), the administrator, and Cora Kontext (ctx,
// read_context and write_context on P without write_project). The calendars: P's ("calP") and
// Q's ("calQ") with the events "eP" and "eQ", the all-projects calendar ("calAll") and Gina's own
// ("calG") with "eG". Every refusal, and every read, leaves the database file as it was.

#include "db/database.h"
#include "support/calendaraccount.h"
#include "support/sqlrows.h"
#include "support/taskserverfixture.h"

#include <QTest>

using namespace AppServer;
using CalendarRecords::ownCalendar;
using CalendarRecords::projectCalendar;

namespace {

const QStringList RowUsers{"none", "gina", "aberg", "ctx", "admin"};

// An event of 4 January 2100 with empty texts, in record form.
QVariantMap eventRecord(const QVariantMap& calendar, const QString& name, const QString& guid = QString())
{
    QVariantMap event =
        CalendarRecords::eventRecord(calendar, name, "2100-01-04T09:00:00Z", "2100-01-04T10:00:00Z", guid);
    event.insert("annotation", "");
    event.insert("location", "");
    return event;
}

} // namespace

class TestCalendarRights : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void rights_data();
    void rights();

private:
    QString guid(const QString& label) const { return m_fixture.guid(label); }
    QString cell(const QString& sql) const { return m_fixture.cell(sql); }
    // The request of one row (all but deletes).
    RawAnswer run(const QString& user, const QString& action, const QString& target);
    // A new event in the labelled calendar, saved by someone who may write there.
    QString freshEventIn(const QString& calendarLabel);

    TaskServerFixture m_fixture;
    CalendarAccount m_calendars{m_fixture};
    TaskAccount& m_account = m_fixture.account;
    int m_serial = 0;
};

void TestCalendarRights::initTestCase()
{
    if (const char* missing = TestServerSetup::missingTools(true))
        QSKIP(missing);
    CalendarAccount::serve(m_fixture.setup);
    QVERIFY(m_fixture.start(
        [](Database* db, TaskAccount& account) {
            if (!account.addUser(db, "ctx", {"Cora", "Kontext"}, {"login"},
                                 {{account.guid("P"), {"read_context", "write_context"}}}))
                return false;
            // A project without calendar per user and side, for the saves that make one.
            for (const QString& user : RowUsers) {
                for (const QString& side : {QStringLiteral("P"), QStringLiteral("Q")}) {
                    const QString label = QStringLiteral("N%1 %2").arg(side, user);
                    if (!account.addEntity(db, label, TaskAccount::ProjectType) || !account.addChild(db, side, label))
                        return false;
                }
            }
            return true;
        },
        {"ctx"}));

    QCOMPARE(m_calendars.save("admin", eventRecord(projectCalendar("P"), "event of P")).code, 0);
    QCOMPARE(m_calendars.save("admin", eventRecord(projectCalendar("Q"), "event of Q")).code, 0);
    QCOMPARE(m_calendars.save("gina", eventRecord(ownCalendar(), "event of Gina")).code, 0);
    m_account.insert("eP", m_calendars.eventNamed("event of P"));
    m_account.insert("eQ", m_calendars.eventNamed("event of Q"));
    m_account.insert("eG", m_calendars.eventNamed("event of Gina"));
    m_account.insert("calP", m_calendars.calendarOf("P"));
    m_account.insert("calQ", m_calendars.calendarOf("Q"));
    m_account.insert("calG", m_calendars.calendarOf("gina"));
    m_account.insert("calAll", m_calendars.allProjectsCalendar());
    for (const char* label : {"eP", "eQ", "eG", "calP", "calQ", "calG", "calAll"})
        QVERIFY2(!guid(label).isEmpty(), label);
}

void TestCalendarRights::cleanupTestCase()
{
    m_fixture.stop();
}

QString TestCalendarRights::freshEventIn(const QString& calendarLabel)
{
    const QString name = QStringLiteral("fresh %1").arg(++m_serial);
    const QString writer = calendarLabel == QLatin1String("calG") ? QStringLiteral("gina") : QStringLiteral("admin");
    if (m_calendars.save(writer, eventRecord({{"guid", calendarLabel}}, name)).code != 0)
        return QString();
    return m_calendars.eventNamed(name);
}

RawAnswer TestCalendarRights::run(const QString& user, const QString& action, const QString& target)
{
    const QString name = QStringLiteral("saved by %1").arg(user);
    RawAnswer answer;
    if (action == QLatin1String("save new calendar")) {
        answer = m_calendars.save(user, eventRecord(projectCalendar(QStringLiteral("N%1 %2").arg(target, user)), name));
    } else if (action == QLatin1String("save existing")) {
        const QString calendar = target == QLatin1String("eG") ? QStringLiteral("calG") : "cal" + target.mid(1);
        answer = m_calendars.save(user, eventRecord({{"guid", calendar}}, name, target));
    } else if (action == QLatin1String("move into own")) {
        answer = m_calendars.save(user, eventRecord(ownCalendar(), name, target));
    } else if (action == QLatin1String("forged claim")) {
        // The request claims the calendar is the requester's own, or a project's it may write.
        const QVariantMap claim{{"guid", target}, {"class", "currentUser"},
                                {"parent", QVariantMap{{"guid", user == QLatin1String("aberg") ? "P" : user},
                                                       {"type", "project"}}}};
        answer = m_calendars.save(user, eventRecord(claim, name));
    } else if (action == QLatin1String("foreign source")) {
        // Both sides claim the requester's own calendar; the source event lies elsewhere.
        answer = m_calendars.save(user, eventRecord(ownCalendar(), name), eventRecord(ownCalendar(), name, target));
    } else if (action == QLatin1String("set properties")) {
        answer = m_fixture.ask(user, QStringLiteral("CalendarSetProperties"),
                               {{"objects", QVariantList{QVariantMap{{"guid", target}, {"name", name}}}}});
    } else if (action == QLatin1String("get events")) {
        answer = m_fixture.ask(user, QStringLiteral("CalendarGetEvents"),
                               {{"calendarGuids", QStringList{target}}, {"from", "2000-01-01 00:00:00"},
                                {"to", "2200-12-31 23:59:59"}});
    } else if (action == QLatin1String("agenda")) {
        answer = m_fixture.ask(user, QStringLiteral("CalendarGetAgenda"),
                               {{"userGuid", target}, {"from", "2000-01-01 00:00:00"}, {"to", "2200-12-31 23:59:59"}});
    }
    return answer;
}

void TestCalendarRights::rights_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("code");
    // Listings only: the event looked for, whether it is listed, and the calendar's writeAccess.
    QTest::addColumn<QString>("event");
    QTest::addColumn<bool>("listed");
    QTest::addColumn<bool>("writable");

    const auto row = [](const QString& user, const QString& action, const QString& target, int code,
                        const QString& event = QString(), bool listed = false, bool writable = false) {
        QTest::addRow("%s %s %s", qPrintable(user), qPrintable(action), qPrintable(target))
            << user << action << target << code << event << listed << writable;
    };
    // A save that makes a project's calendar: the project rule on the new calendar's parent.
    row("none", "save new calendar", "P", 6);
    row("gina", "save new calendar", "P", 0);
    row("aberg", "save new calendar", "P", 0);
    row("aberg", "save new calendar", "Q", 6);
    row("ctx", "save new calendar", "P", 6);
    row("admin", "save new calendar", "Q", 0);
    // An existing event: the rule on its stored calendars.
    row("none", "save existing", "eP", 6);
    row("gina", "save existing", "eP", 0);
    row("aberg", "save existing", "eP", 0);
    row("aberg", "save existing", "eQ", 6);
    row("ctx", "save existing", "eP", 6);
    row("admin", "save existing", "eQ", 0);
    row("aberg", "save existing", "eG", 6);
    row("admin", "save existing", "eG", 6);
    row("gina", "save existing", "eG", 0);
    row("aberg", "move into own", "eQ", 6);
    // The stored owner decides, not what the request says about the calendar.
    row("aberg", "forged claim", "calG", 6);
    row("aberg", "forged claim", "calQ", 6);
    row("none", "forged claim", "calAll", 6);
    row("gina", "forged claim", "calG", 0);
    // The series being split is judged on its own.
    row("aberg", "foreign source", "eG", 6);
    row("aberg", "foreign source", "eQ", 6);
    row("none", "foreign source", "eP", 6);
    row("gina", "foreign source", "eG", 0);
    // Deletes: the rule on the event's calendars.
    row("none", "delete", "calP", 6);
    row("gina", "delete", "calP", 0);
    row("aberg", "delete", "calP", 0);
    row("aberg", "delete", "calQ", 6);
    row("ctx", "delete", "calP", 6);
    row("admin", "delete", "calQ", 0);
    row("aberg", "delete", "calG", 6);
    row("admin", "delete", "calG", 6);
    row("gina", "delete", "calG", 0);
    // Property writes: the rule per calendar.
    row("none", "set properties", "calP", 6);
    row("gina", "set properties", "calP", 0);
    row("aberg", "set properties", "calP", 0);
    row("aberg", "set properties", "calQ", 6);
    row("ctx", "set properties", "calP", 6);
    row("none", "set properties", "calAll", 6);
    row("admin", "set properties", "calAll", 0);
    row("aberg", "set properties", "calG", 6);
    row("admin", "set properties", "calG", 6);
    row("gina", "set properties", "calG", 0);
    // Listings: project calendars need read_context, user calendars are read by all.
    row("none", "get events", "calP", 0, "eP", true, false);
    row("gina", "get events", "calP", 0, "eP", true, true);
    row("aberg", "get events", "calP", 0, "eP", true, true);
    row("aberg", "get events", "calQ", 0, "eQ", false, false);
    row("ctx", "get events", "calP", 0, "eP", true, false);
    row("ctx", "get events", "calQ", 0, "eQ", false, false);
    row("admin", "get events", "calQ", 0, "eQ", true, true);
    row("aberg", "get events", "calG", 0, "eG", true, false);
    row("gina", "get events", "calG", 0, "eG", true, true);
    row("aberg", "get events", "calAll", 0, "eP", true, true);
    row("aberg", "get events", "calAll", 0, "eQ", false, true);
    // Another user's agenda needs write_user.
    row("none", "agenda", "none", 0);
    row("none", "agenda", "gina", 6);
    row("gina", "agenda", "aberg", 6);
    row("admin", "agenda", "gina", 0);
}

void TestCalendarRights::rights()
{
    QFETCH(QString, user);
    QFETCH(QString, action);
    QFETCH(QString, target);
    QFETCH(int, code);
    QFETCH(QString, event);
    QFETCH(bool, listed);
    QFETCH(bool, writable);
    const bool reads = action == QLatin1String("get events") || action == QLatin1String("agenda");
    // A delete's event is made first; the snapshot is taken after it.
    const QString deleted = action == QLatin1String("delete") ? freshEventIn(target) : QString();
    const QMap<QString, int> from = m_fixture.settle();
    const QString before = m_fixture.snapshot();
    QVERIFY(action != QLatin1String("delete") || !deleted.isEmpty());
    const RawAnswer answer = deleted.isEmpty()
        ? run(user, action, target)
        : m_fixture.ask(user, QStringLiteral("CalendarDeleteEvent"), {{"guid", deleted}});
    QCOMPARE(answer.code, code);
    if (code != 0 || reads) {
        QCOMPARE(m_fixture.snapshot(), before);
        QVERIFY(m_fixture.nobodyReceivedSince(from));
    }
    if (!deleted.isEmpty())
        QCOMPARE(cell(QStringLiteral("SELECT deleted FROM entity_data WHERE guid = '%1'").arg(deleted)),
                 code == 0 ? QStringLiteral("1") : QStringLiteral("0"));
    if (action != QLatin1String("get events"))
        return;
    const QVariantMap listing = answer.data.value("objects").toList().value(0).toMap();
    QCOMPARE(listing.value("calendarGuid").toString(), guid(target));
    QCOMPARE(listing.value("writeAccess").toBool(), writable);
    bool found = false;
    for (const QVariant& item : listing.value("events").toList())
        found = found || item.toMap().value("guid").toString() == guid(event);
    QCOMPARE(found, listed);
}

QTEST_MAIN(TestCalendarRights)
#include "tst_calendarrights.moc"
