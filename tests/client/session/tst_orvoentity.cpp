// The generic entity loader against a real server on 127.0.0.1 (the task account, read by the
// administrator). The server's "GenericServer" runs behind a gate that can hold the answers to
// a guid until the test releases them, or fail them, so the order of answers is the test's.

#include "session/orvoentity.h"

#include "generic/genericgetproperties.h"
#include "protocol/dispatchresult.h"
#include "protocol/requestevent.h"
#include "session/orvosession.h"
#include "support/connectedsession.h"
#include "support/taskaccount.h"
#include "support/testmodule.h"
#include "support/testserver.h"

#include <QJsonObject>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <mutex>

using namespace AppServer;

namespace {

constexpr int Wait = 10000;

// What the gated function does with the requests for a guid; shared by the test thread and the
// session threads under its own lock.
class Gate
{
public:
    enum Outcome { Answer, Hold, Fail };

    void hold(const QString& guid)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_held.insert(guid);
    }
    void fail(const QString& guid)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_failing.insert(guid);
    }
    void open()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_held.clear();
        m_failing.clear();
    }

    int received() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_received;
    }
    int waiting() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_waiting.size();
    }
    int answered() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_answered;
    }

    // Answers every held request, each in its session thread.
    void releaseAll()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& held : qAsConst(m_waiting))
            QMetaObject::invokeMethod(held.first, held.second, Qt::QueuedConnection);
        m_waiting.clear();
    }

    // For the session threads: the outcome for a request of guids.
    Outcome receive(const QStringList& guids)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_received;
        for (const QString& guid : guids) {
            if (m_failing.contains(guid))
                return Fail;
            if (m_held.contains(guid))
                return Hold;
        }
        return Answer;
    }
    void wait(QObject* function, std::function<void()> answer)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_waiting.append({function, std::move(answer)});
    }
    void countAnswer()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_answered;
    }

private:
    mutable std::mutex m_mutex;
    QSet<QString> m_held;
    QSet<QString> m_failing;
    QList<QPair<QObject*, std::function<void()>>> m_waiting;
    int m_received = 0;
    int m_answered = 0;
};

// The real property read behind the gate.
class GatedGetProperties : public GenericGetProperties
{
public:
    explicit GatedGetProperties(std::shared_ptr<Gate> gate)
        : m_gate(std::move(gate))
    {
    }

    void onDoStuff(ProtocolEvent* event) override
    {
        auto* request = qobject_cast<RequestEvent*>(event);
        if (!request)
            return;
        switch (m_gate->receive(request->param(QStringLiteral("guids")).value.toStringList())) {
        case Gate::Answer:
            answer(event);
            break;
        case Gate::Fail:
            Q_EMIT sigDone(event, new DispatchResult(event, DispatchResult::ExecError));
            break;
        case Gate::Hold:
            m_gate->wait(this, [this, event = QPointer<ProtocolEvent>(event)] {
                if (event)
                    answer(event);
            });
            break;
        }
    }

private:
    void answer(ProtocolEvent* event)
    {
        GenericGetProperties::onDoStuff(event);
        m_gate->countAnswer();
    }

    std::shared_ptr<Gate> m_gate;
};

} // namespace

class tst_OrvoEntity : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void readsTheValuesOfAGuid();
    void onlyTheLatestAnswerCounts();
    void aFailedLatestRequestShowsNoOtherObject();

private:
    // A loader of the session reading "name".
    std::unique_ptr<OrvoEntity> entity();
    // Whether a read made now is answered: every answer to an earlier request of the same
    // connection has been delivered by then.
    bool drain();

    std::shared_ptr<Gate> m_gate = std::make_shared<Gate>();
    std::unique_ptr<TestServer> m_server;
    TaskAccount m_account;
    std::unique_ptr<OrvoSession> m_session;
};

void tst_OrvoEntity::initTestCase()
{
    if (!TestCertificate::opensslAvailable())
        QSKIP("openssl is needed for the TLS material");
    const std::shared_ptr<Gate> gate = m_gate;
    m_server = std::make_unique<TestServer>([gate](QList<ServerModule*>& modules) {
        modules.append(new TestModule(QStringLiteral("GenericServer"), {new GatedGetProperties(gate)}));
    });
    QVERIFY(m_server->prepare());
    {
        Database db;
        db.init(m_server->server()->config()->m_dbLocation);
        QVERIFY(m_account.prepare(&db));
    }
    QVERIFY(m_server->start());
    m_session = std::make_unique<OrvoSession>();
    QVERIFY(ConnectedSession::connect(*m_session, *m_server,
                                      AuthData(TestServer::adminName(), TestServer::adminPassForm())));
}

