// The blocking links of a task against the real server, as Anna Berg edits them and Gina Rauch
// changes them meanwhile: additions tested by the server and flagged removals must be stored
// by one save; a refused save keeps the user's pending rows and reports the failure; a change
// by another user reloads the list without losing the pending rows and shows the notice; the
// German messages are the ones the view shows.

#include "session/dirtyobject.h"
#include "session/othermodify.h"
#include "links/linkclient.h"
#include "links/linksbackend.h"
#include "protocol/dispatchresult.h"
#include "support/asyncoutcome.h"
#include "support/desktopsession.h"
#include "support/failnextfunction.h"
#include "support/privateuserfolders.h"
#include "support/requestparamlog.h"
#include "support/serverpeer.h"
#include "support/taskeditorusers.h"
#include "support/taskserverfixture.h"
#include "support/testmodule.h"
#include "session/userlistdataitem.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

constexpr int Wait = TaskServerFixture::Wait;
const QString Faults = QStringLiteral("LinkTestFaults");

// Reaches the answer handlers, as answers the real server never gives.
class TestedLinksBackend : public LinksBackend
{
public:
    using LinksBackend::onLinkTested;
};

struct TestedBackend
{
    explicit TestedBackend(OrvoSession& session, LinkSemantics::LinkType type = LinkSemantics::TypeBlocking)
    {
        backend.setLinkType(type);
        backend.setResolveEntityTypes(true);
        backend.setSession(&session);
    }

    TestedLinksBackend backend;
    QAbstractItemModelTester modelTester{backend.model()};
};

const char* statusName(LinkSemantics::Status status)
{
    switch (status) {
    case LinkSemantics::StatusAttached:
        return "attached";
    case LinkSemantics::StatusAdd:
        return "add";
    case LinkSemantics::StatusRemove:
        return "remove";
    case LinkSemantics::StatusUndefined:
        break;
    }
    return "undefined";
}

} // namespace

class tst_LinksBackend : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void editedLinksAreStored();
    void additionsAnswered_data();
    void additionsAnswered();
    void foreignTestAnswersAreIgnored();
    void removingAnUnlistedGuidThenSavingNothing();
    void refusedSaveKeepsPendingRows_data();
    void refusedSaveKeepsPendingRows();
    void pendingRowsSurviveAnotherUsersChange();
    void readerSaveIsDenied();

private:
    QString guid(const QString& label) const { return m_fixture.guid(label); }
    // "label:status" of every row, in order; "?" for an unknown guid.
    QStringList rows(const LinksBackend& backend) const;
    static bool load(LinksBackend& backend, const QString& guid);
    // Adds through the server's test; the message of a failure, "ok" on success.
    static QString add(LinksBackend& backend, const QString& guid);
    // Saves and waits until the backend is idle again.
    static bool save(LinksBackend& backend);
    QStringList stored(const QString& from) const { return m_fixture.linksFrom(from, QStringLiteral("blocking")); }
    // Gina's change of TP's blocking links through her own connection.
    bool ginaChanges(bool add, const QString& target);

    QTemporaryDir m_dir;
    TaskServerFixture m_fixture;
    // Every "LinkAdd" the server received: asking whether a link may be added sends none.
    RequestParamLog m_linkAdds{QStringLiteral("LinkServer"), QStringLiteral("LinkAdd")};
    std::unique_ptr<DesktopSession> m_anna;
    std::unique_ptr<DesktopSession> m_gina;
    std::unique_ptr<DesktopSession> m_carla;
};

