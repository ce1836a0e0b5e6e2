// Sharing Gina's calendar through the calendar list's share dialog, against the real server:
// "Kalender freigeben" and "Speichern" store the record and relate the calendar to it; reopened,
// the link is fetched and copied; the account command channel's "/orvo/published" serves the
// calendar's text for the token the link carries (decoded by python3), which python3-icalendar
// reads as a calendar; the log holds neither token, link nor content. The cases are in
// tst_calendarshareview.qml; "serverState" is the outside view.

#include "core/localserver.h"
#include "core/server.h"
#include "core/serverconfig.h"
#include "core/sessionproxy.h"
#include "support/accountcommandpeer.h"
#include "support/calendaraccount.h"
#include "support/messagecapture.h"
#include "support/serverpeer.h"
#include "support/serverquicktestprogram.h"
#include "support/testserver.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QProcess>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQuickTest>

#include <memory>

namespace {

// The link's last path part: base64url of a four-byte length and the zlib-packed JSON.
const char* const LinkReader = R"(
import base64, struct, sys, zlib
data = base64.urlsafe_b64decode(sys.argv[1])
(size,) = struct.unpack(">I", data[:4])
body = zlib.decompress(data[4:])
assert len(body) == size, "length prefix"
sys.stdout.write(body.decode("utf-8"))
)";

} // namespace

class ServerState : public QObject
{
    Q_OBJECT

public:
    explicit ServerState(ServerQuickTestProgram& program)
        : m_program(program)
    {
    }

    Q_INVOKABLE QString guidOf(const QString& label) const { return m_program.fixture.guid(label); }
    Q_INVOKABLE QString calendarOf(const QString& label) const
    {
        return CalendarAccount(m_program.fixture).calendarOf(label);
    }

    // What the vendor's web host gets for a token: the published content, or "" when refused.
    // Only a server of an account listens on the command channel, and such a server takes no
    // TCP logins: one is started on the same database for this question alone.
    Q_INVOKABLE QString served(const QString& token) const
    {
        QTemporaryDir socketDir;
        const QByteArray tmpdir = qgetenv("TMPDIR");
        // The account's command socket is named in the temporary folder: the test's own.
        qputenv("TMPDIR", socketDir.path().toUtf8());
        TestServer host;
        const bool prepared = host.prepare();
        if (prepared) {
            host.server()->config()->m_dbLocation = m_program.fixture.path();
            host.server()->config()->m_accountId = QStringLiteral("acc");
        }
        const bool started = prepared && host.start();
        qputenv("TMPDIR", tmpdir);
        if (!started)
            return QStringLiteral("no account server");
        const QString socket = host.server()->sessionProxy()->commandSocketServer()->fullServerName();
        QByteArray report;
        const QJsonObject reply =
            AccountCommandPeer::send(socket, QStringLiteral("/orvo/published"), {{"token", token}}, &report);
        if (!reply.value(QStringLiteral("success")).toBool())
            return QString();
        return reply.value(QStringLiteral("result")).toObject().value(QStringLiteral("content")).toString();
    }

    // The JSON text python3 decodes from the link's last path part.
    Q_INVOKABLE QString decodedLink(const QString& link) const
    {
        QProcess process;
        process.start(QStringLiteral("/usr/bin/python3"),
                      {QStringLiteral("-I"), QStringLiteral("-c"), QString::fromLatin1(LinkReader),
                       link.section(QLatin1Char('/'), -1)});
        if (!QTest::qWaitFor([&process] { return process.state() == QProcess::NotRunning; }, 20000))
            process.kill();
        return QString::fromUtf8(process.readAllStandardOutput());
    }

    // The summaries of the events python3-icalendar reads from an iCalendar text, or "error: ..."
    // when it cannot read it: the served text is a calendar other programs can subscribe to.
    Q_INVOKABLE QStringList icalSummaries(const QString& ical) const
    {
        const QJsonObject document{{"id", "served"}, {"ical", QString::fromLatin1(ical.toUtf8().toBase64())}};
        QProcess reader;
        reader.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral("-I"), QStringLiteral(ICALDOCUMENT_READER_SCRIPT)});
        reader.write(QJsonDocument(QJsonObject{{"documents", QJsonArray{document}}}).toJson(QJsonDocument::Compact));
        reader.closeWriteChannel();
        if (!QTest::qWaitFor([&reader] { return reader.state() == QProcess::NotRunning; }, 20000))
            reader.kill();
        const QJsonObject read =
            QJsonDocument::fromJson(reader.readAllStandardOutput()).object().value("documents").toArray().at(0).toObject();
        if (read.isEmpty() || read.contains(QStringLiteral("error")))
            return {QStringLiteral("error: ") + read.value(QStringLiteral("error")).toString()
                    + QString::fromUtf8(reader.readAllStandardError())};
        QStringList summaries;
        for (const QJsonValue& event : read.value(QStringLiteral("events")).toArray())
            summaries << event.toObject().value(QStringLiteral("summary")).toString();
        return summaries;
    }

    Q_INVOKABLE QString clipboardText() const { return QGuiApplication::clipboard()->text(); }

    // The account id "-accountId" gives a server: links name it. The server of the test has none,
    // as the desktop's own; set between requests, so no session thread reads it meanwhile.
    Q_INVOKABLE void nameAccount(const QString& id) const
    {
        m_program.fixture.server().server()->config()->m_accountId = id;
    }

    // Every Qt message from now on is kept, not printed, until captured() hands them over.
    Q_INVOKABLE void captureLog() { m_capture = std::make_unique<MessageCapture>(); }
    Q_INVOKABLE QString captured()
    {
        const QString text = m_capture ? m_capture->text() : QString();
        m_capture.reset();
        return text;
    }

private:
    ServerQuickTestProgram& m_program;
    std::unique_ptr<MessageCapture> m_capture;
};

class Setup : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable()
    {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        if (qEnvironmentVariableIsEmpty("VELTRANE_PYTHON3"))
            qputenv("VELTRANE_PYTHON3", "/usr/bin/python3");
        if (qEnvironmentVariableIsEmpty("VELTRANE_ACCOUNTCOMMAND"))
            qputenv("VELTRANE_ACCOUNTCOMMAND", ACCOUNT_COMMAND_SCRIPT);
        m_program.applicationAvailable(QStringLiteral("gina"));
        // Gina's own calendar exists on the server once she saved an event into it.
        const RawAnswer saved = ServerPeer::askOn(
            m_program.session(), CalendarAccount::module(), QStringLiteral("CalendarSaveEvent"),
            {{"tgtEvent", CalendarRecords::eventRecord({{"guid", CalendarRecords::newGuid()},
                                                        {"class", "currentUser"},
                                                        {"name", "Gina Rauch"}},
                                                       "Freigegebene Planung",
                                                       "2027-03-10T08:00:00Z", "2027-03-10T09:00:00Z")},
             {"srcEvent", QVariantMap()}});
        if (saved.code != 0)
            qFatal("no event saved");
        m_state = std::make_unique<ServerState>(m_program);
    }

    void qmlEngineAvailable(QQmlEngine* engine)
    {
        m_program.qmlEngineAvailable(engine);
        engine->rootContext()->setContextProperty(QStringLiteral("serverState"), m_state.get());
    }

    void cleanupTestCase()
    {
        m_state.reset();
        m_program.cleanupTestCase();
    }

private:
    ServerQuickTestProgram m_program;
    std::unique_ptr<ServerState> m_state;
};

QUICK_TEST_MAIN_WITH_SETUP(calendarshareview, Setup)

#include "tst_calendarshareview.moc"
