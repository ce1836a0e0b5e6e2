// The task finder page as Anna Berg uses it, with the program's registrations and context
// properties on a session logged in to a real server: searching, the settings dialog (Enter
// applies, Escape discards) with the document it stores, paging on scrolling, the responsible
// user picked by name (as the server's list requests carry it) and opening a row.
// The cases are the tst_*.qml files beside this file, run by QtQuickTest.

#include "contextproperties.h"
#include "qmlregistration.h"
#include "support/desktopsession.h"
#include "support/polishloopwatch.h"
#include "support/privateuserfolders.h"
#include "support/requestparamlog.h"
#include "support/sqlrows.h"
#include "support/taskeditorusers.h"
#include "support/taskserverfixture.h"
#include "users/userclient.h"

#include <QJsonDocument>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQuickTest>

#include <memory>

// What the views cannot see: the account's guids and the rows the server stored.
class FinderFixture : public QObject
{
    Q_OBJECT

public:
    FinderFixture(TaskServerFixture& fixture, const RequestParamLog& log)
        : m_fixture(fixture)
        , m_log(log)
    {
    }

    Q_INVOKABLE QString guid(const QString& label) const { return m_fixture.guid(label); }

    // The responsible users of Anna's task lists as the server received them, since request from.
    Q_INVOKABLE QVariantList sentUserGuids(int from) const
    {
        return m_log.values(m_fixture.guid(QStringLiteral("aberg")), QStringLiteral("filterUserGuids"), from);
    }
    Q_INVOKABLE int sentRequests() const { return m_log.requests(m_fixture.guid(QStringLiteral("aberg"))).size(); }

    // The administrator gives the labelled user another last name; true once the server confirmed.
    Q_INVOKABLE bool renameUser(const QString& label, const QString& lastName)
    {
        auto* users = m_fixture.peer(QStringLiteral("admin")).session.createClient<AppServer::UserClient>(
            OrvoSession::Main);
        if (!users)
            return false;
        // The module answers from its connection's thread: the answer is taken queued into this one.
        QObject context;
        bool answered = false;
        connect(users, &AppServer::UserClient::sigSetUserProperties, &context, [&answered] { answered = true; });
        users->setUserProperties(m_fixture.guid(label), {AppServer::EventData(QStringLiteral("lastname"), lastName)});
        users->setDone();
        return QTest::qWaitFor([&answered] { return answered; }, TaskServerFixture::Wait);
    }

    // Anna's stored settings document of that name; empty while none is stored.
    Q_INVOKABLE QVariantMap storedDocument(const QString& name) const
    {
        // name is one of the test's own document names, free of quotes.
        const QStringList rows = m_fixture.shell(
            QStringLiteral("SELECT CAST(s.value AS TEXT) FROM field_settings_data s JOIN entity_data e"
                           " ON e.entity_id = s.entity_id WHERE e.guid = '%1' AND s.[key] = '%2'")
                .arg(m_fixture.guid(QStringLiteral("aberg")), name));
        return rows.size() == 1 ? QJsonDocument::fromJson(rows.first().toUtf8()).object().toVariantMap()
                                : QVariantMap();
    }

private:
    TaskServerFixture& m_fixture;
    const RequestParamLog& m_log;
};

class Setup : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable()
    {
        usePrivateUserFolders(m_dir.path());
        registerObjectTypes();
        registerSemanticTypes();
        m_fixture.setup.sessions = QStringList{QStringLiteral("admin")};
        m_fixture.setup.modules = m_log.factory();
        const bool started = m_fixture.start([](AppServer::Database* db, TaskAccount& account) {
            const auto add = [&](const QString& label, const char* status) {
                return account.addEntity(db, label, TaskAccount::TaskType) && account.addChild(db, "P", label)
                       && account.setStatus(db, label, QLatin1String(status));
            };
            bool ok = add("Angebot prüfen", "open") && add("Angebot senden", "pending")
                      && add("Rechnung schreiben", "open") && add("Alte Aufgabe", "closed");
            for (int number = 0; ok && number < 150; ++number)
                ok = add(QStringLiteral("Sichtung %1").arg(number, 3, 10, QLatin1Char('0')), "review");
            // The account's own tasks stay out of the lists.
            for (const char* label : {"TP", "TP2", "TQ", "TX", "marker"})
                ok = ok && account.setStatus(db, QLatin1String(label), QStringLiteral("closed"));
            // Bert answers for "Angebot senden", Anna for "Rechnung schreiben"; Nils left the
            // account, so no finder offers him.
            const auto responsible = [&](const char* task, const char* user) {
                return SqlRows::run(db,
                                    QStringLiteral("INSERT INTO field_responsibleuser_data (entity_id, field_value_id)"
                                                   " SELECT t.entity_id, u.entity_id FROM entity_data t, entity_data u"
                                                   " WHERE t.guid = ? AND u.guid = ?"),
                                    {account.guid(QLatin1String(task)), account.guid(QLatin1String(user))});
            };
            return ok && addTaskEditorUsers(db, account) && responsible("Angebot senden", "bkurz")
                   && responsible("Rechnung schreiben", "aberg")
                   && SqlRows::run(db,
                                   QStringLiteral("INSERT INTO field_archived_data (entity_id, field_value)"
                                                  " SELECT entity_id, 1 FROM entity_data WHERE guid = ?"),
                                   {account.guid(QStringLiteral("none"))});
        });
        if (!started)
            qFatal("the task server did not start");
        m_anna = std::make_unique<DesktopSession>();
        m_anna->useAccount(m_fixture.server(), QStringLiteral("aberg"), TaskAccount::password());
        if (!m_anna->login())
            qFatal("Anna could not log in");
        m_finderFixture = std::make_unique<FinderFixture>(m_fixture, m_log);
    }

    void qmlEngineAvailable(QQmlEngine* engine)
    {
        PolishLoopWatch::install();
        engine->addImportPath(QStringLiteral("qrc:/"));
        setContextProperties(*engine, m_anna->settings, m_anna->session);
        engine->rootContext()->setContextProperty(QStringLiteral("fixture"), m_finderFixture.get());
    }

    void cleanupTestCase()
    {
        m_anna.reset();
        m_fixture.stop();
    }

private:
    QTemporaryDir m_dir;
    RequestParamLog m_log{QStringLiteral("TaskServer"), QStringLiteral("TaskList")};
    TaskServerFixture m_fixture;
    std::unique_ptr<DesktopSession> m_anna;
    std::unique_ptr<FinderFixture> m_finderFixture;
};

QUICK_TEST_MAIN_WITH_SETUP(taskfinderpage, Setup)

#include "tst_taskfinderpage.moc"
