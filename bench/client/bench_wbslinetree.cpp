#include "benchlog.h"
#include "benchloadaverage.h"
#include "benchserver.h"
#include "benchtimingapplication.h"
#include "benchwaiter.h"
#include "support/wbsplanaccount.h"

#include "contextproperties.h"
#include "session/linetree.h"
#include "session/linetreelayout.h"
#include "projects/jsonwbslinetree.h"
#include "projects/wbslinetree.h"
#include "protocol/dispatchresult.h"
#include "qmlregistration.h"
#include "support/desktopsession.h"
#include "support/privateuserfolders.h"
#include "wbs/wbsclient.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMutex>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

// The work-breakdown editor showing a tree of 1,000 and of 10,000 nodes, beside the bare answer
// it stands on, and its frame times while zooming and panning.
//
// The account: tests/support/wbsplanaccount.h's trees "tree:1000" and "tree:10000" (a root project with 10 or
// 100 sub-projects of 100 nodes: branches "Planung", "Umsetzung", "Abnahme" and none, tasks three
// levels deep). The administrator's session (Network mode, TLS on loopback to the in-process test
// server, whose threads share the cores) shows WbsEditor in a 1280 × 900 window of its own with
// the program's QML registrations and context properties, on the platform's scene graph (under
// Xvfb: Mesa's software GL). For each tree:
//
// - bare answer: WbsClient::loadTree of the root with the parameters the tree sends, until its
//   loadTreeResult; once untimed (the server warm for both sides), then three times, the median;
// - load to first frame: WbsLineTree::load() of a fresh editor until the first frame swapped
//   after a scene-graph sync that began once the root card was made; the ratio to the bare
//   answer is the client's share; and the view's own part of it: from the tree's loaded() (the
//   answer read into nodes) to that frame;
// - load to view complete: until the frame after the view's layout settled (every card in and
//   near the window made, a slice per pass of the event loop);
// - re-read: JsonWbsLineTree::read of the same answer into the loaded tree (the call alone, and
//   until the frame after the layout settled again);
// - longest GUI-thread stall: the longest event the GUI thread handled at the outermost level
//   from the load until the view was complete (an overridden QApplication::notify), and the
//   events over 50 ms;
// - from the answer: the same first frame and complete view counted from the event that began
//   reading the answer (the fresh tree's root made), beside the reference in the same run: the
//   same answer read into a fresh editor's tree at once, in one event, as the tree did before it
//   read a slice per pass (that read alone, and from it to the first frame and complete view).
//
// Then, on the 10,000-node tree and on an editor without a tree (the empty surface): 100 zoom
// steps (four "−", four "+", repeated) and 100 pan steps (40 px right, down, left, up, 25 each),
// one step as each frame was swapped, with an update of the window asked at every step so an
// unchanged surface draws too; the intervals between swapped frames, median and 95th
// percentile, the share of frames under 33 ms, the render thread's time per frame (from
// beforeRendering to the swap, median) and the GUI thread's busy time per step (which includes
// its waits for the render thread's sync), and the card items alive and drawn.
//
// Run by hand, on a display of its own: scripts/with-xvfb nice taskset -c 2,3 build/bench/client/bench_wbslinetree
// An argument "1000" leaves the 10,000-node tree out; "open" measures the loads alone.

namespace {

using Clock = std::chrono::steady_clock;

constexpr int BareRuns = 3;
constexpr int Steps = 100;
constexpr int WaitMs = 900000;
const QList<int> Sizes{1000, 10000};
constexpr int ZoomAndPanSize = 10000;

double msBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Before a timed part: the blocks that the part before freed (a whole editor with its tree) are
// merged now, not in the first larger allocation that follows, which would bill tens of
// milliseconds to whatever event of the next part makes it.
void settleHeap()
{
    malloc_trim(0);
}

using TimingApplication = BenchTimingApplication<QApplication>;

// What the render loop did, as it happened (render thread or GUI thread, whichever the loop
// uses): the times syncs began and frames were swapped.
class FrameLog
{
public:
    explicit FrameLog(QQuickWindow* window)
    {
        QObject::connect(
            window, &QQuickWindow::beforeSynchronizing, window, [this] { record(m_syncs); }, Qt::DirectConnection);
        QObject::connect(
            window, &QQuickWindow::frameSwapped, window, [this] { record(m_swaps); }, Qt::DirectConnection);
        QObject::connect(
            window, &QQuickWindow::beforeRendering, window, [this] { record(m_renders); }, Qt::DirectConnection);
    }