void tst_LinksBackend::initTestCase()
{
    QVERIFY(m_dir.isValid());
    usePrivateUserFolders(m_dir.path());
    m_fixture.setup.sessions = QStringList{QStringLiteral("admin")};
    m_fixture.setup.modules = [logAdds = m_linkAdds.factory()](QList<AppServer::ServerModule*>& modules) {
        modules.append(new TestModule(Faults, {new FailNextFunction}));
        logAdds(modules);
    };
    QVERIFY(m_fixture.start([](AppServer::Database* db, TaskAccount& account) {
        for (const char* label : {"TA", "TB", "TC"}) {
            if (!account.addEntity(db, QString::fromLatin1(label), TaskAccount::TaskType)
                || !account.addChild(db, QStringLiteral("P"), QString::fromLatin1(label)))
                return false;
        }
        return addTaskEditorUsers(db, account);
    }));
    m_anna = std::make_unique<DesktopSession>();
    m_anna->useAccount(m_fixture.server(), QStringLiteral("aberg"), TaskAccount::password());
    m_gina = std::make_unique<DesktopSession>();
    m_gina->useAccount(m_fixture.server(), QStringLiteral("gina"), TaskAccount::password());
    QVERIFY(m_anna->login());
    QVERIFY(m_gina->login());
    m_carla = std::make_unique<DesktopSession>();
    m_carla->useAccount(m_fixture.server(), QStringLiteral("cott"), TaskAccount::password());
    QVERIFY(m_carla->login());
}

void tst_LinksBackend::cleanupTestCase()
{
    m_gina.reset();
    m_carla.reset();
    m_anna.reset();
    m_fixture.stop();
}

void tst_LinksBackend::init()
{
    // Every case starts from TP blocking TB alone.
    QVERIFY(SqlRows::run(m_fixture.database(), QStringLiteral("DELETE FROM field_relative_data WHERE field_option_id"
                                                              " IN (SELECT id FROM field_relative_options WHERE"
                                                              " field_value IN ('blocking', 'blocked'))")));
    QVERIFY(m_fixture.addLink(QStringLiteral("blocking"), QStringLiteral("TP"), QStringLiteral("TB")));
}

QStringList tst_LinksBackend::rows(const LinksBackend& backend) const
{
    QStringList result;
    for (const LinksItem* item : backend.items()->items()) {
        const QString label = m_fixture.account.labelOf(item->guid());
        result << QStringLiteral("%1:%2").arg(label.isEmpty() ? QStringLiteral("?") : label,
                                              QLatin1String(statusName(item->status())));
    }
    return result;
}

bool tst_LinksBackend::load(LinksBackend& backend, const QString& guid)
{
    QSignalSpy loaded(&backend, &LinksBackend::loaded);
    backend.load(guid);
    return (loaded.count() > 0 || loaded.wait(Wait))
           && QTest::qWaitFor([&] { return !backend.busyObject()->isBusy(); }, Wait);
}

QString tst_LinksBackend::add(LinksBackend& backend, const QString& guid)
{
    QString answer;
    QObject context;
    connect(&backend, &LinksBackend::addLinkSucceeded, &context, [&] { answer = QStringLiteral("ok"); });
    connect(&backend, &LinksBackend::addLinkFailed, &context, [&](const QString& error) { answer = error; });
    backend.addLink(guid);
    if (!QTest::qWaitFor([&] { return !answer.isEmpty() && !backend.busyObject()->isBusy(); }, Wait))
        return QStringLiteral("no answer");
    return answer;
}

bool tst_LinksBackend::save(LinksBackend& backend)
{
    // The save's result tells the same as the error flag the view shows.
    const AsyncOutcome outcome = outcomeOf(backend.save());
    return outcome.finished && outcome.success == !backend.hasError()
           && QTest::qWaitFor([&] { return !backend.busyObject()->isBusy(); }, Wait);
}

bool tst_LinksBackend::ginaChanges(bool add, const QString& target)
{
    auto* client = m_gina->session.createClient<AppServer::LinkClient>(OrvoSession::Main);
    if (!client)
        return false;
    QObject context;
    bool ended = false;
    connect(client, &QObject::destroyed, &context, [&] { ended = true; });
    if (add)
        client->addLinks(guid("TP"), {guid(target)}, LinkSemantics::TypeBlocking);
    else
        client->removeLinks(guid("TP"), {guid(target)}, LinkSemantics::TypeBlocking);
    client->setDone();
    return QTest::qWaitFor([&] { return ended; }, Wait);
}

