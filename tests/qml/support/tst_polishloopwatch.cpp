// The watch of the view tests' harness: an item that asks for another layout from inside its own
// layout fails the test function that showed it and ends the test at once (the window would lay
// out for good), and a window that lays out once passes; also where the watch was installed before
// QtTest's log started, as a QtQuickTest setup installs it. The functions under watch run in a
// child process (this program started again), whose output and end are what is checked.

#include "support/polishloopwatch.h"

#include <QGuiApplication>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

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
    QTest::newRow("installed in the test") << QString::fromLatin1(ChildArgument);
    QTest::newRow("installed before the test log") << QString::fromLatin1(EarlyChildArgument);
}

void tst_PolishLoopWatch::loopFailsOnlyItsTest()
{
    QFETCH(QString, argument);
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {argument});
    QVERIFY(child.waitForFinished(60000));
    const QString output = QString::fromUtf8(child.readAllStandardOutput());
    QVERIFY2(output.contains(QLatin1String("PASS   : WatchedWindow::show(calm)")), qPrintable(output));
    QVERIFY2(output.contains(QLatin1String("FAIL!  : WatchedWindow::show(looping) polish loop in the window:")),
             qPrintable(output));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
}

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    const bool early = argc == 2 && qstrcmp(argv[1], EarlyChildArgument) == 0;
    if (early || (argc == 2 && qstrcmp(argv[1], ChildArgument) == 0)) {
        if (early)
            PolishLoopWatch::install();
        WatchedWindow watched(early);
        char* childArguments[] = {argv[0]};
        return QTest::qExec(&watched, 1, childArguments);
    }
    tst_PolishLoopWatch test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_polishloopwatch.moc"
