// The statistics page as a user meets it, on a virtual display with the chart page in its web
// views: an effort recorded by hand in the page's own range shows in the task list with its
// hours, the task pie draws the same figure (read from the chart in the page), and a click on a
// pie's slice selects its entry in the list. The web engine is loaded by this page, not before.
// The page opens with the stored period's figures at once, time on tasks outside every project
// counts in the projects' list as "ohne Projekt", and at the window's default size every chart
// has room to be read.

#include "schema/dbentitycache.h"
#include "startup.h"
#include "support/effortplanaccount.h"
#include "support/processresources.h"
#include "support/taskaccount.h"
#include "support/testserver.h"
#include "support/testserversetup.h"
#include "support/windowfixture.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQmlComponent>
#include <QQuickItem>

#include <memory>
#include <utility>

#include <unistd.h>

namespace {

// The web engine's library, mapped once a web view is made.
const QByteArray WebEngineLibrary = "libQt5WebEngineCore";

} // namespace

class tst_StatisticsWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void statisticsShowRecordedHoursInListAndPie();
    void statisticsOpenFilledWithRoomForTheCharts();

private:
    // The JSON value of script run in the page of the chart view named chart; null on no answer.
    static QJsonValue evaluate(WindowFixture& fixture, const QString& chart, const QString& script);

    TestServer m_server;
    TaskAccount m_account;
    const QDate m_day = QDate::currentDate().addDays(-1);
};

void tst_StatisticsWindow::initTestCase()
{
    if (const char* missing = TestServerSetup::missingTools(true))
        QSKIP(missing);
    QVERIFY(m_server.prepare());
    const std::unique_ptr<AppServer::Database> db = TestServerSetup::accountDatabase(m_server, m_account);
    QVERIFY(db);
    QVERIFY(m_account.addEntity(db.get(), QStringLiteral("Estrich"), TaskAccount::TaskType));
    QVERIFY(m_account.addChild(db.get(), QStringLiteral("P"), QStringLiteral("Estrich")));
    // Gina's minute on Estrich and two on a task outside every project, early today: in every
    // period that holds today.
    QVERIFY(m_account.addEntity(db.get(), QStringLiteral("Angebot"), TaskAccount::TaskType));
    EffortPlanAccount efforts;
    QVERIFY(efforts.readIds(db.get()));
    const QDateTime midnight(QDate::currentDate(), QTime(0, 0));
    const qint32 gina = AppServer::DbEntityCache::instance()->entityIdFromGuid(m_account.guid("gina"), db.get());
    QVERIFY(efforts.addEfforts(db.get(), gina,
                               {EffortPlanAccount::plannedEffort(m_account.guid("Estrich"), midnight, 60),
                                EffortPlanAccount::plannedEffort(m_account.guid("Angebot"), midnight.addSecs(60), 120)}));
    QVERIFY(m_server.start());
}

QJsonValue tst_StatisticsWindow::evaluate(WindowFixture& fixture, const QString& chart, const QString& script)
{
    // The page answers through a callback into QML, so a small QML object runs the script.
    QQmlComponent component(&fixture.engine());
    component.setData(R"(
import QtQuick 2.15
QtObject {
    property var view
    property string answer
    property int answers: 0
    function run(script) {
        view.webView.runJavaScript(script, function (r) {
            answer = JSON.stringify(r === undefined ? null : r)
            answers += 1
        })
    }
}
)",
                      QUrl());
    std::unique_ptr<QObject> runner(component.create());
    if (!runner)
        return QJsonValue();
    runner->setProperty("view", QVariant::fromValue<QObject*>(fixture.item(chart)));
    QMetaObject::invokeMethod(runner.get(), "run", Q_ARG(QVariant, script));
    if (!QTest::qWaitFor([&] { return runner->property("answers").toInt() > 0; }, 10000))
        return QJsonValue();
    const QByteArray text = "[" + runner->property("answer").toString().toUtf8() + "]";
    return QJsonDocument::fromJson(text).array().at(0);
}

