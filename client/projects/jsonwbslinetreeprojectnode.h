#pragma once

#include <QJsonObject>
#include <QString>

class JsonWbsMetaInfo;
class WbsLineTreeProjectNode;

// Reads a project node object of a work-breakdown document into a project node: its branches
// (named by the children's "branch", in order of first appearance) with their tasks and
// sub-projects, keeping the nodes that stay; and writes a project node with its subtree, the
// children of all branches in one array. Points to, owns neither; the meta information must
// outlive the reader.
class JsonWbsLineTreeProjectNode
{
public:
    JsonWbsLineTreeProjectNode(WbsLineTreeProjectNode* node, JsonWbsMetaInfo* metaInfo);

    // False without a node. Branches the document does not name leave; a project without
    // children ends with one empty default branch.
    bool read(const QJsonObject& object);
    // The node's own values (not its branches); the node ends StatusAttached with its
    // nodes-moved flag cleared.
    void readValues(const QJsonObject& object) const;
    // Changes nothing in the nodes.
    bool write(QJsonObject& object) const;

    static QString readGuid(const QJsonObject& object);

private:
    WbsLineTreeProjectNode* m_node = nullptr;
    JsonWbsMetaInfo* m_metaInfo = nullptr;
};