void tst_LinksBackend::editedLinksAreStored()
{
    TestedBackend tested(m_anna->session);
    LinksBackend& backend = tested.backend;
    QVERIFY(load(backend, guid("TP")));
    QCOMPARE(rows(backend), QStringList({"TB:attached"}));
    QCOMPARE(backend.items()->item(0)->name(), QStringLiteral("TB"));
    QCOMPARE(backend.items()->item(0)->entityType(), EntitySemantics::EntityTask);
    QVERIFY(!backend.dirtyObject()->dirty());

    QCOMPARE(add(backend, guid("TA")), QStringLiteral("ok"));
    QCOMPARE(add(backend, guid("TC")), QStringLiteral("ok"));
    // A pending addition taken back never reaches the server; it can be added again at once.
    backend.removeLink(guid("TC"));
    QCOMPARE(add(backend, guid("TC")), QStringLiteral("ok"));
    backend.removeLink(guid("TC"));
    backend.items()->item(0)->setProperty("status", LinkSemantics::StatusRemove);
    QCOMPARE(rows(backend), QStringList({"TB:remove", "TA:add"}));
    QCOMPARE(backend.items()->item(1)->name(), QStringLiteral("TA"));
    QVERIFY(backend.dirtyObject()->dirty());
    QCOMPARE(stored("TP"), QStringList({"TB"}));

    const int addsBefore = m_linkAdds.requests(QString()).size();
    QSignalSpy loaded(&backend, &LinksBackend::loaded);
    QVERIFY(save(backend));
    QVERIFY(loaded.count() > 0 || loaded.wait(Wait));
    QTRY_VERIFY_WITH_TIMEOUT(!backend.busyObject()->isBusy(), Wait);
    QCOMPARE(stored("TP"), QStringList({"TA"}));
    // The save alone sent the addition, once.
    QCOMPARE(m_linkAdds.requests(QString()).size(), addsBefore + 1);
    QCOMPARE(rows(backend), QStringList({"TA:attached"}));
    QVERIFY(!backend.dirtyObject()->dirty());
    QVERIFY(!backend.hasError());

    // The other end reads the reverse type.
    TestedBackend reverse(m_anna->session, LinkSemantics::TypeBlocked);
    QVERIFY(load(reverse.backend, guid("TA")));
    QCOMPARE(rows(reverse.backend), QStringList({"TP:attached"}));
}

void tst_LinksBackend::additionsAnswered_data()
{
    // TB is attached (flagged for removal when asked), TA pending when asked, and TC blocks TP,
    // so that TP blocking TC would close a cycle.
    QTest::addColumn<bool>("duringLoad");
    QTest::addColumn<bool>("flagged");
    QTest::addColumn<bool>("pending");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("attached") << false << false << false << "TB" << "Element ist bereits verbunden."
                              << QStringList{"TB:attached"};
    QTest::newRow("attached, asked while loading") << true << false << false << "TB"
                                                   << "Element ist bereits verbunden." << QStringList{"TB:attached"};
    QTest::newRow("flag taken back") << false << true << false << "TB" << "ok" << QStringList{"TB:attached"};
    QTest::newRow("pending") << false << false << true << "TA" << "Element ist bereits verbunden."
                             << QStringList{"TB:attached", "TA:add"};
    QTest::newRow("cycle") << false << false << false << "TC" << "Möglicher geschlossener Zirkelbezug festgestellt."
                           << QStringList{"TB:attached"};
}

void tst_LinksBackend::additionsAnswered()
{
    QFETCH(bool, duringLoad);
    QFETCH(bool, flagged);
    QFETCH(bool, pending);
    QFETCH(QString, target);
    QFETCH(QString, answer);
    QFETCH(QStringList, expected);
    QVERIFY(m_fixture.addLink(QStringLiteral("blocking"), QStringLiteral("TC"), QStringLiteral("TP")));
    TestedBackend tested(m_anna->session);
    LinksBackend& backend = tested.backend;
    if (duringLoad)
        backend.load(guid("TP"));
    else
        QVERIFY(load(backend, guid("TP")));
    if (flagged)
        backend.items()->item(0)->setStatus(LinkSemantics::StatusRemove);
    if (pending)
        QCOMPARE(add(backend, guid("TA")), QStringLiteral("ok"));

    const int addsBefore = m_linkAdds.requests(QString()).size();
    QCOMPARE(add(backend, guid(target)), answer);
    QCOMPARE(rows(backend), expected);
    // A refused addition (a cycle among them) is never sent, not even by the next save; a
    // pending one waits for the user's save.
    if (!pending)
        QVERIFY(save(backend));
    QCOMPARE(m_linkAdds.requests(QString()).size(), addsBefore);
    QCOMPARE(stored("TP"), QStringList({"TB"}));
}

