// The country picker as a person uses it: typing into the finder narrows the country list,
// and a click on a country hands its code on. The cases are the tst_*.qml files beside this
// file, run by QtQuickTest with the program's registrations.

#include "qmlregistration.h"
#include "support/polishloopwatch.h"

#include <QQmlEngine>
#include <QtQuickTest>

class Setup : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable()
    {
        registerObjectTypes();
        registerSemanticTypes();
    }

    void qmlEngineAvailable(QQmlEngine* engine)
    {
        PolishLoopWatch::install();
        engine->addImportPath(QStringLiteral("qrc:/"));
    }
};

QUICK_TEST_MAIN_WITH_SETUP(countryfinder, Setup)

#include "tst_countryfinder.moc"
