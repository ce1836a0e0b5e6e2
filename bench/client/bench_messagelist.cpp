#include "benchfirstframe.h"
#include "benchloadaverage.h"
#include "benchmailaccount.h"
#include "benchrounds.h"
#include "benchserver.h"
#include "benchtimingapplication.h"

#include "contextproperties.h"
#include "foundation/busyobject.h"
#include "messaging/mailclient.h"
#include "messaging/mailitem.h"
#include "messaging/maillistbackend.h"
#include "messaging/maillistconfig.h"
#include "qmlregistration.h"
#include "support/desktopsession.h"
#include "support/privateuserfolders.h"
#include "support/spellcheckdocument.h"
#include "support/taskaccount.h"
#include "support/viewdelegates.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QMetaEnum>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

// The message lists of the messages page and of a task's editor on the server messages
// benchmark's account (bench/benchmailaccount.h: 100 users, 30,000 messages), beside the bare
// request they stand on.
//
// user02 is logged in (Network mode, TLS on loopback to the in-process test server, whose
// threads share the cores) and owns a task to which the newest 1,000 of her 10,000 received
// messages are related. Two lists, each in a window of the program's default size, 1152 × 720
// (offscreen platform, software scene graph, the basic render loop, so frames are swapped on the
// GUI thread; the engine is a QQmlApplicationEngine as in the program, and the spell-check
// dictionaries are loaded):
// - Inbound: the messages page's list of her received messages (MessageListView), newest first,
//   pages of 10;
// - Related: the messages about the task as its editor shows them (RelatedMessages in a
//   Flickable as high as the window), one page of 1,000.
// Measured side: each round empties the list and calls loadMailList(); the time runs from the
// answer reaching the list (its model's beforeSync) until the frame is swapped after which the
// list shows its cards from the first down to the bottom of the window (or the last card);
// beside it loadMailList() to that frame, the longest single event the GUI thread handled at the
// outermost level from loadMailList() until that frame and the list's refreshDone(), whichever
// came later (an overridden QApplication::notify; the median of the rounds' and the longest of
// all), the GUI thread's time in events meanwhile, and the cards made at that frame and once the
// window rested. Bare side, in the same run:
// MailClient::listMails with the same options and properties (MailItem::properties()) on the
// same connection until its answer. Medians of the rounds, and the ratio of loadMailList() to the
// frame over the bare request.
//
// Run by hand: nice taskset -c 6,7 build/bench/client/bench_messagelist [rounds]

namespace {

constexpr int WaitMs = 60000;
constexpr int RelatedMessages = 1000;
int Rounds = 10;

using TimingApplication = BenchTimingApplication<QApplication>;

// The messages page's list of received messages.
const char* InboundQml = R"(
import QtQuick 2.15
import QtQuick.Window 2.15
import OrvoClient 1.0
import "qrc:/OrvoClient/messages"

Window {
    readonly property MailListBackend backend: view.list
    width: 1152
    height: 720
    visible: true

    MessageListView {
        id: view
        anchors.fill: parent
        name: "bench.inbound"
        type: MailSemantics.Inbound
    }
}
)";

// The messages about a task as its editor shows them: the editor scrolls.
const char* RelatedQml = R"(
import QtQuick 2.15
import QtQuick.Window 2.15
import OrvoClient 1.0
import "qrc:/OrvoClient/messages"

Window {
    readonly property MailListBackend backend: related
    width: 1152
    height: 720
    visible: true

    MailListBackend {
        id: related
        session: orvoSession
        type: MailSemantics.Related
    }

    Flickable {
        id: editor
        objectName: "bench.editor"
        anchors.fill: parent
        contentHeight: messages.implicitHeight
        clip: true

        RelatedMessages {
            id: messages
            width: editor.width
            page: "bench.related"
            mails: related
        }
    }
}
)";