void tst_StatisticsWindow::statisticsShowRecordedHoursInListAndPie()
{
    WindowFixture fixture;
    QVERIFY(fixture.open());
    fixture.window()->resize(1600, 1000);
    QVERIFY(fixture.logInNetwork(m_server.port(), m_server.certificate().certificate(), QStringLiteral("aberg"),
                                 TaskAccount::password()));
    QTRY_VERIFY_WITH_TIMEOUT(fixture.item(QStringLiteral("tasks.page")), 10000);
    // The web engine, a large library, loads with the first page that shows a web view: not with
    // the program, not with the login.
    QVERIFY(!ProcessResources::libraryLoaded(WebEngineLibrary));

    // An hour and a half on Estrich yesterday, recorded by hand in the task editor.
    fixture.click(QStringLiteral("tasks.tab.finder"));
    fixture.type(QStringLiteral("taskFinder.field"), QStringLiteral("Estrich"));
    QTRY_COMPARE_WITH_TIMEOUT(fixture.text(QStringLiteral("taskFinder.row.0.name")), QStringLiteral("Estrich"), 10000);
    fixture.click(QStringLiteral("taskFinder.row.0"));
    QTRY_VERIFY_WITH_TIMEOUT(fixture.isOpen(QStringLiteral("task.efforts.create")), 10000);
    QMetaObject::invokeMethod(fixture.item(QStringLiteral("task.efforts.create")), "clicked");
    QVERIFY(fixture.waitUntilOpened(QStringLiteral("effortEditor")));
    const QString day = m_day.toString(QStringLiteral("dd.MM.yyyy "));
    fixture.type(QStringLiteral("effortEditor.begin"), day + QStringLiteral("08:00"));
    fixture.type(QStringLiteral("effortEditor.end"), day + QStringLiteral("09:30"));
    fixture.click(QStringLiteral("effortEditor.save"));
    QTRY_VERIFY_WITH_TIMEOUT(!fixture.isOpen(QStringLiteral("effortEditor")), 10000);

    // The page's own range: that day.
    fixture.click(QStringLiteral("nav.statistics"));
    QTRY_VERIFY_WITH_TIMEOUT(fixture.isOpen(QStringLiteral("statistics.period.scale")), 10000);
    QVERIFY(ProcessResources::libraryLoaded(WebEngineLibrary));
    // The chart page lies in the build's web folder, not beside the test.
    for (const char* chart : {"statistics.taskPie", "statistics.projectPie", "statistics.bars", "statistics.tree"})
        fixture.item(QLatin1String(chart))
            ->setProperty("pageUrl", QUrl::fromLocalFile(QStringLiteral(VELTRANE_WEB_DIR "/react/index.html")));
    // The stored choice first: the selector takes changes only once it has arrived.
    QTRY_VERIFY_WITH_TIMEOUT(fixture.item(QStringLiteral("statistics.period"))->property("ready").toBool(), 10000);
    QMetaObject::invokeMethod(fixture.item(QStringLiteral("statistics.period.scale")), "activated", Q_ARG(int, 4));
    const QString iso = m_day.toString(Qt::ISODate);
    int dayOffset = 0;
    for (const char* field : {"statistics.period.rangeBegin", "statistics.period.rangeEnd"}) {
        QTRY_VERIFY(fixture.isOpen(QLatin1String(field)));
        fixture.settle();
        fixture.type(QLatin1String(field), iso.left(5));
        // The document changes while the field has the keys (here another of its values; in
        // use the answer to an earlier change): what is typed stays.
        QMetaObject::invokeMethod(fixture.item(QStringLiteral("statistics.period")), "store",
                                  Q_ARG(QVariant, QStringLiteral("day")), Q_ARG(QVariant, QString::number(++dayOffset)));
        for (const QChar c : iso.mid(5)) {
            const Qt::Key key = c.isDigit() ? Qt::Key(c.unicode()) : Qt::Key_Minus;
            QTest::sendKeyEvent(QTest::Press, fixture.window(), key, QString(c), Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, fixture.window(), key, QString(c), Qt::NoModifier);
        }
        QTest::keyClick(fixture.window(), Qt::Key_Return);
        QCOMPARE(fixture.text(QLatin1String(field)), iso);
    }

    QTRY_COMPARE_WITH_TIMEOUT(fixture.text(QStringLiteral("statistics.tasks.row.0.name")), QStringLiteral("Estrich"),
                              20000);
    QCOMPARE(fixture.text(QStringLiteral("statistics.tasks.row.0.hours")), QStringLiteral("1:30 h"));

    // The pie in the page draws the same task with the same seconds.
    QJsonValue drawn;
    QTRY_VERIFY_WITH_TIMEOUT(
        (drawn = evaluate(fixture, QStringLiteral("statistics.taskPie"),
                          QStringLiteral("chartPage.chart.getOption().series[0].data.map(d => [d.name, d.value])")))
            .isArray()
            && !drawn.toArray().isEmpty(),
        30000);
    QCOMPARE(drawn.toArray().at(0).toArray().at(0).toString(), QStringLiteral("Estrich"));
    QCOMPARE(drawn.toArray().at(0).toArray().at(1).toDouble(), 5400.0);

    // A click on a pie's slice selects its entry in the list beside it.
    const QString clickFirstSlice = QStringLiteral(R"(
        (function () {
            const chart = chartPage.chart;
            const layout = chart.getModel().getSeriesByIndex(0).getData().getItemLayout(0);
            const angle = (layout.startAngle + layout.endAngle) / 2;
            const radius = (layout.r0 + layout.r) / 2;
            const target = chart.getZr().painter.getViewportRoot();
            const box = target.getBoundingClientRect();
            const x = box.left + layout.cx + radius * Math.cos(angle);
            const y = box.top + layout.cy + radius * Math.sin(angle);
            for (const type of ["pointermove", "mousemove", "pointerdown", "mousedown", "pointerup", "mouseup", "click"]) {
                const init = {clientX: x, clientY: y, bubbles: true, cancelable: true, button: 0, pointerType: "mouse"};
                target.dispatchEvent(type.startsWith("pointer") ? new PointerEvent(type, init) : new MouseEvent(type, init));
            }
            return true;
        })())");
    for (const auto& [pie, row] : {std::pair<const char*, const char*>{"statistics.taskPie", "statistics.tasks.row.0"},
                                   {"statistics.projectPie", "statistics.projects.row.0"}}) {
        QTRY_VERIFY_WITH_TIMEOUT(fixture.item(QLatin1String(row)), 10000);
        QVERIFY(!fixture.item(QLatin1String(row))->property("highlighted").toBool());
        QTRY_VERIFY_WITH_TIMEOUT(evaluate(fixture, QLatin1String(pie), clickFirstSlice).toBool(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(fixture.item(QLatin1String(row))->property("highlighted").toBool(), 10000);
    }

    const QStringList faults = fixture.accessibilityFaults();
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1String(", "))));
    QVERIFY(fixture.logOut());
}