    // The first swap after the first sync that began at or after from; false while there is none.
    bool swapAfterSyncSince(Clock::time_point from, Clock::time_point* swap) const
    {
        QMutexLocker lock(&m_mutex);
        const auto sync = std::find_if(m_syncs.begin(), m_syncs.end(), [from](auto t) { return t >= from; });
        if (sync == m_syncs.end())
            return false;
        const auto found = std::find_if(m_swaps.begin(), m_swaps.end(), [sync](auto t) { return t >= *sync; });
        if (found == m_swaps.end())
            return false;
        *swap = *found;
        return true;
    }

    int swaps() const
    {
        QMutexLocker lock(&m_mutex);
        return int(m_swaps.size());
    }

    std::vector<Clock::time_point> swapsSince(int first) const
    {
        QMutexLocker lock(&m_mutex);
        return {m_swaps.begin() + first, m_swaps.end()};
    }

    // For each frame swapped since the swap numbered first: the time from its render's start to
    // its swap, in ms.
    std::vector<double> renderTimesSince(int first) const
    {
        QMutexLocker lock(&m_mutex);
        std::vector<double> times;
        for (auto swap = m_swaps.begin() + first; swap != m_swaps.end(); ++swap) {
            const auto render = std::upper_bound(m_renders.begin(), m_renders.end(), *swap);
            if (render != m_renders.begin())
                times.push_back(msBetween(*std::prev(render), *swap));
        }
        return times;
    }

private:
    void record(std::vector<Clock::time_point>& times)
    {
        const auto now = Clock::now();
        QMutexLocker lock(&m_mutex);
        times.push_back(now);
    }

    mutable QMutex m_mutex;
    std::vector<Clock::time_point> m_syncs;
    std::vector<Clock::time_point> m_swaps;
    std::vector<Clock::time_point> m_renders;
};

const char* EditorQml = R"(
import QtQuick 2.15
import QtQuick.Window 2.15
import OrvoClient 1.0
import "qrc:/OrvoClient/projects"

Window {
    property alias tree: tree
    property alias editor: editor
    width: 1280
    height: 900
    visible: true

    WbsLineTree {
        id: tree
        session: orvoSession
    }

    WbsEditor {
        id: editor
        anchors.fill: parent
        tree: tree
    }
}
)";

// One editor in a window of its own, with its frames logged.
struct EditorWindow
{
    // Outlives the window, whose render thread logs into it until the window is gone.
    std::unique_ptr<FrameLog> frames;
    std::unique_ptr<QQuickWindow> window;
    WbsLineTree* tree = nullptr;
    QQuickItem* surface = nullptr;
    LineTreeLayout* layout = nullptr;
};

std::unique_ptr<EditorWindow> openEditor(QQmlEngine& engine)
{
    QQmlComponent component(&engine);
    component.setData(EditorQml, QUrl(QStringLiteral("qrc:/bench/WbsBench.qml")));
    auto made = std::make_unique<EditorWindow>();
    made->window.reset(qobject_cast<QQuickWindow*>(component.create()));
    if (!made->window) {
        std::fprintf(stderr, "the editor's window was not made: %s\n", qPrintable(component.errorString()));
        return nullptr;
    }
    made->tree = made->window->property("tree").value<WbsLineTree*>();
    auto* editor = made->window->property("editor").value<QQuickItem*>();
    made->surface = editor ? editor->property("surface").value<QQuickItem*>() : nullptr;
    made->frames = std::make_unique<FrameLog>(made->window.get());
    auto* view = made->surface ? made->surface->findChild<QQuickItem*>(QStringLiteral("wbs.tree")) : nullptr;
    made->layout = view ? view->property("layout").value<LineTreeLayout*>() : nullptr;
    if (!made->tree || !made->surface || !made->layout)
        return nullptr;
    return made;
}

