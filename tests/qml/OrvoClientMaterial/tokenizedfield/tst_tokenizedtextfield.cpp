// The tokenized text field with the program's registrations and context properties: the tokens
// it finds in typed text against the server's own mention pattern, and the records picked from
// a page's menu. The cases are the tst_*.qml files beside this file, run by QtQuickTest.

#include "contextproperties.h"
#include "messaging/mailserver.h"
#include "qmlregistration.h"
#include "session/orvosession.h"
#include "settings/orvosettings.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QRegExp>
#include <QSettings>
#include <QTemporaryDir>
#include <QtQuickTest>

#include <memory>

// What the server's scan of a message finds, written out here on its own so that the field is
// held against the pattern rather than against its own tokenizer.
class PatternFixture : public QObject
{
    Q_OBJECT

public:
    // Each match of the mention pattern in text, without the white space it takes before the sign.
    Q_INVOKABLE QStringList matches(const QString& text) const
    {
        QRegExp pattern = AppServer::MailServer::blockHighlightRegExp;
        QStringList found;
        for (int position = 0; (position = pattern.indexIn(text, position)) != -1;) {
            const int length = pattern.matchedLength();
            if (length < 1)
                break;
            found << pattern.cap(0).trimmed();
            position += length;
        }
        return found;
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
        m_settings = std::make_unique<OrvoSettings>();
        m_session = std::make_unique<OrvoSession>(m_settings.get());
        m_session->setSettings(m_settings.get());
    }

    void qmlEngineAvailable(QQmlEngine* engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/"));
        setContextProperties(*engine, *m_settings, *m_session);
        engine->rootContext()->setContextProperty(QStringLiteral("pattern"), &m_pattern);
    }

    void cleanupTestCase()
    {
        m_session.reset();
        m_settings.reset();
    }

private:
    QTemporaryDir m_config;
    PatternFixture m_pattern;
    std::unique_ptr<OrvoSettings> m_settings;
    std::unique_ptr<OrvoSession> m_session;
};

QUICK_TEST_MAIN_WITH_SETUP(tokenizedtextfield, Setup)

#include "tst_tokenizedtextfield.moc"