// The task of the Related list: an open task made by the inbox's owner, with the newest
// RelatedMessages of her received messages related to it. Its guid, empty when a step failed.
QString writeRelatedTask(AppServer::Database* db, const BenchMailAccount& account)
{
    using namespace AppServer;
    const QString owner = account.users.at(BenchMailAccount::InboxOwner);
    TaskAccount tasks;
    const QString label = QStringLiteral("Messaufgabe");
    if (!tasks.addEntity(db, label, TaskAccount::TaskType, owner))
        return QString();
    const QString task = tasks.guid(label);
    const qint32 taskId = DbEntityCache::instance()->entityIdFromGuid(task, db);
    if (taskId == 0)
        return QString();
    const bool related = SqlRows::run(
        db,
        QStringLiteral("INSERT INTO field_relative_data (entity_id, field_value_id, field_option_id, field_context_id)"
                       " SELECT ?, entity_id, ?, 0 FROM entity_data WHERE entity_type = ? AND deleted = 0"
                       " AND entity_id IN (SELECT entity_id FROM field_relative_data"
                       "  WHERE field_option_id = ? AND field_value_id = ?)"
                       " ORDER BY creationdate DESC, entity_id DESC LIMIT ?"),
        {taskId, account.relatedOption, account.mailType, account.notifyOption,
         account.userIds.at(BenchMailAccount::InboxOwner), RelatedMessages});
    return related ? task : QString();
}

struct Figures
{
    qint64 arrivalNs = 0;
    qint64 shownNs = 0;
    // The GUI thread's time in events from loadMailList() to that frame and refreshDone().
    qint64 busyNs = 0;
    qint64 bareNs = 0;
    BenchRoundLongest longest;
    int rows = 0;
    int bareRows = 0;
    int cardsShown = 0;
    int cardsResting = 0;
};

// One list in its window: the cards named "<cardPrefix><row>" below the item named viewport,
// which they fill once shown.
struct ListShape
{
    const char* qml;
    const char* url;
    QString cardPrefix;
    QString viewport;
};

class Bench
{
public:
    Bench(TimingApplication& app, QQuickWindow& window, OrvoSession& session, const ListShape& shape)
        : m_app(app)
        , m_session(session)
        , m_backend(window.property("backend").value<MailListBackend*>())
        , m_viewport(namedItem(window.contentItem(), shape.viewport))
        , m_cardPrefix(shape.cardPrefix)
        , m_first(window, [this] { return shown(); })
    {
        if (m_backend)
            QObject::connect(m_backend->model(), &GenericModelBase::beforeSync, &m_context,
                             [this] { m_first.arrived(); });
    }

    bool ready() const { return m_backend && m_viewport; }

