// The program as its users start it: the built executable run with a private HOME and data and
// configuration folders, driven over its command line, its output, signals and a real client.

#include "appoptions.h"
#include "support/pushsubscription.h"

#include "connection/pusheventsclient.h"
#include "core/server.h"
#include "foundation/cryptoutil.h"
#include "protocol/authdata.h"
#include "protocol/pushevent.h"
#include "session/client.h"
#include "session/orvosession.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSslCertificate>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <memory>

#include <signal.h>

using namespace AppServer;

namespace {

// Runs the built server as a child process with its home, data and configuration folders
// redirected, and judges it by exit codes, output, files and a real client connection. Program
// wraps the process: start() launches it, waitForListening() blocks until the address is
// announced, and terminate() or finish() collects the exit code. Peer connects over TLS and makes
// one request, while dumpRows() takes a snapshot of the database so that two runs can be compared.
// The option and password tests call AppOptions directly, without a process.
const QRegularExpression ListeningLine(QStringLiteral("^Veltrane server listening on (.+)$"),
                                       QRegularExpression::MultilineOption);

// One run of the program in the private folders of home.
class Program
{
public:
    // The environment must be complete before start(), because a process gets its copy when it is
    // launched. Everything else is inherited from the test's own environment.
    explicit Program(const QString& home)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
        // With both display variables gone the program finds no display even on a desktop machine,
        // which the "no display" row of accountMode() relies on.
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        m_process.setProcessEnvironment(env);
    }

    ~Program()
    {
        // A failure that involved the program is explained by what it said.
        if (QTest::currentTestFailed())
            qWarning().noquote() << describe();
        // A failed check returns from the test at once, so the process may still be running here.
        // Killing comes after describe(), which would otherwise report the kill as a crash.
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    // Does not wait for the launch. A program that cannot be started shows up later, as an empty
    // text from waitForListening() or -1 from finish().
    void start(const QStringList& arguments) { m_process.start(QStringLiteral(VELTRANE_PROGRAM), arguments); }

    // The text after "listening on", or empty when the program ended or took too long.
    QString waitForListening(int timeoutMs = 30000)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < timeoutMs) {
            // Reading empties the process's buffer, so the pieces are collected in m_stdout, where
            // standardOutput() finds them again.
            m_stdout += m_process.readAllStandardOutput();
            // The whole text is searched on each round because the line may follow other output.
            // The multiline option lets ^ and $ match at line breaks instead of only at the ends
            // of the text.
            const QRegularExpressionMatch match = ListeningLine.match(QString::fromUtf8(m_stdout));
            if (match.hasMatch())
                return match.captured(1).trimmed();
            // Checked after the reading and matching, so a line written just before the program
            // ended is still found.
            if (m_process.state() == QProcess::NotRunning)
                return QString();
            // Waits for output, not for time: returns as soon as the program writes.
            m_process.waitForReadyRead(200);
        }
        return QString();
    }

    // Sends SIGTERM and waits; the exit code, or -1 when the program crashed or did not end.
    int terminate()
    {
        ::kill(pid_t(m_process.processId()), SIGTERM);
        // An exit code of 0 proves that the program handles the signal itself: a process killed by
        // an unhandled SIGTERM counts as a crash in QProcess and gives -1 here.
        return finish();
    }

    // Call it once for each run: waitForFinished() also returns false for a process already known
    // to have ended, so a second call would give -1 whatever the exit code was.
    int finish()
    {
        if (!m_process.waitForFinished(30000) || m_process.exitStatus() != QProcess::NormalExit)
            return -1;
        return m_process.exitCode();
    }

    // Everything the program wrote so far; kept for the report of a failure.
    QString standardError()
    {
        // Appending to the member lets a caller ask repeatedly and get the full text each time,
        // though the process hands out each byte only once.
        m_stderr += m_process.readAllStandardError();
        return QString::fromUtf8(m_stderr);
    }
    QString standardOutput()
    {
        m_stdout += m_process.readAllStandardOutput();
        return QString::fromUtf8(m_stdout);
    }

    // How the program ended and the end of what it wrote.
    QString describe()
    {
        // The state is asked first, since the exit status and exit code mean something only after
        // the process has ended.
        const QString end = m_process.state() != QProcess::NotRunning ? QStringLiteral("still running")
                : m_process.exitStatus() == QProcess::CrashExit
                ? QStringLiteral("crashed")
                : QStringLiteral("exit code %1").arg(m_process.exitCode());
        // Only the tail of each stream is kept, as the reason for an ending stands there. All four
        // values go into one arg() call, so a "%1" inside the program's output is not taken for a
        // placeholder.
        return QStringLiteral("Program %1 (%2); standard error:\n%3\nstandard output:\n%4")
                .arg(m_process.arguments().join(QLatin1Char(' ')), end, standardError().right(20000),
                     standardOutput().right(8000));
    }

