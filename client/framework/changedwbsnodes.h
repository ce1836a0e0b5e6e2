#pragma once

#include <QJsonObject>
#include <QString>

#include <functional>

// Calls visit with the "guid" of every node of a saved work-breakdown tree (as the push
// "WbsSaved" carries it) that the save changed: a node with an "action" key, whatever its value,
// and every node below it. Depth first from "rootNode", a node before its children, children in
// array order; a guid that occurs twice is visited twice. Deep trees take no stack: the walk
// keeps its own.
void forEachChangedWbsNode(const QJsonObject& wbsTree, const std::function<void(const QString& guid)>& visit);