    // Rounds of the list of type (about srcGuid for Related) shown, then as many bare requests.
    bool measure(MailListBackend::Type type, const QString& srcGuid, Figures* figures)
    {
        std::fprintf(stderr, "measuring the %s list\n", QMetaEnum::fromType<MailListBackend::Type>().valueToKey(type));
        m_backend->setType(type);
        if (type == MailSemantics::Related)
            m_backend->setSrcMailGuid(srcGuid);
        // Once untimed: the server's and the engine's caches warm for both sides.
        if (!showList()) {
            std::fprintf(stderr, "the list's first cards were not shown (%d rows, %d cards)\n",
                         m_backend->model()->rowCount(), int(cards().size()));
            return false;
        }
        if (!bareList(type, srcGuid, &figures->bareRows)) {
            std::fprintf(stderr, "the bare request was not answered\n");
            return false;
        }
        std::vector<qint64> arrival;
        std::vector<qint64> shown;
        std::vector<qint64> busy;
        for (int round = 0; round < Rounds; ++round) {
            m_app.resetLongest();
            m_app.resetBusy();
            if (!showList())
                return false;
            arrival.push_back(m_first.arrivalToFrameNs());
            shown.push_back(m_first.startToFrameNs());
            busy.push_back(m_app.busyNs());
            figures->longest.add(m_app.longestNs(), m_app.longestWhat());
        }
        figures->rows = m_backend->model()->rowCount();
        if (figures->rows != figures->bareRows || figures->rows == 0) {
            std::fprintf(stderr, "the list shows %d rows, the bare answer holds %d\n", figures->rows, figures->bareRows);
            return false;
        }
        figures->cardsShown = m_cardsShown;
        QTest::qWait(1000);
        figures->cardsResting = cards().size();
        std::vector<qint64> bare;
        for (int round = 0; round < Rounds; ++round) {
            QElapsedTimer clock;
            clock.start();
            if (!bareList(type, srcGuid, &figures->bareRows))
                return false;
            bare.push_back(clock.nsecsElapsed());
        }
        figures->arrivalNs = median(arrival);
        figures->shownNs = median(shown);
        figures->busyNs = median(busy);
        figures->bareNs = median(bare);
        return true;
    }

private:
    // The list emptied and loaded anew, until the frame that shows its cards.
    bool showList()
    {
        // Idle first: a load still under way would fill the emptied list again.
        if (!QTest::qWaitFor([this] { return !m_backend->busyObject()->isBusy(); }, WaitMs))
            return false;
        m_backend->clear();
        if (!QTest::qWaitFor([this] { return cards().isEmpty(); }, WaitMs))
            return false;
        // The last round's items and cards go now, not within the measured round.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_first.start();
        m_app.startMeasuring();
        bool refreshed = false;
        QObject context;
        QObject::connect(m_backend, &MailListBackend::refreshDone, &context, [&refreshed] { refreshed = true; });
        m_backend->loadMailList();
        const bool shown = m_first.wait(WaitMs) && QTest::qWaitFor([&refreshed] { return refreshed; }, WaitMs);
        m_app.stopMeasuring();
        return shown;
    }

    bool shown()
    {
        const QMap<int, QQuickItem*> made = cards();
        if (!delegatesFill(made, m_backend->model()->rowCount(), m_viewport) || made.isEmpty())
            return false;
        m_cardsShown = made.size();
        return true;
    }

    QMap<int, QQuickItem*> cards() const { return delegatesOf(m_viewport, m_cardPrefix); }

    // The page the list asks for first, asked by a bare module of the same connection.
    bool bareList(MailListBackend::Type type, const QString& srcGuid, int* rows)
    {
        AppServer::MailClient::ListMailsOptions options;
        const bool related = type == MailSemantics::Related;
        options.srcObjectGuid = related ? srcGuid : m_session.loggedInUserGuid();
        options.sortRole = AppServer::MailClient::SortByTimestamp;
        options.sortAsc = m_backend->config()->sortAscending();
        options.offsetPosition = 0;
        options.offsetCount = related ? MailListBackend::RelatedPageSize : MailListBackend::PageSize;
        options.listType = related ? AppServer::MailClient::Related : AppServer::MailClient::Inbound;
        auto* client = m_session.createClient<AppServer::MailClient>(OrvoSession::Main);
        if (!client)
            return false;
        bool answered = false;
        QObject context;
        QObject::connect(client, &AppServer::MailClient::sigMailList, &context,
                         [&](const QJsonArray& objects, int) {
                             *rows = objects.size();
                             answered = true;
                         });
        client->listMails(options, MailItem::properties());
        client->setDone();
        return QTest::qWaitFor([&] { return answered; }, WaitMs);
    }

    TimingApplication& m_app;
    OrvoSession& m_session;
    MailListBackend* m_backend;
    QQuickItem* m_viewport;
    QString m_cardPrefix;
    BenchFirstFrame m_first;
    QObject m_context;
    int m_cardsShown = 0;
};

// The list of shape in a window of its own, measured.
bool measureList(TimingApplication& app, DesktopSession& user, const ListShape& shape, MailListBackend::Type type,
                 const QString& srcGuid, Figures* figures)
{
    // As the program makes it: its windows incubate the delegates a view makes ahead.
    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    setContextProperties(engine, user.settings, user.session);
    QQmlComponent component(&engine);
    component.setData(shape.qml, QUrl(QString::fromLatin1(shape.url)));
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(component.create()));
    if (!window) {
        std::fprintf(stderr, "the list's window was not made: %s\n", qPrintable(component.errorString()));
        return false;
    }
    Bench bench(app, *window, user.session, shape);
    return bench.ready() && bench.measure(type, srcGuid, figures);
}

