/*
 * Loads a work-breakdown tree, saves what the user staged in it, and reports changes that pushes
 * announce for its nodes. A load answer goes to a reader that fills the nodes in timed slices;
 * after the last slice the known guids are rebuilt and the waiting callbacks run, among them the
 * one that emits loaded(). A confirmed save clears the dirty state and repeats the last load once
 * the tree is idle. The dirty object decides whether an arriving answer may replace the nodes, and
 * the known guids decide which pushes matter. Pushes end in signals and start no load here.
 */
#include "wbslinetree.h"

#include "connection/clientmodule.h"
#include "files/fileclient.h"
#include "foundation/asyncresult.h"
#include "foundation/busyobject.h"
#include "session/dirtyobject.h"
#include "framework/requestoutcome.h"
#include "projects/jsonwbslinetree.h"
#include "projects/projectlistdataitem.h"
#include "projects/wbslinetreebranchnode.h"
#include "projects/wbslinetreenode.h"
#include "projects/wbslinetreeprojectnode.h"
#include "projects/wbslinetreereader.h"
#include "projects/wbslinetreetasknode.h"
#include "protocol/dispatchresult.h"
#include "protocol/pushevent.h"
#include "schema/dbentitycache.h"
#include "serialization/modifyinstructions.h"
#include "session/orvosession.h"
#include "tasks/taskclient.h"
#include "session/tasklistdataitem.h"
#include "templating/templatingclient.h"
#include "timetracking/timeeffortclient.h"
#include "wbs/wbsclient.h"

#include <QDebug>
#include <QMap>
#include <QTimerEvent>

#include <utility>

namespace {

// A slice of reading an answer into the nodes: short enough that the window draws between two,
// and the view lays out and makes the cards of what came in between them too.
constexpr int ReadSliceSteps = 400;
// In nanoseconds: 8 ms, about half of the 16.7 ms that a frame lasts at 60 Hz.
constexpr qint64 ReadSliceNs = 8 * 1000 * 1000;

// The planning dates every task and project node carries for the cards.
QMap<QString, QStringList> additionalProperties()
{
    const QStringList dates{QStringLiteral("dueDate"), QStringLiteral("startDateEstimated")};
    return {{EntitySemantics::stringFromEntityType(EntitySemantics::EntityTask), dates},
            {EntitySemantics::stringFromEntityType(EntitySemantics::EntityProject), dates}};
}

QString pushId(const char* module, const char* function, const char* event)
{
    return AppServer::PushEvent::makeId(QLatin1String(module), QLatin1String(function), QLatin1String(event));
}

// The QPointer is null once its module was destroyed, so releasing a member twice, or one never
// set, does nothing.
template<class Module>
void release(QPointer<Module>& module)
{
    if (module)
        module->setDone();
    module = nullptr;
}

// A refusal's own words (the cycle another user's save closed, say) tell the user what to
// change; the response code alone does not. Connected before RequestOutcome's relay, so the
// reason reaches the result first and the code finds it finished.
void failWithServerReason(AppServer::ClientModule* module, AsyncResult* result)
{
    QObject::connect(
        module, &AppServer::ClientModule::sigError, module,
        [result](AppServer::DispatchResult* answer) {
            // The answer lives only during this emission, in the module's thread.
            if (!answer || answer->message.isEmpty())
                return;
            // Only this copy of the text crosses over to the queued call; the answer itself must
            // not be captured.
            const QString reason = answer->message;
            QMetaObject::invokeMethod(
                result,
                [result, reason] {
                    // The first outcome wins: a result that finished while this call was queued
                    // keeps what it has.
                    if (result->isFinished())
                        return;
                    result->setError(reason);
                    result->setFinished();
                },
                Qt::QueuedConnection);
        },
        Qt::DirectConnection);
}

} // namespace

WbsLineTree::WbsLineTree(QObject* parent)
    : LineTree(parent)
{
    connect(this, &LineTree::sessionChanged, this, &WbsLineTree::onSessionChanged);
}

WbsLineTree::~WbsLineTree()
{
    // The push clients are made by the session, so the tree has to let go of them itself.
    unsubscribePushEvents();
}

