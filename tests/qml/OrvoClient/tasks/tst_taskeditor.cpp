// The task editor with real task editors against the real server: Anna Berg edits and saves a
// task in P, Carla Ott (who may only read P) sees the same task read-only, and Dora Dreher (who
// may write P but no tasks) is refused. The cases are in
// tst_taskeditor.qml beside this file, run by QtQuickTest; "serverState" reads what the server
// holds, "carlaSession" and "doraSession" are their logged-in sessions.

#include "support/serverquicktestprogram.h"
#include "support/taskeditorusers.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>

#include <memory>

// The server side of the test: labels to guids and the task fields as stored.
class ServerState : public QObject
{
    Q_OBJECT

public:
    explicit ServerState(TaskServerFixture& fixture)
        : m_fixture(fixture)
    {
    }

    Q_INVOKABLE QString guid(const QString& label) const { return m_fixture.guid(label); }

    // The stored value of a field table ("field_explanation_data") of the labelled task.
    Q_INVOKABLE QString field(const QString& table, const QString& label) const
    {
        // Table names are the test's own, guids the server's braced UUID texts: safe here.
        return m_fixture.cell(QStringLiteral("SELECT field_value FROM %1 JOIN entity_data USING (entity_id)"
                                             " WHERE guid = '%2'")
                                  .arg(table, guid(label)));
    }

    // The stored option of a field with an option table ("status", "priority").
    Q_INVOKABLE QString option(const QString& field, const QString& label) const
    {
        return m_fixture.cell(QStringLiteral("SELECT o.field_value FROM field_%1_data d JOIN field_%1_options o"
                                             " ON o.id = d.field_value_id JOIN entity_data e USING (entity_id)"
                                             " WHERE e.guid = '%2'")
                                  .arg(field, guid(label)));
    }

    // The stored date of a planning-date table ("field_duedate_data") of the labelled task.
    Q_INVOKABLE QString date(const QString& table, const QString& label) const
    {
        return m_fixture.cell(QStringLiteral("SELECT d.field_value FROM %1 d JOIN field_relative_data r"
                                             " ON r.field_value_id = d.entity_id JOIN entity_data t"
                                             " ON t.entity_id = r.entity_id WHERE t.guid = '%2'")
                                  .arg(table, guid(label)));
    }

    // The labelled task's live actions as "name:value", in creation order.
    Q_INVOKABLE QStringList actions(const QString& label) const
    {
        return m_fixture.shell(
            QStringLiteral("SELECT n.field_value || ':' || coalesce(v.field_value, 0) FROM field_relative_data r"
                           " JOIN field_relative_options o ON o.id = r.field_option_id AND o.field_value = 'child'"
                           " JOIN entity_data t ON t.entity_id = r.entity_id"
                           " JOIN entity_data a ON a.entity_id = r.field_value_id AND a.deleted = 0"
                           " JOIN field_name_data n ON n.entity_id = a.entity_id"
                           " LEFT JOIN field_valueunit_data v ON v.entity_id = a.entity_id"
                           " WHERE t.guid = '%1' ORDER BY a.entity_id")
                .arg(guid(label)));
    }

    // The labels of the entities the labelled one links to with the stored option, sorted.
    Q_INVOKABLE QStringList links(const QString& label, const QString& option) const
    {
        return m_fixture.linksFrom(label, option);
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
        // Beside TP, the task U in P for a second open editor.
        m_program.applicationAvailable(QStringLiteral("aberg"), [](AppServer::Database* db, TaskAccount& account) {
            return account.addEntity(db, QStringLiteral("U"), TaskAccount::TaskType)
                   && account.addChild(db, QStringLiteral("P"), QStringLiteral("U"))
                   && addTaskEditorUsers(db, account)
                   && account.addUser(db, QStringLiteral("dora"), {QStringLiteral("Dora"), QStringLiteral("Dreher")},
                                      {QStringLiteral("login")},
                                      {{account.guid(QStringLiteral("P")),
                                        {QStringLiteral("read_context"), QStringLiteral("write_context")}}});
        });
        m_carla = logIn(QStringLiteral("cott"));
        m_dora = logIn(QStringLiteral("dora"));
        m_state = std::make_unique<ServerState>(m_program.fixture);
    }

    void qmlEngineAvailable(QQmlEngine* engine)
    {
        m_program.qmlEngineAvailable(engine);
        engine->rootContext()->setContextProperty(QStringLiteral("serverState"), m_state.get());
        engine->rootContext()->setContextProperty(QStringLiteral("carlaSession"), &m_carla->session);
        engine->rootContext()->setContextProperty(QStringLiteral("doraSession"), &m_dora->session);
    }

    void cleanupTestCase()
    {
        m_state.reset();
        m_carla.reset();
        m_dora.reset();
        m_program.cleanupTestCase();
    }

private:
    std::unique_ptr<DesktopSession> logIn(const QString& user)
    {
        auto session = std::make_unique<DesktopSession>();
        session->useAccount(m_program.fixture.server(), user, TaskAccount::password());
        if (!session->login())
            qFatal("%s could not log in", qPrintable(user));
        return session;
    }

    ServerQuickTestProgram m_program;
    std::unique_ptr<DesktopSession> m_carla;
    std::unique_ptr<DesktopSession> m_dora;
    std::unique_ptr<ServerState> m_state;
};

QUICK_TEST_MAIN_WITH_SETUP(taskeditor, Setup)

#include "tst_taskeditor.moc"
