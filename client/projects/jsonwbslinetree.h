#pragma once

#include <QJsonObject>

#include <memory>

class LineTree;
class WbsLineTreeReader;

// Reads a whole work-breakdown document into a line tree, replacing the root only when the
// document's root is of another kind (a task root for a task, a project root for a project),
// and writes the tree's document for a save. Points to the tree, does not own it.
class JsonWbsLineTree
{
public:
    explicit JsonWbsLineTree(LineTree* tree);

    // False without a tree, for an empty document, or a root that is neither task nor project.
    bool read(const QJsonObject& document);
    // The same read, with only the root's own values read at once: the reader holds the steps
    // that read the rest (its ok() is read's answer once they ran). Null, having read nothing,
    // where read would fail at once.
    std::unique_ptr<WbsLineTreeReader> startRead(const QJsonObject& document);
    // "metaInfo" is written even when the root cannot be.
    bool write(QJsonObject& document) const;

private:
    LineTree* m_tree = nullptr;
};