// Every item below item in the scene (Repeater's and Loader's items are not its QObject children).
void collectItems(QQuickItem* item, QList<QQuickItem*>& items)
{
    for (QQuickItem* child : item->childItems()) {
        items.append(child);
        collectItems(child, items);
    }
}

QList<QQuickItem*> sceneItems(const QQuickWindow& window)
{
    QList<QQuickItem*> items;
    collectItems(window.contentItem(), items);
    return items;
}

// The editor's card items ("wbs.card.<guid>"; their parts carry a further ".name" and such);
// with drawn, only those drawn (a card kept for reuse waits hidden).
int cardItems(const QQuickWindow& window, bool drawn = false)
{
    static const QRegularExpression card(QStringLiteral("^wbs\\.card\\.\\{[^.]*\\}$"));
    int count = 0;
    for (const QQuickItem* item : sceneItems(window)) {
        if (card.match(item->objectName()).hasMatch() && (!drawn || item->isVisible()))
            ++count;
    }
    return count;
}

QQuickItem* itemNamed(const QQuickWindow& window, const QString& name)
{
    for (QQuickItem* item : sceneItems(window)) {
        if (item->objectName() == name)
            return item;
    }
    return nullptr;
}

// The answer read into a fresh editor's tree and shown: from the event that began reading it
// (the root node made) to the first frame with the root's card, and to the complete view.
struct ShowFigures
{
    double firstFrameMs = 0;
    double completeMs = 0;
    double stallMs = 0;
    QString stallWhat;
    int slowEvents = 0;
};

struct LoadFigures
{
    bool ok = false;
    int nodes = 0;
    double bareMs = 0;
    double firstFrameMs = 0;
    double loadedFrameMs = 0;
    double completeMs = 0;
    double readMs = 0;
    double readFrameMs = 0;
    double stallMs = 0;
    QString stallWhat;
    int cards = 0;
    int items = 0;
    // The tree's own read, a slice per pass, from the answer's arrival.
    ShowFigures sliced;
    // Reference: the same answer read at once in one event, as the tree did before.
    ShowFigures atOnce;
    double atOnceReadMs = 0;
};

// The bare answer of the root's tree, as the tree asks for it; its time in ms, -1 on failure.
double bareLoad(OrvoSession& session, const QString& root, QJsonObject* answer)
{
    auto* client = session.createClient<AppServer::WbsClient>(OrvoSession::Main);
    if (!client)
        return -1;
    BenchWaiter waiter(WaitMs);
    QObject context;
    int answered = 0;
    bool failed = false;
    Clock::time_point end;
    QObject::connect(client, &AppServer::WbsClient::loadTreeResult, &context,
                     [&](const QJsonObject&, const QJsonObject& result) {
                         end = Clock::now();
                         *answer = result;
                         ++answered;
                         waiter.notify();
                     });
    const auto fail = [&] {
        failed = true;
        ++answered;
        waiter.notify();
    };
    QObject::connect(client, &AppServer::ClientModule::sigError, &context, fail);
    QObject::connect(client, &AppServer::ClientModule::sigTimeout, &context, fail);
    // The planning dates every node carries for the cards, as the tree asks for them.
    const QStringList dates{QStringLiteral("dueDate"), QStringLiteral("startDateEstimated")};
    const QMap<QString, QStringList> properties{
        {EntitySemantics::stringFromEntityType(EntitySemantics::EntityTask), dates},
        {EntitySemantics::stringFromEntityType(EntitySemantics::EntityProject), dates}};
    const auto start = Clock::now();
    client->loadTree(root, QString(), {}, {}, properties);
    client->setDone();
    if (!waiter.waitFor(&answered, 1) || failed || answer->isEmpty())
        return -1;
    return msBetween(start, end);
}