void tst_StatisticsWindow::statisticsOpenFilledWithRoomForTheCharts()
{
    WindowFixture fixture;
    QVERIFY(fixture.open());
    fixture.window()->resize(1152, 720);
    QTRY_COMPARE(fixture.window()->height(), 720);
    QVERIFY(fixture.logInNetwork(m_server.port(), m_server.certificate().certificate(), QStringLiteral("gina"),
                                 TaskAccount::password()));
    QTRY_VERIFY_WITH_TIMEOUT(fixture.item(QStringLiteral("tasks.page")), 10000);
    // "Aktivität" first, which reads the stored period the statistics share.
    fixture.click(QStringLiteral("nav.activity"));
    QTRY_VERIFY_WITH_TIMEOUT(fixture.item(QStringLiteral("activity.period"))
                                 && fixture.item(QStringLiteral("activity.period"))->property("ready").toBool(),
                             10000);
    fixture.click(QStringLiteral("nav.statistics"));
    QTRY_VERIFY_WITH_TIMEOUT(fixture.isOpen(QStringLiteral("statistics.page")), 10000);

    // Each chart has room to be read.
    fixture.settle();
    for (const char* chart : {"statistics.taskPie", "statistics.projectPie", "statistics.bars", "statistics.tree"}) {
        const QQuickItem* shown = fixture.item(QLatin1String(chart));
        QVERIFY2(shown->width() >= 200 && shown->height() >= 200,
                 qPrintable(QStringLiteral("%1: %2 x %3 px").arg(QLatin1String(chart)).arg(shown->width()).arg(shown->height())));
    }

    // The lists fill without a change of the period.
    const auto rows = [&](const QString& list) {
        QStringList shown;
        for (int i = 0; fixture.item(list + QString::number(i)); ++i)
            shown << fixture.text(list + QString::number(i) + QStringLiteral(".name")) + QLatin1Char(' ')
                         + fixture.text(list + QString::number(i) + QStringLiteral(".hours"));
        shown.sort();
        return shown;
    };
    QTRY_COMPARE_WITH_TIMEOUT(rows(QStringLiteral("statistics.tasks.row.")),
                              QStringList({"Angebot 0:02 h", "Estrich 0:01 h"}), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(rows(QStringLiteral("statistics.projects.row.")),
                              QStringList({"P 0:01 h", "ohne Projekt 0:02 h"}), 10000);
    QVERIFY(fixture.logOut());
}

int main(int argc, char** argv)
{
    StartUp::prepareWebEngineSandbox(geteuid());
    // Before the application, as the program does: the web views share the window's GL contexts.
    StartUp::prepareWebViews();
    QApplication application(argc, argv);
    tst_StatisticsWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_statisticswindow.moc"
