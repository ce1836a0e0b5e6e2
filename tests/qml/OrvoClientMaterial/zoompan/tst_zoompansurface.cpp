// The zoom-and-pan surface with the program's registrations, driven by keys, the wheel, the
// mouse and its buttons. The cases are the tst_*.qml files beside this file, run by QtQuickTest.

#include "support/quicktestprogram.h"

#include <QQmlEngine>
#include <QtQuickTest>

class Setup : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable() { m_program.applicationAvailable(); }
    void qmlEngineAvailable(QQmlEngine* engine) { m_program.qmlEngineAvailable(engine); }
    void cleanupTestCase() { m_program.cleanupTestCase(); }

private:
    QuickTestProgram m_program;
};

QUICK_TEST_MAIN_WITH_SETUP(zoompansurface, Setup)

#include "tst_zoompansurface.moc"