struct FrameFigures
{
    // Between swapped frames, in ms.
    std::vector<double> intervals;
    // The render thread's, per frame, in ms.
    std::vector<double> renders;
    double guiBusyPerStepMs = 0;
};

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

double percentile95(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values.at(std::min(values.size() - 1, size_t(values.size() * 95 / 100)));
}

class Bench
{
public:
    Bench(TimingApplication& app, QQmlEngine& engine, OrvoSession& session)
        : m_app(app)
        , m_engine(engine)
        , m_session(session)
    {
    }

    LoadFigures measureLoad(const WbsPlan& tree, std::unique_ptr<EditorWindow>* kept);
    // The answer read at once into a fresh editor's tree, in one event; false on failure.
    bool measureReadAtOnce(const QString& root, const QJsonObject& answer, LoadFigures& figures);
    // One step as each frame was swapped.
    FrameFigures frameTimes(EditorWindow& editor, bool zoom);

private:
    // Waits until a frame was swapped after a sync that began at or after from.
    bool waitForFrameSince(EditorWindow& editor, Clock::time_point from, Clock::time_point* swap);
    // Runs the event loop until done() holds, checked each time the loop comes round; when it came.
    bool waitUntil(const std::function<bool()>& done, Clock::time_point* when);
    // A fresh editor without a tree, once its first frame was swapped; null on failure.
    std::unique_ptr<EditorWindow> openShownEditor();
    // Until the root's card is made and visible, then the first frame swapped after that.
    bool waitForRootCardFrame(EditorWindow& editor, const QString& root, Clock::time_point* frame);

    TimingApplication& m_app;
    QQmlEngine& m_engine;
    OrvoSession& m_session;
};

bool Bench::waitForFrameSince(EditorWindow& editor, Clock::time_point from, Clock::time_point* swap)
{
    BenchWaiter waiter(WaitMs);
    QObject context;
    int found = 0;
    const auto check = [&] {
        if (editor.frames->swapAfterSyncSince(from, swap)) {
            found = 1;
            waiter.notify();
        }
    };
    QObject::connect(editor.window.get(), &QQuickWindow::frameSwapped, &context, check, Qt::QueuedConnection);
    editor.window->update();
    check();
    return waiter.waitFor(&found, 1);
}

bool Bench::waitUntil(const std::function<bool()>& done, Clock::time_point* when)
{
    BenchWaiter waiter(WaitMs);
    QObject context;
    int found = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &context, [&] {
        if (!found && done()) {
            *when = Clock::now();
            found = 1;
            waiter.notify();
        }
    });
    poll.start(0);
    return waiter.waitFor(&found, 1);
}

std::unique_ptr<EditorWindow> Bench::openShownEditor()
{
    auto editor = openEditor(m_engine);
    Clock::time_point ignored;
    // The empty editor's own first frame stands before what is measured.
    if (!editor || !waitForFrameSince(*editor, Clock::now(), &ignored))
        return nullptr;
    return editor;
}

bool Bench::waitForRootCardFrame(EditorWindow& editor, const QString& root, Clock::time_point* frame)
{
    const QString rootCard = QStringLiteral("wbs.card.") + root;
    QPointer<QQuickItem> card;
    int rowsSeen = 0;
    // Searching the scene costs the GUI thread; only when the view made rows since.
    const auto rootCardShown = [&] {
        if (!card && editor.layout->rowCount() != rowsSeen) {
            rowsSeen = editor.layout->rowCount();
            card = itemNamed(*editor.window, rootCard);
        }
        return card && card->isVisible() && card->width() > 0;
    };
    Clock::time_point cardMade;
    return waitUntil(rootCardShown, &cardMade) && waitForFrameSince(editor, cardMade, frame);
}

