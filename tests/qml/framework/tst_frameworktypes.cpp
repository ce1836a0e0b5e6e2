// The framework's QML types and vocabularies as the views meet them: the program's own
// registrations and context properties, and the entity-type registry filled from the
// application definition as the program fills it. The cases are the tst_*.qml files beside
// this file, run by QtQuickTest.

#include "application/orvoapplication.h"
#include "contextproperties.h"
#include "core/server.h"
#include "framework/accessrightssemantics.h"
#include "framework/asyncsemantics.h"
#include "framework/boardsemantics.h"
#include "framework/businesssemantics.h"
#include "framework/customersemantics.h"
#include "framework/entitysemantics.h"
#include "framework/filesemantics.h"
#include "framework/groupsemantics.h"
#include "qmlregistration.h"
#include "schema/dbentitycache.h"
#include "session/orvosession.h"
#include "settings/orvosettings.h"
#include "support/polishloopwatch.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QSettings>
#include <QTemporaryDir>
#include <QtQuickTest>

#include <memory>

// What the cases ask of the C++ side: the registry's answers and the singletons' instance().
class Registry : public QObject
{
    Q_OBJECT

public:
    Q_INVOKABLE int idOf(const QString& name) const
    {
        return AppServer::DbEntityCache::instance()->entityTypeIdFromName(name);
    }
    Q_INVOKABLE QString nameOf(int id) const { return AppServer::DbEntityCache::instance()->entityNameFromId(id); }
    Q_INVOKABLE int typeCount() const { return AppServer::DbEntityCache::instance()->entityTypes().size(); }

    Q_INVOKABLE QObject* instanceOf(const QString& className) const
    {
        const QHash<QString, QObject*> instances{
            {"AccessRightsSemantics", AccessRightsSemantics::instance()},
            {"AsyncSemantics", AsyncSemantics::instance()},
            {"BoardSemantics", BoardSemantics::instance()},
            {"BusinessSemantics", BusinessSemantics::instance()},
            {"CustomerSemantics", CustomerSemantics::instance()},
            {"EntitySemantics", EntitySemantics::instance()},
            {"FileSemantics", FileSemantics::instance()},
            {"GroupSemantics", GroupSemantics::instance()},
        };
        QObject* instance = instances.value(className);
        // Returned without a parent, it would become the engine's to delete.
        if (instance)
            QQmlEngine::setObjectOwnership(instance, QQmlEngine::CppOwnership);
        return instance;
    }
};

class Setup : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable()
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_config.path());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
        registerObjectTypes();
        registerSemanticTypes();
        // The program's server fills the process-wide registries from the application
        // definition when it is made, started or not.
        m_server = std::make_unique<AppServer::Server>();
        m_server->setApplication(new OrvoApplication);
        m_settings = std::make_unique<OrvoSettings>();
        m_session = std::make_unique<OrvoSession>(m_settings.get());
        m_session->setSettings(m_settings.get());
    }

    void qmlEngineAvailable(QQmlEngine* engine)
    {
        PolishLoopWatch::install();
        setContextProperties(*engine, *m_settings, *m_session);
        engine->rootContext()->setContextProperty(QStringLiteral("registry"), &m_registry);
    }

    void cleanupTestCase()
    {
        m_session.reset();
        m_settings.reset();
        m_server.reset();
    }

private:
    QTemporaryDir m_config;
    Registry m_registry;
    std::unique_ptr<AppServer::Server> m_server;
    std::unique_ptr<OrvoSettings> m_settings;
    std::unique_ptr<OrvoSession> m_session;
};

QUICK_TEST_MAIN_WITH_SETUP(frameworktypes, Setup)

#include "tst_frameworktypes.moc"