// EntityAny stands for a missing root as well as for a root that is neither project nor task.
EntitySemantics::EntityType WbsLineTree::entityType() const
{
    if (auto* root = qobject_cast<WbsLineTreeNode*>(rootNode())) {
        const EntitySemantics::EntityType type = root->entityType();
        if (type == EntitySemantics::EntityProject || type == EntitySemantics::EntityTask)
            return type;
    }
    return EntitySemantics::EntityAny;
}

// For requests that cannot be sent. The result is already finished when the caller gets it, and
// neither success nor an error is set here.
AsyncResult* WbsLineTree::finishedResult()
{
    auto* result = new AsyncResult(this);
    result->setFinished();
    return result;
}

AsyncResult* WbsLineTree::load(const QString& rootGuid, const QString& filterString, const QStringList& filterTags,
                               const QStringList& filterUsers)
{
    // With false, changes staged before this call do not hold the answer off. The reload after a
    // save passes true instead.
    return startLoad({rootGuid, filterString, filterTags, filterUsers}, false);
}

AsyncResult* WbsLineTree::startLoad(const LoadRequest& request, bool keepStaged)
{
    if (!session()) {
        qWarning() << Q_FUNC_INFO << "Session not set.";
        return finishedResult();
    }
    if (request.rootGuid.isEmpty()) {
        qWarning() << Q_FUNC_INFO << "Entity guid not set.";
        return finishedResult();
    }
    auto* client = session()->createClient<AppServer::WbsClient>(OrvoSession::Main);
    if (!client)
        return finishedResult();
    auto* result = new AsyncResult(this);
    // Stored on sending, not on success, so a later reload repeats this request even if it is
    // refused.
    m_lastLoad = request;
    // What the user stages in the tree shown while a load of that same tree is on its way (a move
    // begun as the load was sent) is theirs; a load begun on a staged tree replaces it.
    const bool stagingMayStay = keepStaged || (request.rootGuid == m_rootGuid && !dirtyObject()->dirty());
    busyObject()->busyDuringObjectLifetime(client);
    RequestOutcome::failOnRefusal(client, result, false);
    connect(client, &AppServer::WbsClient::loadTreeResult, result,
            [this, result, stagingMayStay](const QJsonObject& errorInfo, const QJsonObject& jsonResult) {
                // Checked when the answer arrives. If the same tree was clean at sending and the
                // user has moved a node since, stagingMayStay is true and the tree is dirty: the
                // answer is dropped, yet the load counts as a success.
                if (!stagingMayStay || !dirtyObject()->dirty())
                    onLoadTreeResult(errorInfo, jsonResult);
                result->setSuccess();
            });
    // loaded() follows every load, answered or not, once its answer was read.
    connect(client, &QObject::destroyed, result, [this, result] {
        // The client can be gone while slices are still to be read, so whenRead() puts the end of
        // the load off until the last one. The result is held weakly because it may be deleted
        // before then, or by a slot of loaded().
        whenRead([this, pending = QPointer<AsyncResult>(result)] {
            Q_EMIT loaded();
            if (pending)
                pending->setFinished();
        });
    });
    Q_EMIT aboutToLoad();
    client->loadTree(request.rootGuid, request.filterString, request.filterTags, request.filterUsers,
                     additionalProperties());
    // The result finishes when the client is destroyed, so the client must be released here and
    // not kept.
    client->setDone();
    return result;
}

// Takes over a load answer and reads its first slice at once. The entity type is noted before
// startRead(), which may change the root, so that entityTypeChanged is emitted only for a real
// difference.
void WbsLineTree::onLoadTreeResult(const QJsonObject& errorInfo, const QJsonObject& jsonResult)
{
    Q_UNUSED(errorInfo)
    const EntitySemantics::EntityType typeBefore = entityType();
    // A newer answer takes over from the rest of an older one: its read reaches every node again.
    m_reader = JsonWbsLineTree(this).startRead(jsonResult);
    // Must come before the first slice: readSlice() clears what the read itself dirtied only if
    // the tree was clean when the slice began.
    dirtyObject()->clear();
    // An answer that leaves no root, or one without a guid, keeps the previous m_rootGuid.
    if (rootNode() && !rootNode()->guid().isEmpty())
        m_rootGuid = rootNode()->guid();
    Q_EMIT rootGuidChanged();
    if (entityType() != typeBefore)
        Q_EMIT entityTypeChanged();
    // m_readBusy pairs one busy() with one idle(). A newer answer in the middle of a read finds it
    // set and adds no second busy(), which the single idle() at the end would not balance.
    if (m_reader && !m_readBusy) {
        m_readBusy = true;
        busyObject()->busy();
    }
    readSlice();
}