LoadFigures Bench::measureLoad(const WbsPlan& plan, std::unique_ptr<EditorWindow>* kept)
{
    LoadFigures figures;
    figures.nodes = plan.nodes.size();
    const QString root = plan.nodes.first().guid;
    QJsonObject answer;
    if (bareLoad(m_session, root, &answer) < 0)
        return figures;
    std::vector<double> bare;
    for (int run = 0; run < BareRuns; ++run) {
        const double ms = bareLoad(m_session, root, &answer);
        if (ms < 0)
            return figures;
        bare.push_back(ms);
    }
    figures.bareMs = median(bare);

    auto editor = openShownEditor();
    if (!editor)
        return figures;
    Clock::time_point loadedAt;
    Clock::time_point answerAt;
    int loaded = 0;
    bool answered = false;
    QObject context;
    QObject::connect(editor->tree, &LineTree::loaded, &context, [&] {
        loadedAt = Clock::now();
        ++loaded;
    });
    // The fresh tree's root is made as the answer's read begins, in the event that brought it.
    QObject::connect(editor->tree, &LineTree::rootNodeChanged, &context, [&] {
        if (!answered)
            answerAt = Clock::now();
        answered = true;
    });
    settleHeap();
    m_app.resetLongest();
    const auto start = Clock::now();
    editor->tree->load(root);
    Clock::time_point frame;
    if (!waitForRootCardFrame(*editor, root, &frame))
        return figures;
    figures.firstFrameMs = msBetween(start, frame);
    figures.sliced.firstFrameMs = msBetween(answerAt, frame);
    BenchWaiter waiter(WaitMs);
    QObject::connect(editor->tree, &LineTree::loaded, &context, [&waiter] { waiter.notify(); });
    if (!waiter.waitFor(&loaded, 1))
        return figures;
    figures.loadedFrameMs = msBetween(loadedAt, frame);
    LineTreeLayout* layout = editor->layout;
    Clock::time_point settled;
    if (!waitUntil([layout] { return layout->settled(); }, &settled) || !waitForFrameSince(*editor, settled, &frame))
        return figures;
    figures.completeMs = msBetween(start, frame);
    figures.sliced.completeMs = msBetween(answerAt, frame);
    figures.stallMs = m_app.longestMs();
    figures.stallWhat = m_app.longestWhat();
    figures.sliced.stallMs = figures.stallMs;
    figures.sliced.stallWhat = figures.stallWhat;
    figures.sliced.slowEvents = m_app.slowEvents();
    figures.cards = cardItems(*editor->window);
    figures.items = sceneItems(*editor->window).size();

    const auto readStart = Clock::now();
    if (!JsonWbsLineTree(editor->tree).read(answer))
        return figures;
    const auto readEnd = Clock::now();
    if (!waitUntil([layout] { return layout->settled(); }, &settled) || !waitForFrameSince(*editor, settled, &frame))
        return figures;
    figures.readMs = msBetween(readStart, readEnd);
    figures.readFrameMs = msBetween(readStart, frame);
    figures.ok = cardItems(*editor->window) == figures.cards;
    if (!figures.ok)
        std::fprintf(stderr, "the re-read changed the number of cards\n");
    if (figures.ok && !measureReadAtOnce(root, answer, figures)) {
        std::fprintf(stderr, "the answer read at once was not shown\n");
        figures.ok = false;
    }
    if (kept)
        *kept = std::move(editor);
    return figures;
}

