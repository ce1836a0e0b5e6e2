// The sidebar list "Meine Kalender" over a real CalendarBackend, logged in as Gina Rauch against
// the real server: switching a calendar off and on, adding a project's and a colleague's
// calendar through the pickers, removing one, clicks ignored while the backend waits, and a
// list change the server fails shown with its reason. The cases are in tst_calendarlistpane.qml;
// "serverState" reads what the server holds of Gina's list.

#include "support/calendaraccount.h"
#include "support/failnextfunction.h"
#include "support/serverpeer.h"
#include "support/serverquicktestprogram.h"
#include "support/testmodule.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>

#include <memory>

namespace {
const QString Faults = QStringLiteral("CalendarListFaults");
}

// Gina's stored list and subscriptions, read with the sqlite3 shell; failures injected through
// her session.
class ServerState : public QObject
{
    Q_OBJECT

public:
    explicit ServerState(ServerQuickTestProgram& program)
        : m_program(program)
    {
    }

    Q_INVOKABLE QString guidOf(const QString& label) const { return m_program.fixture.guid(label); }
    // The guid of the calendar that the labelled user or project owns on the server.
    Q_INVOKABLE QString calendarOf(const QString& label) const
    {
        return CalendarAccount(m_program.fixture).calendarOf(label);
    }

    // "listed" of Gina's settings document "CalendarBackend"; empty before it was written.
    Q_INVOKABLE QJsonArray listed() const
    {
        const QString text = m_program.fixture.cell(
            QStringLiteral("SELECT CAST(s.value AS TEXT) FROM field_settings_data s JOIN entity_data e"
                           " ON e.entity_id = s.entity_id WHERE e.guid = '%1' AND s.[key] = 'CalendarBackend'")
                .arg(guidOf(QStringLiteral("gina"))));
        return QJsonDocument::fromJson(text.toUtf8()).object().value(QStringLiteral("listed")).toArray();
    }

    // The calendars of Gina's user property "subscribedCalendars", sorted.
    Q_INVOKABLE QStringList subscribedCalendars() const
    {
        QStringList guids = m_program.fixture.shell(
            // A subscription is stored from the calendar to the user, or read back the other way.
            QStringLiteral("SELECT DISTINCT CASE WHEN a.guid = '%1' THEN b.guid ELSE a.guid END"
                           " FROM field_relative_data r JOIN entity_data a ON a.entity_id = r.entity_id"
                           " JOIN entity_data b ON b.entity_id = r.field_value_id"
                           " JOIN field_relative_options o ON o.id = r.field_option_id"
                           " WHERE (a.guid = '%1' AND o.field_value = 'subscribedTo')"
                           " OR (b.guid = '%1' AND o.field_value = 'subscription')")
                .arg(guidOf(QStringLiteral("gina"))));
        guids.sort();
        return guids;
    }

    // The next count statements of Gina's connection that contain fragment fail.
    Q_INVOKABLE bool failNext(const QString& fragment, int count) const
    {
        return ServerPeer::askOn(m_program.session(), Faults, QStringLiteral("FailNext"),
                                 {{"fragment", fragment}, {"count", count}})
                   .code
            == 0;
    }

private:
    ServerQuickTestProgram& m_program;
};

class Setup : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable()
    {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        m_program.fixture.setup.modules = [](QList<AppServer::ServerModule*>& modules) {
            modules.append(new TestModule(Faults, {new FailNextFunction}));
        };
        m_program.applicationAvailable(QStringLiteral("gina"));
        // Gina's own calendar exists on the server once she saved an event into it: only
        // calendars the server knows go into "subscribedCalendars".
        const RawAnswer saved = ServerPeer::askOn(
            m_program.session(), CalendarAccount::module(), QStringLiteral("CalendarSaveEvent"),
            {{"tgtEvent", CalendarRecords::eventRecord({{"guid", CalendarRecords::newGuid()},
                                                        {"class", "currentUser"},
                                                        {"name", "Gina Rauch"}},
                                                       "Planung",
                                                       "2027-03-10T08:00:00Z", "2027-03-10T09:00:00Z")},
             {"srcEvent", QVariantMap()}});
        if (saved.code != 0)
            qFatal("no event saved");
        m_state = std::make_unique<ServerState>(m_program);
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

QUICK_TEST_MAIN_WITH_SETUP(calendarlistpane, Setup)

#include "tst_calendarlistpane.moc"