void tst_LinksBackend::foreignTestAnswersAreIgnored()
{
    TestedBackend tested(m_anna->session);
    TestedLinksBackend& backend = tested.backend;
    QVERIFY(load(backend, guid("TP")));
    QSignalSpy failed(&backend, &LinksBackend::addLinkFailed);
    QSignalSpy succeeded(&backend, &LinksBackend::addLinkSucceeded);

    // An answer that belongs to the list of another object adds nothing here.
    backend.onLinkTested(guid("TQ"), guid("TA"), LinkSemantics::TypeBlocking, QString());
    QCOMPARE(succeeded.count(), 0);
    QCOMPARE(failed.count(), 0);
    QCOMPARE(rows(backend), QStringList({"TB:attached"}));

    backend.onLinkTested(guid("TP"), guid("TA"), LinkSemantics::TypeBlocked, QString());
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.at(0).at(0).toString(), QStringLiteral("Linktype unpassend."));
    QCOMPARE(rows(backend), QStringList({"TB:attached"}));
    QVERIFY(!backend.dirtyObject()->dirty());
}

void tst_LinksBackend::removingAnUnlistedGuidThenSavingNothing()
{
    TestedBackend tested(m_anna->session);
    LinksBackend& backend = tested.backend;
    QVERIFY(load(backend, guid("TP")));
    QSignalSpy failed(&backend, &LinksBackend::removeLinkFailed);
    backend.removeLink(guid("TA"));
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.at(0).at(0).toString(), QStringLiteral("Angefordertes Element ist kein Bestandteil der Liste."));
    QVERIFY(backend.dirtyObject()->dirty());
    QCOMPARE(rows(backend), QStringList({"TB:attached"}));

    // Nothing to send: the save still reloads and cleans.
    QSignalSpy loaded(&backend, &LinksBackend::loaded);
    QVERIFY(save(backend));
    QVERIFY(loaded.count() > 0 || loaded.wait(Wait));
    QTRY_VERIFY_WITH_TIMEOUT(!backend.busyObject()->isBusy(), Wait);
    QVERIFY(!backend.dirtyObject()->dirty());
    QCOMPARE(rows(backend), QStringList({"TB:attached"}));
    QCOMPARE(stored("TP"), QStringList({"TB"}));
}

void tst_LinksBackend::refusedSaveKeepsPendingRows_data()
{
    // The statement of the server's store that fails once.
    QTest::addColumn<QString>("fragment");
    QTest::newRow("addition refused") << "INSERT";
    QTest::newRow("removal refused") << "DELETE";
}

