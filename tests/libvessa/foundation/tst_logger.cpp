/*
 * Exercises the Logger singleton against real files: the header and permissions of a new log, the
 * line format, the copy on standard output, the removal of old logs, file naming, and behaviour
 * after shutdown and destruction. main redirects the data folder first, then either runs the tests
 * or, when given a special argument, acts as a short-lived child process for the destruction test.
 * The tests share one logger, so most of them call initialize again to get a fresh log. The first
 * test must run before any other has initialized the logger.
 */
#include "foundation/logger.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcLoggerTest, "veltrane.loggertest")

namespace {

// The executable passes this argument to itself; main looks for it before Qt Test sees the command
// line.
const char AfterDestructionChild[] = "--after-destruction-child";
const QRegularExpression LogNamePattern(QStringLiteral("^\\d{4}_\\d{2}_\\d{2}_\\d{2}_\\d{2}_\\d{2}(_\\d+)?\\.log$"));

// Returns the permission bits without the file type, or -1 if stat fails, which no expected mode
// can equal.
int modeOf(const QString& path)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 0777);
}

// Gives a marker text instead of an empty string on failure, so that an unreadable file is not
// mistaken for an empty one.
QString readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("<unreadable>");
    return QString::fromUtf8(file.readAll());
}

bool writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// A log file name of a run that started the given number of days before now, optionally
// with a uniqueness suffix such as "_2".
QString logNameDaysAgo(int days, const QString& suffix = QString())
{
    QString name = QDateTime::currentDateTime().addDays(-days).toString(Logger::LogTimeFormat);
    // The name ends in ".log", so the suffix goes in four characters from the end:
    // "2020_01_01_00_00_00.log" with "_2" becomes "2020_01_01_00_00_00_2.log".
    return name.insert(name.size() - 4, suffix);
}

// Returns the last line with its newline, if it has one. The search starts before a final newline:
// in "a\nb\n" it begins at index 2, finds the newline at index 1 and returns "b\n". Without an
// earlier newline lastIndexOf gives -1 and the whole text is returned.
QString lastLine(const QString& text)
{
    const int end = text.endsWith(QLatin1Char('\n')) ? text.size() - 1 : text.size();
    return text.mid(text.lastIndexOf(QLatin1Char('\n'), end - 1) + 1);
}

// Redirects the process's standard output into a file while it lives.
class StdoutCapture
{
public:
    explicit StdoutCapture(const QString& path)
    {
        // Text still in the stdio buffer belongs to the old output and has to leave before the
        // descriptor is switched.
        std::fflush(stdout);
        m_saved = ::dup(STDOUT_FILENO);
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, STDOUT_FILENO);
        ::close(fd);
    }
    ~StdoutCapture() { restore(); }
    // May be called more than once: the first call sets m_saved to -1 and later ones, including
    // the one from the destructor, return at once.
    void restore()
    {
        if (m_saved < 0)
            return;
        // Buffered text has to reach the capture file before descriptor 1 points back to the
        // original output.
        std::fflush(stdout);
        ::dup2(m_saved, STDOUT_FILENO);
        ::close(m_saved);
        m_saved = -1;
    }
    // Two copies would both restore and close the same saved descriptor.
    Q_DISABLE_COPY(StdoutCapture)

private:
    int m_saved = -1;
};

} // namespace

class TestLogger : public QObject
{
    Q_OBJECT

public:
    explicit TestLogger(const QString& home)
        : m_home(home)
    {
    }

private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void initializeWritesHeaderIntoPrivateFile();
    void messageLineFormat_data();
    void messageLineFormat();
    void messagesMirrorToStdoutButScheduledTextDoesNot();
    void cleanupPastLogs_data();
    void cleanupPastLogs();
    void subFolderHoldsAndCleansItsOwnLogs();
    void runsInTheSameSecondKeepEarlierFiles();
    void messagesAfterShutdownStayOutOfTheFile();
    void messagesAfterDestructionGoToStderr();

private:
    QString logsPath() const { return m_dataDir + QStringLiteral("/logs"); }
    QString currentLogPath() const
    {
        return Logger::instance()->logDir.filePath(Logger::instance()->currentLogName());
    }

    QString m_home;
    QString m_dataDir;
    QtMessageHandler m_testHandler = nullptr;
};

void TestLogger::initTestCase()
{
    m_dataDir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // Nothing below may touch the real data folder of whoever runs the test.
    QVERIFY2(m_dataDir.startsWith(m_home + QLatin1Char('/')), qPrintable(m_dataDir));
    // Qt hands out the current handler only when another one is installed, so it is swapped out
    // briefly and put straight back.
    m_testHandler = qInstallMessageHandler(nullptr);
    qInstallMessageHandler(m_testHandler);
}

