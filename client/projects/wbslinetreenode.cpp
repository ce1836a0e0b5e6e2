#include "wbslinetreenode.h"

#include "foundation/asyncresult.h"
#include "foundation/busyobject.h"
#include "session/linetree.h"
#include "framework/requestoutcome.h"
#include "projects/jsonwbsmetainfo.h"
#include "projects/wbslinetree.h"
#include "projects/wbslinetreetasknode.h"
#include "session/orvosession.h"
#include "wbs/wbsclient.h"

#include <QDebug>
#include <QPointer>

#include <memory>

WbsLineTreeNode::WbsLineTreeNode(QObject* parent)
    : LineTreeNode(parent)
{
    // Both flags depend on the status; QML re-reads them on its change.
    connect(this, &LineTreeNode::statusChanged, this, &LineTreeNode::dragEnabledChanged);
    connect(this, &LineTreeNode::statusChanged, this, &LineTreeNode::dropEnabledChanged);
}

bool WbsLineTreeNode::dropEnabled() const
{
    return status() != LineTreeSemantics::StatusRemove;
}

bool WbsLineTreeNode::dragEnabled() const
{
    return !isRootNode() && status() != LineTreeSemantics::StatusRemove;
}

void WbsLineTreeNode::setInvoiced(bool invoiced)
{
    if (m_invoiced == invoiced)
        return;
    m_invoiced = invoiced;
    Q_EMIT invoicedChanged();
}

void WbsLineTreeNode::setOffered(bool offered)
{
    if (m_offered == offered)
        return;
    m_offered = offered;
    Q_EMIT offeredChanged();
}

void WbsLineTreeNode::setAdditionalProperties(const QJsonObject& properties)
{
    if (m_additionalProperties == properties)
        return;
    m_additionalProperties = properties;
    Q_EMIT additionalPropertiesChanged();
}

AsyncResult* WbsLineTreeNode::attachWbsEntity(const QString&, bool)
{
    return finishedResult(false);
}

AsyncResult* WbsLineTreeNode::detachWbsEntity(const QString&, bool)
{
    return finishedResult(false);
}

int WbsLineTreeNode::countChildren(EntitySemantics::EntityType) const
{
    return 0;
}

EntitySemantics::EntityType WbsLineTreeNode::entityType() const
{
    return EntitySemantics::EntityAny;
}

AsyncResult* WbsLineTreeNode::save()
{
    return finishedResult(false);
}

AsyncResult* WbsLineTreeNode::finishedResult(bool success)
{
    auto* result = new AsyncResult(this);
    if (success)
        result->setSuccess();
    result->setFinished();
    return result;
}

bool WbsLineTreeNode::holdsDirectly(const QString&) const
{
    return false;
}

WbsLineTreeNode* WbsLineTreeNode::placeAttached(const QJsonObject&, JsonWbsMetaInfo&)
{
    return nullptr;
}

bool WbsLineTreeNode::settlesAfterSave() const
{
    return false;
}

AsyncResult* WbsLineTreeNode::attachThroughServer(const QString& entityGuid, bool saveImmediate)
{
    if (guid().isEmpty()) {
        qWarning() << Q_FUNC_INFO << "Entity guid not set.";
        return finishedResult(false);
    }
    if (entityGuid.isEmpty()) {
        qWarning() << Q_FUNC_INFO << "Input guid not set.";
        return finishedResult(false);
    }
    // Placing a node below itself, below its own descendant or beside its twin makes no tree.
    if (entityGuid == guid() || findParentNode(entityGuid) || holdsDirectly(entityGuid))
        return finishedResult(false);
    AppServer::WbsClient* client = wbsClient();
    if (!client)
        return finishedResult(false);

    auto* result = new AsyncResult(this);
    // The module goes after its answer or its failure; the answer may start a save that the
    // result waits for, so only a module gone without an answer finishes the result here.
    auto answered = std::make_shared<bool>(false);
    connect(client, &AppServer::WbsClient::canAttachResult, result,
            [this, result, entityGuid, saveImmediate, answered](const QJsonObject& errorInfo,
                                                                 const QJsonObject& jsonResult) {
                *answered = true;
                onAttachAnswer(result, entityGuid, saveImmediate, errorInfo, jsonResult);
            });
    // A refusal or time-out sets its response code as the result's error.
    RequestOutcome::failOnRefusal(client, result, false);
    connect(client, &QObject::destroyed, result, [result, answered] {
        if (!*answered)
            result->setFinished();
    });
    client->canAttach(entityGuid, guid());
    client->setDone();
    return result;
}