void tst_OrvoEntity::cleanupTestCase()
{
    m_session.reset();
    m_server.reset();
}

void tst_OrvoEntity::init()
{
    m_gate->open();
}

std::unique_ptr<OrvoEntity> tst_OrvoEntity::entity()
{
    auto loader = std::make_unique<OrvoEntity>();
    loader->setSession(m_session.get());
    loader->setPropertyNames({QStringLiteral("name")});
    return loader;
}

bool tst_OrvoEntity::drain()
{
    const std::unique_ptr<OrvoEntity> probe = entity();
    QSignalSpy probed(probe.get(), &OrvoEntity::updated);
    probe->setGuid(m_account.guid("P"));
    return probed.wait(Wait);
}

void tst_OrvoEntity::readsTheValuesOfAGuid()
{
    const std::unique_ptr<OrvoEntity> loader = entity();
    QSignalSpy updates(loader.get(), &OrvoEntity::updated);
    const int before = m_gate->received();

    loader->setGuid(m_account.guid("TP"));
    QVERIFY(updates.wait(Wait));
    QCOMPARE(loader->values().value("name").toString(), QStringLiteral("TP"));
    QCOMPARE(loader->propertyValue("name"), QVariant("TP"));
    QVERIFY(!loader->propertyValue("missing").isValid());
    QCOMPARE(m_gate->received(), before + 1);

    // The same names again ask nothing; another order asks once more.
    loader->setPropertyNames({QStringLiteral("name")});
    loader->setPropertyNames({QStringLiteral("status"), QStringLiteral("name")});
    QVERIFY(updates.wait(Wait));
    QCOMPARE(m_gate->received(), before + 2);
    QCOMPARE(loader->values().value("name").toString(), QStringLiteral("TP"));

    // No guid: empty at once and without a signal.
    loader->setGuid(QString());
    QCOMPARE(loader->values(), QJsonObject());
    QCOMPARE(updates.count(), 2);

    // An object that does not exist answers nothing: the values stay.
    loader->setGuid(m_account.guid("TQ"));
    QVERIFY(updates.wait(Wait));
    loader->setGuid(QStringLiteral("{00000000-0000-4000-8000-00000000dead}"));
    QVERIFY(drain());
    QCOMPARE(updates.count(), 3);
    QCOMPARE(loader->propertyValue("name"), QVariant("TQ"));
}

void tst_OrvoEntity::onlyTheLatestAnswerCounts()
{
    const std::unique_ptr<OrvoEntity> loader = entity();
    QSignalSpy updates(loader.get(), &OrvoEntity::updated);
    m_gate->hold(m_account.guid("TP"));

    loader->setGuid(m_account.guid("TP"));
    QVERIFY(QTest::qWaitFor([&] { return m_gate->waiting() == 1; }, Wait));
    loader->setGuid(m_account.guid("TQ"));
    QVERIFY(updates.wait(Wait));
    QCOMPARE(loader->propertyValue("name"), QVariant("TQ"));

    // The overtaken answer arrives now; a later read on the same connection comes after it.
    const int answered = m_gate->answered();
    m_gate->releaseAll();
    QVERIFY(QTest::qWaitFor([&] { return m_gate->answered() > answered; }, Wait));
    QVERIFY(drain());

    QCOMPARE(updates.count(), 1);
    QCOMPARE(loader->propertyValue("name"), QVariant("TQ"));
}

void tst_OrvoEntity::aFailedLatestRequestShowsNoOtherObject()
{
    const std::unique_ptr<OrvoEntity> loader = entity();
    QSignalSpy updates(loader.get(), &OrvoEntity::updated);
    loader->setGuid(m_account.guid("TP"));
    QVERIFY(updates.wait(Wait));

    // A failed reload of the same object keeps what is shown.
    m_gate->fail(m_account.guid("TP"));
    const int received = m_gate->received();
    loader->load();
    QVERIFY(drain());
    QCOMPARE(m_gate->received(), received + 2);
    QCOMPARE(updates.count(), 1);
    QCOMPARE(loader->propertyValue("name"), QVariant("TP"));

    // A failed read of another object leaves nothing of the previous one.
    m_gate->fail(m_account.guid("TQ"));
    loader->setGuid(m_account.guid("TQ"));
    QVERIFY(updates.wait(Wait));
    QCOMPARE(updates.count(), 2);
    QCOMPARE(loader->values(), QJsonObject());
}

QTEST_MAIN(tst_OrvoEntity)
#include "tst_orvoentity.moc"