// Reads one slice, then either schedules the next or completes the read. A missing reader counts
// as done, so an answer that starts no read still rebuilds the guids and runs the callbacks.
void WbsLineTree::readSlice()
{
    // The timer repeats until stopped, and a new answer calls this directly while the timer of the
    // older read may still be running.
    m_readTimer.stop();
    const bool wasDirty = dirtyObject()->dirty();
    const bool done = !m_reader || m_reader->run(ReadSliceSteps, ReadSliceNs);
    // What the read itself changed (a branch the answer no longer names) is no staging of the
    // user's; what the user staged between two slices stays.
    if (!wasDirty && dirtyObject()->dirty())
        dirtyObject()->clear();
    if (!done) {
        // An interval of 0 fires as soon as the event loop has dealt with what is pending, so
        // painting and input get their turn between slices.
        m_readTimer.start(0, this);
        return;
    }
    m_reader.reset();
    rebuildKnownGuids();
    // The list is emptied before its callbacks run, so one that starts another read can queue new
    // callbacks without changing the list being walked.
    const QList<std::function<void()>> waiting = std::exchange(m_afterRead, {});
    // Comes before the callbacks, so that one of them calling save() is not turned away because of
    // the read that just ended.
    if (m_readBusy) {
        m_readBusy = false;
        busyObject()->idle();
    }
    for (const auto& fn : waiting)
        fn();
}

// Runs fn at once when no read is under way, as after a refused load; otherwise after the last
// slice, in the order of the calls.
void WbsLineTree::whenRead(const std::function<void()>& fn)
{
    if (m_reader)
        m_afterRead.append(fn);
    else
        fn();
}

void WbsLineTree::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_readTimer.timerId())
        readSlice();
    else
        LineTree::timerEvent(event);
}

// Sends the staged arrangement as a whole document. A clean tree or one without a root guid has
// nothing to send and gets a finished result.
AsyncResult* WbsLineTree::save()
{
    if (!session()) {
        qWarning() << Q_FUNC_INFO << "Session not set.";
        return finishedResult();
    }
    // A read between two slices keeps the tree busy too, so a half-filled tree is never written as
    // the user's arrangement.
    if (busyObject()->isBusy()) {
        qWarning() << Q_FUNC_INFO << "Is busy.";
        return finishedResult();
    }
    if (!rootNode() || rootNode()->guid().isEmpty() || !dirtyObject()->dirty())
        return finishedResult();
    auto* client = session()->createClient<AppServer::WbsClient>(OrvoSession::Main);
    if (!client)
        return finishedResult();
    auto* result = new AsyncResult(this);
    busyObject()->busyDuringObjectLifetime(client);
    failWithServerReason(client, result);
    RequestOutcome::failOnRefusal(client, result);
    connect(client, &AppServer::WbsClient::saveTreeResult, result, [this, result](const QJsonObject& errorInfo) {
        // A refusal can also come as a regular answer. A missing "success" reads as false and so
        // fails the save.
        if (!errorInfo.value(QStringLiteral("success")).toBool()) {
            // The staged arrangement stays for the user to change or discard.
            result->setError(errorInfo.value(QStringLiteral("reason")).toString());
            return;
        }
        // Runs before setSuccess(), so whoever waits for the result finds the dirty state cleared
        // and saved() already emitted.
        onSaveTreeResult(errorInfo);
        result->setSuccess();
    });
    Q_EMIT aboutToSave();
    QJsonObject document;
    JsonWbsLineTree(this).write(document);
    client->saveTree(document);
    client->setDone();
    return result;
}

// The order matters: slots of saved() see a clean tree, and the reload asked for last would be
// skipped on a dirty one.
void WbsLineTree::onSaveTreeResult(const QJsonObject& errorInfo)
{
    Q_UNUSED(errorInfo)
    dirtyObject()->clear();
    Q_EMIT saved();
    reloadWhenIdle();
}

