#include "benchloadaverage.h"
#include "benchrounds.h"
#include "benchtaskserver.h"
#include "benchtimingapplication.h"

#include "boards/boardclient.h"
#include "foundation/asyncresult.h"
#include "messaging/boardcolumn.h"
#include "messaging/boarditem.h"
#include "messaging/boardlistbackend.h"
#include "messaging/openboard.h"
#include "protocol/eventdata.h"
#include "support/desktopsession.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

// A kanban board of 5 columns and 1,000 task cards (200 a column), open in two sessions over
// loopback to the in-process server: Gina Rauch (A) and Olga Eigen (B).
//
// Measured side: A drops the first card of column 1 at the end of column 2 (moveBoardItem);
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

using TimingApplication = BenchTimingApplication<QCoreApplication>;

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

} // namespace

int main(int argc, char** argv)
{
    TimingApplication app(argc, argv);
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