void tst_LinksBackend::refusedSaveKeepsPendingRows()
{
    QFETCH(QString, fragment);
    TestedBackend tested(m_anna->session);
    LinksBackend& backend = tested.backend;
    QVERIFY(load(backend, guid("TP")));
    QCOMPARE(add(backend, guid("TA")), QStringLiteral("ok"));
    backend.items()->item(0)->setStatus(LinkSemantics::StatusRemove);
    const QStringList pending{"TB:remove", "TA:add"};
    QCOMPARE(rows(backend), pending);
    QSignalSpy errors(&backend, &LinksBackend::hasErrorChanged);

    QCOMPARE(ServerPeer::askOn(m_anna->session, Faults, "FailNext", {{"fragment", fragment}, {"count", 1}}).code, 0);
    QVERIFY(save(backend));
    QCOMPARE(ServerPeer::askOn(m_anna->session, Faults, "FailNext", {{"count", 0}}).code, 0);
    QVERIFY(backend.hasError());
    QCOMPARE(errors.count(), 1);
    QCOMPARE(backend.errorCode(), int(AppServer::DispatchResult::ExecError));
    QVERIFY(backend.dirtyObject()->dirty());
    // The request that went through shows by its push; the other row stays pending.
    if (fragment == QLatin1String("INSERT")) {
        QCOMPARE(stored("TP"), QStringList());
        QTRY_COMPARE_WITH_TIMEOUT(rows(backend), QStringList({"TA:add"}), Wait);
    } else {
        QCOMPARE(stored("TP"), QStringList({"TA", "TB"}));
        QTRY_COMPARE_WITH_TIMEOUT(rows(backend), QStringList({"TB:remove", "TA:attached"}), Wait);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!backend.busyObject()->isBusy(), Wait);
    QVERIFY(backend.hasError());
    QVERIFY(backend.dirtyObject()->dirty());

    // The pending rows are there for a retry, which clears the error.
    QVERIFY(save(backend));
    QTRY_VERIFY_WITH_TIMEOUT(rows(backend) == QStringList({"TA:attached"}) && !backend.busyObject()->isBusy(), Wait);
    QCOMPARE(stored("TP"), QStringList({"TA"}));
    QVERIFY(!backend.hasError());
    QVERIFY(!backend.dirtyObject()->dirty());
}

void tst_LinksBackend::pendingRowsSurviveAnotherUsersChange()
{
    TestedBackend tested(m_anna->session);
    LinksBackend& backend = tested.backend;
    QVERIFY(load(backend, guid("TP")));
    QCOMPARE(add(backend, guid("TA")), QStringLiteral("ok"));
    backend.items()->item(0)->setStatus(LinkSemantics::StatusRemove);
    OtherModify* notice = backend.dirtyObject()->otherModify();
    QVERIFY(!notice->active());

    QVERIFY(ginaChanges(true, "TC"));
    QTRY_COMPARE_WITH_TIMEOUT(rows(backend), QStringList({"TB:remove", "TA:add", "TC:attached"}), Wait);
    QTRY_VERIFY_WITH_TIMEOUT(!backend.busyObject()->isBusy(), Wait);
    QVERIFY(backend.dirtyObject()->dirty());
    QVERIFY(notice->active());
    QCOMPARE(notice->user()->userGuid(), guid("gina"));

    // A flag stays while the link exists, an addition until the server lists it.
    QVERIFY(ginaChanges(false, "TB"));
    QTRY_COMPARE_WITH_TIMEOUT(rows(backend), QStringList({"TA:add", "TC:attached"}), Wait);
    QVERIFY(ginaChanges(true, "TA"));
    QTRY_COMPARE_WITH_TIMEOUT(rows(backend), QStringList({"TA:attached", "TC:attached"}), Wait);
    QTRY_VERIFY_WITH_TIMEOUT(!backend.busyObject()->isBusy(), Wait);
    QVERIFY(!backend.dirtyObject()->dirty());
    QCOMPARE(stored("TP"), QStringList({"TA", "TC"}));
}

void tst_LinksBackend::readerSaveIsDenied()
{
    // Carla only reads P: the server refuses her link, and the list says why, so the editor can
    // word it, and keeps the row for a retry with other rights.
    TestedBackend tested(m_carla->session);
    LinksBackend& backend = tested.backend;
    QVERIFY(load(backend, guid("TP")));
    const QStringList before = rows(backend);
    QVERIFY(backend.uncheckedAddLink(guid("TC"), true));
    QTRY_VERIFY_WITH_TIMEOUT(!backend.busyObject()->isBusy(), Wait);
    QVERIFY(save(backend));
    QVERIFY(backend.hasError());
    QCOMPARE(backend.errorCode(), int(AppServer::DispatchResult::AccessDenied));
    QCOMPARE(rows(backend), QStringList(before) << QStringLiteral("TC:add"));
    QVERIFY(!stored("TP").contains(QStringLiteral("TC")));

    backend.clearError();
    QCOMPARE(backend.errorCode(), int(AppServer::DispatchResult::OK));
}

QTEST_MAIN(tst_LinksBackend)
#include "tst_linksbackend.moc"
