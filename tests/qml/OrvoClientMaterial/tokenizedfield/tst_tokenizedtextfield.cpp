// The tokenized text field with the program's registrations and context properties: the tokens
// it finds in typed text against the server's own mention pattern, and the records picked from
// a page's menu. The cases are the tst_*.qml files beside this file, run by QtQuickTest.

#include "messaging/mailserver.h"
#include "support/quicktestprogram.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QRegExp>
#include <QtQuickTest>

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
    void applicationAvailable() { m_program.applicationAvailable(); }

    void qmlEngineAvailable(QQmlEngine* engine)
    {
        m_program.qmlEngineAvailable(engine);
        engine->rootContext()->setContextProperty(QStringLiteral("pattern"), &m_pattern);
    }

    void cleanupTestCase() { m_program.cleanupTestCase(); }

private:
    QuickTestProgram m_program;
    PatternFixture m_pattern;
};

QUICK_TEST_MAIN_WITH_SETUP(tokenizedtextfield, Setup)

#include "tst_tokenizedtextfield.moc"