// Several calls before the tree is idle lead to one reload. After a save the client still counts
// as busy, so the reload waits until it is gone. Without an earlier load there is nothing to
// repeat.
void WbsLineTree::reloadWhenIdle()
{
    if (m_reloadWaiting || m_lastLoad.rootGuid.isEmpty())
        return;
    m_reloadWaiting = true;
    busyObject()->runWhenIdle([this] {
        // Reset first, so that a call made from here on queues a reload of its own. m_lastLoad is
        // read only now: if another root was loaded while this waited, that one is repeated.
        m_reloadWaiting = false;
        // Asked for while the tree was clean: what the user staged since is theirs to save or
        // discard, and a load would drop it.
        if (!dirtyObject()->dirty())
            startLoad(m_lastLoad, true);
    });
}

// Attaches entities to the project's branch of the given name: all children of a branch node, or
// the task of a task node. Other nodes, a node without a project above it and a name without a
// target branch change nothing.
void WbsLineTree::setBranchName(WbsLineTreeNode* node, const QString& name)
{
    if (!node)
        return;
    if (qobject_cast<WbsLineTreeBranchNode*>(node)) {
        auto* project = qobject_cast<WbsLineTreeProjectNode*>(node->parentNodeObject());
        if (!project)
            return;
        WbsLineTreeBranchNode* target = project->branchNode(name);
        if (!target)
            return;
        // The guids are gathered before the first attach, because attaching may take children out
        // of the very lists being walked. Horizontal children come first, then vertical ones.
        QStringList guids;
        for (LineTreeNode* child : node->horizontalChildren())
            guids << child->guid();
        for (LineTreeNode* child : node->verticalChildren())
            guids << child->guid();
        for (const QString& guid : qAsConst(guids))
            target->attachWbsEntity(guid, true);
        return;
    }
    auto* taskNode = qobject_cast<WbsLineTreeTaskNode*>(node);
    if (!taskNode || !taskNode->dataItem())
        return;
    // A task can sit below other tasks or a branch, so the walk goes up to the nearest project.
    LineTreeNode* above = taskNode->parentNodeObject();
    while (above && !qobject_cast<WbsLineTreeProjectNode*>(above))
        above = above->parentNodeObject();
    auto* project = qobject_cast<WbsLineTreeProjectNode*>(above);
    if (!project)
        return;
    if (WbsLineTreeBranchNode* target = project->branchNode(name))
        target->attachWbsEntity(taskNode->dataItem()->taskGuid(), true);
}

// Copies an entity in two requests, an export and then an import of the exported data. One result
// spans both and ends up holding the guid of the copy.
AsyncResult* WbsLineTree::duplicateEntity(const QString& guid, const QJsonObject& modifyInstructions)
{
    auto* exporter = session() ? session()->createClient<AppServer::TemplatingClient>(OrvoSession::Main) : nullptr;
    if (!exporter || guid.isEmpty())
        return finishedResult();
    auto* result = new AsyncResult(this);
    busyObject()->busyDuringObjectLifetime(exporter);
    RequestOutcome::failOnRefusal(exporter, result, false);
    // Without an export answer the duplication ends with the module.
    auto exported = std::make_shared<bool>(false);
    connect(exporter, &AppServer::TemplatingClient::onEntityExported, result,
            [this, result, guid, modifyInstructions, exported](int type, const QJsonObject& data) {
                *exported = true;
                importDuplicate(result, guid, type, data, modifyInstructions);
            });
    // After an export answer the import owns the result, and finishing it here would end it before
    // the copy exists. Both handlers run after this function has returned, hence the shared flag.
    connect(exporter, &QObject::destroyed, result, [result, exported] {
        if (!*exported)
            result->setFinished();
    });
    exporter->exportEntity(guid);
    exporter->setDone();
    return result;
}

