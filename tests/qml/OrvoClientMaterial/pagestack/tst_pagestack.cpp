// The parts of a page stack with the program's registrations: a part made only when first shown.
// The cases are the tst_*.qml files beside this file, run by QtQuickTest.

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

QUICK_TEST_MAIN_WITH_SETUP(pagestack, Setup)

#include "tst_pagestack.moc"