// Runs after each test function and each data row. Once initialize has run, Qt messages go to the
// logger, so the handler found at the start is put back for the next test.
void TestLogger::cleanup()
{
    qInstallMessageHandler(m_testHandler);
}

void TestLogger::initializeWritesHeaderIntoPrivateFile()
{
    Logger* logger = Logger::instance();
    // Holds only while nothing has initialized the logger yet. Qt Test runs the slots in the order
    // of their declaration, so this test has to stay the first one.
    QCOMPARE(logger->currentLog(), QString());

    logger->initialize(QString());

    QCOMPARE(logger->logDir.absolutePath(), logsPath());
    const QString name = logger->currentLogName();
    QVERIFY2(LogNamePattern.match(name).hasMatch(), qPrintable(name));
    QVERIFY(QFileInfo(logsPath() + QLatin1Char('/') + name).isFile());
    QCOMPARE(modeOf(logsPath()), 0700);
    QCOMPARE(modeOf(currentLogPath()), 0600);

    const QString log = logger->currentLog();
    QVERIFY(log.startsWith(QStringLiteral("buildAbi: ") + QSysInfo::buildAbi() + QLatin1Char('\n')));
    const QStringList lines = log.split(QLatin1Char('\n'));
    // Ten "key: value" lines and a date line are read by index below, so fewer than 11 pieces
    // would run past the end of the list.
    QVERIFY(lines.size() >= 11);
    const QStringList keys = { QStringLiteral("buildAbi"), QStringLiteral("buildCpuArchitecture"),
        QStringLiteral("currentCpuArchitecture"), QStringLiteral("kernelType"), QStringLiteral("kernelVersion"),
        QStringLiteral("machineHostName"), QStringLiteral("prettyProductName"), QStringLiteral("productType"),
        QStringLiteral("productVersion"), QStringLiteral("exe") };
    for (int i = 0; i < keys.size(); ++i)
        QVERIFY2(lines.at(i).startsWith(keys.at(i) + QStringLiteral(": ")), qPrintable(lines.at(i)));
    QCOMPARE(lines.at(9), QStringLiteral("exe: ") + QCoreApplication::applicationFilePath());
    QVERIFY2(QDateTime::fromString(lines.at(10), Qt::TextDate).isValid(), qPrintable(lines.at(10)));
    // There is no shutdown before this read, so the header must already be in the file when
    // initialize returns.
    QCOMPARE(readFile(currentLogPath()), log);
}

void TestLogger::messageLineFormat_data()
{
    QTest::addColumn<QByteArray>("category");
    QTest::addColumn<QString>("tail");

    QTest::newRow("default category") << QByteArray("default") << QString();
    // A named category adds the source file and the function, the latter cut from "void
    // Worker::run(int)" to "Worker::run". The line number 42 does not appear.
    QTest::newRow("named category") << QByteArray("veltrane.sync") << QStringLiteral(" | src/sync/worker.cpp Worker::run");
}

void TestLogger::messageLineFormat()
{
    QFETCH(QByteArray, category);
    QFETCH(QString, tail);
    Logger* logger = Logger::instance();
    logger->initialize(QString());

    // The context keeps only the pointers it is given, so category must stay alive until log has
    // returned.
    const QMessageLogContext context("src/sync/worker.cpp", 42, "void Worker::run(int)", category.constData());
    logger->log(QtWarningMsg, context, QStringLiteral("payload with | bar"));

    const QString log = logger->currentLog();
    QVERIFY(log.endsWith(QLatin1Char('\n')));
    // The payload contains the separator itself and must come through unchanged. With an empty
    // tail the line has to end right after the payload, so the default category must not add a
    // source location. The closing $ also matches before the newline that lastLine leaves in
    // place.
    const QRegularExpression line(QStringLiteral("^\\d{8} \\d{2}:\\d{2}:\\d{2}\\.\\d{3} \\| [^ |]+ \\| payload with \\| bar")
        + QRegularExpression::escape(tail) + QStringLiteral("$"));
    QVERIFY2(line.match(lastLine(log)).hasMatch(), qPrintable(lastLine(log)));
}

