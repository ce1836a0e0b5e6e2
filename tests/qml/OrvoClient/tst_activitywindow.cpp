// The activity page as a user meets it: it shows the logged-in user's efforts, follows an effort
// started elsewhere in the window without a reload by hand, and shows a colleague's efforts once
// the colleague is picked. The user's own efforts are corrected from the page's list and opened
// from their bars; a colleague's only show. The tag filter keeps the efforts of tagged tasks and
// stays chosen for the next session.

#include "support/asyncoutcome.h"
#include "support/sqlrows.h"
#include "support/taskaccount.h"
#include "support/testserver.h"
#include "support/testserversetup.h"
#include "support/windowfixture.h"
#include "timetracking/timeeffortbackend.h"

#include <QQuickItem>

class tst_ActivityWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void pageFollowsOwnEffortsAndPickedColleague();
    void onlyOwnEffortsOfferEditing_data();
    void onlyOwnEffortsOfferEditing();
    void ownEffortIsCorrectedFromPageList();
    void tagFilterKeepsTaggedTasksEffortsAndIsStored();

private:
    // Logged in as user on the task page; false when a step failed.
    bool logIn(WindowFixture& fixture, const QString& user);
    // Logged in as user with the task's editor open; false when a step failed.
    bool openTaskEditor(WindowFixture& fixture, const QString& name, const QString& user);
    // Starts and stops tracking on the open task editor.
    static bool trackBriefly(WindowFixture& fixture);
    // Records a finished effort of user on the task, from begin to end (local "hh:mm") on day,
    // through its own session; false when the server did not take it.
    bool record(const QString& user, const QString& task, const QDate& day, const QString& begin,
                const QString& end);
    // Opens the activity page on one day (0 today, -1 yesterday) once its stored choice arrived.
    static bool showDay(WindowFixture& fixture, int offset);
    // Picks the colleague in the page's user picker.
    static bool pick(WindowFixture& fixture, const QString& user);
    // Shows the day of the page's timeline, where the efforts of the test lie.
    static void showOnTimeline(WindowFixture& fixture, const QDate& day);
    // "begin-end" (local "hh:mm") of the efforts not deleted that begin on day, ordered by begin.
    QStringList storedSpans(const QDate& day) const;
    static QString typed(const QDate& day, const QString& time);

    TestServer m_server;
    TaskAccount m_account;
    bool m_yesterdayRecorded = false;
};

void tst_ActivityWindow::initTestCase()
{
    if (const char* missing = TestServerSetup::missingTools(true))
        QSKIP(missing);
    QVERIFY(m_server.prepare());
    const std::unique_ptr<AppServer::Database> db = TestServerSetup::accountDatabase(m_server, m_account);
    QVERIFY(db);
    QVERIFY(m_account.addEntity(db.get(), QStringLiteral("Estrich"), TaskAccount::TaskType));
    QVERIFY(m_account.addEntity(db.get(), QStringLiteral("Dachstuhl"), TaskAccount::TaskType));
    // Both users work in the project P.
    for (const char* task : {"Estrich", "Dachstuhl"})
        QVERIFY(m_account.addChild(db.get(), QStringLiteral("P"), QLatin1String(task)));
    // Estrich carries the tag "boden".
    constexpr qint32 TagType = 3;
    const QString tag = AppServer::Utility::SqlUtil(db.get()).createEntity(nullptr, TagType, nullptr, nullptr,
                                                                          TestServer::adminGuid());
    QVERIFY(!tag.isEmpty());
    m_account.insert(QStringLiteral("tag boden"), tag);
    QVERIFY(m_account.setText(db.get(), QStringLiteral("field_name_data"), QStringLiteral("tag boden"),
                              QStringLiteral("boden")));
    QVERIFY(SqlRows::run(db.get(),
                         QStringLiteral("INSERT INTO field_tag_data (entity_id, field_value_id)"
                                        " SELECT e.entity_id, t.entity_id FROM entity_data e, entity_data t"
                                        " WHERE e.guid = ? AND t.guid = ?"),
                         {m_account.guid(QStringLiteral("Estrich")), tag}));
    QVERIFY(m_server.start());
}

bool tst_ActivityWindow::logIn(WindowFixture& fixture, const QString& user)
{
    if (!fixture.open())
        return false;
    fixture.window()->resize(1400, 1000);
    return fixture.logInNetwork(m_server.port(), m_server.certificate().certificate(), user, TaskAccount::password())
        && QTest::qWaitFor([&] { return fixture.item(QStringLiteral("tasks.page")) != nullptr; });
}

