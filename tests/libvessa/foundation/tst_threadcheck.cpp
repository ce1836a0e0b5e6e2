// The thread check of objects meant for one thread: a call on the owner's thread passes, one from
// another thread is logged, or ends the process when VELTRANE_THREAD_CHECK is "fatal" (as tests
// run). The process under check is this program started again, so that its end can be seen.

#include "foundation/threadcheck.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <QThread>

namespace {

const char* const OffThreadArgument = "--call-off-thread";

// Checks an object of the main thread from a thread of its own; prints what the check returned.
int callOffThread()
{
    QObject owner;
    if (!ThreadCheck::expectOwnerThread(&owner, "Probe"))
        return 3; // the owner's own thread failed
    bool passed = true;
    QThread* other = QThread::create([&] { passed = ThreadCheck::expectOwnerThread(&owner, "Probe"); });
    other->start();
    other->wait();
    delete other;
    return passed ? 4 : 0;
}

} // namespace

class TestThreadCheck : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void offThreadCall_data();
    void offThreadCall();
};

void TestThreadCheck::offThreadCall_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("ends");
    QTest::newRow("logged") << QString() << false;
    QTest::newRow("fatal in tests") << QStringLiteral("fatal") << true;
}

void TestThreadCheck::offThreadCall()
{
    QFETCH(QString, mode);
    QFETCH(bool, ends);
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VELTRANE_THREAD_CHECK"), mode);
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(OffThreadArgument)});
    QVERIFY(child.waitForFinished(30000));
    const QString output = QString::fromUtf8(child.readAllStandardError());
    QVERIFY2(output.contains(QLatin1String("FAIL Probe called off its owner's thread")), qPrintable(output));
    if (ends) {
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    } else {
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
    }
}

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc == 2 && qstrcmp(argv[1], OffThreadArgument) == 0)
        return callOffThread();
    TestThreadCheck test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_threadcheck.moc"
