#pragma once

#include "framework/entitysemantics.h"
#include "session/dirtyobject.h"
#include "session/linetreenode.h"

#include <QJsonObject>
#include <QString>

#include <functional>

class AsyncResult;
class JsonWbsMetaInfo;

namespace AppServer {
class WbsClient;
}

// A node of a work-breakdown tree: the entity's coverage by invoices and offers, the extra
// properties the server delivered for it, and the structure operations (attach, detach, count,
// save) that the project, branch and task nodes give meaning to. On this base every operation
// fails and counts nothing.
//
// Changes are kept in the nodes as statuses (StatusAdd, StatusRemove) until a subtree is saved.
// Every AsyncResult returned has the node as parent and deletes itself once finished.
//
// GUI thread only.
class WbsLineTreeNode : public LineTreeNode
{
    Q_OBJECT
    /// Covered by an invoice that is not deprecated.
    Q_PROPERTY(bool invoiced READ invoiced NOTIFY invoicedChanged FINAL)
    /// Covered by an offer that is not deprecated.
    Q_PROPERTY(bool offered READ offered NOTIFY offeredChanged FINAL)
    /// The extra entity properties the tree asked the server for, by property name.
    Q_PROPERTY(QJsonObject additionalProperties READ additionalProperties NOTIFY additionalPropertiesChanged FINAL)

public:
    Q_INVOKABLE explicit WbsLineTreeNode(QObject* parent = nullptr);

    // A node to be removed is neither a drop target nor draggable; the root is never dragged.
    bool dropEnabled() const override;
    bool dragEnabled() const override;

    bool invoiced() const { return m_invoiced; }
    void setInvoiced(bool invoiced);
    bool offered() const { return m_offered; }
    void setOffered(bool offered);
    QJsonObject additionalProperties() const { return m_additionalProperties; }
    void setAdditionalProperties(const QJsonObject& properties);

    // Places the entity below this node once the server agreed; with saveImmediate the tree
    // then saves, and the result succeeds only when that save was confirmed.
    Q_INVOKABLE virtual AsyncResult* attachWbsEntity(const QString& guid, bool saveImmediate = true);
    // Takes the entity out of this node's subtree (an unsaved one at once, a saved one by
    // marking it StatusRemove).
    Q_INVOKABLE virtual AsyncResult* detachWbsEntity(const QString& guid, bool saveImmediate = true);
    // Descendants of that type, whatever their status; the node itself is not counted.
    Q_INVOKABLE virtual int countChildren(EntitySemantics::EntityType type) const;
    Q_INVOKABLE virtual EntitySemantics::EntityType entityType() const;
    // Sends the node's subtree; succeeds only when the server confirmed the save.
    Q_INVOKABLE virtual AsyncResult* save();

Q_SIGNALS:
    void invoicedChanged();
    void offeredChanged();
    void additionalPropertiesChanged();

protected:
    // A result that is already finished (delivered queued), with or without success.
    AsyncResult* finishedResult(bool success);
    // Asks the server whether guid may go below this node and places it on consent: the
    // client's checks, the request, the placement through placeAttached, then the old place
    // marked StatusRemove and the optional save.
    AsyncResult* attachThroughServer(const QString& guid, bool saveImmediate);
    // The class's own refusal beyond the common checks (the direct children it looks at).
    virtual bool holdsDirectly(const QString& guid) const;
    // Creates the node that the attach answer describes, reads it, sets it StatusAdd and appends
    // it; null (placing nothing) when it does not fit here or cannot be read.
    virtual WbsLineTreeNode* placeAttached(const QJsonObject& nodeObject, JsonWbsMetaInfo& metaInfo);
    // Whether a node placed by an attach counts as attached once the save was confirmed.
    virtual bool settlesAfterSave() const;
    // Detach for nodes that hold children (task and branch); notFound is the result's success
    // when the subtree has no such node.
    AsyncResult* detachFromSubtree(const QString& guid, bool saveImmediate, bool notFound);
    // Sends this node's subtree as a document whose root writeRoot fills, once the tree is idle.
    AsyncResult* saveSubtree(const std::function<bool(QJsonObject& rootNode)>& writeRoot);
    // A fresh module of the tree's session, keeping the tree busy while it lives; null without
    // one.
    AppServer::WbsClient* wbsClient() const;
    // New child of the given class with this node as parent, its dirty state joined to ours.
    template<class Node>
    Node* makeChild()
    {
        auto* node = new Node(this);
        dirtyObject()->connectDirtyObject(node->dirtyObject());
        return node;
    }

private:
    void onAttachAnswer(AsyncResult* result, const QString& guid, bool saveImmediate, const QJsonObject& errorInfo,
                        const QJsonObject& jsonResult);
    void sendSave(AsyncResult* result, const std::function<bool(QJsonObject&)>& writeRoot);

    bool m_invoiced = false;
    bool m_offered = false;
    QJsonObject m_additionalProperties;
};