bool tst_ActivityWindow::openTaskEditor(WindowFixture& fixture, const QString& name, const QString& user)
{
    if (!logIn(fixture, user))
        return false;
    fixture.click(QStringLiteral("tasks.tab.finder"));
    fixture.type(QStringLiteral("taskFinder.field"), name);
    if (!QTest::qWaitFor([&] { return fixture.text(QStringLiteral("taskFinder.row.0.name")) == name; }, 10000))
        return false;
    fixture.click(QStringLiteral("taskFinder.row.0"));
    return QTest::qWaitFor([&] { return fixture.text(QStringLiteral("task.synopsis")) == name; }, 10000);
}

bool tst_ActivityWindow::trackBriefly(WindowFixture& fixture)
{
    if (!QTest::qWaitFor([&] { return fixture.isOpen(QStringLiteral("task.tracking.toggle")); }, 10000))
        return false;
    fixture.click(QStringLiteral("task.tracking.toggle"));
    if (!QTest::qWaitFor([&] { return fixture.isOpen(QStringLiteral("runningEffort.stop")); }, 10000))
        return false;
    fixture.click(QStringLiteral("runningEffort.stop"));
    return QTest::qWaitFor([&] { return !fixture.isOpen(QStringLiteral("runningEffort.stop")); }, 10000);
}

bool tst_ActivityWindow::record(const QString& user, const QString& task, const QDate& day, const QString& begin,
                                const QString& end)
{
    WindowFixture fixture;
    if (!logIn(fixture, user))
        return false;
    bool recorded = false;
    {
        TimeEffortBackend efforts;
        efforts.setSession(&fixture.session());
        efforts.setSourceObjectGuid(m_account.guid(task));
        const auto at = [&day](const QString& time) { return QDateTime(day, QTime::fromString(time, "hh:mm")); };
        recorded = outcomeOf(efforts.createEffort(at(begin), at(end), m_account.guid(user))).success;
    }
    return fixture.logOut() && recorded;
}

bool tst_ActivityWindow::showDay(WindowFixture& fixture, int offset)
{
    fixture.click(QStringLiteral("nav.activity"));
    const auto selector = [&fixture] { return fixture.item(QStringLiteral("activity.period")); };
    if (!QTest::qWaitFor([&] { return selector() && selector()->property("ready").toBool(); }, 10000))
        return false;
    for (const auto& [key, value] : {std::pair<QString, QString>{"scale", "day"}, {"day", QString::number(offset)}})
        QMetaObject::invokeMethod(selector(), "store", Q_ARG(QVariant, key), Q_ARG(QVariant, value));
    return true;
}

bool tst_ActivityWindow::pick(WindowFixture& fixture, const QString& user)
{
    fixture.type(QStringLiteral("activity.user.field"), user);
    const QString entry = QStringLiteral("activity.user.user.") + user;
    if (!QTest::qWaitFor([&] { return fixture.isOpen(entry); }, 10000))
        return false;
    fixture.click(entry);
    // Closed, so that the next click reaches the page.
    return QTest::qWaitFor([&] { return !fixture.isOpen(QStringLiteral("activity.user.popup")); });
}

void tst_ActivityWindow::showOnTimeline(WindowFixture& fixture, const QDate& day)
{
    QObject* backend = fixture.item(QStringLiteral("activity.timeline"))->property("backend").value<QObject*>();
    QVERIFY(backend);
    const qint64 begin = QDateTime(day, QTime(0, 0)).toSecsSinceEpoch();
    QMetaObject::invokeMethod(backend, "setTimespan", Q_ARG(qint64, begin), Q_ARG(qint64, begin + 86400));
}