void WbsLineTree::importDuplicate(AsyncResult* result, const QString& sourceGuid, int type, const QJsonObject& data,
                                  const QJsonObject& modifyInstructions)
{
    // Asked for again, since the session may have changed while the export was under way.
    auto* importer = session() ? session()->createClient<AppServer::TemplatingClient>(OrvoSession::Main) : nullptr;
    if (!importer) {
        result->setFinished();
        return;
    }
    busyObject()->busyDuringObjectLifetime(importer);
    RequestOutcome::failOnRefusal(importer, result);
    connect(importer, &AppServer::TemplatingClient::onEntityImported, result,
            [this, result, sourceGuid](int importedType, const QString& copyGuid) {
                // The answer carries the type as a registry id, which is turned into the client's
                // enum by way of its name.
                const QString typeName = AppServer::DbEntityCache::instance()->entityNameFromId(importedType);
                const EntitySemantics::EntityType entityType = EntitySemantics::entityTypeFromString(typeName);
                // Without the guid of a copy there is no success and no entityDuplicated.
                if (copyGuid.isEmpty())
                    return;
                // Set before the success, so that whoever reacts to it can already read the guid.
                result->setResult(copyGuid);
                result->setSuccess();
                Q_EMIT entityDuplicated(entityType, sourceGuid, copyGuid);
            });
    importer->importEntity(type, data, AppServer::ModifyInstructions::fromJson(modifyInstructions));
    importer->setDone();
}

// Returns the text with the guids of this tree's nodes replaced by number and name; guids from
// elsewhere stay as they are.
QString WbsLineTree::describeGuids(const QString& text) const
{
    QString described = text;
    // Every node as the user sees it, staged ones too: a refusal names what was just placed.
    if (rootNode())
        describeNodeGuids(rootNode(), described);
    return described;
}

// Changes text in place while walking the node and then its children. A task with id 17 and the
// name Dach turns its guid into "(17) Dach". A node without a data item or name leaves its guid
// standing.
void WbsLineTree::describeNodeGuids(const LineTreeNode* node, QString& text)
{
    const QString guid = node->guid();
    if (!guid.isEmpty() && text.contains(guid)) {
        QString name;
        int id = 0;
        if (auto* project = qobject_cast<const WbsLineTreeProjectNode*>(node); project && project->dataItem()) {
            name = project->dataItem()->name();
            id = project->dataItem()->id();
        } else if (auto* task = qobject_cast<const WbsLineTreeTaskNode*>(node); task && task->dataItem()) {
            name = task->dataItem()->name();
            id = task->dataItem()->id();
        }
        // The name goes in with the last arg(), so a "%1" typed into it is not taken for a
        // placeholder.
        if (!name.isEmpty())
            text.replace(guid, QStringLiteral("(%1) %2").arg(id).arg(name));
    }
    for (const LineTreeNode* child : node->horizontalChildren())
        describeNodeGuids(child, text);
    for (const LineTreeNode* child : node->verticalChildren())
        describeNodeGuids(child, text);
}

// Built from nothing each time, so that nodes which left the tree no longer match a push.
void WbsLineTree::rebuildKnownGuids()
{
    m_knownGuids.clear();
    if (rootNode())
        collectGuids(rootNode());
}

void WbsLineTree::collectGuids(const LineTreeNode* node)
{
    // Nodes without an entity (none should come) must not make empty guids in pushes match.
    if (!node->guid().isEmpty())
        m_knownGuids.insert(node->guid());
    for (const LineTreeNode* child : node->horizontalChildren())
        collectGuids(child);
    for (const LineTreeNode* child : node->verticalChildren())
        collectGuids(child);
}

void WbsLineTree::onSessionChanged()
{
    if (!session())
        return;
    // The unique connection keeps a session that is announced twice from subscribing twice at each
    // login.
    connect(session(), &OrvoSession::sigLoggedIn, this, &WbsLineTree::subscribePushEvents, Qt::UniqueConnection);
    // A session already logged in has emitted its signal before the connection was made, so the
    // subscription is made directly.
    if (session()->isLoggedIn())
        subscribePushEvents();
}

