// ScopedProfiler: the one debug line it writes at its end, its known form, and when and where
// the shared form writes it.

#include "foundation/scopedprofiler.h"

#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSharedPointer>
#include <QTest>
#include <QThread>

namespace {

// One message as the handler saw it.
struct Message
{
    QtMsgType type = QtDebugMsg;
    QString text;
    // Whether the log context named a source file. Only this fact is kept, not the pointer, which
    // belongs to the caller of the handler.
    bool hasFile = false;
    int line = 0;
    // The thread that ran the handler, which is the one that wrote the message.
    Qt::HANDLE thread = nullptr;
};

// Takes every message written while it lives, from any thread, and restores the previous
// handler at its end.
class Messages
{
public:
    Messages()
    {
        // The list is static and outlives each object, so messages of an earlier test are removed
        // before the handler goes in.
        QMutexLocker locker(&s_mutex);
        s_messages.clear();
        m_previous = qInstallMessageHandler(&Messages::take);
    }
    ~Messages() { qInstallMessageHandler(m_previous); }

    // Returns a copy taken under the lock, so a test can read it while other threads still write.
    QList<Message> all() const
    {
        QMutexLocker locker(&s_mutex);
        return s_messages;
    }

private:
    Q_DISABLE_COPY(Messages)

    static void take(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        QMutexLocker locker(&s_mutex);
        s_messages.append({type, text, context.file != nullptr, context.line, QThread::currentThreadId()});
    }

    // A Qt message handler is a plain function pointer without a place for an object, so its list
    // and lock have to be static. Only one Messages should therefore live at a time.
    static QMutex s_mutex;
    static QList<Message> s_messages;
    QtMessageHandler m_previous = nullptr;
};

QMutex Messages::s_mutex;
QList<Message> Messages::s_messages;

// "<label>  ->  <number>  ms": the parts with QDebug's blank after each and none at the end.
const QRegularExpression LinePattern(QStringLiteral("^(.*)  ->  (\\S+)  ms$"));

// The milliseconds of a profiler line; -1 when the line has another form.
double millisecondsOf(const QString& line, const QString& label)
{
    const QRegularExpressionMatch match = LinePattern.match(line);
    // From "sleep  ->  20.1  ms" the groups are "sleep" and "20.1". The label must match
    // completely, not just at its start.
    if (!match.hasMatch() || match.captured(1) != label)
        return -1;
    bool ok = false;
    const double ms = match.captured(2).toDouble(&ok);
    return ok ? ms : -1;
}

} // namespace

class TestScopedProfiler : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aScopeWritesOneDebugLine();
    void theNumberHasSixSignificantDigitsAtMost();
    void theTimeCoversTheScope();
    void sharedFormWritesOnceWhenTheLastHolderLetsGo();
    void sharedFormWritesInTheReleasingThread();
};

void TestScopedProfiler::aScopeWritesOneDebugLine()
{
    Messages messages;
    {
        ScopedProfiler profiler("syncDaySnippets");
        // Nothing may be written while the profiler lives; the line belongs to its destructor.
        QVERIFY(messages.all().isEmpty());
    }
    const QList<Message> written = messages.all();
    QCOMPARE(written.size(), 1);
    QCOMPARE(written.first().type, QtDebugMsg);
    // Neither quotes nor a place: the label is the whole description.
    QVERIFY(!written.first().hasFile);
    QCOMPARE(written.first().line, 0);
    QVERIFY2(written.first().text.startsWith(QLatin1String("syncDaySnippets  ->  ")), qPrintable(written.first().text));
    const double ms = millisecondsOf(written.first().text, QStringLiteral("syncDaySnippets"));
    // A scope that ends at once still reports a time: nanoseconds, not whole milliseconds.
    QVERIFY2(ms > 0 && ms < 1000, qPrintable(written.first().text));
}

