// The agenda and its event dialog with their real controller and backend against the real
// server, as Gina Rauch uses them: an event made in the dialog and stored in UTC, opened from
// its row and deleted, and a save the server refuses shown in the dialog. The cases are in
// tst_calendaragenda.qml beside this file; "serverState" lets them read what the server holds.

#include "support/calendaraccount.h"
#include "support/serverquicktestprogram.h"

#include <QLocale>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>

#include <memory>

// The live events of the file by name, read with the sqlite3 shell.
class ServerState : public QObject
{
    Q_OBJECT

public:
    explicit ServerState(TaskServerFixture& fixture)
        : m_fixture(fixture)
    {
    }

    // The guid of the live event of that name; empty for none.
    Q_INVOKABLE QString eventNamed(const QString& name) const { return CalendarAccount(m_fixture).eventNamed(name); }
    // Its stored start, UTC "yyyy-MM-dd hh:mm:ss"; empty for none.
    Q_INVOKABLE QString eventStart(const QString& name) const
    {
        const QString guid = eventNamed(name);
        if (guid.isEmpty())
            return QString();
        return m_fixture.cell(QStringLiteral("SELECT field_value FROM field_startdate_data JOIN entity_data"
                                             " USING (entity_id) WHERE guid = '%1'").arg(guid));
    }
    Q_INVOKABLE QString unknownGuid() const { return TaskServerFixture::unknownGuid(); }

private:
    TaskServerFixture& m_fixture;
};

class Setup : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable()
    {
        // The program's default locale for "Deutsch": the agenda's day titles read German.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        m_program.applicationAvailable(QStringLiteral("gina"));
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

QUICK_TEST_MAIN_WITH_SETUP(calendaragenda, Setup)

#include "tst_calendaragenda.moc"