void printFigures(const char* what, const Figures& f)
{
    std::printf("%s: %d rows listed, bare answer %d rows\n", what, f.rows, f.bareRows);
    std::printf("  answer to the frame showing the window's cards: %.1f ms (median)\n", ms(f.arrivalNs));
    std::printf("  loadMailList() to that frame: %.1f ms (median)\n", ms(f.shownNs));
    std::printf("  GUI thread busy from loadMailList() to that frame and refreshDone(): %.1f ms (median)\n",
                ms(f.busyNs));
    std::printf("  bare MailClient::listMails, same options and properties: %.1f ms (median)\n", ms(f.bareNs));
    std::printf("  ratio: %.2f\n", double(f.shownNs) / double(std::max<qint64>(f.bareNs, 1)));
    std::printf("  longest GUI-thread event from loadMailList() to that frame and refreshDone(): %.1f ms (median "
                "of the rounds), %.1f ms at most (%s)\n",
                ms(f.longest.medianNs()), ms(f.longest.worstNs()), qPrintable(f.longest.worstWhat()));
    std::printf("  cards made: %d at that frame, %d once the window rested\n", f.cardsShown, f.cardsResting);
}

} // namespace

int main(int argc, char** argv)
{
    swapFramesOnTheGuiThread();
    TimingApplication app(argc, argv);
    Rounds = roundsFromArguments(argc, argv, Rounds);
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    usePrivateUserFolders(dir.path());
    QQuickStyle::setStyle(QStringLiteral("Material"));
    // The program loads them at start; the cards' reply inputs check against them.
    if (!SpellcheckDocument::loadSharedDictionaries()) {
        std::fprintf(stderr, "the spell-check dictionaries did not load\n");
        return 1;
    }

    BenchMailAccount account;
    QString task;
    TestServer server;
    const bool started = startBenchServer(server, [&](const QString& path) {
        AppServer::Database db;
        db.init(path);
        if (!db.isOpen() || !account.prepare(&db))
            return false;
        task = writeRelatedTask(&db, account);
        return !task.isEmpty();
    });
    if (!started)
        return 1;

    int result = 1;
    {
        DesktopSession user;
        user.useAccount(server, BenchMailAccount::userName(BenchMailAccount::InboxOwner), BenchMailAccount::password());
        if (!user.login()) {
            std::fprintf(stderr, "the session did not log in\n");
            server.stop();
            return 1;
        }
        registerObjectTypes();
        registerSemanticTypes();
        const ListShape inboundShape{InboundQml, "qrc:/bench/InboundBench.qml", QStringLiteral("bench.inbound.card."),
                                     QStringLiteral("bench.inbound.list")};
        const ListShape relatedShape{RelatedQml, "qrc:/bench/RelatedBench.qml",
                                     QStringLiteral("bench.related.message."), QStringLiteral("bench.editor")};
        Figures inbound;
        Figures related;
        const bool ok = measureList(app, user, inboundShape, MailSemantics::Inbound, QString(), &inbound)
                        && measureList(app, user, relatedShape, MailSemantics::Related, task, &related);
        if (ok) {
            std::printf("Message lists of user02 (100 users, 30,000 messages) in a 1152 x 720 window; %d rounds; "
                        "load average %s\n",
                        Rounds, qPrintable(benchLoadAverage()));
            printFigures("Inbound, the messages page's list, pages of 10", inbound);
            printFigures("Related, 1,000 messages in a task's editor", related);
        } else {
            std::fprintf(stderr, "a list was not shown or a request was not answered\n");
        }
        result = ok ? 0 : 1;
        user.logout();
    }
    server.stop();
    return result;
}