private:
    QProcess m_process;
    QByteArray m_stdout;
    QByteArray m_stderr;
};

// Has to agree with the XDG_DATA_HOME that Program sets; the two folders below it are the
// organisation's and the application's.
QString dataLocation(const QString& home)
{
    return home + QStringLiteral("/data/HalvernQuay/Veltrane");
}

QString configLocation(const QString& home)
{
    return home + QStringLiteral("/config/HalvernQuay/Veltrane");
}

// A port nobody listens on right now.
quint16 freePort()
{
    QTcpServer probe;
    // Port 0 lets the system pick. The probe gives the port up when the function returns, so the
    // server can then bind it.
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Every row of every table as "table|v1|v2|...", sorted.
QStringList dumpRows(const QString& path)
{
    QStringList rows;
    // Qt keeps connections in a global table by name; a fresh name keeps the calls of one test
    // apart.
    const QString name = QUuid::createUuid().toString();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        // A file that does not open yields an empty list and no error, so callers must check that
        // there are rows.
        if (db.open()) {
            QSqlQuery tables(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"), db);
            QStringList names;
            while (tables.next())
                names << tables.value(0).toString();
            for (const QString& table : qAsConst(names)) {
                // The quotes keep table names valid that are SQL keywords or hold unusual
                // characters.
                QSqlQuery query(QStringLiteral("SELECT * FROM \"%1\"").arg(table), db);
                while (query.next()) {
                    QStringList values{ table };
                    for (int i = 0; i < query.record().count(); ++i)
                        values << query.value(i).toString();
                    rows << values.join(QLatin1Char('|'));
                }
            }
        }
    }
    // Needs the block above: the database handle and its queries must be destroyed first, or Qt
    // warns that the connection is still in use.
    QSqlDatabase::removeDatabase(name);
    // Without ORDER BY, SQLite promises no row order; sorting makes two dumps comparable.
    rows.sort();
    return rows;
}

// A client connection logged in as the administrator with the "no password" value.
struct Peer
{
    explicit Peer(quint16 port)
    {
        *session.authData() = AuthData(QStringLiteral("admin"), CryptoUtil::makePassHash(QString()));
        // Set before the connection is opened, so that the certificate is known when the TLS
        // handshake checks the server.
        session.setTrustedCertificates(QSslCertificate::fromPath(QStringLiteral(":/ssl/res/server.crt")));
        session.connection(OrvoSession::Main)->connectToHostSsl(QStringLiteral("127.0.0.1"), port);
    }

    // One real request answered: a push subscription confirmed by the server.
    bool served()
    {
        // Polls until the session hands out a client. qWaitFor() runs the event loop meanwhile,
        // without which the connection would make no progress.
        if (!QTest::qWaitFor([this] { return session.createClient<PushEventsClient>(OrvoSession::Main) != nullptr; },
                             10000))
            return false;
        return subscribeAll(session, {PushEvent::makeId(QStringLiteral("UserServer"), QStringLiteral("Any"),
                                                        QStringLiteral("Changed"))});
    }

    OrvoSession session;
};

} // namespace

// Each test that starts the program makes its own temporary home, so no test finds data left by
// another.
class TestVeltraneProgram : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void options();
    void decodePassword_data();
    void decodePassword();
    void version_data();
    void version();
    void refused_data();
    void refused();
    void accountMode_data();
    void accountMode();
    void serverOnlyLifecycle();
    void startErrorEndsRun();
};

void TestVeltraneProgram::initTestCase()
{
    Server::libInit();
}

void TestVeltraneProgram::options()
{
    const QStringList expected{ "noserver",       "barebones",     "cfgpath",     "serveronly", "remotedesktop",
                                "opengles",       "serverui",      "resetpasswords", "server",  "accountId",
                                "accountName",    "webAccountName", "webAccountPass", "webAccountBaseUrl",
                                "version",        "autostart",     "minimized" };
    // List comparison includes the order, so a new option has to be added to the expected list at
    // the place where AppOptions reports it.
    QCOMPARE(AppOptions().optionNames(), expected);

    // The scans work on raw arguments: the option is found at the last index, behind an unrelated
    // option with its value, and with two dashes as well as one.
    const char* const argv[] = { "/opt/x/Veltrane", "-accountId", "a", "--opengles" };
    QVERIFY(AppOptions::scanOpenGles(4, argv));
    QVERIFY(!AppOptions::scanServerOnly(4, argv));
    // Here the option stands at index 0, so the scan must not skip the first entry as the
    // program's name.
    const char* const serverOnly[] = { "-serveronly" };
    QVERIFY(AppOptions::scanServerOnly(1, serverOnly));
}

