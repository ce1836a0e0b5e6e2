#include "benchmain.h"
#include "benchlog.h"

#include "framework/genericmodel.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSortFilterProxyModel>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

// A list of 10,000 rows reloaded from an answer in which 1 % of the rows carry new values and
// another 1 % stand elsewhere: the keyed reload (syncByKey, the rows kept as objects) beside a
// full reset of the same rows (every item made anew, all rows announced in one insertion and
// one change). Three
// set-ups: the bare model; behind a filtering QSortFilterProxyModel; shown by a ListView in a
// window (offscreen, software scene graph). Each iteration applies the other of two answers, so
// the model always changes by the same amount; the time includes the release of the items that
// left (deferred deletions) and, for the view, the events that bring it up to date.

namespace
{

constexpr int Rows = 10000;
constexpr int Step = 100; // every 100th row changes; every 100th other row moves

// A row as the list backends have them: change signals only on change.
class BenchRow : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString guid READ guid CONSTANT)
    Q_PROPERTY(QString name READ name NOTIFY nameChanged)
    Q_PROPERTY(int value READ value NOTIFY valueChanged)
    Q_PROPERTY(QObject* object READ object CONSTANT)

public:
    static inline qint64 made = 0;

    explicit BenchRow(QObject* parent = nullptr)
        : QObject(parent)
    {
        ++made;
    }

    QString guid() const { return m_guid; }
    QString name() const { return m_name; }
    int value() const { return m_value; }
    QObject* object() { return this; }

    void setGuid(const QString& guid) { m_guid = guid; }
    void fill(const QJsonObject& object)
    {
        const QString name = object.value(QLatin1String("name")).toString();
        if (name != m_name) {
            m_name = name;
            Q_EMIT nameChanged();
        }
        const int value = object.value(QLatin1String("value")).toInt();
        if (value != m_value) {
            m_value = value;
            Q_EMIT valueChanged();
        }
    }

Q_SIGNALS:
    void nameChanged();
    void valueChanged();

private:
    QString m_guid;
    QString m_name;
    int m_value = 0;
};

using RowModel = GenericModel<BenchRow>;

struct Answer
{
    QStringList keys;
    QHash<QString, QJsonObject> objects;
};

Answer makeAnswer(bool changed)
{
    Answer a;
    for (int i = 0; i < Rows; ++i) {
        const QString key = QStringLiteral("{row-%1}").arg(i, 5, 10, QLatin1Char('0'));
        const bool changes = changed && i % Step == 0;
        a.keys << key;
        a.objects.insert(key, {{"name", QStringLiteral("Zeile %1%2").arg(i).arg(changes ? "*" : "")},
                               {"value", changes ? -i : i}});
    }
    if (changed) {
        for (int i = Step / 2; i < Rows; i += Step)
            a.keys.move(i, (i + Rows / 2) % Rows);
    }
    return a;
}

// 0: the base answer; 1: every 100th row changed and every 100th other row moved half the
// list away.
const Answer& answer(int which)
{
    static const Answer answers[2] = {makeAnswer(false), makeAnswer(true)};
    return answers[which];
}

void syncTo(RowModel& model, const Answer& a)
{
    model.syncByKey(
        a.keys, a.objects, [](BenchRow* row, const QJsonObject& object) { row->fill(object); },
        [&model](const QString& key) {
            auto* row = new BenchRow(&model);
            row->setGuid(key);
            return row;
        });
}

// Every item made anew: one reset that empties the list, one insertion of all rows, and one
// change of all rows once they are filled (without it a filtering proxy would judge the rows
// by the empty values they had when inserted).
void resetTo(RowModel& model, const Answer& a)
{
    model.clear();
    model.setCount(a.keys.size());
    for (int i = 0; i < a.keys.size(); ++i) {
        BenchRow* row = model.item(i);
        row->setGuid(a.keys.at(i));
        row->fill(a.objects.value(a.keys.at(i)));
    }
    Q_EMIT model.dataChanged(model.index(0), model.index(model.rowCount() - 1), {});
}

// Counts the delegates a view makes.
class DelegateCounter : public QObject
{
    Q_OBJECT

public:
    qint64 made = 0;
    Q_INVOKABLE void add() { ++made; }
};

enum class Setup { Bare, Proxy, View };

// The model in its set-up, filled with the base answer.
struct Stage
{
    RowModel model;
    std::unique_ptr<QSortFilterProxyModel> proxy;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QQuickItem> list;
    std::unique_ptr<QQuickWindow> window;
    DelegateCounter delegates;

