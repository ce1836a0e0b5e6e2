#include "logger.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QSysInfo>

#include <cstdio>
#include <utility>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

const QString Logger::LogDirName = QStringLiteral("logs");
const QString Logger::LogTimeFormat = QStringLiteral("yyyy_MM_dd_hh_mm_ss.log");

namespace {

const char MessagePattern[] =
    "%{time yyyyMMdd hh:mm:ss.zzz} | %{threadid} | %{message}"
    "%{if-category} | %{file} %{function}%{endif}\n";

// Trivially destructible, so the handler can still read it while statics are torn down.
QBasicAtomicPointer<Logger> liveLogger = Q_BASIC_ATOMIC_INITIALIZER(nullptr);

// A message raised while a message is being written is logged as well, but a receiver that
// logs on every logUpdated() (or a stream that warns on every write) must not recurse forever.
constexpr int MaxNesting = 3;
thread_local int nesting = 0;

class NestingGuard
{
public:
    NestingGuard() { ++nesting; }
    ~NestingGuard() { --nesting; }
    bool tooDeep() const { return nesting > MaxNesting; }
    Q_DISABLE_COPY(NestingGuard)
};

// Last resort that needs neither the logger nor Qt's streams.
void writeToStderr(const QString& text)
{
    QByteArray bytes = text.toLocal8Bit();
    if (!bytes.endsWith('\n'))
        bytes.append('\n');
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

void makePrivateDir(const QString& path)
{
#ifdef Q_OS_UNIX
    // Created with its final mode, so the folder is never briefly open to others.
    ::mkdir(QFile::encodeName(path).constData(), 0700);
#else
    if (QDir().mkdir(path))
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
#endif
}

enum class CreateResult { Created, Exists, Failed };

// Creates the file only if no file of that name exists yet, readable by the user only.
CreateResult createExclusive(QFile& file, const QString& path)
{
#ifdef Q_OS_UNIX
    const QByteArray native = QFile::encodeName(path);
    int fd = -1;
    do {
        fd = ::open(native.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return errno == EEXIST ? CreateResult::Exists : CreateResult::Failed;
    file.setFileName(path);
    if (!file.open(fd, QIODevice::ReadWrite, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return CreateResult::Failed;
    }
    return CreateResult::Created;
#else
    file.setFileName(path);
    if (!file.open(QIODevice::ReadWrite | QIODevice::NewOnly))
        return QFileInfo::exists(path) ? CreateResult::Exists : CreateResult::Failed;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return CreateResult::Created;
#endif
}

// The start time encoded in a log file name, also for names with a "_<n>" uniqueness suffix;
// invalid for any other name.
QDateTime logFileTime(const QString& fileName)
{
    const QDateTime plain = QDateTime::fromString(fileName, Logger::LogTimeFormat);
    if (plain.isValid())
        return plain;
    static const QRegularExpression suffixed(QStringLiteral("^(.+)_\\d+\\.log$"));
    const QRegularExpressionMatch match = suffixed.match(fileName);
    if (!match.hasMatch())
        return {};
    return QDateTime::fromString(match.captured(1) + QStringLiteral(".log"), Logger::LogTimeFormat);
}

QString systemHeader()
{
    const std::pair<const char*, QString> lines[] = {
        { "buildAbi", QSysInfo::buildAbi() },
        { "buildCpuArchitecture", QSysInfo::buildCpuArchitecture() },
        { "currentCpuArchitecture", QSysInfo::currentCpuArchitecture() },
        { "kernelType", QSysInfo::kernelType() },
        { "kernelVersion", QSysInfo::kernelVersion() },
        { "machineHostName", QSysInfo::machineHostName() },
        { "prettyProductName", QSysInfo::prettyProductName() },
        { "productType", QSysInfo::productType() },
        { "productVersion", QSysInfo::productVersion() },
        { "exe", QCoreApplication::applicationFilePath() },
    };
    // Plain concatenation: a chain of arg() calls would re-substitute a "%n" inside a value.
    QString header;
    for (const auto& line : lines)
        header += QLatin1String(line.first) + QLatin1String(": ") + line.second + QLatin1Char('\n');
    return header;
}

} // namespace

Logger::Logger()
    : m_console(stdout, QIODevice::ReadWrite)
{
    liveLogger.storeRelease(this);
}

Logger::~Logger()
{
    // From here on the installed handler writes to stderr instead of reaching this object.
    liveLogger.storeRelease(nullptr);
    QMutexLocker locker(&m_lock);
    if (m_logFile.isOpen()) {
        m_fileStream.flush();
        m_logFile.close();
    }
}

Logger* Logger::instance()
{
    static Logger logger;
    return &logger;
}

void Logger::initialize(const QString& subFolder)
{
    QDir dataDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    if (!dataDir.exists())
        dataDir.mkpath(QStringLiteral("."));
    // The path is kept even when a folder could not be created: the log file then fails to
    // open instead of landing in (and cleaning) a parent folder.
    QString path = dataDir.filePath(LogDirName);
    if (!dataDir.exists(LogDirName))
        makePrivateDir(path);
    if (!subFolder.isEmpty()) {
        path = QDir(path).filePath(subFolder);
        if (!QFileInfo::exists(path))
            makePrivateDir(path);
    }

    {
        QMutexLocker locker(&m_lock);
        if (m_logFile.isOpen()) {
            m_fileStream.flush();
            m_logFile.close();
        }
        logDir.setPath(path);
    }

    cleanupPastLogs();

    const QString basePath = logDir.absolutePath() + QLatin1Char('/')
        + QDateTime::currentDateTime().toString(LogTimeFormat);
    {
        QMutexLocker locker(&m_lock);
        if (!openNewLogFile(basePath)) {
            locker.unlock();
            qWarning() << "Could not create log file at" << basePath;
            return;
        }
        m_fileStream.setDevice(&m_logFile);
        m_fileStream.setCodec("UTF-8");
        writeToFile(systemHeader());
        writeToFile(QDateTime::currentDateTime().toString(Qt::TextDate) + QLatin1Char('\n'));
    }
    qSetMessagePattern(QString::fromLatin1(MessagePattern));
    qInstallMessageHandler(&Logger::msgHandler);
}

bool Logger::openNewLogFile(const QString& basePath)
{
    // Runs started in the same second share the base name; each gets a file of its own.
    constexpr int MaxCandidates = 1000;
    const QString stem = basePath.chopped(4);
    for (int n = 1; n <= MaxCandidates; ++n) {
        const QString candidate = n == 1 ? basePath : QStringLiteral("%1_%2.log").arg(stem).arg(n);
        switch (createExclusive(m_logFile, candidate)) {
        case CreateResult::Created:
            m_logPath = candidate;
            return true;
        case CreateResult::Exists:
            continue;
        case CreateResult::Failed:
            return false;
        }
    }
    return false;
}

void Logger::msgHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    Logger* logger = liveLogger.loadAcquire();
    if (!logger) {
        writeToStderr(qFormatLogMessage(type, context, message));
        return;
    }
    logger->log(type, context, message);
}

void Logger::log(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const QString text = qFormatLogMessage(type, context, message);
    const NestingGuard guard;
    if (guard.tooDeep()) {
        writeToStderr(text);
        return;
    }
    QMutexLocker locker(&m_lock);
    writeToFile(text);
    m_console << text;
    m_console.flush();
}

void Logger::writeToFile(const QString& text)
{
    QMutexLocker locker(&m_lock);
    // Writing through a closed file would raise a warning, which would land here again.
    if (!m_logFile.isOpen())
        return;
    m_fileStream << text;
    m_fileStream.flush();
    Q_EMIT logUpdated();
}

void Logger::scheduleForWriting(const QString& text)
{
    writeToFile(text);
}

QString Logger::currentLog()
{
    QMutexLocker locker(&m_lock);
    if (!m_logFile.isOpen())
        return {};
    m_fileStream.flush();
    QTextStream reader(&m_logFile);
    reader.setCodec("UTF-8");
    reader.seek(0);
    const QString content = reader.readAll();
    // Later writes must append, whatever the reader left behind.
    m_logFile.seek(m_logFile.size());
    return content;
}

QString Logger::currentLogName()
{
    QMutexLocker locker(&m_lock);
    return m_logPath.isEmpty() ? QString() : QFileInfo(m_logPath).fileName();
}

void Logger::shutdown()
{
    QMutexLocker locker(&m_lock);
    if (!m_logFile.isOpen())
        return;
    m_fileStream.flush();
    m_logFile.close();
}

void Logger::cleanupPastLogs()
{
    const QDateTime now = QDateTime::currentDateTime();
    const QStringList names = logDir.entryList(QDir::Files | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        const QDateTime started = logFileTime(name);
        if (started.isValid() && started.daysTo(now) > 30)
            logDir.remove(name);
    }
}