void TestLogger::messagesMirrorToStdoutButScheduledTextDoesNot()
{
    Logger* logger = Logger::instance();
    logger->initialize(QString());
    QSignalSpy updated(logger, &Logger::logUpdated);
    QTemporaryDir capturedDir;
    QVERIFY(capturedDir.isValid());
    const QString capturedPath = capturedDir.filePath(QStringLiteral("stdout.txt"));
    const QString before = logger->currentLog();

    QString afterMessages;
    {
        // The block ends the capture before the checks, so the file is complete when it is read
        // and Qt Test's own output goes to its usual place.
        StdoutCapture capture(capturedPath);
        qDebug("routed default message");
        qCWarning(lcLoggerTest) << "routed category message";
        // Taken before the scheduled text, so that the part after the earlier content consists of
        // the two messages alone.
        afterMessages = logger->currentLog();
        logger->scheduleForWriting(QStringLiteral("abc"));
    }

    // One signal for each of the two messages and one for the scheduled text.
    QCOMPARE(updated.count(), 3);
    const QString written = afterMessages.mid(before.size());
    const QStringList lines = written.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines.at(0).endsWith(QStringLiteral(" | routed default message")), qPrintable(lines.at(0)));
    QVERIFY2(lines.at(1).contains(QStringLiteral(" | routed category message | ")), qPrintable(lines.at(1)));

    // Standard output holds exactly the formatted messages; the scheduled text went to the file only.
    QCOMPARE(readFile(capturedPath), written);
    // Scheduled text is appended as it is, with no time stamp and no newline.
    QCOMPARE(logger->currentLog(), afterMessages + QStringLiteral("abc"));
    QCOMPARE(readFile(currentLogPath()), afterMessages + QStringLiteral("abc"));
}

void TestLogger::cleanupPastLogs_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("kept");

    QTest::newRow("2020") << QStringLiteral("2020_01_01_00_00_00.log") << false;
    QTest::newRow("31 days") << logNameDaysAgo(31) << false;
    // The last age that is kept; 31 days is the first that is removed. The name is made before the
    // cleanup runs, so it may be slightly more than 30 days old by then and must still stay.
    QTest::newRow("30 days") << logNameDaysAgo(30) << true;
    QTest::newRow("today") << logNameDaysAgo(0) << true;
    QTest::newRow("31 days, second run") << logNameDaysAgo(31, QStringLiteral("_2")) << false;
    QTest::newRow("30 days, tenth run") << logNameDaysAgo(30, QStringLiteral("_10")) << true;
    QTest::newRow("2020, second run") << QStringLiteral("2020_01_01_00_00_00_2.log") << false;
    QTest::newRow("notes") << QStringLiteral("notes.txt") << true;
    // An old date alone is not enough: the part after it must be a number for the file to count as
    // a log.
    QTest::newRow("2020, not a run suffix") << QStringLiteral("2020_01_01_00_00_00_old.log") << true;
}

void TestLogger::cleanupPastLogs()
{
    QFETCH(QString, fileName);
    QFETCH(bool, kept);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeFile(dir.filePath(fileName), "x"));

    Logger* logger = Logger::instance();
    // Points the shared logger at the temporary folder without initializing it. The folder
    // vanishes when this test ends, so a later test has to call initialize before it logs.
    logger->logDir = QDir(dir.path());
    logger->cleanupPastLogs();

    QCOMPARE(QFileInfo::exists(dir.filePath(fileName)), kept);
}

void TestLogger::subFolderHoldsAndCleansItsOwnLogs()
{
    Logger* logger = Logger::instance();
    // The folder does not exist yet, so this covers its creation. It also makes sure the logs
    // folder is there for the mkdir below.
    logger->initialize(QStringLiteral("fresh"));
    QCOMPARE(logger->logDir.absolutePath(), logsPath() + QStringLiteral("/fresh"));
    QCOMPARE(modeOf(logger->logDir.absolutePath()), 0700);
    QVERIFY(QFileInfo(logsPath() + QStringLiteral("/fresh/") + logger->currentLogName()).isFile());
    QCOMPARE(modeOf(currentLogPath()), 0600);

    // The same expired name is used in both folders with different content, so the result shows
    // which folder was cleaned.
    const QString oldName = logNameDaysAgo(40);
    QVERIFY(QDir(logsPath()).mkdir(QStringLiteral("x")));
    QVERIFY(writeFile(logsPath() + QLatin1Char('/') + oldName, "top"));
    QVERIFY(writeFile(logsPath() + QStringLiteral("/x/") + oldName, "sub"));

    logger->initialize(QStringLiteral("x"));

    QCOMPARE(logger->logDir.absolutePath(), logsPath() + QStringLiteral("/x"));
    QVERIFY(QFileInfo(logsPath() + QStringLiteral("/x/") + logger->currentLogName()).isFile());
    QVERIFY(!QFileInfo::exists(logsPath() + QStringLiteral("/x/") + oldName));
    QCOMPARE(readFile(logsPath() + QLatin1Char('/') + oldName), QStringLiteral("top"));
}

