// The active tasks page with its real backend against the real server, as Tara Tag uses it (who
// may write tasks and make tags): sections by root project, collapsing a row, the status menu,
// ticking an action, tracking time under a tag, setting a task inactive and the filter. The cases are in tst_activetaskspage.qml, run by QtQuickTest;
// "serverState" lets them read what the server holds.

#include "actions/actionclient.h"
#include "contextproperties.h"
#include "foundation/asyncresult.h"
#include "qmlregistration.h"
#include "support/desktopsession.h"
#include "support/failnextfunction.h"
#include "support/polishloopwatch.h"
#include "support/privateuserfolders.h"
#include "support/serverpeer.h"
#include "support/taskserverfixture.h"
#include "support/testmodule.h"
#include "tags/activetagsbackend.h"
#include "tasks/taskclient.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQuickTest>

#include <memory>

namespace {
const QString Faults = QStringLiteral("ActiveTaskPageFaults");
}

// The server side of the test. Guids are the server's own braced UUID texts and names the
// test's own, safe inside the shell's statements.
class ServerState : public QObject
{
    Q_OBJECT

public:
    ServerState(TaskServerFixture& fixture, OrvoSession& session)
        : m_fixture(fixture)
        , m_session(session)
    {
    }

    // The next count statements containing fragment that the user's connection runs fail; a
    // count of 0 ends it. The server's answer code, 0 when it was taken.
    Q_INVOKABLE int failNextStatements(const QString& fragment, int count)
    {
        return ServerPeer::askOn(m_session, Faults, QStringLiteral("FailNext"),
                                 {{QStringLiteral("fragment"), fragment}, {QStringLiteral("count"), count}})
            .code;
    }

    Q_INVOKABLE QString guid(const QString& label) const { return m_fixture.guid(label); }

    // The stored status value of the labelled task ("open", "closed", ...).
    Q_INVOKABLE QString status(const QString& label) const
    {
        return m_fixture.cell(QStringLiteral("SELECT o.field_value FROM field_status_data s JOIN field_status_options o"
                                             " ON o.id = s.field_value_id JOIN entity_data e USING (entity_id)"
                                             " WHERE e.guid = '%1'")
                                  .arg(guid(label)));
    }

    // Tara's stored "ActiveTasks" document; empty while none is stored.
    Q_INVOKABLE QVariantMap activeTasksDocument() const
    {
        const QStringList rows = m_fixture.shell(
            QStringLiteral("SELECT CAST(s.value AS TEXT) FROM field_settings_data s JOIN entity_data e"
                           " ON e.entity_id = s.entity_id WHERE e.guid = '%1' AND s.[key] = 'ActiveTasks'")
                .arg(guid(QStringLiteral("tara"))));
        return rows.size() == 1 ? QJsonDocument::fromJson(rows.first().toUtf8()).object().toVariantMap()
                                : QVariantMap();
    }

    // The stored value of the action of that name (0 open, 100 done); empty when there is none.
    Q_INVOKABLE QString actionValue(const QString& name) const
    {
        return m_fixture.cell(QStringLiteral("SELECT v.field_value FROM field_valueunit_data v JOIN field_name_data n"
                                             " USING (entity_id) WHERE n.field_value = '%1'")
                                  .arg(name));
    }

private:
    TaskServerFixture& m_fixture;
    OrvoSession& m_session;
};

