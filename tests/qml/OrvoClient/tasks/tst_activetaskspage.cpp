// The active tasks page with its real backend against the real server, as Gina Rauch uses it:
// sections by root project, collapsing a row, the status menu, ticking an action, setting a task
// inactive and the filter. The cases are in tst_activetaskspage.qml, run by QtQuickTest;
// "serverState" lets them read what the server holds.

#include "actions/actionclient.h"
#include "support/serverquicktestprogram.h"
#include "tasks/taskclient.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>

#include <memory>

// The server side of the test. Guids are the server's own braced UUID texts and names the
// test's own, safe inside the shell's statements.
class ServerState : public QObject
{
    Q_OBJECT

public:
    explicit ServerState(TaskServerFixture& fixture)
        : m_fixture(fixture)
    {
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

    // Gina's stored "ActiveTasks" document; empty while none is stored.
    Q_INVOKABLE QVariantMap activeTasksDocument() const
    {
        const QStringList rows = m_fixture.shell(
            QStringLiteral("SELECT CAST(s.value AS TEXT) FROM field_settings_data s JOIN entity_data e"
                           " ON e.entity_id = s.entity_id WHERE e.guid = '%1' AND s.[key] = 'ActiveTasks'")
                .arg(guid(QStringLiteral("gina"))));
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
};

class Setup : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable()
    {
        m_program.applicationAvailable(QStringLiteral("gina"));
        // TP lies in P, TP2 below P2 in P, TQ in Q.
        for (const char* task : {"TP", "TP2", "TQ"})
            setActive(QString::fromLatin1(task));
        saveActions(QStringLiteral("TP"), {QStringLiteral("Angebot lesen"), QStringLiteral("Preis prüfen")});
        m_state = std::make_unique<ServerState>(m_program.fixture);
    }

    void qmlEngineAvailable(QQmlEngine* engine)
    {
        m_program.qmlEngineAvailable(engine);
        engine->rootContext()->setContextProperty(QStringLiteral("serverState"), m_state.get());
    }

    void cleanupTestCase()
    {
        m_state.reset();
        m_program.cleanupTestCase();
    }

private:
    void setActive(const QString& label)
    {
        auto* client = m_program.session().createClient<AppServer::TaskClient>(OrvoSession::Main);
        if (!client)
            qFatal("no task module");
        QObject context;
        bool answered = false;
        connect(client, &AppServer::TaskClient::sigSetActiveState, &context, [&answered] { answered = true; });
        client->setTaskActive(m_program.fixture.guid(label), true);
        client->setDone();
        if (!QTest::qWaitFor([&answered] { return answered; }, TaskServerFixture::Wait))
            qFatal("setting active not answered");
    }

    void saveActions(const QString& label, const QStringList& names)
    {
        auto* client = m_program.session().createClient<AppServer::ActionClient>(OrvoSession::Main);
        if (!client)
            qFatal("no action module");
        QJsonArray actions;
        for (const QString& name : names)
            actions.append(QJsonObject{{"guid", QString()}, {"name", name}, {"value", 0}});
        QObject context;
        bool saved = false;
        connect(client, &AppServer::ActionClient::sigActionsSaved, &context, [&saved] { saved = true; });
        client->saveActions(m_program.fixture.guid(label), actions);
        client->setDone();
        if (!QTest::qWaitFor([&saved] { return saved; }, TaskServerFixture::Wait))
            qFatal("actions not saved");
    }

    ServerQuickTestProgram m_program;
    std::unique_ptr<ServerState> m_state;
};

QUICK_TEST_MAIN_WITH_SETUP(activetaskspage, Setup)

#include "tst_activetaskspage.moc"
