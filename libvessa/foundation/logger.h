#pragma once

#include "vessa_export.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QObject>
#include <QTextStream>

// The process log: one file per run in the "logs" folder of the application's data location,
// named by the start time and opened with a system-information header. Once initialised,
// every Qt message of the process (any thread) is formatted with one message pattern,
// appended to that file and mirrored to standard output, each flushed at once.
//
// One instance per process, reached through instance(); it lives until process exit. All
// methods may be called from any thread. logUpdated() is emitted in the writing thread while
// the internal lock is held, so receivers in other threads must use queued connections and
// receivers in the writing thread must not block on another thread that logs.
//
// Messages that arrive after shutdown() are still mirrored to standard output but no longer
// reach the file; messages that arrive after the logger has been destroyed go to standard
// error. A message raised from inside the writing of a message (for example by a receiver of
// logUpdated()) is written too, but only a few levels deep; deeper ones go to standard error.
class VESSA_EXPORT Logger : public QObject
{
    Q_OBJECT

public:
    // Name of the log folder below the application's data location.
    static const QString LogDirName;
    // Date-time pattern of a log file name. A second run started in the same second gets
    // "_2", "_3", ... before ".log"; cleanupPastLogs() understands both forms.
    static const QString LogTimeFormat;

    static Logger* instance();

    ~Logger() override;

    // Opens the log file of this run in "logs" (or in "logs/<subFolder>" when subFolder is
    // not empty), deletes old log files of that folder and installs the message handling.
    // Folders created here are private to the user (0700) and so is the file (0600). An
    // existing file is never truncated or reused. Calling it again closes the current file
    // first and starts a new one. When the file cannot be created a warning is emitted and
    // messages keep their current handling.
    void initialize(const QString& subFolder);

    // The handler installed with qInstallMessageHandler(); forwards to log().
    static void msgHandler(QtMsgType type, const QMessageLogContext& context, const QString& message);

    void log(QtMsgType type, const QMessageLogContext& context, const QString& message);

    // Appends text to the log file as it is (no line feed added); not mirrored to stdout.
    void scheduleForWriting(const QString& text);

    // The whole log file of this run; empty while no log file is open.
    Q_INVOKABLE QString currentLog();
    // The file name of this run's log without its folder; empty before initialize().
    Q_INVOKABLE QString currentLogName();

    // Closes the log file; later messages only reach standard output.
    void shutdown();

    // Deletes the log files of logDir (not of its sub-folders) whose name lies more than 30
    // calendar days before today. Files whose name is not a log file name stay.
    void cleanupPastLogs();

    // The folder of the log file; the current directory until initialize() runs. Read by
    // other parts; change it only while no other thread uses the logger.
    QDir logDir;

Q_SIGNALS:
    void logUpdated();

private:
    Logger();
    Q_DISABLE_COPY(Logger)

    bool openNewLogFile(const QString& basePath);
    void writeHeader();
    void writeToFile(const QString& text);

    QMutex m_lock { QMutex::Recursive };
    QFile m_logFile;
    QTextStream m_console;
    QTextStream m_fileStream;
    QString m_logPath;
};
