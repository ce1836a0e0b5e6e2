// The overview form of a project over a real ProjectOverviewBackend against the real server:
// Anna Berg edits P1 through the controls and saves; input the form cannot read holds the save
// back at its field. The cases are in tst_projectoverviewform.qml beside this file, run by
// QtQuickTest; "serverState" reads what the server holds.

#include "support/serverquicktestprogram.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>

#include <memory>

// The server side of the test: labels to guids and the project fields as stored.
class ServerState : public QObject
{
    Q_OBJECT

public:
    explicit ServerState(TaskServerFixture& fixture)
        : m_fixture(fixture)
    {
    }

    Q_INVOKABLE QString guid(const QString& label) const { return m_fixture.guid(label); }

    // The stored value of a field table ("field_name_data") of the labelled project.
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

    // The stored date of a planning-date table ("field_duedate_data") of the labelled project.
    Q_INVOKABLE QString date(const QString& table, const QString& label) const
    {
        return m_fixture.cell(QStringLiteral("SELECT d.field_value FROM %1 d JOIN field_relative_data r"
                                             " ON r.field_value_id = d.entity_id JOIN entity_data p"
                                             " ON p.entity_id = r.entity_id WHERE p.guid = '%2'")
                                  .arg(table, guid(label)));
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
        m_program.applicationAvailable(QStringLiteral("aberg"));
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
    ServerQuickTestProgram m_program;
    std::unique_ptr<ServerState> m_state;
};

QUICK_TEST_MAIN_WITH_SETUP(projectoverviewform, Setup)

#include "tst_projectoverviewform.moc"
