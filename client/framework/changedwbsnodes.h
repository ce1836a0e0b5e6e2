#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

class QObject;

#include <functional>

// Calls visit with the "guid" of every node of a saved work-breakdown tree (as the push
// "WbsSaved" carries it) that the save changed: a node with an "action" key, whatever its value,
// and every node below it. Depth first from "rootNode", a node before its children, children in
// array order; a guid that occurs twice is visited twice. Deep trees take no stack: the walk
// keeps its own.
void forEachChangedWbsNode(const QJsonObject& wbsTree, const std::function<void(const QString& guid)>& visit);

// The same walk on the thread pool (a tree of ten thousand nodes takes the GUI thread's time
// for a frame or more): found gets the visited guids in order, on context's thread, unless
// context went first.
void findChangedWbsNodes(QObject* context, const QJsonObject& wbsTree,
                         const std::function<void(const QStringList& guids)>& found);
