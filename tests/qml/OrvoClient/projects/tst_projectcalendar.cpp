// The calendar tab of a project with its real controller and backend against the real server, as
// Gina Rauch uses it: a task's planning dates shown with their signs and taken off the calendar
// through the task-date menu, and a new event that makes a task of the project. The cases are in
// tst_projectcalendar.qml beside this file; "serverState" lets them read what the server holds.

#include "support/calendaraccount.h"
#include "support/serverquicktestprogram.h"

#include <QLocale>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>

#include <memory>

// The account's guids and the stored planning dates and tasks, read with the sqlite3 shell.
class ServerState : public QObject
{
    Q_OBJECT

public:
    explicit ServerState(TaskServerFixture& fixture)
        : m_fixture(fixture)
    {
    }

    Q_INVOKABLE QString guid(const QString& label) const { return m_fixture.guid(label); }
    // The labelled task's stored date of field ("startdateestimated", "duedate"); empty for none.
    Q_INVOKABLE QString storedDate(const QString& field, const QString& label) const
    {
        // The field names and guids are the test's own: safe in the statement.
        return m_fixture.cell(QStringLiteral("SELECT d.field_value FROM field_%1_data d JOIN field_relative_data r"
                                             " ON r.field_value_id = d.entity_id JOIN entity_data t"
                                             " ON t.entity_id = r.entity_id WHERE t.guid = '%2'")
                                  .arg(field, guid(label)));
    }
    // Whether a child of the labelled project has that name (the test's own).
    Q_INVOKABLE bool hasChildNamed(const QString& label, const QString& name) const
    {
        return m_fixture
                   .cell(QStringLiteral("SELECT COUNT(*) FROM field_relative_data r JOIN entity_data p"
                                        " ON p.entity_id = r.entity_id JOIN field_relative_options o"
                                        " ON o.id = r.field_option_id AND o.field_value = 'child'"
                                        " JOIN field_name_data n ON n.entity_id = r.field_value_id"
                                        " WHERE p.guid = '%1' AND n.field_value = '%2'")
                             .arg(guid(label), name))
                   .toInt()
               > 0;
    }
    Q_INVOKABLE QString eventNamed(const QString& name) const { return CalendarAccount(m_fixture).eventNamed(name); }

private:
    TaskServerFixture& m_fixture;
};

class Setup : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable()
    {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        m_program.applicationAvailable(QStringLiteral("gina"));
        TaskServerFixture& fixture = m_program.fixture;
        // TPlan in P, from 9 March 8:00 to 11 March 16:00 (UTC).
        if (!fixture.addTask(QStringLiteral("TPlan"), QStringLiteral("P"))
            || fixture.peer("admin")
                       .ask("ControllingServer", "ControllingSetEstimatedStartDate",
                            {{"srcObjGuid", fixture.guid("TPlan")}, {"dateTime", "2027-03-09 08:00:00"}})
                       .code
                   != 0
            || fixture.peer("admin")
                       .ask("ControllingServer", "ControllingSetDueDate",
                            {{"srcObjGuid", fixture.guid("TPlan")}, {"dateTime", "2027-03-11 16:00:00"}})
                       .code
                   != 0)
            qFatal("planned task not made");
        m_state = std::make_unique<ServerState>(fixture);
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

QUICK_TEST_MAIN_WITH_SETUP(projectcalendar, Setup)

#include "tst_projectcalendar.moc"
