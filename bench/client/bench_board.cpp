#include "benchfirstframe.h"
#include "benchloadaverage.h"
#include "benchrounds.h"
#include "benchtaskserver.h"
#include "benchtimingapplication.h"

#include "boards/boardclient.h"
#include "contextproperties.h"
#include "foundation/asyncresult.h"
#include "messaging/boardcolumn.h"
#include "messaging/boarditem.h"
#include "messaging/boardlistbackend.h"
#include "messaging/openboard.h"
#include "protocol/eventdata.h"
#include "qmlregistration.h"
#include "support/desktopsession.h"
#include "support/spellcheckdocument.h"
#include "support/viewdelegates.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

// A kanban board of 5 columns and 1,000 task cards (200 a column), open in two sessions over
// loopback to the in-process server: Gina Rauch (A) and Olga Eigen (B).
//
// First display: A's board page (BoardView) in a window of the program's default size, 1152 ×
// 720 (offscreen platform, software scene graph, the basic render loop, so frames are swapped on
// the GUI thread; the engine is a QQmlApplicationEngine as in the program). Each round opens the
// board in a new page, as the boards page does, from an event of its own as a click would; the
// time runs from the board's answer reaching the editor (its columns' beforeSync) until the frame
// is swapped after which every column in the window shows its cards from the first down to the
// column's bottom edge; beside it the opening to that frame, the longest single event the GUI
// thread handled from the opening until that frame and the editor's loaded(), whichever came
// later (the median of the rounds' and the longest of all), the GUI thread's time in events
// meanwhile, and the cards made at that frame and once the window rested.
//
// Drops: A drops the first card of column 1 at the end of column 2 (moveBoardItem);
// the time runs until B's editor has emitted loaded with the card at its new place (A's save,
// the push to B, B's reload of the whole board and its merge into B's columns). Bare side, in
// the same run: the wire work alone, on modules of the two sessions' connections:
// setBoardProperties with the same board, the "BoardModified" push at B's bare module, and
// B's getBoardProperties of "boardColumns" answered. Each side is the median of the rounds;
// the GUI thread's longest single event meanwhile is printed for the measured side, and the
// size of one save's values as compact JSON.
//
// Run by hand: nice taskset -c 6,7 build/bench/client/bench_board [rounds]

namespace {

constexpr int Columns = 5;
constexpr int Cards = 1000;
constexpr int WaitMs = 60000;
int Rounds = 15;

using TimingApplication = BenchTimingApplication<QApplication>;

const char* BoardQml = R"(
import QtQuick 2.15
import QtQuick.Window 2.15
import "qrc:/OrvoClient/boards"

Window {
    id: window
    // The board shown; empty: none.
    property string guid: ""
    readonly property Item view: page.item
    width: 1152
    height: 720
    visible: true

    // A new board page per opened board, as the boards page makes it.
    Loader {
        id: page
        anchors.fill: parent
        active: window.guid !== ""
        sourceComponent: BoardView {
            guid: window.guid
        }
    }
}
)";

// The values a save of board sends, as the editor builds them.
QList<AppServer::EventData> saveValues(const OpenBoard& board)
{
    QVariantList columns;
    for (const BoardColumn* column : board.columnModel()->items())
        columns.append(column->toSaveMap());
    const BoardListItem* item = board.boardItem();
    return {AppServer::EventData("name", item->name()), AppServer::EventData("annotation", item->description()),
            AppServer::EventData("icon", item->icon()), AppServer::EventData("color", item->colorAsString()),
            AppServer::EventData("archived", item->archived()), AppServer::EventData("boardColumns", columns)};
}

bool idle(OpenBoard& board)
{
    return QTest::qWaitFor([&] { return !board.busyObject()->isBusy(); }, WaitMs);
}

struct DisplayFigures
{
    qint64 arrivalNs = 0;
    qint64 openNs = 0;
    // The GUI thread's time in events from the opening to that frame and loaded().
    qint64 busyNs = 0;
    BenchRoundLongest longest;
    int cardsShown = 0;
    int cardsResting = 0;
};

// The board page of A opened on the board anew in each round.
class Display
{
public:
    Display(TimingApplication& app, QQuickWindow& window)
        : m_app(app)
        , m_window(window)
        , m_first(window, [this] { return shown(); })
    {
    }