bool Bench::measureReadAtOnce(const QString& root, const QJsonObject& answer, LoadFigures& figures)
{
    auto editor = openShownEditor();
    if (!editor)
        return false;
    Clock::time_point frame;
    Clock::time_point readStart;
    Clock::time_point readEnd;
    int read = 0;
    BenchWaiter waiter(WaitMs);
    settleHeap();
    m_app.resetLongest();
    // In an event of its own, as the answer's arrival.
    QTimer::singleShot(0, editor->tree, [&] {
        readStart = Clock::now();
        JsonWbsLineTree(editor->tree).read(answer);
        readEnd = Clock::now();
        ++read;
        waiter.notify();
    });
    if (!waiter.waitFor(&read, 1) || !waitForRootCardFrame(*editor, root, &frame))
        return false;
    figures.atOnceReadMs = msBetween(readStart, readEnd);
    figures.atOnce.firstFrameMs = msBetween(readStart, frame);
    LineTreeLayout* layout = editor->layout;
    Clock::time_point settled;
    if (!waitUntil([layout] { return layout->settled(); }, &settled) || !waitForFrameSince(*editor, settled, &frame))
        return false;
    figures.atOnce.completeMs = msBetween(readStart, frame);
    figures.atOnce.stallMs = m_app.longestMs();
    figures.atOnce.stallWhat = m_app.longestWhat();
    figures.atOnce.slowEvents = m_app.slowEvents();
    return true;
}

FrameFigures Bench::frameTimes(EditorWindow& editor, bool zoom)
{
    QObject context;
    BenchWaiter waiter(WaitMs);
    int step = 0;
    const int firstSwap = editor.frames->swaps();
    const auto next = [&] {
        if (step > Steps)
            return;
        ++step;
        waiter.notify();
        if (step > Steps)
            return;
        if (zoom) {
            // Four steps out, four back in: the zoom stays between 1 and 1 / 1.25^4.
            QMetaObject::invokeMethod(editor.surface, (step - 1) % 8 < 4 ? "zoomOut" : "zoomIn");
        } else {
            static const int dx[] = {40, 0, -40, 0};
            static const int dy[] = {0, 40, 0, -40};
            const int side = ((step - 1) * 4 / Steps) % 4;
            QMetaObject::invokeMethod(editor.surface, "panBy", Q_ARG(QVariant, dx[side]), Q_ARG(QVariant, dy[side]));
        }
        editor.window->update();
    };
    QObject::connect(editor.window.get(), &QQuickWindow::frameSwapped, &context, next, Qt::QueuedConnection);
    m_app.resetBusy();
    next();
    waiter.waitFor(&step, Steps + 1);
    FrameFigures figures;
    figures.guiBusyPerStepMs = double(m_app.busyNs()) / 1e6 / Steps;
    const std::vector<Clock::time_point> swaps = editor.frames->swapsSince(firstSwap);
    for (size_t k = 1; k < swaps.size(); ++k)
        figures.intervals.push_back(msBetween(swaps.at(k - 1), swaps.at(k)));
    figures.renders = editor.frames->renderTimesSince(firstSwap + 1);
    return figures;
}

void printLoad(const LoadFigures& f)
{
    std::printf("%6d nodes: bare loadTree %9.1f ms | load() to first frame %9.1f ms (ratio %5.1f; loaded() to it"
                " %7.1f ms), to view complete %9.1f ms | re-read %8.1f ms, to view complete %9.1f ms | longest GUI"
                " stall %9.1f ms (event %s) | %d cards, %d items\n",
                f.nodes, f.bareMs, f.firstFrameMs, f.bareMs > 0 ? f.firstFrameMs / f.bareMs : 0.0, f.loadedFrameMs,
                f.completeMs, f.readMs, f.readFrameMs, f.stallMs, qPrintable(f.stallWhat), f.cards, f.items);
    const auto show = [](const char* what, const ShowFigures& s) {
        std::printf("  %-34s first frame %7.1f ms, view complete %7.1f ms | longest GUI stall %7.1f ms (event %s),"
                    " %d events over 50 ms\n",
                    what, s.firstFrameMs, s.completeMs, s.stallMs, qPrintable(s.stallWhat), s.slowEvents);
    };
    show("answer read in slices, from it:", f.sliced);
    show("reference, read at once, from it:", f.atOnce);
    std::printf("  %-34s %7.1f ms\n", "reference, the read alone:", f.atOnceReadMs);
}

