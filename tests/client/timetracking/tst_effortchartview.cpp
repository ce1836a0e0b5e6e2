// The chart page beside the program in the chart view's WebEngineView, on a virtual display,
// against Anna Berg's logged-in session. The area chart is drawn from the real backends: three
// users booked time on one task, and Anna's effort list of it feeds the chart backend that the
// session's WebChannel publishes; a new load redraws. The other charts read a data object of the
// test's own with the statistics' properties and slots, so that the page's clicks are caught.
// What the page draws (read from ECharts in the page) must equal what was published; a click on
// a pie slice reaches the object's open slot, a new value redraws, and each chart leaves a
// screenshot beside the test. Also: the program turns the web engine's sandbox off for root only.
#include "qmlregistration.h"
#include "startup.h"
#include "support/desktopsession.h"
#include "support/privateuserfolders.h"
#include "support/taskserverfixture.h"
#include "timetracking/timeeffortbackend.h"
#include "timetracking/timeeffortchartbackend.h"
#include "timetracking/timeeffortclient.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QSet>
#include <QSignalSpy>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <QWebChannel>

#include <memory>

namespace {

constexpr int Wait = 30000;
constexpr qint64 HourMs = 3600000;

// The properties and slots the statistics publish, filled by the test.
class ChartData : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QJsonObject echartTaskPieData MEMBER m_echartTaskPieData NOTIFY echartTaskPieDataChanged)
    Q_PROPERTY(QJsonObject echartProjectPieData MEMBER m_echartProjectPieData NOTIFY echartProjectPieDataChanged)
    Q_PROPERTY(QJsonObject echartBarData MEMBER m_echartBarData NOTIFY echartBarDataChanged)
    Q_PROPERTY(QJsonObject echartTreeData MEMBER m_echartTreeData NOTIFY echartTreeDataChanged)

public:
    QStringList calls;

public Q_SLOTS:
    void openTask(const QString& guid) { calls << QStringLiteral("openTask ") + guid; }
    void openProject(const QString& guid) { calls << QStringLiteral("openProject ") + guid; }
    void selectInQmlList(const QString& guid, const QString& list)
    {
        calls << QStringLiteral("selectInQmlList %1 %2").arg(guid, list);
    }

Q_SIGNALS:
    void echartTaskPieDataChanged();
    void echartProjectPieDataChanged();
    void echartBarDataChanged();
    void echartTreeDataChanged();

private:
    QJsonObject m_echartTaskPieData;
    QJsonObject m_echartProjectPieData;
    QJsonObject m_echartBarData;
    QJsonObject m_echartTreeData;
};

// Local 2026-03-10 (a Tuesday) at hour:minute, in ms.
qint64 at(int day, int hour, int minute = 0)
{
    return QDateTime(QDate(2026, 3, day), QTime(hour, minute)).toMSecsSinceEpoch();
}

QJsonObject pie(const QList<QPair<QString, int>>& entries)
{
    QJsonArray data;
    int sum = 0;
    for (const auto& [guid, seconds] : entries) {
        data.append(QJsonObject{{"guid", guid},
                                {"name", QStringLiteral("Aufgabe ") + guid.mid(1, 4)},
                                {"seconds", seconds},
                                {"itemStyle", QJsonObject{{"color", "#3366cc"}, {"emphasis", QJsonObject{{"color", "#3366cc"}}}}}});
        sum += seconds;
    }
    return {{"data", data}, {"meta", QJsonObject{{"sum", sum}}}};
}

// A window around content, whose evaluate() runs a script in the page of its chart view.
QByteArray host(const QString& content)
{
    return QStringLiteral(R"(
import QtQuick 2.15
import QtQuick.Window 2.15
Window {
    width: 800; height: 500; visible: true
    property string lastResult
    property int answers: 0
    function evaluate(script) {
        chart.webView.runJavaScript(script, function(result) {
            lastResult = JSON.stringify(result === undefined ? null : result)
            answers += 1
        })
    }
    %1
}
)").arg(content).toUtf8();
}

const QByteArray Host = host(QStringLiteral("property QtObject chart: view\n"
                                            "EffortChartView { id: view; anchors.fill: parent }"));