// Subscribes with four clients or with none: if one cannot be made, the earlier ones are released
// again. Releasing the old set first keeps a new login from handling each push twice.
void WbsLineTree::subscribePushEvents()
{
    unsubscribePushEvents();
    OrvoSession* current = session();
    if (!current)
        return;
    m_wbsPushClient = current->createClient<AppServer::WbsClient>(OrvoSession::Main);
    if (!m_wbsPushClient)
        return unsubscribePushEvents();
    m_wbsPushClient->listenToPushEvent(pushId("WbsServer", "WbsSaveTree", "WbsSaved"));
    connect(m_wbsPushClient.data(), &AppServer::WbsClient::pushWbsSaved, this, &WbsLineTree::onWbsSaved);

    m_taskPushClient = current->createClient<AppServer::TaskClient>(OrvoSession::Main);
    if (!m_taskPushClient)
        return unsubscribePushEvents();
    m_taskPushClient->listenToPushEvent(pushId("TaskServer", "TaskSetProject", "ProjectChanged"));
    m_taskPushClient->listenToPushEvent(pushId("TaskServer", "TaskSetProperties", "TaskModified"));
    connect(m_taskPushClient.data(), &AppServer::TaskClient::sigPushTaskProjectChanged, this,
            &WbsLineTree::onTaskProjectChanged);
    connect(m_taskPushClient.data(), &AppServer::TaskClient::sigPushTaskModified, this, &WbsLineTree::onTaskModified);

    m_timeEffortPushClient = current->createClient<AppServer::TimeEffortClient>(OrvoSession::Main);
    if (!m_timeEffortPushClient)
        return unsubscribePushEvents();
    m_timeEffortPushClient->listenToPushEvent(pushId("TimeEffortServer", "TimeEffortToggle", "TimeEffortToggled"));
    connect(m_timeEffortPushClient.data(), &AppServer::TimeEffortClient::sigPushTimeEffortToggled, this,
            &WbsLineTree::onTimeEffortToggled);

    m_filePushClient = current->createClient<AppServer::FileClient>(OrvoSession::Main);
    if (!m_filePushClient)
        return unsubscribePushEvents();
    // All three events lead to the same slot, which needs only the parent and the user.
    m_filePushClient->listenToPushEvent(pushId("FileServer", "FileOpen", "FileCreated"));
    m_filePushClient->listenToPushEvent(pushId("FileServer", "FileOpen", "FileModified"));
    m_filePushClient->listenToPushEvent(pushId("FileServer", "FileDelete", "FileDeleted"));
    connect(m_filePushClient.data(), &AppServer::FileClient::sigPushFileCreated, this, &WbsLineTree::onFileChanged);
    connect(m_filePushClient.data(), &AppServer::FileClient::sigPushFileModified, this, &WbsLineTree::onFileChanged);
    connect(m_filePushClient.data(), &AppServer::FileClient::sigPushFileDeleted, this, &WbsLineTree::onFileChanged);
}

// Also works on a partly built set, as subscribePushEvents() leaves it when a client is missing.
void WbsLineTree::unsubscribePushEvents()
{
    release(m_wbsPushClient);
    release(m_taskPushClient);
    release(m_timeEffortPushClient);
    release(m_filePushClient);
}

// The user's own saves are not filtered out here; the signal names who saved, so that the receiver
// can tell.
void WbsLineTree::onWbsSaved(const QJsonObject& wbsTree, const QString& requestUserGuid)
{
    if (session() && AppServer::WbsClient::savedTreeAffectedGuids(wbsTree, m_knownGuids))
        Q_EMIT wbsChangedRemotely(requestUserGuid);
}

void WbsLineTree::onTaskProjectChanged(const QString& taskGuid, const QString& projectGuid,
                                       const QString& requestUserGuid, const QString& oldProjectGuid)
{
    // Either project is enough: a task moved into a shown project is not yet known itself, and
    // only the new project's guid matches.
    if (isGuidKnown(taskGuid) || isGuidKnown(projectGuid) || isGuidKnown(oldProjectGuid))
        Q_EMIT wbsChangedRemotely(requestUserGuid);
}

void WbsLineTree::onTaskModified(const QString& taskGuid, const QString& requestUserGuid)
{
    if (isGuidKnown(taskGuid))
        Q_EMIT wbsChangedRemotely(requestUserGuid);
}

void WbsLineTree::onTimeEffortToggled(const QString& guid, const QString& srcObjGuid, const QString& requestUserGuid)
{
    Q_UNUSED(guid)
    if (isGuidKnown(srcObjGuid))
        Q_EMIT wbsChangedRemotely(requestUserGuid);
}

// Matches the object the file belongs to, not the file, and has its own signal so that receivers
// can tell it from a change of the tree.
void WbsLineTree::onFileChanged(const QString& fileGuid, const QString& parentGuid, const QString& context,
                                const QString& userGuid)
{
    Q_UNUSED(fileGuid)
    Q_UNUSED(context)
    if (isGuidKnown(parentGuid))
        Q_EMIT fileInWbsChangedRemotely(userGuid);
}