QStringList tst_ActivityWindow::storedSpans(const QDate& day) const
{
    const auto utc = [&day](const QString& time) {
        return QDateTime(day, QTime::fromString(time, "hh:mm")).toUTC().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    };
    // The bounds are the test's own texts.
    const QStringList stored = SqlRows::shell(
        m_server.server()->config()->m_dbLocation,
        QStringLiteral("SELECT s.field_value || '/' || IFNULL(f.field_value, '')"
                       " FROM entity_data e JOIN field_startdate_data s ON s.entity_id = e.entity_id"
                       " JOIN types_entity t ON t.id = e.entity_type AND t.entity_type = 'timeEffort'"
                       " LEFT JOIN field_finishdate_data f ON f.entity_id = e.entity_id"
                       " WHERE e.deleted = 0 AND s.field_value BETWEEN '%1' AND '%2'"
                       " ORDER BY s.field_value;")
            .arg(utc(QStringLiteral("00:00")), utc(QStringLiteral("23:59"))));
    QStringList spans;
    for (const QString& span : stored) {
        const auto local = [](const QString& text) {
            QDateTime time = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
            time.setTimeSpec(Qt::UTC);
            return time.toLocalTime().toString(QStringLiteral("hh:mm"));
        };
        spans << local(span.section('/', 0, 0)) + '-' + local(span.section('/', 1));
    }
    return spans;
}

QString tst_ActivityWindow::typed(const QDate& day, const QString& time)
{
    return day.toString(QStringLiteral("dd.MM.yyyy ")) + time;
}

void tst_ActivityWindow::pageFollowsOwnEffortsAndPickedColleague()
{
    {
        WindowFixture colleague;
        QVERIFY(openTaskEditor(colleague, QStringLiteral("Dachstuhl"), QStringLiteral("gina")));
        QVERIFY(trackBriefly(colleague));
        QVERIFY(colleague.logOut());
    }

    WindowFixture fixture;
    QVERIFY(openTaskEditor(fixture, QStringLiteral("Estrich"), QStringLiteral("aberg")));
    QVERIFY(showDay(fixture, 0));
    QTRY_VERIFY_WITH_TIMEOUT(fixture.isOpen(QStringLiteral("activity.recent.empty")), 10000);
    // The colleague's effort is not the user's.
    fixture.settle();
    QVERIFY(!fixture.item(QStringLiteral("activity.recent.day.0.row.0")));

    // An effort recorded elsewhere in the window shows on the open page by itself.
    fixture.click(QStringLiteral("nav.tasks"));
    QVERIFY(trackBriefly(fixture));
    fixture.click(QStringLiteral("nav.activity"));
    QTRY_COMPARE_WITH_TIMEOUT(fixture.text(QStringLiteral("activity.recent.day.0.row.0.context")),
                              QStringLiteral("Estrich"), 10000);
    QVERIFY(!fixture.text(QStringLiteral("activity.recent.day.0.row.0.duration")).isEmpty());
    // Only the user's own effort: the colleague's stays out.
    QVERIFY(!fixture.item(QStringLiteral("activity.recent.day.0.row.1")));
    QVERIFY(fixture.item(QStringLiteral("activity.timeline")));

    // Picking the colleague shows hers instead.
    QVERIFY(pick(fixture, QStringLiteral("gina")));
    QTRY_COMPARE_WITH_TIMEOUT(fixture.text(QStringLiteral("activity.recent.day.0.row.0.context")),
                              QStringLiteral("Dachstuhl"), 10000);
    QVERIFY(!fixture.item(QStringLiteral("activity.recent.day.0.row.1")));

    const QStringList faults = fixture.accessibilityFaults();
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1String(", "))));
    QVERIFY(fixture.logOut());
}

void tst_ActivityWindow::onlyOwnEffortsOfferEditing_data()
{
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("range");
    QTest::addColumn<bool>("own");
    QTest::newRow("own") << "aberg" << "08:00 - 09:00" << true;
    QTest::newRow("colleague's") << "gina" << "14:00 - 15:00" << false;
}

