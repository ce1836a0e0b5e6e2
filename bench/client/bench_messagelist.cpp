#include "benchloadaverage.h"
#include "benchmailaccount.h"
#include "benchrounds.h"
#include "benchserver.h"
#include "benchtimingapplication.h"

#include "contextproperties.h"
#include "messaging/mailclient.h"
#include "messaging/mailitem.h"
#include "messaging/maillistbackend.h"
#include "messaging/maillistconfig.h"
#include "qmlregistration.h"
#include "support/desktopsession.h"
#include "support/privateuserfolders.h"
#include "support/spellcheckdocument.h"
#include "support/taskaccount.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QMetaEnum>
#include <QQmlComponent>
#include <QQmlEngine>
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

// The message list of the messages page (MailListBackend shown by a ListView of MessageCard
// delegates) on the server messages benchmark's account (bench/benchmailaccount.h: 100 users,
// 30,000 messages), beside the bare request it stands on.
//
// user02 is logged in (Network mode, TLS on loopback to the in-process test server, whose
// threads share the cores) and owns a task to which the newest 1,000 of her 10,000 received
// messages are related. Two lists:
// - Inbound: her received messages, newest first, pages of 10;
// - Related: the task's messages, one page of 1,000.
// Measured side: loadMailList() of an empty list until the window's frame is swapped that shows
// the first 10 cards laid out (the ListView has made the delegate of row 9; offscreen platform,
// software scene graph, the basic render loop, so frames are swapped on the GUI thread; a window
// of 900 × 3,200 px, tall enough for 10 cards, and the spell-check dictionaries loaded). Each
// round clears the list first, so every round makes its items and cards anew. Bare side, in the
// same run: MailClient::listMails with the same options and properties (MailItem::properties())
// on the same connection until its answer. Medians of the rounds, their ratio, and the longest
// single event the GUI thread handled at the outermost level during the measured rounds (an
// overridden QApplication::notify).
//
// Run by hand: nice taskset -c 6,7 build/bench/client/bench_messagelist [rounds]