void printFrames(const char* what, const FrameFigures& f, const QQuickWindow& window)
{
    const auto fast = std::count_if(f.intervals.begin(), f.intervals.end(), [](double ms) { return ms < 33; });
    std::printf("  %-24s median %6.1f ms, 95th percentile %6.1f ms, %5.1f %% under 33 ms (%zu intervals) | render"
                " thread %5.1f ms a frame, GUI thread busy %5.1f ms a step | %d cards alive, %d drawn\n",
                what, median(f.intervals), percentile95(f.intervals),
                f.intervals.empty() ? 0.0 : 100.0 * double(fast) / double(f.intervals.size()), f.intervals.size(),
                median(f.renders), f.guiBusyPerStepMs, cardItems(window), cardItems(window, true));
    // Before the next part's scene-graph timings, when they go to the same file.
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    TimingApplication app(argc, argv);
    app.startMeasuring();
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    const QList<int> sizes = mode == "1000" ? QList<int>{1000} : Sizes;
    // "open": the loads alone, without the frame times.
    const bool framesToo = mode != "open";
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    usePrivateUserFolders(dir.path());
    QQuickStyle::setStyle(QStringLiteral("Material"));

    WbsPlanAccount account;
    QVector<WbsPlan> trees;
    TestServer server;
    const bool started = startBenchServer(server, [&](const QString& path) {
        AppServer::Database db;
        db.init(path);
        if (!db.isOpen() || !account.prepare(&db))
            return false;
        QVector<const WbsPlan*> planned;
        for (int size : sizes)
            trees.append(account.planTree(size));
        for (const WbsPlan& tree : qAsConst(trees))
            planned.append(&tree);
        return account.writeTrees(&db, planned);
    });
    if (!started)
        return 1;

    int result = 1;
    {
        DesktopSession admin;
        admin.useAccount(server, TestServer::adminName(), QString());
        if (!admin.login()) {
            std::fprintf(stderr, "the session did not log in\n");
            server.stop();
            return 1;
        }
        registerObjectTypes();
        registerSemanticTypes();
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        setContextProperties(engine, admin.settings, admin.session);
        Bench bench(app, engine, admin.session);

        std::printf("Work-breakdown editor, load to first frame beside the bare answer; render loop %s\n",
                    qPrintable(qEnvironmentVariable("QSG_RENDER_LOOP", QStringLiteral("the platform's"))));
        std::unique_ptr<EditorWindow> large;
        bool ok = true;
        for (const WbsPlan& tree : qAsConst(trees)) {
            std::unique_ptr<EditorWindow> kept;
            const LoadFigures figures = bench.measureLoad(tree, &kept);
            if (!figures.ok) {
                std::fprintf(stderr, "the %d-node tree was not shown\n", int(tree.nodes.size()));
                ok = false;
                break;
            }
            printLoad(figures);
            std::fflush(stdout);
            if (tree.size == ZoomAndPanSize)
                large = std::move(kept);
        }
        if (ok && large && framesToo) {
            auto empty = openEditor(engine);
            if (empty) {
                std::printf("Frame times, one step per frame, %d steps each:\n", Steps);
                printFrames("zoom, empty surface", bench.frameTimes(*empty, true), *empty->window);
                printFrames("pan, empty surface", bench.frameTimes(*empty, false), *empty->window);
                printFrames("zoom, 10,001-node tree", bench.frameTimes(*large, true), *large->window);
                printFrames("pan, 10,001-node tree", bench.frameTimes(*large, false), *large->window);
            }
            ok = empty != nullptr;
        }
        std::printf("Load average (1, 5, 15 min) at the end: %s\n", qPrintable(benchLoadAverage()));
        result = ok ? 0 : 1;
        large.reset();
        admin.logout();
    }
    server.stop();
    return result;
}
