#pragma once

#include "projects/jsonwbsmetainfo.h"

#include <QJsonObject>

#include <functional>
#include <vector>

class WbsLineTreeProjectNode;
class WbsLineTreeTaskNode;

// Reads the subtree of a work-breakdown document into a node a step at a time: a step brings
// one child list up to date (the children that are not wanted leave) or makes or refreshes one
// child from its object; a child's own subtree follows at once, before its next sibling, so the
// nodes come in the order a view lays them out, from the top left. The owner runs the steps all
// at once or a slice per pass of the event loop, so a tree of ten thousand nodes never holds
// the GUI thread for long; between slices the tree is whole down to the nodes read so far.
//
// Nodes that went while steps waited are passed over. Holds a copy of the document's meta
// information for the steps still to come.
//
// GUI thread only.
class WbsLineTreeReader
{
public:
    explicit WbsLineTreeReader(const JsonWbsMetaInfo& metaInfo);

    // The children of the node as object lists them; the node's own values are the caller's.
    // checked: a child that is not a task makes ok() false (the tasks before it are read).
    void readTaskChildren(WbsLineTreeTaskNode* node, const QJsonObject& object, bool checked);
    // The project's branches with their tasks and sub-projects, in the document's order, and
    // its coverage from the tasks below it.
    void readProjectChildren(WbsLineTreeProjectNode* node, const QJsonObject& object);

    // Runs steps until none is left, maxSteps ran or maxNs passed (after at least one step);
    // true once none is left.
    bool run(int maxSteps, qint64 maxNs);
    void runToEnd();
    bool finished() const { return m_steps.empty(); }
    bool ok() const { return m_ok; }

private:
    class Lists;
    using Step = std::function<void()>;

    void push(Step step) { m_steps.push_back(std::move(step)); }

    JsonWbsMetaInfo m_metaInfo;
    // The next step is the last.
    std::vector<Step> m_steps;
    bool m_ok = true;
};