namespace {

constexpr int WaitMs = 60000;
constexpr int ShownCards = 10;
constexpr int RelatedMessages = 1000;
int Rounds = 10;

using TimingApplication = BenchTimingApplication<QApplication>;

const char* ListQml = R"(
import QtQuick 2.15
import QtQuick.Window 2.15
import OrvoClient 1.0
import "qrc:/OrvoClient/messages"

Window {
    property alias view: view
    property alias backend: backend
    width: 900
    height: 3200
    visible: true

    MailListBackend {
        id: backend
        session: orvoSession
    }

    ListView {
        id: view
        objectName: "bench.list"
        anchors.fill: parent
        model: backend.model
        delegate: MessageCard {
            objectName: "bench.card." + index
            width: ListView.view.width
            mail: model.object
            list: backend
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
    qint64 shownNs = 0;
    qint64 bareNs = 0;
    qint64 longestNs = 0;
    QString longestWhat;
    int rows = 0;
    int bareRows = 0;
};

class Bench
{
public:
    Bench(TimingApplication& app, QQuickWindow& window, OrvoSession& session)
        : m_app(app)
        , m_window(window)
        , m_session(session)
        , m_backend(window.property("backend").value<MailListBackend*>())
        , m_view(window.property("view").value<QQuickItem*>())
    {
    }

    bool ready() const { return m_backend && m_view; }

    // Rounds of the list of type (about srcGuid for Related) shown, then as many bare requests.
    bool measure(MailListBackend::Type type, const QString& srcGuid, Figures* figures)
    {
        std::fprintf(stderr, "measuring the %s list\n", QMetaEnum::fromType<MailListBackend::Type>().valueToKey(type));
        m_backend->clear();
        m_backend->setType(type);
        if (type == MailSemantics::Related)
            m_backend->setSrcMailGuid(srcGuid);
        // Once untimed: the server's and the engine's caches warm for both sides.
        if (!showList()) {
            QQuickItem* first = cardAt(0);
            std::fprintf(stderr, "the list's first cards were not shown (%d rows, the first card %.0f px high)\n",
                         m_backend->model()->rowCount(), first ? first->height() : -1.0);
            return false;
        }
        if (!bareList(type, srcGuid, &figures->bareRows)) {
            std::fprintf(stderr, "the bare request was not answered\n");
            return false;
        }
        m_app.resetLongest();
        std::vector<qint64> shown;
        for (int round = 0; round < Rounds; ++round) {
            QElapsedTimer clock;
            m_app.startMeasuring();
            clock.start();
            if (!showList())
                return false;
            shown.push_back(clock.nsecsElapsed());
            m_app.stopMeasuring();
        }
        figures->rows = m_backend->model()->rowCount();
        if (figures->rows != figures->bareRows || figures->rows == 0) {
            std::fprintf(stderr, "the list shows %d rows, the bare answer holds %d\n", figures->rows, figures->bareRows);
            return false;
        }
        figures->longestNs = m_app.longestNs();
        figures->longestWhat = m_app.longestWhat();
        std::vector<qint64> bare;
        for (int round = 0; round < Rounds; ++round) {
            QElapsedTimer clock;
            clock.start();
            if (!bareList(type, srcGuid, &figures->bareRows))
                return false;
            bare.push_back(clock.nsecsElapsed());
        }
        figures->shownNs = median(shown);
        figures->bareNs = median(bare);
        return true;
    }

private:
    // The list emptied and loaded anew, until the frame that shows its first cards laid out.
    bool showList()
    {
        m_backend->clear();
        if (!QTest::qWaitFor([this] { return cardAt(0) == nullptr; }, WaitMs))
            return false;
        bool shown = false;
        QObject context;
        QObject::connect(&m_window, &QQuickWindow::frameSwapped, &context, [this, &shown] {
            const int rows = m_backend->model()->rowCount();
            shown = rows > 0 && cardAt(std::min(rows, ShownCards) - 1) != nullptr;
        });
        m_backend->loadMailList();
        return QTest::qWaitFor([&] { return shown; }, WaitMs);
    }

    QQuickItem* cardAt(int row) const
    {
        QQuickItem* card = nullptr;
        QMetaObject::invokeMethod(m_view, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, card), Q_ARG(int, row));
        return card;
    }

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
    QQuickWindow& m_window;
    OrvoSession& m_session;
    MailListBackend* m_backend;
    QQuickItem* m_view;
};

void printFigures(const char* what, const Figures& f)
{
    std::printf("%s: %d rows listed, bare answer %d rows\n", what, f.rows, f.bareRows);
    std::printf("  loadMailList() to the first %d cards laid out: %.1f ms (median)\n", ShownCards, ms(f.shownNs));
    std::printf("  bare MailClient::listMails, same options and properties: %.1f ms (median)\n", ms(f.bareNs));
    std::printf("  ratio: %.2f\n", double(f.shownNs) / double(std::max<qint64>(f.bareNs, 1)));
    std::printf("  longest GUI-thread event while shown: %.1f ms (%s)\n", ms(f.longestNs), qPrintable(f.longestWhat));
}

} // namespace

int main(int argc, char** argv)
{
    // Offscreen and on the GUI thread unless the caller chose otherwise: the frame that shows
    // the cards is swapped where the time is taken.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    if (qEnvironmentVariableIsEmpty("QSG_RENDER_LOOP"))
        qputenv("QSG_RENDER_LOOP", "basic");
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
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        setContextProperties(engine, user.settings, user.session);
        QQmlComponent component(&engine);
        component.setData(ListQml, QUrl(QStringLiteral("qrc:/bench/MessageListBench.qml")));
        std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(component.create()));
        if (!window) {
            std::fprintf(stderr, "the list's window was not made: %s\n", qPrintable(component.errorString()));
            server.stop();
            return 1;
        }
        Bench bench(app, *window, user.session);
        Figures inbound;
        Figures related;
        const bool ok = bench.ready() && bench.measure(MailSemantics::Inbound, QString(), &inbound)
                        && bench.measure(MailSemantics::Related, task, &related);
        if (ok) {
            std::printf("Message list of user02 (100 users, 30,000 messages); %d rounds; load average %s\n", Rounds,
                        qPrintable(benchLoadAverage()));
            printFigures("Inbound, pages of 10", inbound);
            printFigures("Related, 1,000 messages on one task", related);
        } else {
            std::fprintf(stderr, "a list was not shown or a request was not answered\n");
        }
        result = ok ? 0 : 1;
        window.reset();
        user.logout();
    }
    server.stop();
    return result;
}