void tst_ActivityWindow::onlyOwnEffortsOfferEditing()
{
    QFETCH(QString, shown);
    QFETCH(QString, range);
    QFETCH(bool, own);
    const QDate day = QDate::currentDate().addDays(-1);
    // Both rows look at the same day.
    if (!m_yesterdayRecorded) {
        m_yesterdayRecorded = true;
        QVERIFY(record(QStringLiteral("aberg"), QStringLiteral("Estrich"), day, "08:00", "09:00"));
        QVERIFY(record(QStringLiteral("gina"), QStringLiteral("Dachstuhl"), day, "14:00", "15:00"));
    }

    WindowFixture fixture;
    QVERIFY(logIn(fixture, QStringLiteral("aberg")));
    QVERIFY(showDay(fixture, -1));
    if (!own)
        QVERIFY(pick(fixture, shown));
    const QString row = QStringLiteral("activity.recent.day.0.row.0");
    QTRY_COMPARE_WITH_TIMEOUT(fixture.text(row + ".range"), range, 10000);
    QVERIFY(!fixture.item(QStringLiteral("activity.recent.day.0.row.1")));
    // The controls follow the user's own list, which may arrive after the page's.
    QTRY_COMPARE_WITH_TIMEOUT(fixture.isOpen(row + ".edit"), own, 10000);
    QCOMPARE(fixture.isOpen(row + ".delete"), own);
    QVERIFY(!fixture.isOpen(row + ".merge"));

    // A click on the effort's bar opens the user's own effort with its times, and nothing for a
    // colleague's.
    showOnTimeline(fixture, day);
    const QString bar = QStringLiteral("timeline.bar.") + fixture.object(row)->property("guid").toString();
    QTRY_VERIFY_WITH_TIMEOUT(fixture.isOpen(bar), 10000);
    fixture.click(bar);
    // The click reached the bar: it is selected.
    QTRY_VERIFY(fixture.item(QStringLiteral("activity.timeline"))->property("selectedEvent").value<QObject*>());
    if (own) {
        QVERIFY(fixture.waitUntilOpened(QStringLiteral("activity.effortEditor")));
        QCOMPARE(fixture.text(QStringLiteral("activity.effortEditor.begin")), typed(day, QStringLiteral("08:00")));
        QCOMPARE(fixture.text(QStringLiteral("activity.effortEditor.end")), typed(day, QStringLiteral("09:00")));
        fixture.click(QStringLiteral("activity.effortEditor.cancel"));
        QTRY_VERIFY(!fixture.isOpen(QStringLiteral("activity.effortEditor")));
    } else {
        fixture.settle();
        QVERIFY(!fixture.isOpen(QStringLiteral("activity.effortEditor")));
    }
    const QStringList faults = fixture.accessibilityFaults();
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1String(", "))));
    QVERIFY(fixture.logOut());
}

