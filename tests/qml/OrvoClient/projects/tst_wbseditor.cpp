// The work-breakdown editor over a real WbsLineTree of the project P against the real server, as
// Tilo Zweig, who may write everything and create tags: the cards, the menu's branch move, drags
// of cards and of another view's rows, reordering, refused moves and saves, duplicating, the
// text filter, the zoom keys and a tree he may not change. The cases are in tst_wbseditor.qml beside
// this file, run by QtQuickTest; "serverState" reads what the server holds.

#include "session/linetree.h"
#include "support/failnextfunction.h"
#include "support/serverpeer.h"
#include "support/serverquicktestprogram.h"
#include "support/sqlrows.h"
#include "support/testmodule.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>

#include <memory>

namespace {
const QString Faults = QStringLiteral("WbsEditorFaults");
}

// The server side of the test: labels to guids, the stored structure, and the tree's write
// access, which only its owner sets.
class ServerState : public QObject
{
    Q_OBJECT

public:
    ServerState(TaskServerFixture& fixture, OrvoSession& session)
        : m_fixture(fixture)
        , m_session(session)
    {
    }

    // The next count statements containing fragment that the user's connection runs fail; a
    // count of 0 ends it. The server's answer code, 0 when it was taken.
    Q_INVOKABLE int failNextStatements(const QString& fragment, int count)
    {
        return ServerPeer::askOn(m_session, Faults, QStringLiteral("FailNext"),
                                 {{QStringLiteral("fragment"), fragment}, {QStringLiteral("count"), count}})
            .code;
    }

    Q_INVOKABLE QString guid(const QString& label) const { return m_fixture.guid(label); }

    // The labels of the entity's stored children, sorted.
    Q_INVOKABLE QStringList children(const QString& label) const
    {
        return m_fixture.linksFrom(label, QStringLiteral("child"));
    }

    // The name of the branch the labelled entity is stored in below its project; empty for the
    // default branch.
    Q_INVOKABLE QString branchOf(const QString& label) const
    {
        // Guids are the server's own braced UUID texts: safe inside the statement.
        return m_fixture.cell(QStringLiteral("SELECT n.field_value FROM field_relative_data r"
                                             " JOIN field_relative_options o ON o.id = r.field_option_id"
                                             " JOIN entity_data c ON c.entity_id = r.field_value_id"
                                             " JOIN field_name_data n ON n.entity_id = r.field_context_id"
                                             " WHERE o.field_value = 'branch' AND c.guid = '%1'")
                                  .arg(guid(label)));
    }

    Q_INVOKABLE void setWriteAccess(QObject* tree, bool writeAccess) const
    {
        if (auto* lineTree = qobject_cast<LineTree*>(tree))
            lineTree->setWriteAccess(writeAccess);
    }

private:
    TaskServerFixture& m_fixture;
    OrvoSession& m_session;
};

class Setup : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable()
    {
        m_program.fixture.setup.modules = [](QList<AppServer::ServerModule*>& modules) {
            modules.append(new TestModule(Faults, {new FailNextFunction}));
        };
        // Branches are tags: who names a new branch needs the right to create tags.
        m_program.applicationAvailable(QStringLiteral("tilo"), [](AppServer::Database* db, TaskAccount& account) {
            // A copy takes the priority along, so the copied task needs one.
            return account.addUser(db, QStringLiteral("tilo"), {QStringLiteral("Tilo"), QStringLiteral("Zweig")},
                                   {QStringLiteral("login"), QStringLiteral("write_task"),
                                    QStringLiteral("write_project"), QStringLiteral("write_tags")})
                && SqlRows::run(db,
                                QStringLiteral("INSERT OR REPLACE INTO field_priority_data (entity_id, field_value_id)"
                                               " SELECT e.entity_id, o.id FROM entity_data e, field_priority_options o"
                                               " WHERE e.guid = ? AND o.field_value = 'normal'"),
                                {account.guid(QStringLiteral("TP"))})
                // Two tasks side by side in P's default branch, to be reordered.
                && account.addEntity(db, QStringLiteral("TP3"), TaskAccount::TaskType)
                && account.addChild(db, QStringLiteral("P"), QStringLiteral("TP3"))
                && account.addEntity(db, QStringLiteral("TP4"), TaskAccount::TaskType)
                && account.addChild(db, QStringLiteral("P"), QStringLiteral("TP4"));
        });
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

QUICK_TEST_MAIN_WITH_SETUP(wbseditor, Setup)

#include "tst_wbseditor.moc"