// The editors' statistics section; chart is its view once the section made one.
const QByteArray SectionHost = host(QStringLiteral("property QtObject chart: null\n"
                                                   "property alias section: section\n"
                                                   "EffortStatistics { id: section; anchors.fill: parent }"));

} // namespace

class tst_EffortChartView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void areaSeriesOfTheBookedUsers();
    void editorSectionDrawsOnceOpened();
    void pieSliceClickReachesItsSlot_data();
    void pieSliceClickReachesItsSlot();
    void barsKeepSeriesAndAxis();
    void treemapInTheDarkTheme();
    void unpublishedObjectIsReported();
    void sandboxOffForRootOnly_data();
    void sandboxOffForRootOnly();

private:
    // The page for kind and property in a new window; false when it did not draw within Wait.
    // The object published under objectId (the test's own when empty) is drawn.
    bool show(const QString& kind, const QString& property, const QString& selectList = QString(), bool dark = false,
              const QString& status = QStringLiteral("drawn"), const QString& objectId = QString());
    // A finished effort of the session's user on the labelled task, local times on 2026-03-day.
    bool book(DesktopSession& who, const QString& task, int day, QTime begin, QTime end);
    // The page's answer to script, as JSON.
    QJsonValue evaluate(const QString& script);
    int redraws();
    // The window's item of that objectName; null when there is none.
    QQuickItem* item(const QString& objectName) const;
    void click(QQuickItem* target);
    void keepScreenshot(const QString& name);

    QTemporaryDir m_dir;
    TaskServerFixture m_fixture;
    std::unique_ptr<DesktopSession> m_anna;
    std::unique_ptr<DesktopSession> m_gina;
    std::unique_ptr<DesktopSession> m_admin;
    std::unique_ptr<ChartData> m_data;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QObject* m_window = nullptr;
    QString m_id = QUuid::createUuid().toString();
};

void tst_EffortChartView::initTestCase()
{
    QVERIFY(m_dir.isValid());
    usePrivateUserFolders(m_dir.path());
    registerObjectTypes();
    m_fixture.setup.sessions = QStringList{QStringLiteral("admin")};
    // T lies in P1, which Anna may read: she sees her colleagues' time on it too.
    QVERIFY(m_fixture.start([](AppServer::Database* db, TaskAccount& account) {
        return account.addEntity(db, "T", TaskAccount::TaskType) && account.addChild(db, "P1", "T");
    }));
    m_anna = std::make_unique<DesktopSession>();
    m_gina = std::make_unique<DesktopSession>();
    m_admin = std::make_unique<DesktopSession>();
    m_anna->useAccount(m_fixture.server(), QStringLiteral("aberg"), TaskAccount::password());
    m_gina->useAccount(m_fixture.server(), QStringLiteral("gina"), TaskAccount::password());
    m_admin->useAccount(m_fixture.server(), TestServer::adminName(), QString());
    QVERIFY(m_anna->login());
    QVERIFY(m_gina->login());
    QVERIFY(m_admin->login());
    // Anna's, Gina's and the administrator's time on T, less than two days from first to last.
    QVERIFY(book(*m_anna, "T", 10, QTime(8, 0), QTime(9, 20)));
    QVERIFY(book(*m_gina, "T", 10, QTime(10, 0), QTime(12, 0)));
    QVERIFY(book(*m_admin, "T", 11, QTime(9, 0), QTime(10, 30)));
    QVERIFY(m_anna->session.webChannel());
    m_data = std::make_unique<ChartData>();
    m_anna->session.webChannel()->registerObject(m_id, m_data.get());
}

void tst_EffortChartView::cleanup()
{
    m_engine.reset();
    m_window = nullptr;
    m_data->calls.clear();
}

bool tst_EffortChartView::book(DesktopSession& who, const QString& task, int day, QTime begin, QTime end)
{
    auto* client = who.session.createClient<AppServer::TimeEffortClient>(OrvoSession::Main);
    if (!client)
        return false;
    QObject context;
    bool made = false;
    connect(client, &AppServer::TimeEffortClient::sigTimeEffortCreated, &context, [&] { made = true; });
    const QDate date(2026, 3, day);
    client->createTimeEffort(QDateTime(date, begin).toUTC(), QDateTime(date, end).toUTC(), m_fixture.guid(task),
                             QString(), who.session.loggedInUserGuid());
    client->setDone();
    return QTest::qWaitFor([&] { return made; }, Wait);
}

