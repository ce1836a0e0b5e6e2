// The links panel as Anna Berg uses it on a task, against the real server: a search adds a
// link, a click flags a stored one for removal, and the backend's save stores both. The cases
// are the tst_*.qml files beside this file, run by QtQuickTest with the program's
// registrations.

#include "framework/genericmodel.h"
#include "links/linksitem.h"
#include "qmlregistration.h"
#include "support/desktopsession.h"
#include "support/polishloopwatch.h"
#include "support/privateuserfolders.h"
#include "support/taskserverfixture.h"
#include "tasks/taskclient.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQuickTest>

#include <memory>

// What the cases ask of the server side: a search of tasks by text for the panel, and the
// stored links.
class Server : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject* searchModel READ searchModel CONSTANT)
    Q_PROPERTY(QVariantMap guids READ guids CONSTANT)

public:
    Server(TaskServerFixture& fixture, OrvoSession& session)
        : m_fixture(fixture)
        , m_session(session)
    {
    }

    QObject* searchModel() { return &m_results; }
    QVariantMap guids() const
    {
        QVariantMap guids;
        for (const char* label : {"TP", "TA", "TB", "TC"})
            guids.insert(QString::fromLatin1(label), m_fixture.guid(QString::fromLatin1(label)));
        return guids;
    }

    // The open tasks whose text matches, by name, as rows with "guid" and "name".
    Q_INVOKABLE void search(const QString& text)
    {
        m_results.clear();
        if (text.isEmpty())
            return;
        auto* client = m_session.createClient<AppServer::TaskClient>(OrvoSession::Main);
        if (!client)
            return;
        connect(client, &AppServer::TaskClient::sigTaskList, this, [this](const QJsonArray& objects) {
            QVector<LinksItem*> items;
            for (const QJsonValue& value : objects) {
                auto* item = new LinksItem(&m_results);
                item->setGuid(value.toObject().value(QStringLiteral("guid")).toString());
                item->setName(value.toObject().value(QStringLiteral("name")).toString());
                items.append(item);
            }
            m_results.clear();
            m_results.append(items);
        });
        AppServer::TaskClient::TaskListFilterParameters filter;
        filter.filterString = text;
        filter.statusFilter = QStringList{QStringLiteral("open")};
        filter.offsetCount = 20;
        filter.properties = QStringList{QStringLiteral("name")};
        client->listTasks(&filter);
        client->setDone();
    }

    // The labels of the tasks that the labelled one blocks, sorted.
    Q_INVOKABLE QStringList storedBlocking(const QString& from) const
    {
        return m_fixture.linksFrom(from, QStringLiteral("blocking"));
    }

    Q_INVOKABLE bool resetBlocking()
    {
        return SqlRows::run(m_fixture.database(),
                            QStringLiteral("DELETE FROM field_relative_data WHERE field_option_id IN (SELECT id FROM"
                                           " field_relative_options WHERE field_value IN ('blocking', 'blocked'))"))
               && m_fixture.addLink(QStringLiteral("blocking"), QStringLiteral("TP"), QStringLiteral("TB"));
    }

private:
    TaskServerFixture& m_fixture;
    OrvoSession& m_session;
    GenericModel<LinksItem> m_results;
};

class Setup : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable()
    {
        registerObjectTypes();
        registerSemanticTypes();
        usePrivateUserFolders(m_dir.path());
        m_fixture.setup.sessions = QStringList{QStringLiteral("admin")};
        const bool started = m_fixture.start([](AppServer::Database* db, TaskAccount& account) {
            for (const char* label : {"TA", "TB", "TC"}) {
                if (!account.addEntity(db, QString::fromLatin1(label), TaskAccount::TaskType)
                    || !account.addChild(db, QStringLiteral("P"), QString::fromLatin1(label)))
                    return false;
            }
            return true;
        });
        m_anna = std::make_unique<DesktopSession>();
        if (started) {
            m_anna->useAccount(m_fixture.server(), QStringLiteral("aberg"), TaskAccount::password());
            if (!m_anna->login())
                qWarning() << "Anna was not logged in";
        }
        m_server = std::make_unique<Server>(m_fixture, m_anna->session);
    }

    void qmlEngineAvailable(QQmlEngine* engine)
    {
        PolishLoopWatch::install();
        engine->addImportPath(QStringLiteral("qrc:/"));
        engine->rootContext()->setContextProperty(QStringLiteral("testSession"), &m_anna->session);
        engine->rootContext()->setContextProperty(QStringLiteral("testServer"), m_server.get());
    }

    void cleanupTestCase()
    {
        m_server.reset();
        m_anna.reset();
        m_fixture.stop();
    }

private:
    QTemporaryDir m_dir;
    TaskServerFixture m_fixture;
    std::unique_ptr<DesktopSession> m_anna;
    std::unique_ptr<Server> m_server;
};

QUICK_TEST_MAIN_WITH_SETUP(linkspanel, Setup)

#include "tst_linkspanel.moc"