void WbsLineTreeNode::onAttachAnswer(AsyncResult* result, const QString& entityGuid, bool saveImmediate,
                                     const QJsonObject& errorInfo, const QJsonObject& jsonResult)
{
    if (!errorInfo.value(QStringLiteral("success")).toBool()) {
        qDebug() << Q_FUNC_INFO << "denied";
        // The view words the refusal with the server's reason.
        result->setError(errorInfo.value(QStringLiteral("reason")).toString());
        result->setFinished();
        return;
    }
    // While an answer is still being read the entity's old place may not stand yet, and the new
    // one may still be brought into the answer's state, which would drop the placed node.
    if (auto* wbsTree = qobject_cast<WbsLineTree*>(tree()); wbsTree && wbsTree->isReading()) {
        QPointer<WbsLineTreeNode> self(this);
        QPointer<AsyncResult> pending(result);
        wbsTree->whenRead([self, pending, entityGuid, saveImmediate, errorInfo, jsonResult] {
            if (self && pending)
                self->onAttachAnswer(pending, entityGuid, saveImmediate, errorInfo, jsonResult);
        });
        return;
    }
    JsonWbsMetaInfo metaInfo;
    if (!metaInfo.read(jsonResult)) {
        qWarning() << Q_FUNC_INFO << "metaInfo missing";
        result->setFinished();
        return;
    }
    // The old place is looked up before the new node exists, and marked only once that node
    // stands: a placement that fails must not drop the entity from the tree.
    LineTree* lineTree = tree();
    QPointer<LineTreeNode> oldPlace =
        lineTree ? lineTree->findNode(entityGuid, LineTreeSemantics::StatusRemove) : nullptr;
    WbsLineTreeNode* placed = placeAttached(jsonResult.value(QStringLiteral("rootNode")).toObject(), metaInfo);
    if (!placed) {
        result->setFinished();
        return;
    }
    if (oldPlace)
        oldPlace->setStatus(LineTreeSemantics::StatusRemove);
    // Dirty until a confirmed save clears it, so a refused save leaves the change to be saved.
    dirtyObject()->setDirty(true);
    if (!saveImmediate) {
        result->setSuccess();
        result->setFinished();
        return;
    }
    // A task lands through the whole tree, a project through the project that holds it.
    WbsLineTreeNode* saver = this;
    if (qobject_cast<WbsLineTreeTaskNode*>(placed))
        saver = lineTree ? qobject_cast<WbsLineTreeNode*>(lineTree->rootNode()) : nullptr;
    if (!saver) {
        result->setFinished();
        return;
    }
    AsyncResult* saved = saver->save();
    QPointer<WbsLineTreeNode> newNode(placed);
    const bool settle = settlesAfterSave();
    connect(saved, &AsyncResult::finished, result, [saved, result, newNode, settle] {
        if (saved->isSuccess()) {
            if (settle && newNode)
                newNode->setStatus(LineTreeSemantics::StatusAttached);
            result->setSuccess();
        } else {
            // The view words a refused save with the server's reason.
            result->setError(saved->error());
        }
        result->setFinished();
    });
}

