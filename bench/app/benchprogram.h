#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

// The program Veltrane as a child process of a benchmark, with a home of its own: every line it
// writes (stdout and stderr merged) is kept with the milliseconds since the start at which the
// benchmark read it, so that waits for a line report when it arrived. The waits run the calling
// thread's event loop, so an in-process client goes on meanwhile.
class BenchProgram
{
public:
    struct Line
    {
        double ms;
        QByteArray text;
    };

    // Where the program keeps its settings, account and sockets: all below root. Without a
    // display it takes the headless road (loopback only).
    static QProcessEnvironment environment(const QString& root, bool display)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), root);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), root + QStringLiteral("/cache"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root);
        env.insert(QStringLiteral("TMPDIR"), root);
        env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        // No secret store: the password of a run lasts for the run.
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        if (display) {
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
            env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
            // Qt's scene graph names its GL renderer once the window's first frame is prepared,
            // and logs each frame it has rendered and swapped.
            env.insert(QStringLiteral("QSG_INFO"), QStringLiteral("1"));
            env.insert(QStringLiteral("QSG_RENDER_TIMING"), QStringLiteral("1"));
        } else {
            env.remove(QStringLiteral("DISPLAY"));
            env.remove(QStringLiteral("WAYLAND_DISPLAY"));
            env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        }
        return env;
    }

    // A loopback port nobody listens on at the moment, for the program's server.cfg: the
    // machine's 1337 may be held by another run.
    static quint16 freePort()
    {
        QTcpServer probe;
        return probe.listen(QHostAddress::LocalHost) ? probe.serverPort() : 0;
    }

    // Writes {"port": port} to root/server.cfg and returns its path.
    static QString writeConfig(const QString& root, quint16 port)
    {
        const QString path = root + QStringLiteral("/server.cfg");
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(QByteArray("{\"port\": ") + QByteArray::number(port) + "}\n");
        return path;
    }

    BenchProgram()
    {
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        QObject::connect(&m_process, &QProcess::readyRead, [this] { readLines(); });
        QObject::connect(&m_process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished),
                         [this] { m_loop.quit(); });
    }

    ~BenchProgram() { stop(); }

    // A program that is not the build's own (an earlier build's copy to compare with) finds the
    // shared libraries it was built with in its own folder first.
    static QProcessEnvironment besideProgram(QProcessEnvironment env, const QString& program)
    {
        env.insert(QStringLiteral("LD_LIBRARY_PATH"), QFileInfo(program).absolutePath());
        return env;
    }

    void start(const QString& program, const QStringList& arguments, const QProcessEnvironment& env)
    {
        m_lines.clear();
        m_pending.clear();
        m_process.setProcessEnvironment(env);
        m_clock.start();
        m_process.start(program, arguments);
    }

    qint64 pid() const { return m_process.processId(); }
    double elapsedMs() const { return m_clock.nsecsElapsed() / 1e6; }

    // When the first line containing text arrived (it may have come already); -1 when none did
    // within timeoutMs or the program ended first. With earlier, the first such line after the
    // first line containing earlier.
    double waitForLine(const QByteArray& text, int timeoutMs = 60000, const QByteArray& earlier = QByteArray())
    {
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &m_loop, &QEventLoop::quit);
        limit.start(timeoutMs);
        for (;;) {
            bool after = earlier.isEmpty();
            for (const Line& line : m_lines) {
                if (after && line.text.contains(text))
                    return line.ms;
                after = after || line.text.contains(earlier);
            }
            if (!limit.isActive() || m_process.state() == QProcess::NotRunning)
                return -1;
            m_waited = text;
            m_loop.exec();
        }
    }

    // Handles events for ms milliseconds.
    void idle(int ms)
    {
        m_waited.clear();
        QElapsedTimer clock;
        clock.start();
        // Armed anew for what is left: a timer may fire a little early.
        QTimer timer;
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, &m_loop, &QEventLoop::quit);
        while (clock.elapsed() < ms) {
            timer.start(int(ms - clock.elapsed()));
            m_loop.exec();
        }
    }

    // SIGTERM (the program's orderly end), then SIGKILL after 15 s. The exit code, -1 when killed.
    int stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
        m_process.terminate();
        if (!m_process.waitForFinished(15000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
            return -1;
        }
        readLines();
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }

    // The last lines, for a failure's report.
    void printTail(int count = 30) const
    {
        const int first = std::max(0, int(m_lines.size()) - count);
        for (int i = first; i < int(m_lines.size()); ++i)
            std::fprintf(stderr, "  %8.1f ms  %s\n", m_lines[i].ms, m_lines[i].text.constData());
    }

private:
    void readLines()
    {
        const double now = elapsedMs();
        m_pending += m_process.readAll();
        int end;
        bool wanted = false;
        while ((end = m_pending.indexOf('\n')) >= 0) {
            const QByteArray text = m_pending.left(end);
            wanted = wanted || (!m_waited.isEmpty() && text.contains(m_waited));
            m_lines.push_back({now, text});
            m_pending.remove(0, end + 1);
        }
        if (wanted)
            m_loop.quit();
    }

    QProcess m_process;
    QElapsedTimer m_clock;
    QEventLoop m_loop;
    QByteArray m_pending;
    QByteArray m_waited;
    std::vector<Line> m_lines;
};
