#pragma once
// What a QtQuickTest of the control library needs of the program: the client's QML
// registrations, one OrvoSettings on a settings folder of the test's own, one OrvoSession, and
// the context properties the views read ("nativeUtils", the vocabularies, ...). A test's setup
// object (QUICK_TEST_MAIN_WITH_SETUP) holds one and calls it from its slots of the same names.
//
// Header-only and without Q_OBJECT.
#include "contextproperties.h"
#include "qmlregistration.h"
#include "session/orvosession.h"
#include "settings/orvosettings.h"
#include "support/builtdictionaries.h"
#include "support/polishloopwatch.h"

#include <QFile>
#include <QQmlEngine>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>

class QuickTestProgram
{
public:
    void applicationAvailable()
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_config.path());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
        registerObjectTypes();
        registerSemanticTypes();
        m_settings = std::make_unique<OrvoSettings>();
        m_session = std::make_unique<OrvoSession>(m_settings.get());
        m_session->setSettings(m_settings.get());
    }

    void qmlEngineAvailable(QQmlEngine* engine)
    {
        PolishLoopWatch::install();
        BuiltDictionaries::use();
        engine->addImportPath(QStringLiteral("qrc:/"));
        setContextProperties(*engine, *m_settings, *m_session);
    }

    void cleanupTestCase()
    {
        m_session.reset();
        m_settings.reset();
    }

private:
    QTemporaryDir m_config;
    std::unique_ptr<OrvoSettings> m_settings;
    std::unique_ptr<OrvoSession> m_session;
};