    bool measure(const QString& guid, DisplayFigures* figures)
    {
        // Once untimed: the engine's caches and the server's warm.
        if (!open(guid))
            return false;
        std::vector<qint64> arrival;
        std::vector<qint64> opened;
        std::vector<qint64> busy;
        for (int round = 0; round < Rounds; ++round) {
            m_app.resetLongest();
            m_app.resetBusy();
            if (!open(guid))
                return false;
            arrival.push_back(m_first.arrivalToFrameNs());
            opened.push_back(m_first.startToFrameNs());
            busy.push_back(m_app.busyNs());
            figures->longest.add(m_app.longestNs(), m_app.longestWhat());
        }
        figures->arrivalNs = median(arrival);
        figures->openNs = median(opened);
        figures->busyNs = median(busy);
        figures->cardsShown = m_cardsShown;
        QTest::qWait(1000);
        figures->cardsResting = cards();
        return true;
    }

private:
    QQuickItem* view() const { return m_window.property("view").value<QQuickItem*>(); }

    // The page of the last round closed, then the board opened in a new one, as a click does,
    // until the frame that shows it and the editor's loaded().
    bool open(const QString& guid)
    {
        m_window.setProperty("guid", QString());
        if (!QTest::qWaitFor([this] { return view() == nullptr; }, WaitMs))
            return false;
        // The last page goes now, not within the measured round.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        bool loaded = false;
        QObject context;
        m_first.start();
        m_app.startMeasuring();
        QMetaObject::invokeMethod(
            &context,
            [&] {
                m_window.setProperty("guid", guid);
                auto* board = view() ? view()->property("board").value<OpenBoard*>() : nullptr;
                if (!board)
                    return;
                QObject::connect(board->columnModel(), &GenericModelBase::beforeSync, &context,
                                 [this] { m_first.arrived(); });
                QObject::connect(board, &OpenBoard::loaded, &context, [&loaded] { loaded = true; });
            },
            Qt::QueuedConnection);
        const bool ok = m_first.wait(WaitMs) && QTest::qWaitFor([&loaded] { return loaded; }, WaitMs);
        m_app.stopMeasuring();
        return ok;
    }

    // Every column in the window shows its cards down to its bottom edge.
    bool shown()
    {
        QQuickItem* columns = namedItem(view(), QStringLiteral("boards.columns"));
        if (!columns || columns->property("count").toInt() != Columns)
            return false;
        const QMap<int, QQuickItem*> made = delegatesOf(columns, QStringLiteral("boards.column."));
        if (!delegatesFill(made, Columns, columns, Qt::Horizontal))
            return false;
        int cardsMade = 0;
        for (auto it = made.cbegin(); it != made.cend(); ++it) {
            QQuickItem* list = namedItem(it.value(), QStringLiteral("boards.column.%1.cards").arg(it.key()));
            const int rows = list ? list->property("count").toInt() : 0;
            const QMap<int, QQuickItem*> shownCards =
                delegatesOf(list, QStringLiteral("boards.column.%1.card.").arg(it.key()));
            if (rows != Cards / Columns || !delegatesFill(shownCards, rows, list))
                return false;
            cardsMade += shownCards.size();
        }
        m_cardsShown = cardsMade;
        return true;
    }

    // The cards the columns have made.
    int cards() const
    {
        QQuickItem* columns = namedItem(view(), QStringLiteral("boards.columns"));
        int count = 0;
        for (QQuickItem* column : delegatesOf(columns, QStringLiteral("boards.column."))) {
            const QString prefix = column->objectName() + QStringLiteral(".card.");
            count += delegatesOf(column, prefix).size();
        }
        return count;
    }

    TimingApplication& m_app;
    QQuickWindow& m_window;
    BenchFirstFrame m_first;
    int m_cardsShown = 0;
};

} // namespace

