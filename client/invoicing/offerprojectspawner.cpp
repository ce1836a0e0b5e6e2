/*
 * Runs one project creation as a chain of server requests. The offer's project comes first; its
 * answer starts the creations for the lines and the tags, and once the editor is about to go idle
 * the work breakdown is saved from m_root and m_children. After that the lines get their
 * references and the editor saves the offer. Each request's client keeps the editor busy, which is
 * what makes the later step wait, and fail() or finish() closes the run.
 */
#include "offerprojectspawner.h"

#include "foundation/busyobject.h"
#include "foundation/palette.h"
#include "session/dirtyobject.h"
#include "framework/modulefailurerelay.h"
#include "framework/responsetext.h"
#include "invoicing/invoicelistitem.h"
#include "invoicing/lineitem.h"
#include "invoicing/openinvoice.h"
#include "projects/projectclient.h"
#include "protocol/dispatchresult.h"
#include "protocol/eventdata.h"
#include "session/orvosession.h"
#include "tags/tagclient.h"
#include "tasks/taskclient.h"
#include "wbs/wbsclient.h"

// The spawner is a child of the editor, so nobody has to hold on to it and m_editor can stay a
// plain pointer.
void OfferProjectSpawner::spawn(OpenInvoice* editor, const QJsonObject& properties)
{
    (new OfferProjectSpawner(editor, properties))->createOfferProject();
}

OfferProjectSpawner::OfferProjectSpawner(OpenInvoice* editor, const QJsonObject& properties)
    : QObject(editor)
    , m_editor(editor)
    , m_responsibleUser(properties.value(QStringLiteral("responsibleUser")).toString())
    , m_tags(properties.value(QStringLiteral("tags")).toArray())
{
    const QJsonObject color = properties.value(QStringLiteral("color")).toObject();
    // Without a colour m_color stays invalid, and creationValues() then leaves the field out.
    if (!color.isEmpty())
        m_color = Palette::instance()->colorFromJson(color);
}

QList<AppServer::EventData> OfferProjectSpawner::creationValues(const QString& name) const
{
    QList<AppServer::EventData> values{AppServer::EventData(QStringLiteral("name"), name),
                                       AppServer::EventData(QStringLiteral("responsibleUser"), m_responsibleUser)};
    if (m_color.isValid())
        values.append(AppServer::EventData(QStringLiteral("color"), m_color));
    return values;
}

void OfferProjectSpawner::createOfferProject()
{
    OrvoSession* session = m_editor->session();
    auto* client = session ? session->createClient<AppServer::ProjectClient>(OrvoSession::Main) : nullptr;
    if (!client) {
        fail(ResponseText::forCode(ResponseText::Timeout));
        return;
    }
    InvoiceListItem* offer = m_editor->invoiceItem();
    m_root.name = offer->name().isEmpty() ? offer->number() : offer->name();
    m_editor->busyObject()->busyDuringObjectLifetime(client);
    connect(ModuleFailureRelay::attach(client), &ModuleFailureRelay::failed, this,
            [this](int code) { m_failureCode = code; });
    connect(client, &AppServer::ProjectClient::sigProjectCreated, this,
            [this](bool, const QString& guid) { onOfferProject(guid); });
    // Answers come before their module goes, so a module gone without one was refused or lost.
    connect(client, &QObject::destroyed, this, [this] {
        // m_root.guid doubles as the sign of success: it is filled only by an answer with a guid.
        // With no failure code recorded, the text is that of a time-out.
        if (m_root.guid.isEmpty())
            fail(ResponseText::forCode(m_failureCode ? m_failureCode : ResponseText::Timeout));
    });
    client->createProject(creationValues(m_root.name));
    client->setDone();
}

void OfferProjectSpawner::onOfferProject(const QString& guid)
{
    if (guid.isEmpty())
        return; // the module's end reports it
    m_root.guid = guid;
    createLineObjects();
    saveTags(guid);
    // After the last creation and tag answer.
    QPointer<OfferProjectSpawner> guard(this);
    // The callback is kept by the editor's busy object and can run after the spawner has gone,
    // hence the guard.
    m_editor->busyObject()->runBeforeIdle([guard] {
        if (guard)
            guard->saveTree();
    });
}

void OfferProjectSpawner::createLineObjects()
{
    for (LineItem* line : m_editor->lineItems()) {
        if (line->spawnAsType() == EntitySemantics::EntityProject || line->spawnAsType() == EntitySemantics::EntityTask)
            createLineObject(line);
    }
}

void OfferProjectSpawner::createLineObject(LineItem* line)
{
    OrvoSession* session = m_editor->session();
    if (!session)
        return;
    // The line may be removed while the request runs. The created object still enters the
    // breakdown, under the name taken here, and referToCreated() skips the missing line.
    QPointer<LineItem> guard(line);
    const QString name = line->name();
    if (line->spawnAsType() == EntitySemantics::EntityProject) {
        auto* client = session->createClient<AppServer::ProjectClient>(OrvoSession::Main);
        if (!client)
            return;
        m_editor->busyObject()->busyDuringObjectLifetime(client);
        connect(client, &AppServer::ProjectClient::sigProjectCreated, this, [this, guard, name](bool, const QString& guid) {
            if (guid.isEmpty())
                return;
            // Nodes join in the order the answers arrive, not in line order. The tags go out while
            // this client still keeps the editor busy, so saveTree() cannot start between the two.
            m_children.append({guid, name, EntitySemantics::EntityProject, guard});
            saveTags(guid);
        });
        client->createProject(creationValues(name));
        client->setDone();
        return;
    }
    auto* client = session->createClient<AppServer::TaskClient>(OrvoSession::Main);
    if (!client)
        return;
    m_editor->busyObject()->busyDuringObjectLifetime(client);
    connect(client, &AppServer::TaskClient::sigTaskCreated, this, [this, guard, name](bool, const QString& guid) {
        if (guid.isEmpty())
            return;
        m_children.append({guid, guard ? guard->name() : name, EntitySemantics::EntityTask, guard});
        saveTags(guid);
    });
    client->createTask(creationValues(name));
    client->setDone();
}

