// Linking a task's due date to a date event that exists already, as a user does it in the
// window: the due date's popup gets the page of existing events, which lists those of a typed
// day and those found by name; choosing one fills the date, and the saved task is linked on the
// server to that very event. CTest runs in Europe/Berlin, so 14:00 UTC in May reads 16:00.

#include "support/serverpeer.h"
#include "support/taskserverfixture.h"
#include "support/testserversetup.h"
#include "support/windowfixture.h"

#include <QQuickItem>
#include <QRegularExpression>

namespace {

constexpr int Wait = TaskServerFixture::Wait;

} // namespace

class tst_DateEventLink : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void existingEventFoundAndLinked();

private:
    // Logged in as aberg with the task's editor open; false when a step failed.
    bool openTaskEditor(WindowFixture& fixture, const QString& name);
    // Scrolls the task editor until the item shows.
    void reveal(WindowFixture& fixture, const QString& objectName);
    // The guid of the date event the labelled task's due date stands for; empty for none.
    QString dueEventOf(const QString& label);
    // The names in the rows the link page lists, in order.
    static QStringList listedRows(const WindowFixture& fixture);

    TaskServerFixture m_server;
};

void tst_DateEventLink::initTestCase()
{
    if (const char* missing = TestServerSetup::missingTools(true))
        QSKIP(missing);
    m_server.setup.sessions = QStringList{QStringLiteral("admin")};
    QVERIFY(m_server.start());
    const struct
    {
        const char* task;
        const char* function;
        const char* dateTime;
        const char* name;
    } dates[] = {{"Dachstuhl", "ControllingSetDueDate", "2027-05-05 14:00:00", "Abnahme Rohbau"},
                 {"Keller", "ControllingSetEstimatedStartDate", "2027-05-05 07:00:00", "Baubeginn Keller"},
                 {"Garage", "ControllingSetDueDate", "2027-05-20 10:00:00", "Abnahme Garage"}};
    QVERIFY(m_server.addTask(QStringLiteral("Estrich"), QStringLiteral("P")));
    for (const auto& date : dates) {
        QVERIFY(m_server.addTask(QString::fromLatin1(date.task), QStringLiteral("P")));
        const QVariantMap params{{"srcObjGuid", m_server.guid(QString::fromLatin1(date.task))},
                                 {"dateTime", QString::fromLatin1(date.dateTime)},
                                 {"eventName", QString::fromUtf8(date.name)}};
        QCOMPARE(m_server.peer("admin").ask("ControllingServer", date.function, params).code, 0);
    }
}

void tst_DateEventLink::cleanupTestCase()
{
    m_server.stop();
}

bool tst_DateEventLink::openTaskEditor(WindowFixture& fixture, const QString& name)
{
    if (!fixture.open())
        return false;
    fixture.window()->resize(1400, 1000);
    if (!fixture.logInNetwork(m_server.server().port(), m_server.server().certificate().certificate(),
                              QStringLiteral("aberg"), TaskAccount::password())
        || !QTest::qWaitFor([&] { return fixture.item(QStringLiteral("tasks.page")) != nullptr; }))
        return false;
    fixture.click(QStringLiteral("tasks.tab.finder"));
    fixture.type(QStringLiteral("taskFinder.field"), name);
    if (!QTest::qWaitFor([&] { return fixture.text(QStringLiteral("taskFinder.row.0.name")) == name; }, Wait))
        return false;
    fixture.click(QStringLiteral("taskFinder.row.0"));
    return QTest::qWaitFor([&] { return fixture.text(QStringLiteral("task.synopsis")) == name; }, Wait);
}

void tst_DateEventLink::reveal(WindowFixture& fixture, const QString& objectName)
{
    QQuickItem* editor = fixture.item(QStringLiteral("openTasks.editor"));
    QVERIFY(editor);
    fixture.settle();
    QQuickItem* target = fixture.item(objectName);
    QVERIFY2(target, qPrintable(objectName));
    const qreal below = target->mapToScene(QPointF()).y() - fixture.window()->height() / 2;
    const qreal end = editor->property("contentHeight").toReal() - editor->height();
    editor->setProperty("contentY", qBound(0.0, editor->property("contentY").toReal() + below, qMax(0.0, end)));
    fixture.settle();
}