void TestLogger::runsInTheSameSecondKeepEarlierFiles()
{
    // Earlier runs of this second and the next few, each with a second file already, so the
    // new run must find a free name past both whatever second it starts in.
    const QString dirPath = logsPath() + QStringLiteral("/same");
    QVERIFY(QDir().mkpath(dirPath));
    const QDateTime now = QDateTime::currentDateTime();
    QStringList earlier;
    QStringList expected;
    for (int second = 0; second < 5; ++second) {
        // Removing ".log" leaves the bare time. For each second the plain name and "_2" are taken,
        // so "_3" is the first free one.
        const QString stem = now.addSecs(second).toString(Logger::LogTimeFormat).chopped(4);
        earlier << stem + QStringLiteral(".log") << stem + QStringLiteral("_2.log");
        expected << stem + QStringLiteral("_3.log");
    }
    for (const QString& name : qAsConst(earlier))
        QVERIFY(writeFile(dirPath + QLatin1Char('/') + name, "earlier run"));

    Logger* logger = Logger::instance();
    logger->initialize(QStringLiteral("same"));

    QVERIFY2(expected.contains(logger->currentLogName()), qPrintable(logger->currentLogName()));
    QVERIFY(logger->currentLog().startsWith(QStringLiteral("buildAbi: ")));
    QCOMPARE(modeOf(currentLogPath()), 0600);
    for (const QString& name : qAsConst(earlier))
        QCOMPARE(readFile(dirPath + QLatin1Char('/') + name), QStringLiteral("earlier run"));
}

void TestLogger::messagesAfterShutdownStayOutOfTheFile()
{
    Logger* logger = Logger::instance();
    logger->initialize(QString());
    // The path is kept from before the shutdown so that the file can be read back afterwards, when
    // the log text in memory is gone.
    const QString path = currentLogPath();
    const QString name = logger->currentLogName();
    const QString content = logger->currentLog();
    QSignalSpy updated(logger, &Logger::logUpdated);

    logger->shutdown();
    qWarning("message after shutdown");
    qCWarning(lcLoggerTest) << "category message after shutdown";
    logger->scheduleForWriting(QStringLiteral("late text"));
    // A second shutdown must do no harm: it emits no signal and leaves the file as it was.
    logger->shutdown();

    QCOMPARE(updated.count(), 0);
    QCOMPARE(logger->currentLog(), QString());
    QCOMPARE(logger->currentLogName(), name);
    QCOMPARE(readFile(path), content);
}

// The logger is destroyed only when a process exits, so this needs a process of its own. The test
// starts its own executable again and reads what the child left on its two output streams.
void TestLogger::messagesAfterDestructionGoToStderr()
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), { QString::fromLatin1(AfterDestructionChild) });
    QVERIFY(child.waitForFinished(60000));
    const QByteArray errors = child.readAllStandardError();
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    QVERIFY2(errors.contains("message after logger destruction"), errors.constData());
    QVERIFY(child.readAllStandardOutput().contains("| message while alive"));
}

namespace {

// Constructed before the logger, so destroyed after it at exit.
struct LogsWhenDestroyed
{
    ~LogsWhenDestroyed() { qWarning("message after logger destruction"); }
};

int runAfterDestructionChild()
{
    // This line has to stay ahead of the first use of the logger. Statics are destroyed in reverse
    // order, so if the two were swapped the warning would be sent while the logger still exists.
    static LogsWhenDestroyed lateLogger;
    Logger::instance()->initialize(QString());
    qWarning("message while alive");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Must come before the first query for a standard path, or that query would return the user's
    // normal folder.
    QStandardPaths::setTestModeEnabled(true);
    // Making the application moves the process into a private home folder (as every test runs).
    QCoreApplication app(argc, argv);
    // Both names become part of the data folder path, so they are set before either branch below
    // uses the logger.
    QCoreApplication::setOrganizationName(QStringLiteral("VeltraneTest"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_logger"));
    // Checked ahead of qExec because Qt Test rejects options it does not know.
    if (argc > 1 && qstrcmp(argv[1], AfterDestructionChild) == 0)
        return runAfterDestructionChild();

    TestLogger test(QDir::homePath());
    return QTest::qExec(&test, argc, argv);
}

#include "tst_logger.moc"