void OfferProjectSpawner::saveTags(const QString& guid)
{
    if (m_tags.isEmpty() || !m_editor->session())
        return;
    auto* client = m_editor->session()->createClient<AppServer::TagClient>(OrvoSession::Main);
    if (!client)
        return;
    m_editor->busyObject()->busyDuringObjectLifetime(client);
    client->saveTags(guid, m_tags);
    client->setDone();
}

// Builds a flat tree: each child hangs directly under the root, in the order given.
QJsonObject OfferProjectSpawner::tree(const Node& root, const QVector<Node>& children)
{
    QJsonArray nodes;
    for (const Node& child : children) {
        // Everything but a task is written as a project.
        const auto type = child.type == EntitySemantics::EntityTask ? EntitySemantics::EntityTask
                                                                    : EntitySemantics::EntityProject;
        nodes.append(QJsonObject{{QStringLiteral("guid"), child.guid},
                                 {QStringLiteral("name"), child.name},
                                 {QStringLiteral("entityType"), EntitySemantics::stringFromEntityType(type)},
                                 {QStringLiteral("action"), QStringLiteral("add")}});
    }
    const QJsonObject rootNode{
        {QStringLiteral("guid"), root.guid},
        {QStringLiteral("name"), root.name},
        {QStringLiteral("entityType"), EntitySemantics::stringFromEntityType(EntitySemantics::EntityProject)},
        {QStringLiteral("children"), nodes}};
    return QJsonObject{{QStringLiteral("metaInfo"), QJsonObject{{QStringLiteral("version"), 1}}},
                       {QStringLiteral("rootNode"), rootNode}};
}

void OfferProjectSpawner::saveTree()
{
    auto* client = m_editor->session() ? m_editor->session()->createClient<AppServer::WbsClient>(OrvoSession::Main)
                                       : nullptr;
    if (!client) {
        fail(ResponseText::forCode(ResponseText::Timeout));
        return;
    }
    m_editor->busyObject()->busyDuringObjectLifetime(client);
    // Shared by both handlers below, which run after this method has returned. m_root.guid cannot
    // tell here whether an answer came, as it is already set.
    auto answered = std::make_shared<bool>(false);
    connect(ModuleFailureRelay::attach(client), &ModuleFailureRelay::failed, this,
            [this](int code) { m_failureCode = code; });
    connect(client, &AppServer::WbsClient::saveTreeResult, this, [this, answered](const QJsonObject& errorInfo) {
        *answered = true;
        onTreeSaved(errorInfo);
    });
    connect(client, &QObject::destroyed, this, [this, answered] {
        if (!*answered)
            fail(ResponseText::forCode(m_failureCode ? m_failureCode : ResponseText::Timeout));
    });
    client->saveTree(tree(m_root, m_children));
    client->setDone();
}

void OfferProjectSpawner::onTreeSaved(const QJsonObject& errorInfo)
{
    // A missing success field counts as failure. The server's own reason is shown when it gives
    // one, otherwise the text for ExecError.
    if (!errorInfo.value(QStringLiteral("success")).toBool()) {
        const QString reason = errorInfo.value(QStringLiteral("reason")).toString();
        fail(reason.isEmpty() ? ResponseText::forCode(AppServer::DispatchResult::ExecError) : reason);
        return;
    }
    referToCreated();
    saveOffer();
}

void OfferProjectSpawner::referToCreated()
{
    for (const Node& child : qAsConst(m_children)) {
        if (!child.line)
            continue;
        // One list gets the new guid and the other is emptied, so the line refers to exactly one
        // object: a task "t1" gives tasks ["t1"] and projects [].
        const QJsonArray created{child.guid};
        const bool task = child.type == EntitySemantics::EntityTask;
        child.line->setReferencedTasks(task ? created : QJsonArray());
        child.line->setReferencedProjects(task ? QJsonArray() : created);
    }
}

void OfferProjectSpawner::saveOffer()
{
    // Connected before save(), so that neither result can be missed; with the spawner as context,
    // both connections end with it.
    connect(m_editor, &OpenInvoice::saved, this, [this] { finish(m_root.guid); });
    connect(m_editor, &OpenInvoice::saveFailed, this, [this](const QString& notice) { fail(notice); });
    // The references changed outside the editor's own tracking: the save must carry them.
    m_editor->dirtyObject()->setToDirty();
    m_editor->save();
}

void OfferProjectSpawner::fail(const QString& notice)
{
    // Only the first result counts, as further signals can still arrive until the deferred
    // deletion takes place. Deletion is deferred because this method runs inside the spawner's own
    // signal handlers.
    if (m_failed)
        return;
    m_failed = true;
    Q_EMIT m_editor->spawnFailed(notice);
    deleteLater();
}

void OfferProjectSpawner::finish(const QString& guid)
{
    if (m_failed)
        return;
    // The flag means that the run has ended, whether well or badly: set here too, it keeps a later
    // saveFailed from the editor from being reported as a failed run.
    m_failed = true;
    Q_EMIT m_editor->spawnedProject(guid);
    deleteLater();
}