    explicit Stage(Setup setup)
    {
        syncTo(model, answer(0));
        if (setup == Setup::Proxy) {
            proxy = std::make_unique<QSortFilterProxyModel>();
            proxy->setSourceModel(&model);
            proxy->setFilterRole(model.roleFromName("name"));
            // About a tenth of the rows pass.
            proxy->setFilterRegularExpression(QStringLiteral("0$"));
        }
        if (setup == Setup::View)
            show();
    }

    ~Stage()
    {
        list.reset();
        window.reset();
        engine.reset();
    }

    // A list of 30 visible rows in a shown window.
    void show()
    {
        engine = std::make_unique<QQmlEngine>();
        engine->rootContext()->setContextProperty(QStringLiteral("rows"), &model);
        engine->rootContext()->setContextProperty(QStringLiteral("delegates"), &delegates);
        QQmlComponent component(engine.get());
        component.setData("import QtQuick 2.15\n"
                          "ListView { width: 400; height: 600; model: rows\n"
                          "  delegate: Text { height: 20; text: model.name + ' ' + model.value\n"
                          "    Component.onCompleted: delegates.add() } }\n",
                          QUrl());
        list.reset(qobject_cast<QQuickItem*>(component.create()));
        if (!list) {
            std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
            return;
        }
        window = std::make_unique<QQuickWindow>();
        window->resize(400, 600);
        list->setParentItem(window->contentItem());
        window->show();
        QElapsedTimer waited;
        waited.start();
        while (!window->isExposed() && waited.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        settle();
    }

    // Deferred deletions run and the view brought up to date.
    void settle()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (window) {
            QCoreApplication::processEvents();
            list->polish();
            QCoreApplication::processEvents();
        }
    }
};

using Reload = void (*)(RowModel&, const Answer&);

void run(benchmark::State& state, Setup setup, Reload reload)
{
    Stage stage(setup);
    if (setup == Setup::View && !stage.list) {
        state.SkipWithError("no view");
        return;
    }
    const qint64 rowsBefore = BenchRow::made;
    const qint64 delegatesBefore = stage.delegates.made;
    int next = 1;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        reload(stage.model, answer(next));
        stage.settle();
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        next = 1 - next;
    }
    state.counters["rows"] = stage.model.rowCount();
    state.counters["made"] = double(BenchRow::made - rowsBefore) / state.iterations();
    state.counters["delegates"] = double(stage.delegates.made - delegatesBefore) / state.iterations();
    if (stage.proxy)
        state.counters["shown"] = stage.proxy->rowCount();
}

} // namespace

static void BM_Sync_Bare(benchmark::State& state) { run(state, Setup::Bare, syncTo); }
static void BM_Reset_Bare(benchmark::State& state) { run(state, Setup::Bare, resetTo); }
static void BM_Sync_Proxy(benchmark::State& state) { run(state, Setup::Proxy, syncTo); }
static void BM_Reset_Proxy(benchmark::State& state) { run(state, Setup::Proxy, resetTo); }
static void BM_Sync_View(benchmark::State& state) { run(state, Setup::View, syncTo); }
static void BM_Reset_View(benchmark::State& state) { run(state, Setup::View, resetTo); }
BENCHMARK(BM_Sync_Bare)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reset_Bare)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sync_Proxy)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reset_Proxy)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sync_View)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reset_View)->UseManualTime()->Unit(benchmark::kMillisecond);

namespace
{

void printSummary(const BenchSummary& summary)
{
    using Measure = BenchSummary::Measure;
    std::printf("\nMilliseconds per reload of 10,000 rows (1 %% changed, 1 %% moved); the reset first, so that\n"
                "the ratio is how many times faster the keyed reload is:\n");
    const char* setups[][3] = {{"bare model", "BM_Reset_Bare", "BM_Sync_Bare"},
                               {"filtering proxy", "BM_Reset_Proxy", "BM_Sync_Proxy"},
                               {"ListView", "BM_Reset_View", "BM_Sync_View"}};
    for (const auto& setup : setups) {
        summary.printPair(setup[0], {"reset", setup[1]}, {"syncByKey", setup[2]}, Measure::Milliseconds);
        const BenchSummary::Figures* reset = summary.find(setup[1]);
        const BenchSummary::Figures* sync = summary.find(setup[2]);
        if (reset && sync)
            std::printf("    objects made per reload: reset %.0f items + %.0f delegates, syncByKey %.0f items + %.0f delegates\n",
                        reset->counter("made"), reset->counter("delegates"), sync->counter("made"),
                        sync->counter("delegates"));
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    quietQtLog();
    return runBenchmarks(argc, argv, printSummary);
}


#include "bench_syncbykey.moc"
