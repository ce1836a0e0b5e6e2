// The event editor with its real controller and backend against the real server, as Gina Rauch
// uses it: a weekly series typed into the editor and read back from the calendar's iCalendar
// export by python3-icalendar, input that cannot be saved, Escape, a save the server fails, a
// read-only event and the names every control carries. The cases are in tst_eventeditor.qml
// beside this file; "serverState" reads what the server holds and makes its statements fail.

#include "support/calendaraccount.h"
#include "support/failnextfunction.h"
#include "support/serverpeer.h"
#include "support/serverquicktestprogram.h"
#include "support/testmodule.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QProcess>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QtQuickTest>

#include <memory>

namespace {
const QString Faults = QStringLiteral("EventEditorFaults");
constexpr int ReaderTimeout = 30000;
} // namespace

class ServerState : public QObject
{
    Q_OBJECT

public:
    ServerState(TaskServerFixture& fixture, OrvoSession& session)
        : m_fixture(fixture)
        , m_session(session)
        , m_reader(ServerPeer::forUser(fixture.server(), QStringLiteral("gina"), TaskAccount::password()))
    {
        if (!m_reader->waitConnected())
            qFatal("the export reader did not log in");
    }

    // The guid of the live event of that name; empty for none.
    Q_INVOKABLE QString eventNamed(const QString& name) const { return CalendarAccount(m_fixture).eventNamed(name); }

    // The next count statements containing fragment that the user's connection runs fail; a
    // count of 0 ends it. The server's answer code, 0 when it was taken.
    Q_INVOKABLE int failNextStatements(const QString& fragment, int count)
    {
        return ServerPeer::askOn(m_session, Faults, QStringLiteral("FailNext"),
                                 {{QStringLiteral("fragment"), fragment}, {QStringLiteral("count"), count}})
            .code;
    }

    // The calendar's "ical" read over a connection of the user's own, as an outside calendar
    // program reads it (the window's connection stays the editor's), parsed by python3-icalendar: the
    // events with their occurrences between the window's bounds ("yyyyMMddThhmmss", UTC); an
    // empty object when it could not be read.
    Q_INVOKABLE QJsonObject icalDocument(const QString& calendarGuid, const QString& from, const QString& to) const
    {
        const RawAnswer answer = m_reader->ask(
            CalendarAccount::module(), QStringLiteral("CalendarGetProperties"),
            {{QStringLiteral("guids"), QStringList{calendarGuid}}, {QStringLiteral("properties"), QStringList{"ical"}}});
        QString ical;
        for (const QVariant& object : answer.data.value(QStringLiteral("objects")).toList()) {
            if (object.toMap().value(QStringLiteral("guid")).toString() == calendarGuid)
                ical = object.toMap().value(QStringLiteral("ical")).toString();
        }
        if (ical.isEmpty()) {
            qWarning() << "no ical for" << calendarGuid << answer.code;
            return {};
        }
        const QJsonObject document{{"id", "calendar"},
                                   {"ical", QString::fromLatin1(ical.toUtf8().toBase64())},
                                   {"window", QJsonArray{from, to}}};
        QProcess reader;
        reader.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-I"), QStringLiteral(ICALDOCUMENT_READER_SCRIPT)});
        reader.write(QJsonDocument(QJsonObject{{"documents", QJsonArray{document}}}).toJson(QJsonDocument::Compact));
        reader.closeWriteChannel();
        if (!reader.waitForFinished(ReaderTimeout))
            reader.kill();
        const QJsonObject result =
            QJsonDocument::fromJson(reader.readAllStandardOutput()).object().value("documents").toArray().at(0).toObject();
        if (result.isEmpty() || result.contains(QStringLiteral("error")))
            qWarning() << "python3-icalendar cannot read the export" << result << reader.readAllStandardError();
        return result;
    }

    // Visible controls under root that a person can reach but that lack an objectName or an
    // Accessible.name, as "class objectName" each.
    Q_INVOKABLE QStringList accessibilityFaults(QQuickItem* root) const
    {
        QStringList faults;
        collectFaults(root, faults);
        return faults;
    }

private:
    static void collectFaults(QQuickItem* item, QStringList& faults)
    {
        if (!item || !item->isVisible())
            return;
        static const char* const reachable[] = {"QQuickAbstractButton", "QQuickTextInput", "QQuickTextEdit",
                                                "QQuickComboBox"};
        const bool interactive =
            std::any_of(std::begin(reachable), std::end(reachable), [item](const char* name) { return item->inherits(name); });
        if (interactive && (item->objectName().isEmpty() || accessibleName(item).isEmpty()))
            faults << QStringLiteral("%1 %2").arg(QLatin1String(item->metaObject()->className()), item->objectName());
        // The text input inside a combo box belongs to it, which carries the names.
        if (item->inherits("QQuickComboBox"))
            return;
        for (QQuickItem* child : item->childItems())
            collectFaults(child, faults);
    }

    // The attached Accessible object is a QObject child of its item.
    static QString accessibleName(const QQuickItem* item)
    {
        for (QObject* child : item->children()) {
            if (qstrcmp(child->metaObject()->className(), "QQuickAccessibleAttached") == 0)
                return child->property("name").toString();
        }
        return QString();
    }

    TaskServerFixture& m_fixture;
    OrvoSession& m_session;
    std::unique_ptr<ServerPeer> m_reader;
};

class Setup : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable()
    {
        // The program's default locale for "Deutsch": the rule and the menu read German.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        m_program.fixture.setup.modules = [](QList<AppServer::ServerModule*>& modules) {
            modules.append(new TestModule(Faults, {new FailNextFunction}));
        };
        m_program.applicationAvailable(QStringLiteral("gina"));
        m_state = std::make_unique<ServerState>(m_program.fixture, m_program.session());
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

QUICK_TEST_MAIN_WITH_SETUP(eventeditor, Setup)

#include "tst_eventeditor.moc"
