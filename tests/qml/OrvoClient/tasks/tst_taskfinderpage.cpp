// The task finder page as Anna Berg uses it, with the program's registrations and context
// properties on a session logged in to a real server: searching, the settings dialog (Enter
// applies, Escape discards) with the document it stores, paging on scrolling and opening a row.
// The cases are the tst_*.qml files beside this file, run by QtQuickTest.

#include "contextproperties.h"
#include "qmlregistration.h"
#include "support/desktopsession.h"
#include "support/privateuserfolders.h"
#include "support/sqlrows.h"
#include "support/taskserverfixture.h"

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
    explicit FinderFixture(TaskServerFixture& fixture)
        : m_fixture(fixture)
    {
    }

    Q_INVOKABLE QString guid(const QString& label) const { return m_fixture.guid(label); }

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
            return ok;
        });
        if (!started)
            qFatal("the task server did not start");
        m_anna = std::make_unique<DesktopSession>();
        m_anna->useAccount(m_fixture.server(), QStringLiteral("aberg"), TaskAccount::password());
        if (!m_anna->login())
            qFatal("Anna could not log in");
        m_finderFixture = std::make_unique<FinderFixture>(m_fixture);
    }

    void qmlEngineAvailable(QQmlEngine* engine)
    {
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
    TaskServerFixture m_fixture;
    std::unique_ptr<DesktopSession> m_anna;
    std::unique_ptr<FinderFixture> m_finderFixture;
};

QUICK_TEST_MAIN_WITH_SETUP(taskfinderpage, Setup)

#include "tst_taskfinderpage.moc"