class Setup : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable()
    {
        registerObjectTypes();
        registerSemanticTypes();
        if (!m_dir.isValid())
            qFatal("no temporary folder");
        usePrivateUserFolders(m_dir.path());
        m_fixture.setup.sessions = QStringList{QStringLiteral("admin")};
        m_fixture.setup.modules = [](QList<AppServer::ServerModule*>& modules) {
            modules.append(new TestModule(Faults, {new FailNextFunction}));
        };
        const bool started = m_fixture.start([](AppServer::Database* db, TaskAccount& account) {
            return account.addUser(db, QStringLiteral("tara"), {QStringLiteral("Tara"), QStringLiteral("Tag")},
                                   {QStringLiteral("login"), QStringLiteral("write_task"),
                                    QStringLiteral("write_project"), QStringLiteral("write_tags")});
        });
        if (!started)
            qFatal("server not started");
        m_user = std::make_unique<DesktopSession>();
        m_user->useAccount(m_fixture.server(), QStringLiteral("tara"), TaskAccount::password());
        if (!m_user->login())
            qFatal("no login");
        // TP lies in P, TP2 below P2 in P, TQ in Q.
        for (const char* task : {"TP", "TP2", "TQ"})
            setActive(QString::fromLatin1(task));
        saveActions(QStringLiteral("TP"), {QStringLiteral("Angebot lesen"), QStringLiteral("Preis prüfen")});
        saveTag(QStringLiteral("TQ"), QStringLiteral("kunde"));
        m_state = std::make_unique<ServerState>(m_fixture, m_user->session);
    }

    void qmlEngineAvailable(QQmlEngine* engine)
    {
        PolishLoopWatch::install();
        engine->addImportPath(QStringLiteral("qrc:/"));
        setContextProperties(*engine, m_user->settings, m_user->session);
        engine->rootContext()->setContextProperty(QStringLiteral("serverState"), m_state.get());
    }

    void cleanupTestCase()
    {
        m_state.reset();
        m_user.reset();
        m_fixture.stop();
    }

private:
    void setActive(const QString& label)
    {
        auto* client = m_user->session.createClient<AppServer::TaskClient>(OrvoSession::Main);
        if (!client)
            qFatal("no task module");
        QObject context;
        bool answered = false;
        connect(client, &AppServer::TaskClient::sigSetActiveState, &context, [&answered] { answered = true; });
        client->setTaskActive(m_fixture.guid(label), true);
        client->setDone();
        if (!QTest::qWaitFor([&answered] { return answered; }, TaskServerFixture::Wait))
            qFatal("setting active not answered");
    }

    void saveActions(const QString& label, const QStringList& names)
    {
        auto* client = m_user->session.createClient<AppServer::ActionClient>(OrvoSession::Main);
        if (!client)
            qFatal("no action module");
        QJsonArray actions;
        for (const QString& name : names)
            actions.append(QJsonObject{{"guid", QString()}, {"name", name}, {"value", 0}});
        QObject context;
        bool saved = false;
        connect(client, &AppServer::ActionClient::sigActionsSaved, &context, [&saved] { saved = true; });
        client->saveActions(m_fixture.guid(label), actions);
        client->setDone();
        if (!QTest::qWaitFor([&saved] { return saved; }, TaskServerFixture::Wait))
            qFatal("actions not saved");
    }

    void saveTag(const QString& label, const QString& name)
    {
        ActiveTagsBackend tags;
        tags.setSession(&m_user->session);
        QObject context;
        bool loaded = false;
        connect(&tags, &ActiveTagsBackend::modified, &context, [&loaded] { loaded = true; });
        tags.load(m_fixture.guid(label));
        if (!QTest::qWaitFor([&loaded] { return loaded; }, TaskServerFixture::Wait))
            qFatal("tags not loaded");
        tags.addTag(name);
        bool finished = false;
        bool saved = false;
        AsyncResult* result = tags.save();
        connect(result, &AsyncResult::finished, &context, [&, result] {
            finished = true;
            saved = result->isSuccess();
        });
        if (!QTest::qWaitFor([&finished] { return finished; }, TaskServerFixture::Wait) || !saved)
            qFatal("tag not saved");
    }

    QTemporaryDir m_dir;
    TaskServerFixture m_fixture;
    std::unique_ptr<DesktopSession> m_user;
    std::unique_ptr<ServerState> m_state;
};

QUICK_TEST_MAIN_WITH_SETUP(activetaskspage, Setup)

#include "tst_activetaskspage.moc"