int main(int argc, char** argv)
{
    swapFramesOnTheGuiThread();
    TimingApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    // The program loads them at start; the board's note field checks against them.
    if (!SpellcheckDocument::loadSharedDictionaries()) {
        std::fprintf(stderr, "the spell-check dictionaries did not load\n");
        return 2;
    }
    Rounds = roundsFromArguments(argc, argv, Rounds);
    BenchTaskServer server;
    TaskServerFixture& fixture = server.fixture;
    QJsonArray columns;
    const auto addCards = [&] {
        for (int c = 0; c < Columns; ++c) {
            QJsonArray items;
            for (int i = 0; i < Cards / Columns; ++i) {
                const QString label = QStringLiteral("card %1 %2").arg(c).arg(i);
                if (!fixture.addTask(label, QString()))
                    return false;
                items.append(QJsonObject{{"guid", fixture.guid(label)}, {"entityType", "task"}});
            }
            columns.append(QJsonObject{{"guid", ""}, {"name", QStringLiteral("Spalte %1").arg(c)}, {"status", ""},
                                       {"boardColumnItems", items}});
        }
        return true;
    };
    if (!server.start(addCards))
        return 2;
    std::map<QString, std::unique_ptr<DesktopSession>> sessions;
    for (const QString& user : {QStringLiteral("gina"), QStringLiteral("owner")}) {
        sessions[user] = std::make_unique<DesktopSession>();
        sessions[user]->useAccount(fixture.server(), user, TaskAccount::password());
        if (!sessions[user]->login())
            return 2;
    }
    OrvoSession& a = sessions["gina"]->session;
    OrvoSession& b = sessions["owner"]->session;

    BoardListBackend list;
    list.setSession(&a);
    QString boardGuid;
    AsyncResult* created = list.createBoard(QString(), {{"name", "Messung"}, {"boardColumns", columns}});
    QObject::connect(created, &AsyncResult::finished, &app,
                     [&] { boardGuid = created->jsonResult().toObject().value("boardGuid").toString(); });
    if (!QTest::qWaitFor([&] { return !boardGuid.isEmpty(); }, WaitMs))
        return 2;

    // ---- first display of the board in A's window ---------------------------------------------
    DisplayFigures display;
    {
        registerObjectTypes();
        registerSemanticTypes();
        // As the program makes it: its windows incubate the delegates a view makes ahead.
        QQmlApplicationEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        setContextProperties(engine, sessions["gina"]->settings, a);
        QQmlComponent component(&engine);
        component.setData(BoardQml, QUrl(QStringLiteral("qrc:/bench/BoardBench.qml")));
        std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(component.create()));
        if (!window) {
            std::fprintf(stderr, "the board's window was not made: %s\n", qPrintable(component.errorString()));
            return 2;
        }
        Display shown(app, *window);
        if (!shown.measure(boardGuid, &display)) {
            std::fprintf(stderr, "the board was not shown\n");
            return 1;
        }
    }
    app.resetLongest();

    auto editorA = std::make_unique<OpenBoard>();
    auto editorB = std::make_unique<OpenBoard>();
    OpenBoard& boardA = *editorA;
    OpenBoard& boardB = *editorB;
    boardA.setSession(&a);
    boardB.setSession(&b);
    boardA.load(boardGuid);
    boardB.load(boardGuid);
    if (!idle(boardA) || !idle(boardB) || boardB.columnModel()->rowCount() != Columns)
        return 2;
    QTest::qWait(500);

    // ---- measured: A's drop to B's reload ---------------------------------------------------
    // B's merge of each answer into its columns, timed from beforeSync to afterSync.
    QElapsedTimer mergeClock;
    std::vector<qint64> mergeNs;
    QObject::connect(boardB.columnModel(), &GenericModelBase::beforeSync, &app, [&] { mergeClock.start(); });
    QObject::connect(boardB.columnModel(), &GenericModelBase::afterSync, &app,
                     [&] { mergeNs.push_back(mergeClock.nsecsElapsed()); });
    std::vector<qint64> dropNs;
    for (int round = 0; round < Rounds; ++round) {
        const int from = round % (Columns - 1);
        BoardColumn* source = boardA.columnModel()->item(from);
        const QString card = source->itemModel()->item(0)->guid();
        bool shown = false;
        QObject context;
        QObject::connect(&boardB, &OpenBoard::loaded, &context, [&] {
            const BoardColumn* target = boardB.columnModel()->item(from + 1);
            shown = target && target->indexOf(card) == target->itemModel()->rowCount() - 1;
        });
        QElapsedTimer clock;
        clock.start();
        app.startMeasuring();
        boardA.moveBoardItem(source, boardA.columnModel()->item(from + 1), 0, -1);
        if (!QTest::qWaitFor([&] { return shown; }, WaitMs))
            return 1;
        dropNs.push_back(clock.nsecsElapsed());
        app.stopMeasuring();
        idle(boardA);
        idle(boardB);
    }

    const qint64 dropLongestNs = app.longestNs();
    const QString dropLongestWhat = app.longestWhat();
    const qint64 mergeMedianNs = median(mergeNs);
    QObject::disconnect(boardB.columnModel(), nullptr, &app, nullptr);
    const QList<AppServer::EventData> values = saveValues(boardA);
    // The bare rounds alone: editors would reload on their pushes.
    editorA.reset();
    editorB.reset();
    app.resetLongest();

    // ---- bare: the same wire work on plain modules --------------------------------------------
    auto* pushModule = b.createClient<AppServer::BoardClient>(OrvoSession::Main);
    pushModule->listenToPushEvent(AppServer::BoardClient::pushIds().at(2));
    QTest::qWait(500);
    std::vector<qint64> bareNs;
    for (int round = 0; round < Rounds; ++round) {
        bool answered = false;
        QObject context;
        QObject::connect(pushModule, &AppServer::BoardClient::sigPushBoardModified, &context, [&] {
            auto* reader = b.createClient<AppServer::BoardClient>(OrvoSession::Main);
            QObject::connect(reader, &AppServer::BoardClient::sigGetBoardProperties, &context,
                             [&](const QJsonArray&) { answered = true; });
            reader->getBoardProperties({boardGuid}, {QStringLiteral("boardColumns")});
            reader->setDone();
        });
        QElapsedTimer clock;
        clock.start();
        app.startMeasuring();
        auto* writer = a.createClient<AppServer::BoardClient>(OrvoSession::Main);
        writer->setBoardProperties(boardGuid, values);
        writer->setDone();
        if (!QTest::qWaitFor([&] { return answered; }, WaitMs))
            return 1;
        bareNs.push_back(clock.nsecsElapsed());
        app.stopMeasuring();
    }
    pushModule->setDone();

    QVariantMap saved;
    for (const AppServer::EventData& value : values)
        saved.insert(value.name, value.value);
    const QByteArray json = QJsonDocument::fromVariant(saved).toJson(QJsonDocument::Compact);

    std::printf("Board of %d columns and %d cards open in two sessions; %d rounds; load average %s\n", Columns, Cards,
                Rounds, qPrintable(benchLoadAverage()));
    std::printf("First display in a 1152 x 720 window, answer to the frame showing every column's cards: %.1f ms "
                "(median)\n", ms(display.arrivalNs));
    std::printf("  opening the page to that frame: %.1f ms (median)\n", ms(display.openNs));
    std::printf("  GUI thread busy from opening to that frame and loaded(): %.1f ms (median)\n", ms(display.busyNs));
    std::printf("  longest GUI-thread event from opening to that frame and loaded(): %.1f ms (median of the "
                "rounds), %.1f ms at most (%s)\n",
                ms(display.longest.medianNs()), ms(display.longest.worstNs()), qPrintable(display.longest.worstWhat()));
    std::printf("  cards made: %d at that frame, %d once the window rested\n", display.cardsShown,
                display.cardsResting);
    std::printf("A's drop to B's loaded with the card moved: %.1f ms (median)\n", ms(median(dropNs)));
    std::printf("bare wire work (save, push at B, boardColumns read): %.1f ms (median)\n", ms(median(bareNs)));
    std::printf("ratio: %.2f\n", double(median(dropNs)) / double(std::max<qint64>(median(bareNs), 1)));
    std::printf("longest GUI-thread event during the drops: %.1f ms (%s)\n", ms(dropLongestNs),
                qPrintable(dropLongestWhat));
    std::printf("B's merge of one answer into its columns: %.1f ms (median)\n", ms(mergeMedianNs));
    std::printf("longest GUI-thread event during the bare rounds: %.1f ms (%s)\n", ms(app.longestNs()),
                qPrintable(app.longestWhat()));
    std::printf("one save's values as compact JSON: %d bytes\n", int(json.size()));
    return 0;
}
