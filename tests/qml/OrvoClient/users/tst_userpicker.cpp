// The user picker against the real server, as Anna Berg uses it: typing lists the matching
// users, a click picks one and shows the name, the clear button empties the choice. The cases
// are the tst_*.qml files beside this file, run by QtQuickTest.

#include "support/serverquicktestprogram.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>

// The guids of the account's users by their login names.
class Users : public QObject
{
    Q_OBJECT

public:
    explicit Users(TaskServerFixture& fixture)
        : m_fixture(fixture)
    {
    }

    Q_INVOKABLE QString guid(const QString& login) const { return m_fixture.guid(login); }

private:
    TaskServerFixture& m_fixture;
};

class Setup : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable() { m_program.applicationAvailable(QStringLiteral("aberg")); }

    void qmlEngineAvailable(QQmlEngine* engine)
    {
        m_program.qmlEngineAvailable(engine);
        engine->rootContext()->setContextProperty(QStringLiteral("users"), &m_users);
    }

    void cleanupTestCase() { m_program.cleanupTestCase(); }

private:
    ServerQuickTestProgram m_program;
    Users m_users{m_program.fixture};
};

QUICK_TEST_MAIN_WITH_SETUP(userpicker, Setup)

#include "tst_userpicker.moc"