void TestVeltraneProgram::decodePassword_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("password");
    QTest::newRow("absent") << QString() << QString();
    QTest::newRow("plain") << QStringLiteral("c2VjcmV0") << QStringLiteral("secret");
    // The ü takes two bytes in UTF-8, so reading the decoded bytes as Latin-1 would give five
    // characters instead of four.
    QTest::newRow("utf-8") << QStringLiteral("R3LDvG4=") << QStringLiteral("Grün");
    QTest::newRow("cut at NUL") << QStringLiteral("YWIAY2Q=") << QStringLiteral("ab");
}

void TestVeltraneProgram::decodePassword()
{
    QFETCH(QString, option);
    QFETCH(QString, password);
    QCOMPARE(AppOptions::decodePassword(option), password);
}

void TestVeltraneProgram::version_data()
{
    QTest::addColumn<QString>("option");
    QTest::newRow("double dash") << QStringLiteral("--version");
    QTest::newRow("single dash") << QStringLiteral("-version");
}

void TestVeltraneProgram::version()
{
    QFETCH(QString, option);
    QTemporaryDir home;
    Program program(home.path());
    // With -serveronly added, a program that overlooked the version option would go on to run as a
    // server, and finish() would time out with -1.
    program.start({ option, QStringLiteral("-serveronly") });
    QCOMPARE(program.finish(), 0);
    // Compares the entire output, so even a line break after the number would fail. The digits are
    // those of 0x01070500 without the leading zero.
    QCOMPARE(program.standardOutput(), QStringLiteral("1070500"));
    // Nothing of the start-up after the command line ran.
    QVERIFY(!QFileInfo::exists(dataLocation(home.path())));
    QVERIFY(!QFileInfo::exists(configLocation(home.path())));
}

void TestVeltraneProgram::refused_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    // This message names the option without its dashes, while the one for a missing value repeats
    // it as typed.
    QTest::newRow("unknown option") << QStringList{ "-serveronly", "--bogus" } << "Unknown option 'bogus'.";
    QTest::newRow("missing value") << QStringList{ "-serveronly", "-cfgpath" } << "Missing value after '-cfgpath'.";
    QTest::newRow("account id as path") << QStringList{ "-serveronly", "-accountId", "../escape" }
                                        << "the account id may only hold letters";
}

void TestVeltraneProgram::refused()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    QTemporaryDir home;
    Program program(home.path());
    program.start(arguments);
    QCOMPARE(program.finish(), 1);
    QVERIFY2(program.standardError().contains(message), qPrintable(message));
    // The account id becomes a folder below the data location, so "../escape" would lead from
    // data/HalvernQuay/Veltrane to data/HalvernQuay/escape.
    QVERIFY(!QFileInfo::exists(home.path() + QStringLiteral("/data/HalvernQuay/escape")));
    // No database means that the arguments were refused before any storage was set up.
    QVERIFY(!QFileInfo::exists(dataLocation(home.path()) + QStringLiteral("/orvo.db3")));
}

void TestVeltraneProgram::accountMode_data()
{
    QTest::addColumn<bool>("serverOnly");
    QTest::newRow("-serveronly") << true;
    // Without a display and without the desktop client the headless road is taken instead.
    QTest::newRow("no display") << false;
}

void TestVeltraneProgram::accountMode()
{
    QFETCH(bool, serverOnly);
    QTemporaryDir home;
    // The id also names the local socket, so a random part keeps simultaneous runs apart. The
    // Id128 form has no braces or hyphens, which leaves 12 plain hexadecimal digits.
    const QString id = QStringLiteral("acc_%1").arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
    QStringList arguments{ "-accountId", id, "-accountName", "owner@example.org" };
    if (serverOnly)
        arguments.prepend(QStringLiteral("-serveronly"));

    // The host that the account's links name, as the vendor's server.cfg sets it for its accounts.
    QVERIFY(QDir().mkpath(configLocation(home.path())));
    // No -cfgpath is passed in this test, so the program has to find the file in its default
    // configuration folder. That folder must exist already, because QFile creates none.
    QFile cfg(configLocation(home.path()) + QStringLiteral("/server.cfg"));
    QVERIFY(cfg.open(QIODevice::WriteOnly));
    cfg.write(R"({"publishHost": "links.example.org"})");
    cfg.close();

    Program program(home.path());
    program.start(arguments);
    QCOMPARE(program.waitForListening(), QStringLiteral("local socket ") + id);
    QCOMPARE(program.terminate(), 0);
    // Read after the end of the process, when all of its output has arrived. The message must
    // appear in the "no display" row and must be absent with -serveronly.
    QCOMPARE(program.standardError().contains(QStringLiteral("no display found")), !serverOnly);
    // Read at the start, it is still there after the end.
    QVERIFY(cfg.open(QIODevice::ReadOnly));
    QCOMPARE(QJsonDocument::fromJson(cfg.readAll()).object().value(QStringLiteral("publishHost")).toString(),
             QStringLiteral("links.example.org"));

    const QString location = dataLocation(home.path());
    // The database, the files and the logs are separated by account id, whereas the archive folder
    // lies directly in the data location.
    for (const QString& path : { location + "/" + id + "/orvo.db3", location + "/" + id + "/files",
                                 location + "/archive", location + "/logs/" + id })
        QVERIFY2(QFileInfo::exists(path), qPrintable(path));
}