QString tst_DateEventLink::dueEventOf(const QString& label)
{
    const RawAnswer answer =
        m_server.peer("admin").ask("ControllingServer", "ControllingGetDueDate", {{"srcObjGuid", m_server.guid(label)}});
    return answer.data.value("event").toMap().value("eventGuid").toString();
}

QStringList tst_DateEventLink::listedRows(const WindowFixture& fixture)
{
    QStringList names;
    for (int row = 0;; ++row) {
        QQuickItem* item = fixture.item(QStringLiteral("task.due.link.row.%1").arg(row));
        if (!item || !item->isVisible())
            return names;
        names << item->property("text").toString().section(QLatin1Char('\n'), 0, 0);
    }
}

void tst_DateEventLink::existingEventFoundAndLinked()
{
    const QString roof = dueEventOf(QStringLiteral("Dachstuhl"));
    QVERIFY(!roof.isEmpty());
    QVERIFY(dueEventOf(QStringLiteral("Estrich")).isEmpty());

    WindowFixture fixture;
    QVERIFY(openTaskEditor(fixture, QStringLiteral("Estrich")));
    reveal(fixture, QStringLiteral("task.due.pick"));
    fixture.click(QStringLiteral("task.due.pick"));
    QVERIFY(fixture.waitUntilOpened(QStringLiteral("task.due.picker")));
    fixture.click(QStringLiteral("task.due.pages.link"));
    QTRY_VERIFY_WITH_TIMEOUT(fixture.item(QStringLiteral("task.due.link.search")), Wait);

    // The events of a typed day, whichever task or date they belong to.
    fixture.type(QStringLiteral("task.due.link.day.date"), QStringLiteral("5.5.2027"));
    QTest::keyClick(fixture.window(), Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(listedRows(fixture).size(), 2, Wait);
    QStringList day = listedRows(fixture);
    day.sort();
    QCOMPARE(day, QStringList({"Abnahme Rohbau", "Baubeginn Keller"}));
    QVERIFY2(fixture.accessibilityFaults().isEmpty(), qPrintable(fixture.accessibilityFaults().join(", ")));

    // Found by name, then chosen.
    fixture.type(QStringLiteral("task.due.link.search"), QStringLiteral("Rohbau"));
    QTest::keyClick(fixture.window(), Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(listedRows(fixture), QStringList{"Abnahme Rohbau"}, Wait);
    fixture.click(QStringLiteral("task.due.link.row.0"));
    QTRY_VERIFY(!fixture.isOpen(QStringLiteral("task.due.picker")));
    // The month's name follows the window's language.
    QVERIFY(fixture.text(QStringLiteral("task.due.date")).contains(QRegularExpression("^5\\. \\S+ 2027$")));
    QCOMPARE(fixture.text(QStringLiteral("task.due.time")), QStringLiteral("16:00"));

    // Saved, the task's due date is that event, not a copy of it.
    reveal(fixture, QStringLiteral("task.save"));
    fixture.click(QStringLiteral("task.save"));
    QTRY_COMPARE_WITH_TIMEOUT(dueEventOf(QStringLiteral("Estrich")), roof, Wait);
    QCOMPARE(dueEventOf(QStringLiteral("Dachstuhl")), roof);

    // Opened again, the page marks the linked event among those of its day.
    reveal(fixture, QStringLiteral("task.due.pick"));
    fixture.click(QStringLiteral("task.due.pick"));
    QVERIFY(fixture.waitUntilOpened(QStringLiteral("task.due.picker")));
    fixture.click(QStringLiteral("task.due.pages.link"));
    QTRY_COMPARE_WITH_TIMEOUT(listedRows(fixture).size(), 2, Wait);
    const int linkedRow = listedRows(fixture).indexOf(QStringLiteral("Abnahme Rohbau"));
    QTRY_VERIFY(fixture.item(QStringLiteral("task.due.link.row.%1").arg(linkedRow))->property("highlighted").toBool());
}

QTEST_MAIN(tst_DateEventLink)
#include "tst_dateeventlink.moc"
