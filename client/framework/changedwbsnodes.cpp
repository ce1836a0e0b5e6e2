#include "changedwbsnodes.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QPair>
#include <QVector>

void forEachChangedWbsNode(const QJsonObject& wbsTree, const std::function<void(const QString& guid)>& visit)
{
    // Nodes still to visit, the next one last, each with whether a changed node lies above it.
    QVector<QPair<QJsonObject, bool>> pending;
    pending.append({wbsTree.value(QStringLiteral("rootNode")).toObject(), false});
    while (!pending.isEmpty()) {
        const QPair<QJsonObject, bool> entry = pending.takeLast();
        const QJsonObject& node = entry.first;
        const bool changed = entry.second || node.contains(QStringLiteral("action"));
        if (changed)
            visit(node.value(QStringLiteral("guid")).toString());
        const QJsonArray children = node.value(QStringLiteral("children")).toArray();
        for (int i = children.size() - 1; i >= 0; --i)
            pending.append({children.at(i).toObject(), changed});
    }
}