void tst_ActivityWindow::ownEffortIsCorrectedFromPageList()
{
    const QDate day = QDate::currentDate().addDays(-2);
    QVERIFY(record(QStringLiteral("aberg"), QStringLiteral("Estrich"), day, "08:00", "09:00"));
    QVERIFY(record(QStringLiteral("aberg"), QStringLiteral("Estrich"), day, "10:00", "11:00"));

    WindowFixture fixture;
    // The task's editor stays open behind the page: it hears of the changes made there.
    QVERIFY(openTaskEditor(fixture, QStringLiteral("Estrich"), QStringLiteral("aberg")));
    QVERIFY(showDay(fixture, -2));
    const QString rows = QStringLiteral("activity.recent.day.0.row.");
    QTRY_COMPARE_WITH_TIMEOUT(fixture.text(rows + "1.range"), QStringLiteral("08:00 - 09:00"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(fixture.isOpen(rows + "1.edit"), 10000);

    // The earlier one starts later; the list follows the server.
    fixture.click(rows + "1.edit");
    QVERIFY(fixture.waitUntilOpened(QStringLiteral("activity.effortEditor")));
    fixture.type(QStringLiteral("activity.effortEditor.begin"), typed(day, QStringLiteral("08:30")));
    fixture.click(QStringLiteral("activity.effortEditor.save"));
    QTRY_VERIFY_WITH_TIMEOUT(!fixture.isOpen(QStringLiteral("activity.effortEditor")), 10000);
    QCOMPARE(storedSpans(day), (QStringList{"08:30-09:00", "10:00-11:00"}));
    QTRY_COMPARE_WITH_TIMEOUT(fixture.text(rows + "1.range"), QStringLiteral("08:30 - 09:00"), 10000);

    // The two become one, which is then deleted after the question. The task's editor takes
    // both as changes of its task (its list holds the task's efforts of other days, too).
    const auto taskRows = [&fixture] {
        int rows = 0;
        while (fixture.item(QStringLiteral("task.efforts.row.%1").arg(rows)))
            ++rows;
        return rows;
    };
    const int before = taskRows();
    QVERIFY(before >= 2);
    QTRY_VERIFY_WITH_TIMEOUT(fixture.isOpen(rows + "0.merge"), 10000);
    fixture.click(rows + "0.merge");
    QTRY_COMPARE_WITH_TIMEOUT(storedSpans(day), QStringList{"08:30-11:00"}, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!fixture.item(rows + "1"), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(taskRows(), before - 1, 10000);
    fixture.click(rows + "0.delete");
    QVERIFY(fixture.waitUntilOpened(QStringLiteral("activity.efforts.deleteDialog")));
    fixture.click(QStringLiteral("activity.efforts.deleteDialog.confirm"));
    QTRY_COMPARE_WITH_TIMEOUT(storedSpans(day), QStringList(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(fixture.isOpen(QStringLiteral("activity.recent.empty")), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(taskRows(), before - 2, 10000);
    QVERIFY(fixture.logOut());
}

void tst_ActivityWindow::tagFilterKeepsTaggedTasksEffortsAndIsStored()
{
    const QDate day = QDate::currentDate().addDays(-3);
    QVERIFY(record(QStringLiteral("aberg"), QStringLiteral("Estrich"), day, "08:00", "09:00"));
    QVERIFY(record(QStringLiteral("aberg"), QStringLiteral("Dachstuhl"), day, "10:00", "11:00"));
    const QString rows = QStringLiteral("activity.recent.day.0.row.");
    {
        WindowFixture fixture;
        QVERIFY(logIn(fixture, QStringLiteral("aberg")));
        QVERIFY(showDay(fixture, -3));
        QTRY_COMPARE_WITH_TIMEOUT(fixture.text(rows + "1.context"), QStringLiteral("Estrich"), 10000);
        fixture.type(QStringLiteral("activity.period.tags.input"), QStringLiteral("boden"));
        QTest::keyClick(fixture.window(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(fixture.isOpen(QStringLiteral("activity.period.tags.tag.0")), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!fixture.item(rows + "1"), 10000);
        QTRY_COMPARE(fixture.text(rows + "0.context"), QStringLiteral("Estrich"));

        // While a tag is typed, the chips stay as they are when the document changes (in use:
        // the answer to an earlier change); they follow it once the field is left.
        fixture.type(QStringLiteral("activity.period.tags.input"), QStringLiteral("da"));
        const QVariantList meanwhile{QStringLiteral("boden"), QStringLiteral("dach")};
        QMetaObject::invokeMethod(fixture.item(QStringLiteral("activity.period")), "store",
                                  Q_ARG(QVariant, QStringLiteral("filterTags")), Q_ARG(QVariant, meanwhile));
        fixture.settle();
        QVERIFY(!fixture.item(QStringLiteral("activity.period.tags.tag.1")));
        QCOMPARE(fixture.text(QStringLiteral("activity.period.tags.input")), QStringLiteral("da"));
        fixture.item(QStringLiteral("activity.period.filterText"))->forceActiveFocus();
        QTRY_VERIFY(fixture.isOpen(QStringLiteral("activity.period.tags.tag.1")));
        fixture.click(QStringLiteral("activity.period.tags.tag.1.remove"));
        QTRY_VERIFY(!fixture.item(QStringLiteral("activity.period.tags.tag.1")));
        QTRY_COMPARE_WITH_TIMEOUT(fixture.text(rows + "0.context"), QStringLiteral("Estrich"), 10000);
        QVERIFY(fixture.logOut());
    }

    // The next session opens with the filter.
    WindowFixture fixture;
    QVERIFY(logIn(fixture, QStringLiteral("aberg")));
    fixture.click(QStringLiteral("nav.activity"));
    QTRY_VERIFY_WITH_TIMEOUT(fixture.isOpen(QStringLiteral("activity.period.tags.tag.0")), 10000);
    QVERIFY(!fixture.item(QStringLiteral("activity.period.tags.tag.1")));
    QTRY_COMPARE_WITH_TIMEOUT(fixture.text(rows + "0.context"), QStringLiteral("Estrich"), 10000);
    QVERIFY(!fixture.item(rows + "1"));

    // Without it, both again.
    fixture.click(QStringLiteral("activity.period.tags.tag.0.remove"));
    QTRY_COMPARE_WITH_TIMEOUT(fixture.text(rows + "1.context"), QStringLiteral("Estrich"), 10000);
    // A task's name arrives after its row.
    QTRY_COMPARE(fixture.text(rows + "0.context"), QStringLiteral("Dachstuhl"));
    const QStringList faults = fixture.accessibilityFaults();
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1String(", "))));
    QVERIFY(fixture.logOut());
}

QTEST_MAIN(tst_ActivityWindow)
#include "tst_activitywindow.moc"