bool tst_EffortChartView::show(const QString& kind, const QString& property, const QString& selectList, bool dark,
                               const QString& status, const QString& objectId)
{
    m_engine = std::make_unique<QQmlApplicationEngine>();
    m_engine->addImportPath(QStringLiteral("qrc:/"));
    // Beside the view's own file, as the views of the program find it.
    m_engine->loadData(Host, QUrl(QStringLiteral("qrc:/OrvoClient/timetracking/ChartHost.qml")));
    if (m_engine->rootObjects().isEmpty())
        return false;
    m_window = m_engine->rootObjects().first();
    QObject* chart = m_window->property("chart").value<QObject*>();
    chart->setProperty("pageUrl", QUrl::fromLocalFile(QStringLiteral(VELTRANE_WEB_DIR "/react/index.html")));
    chart->setProperty("session", QVariant::fromValue(&m_anna->session));
    chart->setProperty("objectId", objectId.isEmpty() ? m_id : objectId);
    chart->setProperty("chartKind", kind);
    chart->setProperty("propertyName", property);
    chart->setProperty("selectList", selectList);
    chart->setProperty("dark", dark);
    return QTest::qWaitFor([&] { return evaluate("window.chartPage ? chartPage.status : ''") == status; }, Wait);
}

QJsonValue tst_EffortChartView::evaluate(const QString& script)
{
    const int before = m_window->property("answers").toInt();
    QMetaObject::invokeMethod(m_window, "evaluate", Q_ARG(QVariant, script));
    if (!QTest::qWaitFor([&] { return m_window->property("answers").toInt() > before; }, Wait))
        return QJsonValue(QJsonValue::Undefined);
    const QByteArray text = "[" + m_window->property("lastResult").toString().toUtf8() + "]";
    return QJsonDocument::fromJson(text).array().at(0);
}

QQuickItem* tst_EffortChartView::item(const QString& objectName) const
{
    QList<QQuickItem*> items{qobject_cast<QQuickWindow*>(m_window)->contentItem()};
    while (!items.isEmpty()) {
        QQuickItem* candidate = items.takeFirst();
        if (candidate->objectName() == objectName)
            return candidate;
        items += candidate->childItems();
    }
    return nullptr;
}

