#pragma once

#include <QJsonObject>
#include <QString>

class JsonWbsMetaInfo;
class WbsLineTreeTaskNode;

// Reads a task node object of a work-breakdown document into a task node (and its subtasks,
// keeping the nodes that stay), and writes a task node with its subtree. Points to, owns
// neither; the meta information must outlive the reader.
class JsonWbsLineTreeTaskNode
{
public:
    JsonWbsLineTreeTaskNode(WbsLineTreeTaskNode* node, JsonWbsMetaInfo* metaInfo);

    // False without a node, or when a child was no task (the tasks before it are applied).
    // The node ends StatusAttached with its nodes-moved flag cleared.
    bool read(const QJsonObject& object);
    // The node's own values (not its children); the node ends StatusAttached with its nodes-moved
    // flag cleared.
    void readValues(const QJsonObject& object) const;
    // The node's display values, then its children (vertical before horizontal) with the
    // "action" of their status. Changes nothing in the nodes.
    bool write(QJsonObject& object) const;

    static QString readGuid(const QJsonObject& object);

private:
    WbsLineTreeTaskNode* m_node = nullptr;
    JsonWbsMetaInfo* m_metaInfo = nullptr;
};
