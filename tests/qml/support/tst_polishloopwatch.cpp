// The watch of the view tests' harness: an item that asks for another layout from inside its own
// layout fails the test function that showed it and ends the test at once (the window would lay
// out for good), and a window that lays out once passes; also where the watch was installed before
// QtTest's log started, as a QtQuickTest setup installs it. A binding loop fails only the function
// that showed it, and the next one runs. The functions under watch run in a child process (this
// program started again), whose output and end are what is checked.

#include "support/polishloopwatch.h"

#include <QGuiApplication>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>

namespace {

const char* const ChildArgument = "--child";
// The child installs the watch before QtTest's log starts, not in its first test function.
const char* const EarlyChildArgument = "--child-early";

// Lays itself out again whenever it is laid out, when told to.
class LayoutItem : public QQuickItem
{
public:
    explicit LayoutItem(bool loops)
        : m_loops(loops)
    {
    }

protected:
    void updatePolish() override
    {
        ++layouts;
        if (m_loops)
            polish();
    }

public:
    int layouts = 0;

private:
    bool m_loops;
};

// Sizes that, when told to, each follow the other: a binding loop.
const QByteArray BindingItem = R"(
import QtQuick 2.15
Item {
    property bool loops: false
    width: loops ? height + 1 : 10
    height: loops ? width + 1 : 10
}
)";

// The test under watch, run in the child.
class WatchedWindow : public QObject
{
    Q_OBJECT

public:
    explicit WatchedWindow(bool installed)
        : m_installed(installed)
    {
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!m_installed)
            PolishLoopWatch::install();
    }

    void show_data()
    {
        QTest::addColumn<bool>("loops");
        QTest::newRow("calm") << false;
        QTest::newRow("looping") << true;
    }

    void show()
    {
        QFETCH(bool, loops);
        QQuickWindow window;
        window.resize(100, 100);
        auto* item = new LayoutItem(loops);
        item->setParentItem(window.contentItem());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        item->polish();
        QTRY_VERIFY(item->layouts > 0);
        QTest::qWait(100);
    }

    // The looping row first: the calm one after it still runs and passes.
    void bind_data()
    {
        QTest::addColumn<bool>("loops");
        QTest::newRow("looping") << true;
        QTest::newRow("calm") << false;
    }

    void bind()
    {
        QFETCH(bool, loops);
        QQuickWindow window;
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData(BindingItem, QUrl());
        std::unique_ptr<QObject> object(component.createWithInitialProperties({{QStringLiteral("loops"), loops}}));
        auto* item = qobject_cast<QQuickItem*>(object.get());
        QVERIFY2(item, qPrintable(component.errorString()));
        item->setParentItem(window.contentItem());
    }

private:
    bool m_installed;
};

} // namespace

class tst_PolishLoopWatch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void loopFailsOnlyItsTest_data();
    void loopFailsOnlyItsTest();
};

void tst_PolishLoopWatch::loopFailsOnlyItsTest_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("loop");
    // A polish loop ends the child; a binding loop lets it finish, with one failure.
    QTest::addColumn<bool>("ends");
    const QString inTest = QString::fromLatin1(ChildArgument);
    const QString early = QString::fromLatin1(EarlyChildArgument);
    QTest::newRow("polish loop, installed in the test") << inTest << "show" << "polish" << true;
    QTest::newRow("polish loop, installed before the test log") << early << "show" << "polish" << true;
    QTest::newRow("binding loop, installed in the test") << inTest << "bind" << "binding" << false;
    QTest::newRow("binding loop, installed before the test log") << early << "bind" << "binding" << false;
}

void tst_PolishLoopWatch::loopFailsOnlyItsTest()
{
    QFETCH(QString, argument);
    QFETCH(QString, function);
    QFETCH(QString, loop);
    QFETCH(bool, ends);
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {argument, function});
    QVERIFY(child.waitForFinished(60000));
    const QString output = QString::fromUtf8(child.readAllStandardOutput());
    const QString passed = QStringLiteral("PASS   : WatchedWindow::%1(calm)").arg(function);
    const QString failed = QStringLiteral("FAIL!  : WatchedWindow::%1(looping) %2 loop in the window:").arg(function, loop);
    QVERIFY2(output.contains(passed), qPrintable(output));
    QVERIFY2(output.contains(failed), qPrintable(output));
    QCOMPARE(output.count(QLatin1String("FAIL!  :")), 1);
    QCOMPARE(child.exitStatus(), ends ? QProcess::CrashExit : QProcess::NormalExit);
    if (!ends)
        QCOMPARE(child.exitCode(), 1);
}

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    // A child: its mode, and the one test function it runs.
    const bool early = argc == 3 && qstrcmp(argv[1], EarlyChildArgument) == 0;
    if (early || (argc == 3 && qstrcmp(argv[1], ChildArgument) == 0)) {
        if (early)
            PolishLoopWatch::install();
        WatchedWindow watched(early);
        char* childArguments[] = {argv[0], argv[2]};
        return QTest::qExec(&watched, 2, childArguments);
    }
    tst_PolishLoopWatch test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_polishloopwatch.moc"