void TestScopedProfiler::theNumberHasSixSignificantDigitsAtMost()
{
    Messages messages;
    // The declaration is the whole loop body, so each pass creates and destroys one profiler and
    // yields one line.
    for (int i = 0; i < 20; ++i)
        ScopedProfiler profiler("digits");
    const QList<Message> written = messages.all();
    QCOMPARE(written.size(), 20);
    const QRegularExpression number(QStringLiteral("^\\d+(\\.\\d+)?(e[-+]\\d+)?$"));
    for (const Message& message : written) {
        // A line of another form leaves this text empty, and the number pattern then rejects it.
        const QString text = LinePattern.match(message.text).captured(2);
        QVERIFY2(number.match(text).hasMatch(), qPrintable(message.text));
        // Counts significant digits: "0.00123" loses its point and then its leading zeros, leaving
        // "123". An exponent is cut off first, and the guard in the loop keeps one digit for a
        // plain "0".
        QString digits = text.section(QLatin1Char('e'), 0, 0).remove(QLatin1Char('.'));
        while (digits.startsWith(QLatin1Char('0')) && digits.size() > 1)
            digits.remove(0, 1);
        QVERIFY2(digits.size() <= 6, qPrintable(message.text));
        // Formatting the parsed value again with 'g' and six digits must give the same text, which
        // also rules out padding zeros.
        QCOMPARE(QString::number(text.toDouble(), 'g', 6), text);
    }
}

void TestScopedProfiler::theTimeCoversTheScope()
{
    Messages messages;
    {
        ScopedProfiler profiler("sleep");
        QThread::msleep(20);
    }
    const QList<Message> written = messages.all();
    QCOMPARE(written.size(), 1);
    const double ms = millisecondsOf(written.first().text, QStringLiteral("sleep"));
    QVERIFY2(ms >= 20.0, qPrintable(written.first().text));
}

void TestScopedProfiler::sharedFormWritesOnceWhenTheLastHolderLetsGo()
{
    Messages messages;
    auto first = QSharedPointer<ScopedProfiler>::create("two callbacks");
    QSharedPointer<ScopedProfiler> second = first;
    // The second pointer still holds the profiler, so letting go of the first must not write
    // anything.
    first.reset();
    QVERIFY(messages.all().isEmpty());
    second.reset();
    const QList<Message> written = messages.all();
    QCOMPARE(written.size(), 1);
    // The time itself does not matter here: -1 is the mark for a wrong form or label, so any value
    // from 0 up passes.
    QVERIFY(millisecondsOf(written.first().text, QStringLiteral("two callbacks")) >= 0);
}

void TestScopedProfiler::sharedFormWritesInTheReleasingThread()
{
    Messages messages;
    auto profiler = QSharedPointer<ScopedProfiler>::create("across threads");
    // The capture holds its own reference, and the lambda is mutable because reset() changes that
    // captured copy.
    QThread* worker = QThread::create([held = profiler]() mutable { held.reset(); });
    // The main thread lets go before the worker starts, so the worker is certain to be the last
    // holder.
    profiler.reset();
    QVERIFY(messages.all().isEmpty());
    Qt::HANDLE workerThread = nullptr;
    // The QThread object lives in the main thread, which is blocked in wait(). Only a direct
    // connection runs the lambda in the new thread, where started() is emitted.
    QObject::connect(worker, &QThread::started, worker, [&workerThread] { workerThread = QThread::currentThreadId(); },
                     Qt::DirectConnection);
    worker->start();
    QVERIFY(worker->wait(10000));
    delete worker;
    const QList<Message> written = messages.all();
    QCOMPARE(written.size(), 1);
    QVERIFY(workerThread != nullptr);
    QCOMPARE(written.first().thread, workerThread);
    QVERIFY(millisecondsOf(written.first().text, QStringLiteral("across threads")) >= 0);
}

QTEST_GUILESS_MAIN(TestScopedProfiler)
#include "tst_scopedprofiler.moc"