void tst_EffortChartView::click(QQuickItem* target)
{
    QVERIFY(target);
    QTest::mouseClick(qobject_cast<QQuickWindow*>(m_window), Qt::LeftButton, Qt::NoModifier,
                      target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
}

int tst_EffortChartView::redraws()
{
    return evaluate("chartPage.redraws").toInt();
}

void tst_EffortChartView::keepScreenshot(const QString& name)
{
    auto* window = qobject_cast<QQuickWindow*>(m_window);
    const QImage image = window->grabWindow();
    QVERIFY(!image.isNull());
    // A drawn chart has more than its background.
    QSet<QRgb> colours;
    for (int y = 0; y < image.height() && colours.size() < 3; y += 7)
        for (int x = 0; x < image.width(); x += 7)
            colours.insert(image.pixel(x, y));
    QVERIFY(colours.size() >= 3);
    QVERIFY(image.save(QDir(QCoreApplication::applicationDirPath()).filePath(name + QStringLiteral(".png"))));
}

// The three users' time on T, from Anna's effort list of T through the chart backend: one
// stacked series per user in the order of the users' guids, each holding the hours the user
// booked. Their efforts span less than two days, so the page draws them per hour; Gina's hour
// two days later, loaded anew, redraws them per day.
void tst_EffortChartView::areaSeriesOfTheBookedUsers()
{
    TimeEffortBackend efforts;
    efforts.setSession(&m_anna->session);
    efforts.setSourceObjectGuid(m_fixture.guid("T"));
    TimeEffortChartBackend chart;
    chart.setSession(&m_anna->session);
    chart.setEffortBackend(&efforts);
    efforts.load();
    QTRY_COMPARE_WITH_TIMEOUT(chart.data()->stackedAreaData().size(), 3, Wait);
    QVERIFY(show("area", "stackedAreaData", QString(), false, QStringLiteral("drawn"), chart.objectName()));

    // Per series: its id, stack and name, the hours of its buckets and the width of a bucket.
    const auto drawn = [this] {
        return evaluate("chartPage.chart.getOption().series.map(s => [s.id, s.stack, s.name, "
                        "Math.round(s.data.slice(0, -1).reduce((sum, point) => sum + point[1], 0) * 100) / 100, "
                        "s.data[1][0] - s.data[0][0]])")
            .toArray();
    };
    QMap<QString, double> hours{{m_anna->session.loggedInUserGuid(), 1.33},
                                {m_gina->session.loggedInUserGuid(), 2},
                                {m_admin->session.loggedInUserGuid(), 1.5}};
    const auto expected = [&](qint64 bucket) {
        QJsonArray rows;
        for (auto it = hours.cbegin(); it != hours.cend(); ++it)
            rows.append(QJsonArray{it.key(), "efforts", it.value(), double(bucket)});
        return rows;
    };
    // The names are compared apart: the administrator's are the server's own.
    const auto withoutNames = [](QJsonArray rows) {
        for (int i = 0; i < rows.size(); ++i) {
            QJsonArray row = rows[i].toArray();
            row.removeAt(2);
            rows[i] = row;
        }
        return rows;
    };
    const QJsonArray shown = drawn();
    QCOMPARE(withoutNames(shown), expected(HourMs));
    const int gina = hours.keys().indexOf(m_gina->session.loggedInUserGuid());
    QCOMPARE(shown[gina][2].toString(), QStringLiteral("Gina Rauch"));
    QCOMPARE(shown[hours.keys().indexOf(m_anna->session.loggedInUserGuid())][2].toString(), QStringLiteral("Anna Berg"));
    keepScreenshot(QStringLiteral("effortchartview-area"));

    const int before = redraws();
    QVERIFY(book(*m_gina, "T", 12, QTime(10, 0), QTime(11, 0)));
    efforts.load();
    hours[m_gina->session.loggedInUserGuid()] = 3;
    QVERIFY(QTest::qWaitFor([&] { return redraws() > before && withoutNames(drawn()) == expected(24 * HourMs); }, Wait));
}

// The editors' statistics section makes no web view and follows no effort list while closed.
// Opened by its head, its chart page draws what the section's own backend publishes: a series
// per user who booked time on T. Closed again, the web view goes.
void tst_EffortChartView::editorSectionDrawsOnceOpened()
{
    TimeEffortBackend efforts;
    efforts.setSession(&m_anna->session);
    efforts.setSourceObjectGuid(m_fixture.guid("T"));
    QSignalSpy loaded(&efforts, &TimeEffortBackend::loaded);
    efforts.load();
    QTRY_VERIFY_WITH_TIMEOUT(loaded.count(), Wait);
    m_engine = std::make_unique<QQmlApplicationEngine>();
    m_engine->addImportPath(QStringLiteral("qrc:/"));
    m_engine->rootContext()->setContextProperty(QStringLiteral("orvoSession"), &m_anna->session);
    m_engine->loadData(SectionHost, QUrl(QStringLiteral("qrc:/OrvoClient/timetracking/SectionHost.qml")));
    QVERIFY(!m_engine->rootObjects().isEmpty());
    m_window = m_engine->rootObjects().first();
    QObject* section = m_window->property("section").value<QObject*>();
    section->setProperty("timeEfforts", QVariant::fromValue(&efforts));
    auto* backend = section->property("chartBackend").value<TimeEffortChartBackend*>();
    QVERIFY(backend);
    QCOMPARE(backend->effortBackend(), nullptr);
    QVERIFY(!item(QStringLiteral("statistics.chart.view")));

    click(item(QStringLiteral("statistics.toggle")));
    QQuickItem* view = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((view = item(QStringLiteral("statistics.chart.view"))), Wait);
    QCOMPARE(backend->effortBackend(), &efforts);
    QCOMPARE(view->property("objectId").toString(), backend->objectName());
    QCOMPARE(view->property("chartKind").toString(), QStringLiteral("area"));
    view->setProperty("pageUrl", QUrl::fromLocalFile(QStringLiteral(VELTRANE_WEB_DIR "/react/index.html")));
    m_window->setProperty("chart", QVariant::fromValue<QObject*>(view));
    const auto drawnIds = [this] {
        return evaluate("window.chartPage && chartPage.chart ? chartPage.chart.getOption().series.map(s => s.id) : []");
    };
    QVERIFY(QTest::qWaitFor(
        [&] { return backend->userGuids().size() == 3 && drawnIds() == QJsonArray::fromStringList(backend->userGuids()); },
        Wait));

    m_window->setProperty("chart", QVariant());
    click(item(QStringLiteral("statistics.toggle")));
    QTRY_VERIFY(!item(QStringLiteral("statistics.chart.view")));
}

void tst_EffortChartView::pieSliceClickReachesItsSlot_data()
{
    QTest::addColumn<QString>("property");
    QTest::addColumn<QString>("selectList");
    QTest::addColumn<QString>("call");
    QTest::newRow("task pie") << "echartTaskPieData" << "" << "openTask %1";
    QTest::newRow("project pie") << "echartProjectPieData" << "" << "openProject %1";
    QTest::newRow("beside a list") << "echartTaskPieData" << "effortsByTaskData"
                                   << "selectInQmlList %1 effortsByTaskData";
}

// The pie shows the published entries and their sum; a click on a slice asks the object to
// open that slice's task or project, or to select it in the list beside the chart; a new value
// redraws.
void tst_EffortChartView::pieSliceClickReachesItsSlot()
{
    QFETCH(QString, property);
    QFETCH(QString, selectList);
    QFETCH(QString, call);
    const QString first = "{aaaa0000-0000-0000-0000-000000000001}";
    const QString second = "{bbbb0000-0000-0000-0000-000000000002}";
    m_data->setProperty(qPrintable(property), pie({{first, 7200}, {second, 1800}}));
    QVERIFY(show("pie", property, selectList));

    const QString entries = "chartPage.chart.getOption().series[0].data.map(d => [d.guid, d.value])";
    QCOMPARE(evaluate(entries), QJsonValue(QJsonArray{QJsonArray{first, 7200}, QJsonArray{second, 1800}}));
    QCOMPARE(evaluate("chartPage.chart.getOption().title[0].text").toString(), QStringLiteral("2:30 h"));
    keepScreenshot(QStringLiteral("effortchartview-pie-") + QString::fromUtf8(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')));

    // Mouse events at the middle of the second slice, as a click there sends them.
    const QJsonValue point = evaluate(R"(
        (function () {
            const chart = chartPage.chart;
            const layout = chart.getModel().getSeriesByIndex(0).getData().getItemLayout(1);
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
            return [x, y];
        })())");
    QVERIFY2(point.isArray(), qPrintable(QJsonDocument(QJsonArray{point}).toJson()));
    QTRY_COMPARE_WITH_TIMEOUT(m_data->calls, QStringList{call.arg(second)}, Wait);

    const int before = redraws();
    const QString third = "{cccc0000-0000-0000-0000-000000000003}";
    m_data->setProperty(qPrintable(property), pie({{third, 600}}));
    QVERIFY(QTest::qWaitFor([&] { return redraws() > before; }, Wait));
    QCOMPARE(evaluate(entries), QJsonValue(QJsonArray{QJsonArray{third, 600}}));
    QCOMPARE(evaluate("chartPage.chart.getOption().title[0].text").toString(), QStringLiteral("0:10 h"));
}

// One bar series per published series, the x axis as long as the published one.
void tst_EffortChartView::barsKeepSeriesAndAxis()
{
    QJsonArray axis;
    for (int hour = 0; hour < 24; ++hour)
        axis.append(double(at(10, hour)));
    const auto bars = [](const QString& guid, int index, double hours) {
        return QJsonObject{{"name", guid.mid(1, 4)},
                           {"color", "#8e24aa"},
                           {"dataObject", QJsonObject{{"guid", guid}}},
                           {"quantizedEfforts",
                            QJsonObject{{QString::number(index), QJsonObject{{"value", hours}, {"timestamp", 0}}}}}};
    };
    m_data->setProperty("echartBarData",
                        QJsonObject{{"data", QJsonArray{bars("{aaaa0000-0000-0000-0000-000000000001}", 8, 1),
                                                        bars("{bbbb0000-0000-0000-0000-000000000002}", 9, 0.33)}},
                                    {"meta", QJsonObject{{"xAxis", axis}, {"resolution", "day"}}}});
    QVERIFY(show("bar", "echartBarData"));

    QCOMPARE(evaluate("chartPage.chart.getOption().series.length").toInt(), 2);
    QCOMPARE(evaluate("chartPage.chart.getOption().xAxis[0].data.length").toInt(), 24);
    QCOMPARE(evaluate("chartPage.chart.getOption().xAxis[0].data[9]").toString(), QStringLiteral("09:00"));
    QCOMPARE(evaluate("chartPage.chart.getOption().series[1].data[9]").toDouble(), 0.33);
    keepScreenshot(QStringLiteral("effortchartview-bar"));
}

// The task and project tree as published, its label colours (alpha first, as the program writes
// them) read as CSS, on the dark page.
void tst_EffortChartView::treemapInTheDarkTheme()
{
    // Without entries nothing is drawn: no empty root or path bar.
    m_data->setProperty("echartTreeData", QJsonObject{{"data", QJsonArray()}});
    QVERIFY(show("tree", "echartTreeData", QString(), true));
    QCOMPARE(evaluate("chartPage.chart.getZr().storage.getDisplayList(true).length").toInt(-1), 0);

    const QJsonObject task{{"name", "Entwurf"},
                           {"value", 5400},
                           {"type", "task"},
                           {"itemStyle", QJsonObject{{"color", "#43a047"}}},
                           {"label", QJsonObject{{"color", "#ff000000"}}},
                           {"children", QJsonArray()}};
    const QJsonObject project{{"name", "Umbau"},
                              {"type", "project"},
                              {"itemStyle", QJsonObject{{"color", "#1e88e5"}}},
                              {"label", QJsonObject{{"color", "#80ffffff"}}},
                              {"children", QJsonArray{task}}};
    m_data->setProperty("echartTreeData", QJsonObject{{"data", QJsonArray{project}}});
    QVERIFY(show("tree", "echartTreeData", QString(), true));

    QCOMPARE(evaluate("document.body.className").toString(), QStringLiteral("dark"));
    const QJsonArray roots = evaluate("chartPage.chart.getOption().series[0].data").toArray();
    QCOMPARE(roots.size(), 1);
    QCOMPARE(roots[0]["name"].toString(), QStringLiteral("Umbau"));
    QCOMPARE(roots[0]["label"]["color"].toString(), QStringLiteral("rgba(255,255,255,0.502)"));
    const QJsonObject leaf = roots[0]["children"][0].toObject();
    QCOMPARE(leaf["value"].toInt(), 5400);
    QCOMPARE(leaf["label"]["color"].toString(), QStringLiteral("rgba(0,0,0,1.000)"));
    keepScreenshot(QStringLiteral("effortchartview-tree"));
}

// An id the channel does not publish (the backend is gone) says so instead of an empty chart.
void tst_EffortChartView::unpublishedObjectIsReported()
{
    const QString published = m_id;
    m_id = QUuid::createUuid().toString();
    const bool shown = show("pie", "echartTaskPieData", QString(), false, QStringLiteral("error"));
    m_id = published;
    QVERIFY(shown);
    QCOMPARE(evaluate("document.body.innerText.trim()").toString(),
             QStringLiteral("Die Daten des Diagramms sind nicht verfügbar."));
}

void tst_EffortChartView::sandboxOffForRootOnly_data()
{
    QTest::addColumn<uint>("userId");
    QTest::addColumn<bool>("disabled");
    QTest::newRow("root") << 0u << true;
    QTest::newRow("a user") << 1000u << false;
}

void tst_EffortChartView::sandboxOffForRootOnly()
{
    QFETCH(uint, userId);
    QFETCH(bool, disabled);
    const QByteArray kept = qgetenv("QTWEBENGINE_DISABLE_SANDBOX");
    qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
    StartUp::prepareWebEngineSandbox(userId);
    QCOMPARE(qgetenv("QTWEBENGINE_DISABLE_SANDBOX"), disabled ? QByteArray("1") : QByteArray());
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", kept);
}

int main(int argc, char** argv)
{
    // Before the application, as the program does: the web views share the window's GL contexts.
    StartUp::prepareWebViews();
    QApplication application(argc, argv);
    tst_EffortChartView test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_effortchartview.moc"