void TestVeltraneProgram::serverOnlyLifecycle()
{
    QTemporaryDir home;
    QTemporaryDir configDir;
    const quint16 port = freePort();
    const QString cfgPath = configDir.filePath(QStringLiteral("server.cfg"));
    {
        // The block closes the file, which writes out its buffer before the program starts and
        // reads it.
        QFile cfg(cfgPath);
        QVERIFY(cfg.open(QIODevice::WriteOnly));
        cfg.write(QJsonDocument(QJsonObject{ { QStringLiteral("port"), port } }).toJson());
    }
    const QStringList arguments{ "-serveronly", "-cfgpath", cfgPath, "-webAccountPass", "c2VjcmV0LXB3" };
    const QString dbPath = dataLocation(home.path()) + QStringLiteral("/orvo.db3");

    Program first(home.path());
    first.start(arguments);
    // The port in this line comes from the file, so a match proves that -cfgpath was followed.
    QCOMPARE(first.waitForListening(), QStringLiteral("0.0.0.0:%1").arg(port));
    QVERIFY(QFileInfo::exists(dbPath));
    {
        // The block ends this client's connection before the next one is made.
        Peer peer(port);
        QVERIFY(peer.served());
    }
    // Still serving after its last client left; stopped with a client connected.
    Peer peer(port);
    QVERIFY(peer.served());
    // The file is removed while the server runs, so the one read below can only have been written
    // by the program at its end.
    QVERIFY(QFile::remove(cfgPath));
    QCOMPARE(first.terminate(), 0);
    // The web-account password is a secret: not in the output, not in the log.
    const QString output = first.standardOutput() + first.standardError();
    // Looked for in both forms, decoded as the program uses it and encoded as it stood on the
    // command line.
    QVERIFY(!output.contains(QStringLiteral("secret-pw")));
    QVERIFY(!output.contains(QStringLiteral("c2VjcmV0LXB3")));

    // Saved after the event loop.
    QFile cfg(cfgPath);
    QVERIFY(cfg.open(QIODevice::ReadOnly));
    const QByteArray savedCfg = cfg.readAll();
    QCOMPARE(QJsonDocument::fromJson(savedCfg).object().value(QStringLiteral("port")).toInt(), int(port));
    // Closed so that the same object can be opened again below and read what the second run saved.
    cfg.close();

    const QStringList rows = dumpRows(dbPath);
    // Guards the comparison below: if the database could not be read, both dumps would be empty
    // and would agree.
    QVERIFY(!rows.isEmpty());
    Program second(home.path());
    second.start(arguments);
    QCOMPARE(second.waitForListening(), QStringLiteral("0.0.0.0:%1").arg(port));
    QCOMPARE(second.terminate(), 0);
    // A restart on existing data must neither add nor change a row, for example by creating its
    // initial records a second time.
    QCOMPARE(dumpRows(dbPath), rows);
    QVERIFY(cfg.open(QIODevice::ReadOnly));
    QCOMPARE(cfg.readAll(), savedCfg);
}

void TestVeltraneProgram::startErrorEndsRun()
{
    // Stays open until the test returns, so the port is taken during the program's whole run.
    QTcpServer holder;
    QVERIFY(holder.listen(QHostAddress::Any, 0));
    QTemporaryDir home;
    const QString cfgPath = home.filePath(QStringLiteral("server.cfg"));
    QFile cfg(cfgPath);
    QVERIFY(cfg.open(QIODevice::WriteOnly));
    cfg.write(QJsonDocument(QJsonObject{ { QStringLiteral("port"), int(holder.serverPort()) } }).toJson());
    cfg.close();

    Program program(home.path());
    program.start({ "-serveronly", "-cfgpath", cfgPath });
    // A headless server that cannot listen ends instead of idling unreachable.
    QCOMPARE(program.finish(), 1);
    // Refused arguments also end with exit code 1; the message shows that it was the start of the
    // server that failed.
    QVERIFY(program.standardError().contains(QStringLiteral("the server could not start")));
}

// Creates a QCoreApplication, which gives Peer an event loop but needs no display.
QTEST_GUILESS_MAIN(TestVeltraneProgram)
#include "tst_veltraneprogram.moc"
