// The quick input of the active tasks page as Anna Berg uses it, with the program's
// registrations and context properties on a session logged in to a real server: a task typed
// with a tag and created in P. Carla Ott, who may not write tasks, is offered no input. The cases
// are in tst_quicktaskcreation.qml beside this file, run by QtQuickTest.

#include "contextproperties.h"
#include "qmlregistration.h"
#include "support/desktopsession.h"
#include "support/polishloopwatch.h"
#include "support/privateuserfolders.h"
#include "support/taskeditorusers.h"
#include "support/taskserverfixture.h"

#include <QPointer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QtQuickTest>

#include <map>
#include <memory>

// What the view cannot see: the account's guids and the rows the server stored.
class QuickFixture : public QObject
{
    Q_OBJECT

public:
    QuickFixture(TaskServerFixture& fixture, std::map<QString, std::unique_ptr<DesktopSession>>& users)
        : m_fixture(fixture)
        , m_users(users)
    {
    }

    // An instance of component below parent whose "orvoSession" is the labelled user's logged-in
    // session instead of Anna's; null for a user without one. destroyCreated() ends it.
    Q_INVOKABLE QQuickItem* createAs(const QString& user, QQmlComponent* component, QQuickItem* parent)
    {
        const auto found = m_users.find(user);
        if (found == m_users.end() || !component || !parent)
            return nullptr;
        auto* context = new QQmlContext(component->creationContext());
        context->setContextProperty(QStringLiteral("orvoSession"), &found->second->session);
        QObject* object = component->beginCreate(context);
        auto* item = qobject_cast<QQuickItem*>(object);
        if (item)
            item->setParentItem(parent);
        component->completeCreate();
        if (!item) {
            delete object;
            delete context;
            return nullptr;
        }
        QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
        context->setParent(item);
        m_created.append(item);
        return item;
    }

    Q_INVOKABLE void destroyCreated()
    {
        for (const QPointer<QQuickItem>& item : qAsConst(m_created))
            delete item.data();
        m_created.clear();
    }

    Q_INVOKABLE QString guid(const QString& label) const { return m_fixture.guid(label); }

    // The stored tasks of that name, each as "<parent project label>|<tag names, sorted>".
    Q_INVOKABLE QStringList storedTasks(const QString& name) const
    {
        QStringList tasks;
        // name is one of the test's own task names, free of quotes; guids are braced UUIDs.
        for (const QString& task : m_fixture.shell(
                 QStringLiteral("SELECT e.guid FROM entity_data e JOIN field_name_data n USING (entity_id)"
                                " JOIN types_entity t ON t.id = e.entity_type"
                                " WHERE t.entity_type = 'task' AND n.field_value = '%1'")
                     .arg(name))) {
            const QString parent = m_fixture.cell(
                QStringLiteral("SELECT p.guid FROM field_relative_data r JOIN entity_data p ON p.entity_id ="
                               " r.entity_id JOIN entity_data c ON c.entity_id = r.field_value_id"
                               " JOIN field_relative_options o ON o.id = r.field_option_id"
                               " WHERE c.guid = '%1' AND o.field_value = 'child'")
                    .arg(task));
            QStringList tags = m_fixture.shell(
                QStringLiteral("SELECT n.field_value FROM field_tag_data t JOIN entity_data o ON o.entity_id ="
                               " t.entity_id JOIN entity_data g ON g.entity_id = t.field_value_id AND g.deleted = 0"
                               " JOIN field_name_data n ON n.entity_id = g.entity_id WHERE o.guid = '%1'")
                    .arg(task));
            tags.sort();
            tasks << m_fixture.account.labelOf(parent) + QLatin1Char('|') + tags.join(QLatin1Char(','));
        }
        return tasks;
    }

    Q_INVOKABLE QString taskGuid(const QString& name) const
    {
        return m_fixture.cell(QStringLiteral("SELECT e.guid FROM entity_data e JOIN field_name_data n"
                                             " USING (entity_id) WHERE n.field_value = '%1'")
                                  .arg(name));
    }

private:
    TaskServerFixture& m_fixture;
    std::map<QString, std::unique_ptr<DesktopSession>>& m_users;
    QList<QPointer<QQuickItem>> m_created;
};

class Setup : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable()
    {
        usePrivateUserFolders(m_dir.path());
        registerObjectTypes();
        registerSemanticTypes();
        m_fixture.setup.sessions = QStringList{QStringLiteral("admin")};
        if (!m_fixture.start(addTaskEditorUsers))
            qFatal("the task server did not start");
        // Only the administrator makes tags; Anna attaches an existing one.
        const QVariantList tags{QVariantMap{{"name", "kunde"}}};
        if (m_fixture.peer("admin").ask("TagServer", "TagSave", {{"guid", m_fixture.guid("marker")}, {"tags", tags}}).code
            != 0)
            qFatal("the tag was not made");
        for (const QString& user : {QStringLiteral("aberg"), QStringLiteral("cott")}) {
            auto desktop = std::make_unique<DesktopSession>();
            desktop->useAccount(m_fixture.server(), user, TaskAccount::password());
            if (!desktop->login())
                qFatal("%s could not log in", qPrintable(user));
            m_users[user] = std::move(desktop);
        }
        m_quickFixture = std::make_unique<QuickFixture>(m_fixture, m_users);
    }

    void qmlEngineAvailable(QQmlEngine* engine)
    {
        PolishLoopWatch::install();
        engine->addImportPath(QStringLiteral("qrc:/"));
        DesktopSession& anna = *m_users.at(QStringLiteral("aberg"));
        setContextProperties(*engine, anna.settings, anna.session);
        engine->rootContext()->setContextProperty(QStringLiteral("fixture"), m_quickFixture.get());
    }

    void cleanupTestCase()
    {
        m_quickFixture->destroyCreated();
        m_users.clear();
        m_fixture.stop();
    }

private:
    QTemporaryDir m_dir;
    TaskServerFixture m_fixture;
    std::map<QString, std::unique_ptr<DesktopSession>> m_users;
    std::unique_ptr<QuickFixture> m_quickFixture;
};

QUICK_TEST_MAIN_WITH_SETUP(quicktaskcreation, Setup)

#include "tst_quicktaskcreation.moc"