AsyncResult* WbsLineTreeNode::detachFromSubtree(const QString& entityGuid, bool saveImmediate, bool notFound)
{
    if (guid().isEmpty()) {
        qWarning() << Q_FUNC_INFO << "Entity guid not set.";
        return finishedResult(false);
    }
    if (entityGuid.isEmpty()) {
        qWarning() << Q_FUNC_INFO << "Input guid not set.";
        return finishedResult(false);
    }
    LineTreeNode* found = findNode(entityGuid, FindModeRecursive);
    if (!found)
        return finishedResult(notFound);
    switch (found->status()) {
    case LineTreeSemantics::StatusAdd: {
        // Never saved: the server has nothing to forget.
        LineTreeNode* holder = found->parentNodeObject();
        if (holder) {
            holder->removeVerticalNode(found);
            holder->removeHorizontalNode(found);
        }
        dirtyObject()->setDirty(true);
        return finishedResult(true);
    }
    case LineTreeSemantics::StatusAttached: {
        found->setStatus(LineTreeSemantics::StatusRemove);
        dirtyObject()->setDirty(true);
        if (!saveImmediate)
            return finishedResult(true);
        auto* result = new AsyncResult(this);
        AsyncResult* saved = save();
        connect(saved, &AsyncResult::finished, result, [saved, result] {
            if (saved->isSuccess())
                result->setSuccess();
            else
                result->setError(saved->error());
            result->setFinished();
        });
        return result;
    }
    default:
        return finishedResult(false);
    }
}

AsyncResult* WbsLineTreeNode::saveSubtree(const std::function<bool(QJsonObject&)>& writeRoot)
{
    auto* result = new AsyncResult(this);
    LineTree* lineTree = tree();
    if (!lineTree) {
        result->setFinished();
        return result;
    }
    if (!lineTree->session()) {
        qWarning() << Q_FUNC_INFO << "Session not set.";
        result->setFinished();
        return result;
    }
    // A save while the tree loads waits for the load, so it sends what the user sees.
    QPointer<WbsLineTreeNode> self(this);
    QPointer<AsyncResult> pending(result);
    lineTree->busyObject()->runBeforeIdle([self, pending, writeRoot] {
        if (self && pending)
            self->sendSave(pending, writeRoot);
    });
    return result;
}

void WbsLineTreeNode::sendSave(AsyncResult* result, const std::function<bool(QJsonObject&)>& writeRoot)
{
    QJsonObject metaInfo;
    JsonWbsMetaInfo().write(metaInfo);
    QJsonObject rootNode;
    if (!writeRoot(rootNode)) {
        result->setFinished();
        return;
    }
    const QJsonObject document{{QStringLiteral("metaInfo"), metaInfo}, {QStringLiteral("rootNode"), rootNode}};
    AppServer::WbsClient* client = wbsClient();
    if (!client) {
        result->setFinished();
        return;
    }
    // The result ends with the module: after the answer, or with the code of a refusal or
    // time-out as its error.
    RequestOutcome::failOnRefusal(client, result);
    connect(client, &AppServer::WbsClient::saveTreeResult, result, [this, result](const QJsonObject& errorInfo) {
        // A refused save keeps the user's arrangement and its dirty state; the server's reason
        // is the error.
        if (!errorInfo.value(QStringLiteral("success")).toBool()) {
            result->setError(errorInfo.value(QStringLiteral("reason")).toString());
            return;
        }
        dirtyObject()->clear();
        result->setSuccess();
        // Statuses staged before this save are stale now: the tree reads the stored state.
        if (auto* wbsTree = qobject_cast<WbsLineTree*>(tree()))
            wbsTree->reloadWhenIdle();
    });
    client->saveTree(document);
    client->setDone();
}

AppServer::WbsClient* WbsLineTreeNode::wbsClient() const
{
    LineTree* lineTree = tree();
    OrvoSession* session = lineTree ? lineTree->session() : nullptr;
    auto* client = session ? session->createClient<AppServer::WbsClient>(OrvoSession::Main) : nullptr;
    if (client)
        lineTree->busyObject()->busyDuringObjectLifetime(client);
    return client;
}
